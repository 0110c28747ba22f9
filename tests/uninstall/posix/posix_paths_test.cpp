#include "uninstall/posix/posix_paths.h"

#include <gtest/gtest.h>

#include <clocale>

#include "tests/uninstall/temp_tree.h"

namespace rk::uninstall::posix {
namespace {

TEST(PosixPathsTest, MapsTextsToNativePaths) {
  const struct {
    const wchar_t* text;
    std::optional<std::string> want;
  } cases[] = {
      {L"Z:\\tmp\\fam", "/tmp/fam"},
      {L"z:\\", "/"},
      {L"Z:", "/"},
      {L"Z:\\tmp\\\\Common Files", "/tmp//Common Files"},  // the kernel reads "//" as one
      {L"rel\\a", "rel/a"},
      {L"C:\\games", std::nullopt},
      {L"\\\\server\\share", std::nullopt},
      {L"Z:\\caf\u00e9", "/caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NativePath(c.text), c.want) << ::testing::PrintToString(std::wstring(c.text));
  }
  EXPECT_EQ(TextPath("/tmp/fam"), L"Z:\\tmp\\fam");
  EXPECT_EQ(TextPath("/"), L"Z:\\");
}

TEST(PosixPathsTest, EveryNativeNameSurvivesTheRoundTrip) {
  for (const std::string name : {"plain", "caf\xc3\xa9", "\xf0\x9f\x8e\xae", "bad\xff\xfe",
                                 "overlong\xc0\xaf", "surrogate\xed\xa0\x80", "cut\xe2\x82"}) {
    EXPECT_EQ(ToNative(FromNative(name)), name);
  }
  EXPECT_EQ(FromNative("caf\xc3\xa9"), L"caf\u00e9");
}

TEST(PosixPathsTest, MatchesListingPatternsWithoutRegardToCase) {
  EXPECT_TRUE(MatchesPattern(L"noext", L"*.*"));
  EXPECT_TRUE(MatchesPattern(L"noext", L"*"));
  EXPECT_TRUE(MatchesPattern(L"noext", L""));
  EXPECT_TRUE(MatchesPattern(L"Read.ME", L"*.me"));
  EXPECT_TRUE(MatchesPattern(L"abc", L"a?c"));
  EXPECT_FALSE(MatchesPattern(L"abc", L"a?d"));
  EXPECT_FALSE(MatchesPattern(L"abc", L"*.txt"));
}

TEST(PosixPathsTest, ResolvesEachComponentWithoutRegardToCase) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  test_support::TempTree tree;
  tree.Build({"Fam/Common Files/Fonts/A.fnt", "Fam/CAF\xc3\x89/", "Fam/exact/", "Fam/EXACT/"});
  const std::string root = tree.root().string();
  EXPECT_EQ(ResolveCaseInsensitive(root + "/fam/common files/fonts/a.FNT"),
            root + "/Fam/Common Files/Fonts/A.fnt");
  EXPECT_EQ(ResolveCaseInsensitive(root + "/fam/caf\xc3\xa9"), root + "/Fam/CAF\xc3\x89");
  EXPECT_EQ(ResolveCaseInsensitive(root + "/Fam/EXACT"), root + "/Fam/EXACT");  // exact first
  EXPECT_EQ(ResolveCaseInsensitive(root + "/fam/missing/x"), root + "/Fam/missing/x");
  EXPECT_EQ(ResolveCaseInsensitive(root + "/fam/"), root + "/Fam/");
}

}  // namespace
}  // namespace rk::uninstall::posix
