#include "uninstall/cleanup_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>

#include "tests/uninstall/fake_file_system.h"

namespace rk::uninstall {
namespace {

// A family folder C:\fam whose game "Game" runs the uninstaller; each case adds entries to it.
struct RunCase {
  const char* name;
  std::vector<Text> folders;  // below C:\fam
  std::vector<Text> files;
  bool want_removed;  // "Common Files" and "macros.txt" gone
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class CleanupRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(CleanupRun, RemovesTheSharedFilesOnlyForTheLastGame) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const RunCase& c = GetParam();
  test_support::FakeFileSystem fs;
  fs.app_folder = L"C:\\Fam\\Game";
  for (const wchar_t* folder : {L"C:", L"C:\\Fam", L"C:\\Fam\\Game", L"C:\\Fam\\Common Files",
                                L"C:\\Fam\\Common Files\\fonts"}) {
    fs.AddFolder(folder);
  }
  fs.AddFile(L"C:\\Fam\\Common Files\\fonts\\a.fnt");
  fs.AddFile(L"C:\\Fam\\macros.txt");
  for (const Text& folder : c.folders) fs.AddFolder(L"C:\\Fam\\" + folder);
  for (const Text& file : c.files) fs.AddFile(L"C:\\Fam\\" + file);

  frmUninstall form(fs);
  form.Form_Load();
  EXPECT_FALSE(form.IsLoaded());
  EXPECT_EQ(fs.Has(L"C:\\Fam\\Common Files"), !c.want_removed);
  EXPECT_EQ(fs.Has(L"C:\\Fam\\macros.txt"), !c.want_removed);
  EXPECT_TRUE(fs.Has(L"C:\\Fam\\Game"));
}

INSTANTIATE_TEST_SUITE_P(
    Families, CleanupRun,
    ::testing::Values(
        RunCase{"OnlyOwnGame", {}, {}, true},
        RunCase{"SkinsAndPlainFiles", {L"skins"}, {L"readme.txt", L"Other Game"}, true},
        RunCase{"AnotherGame", {L"Other Game"}, {}, false},
        RunCase{"AnotherGameAmongManyEntries", {L"skins", L"aaa", L"zzz"}, {L"b.txt"}, false},
        RunCase{"DotFolderIsNoGame", {L".cache", L"..."}, {}, true},
        RunCase{"LetterCaseDoesNotMatter", {L"SKINS", L"Common FILES"}, {}, true},
        // Upper-cased unit by unit as Windows compares names, none of these is "skins" or
        // "common files": U+0130, U+212A (Kelvin sign), U+0131 (dotless i), U+017F (long s).
        RunCase{"CapitalIWithDotIsAnotherGame", {L"SK\u0130NS"}, {}, false},
        RunCase{"KelvinSignIsAnotherGame", {L"S\u212AINS"}, {}, false},
        RunCase{"CapitalIWithDotInCommonFilesIsAnotherGame", {L"Common F\u0130les"}, {}, false},
        RunCase{"DotlessIIsAnotherGame", {L"sk\u0131ns"}, {}, false},
        RunCase{"LongSIsAnotherGame", {L"\u017Fkins"}, {}, false},
        RunCase{"FolderNamedLikeAFileIsAGame", {L"macros.txt.bak"}, {}, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class CleanupRunWithDouble : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    MakeFamily(fs);
  }
  // C:\fam with the game "game", "Common Files" and "macros.txt".
  static void MakeFamily(test_support::FakeFileSystem& family) {
    for (const wchar_t* folder : {L"C:", L"C:\\fam", L"C:\\fam\\game", L"C:\\fam\\Common Files"}) {
      family.AddFolder(folder);
    }
    family.AddFile(L"C:\\fam\\macros.txt");
  }
  static void Run(test_support::FakeFileSystem& family) {
    frmUninstall form(family);
    form.Form_Load();
  }
  void Run() { Run(fs); }
  static bool SharedFilesLeft(const test_support::FakeFileSystem& family) {
    return family.Has(L"C:\\fam\\Common Files") && family.Has(L"C:\\fam\\macros.txt");
  }
  bool SharedFilesLeft() const { return SharedFilesLeft(fs); }
  test_support::FakeFileSystem fs;
};

// Hidden, system or read-only, a folder of the family folder is a game all the same.
TEST_F(CleanupRunWithDouble, FolderWithAnyAttributesIsAGame) {
  for (const std::uint32_t attributes : {kAttrHidden, kAttrSystem, kAttrHidden | kAttrSystem,
                                         kAttrReadOnly | kAttrHidden}) {
    SCOPED_TRACE(attributes);
    test_support::FakeFileSystem family;
    MakeFamily(family);
    family.AddFolder(L"C:\\fam\\other game", attributes);
    Run(family);
    EXPECT_TRUE(SharedFilesLeft(family));
  }
}

TEST_F(CleanupRunWithDouble, EntryWhoseNameHasNoTextIsAGame) {
  fs.AddEntryWithoutText(L"C:\\fam");
  Run();
  EXPECT_TRUE(SharedFilesLeft());
}

TEST_F(CleanupRunWithDouble, HiddenFileOrExcludedHiddenFolderIsNoGame) {
  fs.AddFile(L"C:\\fam\\desktop.ini", kAttrHidden | kAttrSystem);
  fs.AddFolder(L"C:\\fam\\skins", kAttrHidden);
  fs.AddFolder(L"C:\\fam\\.cache", kAttrHidden);
  Run();
  EXPECT_FALSE(fs.Has(L"C:\\fam\\Common Files"));
  EXPECT_FALSE(fs.Has(L"C:\\fam\\macros.txt"));
}

TEST_F(CleanupRunWithDouble, JunctionToAGameMovedElsewhereIsAGame) {
  fs.AddJunction(L"C:\\fam\\moved game");
  Run();
  EXPECT_TRUE(SharedFilesLeft());
}

TEST_F(CleanupRunWithDouble, OwnFolderIsPassedOverAsTheSameEntryWhateverItsSpelling) {
  fs.app_folder = L"C:\\FAM\\GAME";  // as the program was started
  Run();
  EXPECT_FALSE(fs.Has(L"C:\\fam\\Common Files"));
  EXPECT_FALSE(fs.Has(L"C:\\fam\\macros.txt"));
}

TEST_F(CleanupRunWithDouble, FailedListingOfTheFamilyFolderRemovesNothing) {
  fs.fail_list_first.insert(L"c:\\fam");
  Run();
  EXPECT_TRUE(SharedFilesLeft());
}

TEST_F(CleanupRunWithDouble, FailedNextEntryDuringTheScanRemovesNothing) {
  fs.fail_list_next_after = 2;  // the scan fails part way through the family folder
  Run();
  EXPECT_TRUE(SharedFilesLeft());
}

TEST_F(CleanupRunWithDouble, EntryWhoseAttributesCannotBeReadIsAGame) {
  fs.AddFolder(L"C:\\fam\\other");
  fs.fail_attributes.insert(L"c:\\fam\\other");
  Run();
  EXPECT_TRUE(SharedFilesLeft());
}

TEST_F(CleanupRunWithDouble, MissingCommonFilesStillDeletesMacros) {
  fs.RemoveFolder(L"C:\\fam\\Common Files");
  Run();
  EXPECT_FALSE(fs.Has(L"C:\\fam\\macros.txt"));
}

TEST_F(CleanupRunWithDouble, ReadOnlyMacrosStaysBecauseItIsNotReset) {
  fs.AddFile(L"C:\\fam\\macros.txt", kAttrReadOnly);
  Run();
  EXPECT_FALSE(fs.Has(L"C:\\fam\\Common Files"));
  EXPECT_TRUE(fs.Has(L"C:\\fam\\macros.txt"));
}

TEST_F(CleanupRunWithDouble, DriveRootCountsEveryFolderAsAGame) {
  fs.app_folder = L"C:\\";
  Run();
  EXPECT_TRUE(SharedFilesLeft());  // "fam" counts as another game
}

TEST_F(CleanupRunWithDouble, EmptyAppFolderRemovesNothing) {
  fs.app_folder = L"";
  Run();
  EXPECT_TRUE(SharedFilesLeft());
}

}  // namespace
}  // namespace rk::uninstall
