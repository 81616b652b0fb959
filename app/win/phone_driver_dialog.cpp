/*
 * Runs the program's main dialog. It takes the single-instance lock, sets up the tray, the
 * softphone combo and the restored selection, then starts the handset library, the Skype link, the
 * SIP watcher and the window poller. Afterwards defaultProcessing dispatches each registered
 * message either to the host, which runs key routing and the handset and Skype handling, or to the
 * ring burst logic. Selection changes from the menu, the combo and start-up all pass through
 * apply. apply updates the tray popup, the selected index, the combo, the status line and the
 * registry, in that order.
 */
#include <app/win/phone_driver_dialog.h>

#include <app/win/registry_dword.h>

#include <app/core/registry_path.h>
#include <app/core/tray_events.h>
#include <app/core/tray_menu.h>
#include <resources/resource.h>

#include <skype/core/copy_data_text.h>

#include <platform/win/mutex.h>
#include <quorvex/quorvex.h>
#include <sipwatch/sip_watcher.h>
#include <skype/win/skype_link.h>
#include <softphones/win/softphone_poller.h>

#include <commctrl.h>

#include <array>
#include <string>

namespace app::win {

namespace {

// Both begin with a blank.
constexpr const char* kTooltip = " Dravoline R5 USB Phone Treiber V1.262";
constexpr const wchar_t* kCaption = L" Dravoline R5 USB Phone Treiber Version 1.262";
constexpr std::string_view kSearchingForSkype = "Searching For Skype";
constexpr DWORD kInstanceWaitMs = 500;

} // namespace

// Created once per process, on the first call, and kept for the process's lifetime. wWinMain calls
// this before the dialog exists, so initDialog waits on that same handle.
HANDLE instanceLock()
{
    static const platform::win::UniqueHandle lock(::CreateMutexA(nullptr, FALSE, "Hallowmere.USB.Phone.Mutex"));
    return lock.get();
}

// host_ is bound to softphoneWindows_, and ring_ drives host_ as its RingHost.
PhoneDriverDialog::PhoneDriverDialog()
    : icon_(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAIN_ICON))),
      skypeConnectMutex_(::CreateMutexA(nullptr, FALSE, "skypeConnectMutex")),
      softphoneWindows_(softphones::win::createScanWindowMutex()), host_(softphoneWindows_), ring_(host_)
{
}

// --- start-up --------------------------------------------------------------

void PhoneDriverDialog::bindControls()
{
    statusLine_ = ::GetDlgItem(hwnd(), IDC_STATUS_LINE);
    markerLabel_ = ::GetDlgItem(hwnd(), IDC_MARKER_LABEL);
    // Gives the host the window its timers run on and the status line it writes. Before this,
    // neither has a window.
    host_.bind(hwnd(), statusLine_);
}

