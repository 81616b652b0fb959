// Which interface the hardware library opens and closes after each enumeration.

#include <cmhid/core/presence.h>

#include <gtest/gtest.h>

using namespace cmhid;

namespace {

const std::wstring kHandset = L"\\\\?\\hid#vid_0d8c&pid_000c&mi_03#7&1&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::wstring kOther = L"\\\\?\\hid#vid_0d8c&pid_000c&mi_03#7&2&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";

std::wstring upper(std::wstring s)
{
    for (auto& c : s)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return s;
}

TEST(Presence, OpensOnArrivalClosesOnRemovalAndIgnoresScansThatChangeNothing)
{
    Presence p;
    EXPECT_TRUE(p.afterScan({}).tryToOpen.empty());
    EXPECT_EQ(p.afterOpen(std::nullopt, false), std::nullopt); // nothing there: no retry

    // Not usable (short reports or access 0 only) is never tried.
    EXPECT_TRUE(p.afterScan({{kOther, false}}).tryToOpen.empty());

    const ScanDecision arrival = p.afterScan({{kOther, false}, {kHandset, true}});
    EXPECT_EQ(arrival.tryToOpen, std::vector<std::wstring>{kHandset});
    EXPECT_FALSE(arrival.closeOpen);
    EXPECT_EQ(p.afterOpen(kHandset, true), std::nullopt);
    EXPECT_TRUE(p.isOpen());

    // Further changes elsewhere, the handset's path spelt in another case: nothing to do.
    for (const auto& found : {std::vector<FoundInterface>{{kHandset, true}},
                              std::vector<FoundInterface>{{upper(kHandset), true}, {kOther, true}}}) {
        const ScanDecision d = p.afterScan(found);
        EXPECT_FALSE(d.closeOpen);
        EXPECT_TRUE(d.tryToOpen.empty());
    }

    // Removal, then a second handset still present is the next to try.
    EXPECT_TRUE(p.afterScan({{kOther, true}}).closeOpen);
    p.closed();
    EXPECT_EQ(p.afterScan({{kOther, true}}).tryToOpen, std::vector<std::wstring>{kOther});
}

TEST(Presence, AFailedFirstOpenIsRetriedBrieflyThenLeftToTheNextChange)
{
    Presence p;
    std::vector<std::uint32_t> delays;
    while (auto d = p.afterOpen(std::nullopt, true))
        delays.push_back(*d);
    EXPECT_EQ(delays, (std::vector<std::uint32_t>{10, 50, 100, 250, 500}));

    // The next device change starts the retries afresh; an open ends them.
    EXPECT_EQ(p.afterOpen(std::nullopt, true), std::optional<std::uint32_t>(10));
    EXPECT_EQ(p.afterOpen(kHandset, true), std::nullopt);
    p.closed();
    EXPECT_EQ(p.afterOpen(std::nullopt, true), std::optional<std::uint32_t>(10));
}

TEST(Presence, PathsCompareWithoutCase)
{
    EXPECT_TRUE(samePath(kHandset, upper(kHandset)));
    EXPECT_FALSE(samePath(kHandset, kOther));
    EXPECT_FALSE(samePath(kHandset, kHandset + L"x"));
}

} // namespace
