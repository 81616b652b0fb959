// The chip-access logic of the real CM_HID against the report-level chip model,
// with the handset controller behind its pins and EEPROM.

#include "virtual_clock.h"

#include <cmhid/sim/model/chip_model.h>
#include <cmhid/core/chip_session.h>
#include <handsetlib/core/handset_control.h>
#include <cmhid/core/reports.h>
#include <handsetlib/core/signalling.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

using namespace cmhid;
using testing_support::VirtualClock;

namespace {

std::vector<int> bytes(const Buffer& b)
{
    return {b.begin(), b.end()};
}

TEST(Reports, OutputReportsInTheirWindowsBuffers)
{
    struct Row {
        const char* name;
        Payload report;
        std::vector<int> buffer;
    };
    const Row rows[] = {
        {"GPIO4 high, GPIO3 low, both outputs", gpioReport(0x08, 0x0C), {0x00, 0x00, 0x08, 0x0C, 0x00}},
        {"bits 7:4 kept 0", gpioReport(0xF4, 0xFC), {0x00, 0x00, 0x04, 0x0C, 0x00}},
        {"read word 48", *eepromReadCommand(48), {0x00, 0x80, 0x00, 0x00, 0xB0}},
        {"write 0x1234 to word 32", *eepromWriteCommand(32, 0x1234), {0x00, 0x80, 0x34, 0x12, 0xE0}},
        {"write word 63", *eepromWriteCommand(63, 0xFFFF), {0x00, 0x80, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bytes(toBuffer(row.report)), row.buffer);
    }
    EXPECT_TRUE(isWordAddress(0));
    EXPECT_TRUE(isWordAddress(63));
    EXPECT_FALSE(isWordAddress(64));
    EXPECT_FALSE(isWordAddress(-1));
    // The builders refuse what would otherwise land on another word (64 + 48
    // masked is 48) or spill into the control bits.
    for (int address : {64, 64 + 48, 127, -1, -64}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(eepromReadCommand(address), std::nullopt);
        EXPECT_EQ(eepromWriteCommand(address, 0x1234), std::nullopt);
    }
}

TEST(Reports, InputReportsToldApart)
{
    struct Row {
        const char* name;
        Payload report;
        bool mapped, about48;
        std::uint16_t word;
    };
    // Only IR3's address bits are matched: its pending and operation bits are
    // what the real chip may show differently (an echo of the command byte).
    const Row rows[] = {
        {"GPIO report", {0x01, 0x02, 0x00, 0x00}, false, false, 0x0002},
        {"read answer, mode bits 10", {0x80, 0x34, 0x12, 0x30}, true, true, 0x1234},
        {"read answer, mode bits 11", {0xC2, 0x34, 0x12, 0x30}, true, true, 0x1234},
        {"read command byte echoed, start bit set", {0x80, 0x34, 0x12, 0xB0}, true, true, 0x1234},
        {"write command byte echoed", {0x80, 0x34, 0x12, 0xF0}, true, true, 0x1234},
        {"write completion", {0x80, 0x34, 0x12, 0x70}, true, true, 0x1234},
        {"answer for word 32", {0x80, 0x34, 0x12, 0x20}, true, false, 0x1234},
        {"answer for word 32, start bit set", {0x80, 0x34, 0x12, 0xA0}, true, false, 0x1234},
        {"GPIO report whose IR3 looks like an answer", {0x00, 0x34, 0x12, 0x30}, false, false, 0x1234},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const InputReport in = decodeInput(row.report);
        EXPECT_EQ(in.eepromMapped, row.mapped);
        EXPECT_EQ(answersAbout(in, 48), row.about48);
        EXPECT_EQ(in.word, row.word);
    }
    EXPECT_FALSE(answersAbout(decodeInput({0x80, 0, 0, 0x30}), 48 + 64));
    EXPECT_EQ(decodeInput({0xFF, 0xFF, 0, 0}).buttons, 0x0F);
    EXPECT_EQ(decodeInput({0x00, 0xFF, 0, 0}).pins, 0x0F);

    const std::uint8_t good[] = {0, 1, 2, 3, 4};
    const std::uint8_t numbered[] = {1, 1, 2, 3, 4};
    EXPECT_EQ(fromBuffer(good, 5), (Payload{1, 2, 3, 4}));
    EXPECT_EQ(fromBuffer(good, 4), std::nullopt);
    EXPECT_EQ(fromBuffer(numbered, 5), std::nullopt);
    EXPECT_EQ(fromBuffer(nullptr, 5), std::nullopt);
}

class StdLock final : public Lock {
public:
    void lock() override { m_.lock(); }
    void unlock() override { m_.unlock(); }

private:
    std::mutex m_;
};

struct Note {
    Notice notice;
    std::uint32_t wParam;
    friend bool operator==(const Note& a, const Note& b) { return a.notice == b.notice && a.wParam == b.wParam; }
    friend std::ostream& operator<<(std::ostream& os, const Note& n)
    {
        static const char* const kNames[] = {"Added", "Removed", "KeyDown", "KeyUp", "VolDown",
                                             "VolUp", "PlayMute", "RecMute", "Gpio"};
        return os << kNames[static_cast<int>(n.notice)] << "(" << n.wParam << ")";
    }
};

class RecordingSink final : public NoticeSink {
public:
    void notify(Notice notice, std::uint32_t wParam) override { notes.push_back({notice, wParam}); }
    std::vector<Note> take()
    {
        std::vector<Note> out;
        out.swap(notes);
        return out;
    }
    std::vector<Note> notes;
};

struct Transfer {
    double at;
    bool output;
    Payload report;
};

// The HID stack between the logic and the chip. `between` runs before every
// transfer: the moment a reader thread or the person at the handset may act.
// A transfer for which `timesOut` answers true reaches the chip, but its
// completion is lost: the port reports a failure, the chip stays attached.
class ModelPort final : public ChipPort {
public:
    ModelPort(simhandset::ChipModel& chip, VirtualClock& clock) : chip_(chip), clock_(clock) {}

    bool send(const Payload& report) override
    {
        if (between)
            between(report, true);
        log.push_back({clock_.nowMs(), true, report});
        const bool taken = chip_.setReport(report);
        return taken && !(timesOut && timesOut(report, true));
    }
    std::optional<Payload> fetch() override
    {
        if (between)
            between({}, false);
        log.push_back({clock_.nowMs(), false, {}});
        auto report = chip_.getReport();
        if (timesOut && timesOut({}, false))
            return std::nullopt;
        return report;
    }

    std::function<void(const Payload&, bool output)> between;
    std::function<bool(const Payload&, bool output)> timesOut;
    std::vector<Transfer> log;

private:
    simhandset::ChipModel& chip_;
    VirtualClock& clock_;
};

class ChipSessionTest : public ::testing::Test {
protected:
    ChipSessionTest()
    {
        chip.plug();
        session.opened(port);
        deliver();
        sink.take();
    }

    // What the reader thread does: every interrupt report, in order.
    void deliver()
    {
        while (!chip.interrupts.empty()) {
            const Payload p = chip.interrupts.front();
            chip.interrupts.pop_front();
            session.input(p);
        }
    }

    // The handset library's halves of the pin handshakes.
    bool command(std::uint16_t value)
    {
        bool ok = session.setGpio(0x08, 0x0C);
        ok = session.writeWord(32, value) && ok;
        ok = session.setGpio(0x04, 0x0C) && ok;
        return session.setGpio(0x00, 0x0C) && ok;
    }
    std::optional<std::uint16_t> keyRead()
    {
        session.setGpio(0x0C, 0x0C);
        std::uint16_t word = 0;
        const bool ok = session.readWord(48, word);
        deliver();
        return ok ? std::optional<std::uint16_t>(word) : std::nullopt;
    }

    static std::vector<std::pair<bool, int>> kinds(const std::vector<Transfer>& log)
    {
        std::vector<std::pair<bool, int>> out; // (output, OR0 or -1 for GET_REPORT)
        for (const auto& t : log)
            out.push_back({t.output, t.output ? t.report[0] : -1});
        return out;
    }

    VirtualClock clock;
    StdLock ioLock, stateLock;
    RecordingSink sink;
    simhandset::ChipModel chip;
    ModelPort port{chip, clock};
    ChipSession session{clock, sink, ioLock, stateLock};
};

TEST_F(ChipSessionTest, KeyPressReachesTheLibraryAndTheControllerPresentsTheNext)
{
    chip.scanKey(0x0005);
    chip.scanKey(0x0085); // released while the press is still being reported
    deliver();
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::Gpio, 2}}));

    EXPECT_EQ(keyRead(), std::optional<std::uint16_t>(0x0005));
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::Gpio, 12}}));
    EXPECT_FALSE(chip.eepromMode());
    EXPECT_EQ(chip.outLevels(), 0x0C);

    session.setGpio(0x00, 0x0C);
    deliver();
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::Gpio, 2}}));
    EXPECT_EQ(keyRead(), std::optional<std::uint16_t>(0x0085));
}

