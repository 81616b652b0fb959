#pragma once
// The channel of the softphone stand-in (softphone_standin.exe): the common
// stand-in channel (record_channel.h) with these records and script lines.
// Its main window is the softphone's main window.
//
// The stand-in plays one softphone, chosen by "--kind K", with the windows
// that telvane looks for:
//   net2phone  dialog "Net2Phone CommCenter": number field EDIT 1336, keypad
//              BUTTONs 1007-1015, 1017 (star), 1018 (0), 1021 (hash), dial 1337,
//              hang-up 1355 (hidden until "hangup visible").
//              Incoming call: dialog "Incoming Call", BUTTON 1 "Accept", STATIC
//              1420 "Net2Phone incoming call".
//   msn        dialog "MSN Messenger" with an EDIT.
//   sjphone    dialog "SJphone": BUTTONs "&1".."&9", "&*", "&0", "&#", "&Dial",
//              "&Hangup" and an EDIT. Incoming call: dialog
//              "SJphone - Incoming Call" with a BUTTON "Accept".
//   bluetalk   the same titled "BlueTalk" and "BlueTalk - Incoming Call".
//   xlite      dialog "X-Lite" with an EDIT.
//   eyebeam    dialog "eyeBeam" with an EDIT.
//   plain      an idle dialog "Plain Dialog" and nothing else: no keyboard
//              hook, no records beyond the script's; the platform's own cost.
// Every dialog has class "#32770"; the EDIT (id 100 unless given above) has the
// focus whenever its dialog is active. The image name is whatever the program
// file is called: tests copy it to the names the softphones' rules need.
//
// Script lines:
//   incoming open [noaccept] [nolabel]  open the incoming-call window (without
//                                  its Accept button or its label)
//   incoming close                 destroy it
//   title <text>                   the main window's title
//   show | hide | minimize | restore   ShowWindow on the main window
//   hangup visible|hidden          show or hide the hang-up button
//   focus                          SetForegroundWindow on the main window and
//                                  the focus to its EDIT
//   clear                          empty the EDIT
//   plain <n> [title]              n more hidden plain top-level windows, each
//                                  titled "Document <k> - Editor" or <title>
//   plain-close                    destroy them
//
// Times are QueryPerformanceCounter ticks, comparable across processes.

#include <record_channel.h>

#include <cstdint>

namespace softphone_standin {

enum class RecordKind : std::uint32_t {
    Window = 1,   // a window of ours was created. window; value: Role; text: its title
    Button,       // a mouse-button message at a button. window: the button; value: the message;
                  // result: its control id; text: its caption
    Message,      // 0x036E at a top-level window. window; value: wParam; result: lParam
    Activate,     // WM_ACTIVATE at a top-level window. window; value: LOWORD(wParam)
    Script = standins::kScriptRecord, // value: sequence number; result: 1 accepted, 0 refused; text: the line
    Show,         // a top-level window shown or hidden. window; value: 1 shown, 0 hidden
    Size,         // WM_SIZE at a top-level window. window; value: wParam (1 minimised, 0 restored)
    SetText,      // WM_SETTEXT at any window of ours. window; text: the new text
    Key,          // a key event seen by the low-level keyboard hook. window: the foreground window;
                  // value: virtual key; result: scan code; flags: KeyUp, Injected
    EditKey,      // WM_KEYDOWN / WM_KEYUP at an EDIT. window: the EDIT; value: virtual key;
                  // result: lParam; flags: KeyUp
    EditText,     // an EDIT after a WM_CHAR. window: the EDIT; value: the character; text: its content
    Focus,        // an EDIT got the focus. window: the EDIT
    Clicked,      // BN_CLICKED or BN_DOUBLECLICKED from a button. window: the button; value: the code;
                  // result: its control id
    Destroyed,    // a top-level window of ours went. window
    Hang,         // the window thread stops taking messages (script "hang <ms>"). value: for how long, ms
};

enum class Role : std::uint32_t { Main = 1, Incoming, Plain };

namespace flags {
constexpr std::uint32_t kKeyUp = 1;
constexpr std::uint32_t kInjected = 2;
} // namespace flags

// Control ids that are the stand-in's own choice.
constexpr int kEditId = 100;
constexpr int kSjButtonBaseId = 200;

constexpr const char* kDefaultChannel = "telvane-softphone-standin";

} // namespace softphone_standin
