#pragma once
// The CM108 at the level of its HID reports, with the handset controller
// (handset_model.h) behind its pins and EEPROM. It answers output reports the
// way the chip does: GPIO reports only in GPIO mode, one report when an EEPROM
// access finishes, and the current state on GET_REPORT.

#include <cmhid/sim/model/handset_model.h>

#include <cmhid/core/reports.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace simhandset {

class ChipModel {
public:
    ChipModel();

    // The host's side. False or nothing while unplugged.
    bool setReport(const cmhid::Payload& out);
    std::optional<cmhid::Payload> getReport();
    // Interrupt reports the chip has sent and the host has not yet taken.
    std::deque<cmhid::Payload> interrupts;

    // The person's side.
    void plug();
    void unplug();
    void scanKey(std::uint16_t scan);
    void setButtons(std::uint8_t buttons);
    // The controller drives its lines to these levels, outside any handshake.
    void setLines(std::uint8_t lines);

    // Faults a real chip shows. Reads answer a wrong word so many times;
    // GET_REPORT shows an answer as still pending so many times.
    int garbledReads = 0;
    int pendingFetches = 0;
    // A finished access shows in IR3 the command byte as it was sent, start bit
    // included, rather than the cleared one.
    bool echoesCommandByte = false;
    // The EEPROM's word after a write, and what the controller saw.
    ModelState handset;

    bool eepromMode() const { return eepromMode_; }
    std::uint8_t lines() const { return lines_; }
    std::uint8_t outLevels() const { return outLevels_; }
    std::uint8_t outDirections() const { return outDirections_; }
    std::vector<cmhid::Payload> outputs; // every output report taken

private:
    cmhid::Payload current() const;
    void follow(const std::vector<Notification>& notes);
    void finishAccess();

    bool eepromMode_ = false;
    std::uint8_t outLevels_ = 0;
    std::uint8_t outDirections_ = 0;
    bool pinsDriven_ = false;
    std::uint8_t lines_ = 0;   // input levels the controller presents
    std::uint8_t buttons_ = 0;
    std::uint8_t data0_ = 0, data1_ = 0, control_ = 0; // EEPROM registers
    struct Registers {
        std::uint8_t data0 = 0, data1 = 0, control = 0;
    } next_; // the access under way, shown once it finishes
    int pendingLeft_ = 0;
    bool pendingShown_ = false;
};

} // namespace simhandset
