#include <cmhid/sim/model/chip_model.h>

namespace simhandset {

namespace {

constexpr std::uint8_t kPending = 0x80;
constexpr std::uint8_t kWrite = 0x40;
constexpr std::uint8_t kAddress = 0x3F;

} // namespace

ChipModel::ChipModel() : handset(initialState()) {}

bool ChipModel::setReport(const cmhid::Payload& out)
{
    if (!handset.plugged)
        return false;
    outputs.push_back(out);
    if ((out[0] & 0xC0) == 0x00) {
        eepromMode_ = false;
        const std::uint8_t levels = out[1] & cmhid::kGpioPins;
        const std::uint8_t directions = out[2] & cmhid::kGpioPins;
        // The controller sees pin levels, not reports: the same report again
        // (GPIO mode restored after an EEPROM access) changes nothing for it.
        if (levels != outLevels_ || directions != outDirections_ || !pinsDriven_) {
            outLevels_ = levels;
            outDirections_ = directions;
            pinsDriven_ = true;
            follow(simhandset::setGpio(handset, outLevels_, outDirections_).notifications);
        }
        return true;
    }
    eepromMode_ = true;
    if ((out[0] & 0xC0) != 0x80 || !(out[3] & kPending))
        return true; // mapped, but no access started
    next_.control = echoesCommandByte ? out[3] : out[3] & (kWrite | kAddress);
    const int address = out[3] & kAddress;
    if (out[3] & kWrite) {
        const auto value = static_cast<std::uint16_t>(out[1] | (out[2] << 8));
        writeEeprom(handset, address, value);
        next_.data0 = out[1];
        next_.data1 = out[2];
    } else {
        const ReadResult r = readEeprom(handset, address);
        // The chip has no failure bit: an EEPROM that does not answer reads as ones.
        std::uint16_t word = r.ok ? r.value : 0xFFFF;
        if (garbledReads > 0)
            word ^= static_cast<std::uint16_t>(0x5A5A + garbledReads--); // never twice the same
        next_.data0 = static_cast<std::uint8_t>(word & 0xFF);
        next_.data1 = static_cast<std::uint8_t>(word >> 8);
    }
    pendingLeft_ = pendingFetches;
    pendingFetches = 0;
    if (pendingLeft_ == 0)
        finishAccess();
    return true;
}

std::optional<cmhid::Payload> ChipModel::getReport()
{
    if (!handset.plugged)
        return std::nullopt;
    if (pendingLeft_ > 0) {
        // First the last access's registers as they stood, then the new
        // command still pending over the old data.
        cmhid::Payload p = current();
        if (pendingLeft_ == 1 || pendingShown_)
            p[3] = static_cast<std::uint8_t>(next_.control | kPending);
        pendingShown_ = true;
        if (--pendingLeft_ == 0)
            finishAccess();
        return p;
    }
    return current();
}

void ChipModel::plug()
{
    const bool wasPlugged = handset.plugged != 0;
    simhandset::plug(handset);
    if (wasPlugged)
        return;
    // Power-up: GPIO mode, every pin an input.
    eepromMode_ = false;
    outLevels_ = outDirections_ = lines_ = buttons_ = 0;
    pinsDriven_ = false;
    data0_ = data1_ = control_ = 0;
    next_ = {};
    pendingShown_ = false;
    pendingLeft_ = 0;
    interrupts.clear();
}

void ChipModel::unplug()
{
    simhandset::unplug(handset);
    interrupts.clear();
}

void ChipModel::scanKey(std::uint16_t scan)
{
    follow(simhandset::scanKey(handset, scan));
}

void ChipModel::setButtons(std::uint8_t buttons)
{
    if (!handset.plugged)
        return;
    buttons_ = buttons & cmhid::kButtons;
    interrupts.push_back(current()); // button changes are reported in either mode
}

void ChipModel::setLines(std::uint8_t lines)
{
    if (!handset.plugged)
        return;
    lines_ = lines & cmhid::kGpioPins;
    if (!eepromMode_)
        interrupts.push_back(current());
}

cmhid::Payload ChipModel::current() const
{
    if (eepromMode_)
        return {static_cast<std::uint8_t>(0x80 | buttons_), data0_, data1_, control_};
    return {buttons_, lines_, 0, 0};
}

void ChipModel::follow(const std::vector<Notification>& notes)
{
    for (const auto& n : notes) {
        if (n.notice != Notice::Gpio)
            continue;
        lines_ = static_cast<std::uint8_t>(n.wParam & cmhid::kGpioPins);
        if (!eepromMode_) // GPIO changes raise no report while EEPROM-mapped
            interrupts.push_back(current());
    }
}

void ChipModel::finishAccess()
{
    data0_ = next_.data0;
    data1_ = next_.data1;
    control_ = next_.control;
    pendingShown_ = false;
    interrupts.push_back(current()); // the completion report
}

} // namespace simhandset
