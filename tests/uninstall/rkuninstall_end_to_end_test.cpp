// The built program, copied into a game folder of a real family folder and run there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/uninstall/temp_tree.h"

namespace rk::uninstall {
namespace {

struct FamilyCase {
  const char* name;
  std::vector<std::string> layout;  // below the family folder "fam"; the game is "fam/Game 1"
  std::set<std::string> want_gone;  // entries that the run removes
};
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kFamily = {"fam/Game 1/game.exe",
                                          "fam/Common Files/engine.dll",
                                          "fam/Common Files/Fonts/a.fnt [ro]",
                                          "fam/Common Files/Fonts/ [ro]",
                                          "fam/macros.txt",
                                          "fam/skins/blue.skn",
                                          "outside/canary.txt"};
const std::set<std::string> kShared = {"fam/Common Files/", "fam/Common Files/engine.dll",
                                       "fam/Common Files/Fonts/", "fam/Common Files/Fonts/a.fnt",
                                       "fam/macros.txt"};

// The program under test: the native build, or the one named by RKUNINSTALL_EXE, started
// through the Wine loader named by RK_WINE_LOADER (for the Windows builds).
std::filesystem::path Program() {
  const char* exe = std::getenv("RKUNINSTALL_EXE");
  return exe && *exe ? exe : RKUNINSTALL_PATH;
}

// Copies the program into `folder` and runs it there, standard output and error to files.
int RunInstalledCopy(const std::filesystem::path& folder, const std::string& redirect) {
  const std::filesystem::path copy = folder / Program().filename();
  std::filesystem::copy_file(Program(), copy);
  const char* runner = std::getenv("RK_WINE_LOADER");
  const std::string command =
      (runner && *runner ? std::string(runner) + " " : "") + "'" + copy.string() + "'" + redirect;
  return std::system(command.c_str());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

class RKUninstallEndToEnd : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(RKUninstallEndToEnd, RemovesTheSharedFilesOnlyWhenItsGameIsTheLast) {
  const FamilyCase& c = GetParam();
  test_support::TempTree tree;
  std::vector<std::string> layout = kFamily;
  layout.insert(layout.end(), c.layout.begin(), c.layout.end());
  tree.Build(layout);
  std::set<std::string> want = tree.Snapshot();
  want.insert("fam/Game 1/" + Program().filename().string());
  for (const auto& gone : c.want_gone) want.erase(gone);

  const int status =
      RunInstalledCopy(tree / "fam/Game 1", " >'" + (tree / "out").string() + "' 2>'" +
                                                (tree / "err").string() + "' </dev/null");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(tree / "out"), "");
  EXPECT_EQ(ReadFile(tree / "err"), "");
  std::set<std::string> left = tree.Snapshot();
  left.erase("out");
  left.erase("err");
  EXPECT_EQ(left, want);
}

INSTANTIATE_TEST_SUITE_P(
    Families, RKUninstallEndToEnd,
    ::testing::Values(FamilyCase{"LastGame", {"fam/readme.txt"}, kShared},
                      FamilyCase{"AnotherGame", {"fam/Game 2/game.exe"}, {}},
                      FamilyCase{"HiddenFolderAndDotFolderAreNoGames",
                                 {"fam/.trash/x", "fam/old/ [hidden]"},
                                 kShared},
                      FamilyCase{"NamesInOtherCase", {"fam/SKINS/", "fam/MACROS.TXT"}, kShared},
                      FamilyCase{"LinkInsideCommonFilesLeavesItsTargetAlone",
                                 {"fam/Common Files/saves -> outside",
                                  "fam/Common Files/c -> outside/canary.txt"},
                                 [] {
                                   std::set<std::string> gone = kShared;
                                   gone.insert({"fam/Common Files/saves", "fam/Common Files/c"});
                                   return gone;
                                 }()},
                      FamilyCase{"HiddenFileKeepsCommonFiles",
                                 {"fam/Common Files/keep.dat [hidden]"},
                                 {"fam/Common Files/engine.dll", "fam/Common Files/Fonts/",
                                  "fam/Common Files/Fonts/a.fnt", "fam/macros.txt"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Layouts a hostile or unlucky user can make on Linux: names that hold backslashes, folders that
// differ only in letter case, links where folders are expected. Each keeps a canary outside the
// family, and the whole scratch tree is compared before and after.
struct HostileCase {
  const char* name;
  std::vector<std::string> layout;  // the whole scratch tree
  const char* game;                 // where the program is copied and started from
  std::set<std::string> want_gone;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class RKUninstallEndToEndPosixOnly : public ::testing::TestWithParam<HostileCase> {};

TEST_P(RKUninstallEndToEndPosixOnly, TouchesNothingOutsideWhatTheRunMayRemove) {
  const HostileCase& c = GetParam();
  test_support::TempTree tree;
  tree.Build(c.layout);
  std::set<std::string> want = tree.Snapshot();
  ASSERT_EQ(RunInstalledCopy(tree / c.game, ""), 0);
  for (const auto& gone : c.want_gone) want.erase(gone);
  std::set<std::string> left = tree.Snapshot();
  // The copy of the program lands wherever the game folder really is.
  std::erase_if(left, [](const std::string& entry) {
    return entry.ends_with("/" + Program().filename().string());
  });
  EXPECT_EQ(left, want);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RKUninstallEndToEndPosixOnly,
    ::testing::Values(
        HostileCase{"CommonFilesThatIsALinkGoesAsTheLink",
                    {"fam/Game 1/", "fam/Common Files -> outside", "outside/canary.txt",
                     "outside/sub/deep.txt"},
                    "fam/Game 1",
                    {"fam/Common Files"}},
        HostileCase{"BackslashesInNamesStayInsideTheirFolder",
                    {"fam/Game 1/", "fam/Common Files/..\\..\\outside\\canary.txt",
                     "fam/Common Files/keep/h [hidden]",
                     "fam/Common Files/keep/anchor\\..\\..\\..\\outside/x.txt",
                     "outside/canary.txt", "outside/x.txt"},
                    "fam/Game 1",
                    {"fam/Common Files/..\\..\\outside\\canary.txt",
                     "fam/Common Files/keep/anchor\\..\\..\\..\\outside/",
                     "fam/Common Files/keep/anchor\\..\\..\\..\\outside/x.txt"}},
        HostileCase{"FamilyFolderWithABackslashInItsName",
                    {"a\\b/Game 1/", "a\\b/Common Files/x", "a\\b/macros.txt", "a/b/Game 1/",
                     "a/b/Common Files/y", "a/b/macros.txt"},
                    "a\\b/Game 1",
                    {"a\\b/Common Files/", "a\\b/Common Files/x", "a\\b/macros.txt"}},
        HostileCase{"PathInOtherLetterCaseIsAnotherFolder",
                    {"T/Fam/Game 1/", "T/Fam/Game 2/", "t/fam/Common Files/x", "t/fam/macros.txt"},
                    "T/Fam/Game 1",
                    {}},
        HostileCase{"SiblingFamilyInOtherLetterCase",
                    {"X/fAm/Common Files/x", "X/fAm/macros.txt", "X/Fam/Game 1/", "X/Fam/Game 2/"},
                    "X/Fam/Game 1",
                    {}},
        HostileCase{"GameFolderThatIsALinkIntoAnotherFamily",
                    {"famA/Game 1/", "famA/Common Files/x", "famA/macros.txt",
                     "famB/Game 1 -> famA/Game 1", "famB/Common Files/y", "famB/macros.txt"},
                    "famB/Game 1",
                    {"famB/Common Files/", "famB/Common Files/y", "famB/macros.txt"}},
        HostileCase{"GameMovedElsewhereAndLinkedBackIsAGame",
                    {"fam/Game 1/", "fam/Game 2 -> disk2/Game 2", "disk2/Game 2/save.dat",
                     "fam/Common Files/x", "fam/macros.txt"},
                    "fam/Game 1",
                    {}},
        HostileCase{"DanglingLinkToAGameIsAGame",
                    {"fam/Game 1/", "fam/Game 2 -> unplugged/Game 2", "fam/Common Files/x",
                     "fam/macros.txt"},
                    "fam/Game 1",
                    {}},
        HostileCase{"GameWhoseNameDiffersOnlyInCaseIsAnotherGame",
                    {"fam/Game 1/", "fam/GAME 1/", "fam/Common Files/x", "fam/macros.txt"},
                    "fam/Game 1",
                    {}},
        HostileCase{"SharedNamesResolvedWithoutRegardToCase",
                    {"fam/Game 1/", "fam/common files/x", "fam/MACROS.TXT", "outside/canary.txt"},
                    "fam/Game 1",
                    {"fam/common files/", "fam/common files/x", "fam/MACROS.TXT"}},
        HostileCase{"SeveralSpellingsAndNoExactOneRemoveNothing",
                    {"fam/Game 1/", "fam/common files/x", "fam/COMMON FILES/y", "fam/Macros.txt",
                     "fam/MACROS.TXT"},
                    "fam/Game 1",
                    {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace rk::uninstall
