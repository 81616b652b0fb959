// Words and items of arbitrary text, and the numbers they start with. The first
// byte chooses the delimiters of each step.

#include <skype/core/word_cursor.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    skype::WordCursor cursor(text);
    // Every step moves forward, so the text is used up within its length.
    for (std::size_t step = 0; cursor.position() >= 0; ++step) {
        if (step > text.size() + 1)
            std::abort();
        const std::ptrdiff_t before = cursor.position();
        const std::string token = (choice >> (step % 8)) & 1 ? cursor.nextItem() : cursor.nextWord();
        if (cursor.position() >= 0 && cursor.position() <= before)
            std::abort();
        if (token.size() > text.size())
            std::abort();
        skype::leadingNumber(token);
    }
    skype::leadingNumber(text);
    return 0;
}
