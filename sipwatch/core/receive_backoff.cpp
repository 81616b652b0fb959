/*
 * Pauses 100, 200, 400 ms and so on after each failure, capped at 5000.
 */
#include <sipwatch/core/receive_backoff.h>

#include <algorithm>

namespace sipwatch {

std::uint32_t ReceiveBackoff::failed()
{
    const std::uint32_t pause = next_;
    next_ = std::min(next_ * 2, kLongestPauseMs);
    return pause;
}

} // namespace sipwatch