void PhoneDriverDialog::initDialog()
{
    TrayDialog::initDialog();

    // The About entry is added only when its string resource loads, with a separator before it.
    if (HMENU system = ::GetSystemMenu(hwnd(), FALSE)) {
        wchar_t about[128] = {};
        if (::LoadStringW(::GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, static_cast<int>(std::size(about))) > 0) {
            ::AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(system, MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    ::SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    ::SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

    // One copy at a time. A lock left abandoned by a copy that died is ours.
    if (!platform::win::waitOwned(instanceLock(), kInstanceWaitMs)) {
        ::EndDialog(hwnd(), IDOK);
        // Ending here skips the tray, the handset library and every worker start-up. The dialog
        // ends with IDOK.
        return;
    }

    setTrayIcon(IDI_MAIN_ICON);
    setTrayMenu(IDR_TRAY_MENU);
    // Must come before InitCM108Control below, which is handed these message ids.
    registerMessages();

    createSoftphoneCombo();
    // The combo must exist before the restored selection is applied, since apply may set its
    // current item.
    restoreSelection();

    setTrayTooltip(kTooltip);
    ::SetWindowTextW(hwnd(), kCaption);
    // Set after restoreSelection, so the Skype searching text replaces whatever status the restore
    // wrote.
    host_.setStatusLine(std::string(kSearchingForSkype));

    InitCM108Control(hwnd(), messages_.added, messages_.removed, messages_.changed, messages_.keyUp,
                     messages_.keyDown);
    // The keypad button handles are cleared under the scan-window mutex before the poller thread
    // starts. If the lock is not had in time, they are left as they were.
    if (auto state = softphoneWindows_.lock(softphones::kScanWindowWaitMs))
        state->keypadButtons.fill(nullptr);
    skype::win::StartSkypeLink(hwnd());
    sipwatch::StartSipWatcher(sipwatch::ringMessageHooks(hwnd()));
    // The poller reads the selection through a callback rather than a copy, so later changes reach
    // it.
    pollerThread_ = softphones::win::startSoftphonePoller({hwnd(), statusLine_, [this] { return selectedSoftphone(); }},
                                                          softphoneWindows_, pollerRinging_);
}

void PhoneDriverDialog::registerMessages()
{
    messages_.onBuzzer = ::RegisterWindowMessageA("ON_BUZZER");
    messages_.offBuzzer = ::RegisterWindowMessageA("OFF_BUZZER");
    messages_.keyUp = ::RegisterWindowMessageA("KEY_UP_MESSAGE");
    messages_.keyDown = ::RegisterWindowMessageA("KEY_DOWN_MESSAGE");
    messages_.added = ::RegisterWindowMessageA("PELLICOR_ADDED");
    messages_.removed = ::RegisterWindowMessageA("PELLICOR_REMOVED");
    messages_.changed = ::RegisterWindowMessageA("PELLICOR_CHANGED");
    messages_.ringOn = sipwatch::ringOnMessageId();
    messages_.ringOff = sipwatch::ringOffMessageId();
    messages_.skypeReceive = skype::win::skypeMessageReceiveId();
    messages_.skypeConnect = skype::win::skypeConnectFinishId();
}

void PhoneDriverDialog::createSoftphoneCombo()
{
    softphoneCombo_ = ::CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, 0,
                                        10, 190, 190, hwnd(), reinterpret_cast<HMENU>(IDC_SOFTPHONE_COMBO),
                                        ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(softphoneCombo_, WM_SETFONT, ::SendMessageW(hwnd(), WM_GETFONT, 0, 0), FALSE);
    for (SoftphoneIndex i = 0; i < kSoftphoneCount; ++i)
        ::SendMessageA(softphoneCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::string(softphoneName(i)).c_str()));
}

void PhoneDriverDialog::restoreSelection()
{
    RegistryDword stored(std::string(kSelectionValuePath), 0, false, HKEY_CURRENT_USER);
    const DWORD value = stored.read();
    apply(app::restoreSelection(selection(), value, host_.skypeAttached()));
    // The stored value is written back as it was read: a missing one is created as 0.
    stored.write();
}

// --- selection -------------------------------------------------------------

SelectionState PhoneDriverDialog::selection() const { return {selectedSoftphone(), trayPopupIndex()}; }

void PhoneDriverDialog::apply(const SelectionChange& change)
{
    setTrayPopupIndex(change.state.trayPopupIndex);
    // Stored atomically with relaxed order: only the index itself is published, and no other data
    // is ordered by it.
    selectedSoftphone_.store(change.state.selectedSoftphone, std::memory_order_relaxed);
    if (change.comboItem)
        ::SendMessageA(softphoneCombo_, CB_SETCURSEL, static_cast<WPARAM>(*change.comboItem), 0);
    if (change.status)
        host_.setStatusLine(std::string(*change.status));
    // A fresh RegistryDword is built for each write, at the same selection value path that
    // start-up reads.
    if (change.stored) {
        RegistryDword value(std::string(kSelectionValuePath), 0, false, HKEY_CURRENT_USER);
        value.set(*change.stored);
        value.write(); // also when the value was already stored
    }
}

// --- messages --------------------------------------------------------------

bool PhoneDriverDialog::onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_SYSCOMMAND:
        // Only the About entry is stopped here. Every other system command, minimize and close
        // included, goes to the tray base class.
        if (systemCommandAction(wParam, true) == SystemCommandAction::Ignore) {
            result = 0;
            return true;
        }
        return TrayDialog::onMessage(message, wParam, lParam, result);
    case WM_PAINT:
        // Only the minimized window is painted here, by drawing the icon. Otherwise the default
        // painting runs.
        if (!::IsIconic(hwnd()))
            return false;
        onPaintMinimized();
        result = 0;
        return true;
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(icon_);
        return true;
    case WM_TIMER:
        onTimer(wParam);
        // Returning false after handling lets the timer message reach the default processing as
        // well.
        return false;
    case WM_CLOSE:
        // From outside: the handset and Skype are let go, the program stays.
        CloseCM108Control();
        skype::win::StopSkypeLink();
        return false; // the default processing's cancel does nothing
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            // The icon goes up before the window goes: adding it hands messages
            // on, and a double click handled meanwhile must find it there.
            showTrayIcon();
            ::ShowWindow(hwnd(), SW_HIDE);
        }
        return false;
    case WM_COMMAND:
        onCommand(wParam);
        return true;
    default:
        // Initialisation, the tray's messages and defaultProcessing.
        return TrayDialog::onMessage(message, wParam, lParam, result);
    }
}

