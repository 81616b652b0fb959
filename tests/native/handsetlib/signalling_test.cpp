/*
 * Runs quorvex::performSignal and ackCycle against a fake bus, a fake lock and a virtual clock,
 * comparing the logged bus events and the elapsed virtual time with the expected transaction. A
 * signal takes the lock with a 2000 ms timeout, raises the start pins, waits its settle time,
 * writes its value to word 32, strobes and lowers the pins, holds the lock, unlocks and then waits
 * an after time. An ack takes the lock for up to 3000 ms and writes only when the word it reads is
 * not 0x0200.
 */
#include "fake_chip.h"

#include <handsetlib/core/signalling.h>

#include <gtest/gtest.h>

using namespace testing_support;
using quorvex::Pins;
using E = BusEvent;

namespace {

// Members are built in declaration order, so the clock must come before the log, and the log
// before the bus and lock that keep references to them.
struct Rig {
    VirtualClock clock;
    EventLog log{clock};
    FakeBus bus{log};
    FakeLock lock{log, clock};
};

// For example, start 0, settle 15 and hold 30 give a lock at 0, pins raised at 0, the write and
// both pin changes at 15, and the unlock at 45.
std::vector<BusEvent> handshake(double start, int value, int settle, int hold)
{
    const double w = start + settle;
    return {{E::Lock, start, 2000},
            {E::Pins, start, static_cast<int>(Pins::Start)},
            {E::Write, w, 32, value},
            {E::Pins, w, static_cast<int>(Pins::Strobe)},
            {E::Pins, w, static_cast<int>(Pins::Low)},
            {E::Unlock, w + hold}};
}

} // namespace

TEST(Signalling, RequestsWriteTheirValuesWithTheirTimings)
{
    struct Row {
        const char* name;
        quorvex::Signal signal;
        int value, settle, hold, after;
    };
    // The buzzer value depends only on the low byte: 256 gives 0x10 like 0, and 0x1FF gives 0x11
    // like 1. Each LED2 value is its LED value plus 0x08, and LED2 pattern 4 holds for 20 ms
    // instead of 30.
    const Row rows[] = {
        {"buzzer 1", quorvex::buzzerSignal(1), 0x11, 15, 30, 100},
        {"buzzer 0", quorvex::buzzerSignal(0), 0x10, 15, 30, 100},
        {"buzzer 256 (low byte zero)", quorvex::buzzerSignal(256), 0x10, 15, 30, 100},
        {"buzzer 0x1FF", quorvex::buzzerSignal(0x1FF), 0x11, 15, 30, 100},
        {"LED 1", quorvex::ledSignal(1), 0x21, 10, 30, 70},
        {"LED 2", quorvex::ledSignal(2), 0x20, 10, 30, 70},
        {"LED 3", quorvex::ledSignal(3), 0x23, 10, 30, 70},
        {"LED 4", quorvex::ledSignal(4), 0x22, 10, 30, 70},
        {"LED2 1", quorvex::led2Signal(1), 0x29, 20, 30, 70},
        {"LED2 2", quorvex::led2Signal(2), 0x28, 20, 30, 70},
        {"LED2 3", quorvex::led2Signal(3), 0x2B, 20, 30, 70},
        {"LED2 4", quorvex::led2Signal(4), 0x2A, 20, 20, 70},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        quorvex::performSignal(rig.bus, rig.clock, rig.lock, row.signal);
        EXPECT_EQ(rig.log.events, handshake(0, row.value, row.settle, row.hold));
        // The clock ends after settle, hold and after time, for example 15 + 30 + 100 = 145 ms for
        // a buzzer.
        EXPECT_EQ(rig.clock.nowMs(), row.settle + row.hold + row.after);
    }
}

TEST(Signalling, PatternsOutsideOneToFourOnlyDelay)
{
    // 256 is included because LED patterns, unlike the buzzer value, are not reduced to their low
    // byte.
    for (int pattern : {0, 5, -1, 256}) {
        SCOPED_TRACE(pattern);
        for (auto signal : {quorvex::ledSignal(pattern), quorvex::led2Signal(pattern)}) {
            Rig rig;
            quorvex::performSignal(rig.bus, rig.clock, rig.lock, signal);
            // The lock is taken briefly, no pin is touched, the caller waits 70 ms.
            EXPECT_EQ(rig.log.events, (std::vector<BusEvent>{{E::Lock, 0, 2000}, {E::Unlock, 0}}));
            EXPECT_EQ(rig.clock.nowMs(), 70);
        }
    }
}

TEST(Signalling, RequestWithoutTheLockDrivesNoPin)
{
    Rig rig;
    rig.lock.available = false;
    quorvex::performSignal(rig.bus, rig.clock, rig.lock, quorvex::buzzerSignal(1));
    EXPECT_TRUE(rig.log.events.empty());
    EXPECT_EQ(rig.lock.lastTimeout, 2000u);
    // The fake lock consumes the whole 2000 ms timeout without logging anything, and the 100 ms
    // after time still follows.
    EXPECT_EQ(rig.clock.nowMs(), 2000 + 100); // the whole wait, then the after time
}

// ackCycle reads word 32 at 30 ms and, unless the read gave 0x0200, writes 0x0200 back; the
// strobe, the low pins and the unlock all come at 45 ms.
TEST(Signalling, AckCycle)
{
    const int start = static_cast<int>(Pins::Start), strobe = static_cast<int>(Pins::Strobe),
              low = static_cast<int>(Pins::Low);
    struct Row {
        const char* name;
        int word; // -1: the read fails
        quorvex::AckOutcome outcome;
        bool writes;
    };
    const Row rows[] = {
        {"word already 0x0200", 0x0200, quorvex::AckOutcome::Confirmed, false},
        {"word holds a command", 0x0011, quorvex::AckOutcome::Rewritten, true},
        {"read fails", -1, quorvex::AckOutcome::Rewritten, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        // The single scripted read result is the word value, or -1 to make the read fail.
        rig.bus.readResults = {row.word};
        EXPECT_EQ(quorvex::ackCycle(rig.bus, rig.clock, rig.lock), row.outcome);
        std::vector<BusEvent> expected = {{E::Lock, 0, 3000}, {E::Pins, 0, start}, {E::Read, 30, 32, row.word}};
        if (row.writes)
            expected.push_back({E::Write, 30, 32, 0x0200});
        expected.insert(expected.end(), {{E::Pins, 45, strobe}, {E::Pins, 45, low}, {E::Unlock, 45}});
        EXPECT_EQ(rig.log.events, expected);
    }
}

TEST(Signalling, AckCycleWithoutTheLockIsSkipped)
{
    Rig rig;
    rig.lock.available = false;
    EXPECT_EQ(quorvex::ackCycle(rig.bus, rig.clock, rig.lock), quorvex::AckOutcome::Skipped);
    EXPECT_TRUE(rig.log.events.empty());
    EXPECT_EQ(rig.lock.lastTimeout, 3000u);
}
