#pragma once
// The driving side of the softphone stand-in: starts softphone_standin.exe under
// the executable name a softphone's rules need, opens and closes its
// incoming-call window, finds its windows and controls as another program
// would, and reads back what reached them (softphone_channel.h).

#include "softphone_channel.h"

#include <standin_process.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace softphone_standin {

using standins::kDriverWaitMs;

enum class Softphone { Net2Phone, MsnMessenger, SjPhone, BlueTalk, XLite, EyeBeam, Plain };

// The argument of --kind, and the executable name the softphone's rules accept.
const char* kindName(Softphone s);
std::wstring defaultExeName(Softphone s);

struct Entry {
    std::uint64_t index = 0;
    RecordKind kind = RecordKind::Window;
    double ms = 0; // performance counter, milliseconds
    std::uint32_t flags = 0;
    HWND window = nullptr;
    std::uint64_t value = 0;
    std::int64_t result = 0;
    std::string text;

    bool is(RecordKind k) const { return kind == k; }
    bool keyUp() const { return (flags & flags::kKeyUp) != 0; }
};

// A key event as the keyboard hook saw it.
struct KeyEvent {
    std::uint8_t vk;
    std::uint8_t scan;
    bool up;
    bool operator==(const KeyEvent& o) const { return vk == o.vk && scan == o.scan && up == o.up; }
};

struct Hang {
    std::uint32_t seq = 0;
    std::uint64_t from = 0;
    double beganMs = 0; // performance counter, milliseconds
};

class SoftphoneStandin {
public:
    // Copies the program beside the calling one to exeName (the default for the
    // softphone when empty) and starts it. Null on failure.
    static std::unique_ptr<SoftphoneStandin> launch(Softphone softphone, const std::wstring& exeName = L"",
                                                    DWORD timeoutMs = 10000);

    Softphone softphone() const { return softphone_; }
    HWND mainWindow() const { return process_->mainWindow(); }
    DWORD processId() const { return process_->processId(); }
    HANDLE process() const { return process_->process(); }
    const std::wstring& exeName() const { return exeName_; }

    HWND control(int id) const { return ::GetDlgItem(mainWindow(), id); }
    // A child of the main window by caption ("&1", "&Dial").
    HWND button(const char* caption) const;
    // The EDIT that receives typed keys.
    HWND edit() const;
    // Its content, read with WM_GETTEXT (another process's GetWindowText gives "").
    std::string editText() const;

    bool run(const std::string& line, DWORD timeoutMs = kDriverWaitMs) { return process_->run(line, timeoutMs); }
    // Opens the incoming-call window (options: "noaccept", "nolabel") and answers it, or null.
    HWND openIncoming(const std::string& options = "");
    bool closeIncoming() { return run("incoming close"); }
    HWND incomingWindow() const { return incoming_; }

    std::uint64_t recordCount() { return process_->recordCount(); }
    std::vector<Entry> records(std::uint64_t from = 0);
    std::optional<Entry> waitRecord(std::uint64_t from, const std::function<bool(const Entry&)>& match,
                                    DWORD timeoutMs = kDriverWaitMs);
    // Injected key events from `from` on, as the hook saw them.
    std::vector<KeyEvent> keys(std::uint64_t from = 0);
    // Mouse-button messages at buttons from `from` on: (control id, message).
    std::vector<std::pair<int, UINT>> buttonMessages(std::uint64_t from = 0);

    // The window thread stops taking messages for `ms`; returns once it has
    // begun (null when it did not). waitHangEnd waits for it to answer again.
    std::optional<Hang> hang(DWORD ms);
    bool waitHangEnd(const Hang& h, DWORD timeoutMs);

    bool end(DWORD timeoutMs = kDriverWaitMs) { return process_->end(timeoutMs); }

private:
    SoftphoneStandin(Softphone softphone, std::wstring exeName, std::unique_ptr<standins::StandinProcess> process)
        : softphone_(softphone), exeName_(std::move(exeName)), process_(std::move(process))
    {
    }

    Softphone softphone_;
    std::wstring exeName_;
    std::unique_ptr<standins::StandinProcess> process_;
    HWND incoming_ = nullptr;
};

// Readable form of a record, for failure messages and demo timelines.
std::string describe(const Entry& e);

} // namespace softphone_standin