TEST_F(ChipSessionTest, CommandTransactionDrivesTheController)
{
    port.between = [&](const Payload&, bool) { deliver(); };
    EXPECT_TRUE(command(0x0011));
    EXPECT_EQ(chip.handset.ringer, 1u);
    EXPECT_EQ(chip.handset.commandsTaken, 1u);
    EXPECT_TRUE(command(0x0023));
    EXPECT_EQ(chip.handset.ledValue, 0x23u);
    EXPECT_EQ(chip.handset.eeprom[32], 0x0023);
    // The controller's lines never moved, and the write completions were no pin changes.
    EXPECT_EQ(sink.take(), std::vector<Note>{});
}

TEST_F(ChipSessionTest, ReportsArePacedAndGpioModeFollowsEveryEepromAccess)
{
    port.log.clear();
    std::uint16_t word = 0;
    command(0x0030);
    ASSERT_TRUE(session.readWord(32, word));
    EXPECT_EQ(word, 0x0030);

    // Each EEPROM access ends with the shadowed pins and one GET_REPORT.
    const std::vector<std::pair<bool, int>> expected = {
        {true, 0x00},                                           // pins 0x08
        {true, 0x80}, {true, 0x00}, {false, -1},                // write, restore, state
        {true, 0x00}, {true, 0x00},                             // pins 0x04, 0x00
        {true, 0x80}, {false, -1}, {true, 0x80}, {false, -1},   // two reads that agree
        {true, 0x00}, {false, -1},                              // restore, state
    };
    EXPECT_EQ(kinds(port.log), expected);
    for (std::size_t i = 1; i < port.log.size(); ++i) {
        SCOPED_TRACE(i);
        const bool afterWrite = port.log[i - 1].output && port.log[i - 1].report[3] & 0x40;
        EXPECT_GE(port.log[i].at - port.log[i - 1].at, afterWrite ? kWriteCycleMs : kReportGapMs);
    }
}

