// The built program, copied into a game folder of a real family folder and run there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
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

// Copies the program into `folder` and runs it there, standard output and error to files;
// `shell_prefix` runs before it in the same shell (limits, a wrapper). A `command` of its own
// replaces the plain start: in it {folder} is the game folder and {program} the copy, each quoted,
// and {name} the program's file name.
int RunInstalledCopy(const std::filesystem::path& folder, const std::string& redirect,
                     const std::string& shell_prefix = "", std::string command = "") {
  const std::filesystem::path copy = folder / Program().filename();
  std::filesystem::copy_file(Program(), copy);
  const char* runner = std::getenv("RK_WINE_LOADER");
  if (command.empty()) {
    command = (runner && *runner ? std::string(runner) + " " : "") + "{program}";
  }
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"{folder}", "'" + folder.string() + "'"},
        {"{program}", "'" + copy.string() + "'"},
        {"{name}", Program().filename().string()}}) {
    for (std::size_t at; (at = command.find(key)) != std::string::npos;) {
      command.replace(at, key.size(), value);
    }
  }
  return std::system((shell_prefix + command + redirect).c_str());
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
  std::map<std::string, std::string> want = tree.Contents();
  for (const auto& gone : c.want_gone) want.erase(gone);

  const int status =
      RunInstalledCopy(tree / "fam/Game 1", " >'" + (tree / "out").string() + "' 2>'" +
                                                (tree / "err").string() + "' </dev/null");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(tree / "out"), "");
  EXPECT_EQ(ReadFile(tree / "err"), "");
  std::map<std::string, std::string> left = tree.Contents();
  left.erase("out");
  left.erase("err");
  left.erase("fam/Game 1/" + Program().filename().string());
  EXPECT_EQ(left, want);
}

