/*
 * Overlays a registry value's bytes onto a previous DWORD, from the low byte up.
 */
#include <app/core/registry_value.h>

namespace app {

std::optional<std::uint32_t> dwordFromValueBytes(std::uint32_t previous, const std::uint8_t* bytes, std::size_t size)
{
    // A null pointer passes only with size 0, which returns previous unchanged.
    if (size > 4 || (size > 0 && !bytes))
        return std::nullopt;
    std::uint32_t value = previous;
    for (std::size_t i = 0; i < size; ++i) {
        // Example: previous 0x11223344 with the single byte 0xAA gives 0x112233AA, because only
        // byte i is cleared and replaced.
        value &= ~(std::uint32_t{0xFF} << (8 * i));
        value |= std::uint32_t{bytes[i]} << (8 * i);
    }
    return value;
}

} // namespace app