TEST_F(ChipSessionTest, KeyArrivingWhileAnEepromReadIsUnderWay)
{
    // The ACK worker reads the command word; the key is pressed just after its
    // read command, while IR1 holds EEPROM data and the chip reports no GPIO change.
    session.setGpio(0x08, 0x0C);
    chip.handset.eeprom[32] = 0x0002; // an answer whose low byte looks like the key line
    port.between = [&](const Payload& r, bool output) {
        deliver();
        if (!output && chip.handset.keyReport == 0)
            chip.scanKey(0x0007);
        (void)r;
    };
    std::uint16_t word = 0;
    ASSERT_TRUE(session.readWord(32, word));
    EXPECT_EQ(word, 0x0002);
    port.between = nullptr;
    deliver();
    // Seen once, after GPIO mode was back; no EEPROM answer counted as a pin.
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::Gpio, 2}}));
}

TEST_F(ChipSessionTest, ButtonsCountInBothModesAndPinsOnlyInGpioMode)
{
    session.setGpio(0x0C, 0x0C);
    port.between = [&](const Payload& r, bool output) {
        if (output && r[0] == 0x80)
            chip.setButtons(kVolumeUp | kPlaybackMute); // reported with EEPROM registers in IR1
        deliver();
    };
    std::uint16_t word = 0;
    chip.handset.eeprom[48] = 0x0003;
    session.readWord(48, word);
    port.between = nullptr;
    chip.setButtons(0);
    deliver();
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::KeyDown, kVolumeUp},
                                              {Notice::VolumeUp, kVolumePressed},
                                              {Notice::KeyDown, kPlaybackMute},
                                              {Notice::PlaybackMute, 0},
                                              {Notice::KeyUp, kVolumeUp},
                                              {Notice::VolumeUp, kVolumeReleased},
                                              {Notice::KeyUp, kPlaybackMute}}));
}

TEST_F(ChipSessionTest, StaleReportsDoNotPassForTheAnswerOrForPins)
{
    session.setGpio(0x0C, 0x0C);
    std::uint16_t word = 0;
    chip.handset.eeprom[32] = 0x1111;
    chip.handset.eeprom[48] = 0x0040;
    ASSERT_TRUE(session.readWord(32, word));

    // A key line report queued before the fetch and taken during it; the first
    // GET_REPORT still shows the last answer (word 32), then a pending one.
    session.setGpio(0x00, 0x0C);
    chip.scanKey(0x0040);
    chip.pendingFetches = 2;
    port.between = [&](const Payload&, bool output) {
        if (!output)
            deliver();
    };
    sink.take();
    ASSERT_TRUE(session.readWord(48, word));
    EXPECT_EQ(word, 0x0040);
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::Gpio, 2}}));
}

