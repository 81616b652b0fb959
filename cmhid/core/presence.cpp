/*
 * Tracks which HID interface path is open and, after each enumeration, decides whether to close it
 * or which usable paths to try. afterOpen() records the opened path or picks the next pause from
 * kOpenRetryMs. failed() moves the open path into failing_, with a pause from kFailedRetryMs.
 * Paths are compared ignoring the case of ASCII letters.
 */
#include <cmhid/core/presence.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cmhid {

namespace {

wchar_t lower(wchar_t c)
{
    // Only A to Z are folded; every other character compares as it stands.
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

} // namespace

bool samePath(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

ScanDecision Presence::afterScan(const std::vector<FoundInterface>& found, double nowMs)
{
    if (failing_) {
        bool present = false;
        for (const auto& f : found)
            present = present || samePath(f.path, failing_->path);
        if (!present)
            failing_.reset(); // unplugged: plugging it in again starts afresh
    }
    ScanDecision d;
    if (open_) {
        bool still = false;
        for (const auto& f : found)
            still = still || samePath(f.path, *open_);
        d.closeOpen = !still;
        return d; // one handset at a time; another is looked at once this one has gone
    }
    for (const auto& f : found) {
        if (!f.usable)
            continue;
        // Example: with retryAtMs 5000 and nowMs 3200.4, heldBackMs becomes 1800 (rounded up) and
        // the path is skipped in this scan.
        if (failing_ && samePath(f.path, failing_->path) && nowMs < failing_->retryAtMs) {
            d.heldBackMs = static_cast<std::uint32_t>(std::ceil(failing_->retryAtMs - nowMs));
            continue;
        }
        d.tryToOpen.push_back(f.path);
    }
    return d;
}

std::optional<std::uint32_t> Presence::afterOpen(const ScanDecision& decision, const std::optional<std::wstring>& opened,
                                                 double nowMs)
{
    if (opened) {
        open_ = opened;
        openedAtMs_ = nowMs;
        retries_ = 0;
        return std::nullopt;
    }
    std::optional<std::uint32_t> wait = decision.heldBackMs;
    // Once all five retries (10, 50, 100, 250, 500 ms) are used up, or when nothing was tryable,
    // only the held-back wait is returned, if there is one.
    if (decision.tryToOpen.empty() || retries_ >= std::size(kOpenRetryMs)) {
        retries_ = 0; // until the next device change, or the end of a pause
        return wait;
    }
    const std::uint32_t retry = kOpenRetryMs[retries_++];
    // The sooner of the two waits: held back 800 ms on the third retry of 100 ms gives 100.
    return wait ? std::min(*wait, retry) : retry;
}

std::uint32_t Presence::failed(double nowMs)
{
    // With nothing open there is no path to hold back, so the first pause is returned.
    if (!open_)
        return kFailedRetryMs[0];
    std::size_t failures = 0;
    // The count rises only when the same path fails again within kWorkedForMs of opening. A third
    // quick failure gets failures 2 and a 5000 ms pause. A failure after a minute open gets 1000
    // ms again.
    if (failing_ && samePath(failing_->path, *open_) && nowMs - openedAtMs_ < kWorkedForMs)
        failures = failing_->failures + 1;
    const std::uint32_t pause = kFailedRetryMs[std::min(failures, std::size(kFailedRetryMs) - 1)];
    failing_ = Failing{*open_, failures, nowMs + pause};
    open_.reset();
    return pause;
}

} // namespace cmhid
