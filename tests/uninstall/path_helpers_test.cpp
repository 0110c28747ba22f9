#include "uninstall/path_helpers.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/uninstall/fake_file_system.h"

namespace rk::uninstall {
namespace {

struct FindLastCase {
  std::int32_t start;
  const wchar_t* text;
  const wchar_t* sought;
  std::int32_t want;
};

TEST(FindLastTest, FindsTheLastOccurrenceEndingAtOrBeforeTheStart) {
  const FindLastCase cases[] = {
      {-1, L"c:\\games\\abc", L"\\", 9},
      {0, L"c:\\games\\abc", L"\\", 9},
      {8, L"c:\\games\\abc", L"\\", 3},
      {9, L"c:\\games\\abc", L"\\", 9},  // an occurrence ending exactly at the start counts
      {2, L"c:\\games\\abc", L"\\", 0},
      {-1, L"aBcAbC", L"bc", 5},  // letter case does not matter
      {5, L"aBcAbC", L"bc", 2},
      {-1, L"abc", L"abcd", 0},  // sought text longer than the text
      {-1, L"abc", L"x", 0},
      {-1, L"", L"\\", 0},
      {100, L"a\\b", L"\\", 2},  // a start beyond the end needs no clamping
      {INT_MAX, L"a\\b", L"\\", 2},
      {-1, L"abc", L"", 4},  // an empty piece matches at the first candidate
      {2, L"abc", L"", 3},
      {7, L"abc", L"", 8},
      {-1, L"", L"", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindLast(c.start, c.text, c.sought), c.want)
        << "start " << c.start << " text '" << ::testing::PrintToString(std::wstring(c.text))
        << "' sought " << ::testing::PrintToString(std::wstring(c.sought));
  }
}

TEST(PathExistsTest, AppliesTheRootAndTrailingBackslashRulesBeforeProbing) {
  test_support::FakeFileSystem fs;
  fs.AddFolder(L"C:");
  fs.AddFolder(L"C:\\fam");
  fs.AddFile(L"C:\\fam\\hidden.txt", kAttrHidden | kAttrSystem);
  fs.AddFolder(L"\\rooted");
  fs.AddFolder(L"\\\\server\\share");
  const struct {
    const wchar_t* path;
    TruthValue want;
  } cases[] = {
      {L"", kFalse},
      {L"C:\\fam", kTrue},
      {L"c:\\FAM", kTrue},
      {L"C:\\fam\\", kTrue},            // one trailing backslash is dropped
      {L"C:\\fam\\\\", kFalse},         // the second stays, and the probe refuses it
      {L"C:\\fam\\hidden.txt", kTrue},  // hidden and system entries are present
      {L"C:\\fam\\missing", kFalse},
      {L"\\rooted", kFalse},  // rooted on the current drive: refused without a probe
      {L"\\", kFalse},
      {L"\\\\server\\share", kTrue},  // a network path goes on to the probe
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathExists(fs, c.path), c.want) << ::testing::PrintToString(std::wstring(c.path));
  }
}

}  // namespace
}  // namespace rk::uninstall
