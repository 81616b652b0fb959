/*
 * Gives a test program its side of the simulated handset's channel. connect opens the channel,
 * post queues numbered commands and sets the command event, and waitExecuted, state and the record
 * calls read back what happened. Every access to the shared block goes through underLock, which
 * takes the channel lock once per call and throws when the lock stays taken, so callers get plain
 * values. describe turns one record into a line of text.
 */
#include <cmhid/sim/channel/driver.h>

#include <platform/win/precise_clock.h>

#include <cstdio>
#include <stdexcept>

namespace simhandset {

std::optional<HandsetDriver> HandsetDriver::connect(const std::string& name)
{
    auto ch = Channel::open(name);
    if (!ch)
        return std::nullopt;
    return HandsetDriver(std::move(*ch));
}

template <typename F>
auto HandsetDriver::underLock(F&& f)
{
    // Channel::locked yields an empty result when the lock wait expires; that case is turned into
    // an exception here.
    auto result = channel_.locked(std::forward<F>(f));
    if (!result)
        throw std::runtime_error("the simulated handset's channel stayed locked");
    return *result;
}

HandsetDriver::HandsetDriver(Channel ch)
    : channel_(std::move(ch)),
      ticksPerSecond_(static_cast<double>(underLock([](SharedBlock& b) { return b.ticksPerSecond; })))
{
}

std::uint32_t HandsetDriver::post(CommandKind kind, std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t seq = underLock([&](SharedBlock& blk) -> std::uint32_t {
        // Head and tail are free-running counters, so their difference is the number of queued
        // commands even after they wrap. With head 5 and tail 1029 the queue holds 1024, and the
        // command is refused with sequence 0.
        if (blk.commandTail - blk.commandHead >= kCommandCapacity)
            return 0; // queue full: the command is refused
        const std::uint32_t s = ++blk.nextSeq;
        // The slot is the tail modulo the capacity; 1024 divides 2^32, so slots stay in order
        // across the counters' wrap.
        blk.commands[blk.commandTail % kCommandCapacity] = Command{s, static_cast<std::uint32_t>(kind), a, b};
        ++blk.commandTail;
        return s;
    });
    ::SetEvent(channel_.commandEvent());
    return seq;
}

// Each of these returns the sequence number to pass to waitExecuted, or 0 when the queue was full.
std::uint32_t HandsetDriver::plug() { return post(CommandKind::Plug); }
std::uint32_t HandsetDriver::unplug() { return post(CommandKind::Unplug); }
std::uint32_t HandsetDriver::key(std::uint16_t scan) { return post(CommandKind::Key, scan); }
std::uint32_t HandsetDriver::notify(Notice notice, std::uint32_t wParam)
{
    return post(CommandKind::Notify, static_cast<std::uint32_t>(notice), wParam);
}
std::uint32_t HandsetDriver::setWord(int address, std::uint16_t value)
{
    return post(CommandKind::SetWord, static_cast<std::uint32_t>(address), value);
}
std::uint32_t HandsetDriver::failReads(std::uint32_t count) { return post(CommandKind::FailReads, count); }

bool HandsetDriver::waitExecuted(std::uint32_t seq, std::uint32_t timeoutMs)
{
    // Sequence 0 marks a refused command, which will never be executed.
    if (seq == 0)
        return false;
    const double deadline = platform::win::qpcMs() + timeoutMs;
    for (;;) {
        // Sequence numbers only grow; compare as a distance to survive wrap-around.
        const std::uint32_t done = underLock([](SharedBlock& b) { return b.executedSeq; });
        // With done 3 and seq 5, done - seq is 0xFFFFFFFE, which is -2 as a signed value, so the
        // command is not done yet; done 5 or later gives 0 or more.
        if (static_cast<std::int32_t>(done - seq) >= 0)
            return true;
        // The lock is taken and released once per poll, about every millisecond, until the
        // deadline passes.
        if (platform::win::qpcMs() >= deadline)
            return false;
        ::Sleep(1);
    }
}

ModelState HandsetDriver::state()
{
    // Returns a copy taken under the lock, so the fields all come from one moment.
    return underLock([](SharedBlock& b) { return b.model; });
}

std::uint64_t HandsetDriver::recordCount()
{
    return underLock([](SharedBlock& b) { return b.records.count; });
}

std::vector<IndexedRecord> HandsetDriver::records(std::uint64_t from)
{
    // Returns the records from index from onward, as the ring's since yields them.
    return underLock([&](SharedBlock& b) { return b.records.since(from); });
}

std::optional<IndexedRecord> HandsetDriver::waitRecord(std::uint64_t from,
                                                       const std::function<bool(const Record&)>& match,
                                                       std::uint32_t timeoutMs)
{
    platform::win::PreciseClock clock;
    // The generic wait polls records from index from on; match sees only each record, not its
    // index.
    return platform::waitRecord([this](std::uint64_t at) { return records(at); }, from,
                                [&](const IndexedRecord& r) { return match(r.record); }, timeoutMs, clock);
}

std::string describe(const Record& r)
{
    // Indexed by the record's Notice value; r.a is checked against kNoticeCount before each
    // lookup.
    static const char* const kNotices[kNoticeCount] = {"DEV_ADDED", "DEV_REMOVED", "KEY_DOWN",
                                                      "KEY_UP",    "VOLUME_DOWN", "VOLUME_UP",
                                                      "PLAYBACK_MUTE", "RECORD_MUTE", "GPIO"};
    char text[160];
    switch (static_cast<RecordKind>(r.kind)) {
    case RecordKind::StartDetection:
        std::snprintf(text, sizeof text, "detection started (vendor %04X, product %04X)", r.a, r.b);
        break;
    case RecordKind::DetectionMessage:
        std::snprintf(text, sizeof text, "notification %s is message %#x", r.a < kNoticeCount ? kNotices[r.a] : "?",
                      r.b);
        break;
    case RecordKind::DeviceChange:
        std::snprintf(text, sizeof text, "device change %#x %#x", r.a, r.b);
        break;
    case RecordKind::SetGpio:
        std::snprintf(text, sizeof text, "pins %02X (selection %02X)%s", r.a, r.b, r.c ? "" : " failed");
        break;
    case RecordKind::ReadEeprom:
        if (r.c)
            std::snprintf(text, sizeof text, "read word %u = %04X", r.a, r.b);
        else
            std::snprintf(text, sizeof text, "read word %u failed", r.a);
        break;
    case RecordKind::WriteEeprom:
        std::snprintf(text, sizeof text, "write word %u = %04X%s", r.a, r.b, r.c ? "" : " (not accepted)");
        break;
    case RecordKind::Notify:
        std::snprintf(text, sizeof text, "notify %s wParam %u%s", r.a < kNoticeCount ? kNotices[r.a] : "?", r.b,
                      r.d ? " (no listener)" : (r.c ? "" : " (not posted)"));
        break;
    case RecordKind::CommandTaken: {
        // The LED value in c is mapped back to a pattern number for the printed line.
        const int led = ledPattern(r.c);
        std::snprintf(text, sizeof text, "controller took command %04X: ringer %s, LED pattern %d", r.a,
                      r.b ? "on" : "off", led);
        break;
    }
    case RecordKind::DriverCommand: {
        // Indexed by CommandKind value, 1 to 6, with "?" at 0; the check that r.b is below 7 keeps
        // the index inside the table.
        static const char* const kCommands[] = {"?", "plug in", "unplug", "key", "notify", "set word", "fail reads"};
        const char* name = r.b < 7 ? kCommands[r.b] : "?";
        // A key's argument is a scan value, printed in hex; the other kinds print both arguments
        // in decimal.
        if (static_cast<CommandKind>(r.b) == CommandKind::Key)
            std::snprintf(text, sizeof text, "handset: %s %04X", name, r.c);
        else
            std::snprintf(text, sizeof text, "handset: %s %u %u", name, r.c, r.d);
        break;
    }
    default:
        std::snprintf(text, sizeof text, "record kind %u", r.kind);
        break;
    }
    // snprintf cuts anything past 159 characters, so the returned line is at most that long.
    return text;
}

} // namespace simhandset
