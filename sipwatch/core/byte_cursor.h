#pragma once
// Reads received bytes without ever leaving them: every read checks the bytes
// that remain, and a failed read leaves the cursor where it was.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sipwatch {

class ByteCursor {
public:
    ByteCursor(const std::uint8_t* data, std::size_t size) : data_(size ? data : nullptr), size_(data ? size : 0) {}

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return size_ - position_; }

    bool skip(std::size_t count);
    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16be();
    // The next `count` bytes; nothing when fewer remain.
    std::optional<const std::uint8_t*> bytes(std::size_t count);
    // Everything that remains, as text (it may hold any byte).
    std::string_view rest() const;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace sipwatch
