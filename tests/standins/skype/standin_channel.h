#pragma once
// The control channel of the Skype stand-in (skype_standin.exe): named shared
// memory through which a test or a demo scripts the stand-in and reads back
// everything it received and sent.
//
// The channel's objects are those of record_channel.h, for the stand-in's
// "--channel N" argument, else "telvane-skype-standin" (the driver makes one
// name per instance); its main window is the API window.
//
// Script lines, executed in order on the stand-in's window thread; words are
// separated by single blanks:
//   attach-mode success|pending|refused|not-available|available-first
//                            answer to every discover: status 0, 1, 2 or 3;
//                            available-first broadcasts status 0x8001 for the
//                            first discover and answers 0 from then on
//   become-available         broadcast status 0x8001, then attach-mode success
//   attach <status> [<hwnd>] send an attach message with that status to the
//                            client (the attached window, else the last one that
//                            discovered); wParam the given window (decimal or
//                            0x hex), else the API window
//   delivery nested|after-return
//                            answers sent from inside the client's WM_COPYDATA
//                            send, or after it returned (posted to itself first)
//   echo dtmf|buttons on|off whether "SET CALL id DTMF d" and "BTN_*" are echoed
//   empty-calls blank|bare   no active calls answer "CALLS " or "CALLS"
//   duplicate-status on|off  every call status line is sent twice
//   silent / back            stop answering commands and discovers / answer again
//   incoming <id> [<type>]   new call (INCOMING_P2P), status RINGING, notified
//   outgoing <id> [<type>]   new call (OUTGOING_P2P), status ROUTING, notified
//   status <id> <status>     a known call changes status, notified
//   userstatus <status>      "USERSTATUS <status>", remembered for GET
//   handle <name>            "CURRENTUSERHANDLE <name>", remembered for GET
//   notify <text>            the text as one line to the client
//   notify-unterminated <text>  the same without the NUL: cbData = its length
//   hang <ms>                the window thread stops taking messages that long
//
// Times are QueryPerformanceCounter ticks, comparable across processes.

#include <record_channel.h>

#include <cstdint>

namespace skype_standin {

enum class RecordKind : std::uint32_t {
    Command = 1,  // WM_COPYDATA to the API window. window: wParam (the sender); value: 1 taken, 0 refused;
                  // flags: Unanswered when silent; size: cbData; text: the bytes carried (NUL included)
    Discover,     // window: wParam; flags: Sent when it came by SendMessage, not posted
    Attach,       // attach message. window: where to (0 for a broadcast); value: status; result: its answer
    Notification, // a line to the client. window: where to; flags: Nested, Unterminated; result: its answer
    Script = standins::kScriptRecord, // value: sequence number; result: 1 accepted, 0 refused; text: the line
};

namespace flags {
constexpr std::uint32_t kSent = 1;
constexpr std::uint32_t kNested = 2;
constexpr std::uint32_t kUnterminated = 4;
constexpr std::uint32_t kUnanswered = 8;
constexpr std::uint32_t kTruncated = standins::kTruncatedFlag; // text holds only the first kTextCapacity bytes
} // namespace flags

using standins::Channel;
using standins::kLineCapacity;
using standins::kRecordCapacity;
using standins::kScriptCapacity;
using standins::kTextCapacity;
using standins::Record;
using standins::ScriptLine;
using standins::SharedBlock;

constexpr const char* kDefaultChannel = "telvane-skype-standin";

} // namespace skype_standin
