#include "uninstall/kill_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>

#include "tests/uninstall/fake_file_system.h"
#include "tests/uninstall/swap_race.h"
#include "tests/uninstall/temp_tree.h"

namespace rk::uninstall {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct RealTreeCase {
  const char* name;
  std::vector<std::string> layout;  // below the tree's root; "cf" is the folder removed
  TruthValue want_result;
  std::set<std::string> want_left;  // what the whole tree holds afterwards
};
void PrintTo(const RealTreeCase& c, std::ostream* os) { *os << c.name; }

class KillDirOnRealFolders : public ::testing::TestWithParam<RealTreeCase> {};

TEST_P(KillDirOnRealFolders, LeavesExactlyWhatItCannotOrMustNotRemove) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const RealTreeCase& c = GetParam();
  test_support::TempTree tree;
  tree.Build(c.layout);
  posix::PosixFileSystem fs;
  EXPECT_EQ(KillDir(fs, tree.TextOf("cf")), c.want_result);
  EXPECT_EQ(tree.Snapshot(), c.want_left);
}

const std::vector<std::string> kOutside = {"outside/", "outside/canary.txt"};

std::vector<std::string> With(std::vector<std::string> layout) {
  layout.insert(layout.begin(), kOutside.begin(), kOutside.end());
  return layout;
}
const std::set<std::string> kOutsideLeft = {"outside/", "outside/canary.txt"};

INSTANTIATE_TEST_SUITE_P(
    Layouts, KillDirOnRealFolders,
    ::testing::Values(
        RealTreeCase{"Missing", With({}), kFalse, kOutsideLeft},
        RealTreeCase{"Empty", With({"cf/"}), kTrue, kOutsideLeft},
        RealTreeCase{"PlainTree",
                     With({"cf/a.txt", "cf/noext", "cf/.profile", "cf/sub/b.dat", "cf/sub/deeper/c",
                           "cf/sub/deeper/deepest/d.e.f", "cf/sub2/"}),
                     kTrue, kOutsideLeft},
        RealTreeCase{"ReadOnlyEntries",
                     With({"cf/ro.txt [ro]", "cf/rosub/x.txt [ro]", "cf/rosub/ [ro]"}), kTrue,
                     kOutsideLeft},
        RealTreeCase{"StartingFolderReadOnlyAndHidden", With({"cf/a.txt", "cf/ [ro] [hidden]"}),
                     kTrue, kOutsideLeft},
        RealTreeCase{"HiddenAndSystemFilesStay",
                     With({"cf/h.txt [hidden]", "cf/s.txt [system]", "cf/plain.txt"}),
                     kTrue,
                     {"outside/", "outside/canary.txt", "cf/", "cf/h.txt", "cf/s.txt"}},
        RealTreeCase{"HiddenFolderStays",
                     With({"cf/hid/x.txt", "cf/hid/ [hidden]", "cf/other/y"}),
                     kTrue,
                     {"outside/", "outside/canary.txt", "cf/", "cf/hid/", "cf/hid/x.txt"}},
        RealTreeCase{"DotFolderIsNeverEntered",
                     With({"cf/.git/config", "cf/a.txt"}),
                     kTrue,
                     {"outside/", "outside/canary.txt", "cf/", "cf/.git/", "cf/.git/config"}},
        RealTreeCase{"FolderThatCannotBeEmptiedEndsThePass",
                     With({"cf/keep/h [hidden]", "cf/keep/gone.txt", "cf/zzz/gone.txt"}),
                     kTrue,
                     {"outside/", "outside/canary.txt", "cf/", "cf/keep/", "cf/keep/h"}},
        RealTreeCase{"LinksAreRemovedTheirTargetsNeverTouched",
                     With({"cf/to-folder -> outside", "cf/to-file -> outside/canary.txt",
                           "cf/sub/deep-link -> outside", "cf/dangling -> nowhere"}),
                     kTrue, kOutsideLeft},
        RealTreeCase{"StartingFolderThatIsALinkGoesAsTheLink",
                     With({"cf -> outside"}),
                     kTrue,
                     {"outside/", "outside/canary.txt"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The full count (1,000 rounds) runs with the benchmarks.
TEST(KillDirRace, AFolderSwappedForALinkNeverLeadsOutside) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  test_support::TempTree tree;
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(test_support::RunSwapRaceRound(tree.root()), 0) << "round " << round;
  }
}

// What a real folder cannot show portably: files in use, failing listings and queries.
class KillDirWithDouble : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.AddFolder(L"C:");
    fs.AddFolder(L"C:\\cf");
  }
  test_support::FakeFileSystem fs;
};

