#pragma once
// The channel between a stand-in program and whoever drives it: named shared
// memory holding a queue of script lines for the stand-in and a ring of
// timestamped records of what it received and did.
//
// Objects, for a channel name N (the stand-in's "--channel N" argument):
//   N.shm    file mapping holding one SharedBlock, after the lock guarding all
//            of it (platform/win/shared_block.h; N.wake and N.lock are the lock's);
//            a lock whose owner died holding it is taken over
//   N.cmd    auto-reset event, set when a script line has been queued
//   N.ready  manual-reset event, set once `mainWindow` is valid
//
// Script lines are executed in order on the stand-in's window thread; each
// leaves a record of kind kScriptRecord with its sequence number as value and
// 1 (accepted) or 0 as result. What the other kinds mean is each stand-in's own.
//
// Times are QueryPerformanceCounter ticks, comparable across processes.

#include <platform/record_ring.h>
#include <platform/win/handles.h>
#include <platform/win/shared_block.h>

#include <cstdint>
#include <optional>
#include <string>

namespace standins {

constexpr std::uint32_t kTextCapacity = 480;
constexpr std::uint32_t kLineCapacity = 480;
constexpr std::uint32_t kScriptCapacity = 256;
constexpr std::uint32_t kRecordCapacity = 4096;

// Every stand-in reports an executed script line with this kind.
constexpr std::uint32_t kScriptRecord = 5;
// Set by append when the text did not fit.
constexpr std::uint32_t kTruncatedFlag = 16;

struct Record {
    std::int64_t ticks;
    std::uint32_t kind;
    std::uint32_t flags;
    std::uint64_t window;
    std::uint64_t value;
    std::int64_t result;
    std::uint32_t size;       // bytes the event carried
    std::uint32_t textLength; // bytes kept in text
    char text[kTextCapacity];
};

struct ScriptLine {
    std::uint32_t seq;
    char text[kLineCapacity]; // NUL-terminated
};

constexpr std::uint32_t kMagic = 0x4E545354; // "TSTN"
constexpr std::uint32_t kLayoutVersion = 2;

struct SharedBlock {
    std::uint32_t magic;
    std::uint32_t version;
    std::int64_t ticksPerSecond;
    std::uint64_t mainWindow;
    std::uint32_t processId;
    std::uint32_t nextSeq;     // last sequence number handed out
    std::uint32_t scriptHead;  // next line to execute
    std::uint32_t scriptTail;  // next free slot
    ScriptLine script[kScriptCapacity];
    platform::RecordRing<Record, kRecordCapacity> records;
};

class Channel {
public:
    // Creates the channel or opens the existing one; empty on failure.
    static std::optional<Channel> open(const std::string& name);

    // Runs f(SharedBlock&) under the channel's lock, as
    // NamedSharedMemory::locked does: nothing runs when the lock stays taken
    // past its wait.
    template <typename F>
    auto locked(F&& f)
    {
        return memory_.locked([&] { return f(*block_); });
    }

    HANDLE commandEvent() const { return commandEvent_.get(); }
    HANDLE readyEvent() const { return readyEvent_.get(); }

    // Appends under the caller's lock, stamped now; text is cut at kTextCapacity bytes.
    static void append(SharedBlock& b, std::uint32_t kind, std::uint64_t window, std::uint64_t value,
                       std::int64_t result, std::uint32_t flagBits, const void* text, std::uint32_t size);
    template <typename Kind>
    static void append(SharedBlock& b, Kind kind, std::uint64_t window, std::uint64_t value, std::int64_t result,
                       std::uint32_t flagBits, const void* text, std::uint32_t size)
    {
        append(b, static_cast<std::uint32_t>(kind), window, value, result, flagBits, text, size);
    }
    // The same, stamped with ticks read before the lock was taken, so that a
    // wait for the lock does not count in the event's time.
    static void appendStamped(SharedBlock& b, std::int64_t ticks, std::uint32_t kind, std::uint64_t window,
                              std::uint64_t value, std::int64_t result, std::uint32_t flagBits, const void* text,
                              std::uint32_t size);

    // Takes the next queued script line, if any, under the lock.
    std::optional<ScriptLine> nextLine();
    // Publishes the stand-in's main window and process and sets the ready
    // event; false (and no event) when the channel stayed locked.
    bool announce(std::uint64_t mainWindow);

private:
    Channel(platform::win::NamedSharedMemory memory, platform::win::UniqueHandle commandEvent,
            platform::win::UniqueHandle readyEvent)
        : memory_(std::move(memory)), commandEvent_(std::move(commandEvent)), readyEvent_(std::move(readyEvent)),
          block_(static_cast<SharedBlock*>(memory_.data()))
    {
    }

    platform::win::NamedSharedMemory memory_;
    platform::win::UniqueHandle commandEvent_;
    platform::win::UniqueHandle readyEvent_;
    SharedBlock* block_;
};

// The "--channel NAME" argument of a command line, else fallback.
std::string channelArgument(const char* commandLine, const std::string& fallback);

} // namespace standins