TEST_F(ChipSessionTest, ReportsQueuedBehindATransactionAreNotReplayed)
{
    // The reader is busy (a rescan) when the controller announces a key, so
    // its report waits. Meanwhile the ACK worker's read sees the line through
    // GET_REPORT, and the handset library reads the key and releases the pins.
    session.setGpio(0x00, 0x0C);
    deliver();
    sink.take();
    chip.scanKey(0x0005);
    std::uint16_t word = 0;
    ASSERT_TRUE(session.readWord(32, word));
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::Gpio, 2}}));
    session.setGpio(0x0C, 0x0C);
    ASSERT_TRUE(session.readWord(48, word));
    EXPECT_EQ(word, 0x0005);
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::Gpio, 12}}));
    session.setGpio(0x00, 0x0C);

    // The reader catches up, the old announcement first: the key is not
    // announced again, so it is not read twice.
    deliver();
    EXPECT_EQ(sink.take(), std::vector<Note>{});
    chip.scanKey(0x0085); // a key announced after all that still is
    deliver();
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::Gpio, 2}}));
    EXPECT_EQ(keyRead(), std::optional<std::uint16_t>(0x0085));
    session.setGpio(0x00, 0x0C);
    deliver();
    sink.take();

    // A press and release that transactions saw through GET_REPORT before
    // their reports were taken: one press, one release.
    chip.setButtons(kVolumeUp);
    ASSERT_TRUE(session.readWord(32, word));
    chip.setButtons(0);
    ASSERT_TRUE(session.readWord(32, word));
    deliver();
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::KeyDown, kVolumeUp},
                                              {Notice::VolumeUp, kVolumePressed},
                                              {Notice::KeyUp, kVolumeUp},
                                              {Notice::VolumeUp, kVolumeReleased}}));
}

TEST_F(ChipSessionTest, GpioModeIsRestoredAfterATransferTimesOut)
{
    session.setGpio(0x04, 0x0C);
    const struct {
        const char* name;
        bool write;
        int lost; // the transaction's transfer whose completion is lost
    } rows[] = {
        {"read command", false, 0},
        {"GET_REPORT for the answer", false, 1},
        {"second read command", false, 2},
        {"write command", true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int transfer = 0;
        port.timesOut = [&](const Payload&, bool) { return transfer++ == row.lost; };
        port.log.clear();
        std::uint16_t word = 0;
        EXPECT_FALSE(row.write ? session.writeWord(32, 0x0011) : session.readWord(48, word));
        port.timesOut = nullptr;

        // The shadowed pins follow the failure, and then the input state.
        ASSERT_GE(port.log.size(), 2u);
        const Transfer& restore = port.log[port.log.size() - 2];
        EXPECT_TRUE(restore.output);
        EXPECT_EQ(restore.report, gpioReport(0x04, 0x0C));
        EXPECT_FALSE(port.log.back().output);
        EXPECT_FALSE(chip.eepromMode());
        if (row.write) {
            EXPECT_GE(restore.at - port.log.front().at, kWriteCycleMs);
        }
    }
    // A key the controller announced meanwhile is seen.
    chip.scanKey(0x0007);
    deliver();
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::Gpio, 2}}));
}

