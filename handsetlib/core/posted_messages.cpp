/*
 * A fixed ring of kCapacity entries: record appends at (oldest_ + count_) % kCapacity, take
 * removes only the oldest, and dropNewest shrinks count_ to undo the latest record.
 */
#include <handsetlib/core/posted_messages.h>

namespace quorvex {

bool PostedMessages::record(const PostedMessage& m)
{
    if (count_ == kCapacity)
        return false;
    ring_[(oldest_ + count_) % kCapacity] = m;
    ++count_;
    return true;
}

void PostedMessages::dropNewest()
{
    if (count_ > 0)
        --count_;
}

bool PostedMessages::take(const PostedMessage& m)
{
    if (count_ == 0 || !(ring_[oldest_] == m))
        return false;
    oldest_ = (oldest_ + 1) % kCapacity;
    --count_;
    return true;
}

} // namespace quorvex
