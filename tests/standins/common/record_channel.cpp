#include "record_channel.h"

#include <platform/win/precise_clock.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace standins {

std::optional<Channel> Channel::open(const std::string& name)
{
    // Auto-reset command event, so each SetEvent wakes one wait; manual-reset ready event, so it
    // stays set once announced.
    platform::win::UniqueHandle commandEvent(::CreateEventA(nullptr, FALSE, FALSE, (name + ".cmd").c_str()));
    platform::win::UniqueHandle readyEvent(::CreateEventA(nullptr, TRUE, FALSE, (name + ".ready").c_str()));
    if (!commandEvent || !readyEvent)
        return std::nullopt;
    // A block already carrying kMagic is accepted only at kLayoutVersion; any other is stamped
    // with the magic written last, so a block that shows the magic already holds its frequency and
    // version.
    auto memory = platform::win::NamedSharedMemory::open(name, sizeof(SharedBlock), [](void* data) {
        auto* b = static_cast<SharedBlock*>(data);
        if (b->magic == kMagic)
            return b->version == kLayoutVersion;
        b->ticksPerSecond = platform::win::qpcFrequency();
        b->version = kLayoutVersion;
        b->magic = kMagic;
        return true;
    });
    if (!memory)
        return std::nullopt;
    return Channel(std::move(*memory), std::move(commandEvent), std::move(readyEvent));
}

void Channel::append(SharedBlock& b, std::uint32_t kind, std::uint64_t window, std::uint64_t value,
                     std::int64_t result, std::uint32_t flagBits, const void* text, std::uint32_t size)
{
    appendStamped(b, platform::win::qpcTicks(), kind, window, value, result, flagBits, text, size);
}

void Channel::appendStamped(SharedBlock& b, std::int64_t ticks, std::uint32_t kind, std::uint64_t window,
                            std::uint64_t value, std::int64_t result, std::uint32_t flagBits, const void* text,
                            std::uint32_t size)
{
    Record& r = b.records.append();
    // Example: size 600 with text keeps 480 bytes, sets kTruncatedFlag and still records size 600;
    // null text keeps nothing and sets no flag.
    const std::uint32_t kept = text ? std::min(size, kTextCapacity) : 0;
    r.ticks = ticks;
    r.kind = kind;
    r.flags = flagBits | (kept < size && text ? kTruncatedFlag : 0);
    r.window = window;
    r.value = value;
    r.result = result;
    r.size = size;
    r.textLength = kept;
    if (kept)
        std::memcpy(r.text, text, kept);
}

std::optional<ScriptLine> Channel::nextLine()
{
    auto taken = locked([](SharedBlock& b) -> std::optional<ScriptLine> {
        if (b.scriptHead == b.scriptTail)
            return std::nullopt;
        ScriptLine line = b.script[b.scriptHead % kScriptCapacity];
        ++b.scriptHead;
        // Forcing a final NUL keeps an unterminated line from running past its slot.
        line.text[kLineCapacity - 1] = '\0';
        return line;
    });
    // A channel that stayed locked has no line to give now.
    return taken.value_or(std::nullopt);
}

bool Channel::announce(std::uint64_t mainWindow)
{
    const bool published = locked([&](SharedBlock& b) {
        b.mainWindow = mainWindow;
        b.processId = ::GetCurrentProcessId();
    });
    // The event is set only once mainWindow and processId are in the block, so a waiter on it
    // reads valid values.
    return published && ::SetEvent(readyEvent());
}

std::string channelArgument(const char* commandLine, const std::string& fallback)
{
    std::istringstream in(commandLine ? commandLine : "");
    std::string word;
    // Example: "--channel abc x" gives "abc"; a trailing "--channel" with nothing after it gives
    // fallback.
    while (in >> word) {
        if (word == "--channel" && in >> word)
            return word;
    }
    return fallback;
}

} // namespace standins
