// CM_HID.dll, simulated-handset build. The handset's state and the record of
// every call live in the channel (channel.h). Two threads of the simulator's
// own: one executes the driver's commands, the other raises every
// notification, in the order of the changes that caused them.

#define CMHID_BUILDING
#include <cmhid/cm_hid.h>

#include <cmhid/sim/channel/channel.h>
#include <cmhid/sim/dll/handset_window.h>

#include <platform/win/precise_clock.h>
#include <platform/win/thread.h>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <platform/win/sync.h>
#include <vector>

namespace simhandset {
namespace {

class Simulator {
public:
    static Simulator& instance()
    {
        static Simulator sim;
        return sim;
    }

    int start(CmHidNotify notify, const std::array<UINT, kNoticeCount>& messages, USHORT vendor, USHORT product)
    {
        Channel* ch = channel();
        if (!ch)
            return 0;
        {
            std::lock_guard<platform::win::SrwMutex> guard(lock_);
            notify_ = notify;
            messages_ = messages;
        }
        bool queued = false;
        // The channel's lock taken past its wait: the handset cannot be
        // reached, and detection reports failure.
        if (!ch->locked([&](SharedBlock& b) {
                Channel::append(b, RecordKind::StartDetection, vendor, product);
                for (std::uint32_t i = 0; i < kNoticeCount; ++i)
                    Channel::append(b, RecordKind::DetectionMessage, i, messages[i]);
                b.detectionStarted = 1;
                // A handset already present is reported.
                queued = b.model.plugged != 0 && queue({{Notice::DeviceAdded, 0}});
            }))
            return 0;
        {
            std::lock_guard<platform::win::SrwMutex> guard(lock_);
            if (!commandThread_) {
                notifyThread_ = platform::win::startThread([this] { raiseQueued(); });
                commandThread_ = platform::win::startThread([this] { executeCommands(); });
                if (handsetWindowRequested())
                    startHandsetWindow(channelNameFromEnvironment());
            }
        }
        if (queued)
            wakeNotifier();
        ::SetEvent(ch->commandEvent()); // commands queued before the start
        return 1;
    }

    void deviceChange(WPARAM wParam, LPARAM lParam)
    {
        if (Channel* ch = channel())
            ch->locked([&](SharedBlock& b) {
                Channel::append(b, RecordKind::DeviceChange, static_cast<std::uint32_t>(wParam),
                                static_cast<std::uint32_t>(lParam));
            });
    }

    int setGpio(BYTE levels, BYTE selection)
    {
        Channel* ch = channel();
        if (!ch)
            return 0;
        bool queued = false;
        const std::optional<bool> ok = ch->locked([&](SharedBlock& b) {
            PinResult pr = simhandset::setGpio(b.model, levels, selection);
            Channel::append(b, RecordKind::SetGpio, levels, selection, pr.ok ? 1 : 0);
            if (pr.commandTaken)
                Channel::append(b, RecordKind::CommandTaken, b.model.lastCommand, b.model.ringer, b.model.ledValue,
                                b.model.led2Value);
            queued = queue(pr.notifications);
            return pr.ok;
        });
        if (queued)
            wakeNotifier();
        // A call fails while the channel's lock stays taken.
        return ok.value_or(false) ? 1 : 0;
    }

    int readEeprom(int address, USHORT* value)
    {
        Channel* ch = channel();
        if (!ch || !value)
            return 0;
        auto result = ch->locked([&](SharedBlock& b) {
            ReadResult rr = simhandset::readEeprom(b.model, address);
            Channel::append(b, RecordKind::ReadEeprom, static_cast<std::uint32_t>(address), rr.value, rr.ok ? 1 : 0);
            return rr;
        });
        const ReadResult r = result.value_or(ReadResult{});
        if (r.ok)
            *value = r.value;
        return r.ok ? 1 : 0;
    }

    void writeEeprom(int address, USHORT value)
    {
        if (Channel* ch = channel())
            ch->locked([&](SharedBlock& b) {
                const bool ok = simhandset::writeEeprom(b.model, address, value);
                Channel::append(b, RecordKind::WriteEeprom, static_cast<std::uint32_t>(address), value, ok ? 1 : 0);
            });
    }

private:
    Simulator() = default;

    Channel* channel()
    {
        std::lock_guard<platform::win::SrwMutex> guard(channelLock_);
        if (!channelTried_) {
            channelTried_ = true;
            channel_ = Channel::open(channelNameFromEnvironment());
        }
        return channel_ ? &*channel_ : nullptr;
    }

    // What the notifying thread is to do, in order: raise a notification, or
    // mark a driver command as done once the notifications before it are raised.
    struct Queued {
        Notification note;
        std::optional<std::uint32_t> commandDone;
    };

    // Called under the channel's lock, so that notifications queue in the order
    // of the changes that caused them; the caller wakes the notifying thread
    // once it has let the channel go. Every notification is raised by that
    // thread, never by the caller's. Waking it takes no call into the system,
    // so a library call that raises the pins costs no more than its lock.
    bool queue(const std::vector<Notification>& notes, std::optional<std::uint32_t> commandDone = std::nullopt)
    {
        if (notes.empty() && !commandDone)
            return false;
        std::lock_guard<platform::win::SrwMutex> guard(lock_);
        for (const Notification& n : notes)
            queued_.push_back({n, std::nullopt});
        if (commandDone)
            queued_.push_back({{}, commandDone});
        return true;
    }

