#pragma once
// A block of memory shared between processes by name, with a named mutex over
// it: "<name>.shm" and "<name>.lock". An abandoned mutex (its owner died) is
// taken over.

#include <platform/win/handles.h>
#include <platform/win/mutex.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::win {

class NamedSharedMemory {
public:
    // Creates the memory or opens the existing one. prepare runs under the lock
    // on every open, with the memory zeroed when it was just created; it
    // answers whether the contents are usable. Empty on failure.
    static std::optional<NamedSharedMemory> open(const std::string& name, std::size_t size,
                                                 const std::function<bool(void*)>& prepare);

    void* data() const { return view_.get(); }

    // Runs f() with the mutex held and answers its result. When the mutex
    // cannot be had within the bounded wait, f does not run: the answer is
    // empty (false for an f that returns nothing), and the caller decides.
    template <typename F>
    auto locked(F&& f) const
    {
        const MutexOwnership guard(mutex_.get(), kLockWaitMs);
        using Result = decltype(f());
        if constexpr (std::is_void_v<Result>) {
            if (guard)
                f();
            return guard.owned();
        } else {
            return guard ? std::optional<Result>(f()) : std::optional<Result>();
        }
    }

private:
    // A holder keeps the lock for microseconds; a much longer wait means it hangs.
    static constexpr DWORD kLockWaitMs = 10000;

    NamedSharedMemory() = default;

    UniqueHandle mutex_;
    UniqueHandle mapping_;
    UniqueView view_;
};

} // namespace platform::win
