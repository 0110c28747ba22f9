#include "uninstall/posix/posix_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <clocale>

#include "tests/uninstall/temp_tree.h"

namespace rk::uninstall::posix {
namespace {

using ::testing::UnorderedElementsAreArray;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    tree.Build({"d/plain.txt", "d/noext", "d/ro.txt [ro]", "d/hidden.txt [hidden]",
                "d/system.txt [system]", "d/sub/", "d/hiddensub/ [hidden]", "d/link -> d/sub",
                "d/file-link -> d/plain.txt", "d/dangling -> d/nowhere"});
  }
  std::vector<Text> ListAll(const Text& pattern, std::uint32_t mask) {
    std::vector<Text> names;
    for (std::optional<Text> name = fs.ListFirst(pattern, mask); name && !name->empty();
         name = fs.ListNext()) {
      names.push_back(*name);
    }
    return names;
  }
  test_support::TempTree tree;
  PosixFileSystem fs;
};

TEST_F(PosixFileSystemTest, ListingFollowsTheMaskAndLeavesHiddenAndSystemOut) {
  // A link to a folder, or to nothing, is listed as a folder; a link to a file as a file.
  const std::vector<Text> files = {L"plain.txt", L"noext", L"ro.txt", L"file-link"};
  std::vector<Text> with_folders = files;
  with_folders.insert(with_folders.end(), {L".", L"..", L"sub", L"link", L"dangling"});
  EXPECT_THAT(ListAll(tree.TextOf("d") + L"\\*.*", 0), UnorderedElementsAreArray(files));
  EXPECT_THAT(ListAll(tree.TextOf("D") + L"\\*", kListFolders),
              UnorderedElementsAreArray(with_folders));
  EXPECT_THAT(ListAll(tree.TextOf("d") + L"\\", kListFolders),
              UnorderedElementsAreArray(with_folders));
  EXPECT_EQ(fs.ListFirst(tree.TextOf("d\\missing") + L"\\*", 0), std::nullopt);
  EXPECT_EQ(fs.ListFirst(tree.TextOf("d\\plain.txt") + L"\\*", 0), std::nullopt);
}

TEST_F(PosixFileSystemTest, ListingIsASnapshotThatDeletionsDoNotDisturb) {
  std::vector<Text> names = {*fs.ListFirst(tree.TextOf("d") + L"\\*.*", 0)};
  std::filesystem::remove(tree / "d/ro.txt");
  std::filesystem::remove(tree / "d/noext");
  for (std::optional<Text> name = fs.ListNext(); name && !name->empty(); name = fs.ListNext()) {
    names.push_back(*name);
  }
  EXPECT_EQ(names.size(), 4u);  // plain.txt, noext, ro.txt, file-link
  EXPECT_EQ(fs.ListNext(), Text());
}

// A large folder is read a few names at a time while the names handed out are deleted: every
// name comes once, and the rest of the folder is read undisturbed.
TEST(PosixFileSystemBatches, ListingInBatchesHandsOutEveryNameOnceWhileTheyAreDeleted) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  test_support::TempTree tree;
  std::vector<std::string> layout;
  std::vector<Text> want;
  for (int i = 0; i < 25; ++i) {
    layout.push_back("d/f" + std::to_string(i));
    want.push_back(L"f" + std::to_wstring(i));
  }
  layout.push_back("d/h [hidden]");
  tree.Build(layout);
  PosixFileSystem fs({}, 4);
  std::vector<Text> names;
  for (std::optional<Text> name = fs.ListFirst(tree.TextOf("d") + L"\\*.*", 0);
       name && !name->empty(); name = fs.ListNext()) {
    names.push_back(*name);
    EXPECT_TRUE(fs.RemoveFile(tree.TextOf("d") + L"\\" + *name));
  }
  EXPECT_THAT(names, UnorderedElementsAreArray(want));
  EXPECT_EQ(tree.Snapshot(), (std::set<std::string>{"d/", "d/h"}));
}

