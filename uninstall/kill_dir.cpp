#include "uninstall/kill_dir.h"

#include <set>

namespace rk::uninstall {
namespace {

bool IsDotName(const Text& name) { return !name.empty() && name[0] == L'.'; }

// Deletes the plain files the listing shows. Ends when the listing is exhausted or fails.
void RemoveFiles(FileSystem& fs, const Text& folder) {
  std::optional<Text> name = fs.ListFirst(folder + L"\\*.*", 0);
  while (name && !name->empty()) {
    const Text path = folder + L"\\" + *name;
    // Two resets in a row, as the removal has always made them.
    fs.SetNormalAttributes(path);
    fs.SetNormalAttributes(path);
    if (PathExists(fs, path)) fs.RemoveFile(path);
    name = fs.ListNext();
  }
}

// Removes each subfolder. The listing is one cursor for the whole process, so it starts again
// after every recursive call; a subfolder that survived its own removal would then be found again,
// so each one is entered once per call.
bool RemoveSubfolders(FileSystem& fs, const Text& folder) {
  std::set<Text> entered;
  std::optional<Text> name = fs.ListFirst(folder + L"\\*", kListFolders);
  while (name && !name->empty()) {
    const Text path = folder + L"\\" + *name;
    bool descend = !IsDotName(*name) && !entered.contains(*name) && PathExists(fs, path);
    if (descend) {
      // A failed query counts as a folder: the recursive call probes it again anyway.
      const std::optional<std::uint32_t> attributes = fs.GetAttributes(path);
      descend = !attributes || (*attributes & kAttrDirectory) != 0;
    }
    if (!descend) {
      name = fs.ListNext();
      continue;
    }
    entered.insert(*name);
    if (!KillDir(fs, path)) return false;
    name = fs.ListFirst(folder + L"\\*.*", kListFolders);
  }
  return true;
}

}  // namespace

TruthValue KillDir(FileSystem& fs, const Text& strDirToNuke) {
  if (!PathExists(fs, strDirToNuke)) return kFalse;
  fs.SetNormalAttributes(strDirToNuke);
  RemoveFiles(fs, strDirToNuke);
  if (!RemoveSubfolders(fs, strDirToNuke)) return kFalse;
  fs.SetNormalAttributes(strDirToNuke);
  if (PathExists(fs, strDirToNuke)) fs.RemoveFolder(strDirToNuke);
  return kTrue;
}

}  // namespace rk::uninstall
