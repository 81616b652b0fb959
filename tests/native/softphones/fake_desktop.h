/*
 * A fake desktop that implements the window system, input, poller host and clock interfaces over a
 * table of FakeWindow entries. A window handle is its index in that table, cast to a pointer, and
 * index 0 is reserved for null. Each action is appended as text to log, and the counters record
 * class and image reads and the walks that ended. FakeScanWindowMutex counts attempts, holders and
 * acquisitions, and fails a wait when busy or when the attempt's number is listed in refused.
 */
#pragma once
// A desktop of named fake windows that records, in order, every key event,
// message, activation, show/hide, pause and handset call the logic makes.

#include "virtual_clock.h"

#include <softphones/core/softphone_adapters.h>
#include <softphones/core/softphone_discovery.h>
#include <softphones/core/softphone_injection.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

using softphones::Window;
using Log = std::vector<std::string>;

struct FakeWindow {
    // The class defaults to "Button", so children added without a class are button controls.
    FakeWindow(std::string n, std::string t = "", std::string c = "Button")
        : name(std::move(n)), title(std::move(t)), className(std::move(c))
    {
    }

    std::string name; // how the log names it
    std::string title;
    std::string className;
    int id = 0;
    std::optional<std::string> image; // none: the process cannot be read
    bool visible = true;
    bool iconic = false;
    // Handles in the order they were added, which is the order descendants() returns them.
    std::vector<Window> children;
};