TEST_F(PosixFileSystemTest, AttributesComeFromModeBitsAndTheDosAttribute) {
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/sub")), kAttrDirectory);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/ro.txt")), kAttrReadOnly);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/HIDDEN.TXT")), kAttrHidden);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/hiddensub")), kAttrDirectory | kAttrHidden);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/plain.txt")), 0x80u);  // normal
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/link")), kAttrReparsePoint | kAttrDirectory);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/dangling")), kAttrReparsePoint | kAttrDirectory);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/file-link")), kAttrReparsePoint);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/missing")), std::nullopt);

  EXPECT_TRUE(fs.SetNormalAttributes(tree.TextOf("d/ro.txt")));
  EXPECT_TRUE(fs.SetNormalAttributes(tree.TextOf("d/hiddensub")));
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/ro.txt")), 0x80u);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/hiddensub")), kAttrDirectory);
  EXPECT_FALSE(fs.SetNormalAttributes(tree.TextOf("d/missing")));
  EXPECT_FALSE(fs.SetNormalAttributes(tree.TextOf("d/link")));
}

TEST_F(PosixFileSystemTest, RemovalFollowsTheContract) {
  EXPECT_FALSE(fs.RemoveFile(tree.TextOf("d/ro.txt")));  // read-only, even for a privileged user
  // A reset lets the name go without changing the file, which other names may share.
  tree.Build({"outside/", "outside/ro.txt => d/ro.txt"});
  EXPECT_TRUE(fs.SetNormalAttributes(tree.TextOf("d/ro.txt")));
  EXPECT_TRUE(fs.RemoveFile(tree.TextOf("d/ro.txt")));
  EXPECT_EQ(tree.Contents().at("outside/ro.txt").substr(0, 4), "0444");
  EXPECT_FALSE(fs.RemoveFile(tree.TextOf("d/sub")));
  EXPECT_FALSE(fs.RemoveFile(tree.TextOf("d/missing")));
  EXPECT_TRUE(fs.RemoveFile(tree.TextOf("d/PLAIN.TXT")));
  EXPECT_TRUE(fs.RemoveFile(tree.TextOf("d/file-link")));  // the link goes, its target stays
  EXPECT_TRUE(fs.RemoveFolder(tree.TextOf("d/link")));      // so does a link to a folder
  EXPECT_TRUE(std::filesystem::exists(tree / "d/sub"));
  EXPECT_FALSE(fs.RemoveFolder(tree.TextOf("d")));  // not empty
  EXPECT_TRUE(fs.RemoveFolder(tree.TextOf("D") + L"\\\\Sub"));
  EXPECT_FALSE(fs.RemoveFolder(tree.TextOf("d/sub")));
}

TEST_F(PosixFileSystemTest, ProbeFindsEveryEntryButRefusesATrailingSeparator) {
  EXPECT_TRUE(fs.ProbeEntry(tree.TextOf("d/hidden.txt")));
  EXPECT_TRUE(fs.ProbeEntry(tree.TextOf("D/Sub")));
  EXPECT_TRUE(fs.ProbeEntry(tree.TextOf("d/link")));
  EXPECT_FALSE(fs.ProbeEntry(tree.TextOf("d/sub") + L"\\"));
  EXPECT_FALSE(fs.ProbeEntry(tree.TextOf("d/missing")));
  EXPECT_FALSE(fs.ProbeEntry(L""));
}

TEST_F(PosixFileSystemTest, NothingIsListedOrTouchedThroughALink) {
  // As in a run, the chain starts at the folder listed first (the family folder), whose own
  // place may be reached through links; below it none is followed.
  ListAll(tree.TextOf("d") + L"\\", kListFolders);
  EXPECT_EQ(fs.ListFirst(tree.TextOf("d/link") + L"\\*.*", kListFolders), std::nullopt);
  EXPECT_FALSE(fs.RemoveFile(tree.TextOf("d/link") + L"\\plain.txt"));
  tree.Build({"d/sub/inner.txt"});
  EXPECT_FALSE(fs.RemoveFile(tree.TextOf("d/link/inner.txt")));
  EXPECT_FALSE(fs.SetNormalAttributes(tree.TextOf("d/link/inner.txt")));
  EXPECT_TRUE(std::filesystem::exists(tree / "d/sub/inner.txt"));
}

