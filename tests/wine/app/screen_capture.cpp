/*
 * Compares and saves captures of a window's client area. captureClient copies the client rectangle
 * from the screen DC into a 32-bit top-down DIB section and keeps its pixels with the top byte
 * cleared. The Capture methods then count colours, compare two captures over a rectangle clipped
 * to the capture, or write the pixels out as a BMP file.
 */
#include "screen_capture.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace wine_tests {

namespace {

// Clips r to [0,width) x [0,height). A rectangle wholly outside comes back with right <= left or
// bottom <= top, so loops over it do nothing. For example, {-5,-5,10,10} in a 4x4 capture gives
// {0,0,4,4}.
RECT clipped(const RECT& r, int width, int height)
{
    return {std::max(0L, static_cast<LONG>(r.left)), std::max(0L, static_cast<LONG>(r.top)),
            std::min(static_cast<LONG>(width), static_cast<LONG>(r.right)),
            std::min(static_cast<LONG>(height), static_cast<LONG>(r.bottom))};
}

} // namespace

size_t Capture::colours(const RECT& r) const
{
    const RECT c = clipped(r, width, height);
    // An empty capture or an empty clipped rectangle gives 0.
    std::set<std::uint32_t> seen;
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x)
            seen.insert(at(x, y));
    return seen.size();
}

bool Capture::differs(const Capture& other, const RECT& r) const
{
    // Captures of different sizes count as different without looking at pixels. Otherwise only the
    // clipped rectangle is compared, so an empty rectangle gives false.
    if (other.width != width || other.height != height)
        return true;
    const RECT c = clipped(r, width, height);
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x)
            if (at(x, y) != other.at(x, y))
                return true;
    return false;
}

bool Capture::saveBmp(const std::string& path) const
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Four bytes per pixel, so 100x50 gives 20000 image bytes; at 32 bits per pixel the rows need
    // no padding.
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(pixels.size() * 4);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageBytes;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = -height; // top down
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    info.biSizeImage = imageBytes;
    const bool ok = std::fwrite(&file, sizeof(file), 1, f) == 1 && std::fwrite(&info, sizeof(info), 1, f) == 1 &&
                    std::fwrite(pixels.data(), 4, pixels.size(), f) == pixels.size();
    // The file is closed even when a write failed; the result is true only when all three writes
    // and the close succeeded.
    return std::fclose(f) == 0 && ok;
}

Capture captureClient(HWND hwnd)
{
    Capture c;
    RECT client{};
    POINT origin{0, 0};
    // The client rectangle's left and top are 0, so right and bottom are its size, and
    // ClientToScreen of (0,0) gives the screen point to copy from.
    if (!::GetClientRect(hwnd, &client) || !::ClientToScreen(hwnd, &origin))
        return c;
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0)
        return c;
    HDC screen = ::GetDC(nullptr);
    if (!screen)
        return c;
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // Uses the same top-down 32-bit layout that saveBmp writes, so the pixels go to a file
    // unchanged.
    HBITMAP dib = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory && dib) {
        HGDIOBJ old = ::SelectObject(memory, dib);
        // GdiFlush makes sure the blit has reached the DIB's memory before it is read through
        // bits.
        if (::BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
            ::GdiFlush();
            const auto* p = static_cast<const std::uint32_t*>(bits);
            c.width = width;
            c.height = height;
            c.pixels.assign(p, p + static_cast<size_t>(width) * height);
            // The top byte is cleared so that pixels compare by colour alone, in 0x00RRGGBB form.
            for (auto& px : c.pixels)
                px &= 0x00FFFFFF;
        }
        ::SelectObject(memory, old);
    }
    // On any failure the capture keeps width 0, which callers test for.
    if (dib)
        ::DeleteObject(dib);
    if (memory)
        ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return c;
}

} // namespace wine_tests