TEST_F(KillDirWithDouble, FileInUseKeepsEveryFolderAboveIt) {
  fs.AddFolder(L"C:\\cf\\a");
  fs.AddFolder(L"C:\\cf\\a\\b");
  fs.AddFile(L"C:\\cf\\a\\b\\busy.dll", 0, /*in_use=*/true);
  fs.AddFile(L"C:\\cf\\a\\b\\free.txt");
  fs.AddFolder(L"C:\\cf\\z");
  EXPECT_EQ(KillDir(fs, L"C:\\cf"), kTrue);
  EXPECT_THAT(fs.Paths(), ElementsAre(L"C:", L"C:\\cf", L"C:\\cf\\a", L"C:\\cf\\a\\b",
                                      L"C:\\cf\\a\\b\\busy.dll"));
  EXPECT_THAT(fs.removed_folders, ElementsAre(L"C:\\cf\\z"));
}

TEST_F(KillDirWithDouble, FailingNextEntryEndsThePass) {
  fs.AddFile(L"C:\\cf\\one.txt");
  fs.AddFile(L"C:\\cf\\two.txt");
  fs.fail_list_next_after = 0;  // every ListNext fails
  EXPECT_EQ(KillDir(fs, L"C:\\cf"), kTrue);
  EXPECT_FALSE(fs.Has(L"C:\\cf\\one.txt"));
  EXPECT_TRUE(fs.Has(L"C:\\cf\\two.txt"));
}

TEST_F(KillDirWithDouble, FailingListingsRemoveNoEntries) {
  fs.AddFile(L"C:\\cf\\one.txt");
  fs.fail_list_first.insert(L"c:\\cf");
  EXPECT_EQ(KillDir(fs, L"C:\\cf"), kTrue);
  EXPECT_TRUE(fs.Has(L"C:\\cf\\one.txt"));
  EXPECT_THAT(fs.removed_folders, IsEmpty());
}

TEST_F(KillDirWithDouble, FolderThatCannotBeListedKeepsItsAttributes) {
  fs.AddFolder(L"C:\\cf\\locked", kAttrReadOnly | kAttrHidden);
  fs.AddFile(L"C:\\cf\\locked\\x.txt");
  fs.fail_list_first.insert(L"c:\\cf\\locked");
  EXPECT_EQ(KillDir(fs, L"C:\\cf\\locked"), kTrue);
  EXPECT_EQ(fs.GetAttributes(L"C:\\cf\\locked"), kAttrDirectory | kAttrReadOnly | kAttrHidden);
  EXPECT_TRUE(fs.Has(L"C:\\cf\\locked\\x.txt"));
}

// A mounted folder is a reparse point, as a junction is: what lies behind it is never listed.
TEST_F(KillDirWithDouble, MountedFolderIsNeverListedThrough) {
  fs.AddJunction(L"C:\\cf\\mnt");
  fs.AddFile(L"C:\\cf\\mnt\\data.db");
  EXPECT_EQ(KillDir(fs, L"C:\\cf"), kTrue);
  EXPECT_TRUE(fs.Has(L"C:\\cf\\mnt\\data.db"));
}

TEST_F(KillDirWithDouble, FailingAttributeQueryCountsAsAFolder) {
  fs.AddFolder(L"C:\\cf\\sub");
  fs.AddFile(L"C:\\cf\\sub\\x.txt");
  fs.fail_attributes.insert(L"c:\\cf\\sub");
  EXPECT_EQ(KillDir(fs, L"C:\\cf"), kTrue);
  EXPECT_THAT(fs.removed_folders, ElementsAre(L"C:\\cf\\sub", L"C:\\cf"));
}

TEST_F(KillDirWithDouble, JunctionGoesAsTheLinkAndIsNeverListedThrough) {
  fs.AddJunction(L"C:\\cf\\saves");
  fs.AddFile(L"C:\\cf\\a.txt");
  EXPECT_EQ(KillDir(fs, L"C:\\cf"), kTrue);
  EXPECT_THAT(fs.Paths(), ElementsAre(L"C:"));
  EXPECT_THAT(fs.removed_folders, ElementsAre(L"C:\\cf\\saves", L"C:\\cf"));
  // Its own call tried to list it, and the listing refused.
  EXPECT_THAT(fs.listed_folders, ::testing::Contains(L"C:\\cf\\saves"));
}

TEST_F(KillDirWithDouble, EachSubfolderIsListedOnceWhateverItsFate) {
  for (int i = 0; i < 50; ++i) {
    fs.AddFolder(L"C:\\cf\\sub" + std::to_wstring(i));
    fs.AddFile(L"C:\\cf\\sub" + std::to_wstring(i) + L"\\busy", 0, /*in_use=*/true);
  }
  EXPECT_EQ(KillDir(fs, L"C:\\cf"), kTrue);
  // Two listings of cf (files, subfolders), two of each subfolder: the tree, not its square.
  EXPECT_EQ(fs.listed_folders.size(), 2u + 50u * 2u);
}

TEST_F(KillDirWithDouble, MissingFolderTouchesNothing) {
  EXPECT_EQ(KillDir(fs, L"C:\\elsewhere"), kFalse);
  EXPECT_THAT(fs.removed_folders, IsEmpty());
}

}  // namespace
}  // namespace rk::uninstall