TEST_F(PosixFileSystemTest, AFolderSwappedForALinkIsMetAsTheLink) {
  tree.Build({"d/sub/a.txt", "d/sub/b.txt", "outside/a.txt", "outside/b.txt"});
  ASSERT_EQ(ListAll(tree.TextOf("d/sub") + L"\\*.*", 0).size(), 2u);
  EXPECT_TRUE(fs.RemoveFile(tree.TextOf("d/sub/a.txt")));
  // Another process swaps the folder for a link to a folder outside.
  std::filesystem::rename(tree / "d/sub", tree / "d/moved");
  std::filesystem::create_directory_symlink(tree / "outside", tree / "d/sub");
  // What was opened stays the folder it was; a path walked anew meets the link and stops.
  EXPECT_TRUE(fs.RemoveFile(tree.TextOf("d/sub/b.txt")));
  EXPECT_FALSE(std::filesystem::exists(tree / "d/moved/b.txt"));
  EXPECT_TRUE(std::filesystem::exists(tree / "outside/b.txt"));
  EXPECT_TRUE(fs.RemoveFile(tree.TextOf("d/plain.txt")));  // the walk starts again from d
  EXPECT_FALSE(fs.RemoveFile(tree.TextOf("d/sub/a.txt")));
  EXPECT_FALSE(fs.SetNormalAttributes(tree.TextOf("d/sub/a.txt")));
  EXPECT_EQ(fs.ListFirst(tree.TextOf("d/sub") + L"\\*.*", 0), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(tree / "outside/a.txt"));
}

TEST_F(PosixFileSystemTest, ABackslashInANativeNameNeverActsAsASeparator) {
  tree.Build({"d/..\\..\\escape.txt", "escape.txt", "d/a\\b/", "d/a/b/"});
  std::vector<Text> names = ListAll(tree.TextOf("d") + L"\\*", kListFolders);
  const Text escape = L"..\uF05C..\uF05Cescape.txt";
  ASSERT_THAT(names, ::testing::Contains(escape));
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d") + L"\\a\uF05Cb"), kAttrDirectory);
  EXPECT_TRUE(fs.RemoveFile(tree.TextOf("d") + L"\\" + escape));
  EXPECT_TRUE(std::filesystem::exists(tree / "escape.txt"));
  EXPECT_TRUE(fs.RemoveFolder(tree.TextOf("d") + L"\\a\uF05Cb"));
  EXPECT_TRUE(std::filesystem::exists(tree / "d/a/b"));
}

TEST_F(PosixFileSystemTest, TheSameEntryIsTheSameFileNotTheSameName) {
  tree.Build({"d/Game/", "d/GAME/"});
  EXPECT_TRUE(fs.IsSameEntry(tree.TextOf("d/Game"), tree.TextOf("d") + L"\\\\Game"));
  EXPECT_FALSE(fs.IsSameEntry(tree.TextOf("d/Game"), tree.TextOf("d/GAME")));
  EXPECT_FALSE(fs.IsSameEntry(tree.TextOf("d/link"), tree.TextOf("d/sub")));  // not followed
  EXPECT_FALSE(fs.IsSameEntry(tree.TextOf("d/missing"), tree.TextOf("d/missing")));
}

TEST_F(PosixFileSystemTest, ListingWithEveryEntryShowsHiddenOnesAndNamesWithoutText) {
  tree.Build({"d/Game\xEF\x81\x9C" "2/"});
  std::vector<Text> want = {L"plain.txt", L"noext", L"ro.txt", L"hidden.txt", L"system.txt",
                            L"file-link", L".", L"..", L"sub", L"hiddensub", L"link",
                            L"dangling", kNameWithoutText};
  EXPECT_THAT(ListAll(tree.TextOf("d") + L"\\", kListFolders | kListEveryEntry),
              UnorderedElementsAreArray(want));
}

