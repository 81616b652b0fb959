/*
 * Wraps a StandinProcess running skype_standin.exe: typed calls become the script lines listed in
 * standin_channel.h and go through StandinProcess::run, and raw records become Entry values with a
 * RecordKind. Waiting is a polling loop over records, and describe renders one Entry as a line of
 * text.
 */
#include "standin_driver.h"

#include <platform/win/precise_clock.h>

#include <cstdio>

namespace skype_standin {

std::unique_ptr<StandinDriver> StandinDriver::launch(DWORD timeoutMs)
{
    auto process = standins::StandinProcess::launch(standins::besideThisProgram(L"skype_standin.exe"),
                                                    kDefaultChannel, L"", timeoutMs);
    if (!process)
        return nullptr;
    return std::unique_ptr<StandinDriver>(new StandinDriver(std::move(process)));
}

bool StandinDriver::setAttachMode(AttachMode mode)
{
    // Indexed by the AttachMode value, so the order must follow the enum: AvailableFirst, value 4,
    // sends "attach-mode available-first".
    static const char* const kModes[] = {"success", "pending", "refused", "not-available", "available-first"};
    return run(std::string("attach-mode ") + kModes[static_cast<int>(mode)]);
}

bool StandinDriver::setDelivery(Delivery delivery)
{
    return run(delivery == Delivery::Nested ? "delivery nested" : "delivery after-return");
}

bool StandinDriver::incomingCall(const std::string& id, const std::string& type)
{
    // The type is always sent, e.g. "incoming 42 INCOMING_P2P" with the default.
    return run("incoming " + id + " " + type);
}

bool StandinDriver::outgoingCall(const std::string& id, const std::string& type)
{
    return run("outgoing " + id + " " + type);
}

bool StandinDriver::callStatus(const std::string& id, const std::string& status)
{
    return run("status " + id + " " + status);
}

bool StandinDriver::notify(const std::string& text) { return run("notify " + text); }

std::vector<Entry> StandinDriver::records(std::uint64_t from)
{
    std::vector<Entry> out;
    for (auto& r : process_->records(from)) {
        Entry e;
        e.index = r.index;
        // The kind is cast without a range check; describe prints values it does not know as "?".
        e.kind = static_cast<RecordKind>(r.kind);
        e.ms = r.ms;
        e.flags = r.flags;
        e.window = r.window;
        e.value = r.value;
        e.result = r.result;
        e.size = r.size;
        e.bytes = std::move(r.bytes);
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<Entry> StandinDriver::waitRecord(std::uint64_t from, const std::function<bool(const Entry&)>& match,
                                               DWORD timeoutMs)
{
    // The deadline is checked only after a scan, so even a zero timeout reads the records once.
    const double deadline = platform::win::qpcMs() + timeoutMs;
    for (;;) {
        for (const auto& e : records(from)) {
            if (match(e))
                return e;
            // Moving from past each non-matching entry keeps the next 2 ms poll from reading it
            // again.
            from = e.index + 1;
        }
        if (platform::win::qpcMs() >= deadline)
            return std::nullopt;
        ::Sleep(2);
    }
}

std::optional<Entry> StandinDriver::waitCommand(const std::string& text, std::uint64_t from, DWORD timeoutMs)
{
    // Matches on the text before the first NUL, so the caller's text leaves out the NUL a command
    // carries.
    return waitRecord(
        from, [&](const Entry& e) { return e.is(RecordKind::Command) && e.text() == text; }, timeoutMs);
}

std::vector<Entry> StandinDriver::commands(std::uint64_t from)
{
    std::vector<Entry> out;
    for (auto& e : records(from)) {
        if (e.is(RecordKind::Command))
            out.push_back(std::move(e));
    }
    return out;
}

std::string describe(const Entry& e)
{
    char head[96];
    // Index 5 is kScriptRecord, matching RecordKind::Script; any kind of 6 or more prints "?".
    // snprintf cuts a head longer than 95 characters.
    static const char* const kKinds[] = {"?", "command", "discover", "attach", "notification", "script"};
    const unsigned kind = static_cast<unsigned>(e.kind);
    std::snprintf(head, sizeof head, "#%llu %.1f ms %s window %p value %llu result %lld size %u flags %x: ",
                  static_cast<unsigned long long>(e.index), e.ms, kind < 6 ? kKinds[kind] : "?",
                  static_cast<void*>(e.window), static_cast<unsigned long long>(e.value),
                  static_cast<long long>(e.result), e.size, e.flags);
    return head + e.text();
}

} // namespace skype_standin
