/*
 * Packs the four-byte output reports for GPIO and EEPROM access, unpacks input reports, and adds
 * or strips the leading report number used in OS buffers. EEPROM commands put the word address in
 * bits 5:0 of the last byte, beside the start and write flags. That is why answersAbout can match
 * an input report back to the address it was about.
 */
#include <cmhid/core/reports.h>

namespace cmhid {

namespace {

constexpr std::uint8_t kEepromMode = 0x80;   // OR0 bits 7:6 = 10
constexpr std::uint8_t kModeBits = 0xC0;     // IR0 bits 7:6
constexpr std::uint8_t kStart = 0x80;        // EEPROM_CTRL: start / pending
constexpr std::uint8_t kWrite = 0x40;        // EEPROM_CTRL: write
constexpr std::uint8_t kAddressBits = 0x3F;

} // namespace

bool isWordAddress(int address)
{
    return address >= 0 && address < kEepromWords;
}

Payload gpioReport(std::uint8_t levels, std::uint8_t directions)
{
    return {0x00, static_cast<std::uint8_t>(levels & kGpioPins), static_cast<std::uint8_t>(directions & kGpioPins),
            0x00};
}

std::optional<Payload> eepromReadCommand(int address)
{
    if (!isWordAddress(address))
        return std::nullopt;
    // Address 5 gives a last byte of 0x85; the range check keeps an address from spilling into the
    // flag bits.
    return Payload{kEepromMode, 0x00, 0x00, static_cast<std::uint8_t>(kStart | address)};
}

std::optional<Payload> eepromWriteCommand(int address, std::uint16_t value)
{
    if (!isWordAddress(address))
        return std::nullopt;
    // The value goes low byte first: 0x1234 becomes OR1 0x34 and OR2 0x12.
    return Payload{kEepromMode, static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8),
                   static_cast<std::uint8_t>(kStart | kWrite | address)};
}

InputReport decodeInput(const Payload& p)
{
    InputReport r;
    r.buttons = p[0] & kButtons;
    r.eepromMapped = (p[0] & kModeBits) != 0; // 10 or 11 depending on the part
    r.pins = p[1] & kGpioPins;
    r.word = static_cast<std::uint16_t>(p[1] | (p[2] << 8));
    r.control = p[3];
    return r;
}

bool answersAbout(const InputReport& r, int address)
{
    return r.eepromMapped && isWordAddress(address) && (r.control & kAddressBits) == address;
}

Buffer toBuffer(const Payload& p)
{
    return {0x00, p[0], p[1], p[2], p[3]};
}

std::optional<Payload> fromBuffer(const std::uint8_t* data, std::size_t length)
{
    // A longer buffer is accepted, and bytes past the fifth are ignored.
    if (!data || length < kBufferBytes || data[0] != 0)
        return std::nullopt;
    return Payload{data[1], data[2], data[3], data[4]};
}

} // namespace cmhid