INSTANTIATE_TEST_SUITE_P(
    Families, RKUninstallEndToEnd,
    ::testing::Values(FamilyCase{"LastGame", {"fam/readme.txt"}, kShared},
                      FamilyCase{"AnotherGame", {"fam/Game 2/game.exe"}, {}},
                      FamilyCase{"DotFolderIsNoGame", {"fam/.trash/x"}, kShared},
                      FamilyCase{"HiddenGameIsAGame", {"fam/old/ [hidden]"}, {}},
                      FamilyCase{"SystemGameIsAGame", {"fam/old/ [system]"}, {}},
                      FamilyCase{"HiddenSystemReadOnlyGameIsAGame",
                                 {"fam/old/x [ro]", "fam/old/ [hidden] [system] [ro]"},
                                 {}},
                      FamilyCase{"NamesInOtherCase", {"fam/SKINS/", "fam/MACROS.TXT"}, kShared},
                      // Names that Windows, upper-casing unit by unit, keeps apart from "skins"
                      // and "common files": U+0130 and the Kelvin sign U+212A.
                      FamilyCase{"CapitalIWithDotIsAnotherGame", {"fam/SK\xC4\xB0NS/"}, {}},
                      FamilyCase{"KelvinSignIsAnotherGame", {"fam/S\xE2\x84\xAAINS/"}, {}},
                      FamilyCase{"CapitalIWithDotInCommonFilesIsAnotherGame",
                                 {"fam/Common F\xC4\xB0les/"},
                                 {}},
                      FamilyCase{"LinkInsideCommonFilesLeavesItsTargetAlone",
                                 {"fam/Common Files/saves -> outside",
                                  "fam/Common Files/c -> outside/canary.txt"},
                                 [] {
                                   std::set<std::string> gone = kShared;
                                   gone.insert({"fam/Common Files/saves", "fam/Common Files/c"});
                                   return gone;
                                 }()},
                      // A file's mode belongs to the file, which another name outside shares.
                      FamilyCase{"ReadOnlyFileWithASecondNameOutsideKeepsItsMode",
                                 {"outside/settings.ini [ro]",
                                  "fam/Common Files/settings.ini => outside/settings.ini"},
                                 [] {
                                   std::set<std::string> gone = kShared;
                                   gone.insert("fam/Common Files/settings.ini");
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
  std::string shell_prefix = "";
  std::string command = "";  // as RunInstalledCopy takes it, and {tree} the scratch tree
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// "d/d/.../" `depth` folders deep.
std::string DeepPath(int depth) {
  std::string path;
  for (int i = 0; i < depth; ++i) path += "d/";
  return path;
}

// "fam/Common Files/" with a tree `depth` folders deep below it, a read-only file every 25
// levels and a read-only folder every 50; and every entry of it, as the run removes them all.
std::vector<std::string> DeepReadOnlyTree(int depth) {
  std::vector<std::string> layout = {"fam/Game 1/", "fam/macros.txt", "outside/canary.txt"};
  for (int level = 25; level <= depth; level += 25) {
    layout.push_back("fam/Common Files/" + DeepPath(level) + "ro.txt [ro]");
  }
  for (int level = 50; level <= depth; level += 50) {
    layout.push_back("fam/Common Files/" + DeepPath(level) + " [ro]");
  }
  return layout;
}
std::set<std::string> DeepReadOnlyTreeGone(int depth) {
  std::set<std::string> gone = {"fam/macros.txt", "fam/Common Files/"};
  for (int level = 1; level <= depth; ++level) {
    gone.insert("fam/Common Files/" + DeepPath(level));
    if (level % 25 == 0) gone.insert("fam/Common Files/" + DeepPath(level) + "ro.txt");
  }
  return gone;
}

// Marks and modes of every kind inside Common Files: the hidden and system entries stay, and so
// does Common Files around them; read-only ones go.
const std::vector<std::string> kMarkedCommonFiles = {
    "fam/Game 1/",          "fam/Common Files/engine.dll [ro]", "fam/Common Files/keep.dat [hidden]",
    "fam/Common Files/sys/ [system]",   "fam/Common Files/sys/x.txt",
    "fam/Common Files/Fonts/a.fnt [ro]", "fam/macros.txt",     "outside/canary.txt"};
const std::set<std::string> kMarkedCommonFilesGone = {
    "fam/Common Files/engine.dll", "fam/Common Files/Fonts/", "fam/Common Files/Fonts/a.fnt",
    "fam/macros.txt"};

// The program started by refuse_calls, which fails the newer calls it uses with `error` (EPERM
// as a sandbox answers, ENOSYS as an older kernel does): getxattrat, setxattrat, removexattrat
// and fchmodat2.
std::string WithNewerCallsRefused(int error, const std::string& calls = "452,463,464,465,466") {
  return std::string(REFUSE_CALLS_PATH) + " " + std::to_string(error) + " " + calls + " {program}";
}

void ExpectOnlyTheseGo(const HostileCase& c) {
  test_support::TempTree tree;
  tree.Build(c.layout);
  std::map<std::string, std::string> want = tree.Contents();
  std::string command = c.command;
  for (std::size_t at; (at = command.find("{tree}")) != std::string::npos;) {
    command.replace(at, 6, "'" + tree.root().string() + "'");
  }
  ASSERT_EQ(RunInstalledCopy(tree / c.game, "", c.shell_prefix, command), 0);
  for (const auto& gone : c.want_gone) want.erase(gone);
  std::map<std::string, std::string> left = tree.Contents();
  // The copy of the program lands wherever the game folder really is.
  std::erase_if(left, [](const auto& entry) {
    return entry.first.ends_with("/" + Program().filename().string());
  });
  EXPECT_EQ(left, want);
}

class RKUninstallEndToEndPosixOnly : public ::testing::TestWithParam<HostileCase> {};

TEST_P(RKUninstallEndToEndPosixOnly, TouchesNothingOutsideWhatTheRunMayRemove) {
  ExpectOnlyTheseGo(GetParam());
}

// Starts by a full path through a link. On Windows the path the module was loaded by is compared
// with the path the system resolves it to; Wine resolves Unix links there as Windows resolves
// junctions, so these run on both systems.
class RKUninstallEndToEndStarts : public ::testing::TestWithParam<HostileCase> {};

TEST_P(RKUninstallEndToEndStarts, ChangeNothingWhereTheFamilyFolderIsInDoubt) {
  ExpectOnlyTheseGo(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RKUninstallEndToEndStarts,
    ::testing::Values(
        // Started through a link from another family: which family is meant cannot be told.
        HostileCase{"GameFolderThatIsALinkIntoAnotherFamilyIsInDoubt",
                    {"famA/Game 1/", "famA/Common Files/x", "famA/macros.txt",
                     "famB/Game 1 -> famA/Game 1", "famB/Common Files/y", "famB/macros.txt"},
                    "famB/Game 1",
                    {}},
        // A family folder reached through a linked folder above it is the same family folder.
        HostileCase{"FamilyReachedThroughALinkedParentByItsFullPath",
                    {"real/fam/Game 1/", "real/fam/Common Files/x", "real/fam/macros.txt",
                     "games -> real", "outside/canary.txt"},
                    "games/fam/Game 1",
                    {"real/fam/Common Files/", "real/fam/Common Files/x", "real/fam/macros.txt"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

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
                    {}},
        // U+F05C stands for a backslash in the program's texts, so this name has none of its own.
        HostileCase{"GameWhoseNameHasNoTextIsAGame",
                    {"fam/Game 1/", "fam/Game\xEF\x81\x9C" "2/save.dat", "fam/Common Files/x",
                     "fam/macros.txt"},
                    "fam/Game 1",
                    {}},
        HostileCase{"TreeDeeperThanTheDescriptorLimitGoesWhole",
                    {"fam/Game 1/", "fam/macros.txt", "outside/canary.txt",
                     "fam/Common Files/" + DeepPath(300) + "leaf.txt",
                     "fam/Common Files/" + DeepPath(150) + "side/x.txt"},
                    "fam/Game 1",
                    [] {
                      std::set<std::string> gone = {"fam/macros.txt", "fam/Common Files/"};
                      for (int depth = 1; depth <= 300; ++depth) {
                        gone.insert("fam/Common Files/" + DeepPath(depth));
                      }
                      gone.insert("fam/Common Files/" + DeepPath(300) + "leaf.txt");
                      gone.insert("fam/Common Files/" + DeepPath(150) + "side/");
                      gone.insert("fam/Common Files/" + DeepPath(150) + "side/x.txt");
                      return gone;
                    }(),
                    "ulimit -n 32 && "},
        // Changing a mode without following links must not need a descriptor of its own, or
        // one that cannot be made room for.
        HostileCase{"ReadOnlyEntriesOfATreeDeeperThanTheDescriptorLimitGo", DeepReadOnlyTree(300),
                    "fam/Game 1", DeepReadOnlyTreeGone(300), "ulimit -n 16 && "},
        HostileCase{"ReadOnlyEntriesOfADeepTreeGoWithoutTheOneCallModeChange",
                    DeepReadOnlyTree(300), "fam/Game 1", DeepReadOnlyTreeGone(300),
                    "ulimit -n 16 && ", WithNewerCallsRefused(ENOSYS, "452")},
        HostileCase{"MarksHoldWhereASandboxRefusesTheNewerCalls", kMarkedCommonFiles, "fam/Game 1",
                    kMarkedCommonFilesGone, "", WithNewerCallsRefused(EPERM)},
        HostileCase{"MarksHoldOnAKernelWithoutTheNewerCalls", kMarkedCommonFiles, "fam/Game 1",
                    kMarkedCommonFilesGone, "", WithNewerCallsRefused(ENOSYS)},
        // A game folder linked from another disk and started from there by a relative path: the
        // same folder has two parents, the family folder is in doubt, and nothing changes on
        // either disk.
        HostileCase{"LinkedGameStartedByARelativePathHasAnotherGameBeside",
                    {"fam/Game 2/", "fam/Game 1 -> disk2/Game 1",
                     "fam/Common Files -> disk2/Common Files", "fam/macros.txt", "disk2/Game 1/",
                     "disk2/Common Files/x", "outside/canary.txt"},
                    "fam/Game 1",
                    {},
                    "",
                    "cd {folder} && ./{name}"},
        HostileCase{"LinkedLastGameStartedByARelativePathIsInDoubt",
                    {"fam/Game 1 -> disk2/Game 1", "fam/Common Files -> disk2/Common Files",
                     "fam/macros.txt", "disk2/Game 1/", "disk2/Common Files/x",
                     "outside/canary.txt"},
                    "fam/Game 1",
                    {},
                    "",
                    "cd {folder} && ./{name}"},
        // A launcher changes into the game folder without telling the shell's $PWD, which still
        // names the same folder through a link on the desktop: neither the desktop's files nor
        // the family's change.
        HostileCase{"StaleShellFolderThroughALinkChangesNothing",
                    {"fam/Game 1/", "fam/Game 2/", "fam/Common Files/x", "fam/macros.txt",
                     "desk/MyGame -> fam/Game 1", "desk/macros.txt",
                     "desk/Common Files/my-notes.txt", "outside/canary.txt"},
                    "fam/Game 1",
                    {},
                    "",
                    "cd {tree}/desk/MyGame && env -C {folder} ./{name}"},
        HostileCase{"StaleShellFolderThroughALinkOfTheLastGameChangesNothing",
                    {"fam/Game 1/", "fam/Common Files/x", "fam/macros.txt",
                     "desk/MyGame -> fam/Game 1", "desk/macros.txt",
                     "desk/Common Files/my-notes.txt", "outside/canary.txt"},
                    "fam/Game 1",
                    {},
                    "",
                    "cd {tree}/desk/MyGame && env -C {folder} ./{name}"},
        // A family folder reached through a linked folder above it, started by a relative path.
        HostileCase{"FamilyReachedThroughALinkedParentByARelativePath",
                    {"real/fam/Game 1/", "real/fam/Common Files/x", "real/fam/macros.txt",
                     "games -> real", "outside/canary.txt"},
                    "games/fam/Game 1",
                    {"real/fam/Common Files/", "real/fam/Common Files/x", "real/fam/macros.txt"},
                    "",
                    "cd {folder} && ./{name}"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A folder of Common Files that the program may not list keeps its mode and its content; one it
// may list goes. Run without the privileges that would let root list anything.
struct ModeCase {
  const char* name;
  std::filesystem::perms mode;
  bool want_removed;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class RKUninstallEndToEndPosixOnlyModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RKUninstallEndToEndPosixOnlyModes, FolderItCannotListKeepsItsMode) {
  const ModeCase& c = GetParam();
  test_support::TempTree tree;
  tree.Build({"fam/Game 1/", "fam/Common Files/locked/x.txt", "fam/macros.txt",
              "outside/canary.txt"});
  const std::filesystem::path locked = tree / "fam/Common Files/locked";
  std::filesystem::permissions(locked, c.mode);
  const std::string unprivileged =
      ::geteuid() == 0 ? "setpriv --bounding-set -all --inh-caps -all -- " : "";
  ASSERT_EQ(RunInstalledCopy(tree / "fam/Game 1", "", unprivileged), 0);
  EXPECT_TRUE(std::filesystem::exists(tree / "outside/canary.txt"));
  EXPECT_FALSE(std::filesystem::exists(tree / "fam/macros.txt"));
  if (c.want_removed) {
    EXPECT_FALSE(std::filesystem::exists(tree / "fam/Common Files"));
    return;
  }
  struct stat status;
  ASSERT_EQ(::lstat(locked.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, static_cast<unsigned>(c.mode));
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::exists(locked / "x.txt"));
}

using std::filesystem::perms;
INSTANTIATE_TEST_SUITE_P(
    Modes, RKUninstallEndToEndPosixOnlyModes,
    ::testing::Values(ModeCase{"NoAccess", perms::none, false},
                      ModeCase{"SearchOnly", perms::owner_exec, false},
                      ModeCase{"WriteAndSearchOnly", perms::owner_write | perms::owner_exec, false},
                      ModeCase{"ReadOnlyFolderIsListedAndGoes",
                               perms::owner_read | perms::owner_exec, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Reading an entry's marks takes the right to read the entry. Run without the privileges that
// would give root that right, entries whose marks cannot be read are not known to be unmarked:
// a hidden file of mode 000, a hidden file of another user's (0600) and an empty hidden folder of
// mode 000 stay, and so does Common Files around them; the rest goes.
TEST(RKUninstallEndToEndPosixOnlyMarks, EntriesWhoseMarksCannotBeReadStay) {
  test_support::TempTree tree;
  tree.Build({"fam/Game 1/", "fam/Common Files/engine.dll", "fam/Common Files/locked.dat [hidden]",
              "fam/Common Files/theirs.dat [hidden]", "fam/Common Files/empty/ [hidden]",
              "fam/Common Files/plain/x.txt", "fam/macros.txt", "outside/canary.txt"});
  const std::filesystem::path common = tree / "fam/Common Files";
  std::filesystem::permissions(common / "locked.dat", std::filesystem::perms::none);
  std::filesystem::permissions(common / "empty", std::filesystem::perms::none);
  std::filesystem::permissions(common / "theirs.dat", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write);
  const bool foreign_owner = ::geteuid() == 0 && ::lchown((common / "theirs.dat").c_str(),
                                                          65534, 65534) == 0;
  const std::string unprivileged =
      ::geteuid() == 0 ? "setpriv --bounding-set -all --inh-caps -all -- " : "";
  std::map<std::string, std::string> want = tree.Contents();
  ASSERT_EQ(RunInstalledCopy(tree / "fam/Game 1", "", unprivileged), 0);

  for (const char* gone : {"fam/macros.txt", "fam/Common Files/engine.dll",
                           "fam/Common Files/plain/", "fam/Common Files/plain/x.txt"}) {
    want.erase(gone);
  }
  std::map<std::string, std::string> left = tree.Contents();
  left.erase("fam/Game 1/" + Program().filename().string());
  EXPECT_EQ(left, want);
  struct stat status;
  ASSERT_EQ(::lstat((common / "empty").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0u);  // nor is its mode changed
  if (!foreign_owner) GTEST_SKIP() << "a file of another user's needs root to make (lchown)";
}

// An overlay whose lower layer lies on another file system than its upper one reports, for each
// file, the device of the layer it comes from (with xino off, the kernel's default): one mount
// all the same, whose shared files go.
TEST(RKUninstallEndToEndPosixOnlyMounts, OverlayOnLayersOfTwoFileSystemsIsOneFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  test_support::TempTree tree;
  tree.Build({"lower/", "upper/", "work/", "merged/", "outside/canary.txt"});
  const auto mount = [](const std::string& command) { return std::system(command.c_str()) == 0; };
  if (!mount("mount -t tmpfs rk-lower '" + (tree / "lower").string() + "'")) {
    GTEST_SKIP() << "this machine does not let root mount (mount -t tmpfs failed)";
  }
  struct Unmount {
    std::vector<std::filesystem::path> points;
    ~Unmount() {
      for (auto point = points.rbegin(); point != points.rend(); ++point) {
        if (std::system(("umount -l '" + point->string() + "'").c_str()) != 0) continue;
      }
    }
  } unmount{{tree / "lower"}};
  for (const char* folder : {"fam/Game 1", "fam/Common Files/Fonts", "fam/skins"}) {
    std::filesystem::create_directories(tree / "lower" / folder);
  }
  for (const char* file : {"fam/Common Files/engine.dll", "fam/Common Files/Fonts/a.fnt",
                           "fam/macros.txt", "fam/skins/blue.skn"}) {
    std::ofstream(tree / "lower" / file) << "data of " << file;
  }
  if (!mount("mount -t overlay rk-overlay -o xino=off,lowerdir='" + (tree / "lower").string() +
             "',upperdir='" + (tree / "upper").string() + "',workdir='" +
             (tree / "work").string() + "' '" + (tree / "merged").string() + "'")) {
    GTEST_SKIP() << "this machine has no overlay file system for root (mount -t overlay failed)";
  }
  unmount.points.push_back(tree / "merged");

  // The merged view loses the shared files; the lower layer, which the overlay only covers, and
  // the canary keep everything. (The upper layer and the overlay's work folder are its own.)
  const auto seen = [&] {
    std::set<std::string> entries = tree.Snapshot();
    std::erase_if(entries, [](const std::string& entry) {
      return entry.starts_with("upper/") || entry.starts_with("work/");
    });
    return entries;
  };
  std::set<std::string> want = seen();
  ASSERT_EQ(RunInstalledCopy(tree / "merged/fam/Game 1", ""), 0);
  for (const char* gone : {"merged/fam/macros.txt", "merged/fam/Common Files/",
                           "merged/fam/Common Files/engine.dll", "merged/fam/Common Files/Fonts/",
                           "merged/fam/Common Files/Fonts/a.fnt"}) {
    want.erase(gone);
  }
  want.insert("merged/fam/Game 1/" + Program().filename().string());
  EXPECT_EQ(seen(), want);
}

// Another file system mounted inside Common Files is never entered: a folder bound there from
// elsewhere and a tmpfs keep every file, Common Files stays around them, the rest goes.
TEST(RKUninstallEndToEndPosixOnlyMounts, NeverCrossesIntoAnotherFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  test_support::TempTree tree;
  tree.Build({"fam/Game 1/", "fam/Common Files/engine.dll", "fam/Common Files/bound/",
              "fam/Common Files/scratch/", "fam/macros.txt", "outside/canary.txt",
              "outside/deep/x.txt"});
  const std::filesystem::path bound = tree / "fam/Common Files/bound";
  const std::filesystem::path scratch = tree / "fam/Common Files/scratch";
  if (std::system(("mount --bind '" + (tree / "outside").string() + "' '" + bound.string() + "'")
                      .c_str()) != 0) {
    GTEST_SKIP() << "this machine does not let root mount (mount --bind failed)";
  }
  struct Unmount {
    std::vector<std::filesystem::path> points;
    ~Unmount() {
      for (const auto& point : points) {
        if (std::system(("umount -l '" + point.string() + "'").c_str()) != 0) continue;
      }
    }
  } unmount{{bound}};
  ASSERT_EQ(std::system(("mount -t tmpfs rk-test '" + scratch.string() + "'").c_str()), 0);
  unmount.points.push_back(scratch);
  std::ofstream(scratch / "t.txt") << "on another file system";

  std::map<std::string, std::string> want = tree.Contents();
  want.erase("fam/Common Files/engine.dll");
  want.erase("fam/macros.txt");
  ASSERT_EQ(RunInstalledCopy(tree / "fam/Game 1", ""), 0);
  std::map<std::string, std::string> left = tree.Contents();
  left.erase("fam/Game 1/" + Program().filename().string());
  EXPECT_EQ(left, want);
}

}  // namespace
}  // namespace rk::uninstall
