#pragma once
// Image names by process. Reading a process's image name takes several calls
// into the system; a softphone's window passes the title rules every cycle, all
// day, so its process is read once and held open while its windows keep coming.

#include <softphones/core/softphone_platform.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace softphones {

// What the cache needs of the system's processes.
class ProcessTable {
public:
    // An open process, opaque to the cache; null when it could not be opened.
    using Process = void*;

    virtual ~ProcessTable() = default;
    // The process of a window; 0 when there is none.
    virtual std::uint32_t processId(Window window) = 0;
    virtual Process open(std::uint32_t processId) = 0;
    // False once the process has ended. A running process is the only holder of
    // its id, so a held process that still runs is the one its id names.
    virtual bool running(Process process) = 0;
    // Base name of the executable; "" when it cannot be read.
    virtual std::string imageName(Process process) = 0;
    virtual void close(Process process) = 0;
};

class ImageNameCache {
public:
    static constexpr std::size_t kCapacity = 32;

    explicit ImageNameCache(ProcessTable& table, std::size_t capacity = kCapacity);
    ~ImageNameCache();
    ImageNameCache(const ImageNameCache&) = delete;
    ImageNameCache& operator=(const ImageNameCache&) = delete;

    // The image name of the window's process, as ProcessTable::imageName reads it.
    // Whether a kept process still runs is asked at its first look-up after a
    // sweep. A process that cannot be read is not kept, so it is tried afresh
    // each time.
    std::string imageName(Window window);

    // Lets go of every process not asked about since the last sweep.
    void sweep();

    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint32_t id;
        ProcessTable::Process process;
        std::string name;
        bool asked;
    };

    ProcessTable& table_;
    std::size_t capacity_;
    std::vector<Entry> entries_;
};

} // namespace softphones
