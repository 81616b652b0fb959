/*
 * Turns tray icon notifications and system menu commands into the operations the window carries
 * out.
 */
#include <app/core/tray_events.h>

#include <resources/resource.h>

namespace app {

namespace {

constexpr std::intptr_t kMouseMove = 0x0200;
constexpr std::intptr_t kLeftButtonDown = 0x0201;
constexpr std::intptr_t kLeftButtonDoubleClick = 0x0203;
constexpr std::intptr_t kRightButtonDown = 0x0204;
constexpr std::intptr_t kRightButtonDoubleClick = 0x0206;
constexpr std::intptr_t kContextMenu = 0x007B;

constexpr std::uintptr_t kSystemCommandMask = 0xFFF0;
constexpr std::uintptr_t kScMinimize = 0xF020;
constexpr std::uintptr_t kScClose = 0xF060;

} // namespace

std::optional<TrayOperation> trayOperation(std::uintptr_t wParam, std::intptr_t lParam)
{
    // Notifications for any other icon id yield nothing.
    if (wParam != kTrayIconId)
        return std::nullopt;
    switch (lParam) {
    case kLeftButtonDown: return TrayOperation::LeftDown;
    case kLeftButtonDoubleClick: return TrayOperation::LeftDoubleClick;
    case kRightButtonDown:
    // The context-menu notification is treated the same as a right-button press.
    case kContextMenu: return TrayOperation::RightDown;
    case kRightButtonDoubleClick: return TrayOperation::RightDoubleClick;
    case kMouseMove: return TrayOperation::MouseMove;
    default: return std::nullopt;
    }
}

SystemCommandAction systemCommandAction(std::uintptr_t command, bool minimizeToTray)
{
    // Masking drops the low four bits, so a command matches whatever they hold. IDM_ABOUTBOX is
    // compared after the same masking.
    const std::uintptr_t masked = command & kSystemCommandMask;
    if (masked == IDM_ABOUTBOX)
        return SystemCommandAction::Ignore;
    // Close, as well as minimize, goes to the tray when minimizeToTray is set.
    if (minimizeToTray && (masked == kScMinimize || masked == kScClose))
        return SystemCommandAction::ToTray;
    return SystemCommandAction::Default;
}

} // namespace app