TEST_F(ChipSessionTest, ReadsAreTakenOnlyWhenTwoAgree)
{
    struct Row {
        const char* name;
        int garbled;
        bool echo; // IR3 shows the command byte, start bit included
        bool ok;
        int readCommands;
    };
    const Row rows[] = {
        {"clean", 0, false, true, 2},
        {"first disagrees", 1, false, true, 3},
        {"three disagree", 3, false, true, 5},
        {"never two alike", 5, false, false, kMaxReads},
        {"command byte echoed", 0, true, true, 2},
        {"command byte echoed, first disagrees", 1, true, true, 3},
    };
    chip.handset.eeprom[48] = 0x00B5;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        chip.garbledReads = row.garbled;
        chip.echoesCommandByte = row.echo;
        port.log.clear();
        std::uint16_t word = 0;
        EXPECT_EQ(session.readWord(48, word), row.ok);
        if (row.ok) {
            EXPECT_EQ(word, 0x00B5);
        }
        int reads = 0;
        for (const auto& t : port.log)
            reads += t.output && t.report[0] == 0x80;
        EXPECT_EQ(reads, row.readCommands);
        EXPECT_FALSE(chip.eepromMode());
    }
    chip.echoesCommandByte = false;

    // The last answer about the same word, still shown while the new read is
    // pending, passes the address check; the next read tells it apart.
    chip.handset.eeprom[48] = 0x0085;
    chip.pendingFetches = 1;
    port.log.clear();
    std::uint16_t fresh = 0;
    ASSERT_TRUE(session.readWord(48, fresh));
    EXPECT_EQ(fresh, 0x0085);
    int reads = 0;
    for (const auto& t : port.log)
        reads += t.output && t.report[0] == 0x80;
    EXPECT_EQ(reads, 3);
    // Out-of-range addresses are refused, never masked onto another word.
    port.log.clear();
    std::uint16_t word = 0;
    EXPECT_FALSE(session.readWord(64 + 48, word));
    EXPECT_FALSE(session.writeWord(-1, 1));
    EXPECT_TRUE(port.log.empty());
}

TEST_F(ChipSessionTest, OnlyInputPinsRaiseTheGpioNotification)
{
    session.setGpio(0x04, 0x0C);
    deliver();
    sink.take();
    const struct {
        std::uint8_t lines;
        std::vector<Note> expected;
    } rows[] = {
        {0x02, {{Notice::Gpio, 2}}},
        {0x02, {}},                  // no change
        {0x0E, {}},                  // output pins only
        {0x0C, {{Notice::Gpio, 12}}},
        {0x0D, {{Notice::Gpio, 13}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.lines));
        chip.setLines(row.lines);
        deliver();
        EXPECT_EQ(sink.take(), row.expected);
    }
    // An EEPROM-mapped report outside any access is no pin state; it asks
    // nothing of the chip.
    port.log.clear();
    session.input({0x80, 0x0C, 0, 0x30});
    EXPECT_EQ(sink.take(), std::vector<Note>{});
    EXPECT_TRUE(port.log.empty());
}

TEST_F(ChipSessionTest, UnplugInTheMiddleOfAWriteThenReplug)
{
    session.setGpio(0x08, 0x0C);
    port.between = [&](const Payload& r, bool output) {
        if (output && r[0] == 0x80)
            chip.unplug();
    };
    port.log.clear();
    EXPECT_FALSE(session.writeWord(32, 0x0011));
    EXPECT_EQ(port.log.size(), 2u); // the restore is still tried, and nothing after it fails
    port.between = nullptr;

    // The device layer sees the handle fail and closes, once.
    session.closed();
    session.closed();
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::DeviceRemoved, 0}}));

    // Closed: every call fails at once, touching neither the port nor the clock.
    const double before = clock.nowMs();
    std::uint16_t word = 0;
    EXPECT_FALSE(session.setGpio(0x04, 0x0C));
    EXPECT_FALSE(session.readWord(48, word));
    EXPECT_FALSE(session.writeWord(32, 1));
    EXPECT_EQ(clock.nowMs(), before);
    EXPECT_EQ(port.log.size(), 2u);

    // Replug: arrival once, the pins as last set are sent again, and a key
    // already waiting on the controller's line is seen from the first state.
    chip.plug();
    chip.scanKey(0x0041);
    chip.interrupts.clear(); // sent before anyone had the device open
    session.opened(port);
    session.opened(port);
    EXPECT_EQ(chip.outLevels(), 0x04);
    EXPECT_EQ(chip.outDirections(), 0x0C);
    EXPECT_EQ(sink.take(), (std::vector<Note>{{Notice::DeviceAdded, 0}, {Notice::Gpio, 2}}));
    EXPECT_EQ(keyRead(), std::optional<std::uint16_t>(0x0041));
}

TEST_F(ChipSessionTest, ADiagnosticBesideTheLibraryLeavesThePinsAtOpening)
{
    session.setGpio(0x04, 0x0C); // the library's session, mid-handshake
    StdLock probeIo, probeState;
    RecordingSink probeSink;
    ModelPort probePort{chip, clock};
    ChipSession probe{clock, probeSink, probeIo, probeState};
    probe.setGpio(0x00, 0x0C); // what it would restore after an EEPROM access
    probe.opened(probePort, ChipSession::Opening::LeavePins);
    EXPECT_TRUE(probePort.log.empty());
    EXPECT_EQ(chip.outLevels(), 0x04);
    EXPECT_EQ(chip.outDirections(), 0x0C);
    EXPECT_EQ(probeSink.take(), (std::vector<Note>{{Notice::DeviceAdded, 0}}));
}

