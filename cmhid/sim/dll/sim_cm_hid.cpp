// CM_HID.dll, simulated-handset build. The handset's state and the record of
// every call live in the channel (channel.h); a thread of the simulator's own
// executes the driver's commands and raises every notification.

#define CMHID_BUILDING
#include <cmhid/cm_hid.h>

#include "../channel/channel.h"
#include <cmhid/sim/dll/handset_window.h>

#include <platform/win/thread.h>

#include <array>
#include <atomic>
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
        bool raiseArrival = false;
        // The channel's lock taken past its wait: the handset cannot be
        // reached, and detection reports failure.
        if (!ch->locked([&](SharedBlock& b) {
                Channel::append(b, RecordKind::StartDetection, vendor, product);
                for (std::uint32_t i = 0; i < kNoticeCount; ++i)
                    Channel::append(b, RecordKind::DetectionMessage, i, messages[i]);
                b.detectionStarted = 1;
                raiseArrival = b.model.plugged != 0; // a handset already present is reported
            }))
            return 0;
        if (raiseArrival)
            queueInternal({{Notice::DeviceAdded, 0}});
        {
            std::lock_guard<platform::win::SrwMutex> guard(lock_);
            if (!thread_) {
                thread_ = platform::win::startThread([this] { run(); });
                if (handsetWindowRequested())
                    startHandsetWindow(channelNameFromEnvironment());
            }
        }
        ::SetEvent(ch->commandEvent());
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
        auto result = ch->locked([&](SharedBlock& b) {
            PinResult pr = simhandset::setGpio(b.model, levels, selection);
            Channel::append(b, RecordKind::SetGpio, levels, selection, pr.ok ? 1 : 0);
            if (pr.commandTaken)
                Channel::append(b, RecordKind::CommandTaken, b.model.lastCommand, b.model.ringer, b.model.ledValue,
                                b.model.led2Value);
            return pr;
        });
        // A call fails while the channel's lock stays taken.
        const PinResult r = result.value_or(PinResult{});
        if (!r.notifications.empty())
            queueInternal(r.notifications);
        return r.ok ? 1 : 0;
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

    // Notifications that follow from the library's own calls are raised by the
    // simulator's thread too, never from the caller's.
    void queueInternal(const std::vector<Notification>& notes)
    {
        {
            std::lock_guard<platform::win::SrwMutex> guard(lock_);
            internal_.insert(internal_.end(), notes.begin(), notes.end());
        }
        ::SetEvent(channel_->commandEvent());
    }

    void raise(const Notification& n)
    {
        CmHidNotify notify = nullptr;
        UINT message = 0;
        {
            std::lock_guard<platform::win::SrwMutex> guard(lock_);
            notify = notify_;
            message = messages_[static_cast<size_t>(n.notice)];
        }
        // Stamped before the callback, which may wake the reader: its reads must
        // follow this record in the ring. The callback's answer is filled in after.
        // The notification is raised even when it cannot be recorded.
        const std::optional<std::uint64_t> index = channel_->locked([&](SharedBlock& b) {
            Channel::append(b, RecordKind::Notify, static_cast<std::uint32_t>(n.notice), n.wParam, 0, notify ? 0 : 1);
            return b.records.count - 1;
        });
        const BOOL answer = notify ? notify(message, n.wParam, 0) : FALSE;
        if (index)
            channel_->locked([&](SharedBlock& b) {
                if (Record* r = b.records.find(*index))
                    r->c = static_cast<std::uint32_t>(answer);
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

    void run()
    {
        for (;;) {
            ::WaitForSingleObject(channel_->commandEvent(), INFINITE);
            for (bool more = true; more;) {
                std::vector<Notification> internal;
                {
                    std::lock_guard<platform::win::SrwMutex> guard(lock_);
                    internal.swap(internal_);
                }
                for (const auto& n : internal)
                    raise(n);

                std::optional<Command> command;
                std::vector<Notification> notes;
                const bool looked = channel_->locked([&](SharedBlock& b) {
                    if (b.commandHead != b.commandTail) {
                        command = b.commands[b.commandHead % kCommandCapacity];
                        ++b.commandHead;
                        notes = execute(b, *command);
                    }
                });
                for (const auto& n : notes)
                    raise(n);
                if (command)
                    channel_->locked([&](SharedBlock& b) { b.executedSeq = command->seq; });
                // A queue it could not look at is looked at again.
                more = !looked || command.has_value() || !internal.empty();
            }
        }
    }

    platform::win::SrwMutex channelLock_;
    bool channelTried_ = false;
    std::optional<Channel> channel_;
    platform::win::UniqueHandle thread_;

    platform::win::SrwMutex lock_; // guards the callback, the messages and the internal queue
    CmHidNotify notify_ = nullptr;
    std::array<UINT, kNoticeCount> messages_{};
    std::vector<Notification> internal_;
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
