// The canvas's mouse pointer: a hand with the index finger raised, 32 x 32 in two colours plus
// transparency ('#' black outline, '.' white fill, ' ' transparent), hot spot at the fingertip.
#pragma once

#include <array>
#include <string_view>

namespace rk::control {

inline constexpr int kHandCursorSize = 32;
inline constexpr int kHandCursorHotSpotX = 12;
inline constexpr int kHandCursorHotSpotY = 9;

inline constexpr std::array<std::string_view, kHandCursorSize> kHandCursorRows = {
    "                                ", "                                ",
    "                                ", "                                ",
    "                                ", "                                ",
    "                                ", "                                ",
    "           ##                   ", "          #..#                  ",
    "          #..#                  ", "          #..#                  ",
    "          #..#                  ", "          #..###                ",
    "          #..#..###             ", "          #..#..#..##           ",
    "       ## #..#..#..#.#          ", "      #..##........#..#         ",
    "      #...#...........#         ", "       #..............#         ",
    "        #.............#         ", "        #............#          ",
    "         #...........#          ", "         #..........#           ",
    "          #.........#           ", "          #.........#           ",
    "          ###########           ", "                                ",
    "                                ", "                                ",
    "                                ", "                                ",
};

}  // namespace rk::control
