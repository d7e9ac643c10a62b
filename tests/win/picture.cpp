/*
 * Copies a window's pixels from the screen through GDI and writes them as an RGB PNG, with an
 * encoder that needs no image library. saveWindowPicture lets pending paints finish, has
 * grabPixels read the rectangle, turns the pixels into byte rows and hands them to png, which
 * builds the whole file in memory before anything is written. An empty pixel vector is how
 * grabPixels reports failure.
 */
#include "win/picture.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace wintest {

namespace {

// Table-driven CRC-32 as PNG uses it. The value is inverted on entry and on return, so passing an
// earlier result as `crc` continues that checksum over more data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static std::uint32_t table[256];
    // Initialising this static fills the table once, on the first call.
    static const bool made = [] {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)made;
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG and the zlib checksum need: 0x01020304 is appended as 1, 2,
// 3, 4.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
    // The length counts the data alone, whereas the checksum below covers the four type letters as
    // well.
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

// A PNG of 8-bit RGB rows, kept in stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> png(int width, int height, const std::vector<std::uint8_t>& rgbRows) {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(out, "IHDR", header);
    std::vector<std::uint8_t> z{0x78, 0x01};
    // Adler-32 of the uncompressed bytes, which ends the zlib stream. Both sums stay below 65521,
    // so they fit the two halves of one 32-bit value.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : rgbRows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465.
    // The `at == 0` case still writes one empty final block when there are no rows.
    for (std::size_t at = 0; at < rgbRows.size() || at == 0;) {
        const std::size_t size = std::min<std::size_t>(65535, rgbRows.size() - at);
        const bool last = at + size >= rgbRows.size();
        z.push_back(last ? 1 : 0);
        // The size goes low byte first, followed by its complement: 4465 (0x1171) gives 71 11 8E
        // EE.
        z.push_back(static_cast<std::uint8_t>(size & 0xFF));
        z.push_back(static_cast<std::uint8_t>(size >> 8));
        z.push_back(static_cast<std::uint8_t>(~size & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~size >> 8) & 0xFF));
        z.insert(z.end(), rgbRows.begin() + static_cast<std::ptrdiff_t>(at),
                 rgbRows.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        if (last) break;
    }
    put32(z, (b << 16) | a);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace

std::vector<std::uint32_t> grabPixels(HDC source, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so the first pixel in memory is the top left
    // one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY) != FALSE;
    // GDI may batch drawing calls, so the copy has to be finished before the bitmap's memory is
    // read directly.
    GdiFlush();
    std::vector<std::uint32_t> pixels;
    if (copied && bits) {
        const auto* at = static_cast<const std::uint32_t*>(bits);
        // Rows of 32-bit pixels have no padding, so the picture is one unbroken run. It is copied
        // out because `bits` goes away with the bitmap.
        pixels.assign(at, at + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::uint32_t& pixel : pixels)
            pixel &= 0xFFFFFF;
    }
    // The bitmap has to be out of the device context before it can be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return pixels;
}

bool saveWindowPicture(HWND window, const std::string& path) {
    // The paints the window and its controls still owe (a window grown to its full size, a
    // list just filled) done first, and a moment for the desktop to show them.
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(200);
    RECT place{};
    if (!GetWindowRect(window, &place)) return false;
    const int width = place.right - place.left, height = place.bottom - place.top;
    // The whole screen's context shares its coordinates with GetWindowRect, and it includes the
    // window's frame.
    HDC screen = GetDC(nullptr);
    const std::vector<std::uint32_t> pixels =
        grabPixels(screen, place.left, place.top, width, height);
    ReleaseDC(nullptr, screen);
    if (pixels.empty()) return false;
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        // Each PNG row starts with a filter byte, 0 for unfiltered, hence the `+ 1` above: a row 2
        // pixels wide takes 7 bytes.
        rows.push_back(0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * width + x];
            rows.push_back(static_cast<std::uint8_t>(pixel >> 16));
            rows.push_back(static_cast<std::uint8_t>(pixel >> 8));
            rows.push_back(static_cast<std::uint8_t>(pixel));
        }
    }
    const std::vector<std::uint8_t> file = png(width, height, rows);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    // A failed open also ends here as false, since the write does nothing on a failed stream.
    return static_cast<bool>(out);
}

}  // namespace wintest
