/*
 * Backs NamedSharedMemory with Win32 objects: a named event for wakes, a named mutex around
 * creation, and a page-file mapping whose first 64 bytes hold the WordLock, with the caller's
 * block after them. Win32LockSystem supplies the System calls the word lock needs, bound to that
 * event, and Lock builds one for each acquire or release.
 */
#include <platform/win/shared_block.h>

#include <platform/win/mutex.h>

#include <new>

namespace platform::win {

namespace {

// The lock sits at the head of the mapping, the caller's block after it.
constexpr std::size_t kHeaderSize = 64;
static_assert(sizeof(WordLock) <= kHeaderSize);
// An atomic that needed a hidden lock would keep it in this process, not in the shared mapping.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the lock word must work across processes");

class Win32LockSystem {
public:
    explicit Win32LockSystem(HANDLE wake) : wake_(wake) {}

    std::uint32_t currentThread() { return ::GetCurrentThreadId(); }
    void spinPause() { YieldProcessor(); } // a macro on some targets
    bool waitForWake(std::uint32_t ms) { return ::WaitForSingleObject(wake_, ms) == WAIT_OBJECT_0; }
    void wake() { ::SetEvent(wake_); }
    bool threadEnded(std::uint32_t id)
    {
        const UniqueHandle thread(::OpenThread(SYNCHRONIZE, FALSE, id));
        // OpenThread fails once no thread has the id, which counts as ended; an open thread handle
        // is signalled once that thread has finished.
        return !thread || ::WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
    }
    double nowMs() { return static_cast<double>(::GetTickCount64()); }

private:
    HANDLE wake_;
};

} // namespace

std::optional<NamedSharedMemory> NamedSharedMemory::open(const std::string& name, std::size_t size,
                                                         const std::function<bool(void*)>& prepare)
{
    NamedSharedMemory memory;
    // Auto-reset and initially clear: each SetEvent releases one waiter, or the next to wait.
    memory.wake_.reset(::CreateEventA(nullptr, FALSE, FALSE, (name + ".wake").c_str()));
    const UniqueHandle creation(::CreateMutexA(nullptr, FALSE, (name + ".lock").c_str()));
    if (!memory.wake_ || !creation)
        return std::nullopt;
    // Creation and preparation under the mutex, so no opener sees a half-made block.
    MutexOwnership owner(creation.get(), kLockWaitMs);
    if (!owner)
        return std::nullopt;
    const DWORD total = static_cast<DWORD>(kHeaderSize + size);
    memory.mapping_.reset(
        ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, total, (name + ".shm").c_str()));
    if (!memory.mapping_)
        return std::nullopt;
    // Read straight after CreateFileMappingA: a new mapping comes zeroed, while an existing one
    // keeps its contents.
    const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
    memory.view_.reset(::MapViewOfFile(memory.mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, total));
    if (!memory.view_)
        return std::nullopt;
    // Only the creator constructs the lock, so a later opener never resets a lock another process
    // may hold.
    if (created)
        new (memory.view_.get()) WordLock;
    if (!prepare(memory.data()))
        return std::nullopt;
    return memory;
}

void* NamedSharedMemory::data() const { return static_cast<char*>(view_.get()) + kHeaderSize; }

WordLock& NamedSharedMemory::lock() const { return *static_cast<WordLock*>(view_.get()); }

bool NamedSharedMemory::Lock::acquire(std::uint32_t timeoutMs)
{
    Win32LockSystem system(memory_.wake_.get());
    return acquireWordLock(memory_.lock(), system, timeoutMs);
}

void NamedSharedMemory::Lock::release()
{
    Win32LockSystem system(memory_.wake_.get());
    releaseWordLock(memory_.lock(), system);
}

} // namespace platform::win
