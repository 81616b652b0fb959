#pragma once
// Pixels of a window's client area as the X server shows them, for tests that
// look at what a window draws.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wine_tests {

struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, rows top down

    std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // How many different colours the rectangle (clipped to the capture) holds.
    size_t colours(const RECT& r) const;
    // True when some pixel of the rectangle differs between the two captures.
    bool differs(const Capture& other, const RECT& r) const;
    bool saveBmp(const std::string& path) const;
};

// Copies the window's client area from the screen; empty when it cannot.
Capture captureClient(HWND hwnd);

} // namespace wine_tests
