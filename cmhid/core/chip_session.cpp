#include <cmhid/core/chip_session.h>

#include <cmath>
#include <mutex>

namespace cmhid {

namespace {

using Guard = std::lock_guard<Lock>;

struct ButtonNotices {
    std::uint8_t bit;
    std::optional<Notice> onPress;   // with the button's own wParam
    bool volume;                     // VolumeUp/VolumeDown on press and release
};

constexpr ButtonNotices kButtonTable[] = {
    {kVolumeUp, Notice::VolumeUp, true},
    {kVolumeDown, Notice::VolumeDown, true},
    {kPlaybackMute, Notice::PlaybackMute, false},
    {kRecordMute, Notice::RecordMute, false},
};

} // namespace

ChipSession::ChipSession(platform::Clock& clock, NoticeSink& sink, Lock& ioLock, Lock& stateLock)
    : clock_(clock), sink_(sink), ioLock_(ioLock), stateLock_(stateLock)
{
}

void ChipSession::opened(ChipPort& port, Opening how)
{
    Guard io(ioLock_);
    if (port_)
        return;
    port_ = &port;
    portFailed_ = false;
    earliestNextMs_ = clock_.nowMs();
    Payload shadow;
    {
        Guard state(stateLock_);
        // The chip powers up in GPIO mode with every pin an input and low.
        mode_ = Mode::Gpio;
        pins_ = 0;
        buttons_ = 0;
        shadow = gpioReport(levels_, directions_);
        sink_.notify(Notice::DeviceAdded, 0);
        open_ = true;
    }
    if (how == Opening::LeavePins)
        return;
    if (send(shadow))
        if (const auto now = fetch()) {
            const InputReport in = decodeInput(*now);
            Guard state(stateLock_);
            absorbButtonsLocked(in);
            absorbPinsLocked(in);
        }
}

void ChipSession::closed()
{
    Guard io(ioLock_);
    if (!port_)
        return;
    port_ = nullptr;
    Guard state(stateLock_);
    open_ = false;
    mode_ = Mode::Gpio;
    sink_.notify(Notice::DeviceRemoved, 0);
}

void ChipSession::input(const Payload& report)
{
    const InputReport in = decodeInput(report);
    {
        Guard state(stateLock_);
        if (!open_)
            return;
        absorbButtonsLocked(in);
        if (!pinsDifferLocked(in))
            return;
    }
    // A report that waited behind a busy reader may show pins that a
    // transaction's GET_REPORT has already seen change again; taken as it
    // stands it would replay that change (a key announced twice). The chip's
    // answer now, taken in turn with the transactions, cannot be older.
    Guard io(ioLock_);
    if (!port_)
        return;
    portFailed_ = false;
    if (const auto now = fetch()) {
        Guard state(stateLock_);
        absorbPinsLocked(decodeInput(*now));
    }
}

bool ChipSession::setGpio(std::uint8_t levels, std::uint8_t selection)
{
    const std::uint8_t mask = selection & kGpioPins;
    auto merge = [&] {
        Guard state(stateLock_);
        levels_ = static_cast<std::uint8_t>((levels_ & ~mask) | (levels & mask));
        directions_ = static_cast<std::uint8_t>(directions_ | mask);
        return gpioReport(levels_, directions_);
    };
    if (!open_) {
        merge(); // kept for the next arrival
        return false;
    }
    Guard io(ioLock_);
    const Payload report = merge();
    portFailed_ = false;
    return port_ && send(report);
}

bool ChipSession::readWord(int address, std::uint16_t& value)
{
    const auto command = eepromReadCommand(address);
    if (!command || !open_)
        return false;
    Guard io(ioLock_);
    if (!port_)
        return false;
    portFailed_ = false; // a failure ends one transaction, not the device
    enterEeprom();
    std::optional<std::uint16_t> previous;
    bool agreed = false;
    for (int i = 0; i < kMaxReads && !agreed; ++i) {
        if (!send(*command))
            break;
        const auto answer = awaitReadAnswer(address);
        if (portFailed_)
            break;
        if (answer && previous && *answer == *previous) {
            value = *answer;
            agreed = true;
        }
        previous = answer;
    }
    restoreGpio();
    return agreed;
}

bool ChipSession::writeWord(int address, std::uint16_t value)
{
    const auto command = eepromWriteCommand(address, value);
    if (!command || !open_)
        return false;
    Guard io(ioLock_);
    if (!port_)
        return false;
    portFailed_ = false; // a failure ends one transaction, not the device
    enterEeprom();
    const bool sent = send(*command);
    // Also after a failed transfer: a write that timed out may still have
    // reached the chip, whose write cycle then runs.
    earliestNextMs_ = clock_.nowMs() + kWriteCycleMs;
    restoreGpio();
    return sent;
}

std::uint8_t ChipSession::shadowLevels() const
{
    Guard state(stateLock_);
    return levels_;
}

std::uint8_t ChipSession::shadowDirections() const
{
    Guard state(stateLock_);
    return directions_;
}

void ChipSession::pace()
{
    const double wait = earliestNextMs_ - clock_.nowMs();
    if (wait > 0)
        clock_.sleepMs(static_cast<std::uint32_t>(std::ceil(wait)));
}

bool ChipSession::send(const Payload& report)
{
    if (portFailed_)
        return false;
    pace();
    const bool ok = port_->send(report);
    earliestNextMs_ = clock_.nowMs() + kReportGapMs;
    portFailed_ = !ok;
    return ok;
}

std::optional<Payload> ChipSession::fetch()
{
    if (portFailed_)
        return std::nullopt;
    pace();
    auto report = port_->fetch();
    earliestNextMs_ = clock_.nowMs() + kReportGapMs;
    portFailed_ = !report;
    return report;
}

std::optional<std::uint16_t> ChipSession::awaitReadAnswer(int address)
{
    for (int poll = 0; poll < kAnswerPolls; ++poll) {
        const auto report = fetch();
        if (!report)
            return std::nullopt;
        const InputReport in = decodeInput(*report);
        if (answersAbout(in, address))
            return in.word;
    }
    return std::nullopt;
}

void ChipSession::enterEeprom()
{
    Guard state(stateLock_);
    mode_ = Mode::Eeprom;
}

void ChipSession::restoreGpio()
{
    // Attempted whatever failed before it (a timeout is not an unplug): a chip
    // left EEPROM-mapped reports no pin change at all.
    portFailed_ = false;
    Payload shadow;
    {
        Guard state(stateLock_);
        shadow = gpioReport(levels_, directions_);
    }
    const bool sent = send(shadow);
    {
        Guard state(stateLock_);
        mode_ = Mode::Gpio;
    }
    if (sent)
        if (const auto now = fetch()) {
            Guard state(stateLock_);
            absorbPinsLocked(decodeInput(*now));
        }
}

void ChipSession::absorbButtonsLocked(const InputReport& in)
{
    const std::uint8_t changed = in.buttons ^ buttons_;
    for (const auto& b : kButtonTable) {
        if (!(changed & b.bit))
            continue;
        const bool pressed = (in.buttons & b.bit) != 0;
        sink_.notify(pressed ? Notice::KeyDown : Notice::KeyUp, b.bit);
        if (b.volume)
            sink_.notify(*b.onPress, pressed ? kVolumePressed : kVolumeReleased);
        else if (pressed)
            sink_.notify(*b.onPress, 0);
    }
    buttons_ = in.buttons;
}

bool ChipSession::pinsDifferLocked(const InputReport& in) const
{
    // EEPROM registers occupy IR1 from the command until GPIO mode is back;
    // the library's own mode and the report's mode bits must both say GPIO.
    if (mode_ != Mode::Gpio || in.eepromMapped)
        return false;
    const std::uint8_t inputs = static_cast<std::uint8_t>(~directions_ & kGpioPins);
    return ((in.pins ^ pins_) & inputs) != 0;
}

void ChipSession::absorbPinsLocked(const InputReport& in)
{
    if (mode_ != Mode::Gpio || in.eepromMapped)
        return;
    if (pinsDifferLocked(in))
        sink_.notify(Notice::Gpio, in.pins);
    pins_ = in.pins;
}

} // namespace cmhid
