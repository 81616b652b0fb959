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
    const ScanDecision nothing = p.afterScan({}, 0);
    EXPECT_TRUE(nothing.tryToOpen.empty());
    EXPECT_EQ(p.afterOpen(nothing, std::nullopt, 0), std::nullopt); // nothing there: no retry

    // Not usable (short reports or access 0 only) is never tried.
    EXPECT_TRUE(p.afterScan({{kOther, false}}, 0).tryToOpen.empty());

    const ScanDecision arrival = p.afterScan({{kOther, false}, {kHandset, true}}, 0);
    EXPECT_EQ(arrival.tryToOpen, std::vector<std::wstring>{kHandset});
    EXPECT_FALSE(arrival.closeOpen);
    EXPECT_EQ(p.afterOpen(arrival, kHandset, 0), std::nullopt);
    EXPECT_TRUE(p.isOpen());

    // Further changes elsewhere, the handset's path spelt in another case: nothing to do.
    for (const auto& found : {std::vector<FoundInterface>{{kHandset, true}},
                              std::vector<FoundInterface>{{upper(kHandset), true}, {kOther, true}}}) {
        const ScanDecision d = p.afterScan(found, 0);
        EXPECT_FALSE(d.closeOpen);
        EXPECT_TRUE(d.tryToOpen.empty());
    }

    // Removal, then a second handset still present is the next to try.
    EXPECT_TRUE(p.afterScan({{kOther, true}}, 0).closeOpen);
    p.closed();
    EXPECT_EQ(p.afterScan({{kOther, true}}, 0).tryToOpen, std::vector<std::wstring>{kOther});
}

TEST(Presence, AFailedFirstOpenIsRetriedBrieflyThenLeftToTheNextChange)
{
    Presence p;
    const ScanDecision d = p.afterScan({{kHandset, true}}, 0);
    std::vector<std::uint32_t> delays;
    while (auto delay = p.afterOpen(d, std::nullopt, 0))
        delays.push_back(*delay);
    EXPECT_EQ(delays, (std::vector<std::uint32_t>{10, 50, 100, 250, 500}));

    // The next device change starts the retries afresh; an open ends them.
    EXPECT_EQ(p.afterOpen(d, std::nullopt, 0), std::optional<std::uint32_t>(10));
    EXPECT_EQ(p.afterOpen(d, kHandset, 0), std::nullopt);
    p.closed();
    EXPECT_EQ(p.afterOpen(d, std::nullopt, 0), std::optional<std::uint32_t>(10));
}

// A handset that opens and then fails at once (its read, a stalled transfer)
// while it stays attached: each reopening is an arrival for the library's
// users, so they come after growing pauses, which device changes do not cut short.
TEST(Presence, AHandsetThatKeepsFailingOnceOpenIsReopenedAfterGrowingPauses)
{
    Presence p;
    const std::vector<FoundInterface> present = {{kHandset, true}};
    double now = 0;
    std::vector<std::uint32_t> pauses;
    for (int opening = 0; opening < 8; ++opening) {
        SCOPED_TRACE(opening);
        const ScanDecision d = p.afterScan(present, now);
        ASSERT_EQ(d.tryToOpen, std::vector<std::wstring>{kHandset});
        EXPECT_EQ(p.afterOpen(d, kHandset, now), std::nullopt);
        now += 5;
        const std::uint32_t pause = p.failed(now);
        EXPECT_FALSE(p.isOpen());
        pauses.push_back(pause);

        // A device change just before the pause ends: not yet, look again then.
        const double early = now + pause - 1;
        const ScanDecision held = p.afterScan(present, early);
        EXPECT_TRUE(held.tryToOpen.empty());
        EXPECT_EQ(held.heldBackMs, std::optional<std::uint32_t>(1));
        EXPECT_EQ(p.afterOpen(held, std::nullopt, early), std::optional<std::uint32_t>(1));
        now += pause;
    }
    EXPECT_EQ(pauses, (std::vector<std::uint32_t>{1000, 2000, 5000, 10000, 30000, 60000, 60000, 60000}));
}

TEST(Presence, PausesStartAfreshAfterAHandsetWorkedOrWasUnplugged)
{
    Presence p;
    const std::vector<FoundInterface> present = {{kHandset, true}};
    double now = 0;
    auto openAndFail = [&](double openFor) {
        const ScanDecision d = p.afterScan(present, now);
        EXPECT_EQ(d.tryToOpen, std::vector<std::wstring>{kHandset});
        p.afterOpen(d, kHandset, now);
        now += openFor;
        const std::uint32_t pause = p.failed(now);
        now += pause;
        return pause;
    };
    EXPECT_EQ(openAndFail(5), 1000u);
    EXPECT_EQ(openAndFail(5), 2000u);
    EXPECT_EQ(openAndFail(kWorkedForMs), 1000u); // it had worked

    // Unplugged during a pause: back, it opens at once.
    EXPECT_EQ(openAndFail(5), 2000u);
    now -= 1500;
    EXPECT_TRUE(p.afterScan({}, now).tryToOpen.empty());
    EXPECT_EQ(p.afterScan(present, now).tryToOpen, std::vector<std::wstring>{kHandset});
    EXPECT_EQ(openAndFail(5), 1000u);

    // Another handset present is not held back by the one that fails.
    p.afterOpen(p.afterScan(present, now), kHandset, now);
    p.failed(now);
    const ScanDecision both = p.afterScan({{kHandset, true}, {kOther, true}}, now);
    EXPECT_EQ(both.tryToOpen, std::vector<std::wstring>{kOther});
    EXPECT_EQ(both.heldBackMs, std::optional<std::uint32_t>(2000));
}

TEST(Presence, PathsCompareWithoutCase)
{
    EXPECT_TRUE(samePath(kHandset, upper(kHandset)));
    EXPECT_FALSE(samePath(kHandset, kOther));
    EXPECT_FALSE(samePath(kHandset, kHandset + L"x"));
}

} // namespace
