/*
 * Resolves the channel name, then opens or creates the command event and the shared block, filling
 * the block in on first use. A block that already carries the magic value is accepted only if its
 * layout version matches. append writes one timestamped, thread-tagged entry into the block's
 * record ring.
 */
#include <cmhid/sim/channel/channel.h>

#include <platform/win/precise_clock.h>


namespace simhandset {

std::string channelNameFromEnvironment()
{
    char buffer[256];
    // On success the return is the length without the terminator; when the buffer is too small it
    // is the size needed. A 300-character value therefore returns 301 and falls back to the
    // default name, as does an unset or empty variable.
    const DWORD n = ::GetEnvironmentVariableA("TELVANE_SIMHANDSET", buffer, sizeof buffer);
    if (n > 0 && n < sizeof buffer)
        return std::string(buffer, n);
    return "telvane-simhandset";
}

std::optional<Channel> Channel::open(const std::string& name)
{
    platform::win::UniqueHandle commandEvent(::CreateEventA(nullptr, FALSE, FALSE, (name + ".cmd").c_str()));
    if (!commandEvent)
        return std::nullopt;
    auto memory = platform::win::NamedSharedMemory::open(name, sizeof(SharedBlock), [](void* data) {
        auto* b = static_cast<SharedBlock*>(data);
        if (b->magic == kMagic)
            return b->version == kLayoutVersion;
        b->model = initialState();
        b->ticksPerSecond = platform::win::qpcFrequency();
        b->version = kLayoutVersion;
        // The magic is written last, after every other field, so a block is recognised only once
        // it has been filled in.
        b->magic = kMagic;
        return true;
    });
    if (!memory)
        return std::nullopt;
    return Channel(std::move(*memory), std::move(commandEvent));
}

void Channel::append(SharedBlock& b, RecordKind kind, std::uint32_t a, std::uint32_t bb, std::uint32_t c,
                     std::uint32_t d)
{
    b.records.append() =
        Record{platform::win::qpcTicks(), static_cast<std::uint32_t>(kind), ::GetCurrentThreadId(), a, bb, c, d};
}

} // namespace simhandset
