#pragma once
// The DWORD that a read of a registry value of any type and length yields.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace app {

// The value's bytes laid over the previous value, little-endian, as a read
// into a DWORD leaves it: a shorter value changes only its own bytes, and a
// value longer than four bytes is refused (the read fails), so the caller keeps
// what it had. The type is not looked at: a string's first bytes count.
std::optional<std::uint32_t> dwordFromValueBytes(std::uint32_t previous, const std::uint8_t* bytes, std::size_t size);

} // namespace app
