#pragma once
// A block of memory shared between processes by name: "<name>.shm", with a
// lock over it kept at its head (platform/word_lock.h), so that taking the
// lock when free costs no call into the system. "<name>.wake" is the event its
// waiters wait on; "<name>.lock" a mutex held while the block is created. An
// owner that died holding the lock is taken over.

#include <platform/ownership.h>
#include <platform/win/handles.h>
#include <platform/word_lock.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::win {

class NamedSharedMemory {
public:
    // Creates the memory or opens the existing one. prepare runs under the
    // creation mutex on every open, with the memory zeroed when it was just
    // created; it answers whether the contents are usable. Empty on failure.
    static std::optional<NamedSharedMemory> open(const std::string& name, std::size_t size,
                                                 const std::function<bool(void*)>& prepare);

    void* data() const;

    // Runs f() with the lock held and answers its result. When the lock
    // cannot be had within the bounded wait, f does not run: the answer is
    // empty (false for an f that returns nothing), and the caller decides.
    template <typename F>
    auto locked(F&& f) const
    {
        Lock lock(*this);
        const Ownership<Lock> guard(lock, kLockWaitMs);
        using Result = decltype(f());
        if constexpr (std::is_void_v<Result>) {
            if (guard.owned())
                f();
            return guard.owned();
        } else {
            return guard.owned() ? std::optional<Result>(f()) : std::optional<Result>();
        }
    }

private:
    static constexpr std::uint32_t kLockWaitMs = 10000;

    // The lock word at the block's head, as Ownership takes a lock.
    class Lock {
    public:
        explicit Lock(const NamedSharedMemory& memory) : memory_(memory) {}
        bool acquire(std::uint32_t timeoutMs);
        void release();

    private:
        const NamedSharedMemory& memory_;
    };

    NamedSharedMemory() = default;
    WordLock& lock() const;

    UniqueHandle wake_;
    UniqueHandle mapping_;
    UniqueView view_;
};

} // namespace platform::win
