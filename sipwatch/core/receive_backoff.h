#pragma once
// How long the capture loop pauses after a failing receive: a socket or a
// capture that fails for good must not turn the loop into a busy one.

#include <cstdint>

namespace sipwatch {

class ReceiveBackoff {
public:
    static constexpr std::uint32_t kFirstPauseMs = 100;
    static constexpr std::uint32_t kLongestPauseMs = 5000;

    // The pause before the next receive: doubles with each failure in a row.
    std::uint32_t failed();
    void succeeded() { next_ = kFirstPauseMs; }

private:
    std::uint32_t next_ = kFirstPauseMs;
};

} // namespace sipwatch
