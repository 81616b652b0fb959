// The text of a WM_COPYDATA, read from exactly the bytes the sender declared:
// the sanitizer reports any read past them.

#include <skype/core/copy_data_text.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly that size, so that one byte more is outside the block.
    const auto bytes = std::make_unique<std::uint8_t[]>(size);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    const std::string text = skype::copyDataText(size > 0 ? bytes.get() : nullptr, size);
    if (text.size() > size || text.find('\0') != std::string::npos)
        std::abort();
    return 0;
}
