#include <cmhid/core/presence.h>

#include <iterator>

namespace cmhid {

namespace {

wchar_t lower(wchar_t c)
{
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

ScanDecision Presence::afterScan(const std::vector<FoundInterface>& found) const
{
    ScanDecision d;
    if (open_) {
        bool still = false;
        for (const auto& f : found)
            still = still || samePath(f.path, *open_);
        d.closeOpen = !still;
        return d; // one handset at a time; another is looked at once this one has gone
    }
    for (const auto& f : found)
        if (f.usable)
            d.tryToOpen.push_back(f.path);
    return d;
}

std::optional<std::uint32_t> Presence::afterOpen(const std::optional<std::wstring>& opened, bool hadCandidates)
{
    if (opened) {
        open_ = opened;
        retries_ = 0;
        return std::nullopt;
    }
    if (!hadCandidates || retries_ >= std::size(kOpenRetryMs)) {
        retries_ = 0;
        return std::nullopt; // until the next device change
    }
    return kOpenRetryMs[retries_++];
}

} // namespace cmhid