    void wakeNotifier() { ::WakeConditionVariable(&queuedChanged_); }

    void raise(const Notification& n)
    {
        CmHidNotify notify = nullptr;
        UINT message = 0;
        {
            std::lock_guard<platform::win::SrwMutex> guard(lock_);
            notify = notify_;
            message = messages_[static_cast<size_t>(n.notice)];
        }
        // Recorded before the callback, which may wake the reader: its reads
        // must follow this record in the ring. Its time is read after the
        // channel's lock is let go, just before the callback, as a plain
        // program would stamp a message it posts; it is written in with the
        // callback's answer. The notification is raised even when it cannot
        // be recorded.
        const std::optional<std::uint64_t> index = channel_->locked([&](SharedBlock& b) {
            Channel::append(b, RecordKind::Notify, static_cast<std::uint32_t>(n.notice), n.wParam, 0, notify ? 0 : 1);
            return b.records.count - 1;
        });
        const std::int64_t ticks = platform::win::qpcTicks();
        const BOOL answer = notify ? notify(message, n.wParam, 0) : FALSE;
        if (index)
            channel_->locked([&](SharedBlock& b) {
                if (Record* r = b.records.find(*index)) {
                    r->ticks = ticks;
                    r->c = static_cast<std::uint32_t>(answer);
                }
            });
    }

    std::vector<Notification> execute(SharedBlock& b, const Command& c)
    {
        Channel::append(b, RecordKind::DriverCommand, c.seq, c.kind, c.a, c.b);
        switch (static_cast<CommandKind>(c.kind)) {
        case CommandKind::Plug: return plug(b.model);
        case CommandKind::Unplug: return unplug(b.model);
        case CommandKind::Key: return scanKey(b.model, static_cast<std::uint16_t>(c.a));
        case CommandKind::Notify:
            if (c.a < kNoticeCount)
                return {{static_cast<Notice>(c.a), c.b}};
            return {};
        case CommandKind::SetWord:
            if (c.a < kEepromWords)
                b.model.eeprom[c.a] = static_cast<std::uint16_t>(c.b);
            return {};
        case CommandKind::FailReads:
            b.model.failReads = c.a;
            return {};
        }
        return {};
    }

    void executeCommands()
    {
        for (;;) {
            ::WaitForSingleObject(channel_->commandEvent(), INFINITE);
            for (bool more = true; more;) {
                const std::optional<bool> taken = channel_->locked([&](SharedBlock& b) {
                    if (b.commandHead == b.commandTail)
                        return false;
                    const Command command = b.commands[b.commandHead % kCommandCapacity];
                    ++b.commandHead;
                    queue(execute(b, command), command.seq);
                    return true;
                });
                if (taken.value_or(false))
                    wakeNotifier();
                // A queue it could not look at is looked at again.
                more = taken.value_or(true);
            }
        }
    }

    void raiseQueued()
    {
        for (;;) {
            std::deque<Queued> next;
            {
                std::unique_lock<platform::win::SrwMutex> guard(lock_);
                while (queued_.empty())
                    ::SleepConditionVariableSRW(&queuedChanged_, lock_.native(), INFINITE, 0);
                next.swap(queued_);
            }
            for (const Queued& q : next) {
                if (q.commandDone)
                    channel_->locked([&](SharedBlock& b) { b.executedSeq = *q.commandDone; });
                else
                    raise(q.note);
            }
        }
    }

    platform::win::SrwMutex channelLock_;
    bool channelTried_ = false;
    std::optional<Channel> channel_;
    platform::win::UniqueHandle commandThread_;
    platform::win::UniqueHandle notifyThread_;

    platform::win::SrwMutex lock_; // guards the callback, the messages and the queue
    CmHidNotify notify_ = nullptr;
    std::array<UINT, kNoticeCount> messages_{};
    std::deque<Queued> queued_;
    CONDITION_VARIABLE queuedChanged_ = CONDITION_VARIABLE_INIT;
};

} // namespace
} // namespace simhandset

using simhandset::Simulator;

extern "C" {

int WINAPI StartDeviceDetectionProc(CmHidNotify notify, UINT devAdded, UINT devRemoved, UINT keyDown, UINT keyUp,
                                    UINT volumeDown, UINT volumeUp, UINT playbackMute, UINT recordMute, UINT gpio,
                                    USHORT vendorId, USHORT productId)
{
    try {
        return Simulator::instance().start(
            notify, {devAdded, devRemoved, keyDown, keyUp, volumeDown, volumeUp, playbackMute, recordMute, gpio},
            vendorId, productId);
    } catch (...) {
        return 0;
    }
}

void WINAPI HandleUsbDeviceChange(WPARAM wParam, LPARAM lParam)
{
    try {
        Simulator::instance().deviceChange(wParam, lParam);
    } catch (...) {
    }
}

int WINAPI SetGPIOState(BYTE levels, BYTE selection)
{
    try {
        return Simulator::instance().setGpio(levels, selection);
    } catch (...) {
        return 0;
    }
}

int WINAPI ReadEEPROM(int address, USHORT* value)
{
    try {
        return Simulator::instance().readEeprom(address, value);
    } catch (...) {
        return 0;
    }
}

void WINAPI WriteEEPROM(int address, USHORT value)
{
    try {
        Simulator::instance().writeEeprom(address, value);
    } catch (...) {
    }
}

} // extern "C"
