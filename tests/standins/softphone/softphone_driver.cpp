#include "softphone_driver.h"

#include <cstdio>
#include <iterator>

namespace softphone_standin {

const char* kindName(Softphone s)
{
    // Indexed by the enumerator's value, so the names must stay in the order of the Softphone
    // enum; Plain, the seventh, maps to "plain".
    static const char* const kNames[] = {"net2phone", "msn", "sjphone", "bluetalk", "xlite", "eyebeam", "plain"};
    return kNames[static_cast<int>(s)];
}

std::wstring defaultExeName(Softphone s)
{
    switch (s) {
    case Softphone::SjPhone:
    case Softphone::BlueTalk:
        return L"SJphone.exe";
    case Softphone::XLite:
        return L"X-Lite.exe";
    case Softphone::EyeBeam:
        return L"629 eyeBeam.exe";
    default:
        return L"softphone_standin.exe";
    }
}

std::unique_ptr<SoftphoneStandin> SoftphoneStandin::launch(Softphone softphone, const std::wstring& exeName,
                                                           DWORD timeoutMs)
{
    // An empty exeName takes the softphone's default; both the copy and the original live in the
    // directory of the calling program.
    const std::wstring name = exeName.empty() ? defaultExeName(softphone) : exeName;
    const std::wstring original = standins::besideThisProgram(L"softphone_standin.exe");
    const std::wstring exe = standins::besideThisProgram(name);
    // A copy that is running already cannot be replaced, and need not be.
    if (exe != original && !::CopyFileW(original.c_str(), exe.c_str(), FALSE) &&
        ::GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // The kind names are ASCII, so widening byte by byte gives the argument, e.g. "--kind
    // sjphone".
    const std::string kind = kindName(softphone);
    auto process = standins::StandinProcess::launch(exe, kDefaultChannel,
                                                    L"--kind " + std::wstring(kind.begin(), kind.end()), timeoutMs);
    if (!process)
        return nullptr;
    // The constructor is private, hence new rather than make_unique.
    return std::unique_ptr<SoftphoneStandin>(new SoftphoneStandin(softphone, name, std::move(process)));
}

HWND SoftphoneStandin::button(const char* caption) const
{
    return ::FindWindowExA(mainWindow(), nullptr, "Button", caption);
}

HWND SoftphoneStandin::edit() const { return ::FindWindowExA(mainWindow(), nullptr, "Edit", nullptr); }

std::string SoftphoneStandin::editText() const
{
    char text[512] = {};
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutA(edit(), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                               kDriverWaitMs, &copied))
        return {};
    // The length is held below the buffer size, so the string never reaches past the 512 bytes
    // read.
    return std::string(text, copied < sizeof text ? copied : sizeof text - 1);
}

HWND SoftphoneStandin::openIncoming(const std::string& options)
{
    // The count is taken before the script line runs, so the wait below only sees a Window record
    // created by this call, not an earlier incoming window.
    const std::uint64_t from = recordCount();
    // Options follow after a space, e.g. "incoming open noaccept nolabel".
    if (!run(options.empty() ? "incoming open" : "incoming open " + options))
        return nullptr;
    const auto created = waitRecord(from, [](const Entry& e) {
        return e.is(RecordKind::Window) && e.value == static_cast<std::uint64_t>(Role::Incoming);
    });
    // incoming_ is overwritten even on failure, so incomingWindow() then reads null.
    incoming_ = created ? created->window : nullptr;
    return incoming_;
}

std::vector<Entry> SoftphoneStandin::records(std::uint64_t from)
{
    std::vector<Entry> out;
    // Each raw record's byte payload is moved into the Entry's text, and the entries keep the
    // order of the records.
    for (auto& r : process_->records(from)) {
        Entry e;
        e.index = r.index;
        e.kind = static_cast<RecordKind>(r.kind);
        e.ms = r.ms;
        e.flags = r.flags;
        e.window = r.window;
        e.value = r.value;
        e.result = r.result;
        e.text = std::move(r.bytes);
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<Entry> SoftphoneStandin::waitRecord(std::uint64_t from, const std::function<bool(const Entry&)>& match,
                                                  DWORD timeoutMs)
{
    std::optional<Entry> found;
    process_->waitRecord(
        from,
        [&](const standins::RawEntry& raw) {
            // A raw kind of 0 never matches; RecordKind's values start at 1.
            if (raw.kind == 0)
                return false;
            Entry e;
            e.index = raw.index;
            e.kind = static_cast<RecordKind>(raw.kind);
            e.ms = raw.ms;
            e.flags = raw.flags;
            e.window = raw.window;
            e.value = raw.value;
            e.result = raw.result;
            e.text = raw.bytes;
            // found holds the first record the predicate accepts; if none arrives before timeoutMs
            // it stays empty.
            if (!match(e))
                return false;
            found = std::move(e);
            return true;
        },
        timeoutMs);
    return found;
}

std::vector<KeyEvent> SoftphoneStandin::keys(std::uint64_t from)
{
    std::vector<KeyEvent> out;
    for (const auto& e : records(from)) {
        // Only hook events flagged as injected count, so keys typed on the machine itself stay
        // out. Value and result narrow to the byte-sized virtual key and scan code.
        if (e.is(RecordKind::Key) && (e.flags & flags::kInjected))
            out.push_back({static_cast<std::uint8_t>(e.value), static_cast<std::uint8_t>(e.result), e.keyUp()});
    }
    return out;
}

std::vector<std::pair<int, UINT>> SoftphoneStandin::buttonMessages(std::uint64_t from)
{
    std::vector<std::pair<int, UINT>> out;
    for (const auto& e : records(from)) {
        if (e.is(RecordKind::Button))
            out.emplace_back(static_cast<int>(e.result), static_cast<UINT>(e.value));
    }
    return out;
}

std::optional<Hang> SoftphoneStandin::hang(DWORD ms)
{
    Hang h;
    // h.from is handed to queue and then used as the starting point of the wait below; a zero
    // sequence number means the line was not queued.
    h.seq = process_->queue("hang " + std::to_string(ms), h.from);
    if (h.seq == 0)
        return std::nullopt;
    // Returns as soon as the Hang record shows up, with its start time. The window thread may
    // still be stalled, so waitHangEnd, given the same seq and from, waits for the line to finish.
    const auto began = waitRecord(h.from, [](const Entry& e) { return e.is(RecordKind::Hang); });
    if (!began)
        return std::nullopt;
    h.beganMs = began->ms;
    return h;
}

bool SoftphoneStandin::waitHangEnd(const Hang& h, DWORD timeoutMs) { return process_->waitDone(h.seq, h.from, timeoutMs); }

std::string describe(const Entry& e)
{
    // Slot 0 is "?" and the names follow the enum's order from Window = 1, Button = 2 onwards; a
    // kind beyond the table prints "?".
    static const char* const kKinds[] = {"?",       "window",   "button", "message",   "activate",
                                         "script",  "show",     "size",   "set-text",  "key",
                                         "edit-key", "edit-text", "focus", "clicked", "destroyed", "hang"};
    const unsigned kind = static_cast<unsigned>(e.kind);
    char head[128];
    // snprintf cuts the header at 127 characters; the text, if any, is appended after a colon
    // without a limit.
    std::snprintf(head, sizeof head, "#%llu %.1f ms %s window %p value 0x%llx result %lld flags %x",
                  static_cast<unsigned long long>(e.index), e.ms, kind < std::size(kKinds) ? kKinds[kind] : "?",
                  static_cast<void*>(e.window), static_cast<unsigned long long>(e.value),
                  static_cast<long long>(e.result), e.flags);
    return e.text.empty() ? std::string(head) : std::string(head) + ": " + e.text;
}

} // namespace softphone_standin
