#pragma once
// The chip-access logic of CM_HID over a CM108: the shadow of the pins, the
// EEPROM commands with their pacing and mode tracking, and the decoding of
// input reports into notifications. It knows nothing of Windows; the device
// layer hands it a port while a handset is open and feeds it every input report.

#include <cmhid/core/reports.h>

#include <platform/clock.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace cmhid {

// CM_HID notifications, in the order their message identifiers are given.
enum class Notice : std::uint32_t {
    DeviceAdded,
    DeviceRemoved,
    KeyDown,
    KeyUp,
    VolumeDown,
    VolumeUp,
    PlaybackMute,
    RecordMute,
    Gpio,
};
constexpr std::uint32_t kNoticeCount = 9;

// wParam of the volume notifications.
constexpr std::uint32_t kVolumePressed = 1;
constexpr std::uint32_t kVolumeReleased = 2;

// One open handset. Each call is bounded; false: the transfer failed.
class ChipPort {
public:
    virtual ~ChipPort() = default;
    virtual bool send(const Payload& report) = 0;     // output report (SET_REPORT)
    virtual std::optional<Payload> fetch() = 0;       // current input state (GET_REPORT)
};

// Receives notifications; called with the session's state lock held, so it
// must only queue them and never call back into the session.
class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    virtual void notify(Notice notice, std::uint32_t wParam) = 0;
};

class Lock {
public:
    virtual ~Lock() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Pauses between reports: the chip misses fast mode switches, and the EEPROM's
// self-timed write cycle takes up to 10 ms.
constexpr std::uint32_t kReportGapMs = 3;
constexpr std::uint32_t kWriteCycleMs = 10;
// A word is taken when two consecutive reads agree, within this many reads.
constexpr int kMaxReads = 5;
// GET_REPORTs per read command while the answer is still pending or missing.
constexpr int kAnswerPolls = 3;

class ChipSession {
public:
    // ioLock serialises the calls' transactions; stateLock guards what the
    // input reports and the calls share, and is never held across a transfer.
    ChipSession(platform::Clock& clock, NoticeSink& sink, Lock& ioLock, Lock& stateLock);

    // How an opening treats the pins. The library's own handle drives them
    // from the shadow; a diagnostic beside a running program leaves them as
    // that program set them and takes no state of its own.
    enum class Opening { SendPins, LeavePins };

    // Device layer. opened() reports the arrival and, with SendPins, sends the
    // shadowed pins and takes the input state once; closed() reports the
    // removal. Each reports only a real change, so neither is ever reported twice.
    void opened(ChipPort& port, Opening how = Opening::SendPins);
    void closed();
    // An interrupt report, in arrival order. Its buttons are taken as they
    // stand. Its pins may be older than a GET_REPORT already taken inside a
    // transaction, so a pin change it shows is only a reason to take the
    // state again, after any transaction under way.
    void input(const Payload& report);

    bool isOpen() const { return open_.load(); }

    // Calls of the library's users; false at once when no handset is open.
    bool setGpio(std::uint8_t levels, std::uint8_t selection);
    bool readWord(int address, std::uint16_t& value);
    bool writeWord(int address, std::uint16_t value);

    std::uint8_t shadowLevels() const;
    std::uint8_t shadowDirections() const;

private:
    enum class Mode { Gpio, Eeprom };

    bool send(const Payload& report);
    std::optional<Payload> fetch();
    void pace();
    std::optional<std::uint16_t> awaitReadAnswer(int address);
    void enterEeprom();
    // Sends the shadowed pins, which also returns the chip to GPIO mode, and
    // takes the input state so that changes hidden by EEPROM mode are seen.
    void restoreGpio();
    // Buttons are taken from interrupt reports (and the state at opening)
    // only: the chip reports every button change in either mode, in order.
    void absorbButtonsLocked(const InputReport& in);
    bool pinsDifferLocked(const InputReport& in) const;
    void absorbPinsLocked(const InputReport& in);

    platform::Clock& clock_;
    NoticeSink& sink_;
    Lock& ioLock_;
    Lock& stateLock_;

    std::atomic<bool> open_{false};
    // Under ioLock_.
    ChipPort* port_ = nullptr;
    double earliestNextMs_ = 0;
    bool portFailed_ = false; // the current transaction's last transfer failed
    // Under stateLock_.
    Mode mode_ = Mode::Gpio;
    std::uint8_t levels_ = 0;
    std::uint8_t directions_ = 0;
    std::uint8_t pins_ = 0;
    std::uint8_t buttons_ = 0;
};

} // namespace cmhid
