#pragma once
// A lock kept in one word of memory that several processes share. Taking it
// when free and leaving it with nobody waiting costs no call into the system
// (under Wine, every wait for and release of a named mutex is a round trip to
// the wineserver). A thread that finds it taken spins briefly, then waits on an
// event of the system's, which the leaving owner sets.
//
// The word holds the owner's thread id and a state: free, taken, or taken
// with waiters. A waiter that finds the owner's thread ended (it died holding
// the lock) takes the lock over; one that has waited its whole time gives up
// without it, and its caller does without what the lock guards (an owner
// holds the lock for microseconds, so one that holds it that long hangs, and
// taking it from a live owner would let two work at once). A release by an
// owner that lost the lock changes nothing. The owner may take the lock
// again; each successful take is matched by a release.
//
// System offers, for the calling thread:
//   std::uint32_t currentThread();        nonzero, unique among running threads
//   void spinPause();
//   bool waitForWake(std::uint32_t ms);   true when woken, false when the time ran out
//   void wake();                          wakes one waiter, or the next to wait
//   bool threadEnded(std::uint32_t id);
//   double nowMs();

#include <atomic>
#include <cstdint>

namespace platform {

struct WordLock {
    std::atomic<std::uint64_t> word{0}; // owner thread << 32 | state
    std::atomic<std::uint32_t> depth{0}; // further takes by the owner
};

namespace word_lock {

constexpr std::uint64_t kFree = 0;
constexpr std::uint64_t kTaken = 1;
constexpr std::uint64_t kWaitedFor = 2;
constexpr int kSpins = 64;
constexpr std::uint32_t kWaitSliceMs = 20;

constexpr std::uint64_t pack(std::uint32_t owner, std::uint64_t state) { return std::uint64_t{owner} << 32 | state; }
constexpr std::uint32_t owner(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32); }
constexpr std::uint64_t state(std::uint64_t word) { return word & 3; }

} // namespace word_lock

// Answers whether it owns the lock, after at most about timeoutMs.
template <typename System>
bool acquireWordLock(WordLock& lock, System& system, std::uint32_t timeoutMs)
{
    using namespace word_lock;
    const std::uint32_t self = system.currentThread();
    std::uint64_t seen = lock.word.load();
    if (owner(seen) == self && state(seen) != kFree) {
        ++lock.depth;
        return true;
    }
    for (int i = 0; i < kSpins; ++i) {
        seen = lock.word.load();
        if (state(seen) == kFree && lock.word.compare_exchange_strong(seen, pack(self, kTaken)))
            return true;
        system.spinPause();
    }

    // Once waiting, the lock is taken as waited for, so that its release wakes
    // whoever else may be waiting.
    const double deadline = system.nowMs() + timeoutMs;
    for (;;) {
        seen = lock.word.load();
        if (state(seen) == kFree) {
            if (lock.word.compare_exchange_strong(seen, pack(self, kWaitedFor)))
                return true;
            continue;
        }
        if (state(seen) == kTaken) {
            const std::uint64_t waited = pack(owner(seen), kWaitedFor);
            if (!lock.word.compare_exchange_strong(seen, waited))
                continue;
            seen = waited;
        }
        if (system.waitForWake(kWaitSliceMs))
            continue;
        // A whole slice without a release: the owner may be gone or hung.
        if (system.threadEnded(owner(seen)) && lock.word.compare_exchange_strong(seen, pack(self, kWaitedFor))) {
            lock.depth = 0;
            return true;
        }
        if (system.nowMs() >= deadline) {
            // Others may still wait: pass the wake on rather than swallow it.
            system.wake();
            return false;
        }
    }
}

template <typename System>
void releaseWordLock(WordLock& lock, System& system)
{
    using namespace word_lock;
    const std::uint32_t self = system.currentThread();
    std::uint64_t seen = lock.word.load();
    if (owner(seen) != self || state(seen) == kFree)
        return; // taken over meanwhile
    if (lock.depth > 0) {
        --lock.depth;
        return;
    }
    while (!lock.word.compare_exchange_weak(seen, kFree)) {
        if (owner(seen) != self || state(seen) == kFree)
            return;
    }
    if (state(seen) == kWaitedFor)
        system.wake();
}

} // namespace platform
