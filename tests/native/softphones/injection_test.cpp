#include "fake_desktop.h"

#include <gtest/gtest.h>

using namespace softphones;
using testing_support::FakeDesktop;
using testing_support::FakeWindow;
using testing_support::Log;

TEST(Injection, TypeHashKeyFollowsTheLayout)
{
    struct Row {
        const char* name;
        std::int16_t keyScan;
        Log expected;
    };
    // The scan code comes from End (0x4F here), whatever key types "#".
    const Row rows[] = {
        {"no modifier", 0x00DE, {"key DE 4F down", "key DE 4F up"}},
        {"shift", 0x0133, {"key 10 01 down", "key 33 4F down", "key 33 4F up", "key 10 01 up"}},
        {"ctrl and alt answered with shift", 0x0633,
         {"key 10 01 down", "key 33 4F down", "key 33 4F up", "key 10 01 up"}},
        {"no key for it", -1, {"key 10 01 down", "key FF 4F down", "key FF 4F up", "key 10 01 up"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeDesktop fake;
        fake.hashKey = row.keyScan;
        Desktop d = fake.desktop();
        typeHashKey(d);
        EXPECT_EQ(row.expected, fake.log);
    }
}

TEST(Injection, ChordsHoldTheirModifierOutermost)
{
    FakeDesktop fake;
    Desktop d = fake.desktop();
    sendCtrlH(d);
    rightAltA3(d);
    EXPECT_EQ((Log{"key 11 9D down", "key 48 9E down", "key 48 9E up", "key 11 9D up", //
                   "key A5 9D down", "key 41 9E down", "key 41 9E up", "key 41 9E down", "key 41 9E up",
                   "key 41 9E down", "key 41 9E up", "key A5 9D up"}),
              fake.log);
}

TEST(Injection, ClickButtonSendsAllDownsBeforeTheUps)
{
    FakeDesktop fake;
    const Window button = fake.add({"button"});
    Desktop d = fake.desktop();
    clickButton(d, button, 3, 200);
    clickButton(d, nullptr, 3, 200);
    EXPECT_EQ((Log{"send button 0201 0 0", "send button 0201 0 0", "send button 0201 0 0", "pause 200",
                   "send button 0202 0 0", "send button 0202 0 0", "send button 0202 0 0"}),
              fake.log);
}

TEST(Injection, BringToFrontByWindowState)
{
    struct Row {
        const char* name;
        bool visible;
        bool iconic;
        Log expected;
    };
    const Row rows[] = {
        {"visible", true, false, {"show w show", "foreground w", "active w", "pause 100"}},
        {"minimised", true, true, {"show w show", "foreground w", "active w", "pause 100", "key 0D 1C down"}},
        {"hidden",
         false,
         false,
         {"show w show", "foreground w", "active w", "show w show", "foreground w", "active w", "pause 100",
          "key 0D 1C down"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeDesktop fake;
        FakeWindow w{"w"};
        w.visible = row.visible;
        w.iconic = row.iconic;
        const Window window = fake.add(w);
        Desktop d = fake.desktop();
        bringToFront(d, window, 100);
        EXPECT_EQ(row.expected, fake.log);
    }
}

TEST(Injection, FlipWindowToggleTwiceHidesThenShows)
{
    FakeDesktop fake;
    const Window w = fake.add({"w"});
    Desktop d = fake.desktop();
    bool toggle = true;
    flipWindowToggle(d, w, toggle);
    EXPECT_FALSE(toggle);
    flipWindowToggle(d, w, toggle);
    EXPECT_TRUE(toggle);
    EXPECT_EQ((Log{"show w hide", "show w show"}), fake.log);
}
