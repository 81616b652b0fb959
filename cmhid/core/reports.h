#pragma once
// The CM108's HID reports: four bytes each way, no report ID. Windows buffers
// carry a leading report number 0, so they are five bytes long; that padding
// rule lives here and nowhere else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace cmhid {

constexpr std::size_t kPayloadBytes = 4;
constexpr std::size_t kBufferBytes = kPayloadBytes + 1;
constexpr int kEepromWords = 64;
constexpr std::uint8_t kGpioPins = 0x0F; // the CM108 has four; bits 7:4 stay 0

// OR0..OR3 of an output report, or IR0..IR3 of an input report.
using Payload = std::array<std::uint8_t, kPayloadBytes>;
using Buffer = std::array<std::uint8_t, kBufferBytes>;

// IR0 bits 3:0.
enum Button : std::uint8_t {
    kVolumeUp = 0x01,   // a level: 1 while held
    kVolumeDown = 0x02, // a level
    kPlaybackMute = 0x04, // an event: set once per press
    kRecordMute = 0x08,   // an event
};
constexpr std::uint8_t kButtons = 0x0F;

bool isWordAddress(int address);

// GPIO mode: every pin's level and direction at once (1 = output).
Payload gpioReport(std::uint8_t levels, std::uint8_t directions);
// EEPROM mode. An address outside 0..63 is refused, never masked onto another word.
std::optional<Payload> eepromReadCommand(int address);
std::optional<Payload> eepromWriteCommand(int address, std::uint16_t value);

struct InputReport {
    std::uint8_t buttons = 0;   // IR0 bits 3:0
    bool eepromMapped = false;  // IR0 bits 7:6 not 00: IR1..IR3 hold EEPROM registers
    std::uint8_t pins = 0;      // IR1 bits 3:0; GPIO levels only when not eepromMapped
    std::uint16_t word = 0;     // IR1 + 256 * IR2
    std::uint8_t control = 0;   // IR3: bits 5:0 address, bit 6 write, bit 7 pending
};

InputReport decodeInput(const Payload& p);

// An EEPROM answer about that word: EEPROM-mapped, IR3 bits 5:0 the address.
// What the chip shows in IR3's pending and operation bits is unsettled, so they
// are not looked at; an earlier answer about the same word can therefore pass,
// which is why a read takes a word only when two answers agree.
bool answersAbout(const InputReport& r, int address);

Buffer toBuffer(const Payload& p);
// A buffer as Windows returns it; anything but report number 0 followed by
// at least four bytes is refused.
std::optional<Payload> fromBuffer(const std::uint8_t* data, std::size_t length);

} // namespace cmhid
