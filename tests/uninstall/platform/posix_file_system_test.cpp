#include "uninstall/platform/posix_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
                "d/system.txt [system]", "d/sub/", "d/hiddensub/ [hidden]", "d/link -> d/sub"});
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
  const std::vector<Text> files = {L"plain.txt", L"noext", L"ro.txt", L"link"};
  std::vector<Text> with_folders = files;
  with_folders.insert(with_folders.end(), {L".", L"..", L"sub"});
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
  std::filesystem::remove(tree / "d/plain.txt");
  std::filesystem::remove(tree / "d/noext");
  for (std::optional<Text> name = fs.ListNext(); name && !name->empty(); name = fs.ListNext()) {
    names.push_back(*name);
  }
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(fs.ListNext(), Text());
}

TEST_F(PosixFileSystemTest, AttributesComeFromModeBitsAndTheDosAttribute) {
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/sub")), kAttrDirectory);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/ro.txt")), kAttrReadOnly);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/HIDDEN.TXT")), kAttrHidden);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/hiddensub")), kAttrDirectory | kAttrHidden);
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/plain.txt")), 0x80u);  // normal
  EXPECT_EQ(fs.GetAttributes(tree.TextOf("d/link")), 0x80u);       // a link is a plain entry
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
  EXPECT_FALSE(fs.RemoveFile(tree.TextOf("d/sub")));
  EXPECT_FALSE(fs.RemoveFile(tree.TextOf("d/missing")));
  EXPECT_TRUE(fs.RemoveFile(tree.TextOf("d/PLAIN.TXT")));
  EXPECT_TRUE(fs.RemoveFile(tree.TextOf("d/link")));  // the link goes, its target stays
  EXPECT_TRUE(std::filesystem::exists(tree / "d/sub"));
  EXPECT_FALSE(fs.RemoveFolder(tree.TextOf("d")));  // not empty
  EXPECT_TRUE(fs.RemoveFolder(tree.TextOf("D\\\\Sub")));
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