// Recognition in this order; the first match is handled, and every message
// then gets the default dialog processing.
void PhoneDriverDialog::defaultProcessing(UINT message, WPARAM wParam, LPARAM lParam)
{
    const Messages& m = messages_;
    // Registered ids left at 0 would match a message of 0, so such a message is turned away before
    // any comparison.
    if (message == 0)
        return;
    // The handset library's messages come from a separate binary whose
    // contract is fixed: it sends them from its control thread, and publishes
    // nothing by which its own sends could be told from another program's. A
    // posted copy is certainly not its own, so only sent ones are taken.
    const bool sent = ::InSendMessage() != FALSE;
    // Only the removal, key and arrival messages check sent. The others have checks of their own
    // or none.
    if (message == m.removed) {
        if (sent)
            host_.handsetRemoved();
    } else if (message == m.ringOn || message == m.ringOff) {
        // The SIP watcher is a thread of this program: only its own send counts.
        if (sipwatch::watcherSending(message))
            ring_.onSipRing(message == m.ringOn, selectedSoftphone());
    } else if (message == WM_LBUTTONDBLCLK) {
        if (hideTrayIcon())
            ::ShowWindow(hwnd(), SW_RESTORE);
    } else if (message == trayMessage()) {
        dispatchTrayNotification(wParam, lParam);
    } else if (message == WM_DEVICECHANGE) {
        // nothing beyond the default processing
    } else if (message == m.keyUp || message == m.keyDown) {
        if (sent)
            host_.handsetKey(message == m.keyDown ? KeyDirection::Down : KeyDirection::Up, static_cast<int>(wParam),
                             selectedSoftphone());
    } else if (message == m.added) {
        if (sent)
            host_.handsetArrived();
    } else if (message == m.skypeConnect) {
        if (skype::win::linkConnectFinished())
            host_.skypeConnected();
    } else if (message == m.skypeReceive) {
        // A null result means the message was not a line from the link, and it is ignored.
        // Otherwise its bytes become the text handed to the Skype logic.
        if (const COPYDATASTRUCT* data = skype::win::linkReceivedLine(lParam))
            host_.skypeLine(skype::copyDataText(data->lpData, data->cbData), selectedSoftphone());
    } else if (message == m.onBuzzer) {
        ring_.onBuzzerOn(selectedSoftphone());
    } else if (message == m.offBuzzer) {
        ring_.onBuzzerOff();
    }
}

void PhoneDriverDialog::onCommand(WPARAM wParam)
{
    const UINT id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL)
        return; // neither Enter nor Escape ends the program
    if (id == IDC_SOFTPHONE_COMBO) {
        // CB_GETCURSEL gives -1 when nothing is selected, and takeComboSelection stores that
        // value.
        const int current = static_cast<int>(::SendMessageA(softphoneCombo_, CB_GETCURSEL, 0, 0));
        // Close-up persists the choice, and an edit update only follows it. Other combo
        // notifications are ignored.
        if (HIWORD(wParam) == CBN_CLOSEUP)
            apply(takeComboSelection(selection(), current));
        else if (HIWORD(wParam) == CBN_EDITUPDATE)
            apply(followComboSelection(selection(), current));
        return;
    }
    // A menu command from any of the six popups selects the softphone at its item position.
    if (auto index = softphoneForCommand(id)) {
        apply(selectSoftphone(selection(), *index, host_.skypeAttached()));
        return;
    }
    if (isCloseCommand(id))
        close();
}

void PhoneDriverDialog::onTimer(UINT_PTR id)
{
    const int timer = static_cast<int>(id);
    // The ring burst gets the first claim on a timer. Any other id is offered to the Skype logic,
    // which ignores ids it does not own.
    if (!ring_.onTimer(timer))
        host_.skypeTimer(timer, selectedSoftphone());
}

void PhoneDriverDialog::onPaintMinimized()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd(), &ps);
    ::SendMessageW(hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    ::GetClientRect(hwnd(), &client);
    const auto at = minimizedIconOrigin(client.right - client.left, client.bottom - client.top,
                                        ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
    ::DrawIcon(dc, at.x, at.y, icon_);
    ::EndPaint(hwnd(), &ps);
}

void PhoneDriverDialog::close()
{
    // Closing from the tray ends the modal loop with IDOK after the handset library is released.
    // wWinMain then ends the process with that result.
    hideTrayIcon();
    ::ShowWindow(hwnd(), SW_HIDE);
    CloseCM108Control();
    hideTrayIcon();
    ::ShowWindow(hwnd(), SW_HIDE);
    ::EndDialog(hwnd(), IDOK);
}

} // namespace app::win