class FakeDesktop final : public softphones::WindowSystem,
                          public softphones::Input,
                          public softphones::PollerHost,
                          public platform::Clock {
public:
    Log log;
    std::vector<Window> topLevel;
    std::int16_t hashKey = 0x0133; // Shift + 3, as on a US layout
    std::int32_t selected = 0;
    std::vector<std::int32_t> selections; // if set, read one by one, then selected
    int imageReads = 0;
    int classReads = 0;
    int walksEnded = 0;
    bool throwOnEnumerate = false;

    // Reserving index 0 means add() never hands out a handle equal to nullptr.
    FakeDesktop() { windows_.emplace_back("null"); } // id 0 is null

    // The parent must already exist, because at() goes through vector::at and throws on an unknown
    // handle. The first window added gets handle 1.
    Window add(FakeWindow w, Window parent = nullptr)
    {
        windows_.push_back(std::move(w));
        Window handle = reinterpret_cast<Window>(windows_.size() - 1);
        if (parent)
            at(parent).children.push_back(handle);
        return handle;
    }
    // A null handle maps to the placeholder entry at index 0.
    FakeWindow& at(Window w) { return windows_.at(reinterpret_cast<std::uintptr_t>(w)); }
    std::string name(Window w) { return w ? at(w).name : "null"; }

    softphones::Desktop desktop() { return {*this, *this, *this}; }

    // WindowSystem
    std::vector<Window> topLevelWindows() override
    {
        // Lets a test make a whole cycle fail at its first step.
        if (throwOnEnumerate)
            throw std::runtime_error("enumeration failed");
        return topLevel;
    }
    // Depth-first, each child followed by its own descendants. For example, a panel comes before
    // its keys, and the keys come before the panel's later siblings.
    std::vector<Window> descendants(Window parent) override
    {
        std::vector<Window> all;
        for (Window c : at(parent).children) {
            all.push_back(c);
            for (Window g : descendants(c))
                all.push_back(g);
        }
        return all;
    }
    std::string title(Window w) override { return at(w).title; }
    std::string className(Window w) override
    {
        // Counted so tests can prove that class names are read only for candidate windows.
        ++classReads;
        return at(w).className;
    }
    int controlId(Window w) override { return at(w).id; }
    std::string imageName(Window w) override
    {
        ++imageReads;
        // A window without an image reports an empty name.
        return at(w).image.value_or("");
    }
    void discoveryWalkEnded() override { ++walksEnded; }
    // A null handle is neither visible nor minimised.
    bool isVisible(Window w) override { return w && at(w).visible; }
    bool isIconic(Window w) override { return w && at(w).iconic; }
    void show(Window w, softphones::ShowCommand command) override
    {
        // Any command other than Show logs as "hide" and marks the window hidden.
        const bool shown = command == softphones::ShowCommand::Show;
        log.push_back("show " + name(w) + (shown ? " show" : " hide"));
        if (w)
            at(w).visible = shown;
    }
    void setForeground(Window w) override { log.push_back("foreground " + name(w)); }
    void setActive(Window w) override { log.push_back("active " + name(w)); }
    void sendMessage(Window w, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        char text[64];
        // The message is logged as four hex digits, wParam as unsigned and lParam as a signed int,
        // which keeps log lines comparable as strings.
        std::snprintf(text, sizeof text, " %04X %u %d", static_cast<unsigned>(message), static_cast<unsigned>(wParam),
                      static_cast<int>(lParam));
        log.push_back("send " + name(w) + text);
    }
    void setText(Window w, const std::string& text) override { log.push_back("settext " + name(w) + " '" + text + "'"); }

    // Input
    void keyEvent(std::uint8_t virtualKey, std::uint8_t scanCode, bool up) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "key %02X %02X %s", virtualKey, scanCode, up ? "up" : "down");
        log.push_back(text);
    }
    std::int16_t keyForChar(char c) override
    {
        // Only '#', 'H' and 'A' have keys; any other character reports -1.
        switch (c) {
        case '#': return hashKey;
        case 'H': return 0x0148;
        case 'A': return 0x0141;
        default: return -1;
        }
    }
    std::uint32_t mapVirtualKey(std::uint32_t code, std::uint32_t mapType) override
    {
        return code == 0x23 && mapType == 0 ? 0x4F : 0; // End's scan code
    }

    // PollerHost
    std::int32_t selectedSoftphone() override
    {
        if (!selections.empty()) {
            const std::int32_t s = selections.front();
            selections.erase(selections.begin());
            return s;
        }
        return selected;
    }
    void setStatusLine(const std::string& text) override { log.push_back("status " + text); }
    void searchSkypeNumberField(Window w) override { log.push_back("skype field search " + name(w)); }
    void turnOnBuzzer(int on) override { log.push_back("buzzer " + std::to_string(on)); }
    void flashLedPattern(int pattern) override { log.push_back("led " + std::to_string(pattern)); }

    // Clock
    double nowMs() override { return clock.nowMs(); }
    // Logs the pause and advances the virtual clock, so nowMs() grows by exactly the total of all
    // pauses.
    void sleepMs(std::uint32_t ms) override
    {
        log.push_back("pause " + std::to_string(ms));
        clock.sleepMs(ms);
    }

    VirtualClock clock;

private:
    // Index equals handle; entries are never removed, so handles stay valid after topLevel is
    // cleared.
    std::vector<FakeWindow> windows_;
};

// A scan-window mutex that counts its owners and can be made to time out,
// always (busy) or at chosen attempts.
class FakeScanWindowMutex final : public softphones::ScanWindowMutex {
public:
    // attempts is raised before the check, so refused counts from 1. A refused wait changes
    // neither held nor acquisitions.
    bool acquire(std::uint32_t timeoutMs) override
    {
        lastTimeoutMs = timeoutMs;
        ++attempts;
        if (busy || std::find(refused.begin(), refused.end(), attempts) != refused.end())
            return false;
        ++held;
        ++acquisitions;
        return true;
    }
    // Each successful acquire must be paired with one release; tests check that held returns to 0.
    void release() override { --held; }

    bool busy = false;
    std::vector<int> refused; // attempt numbers, counted from 1, whose wait runs out
    int attempts = 0;
    int held = 0;
    int acquisitions = 0;
    std::uint32_t lastTimeoutMs = 0;
};

} // namespace testing_support