// The handset library's own decisions over this logic and the chip model: the
// sequences the product runs, end to end, on the virtual clock.
class HandsetLibraryOverTheChip : public ::testing::Test,
                                  public quorvex::ChipBus,
                                  public quorvex::BusLock,
                                  public quorvex::ControlHost {
protected:
    // quorvex::ChipBus: the five CM_HID functions, as the hardware DLL maps them.
    void setPins(quorvex::Pins levels) override
    {
        session.setGpio(static_cast<std::uint8_t>(levels), quorvex::kPinSelection);
    }
    bool readWord(int address, std::uint16_t& value) override { return session.readWord(address, value); }
    void writeWord(int address, std::uint16_t value) override { session.writeWord(address, value); }
    bool acquire(std::uint32_t) override { return true; }
    void release() override {}
    void notify(quorvex::AppNotice notice, std::uintptr_t wParam) override
    {
        toApp.push_back({static_cast<int>(notice), static_cast<int>(wParam)});
    }
    void startTimer(int, std::uint32_t) override {}
    void stopTimer(int) override {}

    // The control window's message queue: interrupt reports reach the logic,
    // its notifications reach the control, until nothing more happens.
    void pump()
    {
        for (int round = 0; round < 100; ++round) {
            while (!chip.interrupts.empty()) {
                const Payload p = chip.interrupts.front();
                chip.interrupts.pop_front();
                session.input(p);
            }
            const auto notes = sink.take();
            if (notes.empty())
                return;
            for (const auto& n : notes)
                control.onCmHidEvent(static_cast<quorvex::CmHidEvent>(n.notice), n.wParam);
        }
        FAIL() << "notifications did not settle";
    }

    VirtualClock clock;
    StdLock ioLock, stateLock;
    RecordingSink sink;
    simhandset::ChipModel chip;
    ModelPort port{chip, clock};
    ChipSession session{clock, sink, ioLock, stateLock};
    quorvex::ChipBus& bus() { return *this; }
    quorvex::BusLock& busLock() { return *this; }
    quorvex::HandsetControl control{*this, clock, *this, *this};
    std::vector<std::pair<int, int>> toApp; // (AppNotice, wParam)
};

TEST_F(HandsetLibraryOverTheChip, ArrivalKeysRingerAckRemovalAndReplug)
{
    using N = quorvex::AppNotice;
    auto notice = [](N n, int w) { return std::pair<int, int>{static_cast<int>(n), w}; };

    chip.plug();
    session.opened(port);
    pump();
    EXPECT_EQ(chip.handset.lastCommand, 0x0030u); // the arrival command reached the controller
    control.onTimer(quorvex::kKeyEnableTimer);

    chip.scanKey(0x0030); // YES pressed and released, the release queued behind the press
    chip.scanKey(0x00B0);
    pump();

    quorvex::performSignal(bus(), clock, busLock(), quorvex::buzzerSignal(1));
    pump();
    EXPECT_EQ(chip.handset.ringer, 1u);
    quorvex::performSignal(bus(), clock, busLock(), quorvex::ledSignal(3));
    EXPECT_EQ(chip.handset.ledValue, 0x23u);

    chip.handset.eeprom[32] = 0x0011;
    EXPECT_EQ(quorvex::ackCycle(bus(), clock, busLock()), quorvex::AckOutcome::Rewritten);
    EXPECT_EQ(chip.handset.eeprom[32], 0x0200);
    EXPECT_EQ(quorvex::ackCycle(bus(), clock, busLock()), quorvex::AckOutcome::Confirmed);
    pump();

    chip.unplug();
    session.closed();
    pump();
    chip.plug();
    session.opened(port);
    pump();
    chip.scanKey(0x0040); // the handset put down
    pump();

    EXPECT_EQ(toApp, (std::vector<std::pair<int, int>>{notice(N::DeviceAdded, 0), notice(N::KeyDown, 13),
                                                       notice(N::KeyUp, 13), notice(N::DeviceRemoved, 0),
                                                       notice(N::DeviceAdded, 0), notice(N::KeyDown, 17)}));
    EXPECT_EQ(chip.handset.keysDropped, 0u);
    EXPECT_EQ(chip.handset.commandsTaken, 5u); // arrival, ringer, LED, ACK rewrite, arrival
}

} // namespace
