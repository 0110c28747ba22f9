// The fonts a tool tip's text is set in: each character in the first of fontconfig's sans-serif
// faces that has it, as desktops fall back from one font to the next. fontconfig is opened when
// a tip is first shown, not linked, so that a start without a window does not load it.
#pragma once

#include <string>
#include <vector>

namespace rk::tools {

// A piece of the text and the font file it is set in.
struct TextRun {
  std::string utf8;
  std::string font_file;
};

// `utf8` in runs of characters that one font has, each character in the first font of
// fontconfig's order (closest to a plain sans-serif face) that has it; a character no font has
// goes with its neighbours, and `missing` (may be null) counts them. One run in `fallback` where
// fontconfig cannot be loaded or knows no font.
std::vector<TextRun> ToolTipRuns(const std::string& utf8, const std::string& fallback,
                                 int* missing = nullptr);

}  // namespace rk::tools