// The chain of open folders outgrows a small descriptor limit: the upper part is let go and opened
// again when needed, but only as long as it is still the folder it was.
TEST_F(PosixFileSystemTest, AFolderLetGoIsReopenedOnlyWhileItIsTheSameFolder) {
  std::string deep = "deep/";
  for (int depth = 0; depth < 60; ++depth) deep += "d/";
  tree.Build({deep + "bottom.txt", "deep/d/near.txt"});
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 24;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
  struct Restore {
    rlimit limit;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{saved};

  ASSERT_EQ(fs.GetAttributes(tree.TextOf("deep")), kAttrDirectory);  // the chain starts above
  EXPECT_EQ(fs.GetAttributes(tree.TextOf(deep + "bottom.txt")), 0x80u);
  // Back up to folders let go on the way down: opened again.
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("deep/d/near.txt")), 0x80u);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf(deep + "bottom.txt")), 0x80u);
  // Another folder takes the name of one let go: the chain does not go on through it.
  std::filesystem::rename(tree / "deep/d", tree / "deep/moved");
  tree.Build({"deep/d/near.txt"});
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("deep/d/near.txt")), std::nullopt);
}

// The folder is always the running executable's; the paths the program was started by only
// ever put it in doubt. Relative starts are taken from the executable's folder.
TEST(PosixAppFolderTest, IsInDoubtWhereAStartPathPutsItInAnotherFamilyFolder) {
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path folder = exe.parent_path();
  const std::string exe_name = exe.filename().string();
  test_support::TempTree tree;
  tree.Build({"game-link -> " + folder.string(), "family-link -> " + folder.parent_path().string(),
              "real/", "real/program -> " + exe.string()});
  const std::string via_family_link =
      (tree / "family-link" / folder.filename()).string();
  struct Case {
    const char* name;
    StartedAs started_as;
    bool in_doubt;
  };
  const Case cases[] = {
      {"NoPath", {}, false},
      {"FoundOnThePath", {exe_name, {}}, false},
      {"ItsOwnPath", {exe.string(), {}}, false},
      {"ThroughALinkedFamilyFolder", {via_family_link + "/" + exe_name, {}}, false},
      {"ThroughALinkedGameFolder", {(tree / "game-link" / exe_name).string(), {}}, true},
      {"ThroughALinkToTheExecutable", {(tree / "real/program").string(), {}}, true},
      {"PathOfSomethingElse", {(tree / "real").string(), {}}, false},
      {"RelativeWithoutAShellFolder", {"./" + exe_name, {}}, false},
      {"RelativeFromALinkedFamilyFolder", {"./" + exe_name, via_family_link}, false},
      {"RelativeFromALinkedGameFolder", {"./" + exe_name, (tree / "game-link").string()}, true},
      {"RelativeWithAShellFolderNamingAnotherFolder",
       {"./" + exe_name, (tree / "real").string()},
       false},
  };
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  for (const Case& c : cases) {
    PosixFileSystem fs(c.started_as);
    const std::optional<Text> want =
        c.in_doubt ? std::nullopt : std::optional<Text>(TextPath(folder.string()));
    EXPECT_EQ(fs.AppFolder(), want) << c.name;
  }
  std::filesystem::current_path(saved);
}

TEST(PosixAppFolderTest, IsTheFolderOfTheRunningExecutable) {
  PosixFileSystem fs;
  const std::optional<Text> folder = fs.AppFolder();
  ASSERT_TRUE(folder.has_value());
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(*folder, TextPath(exe.parent_path().string()));
  EXPECT_FALSE(folder->ends_with(L"\\"));
}

}  // namespace
}  // namespace rk::uninstall::posix
