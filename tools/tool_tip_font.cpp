#include "tools/tool_tip_font.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "tools/library_functions.h"

namespace rk::tools {
namespace {

#define RK_FC_FUNCTIONS(F) \
  F(FcInit)                \
  F(FcNameParse)           \
  F(FcCharSetCreate)       \
  F(FcCharSetAddChar)      \
  F(FcCharSetDestroy)      \
  F(FcCharSetHasChar)      \
  F(FcPatternAddCharSet)   \
  F(FcConfigSubstitute)    \
  F(FcDefaultSubstitute)   \
  F(FcFontSort)            \
  F(FcFontSetDestroy)      \
  F(FcPatternDestroy)      \
  F(FcPatternGetString)    \
  F(FcPatternGetCharSet)
struct Fontconfig {
  RK_FC_FUNCTIONS(RK_FUNCTION_POINTER)
};

// fontconfig, opened and initialised once; null where it cannot be.
const Fontconfig* OpenFontconfig() {
  static const Fontconfig* const opened = []() -> const Fontconfig* {
    void* library = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Fontconfig table;
    bool found = true;
    RK_FC_FUNCTIONS(RK_FIND_FUNCTION)
    if (!found || !table.FcInit()) return nullptr;
    return &table;
  }();
  return opened;
}

// The character of UTF-8 text that starts at byte `at`, and its `length` in bytes; a byte that
// starts no valid character stands for itself.
char32_t NextCharacter(const std::string& utf8, std::size_t at, std::size_t* length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const unsigned char lead = byte(at);
  const std::size_t n = lead < 0x80                   ? 1
                        : lead >= 0xC2 && lead < 0xE0 ? 2
                        : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5 ? 4
                                                      : 0;
  char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
  bool valid = n != 0 && at + n <= utf8.size();
  for (std::size_t k = 1; valid && k < n; ++k) {
    valid = (byte(at + k) & 0xC0) == 0x80;
    c = (c << 6) | (byte(at + k) & 0x3F);
  }
  *length = valid ? n : 1;
  return valid ? c : lead;
}

}  // namespace

std::vector<TextRun> ToolTipRuns(const std::string& utf8, const std::string& fallback,
                                 int* missing) {
  if (missing) *missing = 0;
  const std::vector<TextRun> whole = {{utf8, fallback}};
  const Fontconfig* fc = OpenFontconfig();
  if (!fc || utf8.empty()) return whole;
  std::u32string wanted;  // the text's printable characters, each once
  for (std::size_t at = 0, length = 0; at < utf8.size(); at += length) {
    const char32_t c = NextCharacter(utf8, at, &length);
    if (c >= 0x20) wanted += c;
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

  const std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(
      fc->FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")), fc->FcPatternDestroy);
  const std::unique_ptr<FcCharSet, void (*)(FcCharSet*)> characters(fc->FcCharSetCreate(),
                                                                    fc->FcCharSetDestroy);
  if (!pattern || !characters) return whole;
  for (const char32_t c : wanted) fc->FcCharSetAddChar(characters.get(), c);
  fc->FcPatternAddCharSet(pattern.get(), FC_CHARSET, characters.get());
  fc->FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  fc->FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const std::unique_ptr<FcFontSet, void (*)(FcFontSet*)> fonts(
      fc->FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result), fc->FcFontSetDestroy);
  if (!fonts || fonts->nfont == 0) return whole;

  // The font file each character is set in: the first in fontconfig's order that has it.
  const auto font_of = [&](char32_t c) -> std::optional<std::string> {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8* file = nullptr;
      FcCharSet* has = nullptr;
      if (fc->FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
          fc->FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch &&
          fc->FcCharSetHasChar(has, c)) {
        return std::string(reinterpret_cast<const char*>(file));
      }
    }
    return std::nullopt;
  };
  std::vector<TextRun> runs;
  for (std::size_t at = 0, length = 0; at < utf8.size(); at += length) {
    const char32_t c = NextCharacter(utf8, at, &length);
    std::optional<std::string> file = c < 0x20 ? std::nullopt : font_of(c);
    if (!file && c >= 0x20 && missing) ++*missing;
    if (!file) file = runs.empty() ? fallback : runs.back().font_file;
    if (runs.empty() || runs.back().font_file != *file) runs.push_back({"", *file});
    runs.back().utf8 += utf8.substr(at, length);
  }
  return runs;
}

}  // namespace rk::tools
