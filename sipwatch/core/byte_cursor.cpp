/*
 * Implements bounded reads over a byte range: each read compares its size with remaining() first,
 * so position_ moves only when the read succeeds.
 */
#include <sipwatch/core/byte_cursor.h>

namespace sipwatch {

bool ByteCursor::skip(std::size_t count)
{
    // Comparing with remaining() rather than with position_ + count cannot overflow.
    if (count > remaining())
        return false;
    position_ += count;
    return true;
}

std::optional<std::uint8_t> ByteCursor::u8()
{
    if (remaining() < 1)
        return std::nullopt;
    return data_[position_++];
}

std::optional<std::uint16_t> ByteCursor::u16be()
{
    if (remaining() < 2)
        return std::nullopt;
    // Big-endian: bytes 0x13 0xC4 give 0x13C4, which is 5060.
    const auto value = static_cast<std::uint16_t>(data_[position_] << 8 | data_[position_ + 1]);
    position_ += 2;
    return value;
}

std::optional<const std::uint8_t*> ByteCursor::bytes(std::size_t count)
{
    if (count > remaining())
        return std::nullopt;
    const std::uint8_t* at = data_ + position_;
    position_ += count;
    return at;
}

std::string_view ByteCursor::rest() const
{
    // data_ is null for an empty cursor, so no pointer is formed from it.
    if (remaining() == 0)
        return {};
    return {reinterpret_cast<const char*>(data_ + position_), remaining()};
}

} // namespace sipwatch
