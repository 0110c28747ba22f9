// The picture a host's toolbox shows for the control: 16 x 15 pixels, 4 bits per pixel, with the
// platform's standard 16-colour palette.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rk::com {

inline constexpr int kToolboxBitmapWidth = 16;
inline constexpr int kToolboxBitmapHeight = 15;
inline constexpr std::uint16_t kToolboxBitmapResourceId = 30000;

// One character per palette index, in palette order:
//   k black, r maroon, g green, o olive, n navy, p purple, t teal, s silver,
//   d grey, R red, G lime, Y yellow, B blue, M fuchsia, C aqua, W white.
inline constexpr std::string_view kToolboxPaletteKeys = "krgonptsdRGYBMCW";

// 0x00RRGGBB, in the same order.
inline constexpr std::array<std::uint32_t, 16> kStandardPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// A small grey window with a blue title bar, crossed by a yellow pencil. Top row first.
// clang-format off
inline constexpr std::array<std::string_view, kToolboxBitmapHeight> kToolboxBitmapRows = {
    "ssssssssssssssRR",
    "kkkkkkkkkkkkkYYs",
    "knnnnnnnnnnnYYss",
    "knnnnnnnnnnYYkss",
    "kdddddddddYYdkss",
    "kddddddddYYddkss",
    "kdddddddYYdddkss",
    "kddddddYYddddkss",
    "kdddddYYdddddkss",
    "kddddYYddddddkss",
    "kdddoodddddddkss",
    "kddooddddddddkss",
    "kdoodddddddddkss",
    "kkdddddddddddkss",
    "kkkkkkkkkkkkkkss",
};
// clang-format on

// The picture as a bitmap resource holds it: a 40-byte BITMAPINFOHEADER, 16 RGBQUAD palette
// entries, then the rows bottom-up, each padded to 4 bytes, two pixels a byte (high nibble first).
std::vector<std::uint8_t> ToolboxBitmapResource();

// The same picture as a .bmp file: a 14-byte BITMAPFILEHEADER in front of the resource bytes.
std::vector<std::uint8_t> ToolboxBitmapFile();

}  // namespace rk::com
