// telvane.exe under Wine with the simulated handset, its whole Wine session in
// a network namespace of the test's own; SIPp calls it from a second one over
// a veth pair. Capture goes through Wine's wpcap.dll (Wine refuses the raw
// socket), so this is the path a user without administrator rights takes.

#include "sip_peer.h"

#include <telvane_fixture.h>

#include <platform/win/precise_clock.h>

#include <string>

using namespace wine_tests;

namespace {

constexpr DWORD kRingWaitMs = 15000;

bool ringerOn(const Record& r) { return isTaken(r, 0x0011) && r.b != 0; }
bool ringerOff(const Record& r) { return isTaken(r, 0x0010) && r.b == 0; }

class SipRingTest : public TelvaneFixture {
protected:
    void SetUp() override
    {
        std::string reason;
        peer_ = SipPeer::fromEnvironment(&reason);
        if (!peer_)
            GTEST_SKIP() << reason;
        TelvaneFixture::SetUp();
    }

    std::unique_ptr<TelvaneProcess> startWith(DWORD selection)
    {
        storeSelection(selection);
        return start(true);
    }

    // INVITEs until one rings: the watcher's thread opens its capture device
    // after start-up, and an INVITE sent before that is not seen. The record.
    std::optional<simhandset::IndexedRecord> inviteUntilRinging(std::uint64_t from)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            EXPECT_TRUE(peer_->scenario("invite.xml", 0));
            if (auto on = handset().waitRecord(from, ringerOn, attempt == 0 ? 3000 : 1000))
                return on;
        }
        return std::nullopt;
    }

    std::optional<SipPeer> peer_;
};

TEST_F(SipRingTest, RingsOnInviteAndStopsOnCancelForXLiteAndEyeBeam)
{
    for (DWORD selection : {4u, 5u}) {
        SCOPED_TRACE(selection == 4 ? "X-Lite" : "eyeBeam");
        auto p = startWith(selection);
        // The capture is open once a first INVITE rings; a CANCEL silences it.
        std::uint64_t mark = handset().recordCount();
        ASSERT_TRUE(inviteUntilRinging(mark));
        ASSERT_TRUE(peer_->scenario("cancel.xml", 0));
        ASSERT_TRUE(handset().waitRecord(mark, ringerOff, kRingWaitMs));

        // The call as SIPp plays it: INVITE, 300 ms, CANCEL.
        mark = handset().recordCount();
        ASSERT_TRUE(peer_->scenario("invite_cancel.xml", 300));
        const auto on = handset().waitRecord(mark, ringerOn, kRingWaitMs);
        ASSERT_TRUE(on) << "no ringing after the INVITE";
        EXPECT_EQ(on->record.a, 0x0011u);
        const auto off = handset().waitRecord(on->index + 1, ringerOff, kRingWaitMs);
        ASSERT_TRUE(off) << "the CANCEL did not stop the ringing";
        EXPECT_FALSE(handset().state().ringer);
        EXPECT_TRUE(p->running());
        p->kill();
    }
}

// Nothing rings while Skype or Net2Phone is selected. The watcher handles
// packets in order, so once the INVITE sent after switching to X-Lite rings,
// the earlier ones have been handled: none of them may have rung before the
// switch. (One handled only after the switch would ring rightly.)
TEST_F(SipRingTest, NothingRingsForSkypeOrNet2Phone)
{
    struct Row {
        const char* name;
        DWORD selection;
        UINT chooseXLite; // the tray menu's X-Lite item of that selection's popup
    };
    for (const Row& row : {Row{"Skype", 0, 32801}, Row{"Net2Phone", 1, 32800}}) {
        SCOPED_TRACE(row.name);
        auto p = startWith(row.selection);
        const std::uint64_t mark = handset().recordCount();
        for (int call = 0; call < 3; ++call)
            ASSERT_TRUE(peer_->scenario("invite_cancel.xml", 100));
        ASSERT_TRUE(peer_->scenario("invite.xml", 0));
        platform::win::sleepPreciseMs(500); // a chance for the capture to catch up; the check is below

        p->command(row.chooseXLite);
        const double switched = nowMs();
        const auto on = inviteUntilRinging(handset().recordCount());
        ASSERT_TRUE(on) << "X-Lite did not ring after the switch";
        int rangBefore = 0;
        for (const auto& r : handset().records(mark))
            if (r.index < on->index && ringerOn(r.record) && handset().ticksToMs(r.record.ticks) < switched)
                ++rangBefore;
        EXPECT_EQ(rangBefore, 0) << "rang while " << row.name << " was selected";
        EXPECT_GE(handset().ticksToMs(on->record.ticks), switched);
        p->kill();
    }
}

TEST_F(SipRingTest, MalformedAndOversizedPacketsLeaveItRingingOnTheNextInvite)
{
    auto p = startWith(4);
    std::uint64_t mark = handset().recordCount();
    ASSERT_TRUE(inviteUntilRinging(mark));
    ASSERT_TRUE(peer_->scenario("cancel.xml", 0));
    ASSERT_TRUE(handset().waitRecord(mark, ringerOff, kRingWaitMs));
    mark = handset().recordCount();

    // Larger than the receive buffer and than the link's MTU: they arrive in
    // fragments. Their first lines sort after "CANCEL": each turns the ringer off.
    ASSERT_TRUE(peer_->scenario("oversized.xml", 0));
    ASSERT_TRUE(peer_->datagram(std::string(9000, 'I')));
    // Datagrams to port 5060 that are no SIP message or hardly one. Of them only
    // "INVITE" alone rings (it is an INVITE), and the 0xFF bytes after it stop
    // it (they sort after "CANCEL"), as does the CANCEL that ends them.
    for (const std::string& bytes : {std::string(1, '\0'), std::string("\x01\x02\xff\x00INVITE", 10),
                                     std::string("\n\n\n\n"), std::string("INVITE"), std::string(200, '\xff'),
                                     std::string("  INVITE sip:x SIP/2.0\r\n")}) {
        ASSERT_TRUE(peer_->datagram(bytes));
    }
    ASSERT_TRUE(peer_->scenario("cancel.xml", 0));
    ASSERT_TRUE(p->running());

    // The watcher handles packets in order: once the last CANCEL's off (the
    // second after the one ring) is in, every earlier packet has been handled,
    // so no late ring of theirs can pass for the next INVITE's.
    const auto rang = handset().waitRecord(mark, ringerOn, kRingWaitMs);
    ASSERT_TRUE(rang) << "\"INVITE\" alone did not ring";
    const auto ffOff = handset().waitRecord(rang->index + 1, ringerOff, kRingWaitMs);
    ASSERT_TRUE(ffOff) << "the 0xFF bytes did not stop the ringing";
    const auto cancelOff = handset().waitRecord(ffOff->index + 1, ringerOff, kRingWaitMs);
    ASSERT_TRUE(cancelOff) << "the last CANCEL was not handled";

    mark = cancelOff->index + 1;
    ASSERT_TRUE(peer_->scenario("invite.xml", 0));
    const auto on = handset().waitRecord(mark, ringerOn, kRingWaitMs);
    ASSERT_TRUE(on) << "no ringing after the malformed and oversized packets";
    EXPECT_TRUE(p->running());
    p->kill();
}

} // namespace
