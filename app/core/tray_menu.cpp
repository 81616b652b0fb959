/*
 * Holds the command ids of six tray popups with the same layout, one row per popup, and translates
 * between a command and its item position. Lookups scan every row, so a command maps to the same
 * item whichever popup it came from.
 */
#include <app/core/tray_menu.h>

#include <resources/resource.h>

namespace app {

namespace {

constexpr unsigned kCommands[kTrayPopupCount][kTrayPopupCommandCount] = {
    {IDM_TRAY0_SKYPE, IDM_TRAY0_NET2PHONE, IDM_TRAY0_MSN, IDM_TRAY0_SJPHONE, IDM_TRAY0_XLITE, IDM_TRAY0_EYEBEAM,
     IDM_TRAY0_CLOSE},
    {IDM_TRAY1_SKYPE, IDM_TRAY1_NET2PHONE, IDM_TRAY1_MSN, IDM_TRAY1_SJPHONE, IDM_TRAY1_XLITE, IDM_TRAY1_EYEBEAM,
     IDM_TRAY1_CLOSE},
    {IDM_TRAY2_SKYPE, IDM_TRAY2_NET2PHONE, IDM_TRAY2_MSN, IDM_TRAY2_SJPHONE, IDM_TRAY2_XLITE, IDM_TRAY2_EYEBEAM,
     IDM_TRAY2_CLOSE},
    {IDM_TRAY3_SKYPE, IDM_TRAY3_NET2PHONE, IDM_TRAY3_MSN, IDM_TRAY3_SJPHONE, IDM_TRAY3_XLITE, IDM_TRAY3_EYEBEAM,
     IDM_TRAY3_CLOSE},
    {IDM_TRAY4_SKYPE, IDM_TRAY4_NET2PHONE, IDM_TRAY4_MSN, IDM_TRAY4_SJPHONE, IDM_TRAY4_XLITE, IDM_TRAY4_EYEBEAM,
     IDM_TRAY4_CLOSE},
    {IDM_TRAY5_SKYPE, IDM_TRAY5_NET2PHONE, IDM_TRAY5_MSN, IDM_TRAY5_SJPHONE, IDM_TRAY5_XLITE, IDM_TRAY5_EYEBEAM,
     IDM_TRAY5_CLOSE},
};

// Close sits after the softphones, at item kSoftphoneCount, the last column of each row.
constexpr int kCloseItem = kSoftphoneCount;

// Which item of its popup a command is, or -1.
int itemOf(unsigned command)
{
    // A linear scan over all popups in which the first match wins, so an id that appears twice
    // reports its first item.
    for (const auto& popup : kCommands)
        for (int item = 0; item < kTrayPopupCommandCount; ++item)
            if (popup[item] == command)
                return item;
    return -1;
}

} // namespace

unsigned trayMenuCommand(int popup, int item)
{
    if (popup < 0 || popup >= kTrayPopupCount || item < 0 || item >= kTrayPopupCommandCount)
        return 0;
    return kCommands[popup][item];
}

std::optional<SoftphoneIndex> softphoneForCommand(unsigned command)
{
    const int item = itemOf(command);
    if (item < 0 || item == kCloseItem)
        return std::nullopt;
    // The item number is the softphone index: item 2 of any popup selects softphone 2.
    return item;
}

bool isCloseCommand(unsigned command)
{
    return itemOf(command) == kCloseItem;
}

} // namespace app
