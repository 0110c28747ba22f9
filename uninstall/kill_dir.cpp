#include "uninstall/kill_dir.h"

#include <vector>

namespace rk::uninstall {
namespace {

bool IsDotName(const Text& name) { return !name.empty() && name[0] == L'.'; }

// Deletes the plain files of a listing started with `name`. Ends when the listing is exhausted or
// fails.
void RemoveFiles(FileSystem& fs, const Text& folder, std::optional<Text> name) {
  while (name && !name->empty()) {
    const Text path = folder + L"\\" + *name;
    // Two resets in a row, as the removal has always made them.
    fs.SetNormalAttributes(path);
    fs.SetNormalAttributes(path);
    if (PathExists(fs, path)) fs.RemoveFile(path);
    name = fs.ListNext();
  }
}

// Removes each subfolder. The listing is one cursor for the whole process and a recursive call
// ends it, so the names are read whole first and then handled one by one: each subfolder is
// entered once, and the time grows with the tree, not with the square of a folder's entries.
bool RemoveSubfolders(FileSystem& fs, const Text& folder) {
  std::vector<Text> names;
  std::optional<Text> name = fs.ListFirst(folder + L"\\*", kListFolders);
  while (name && !name->empty()) {
    if (!IsDotName(*name)) names.push_back(std::move(*name));
    name = fs.ListNext();
  }
  for (const Text& subfolder : names) {
    const Text path = folder + L"\\" + subfolder;
    if (!PathExists(fs, path)) continue;  // gone meanwhile
    // A failed query counts as a folder: the recursive call probes it again anyway.
    const std::optional<std::uint32_t> attributes = fs.GetAttributes(path);
    if (attributes && (*attributes & kAttrDirectory) == 0) continue;
    if (!KillDir(fs, path)) return false;
  }
  return true;
}

}  // namespace

TruthValue KillDir(FileSystem& fs, const Text& strDirToNuke) {
  if (!PathExists(fs, strDirToNuke)) return kFalse;
  // The folder's attributes are reset only once it could be listed: a folder that cannot be
  // listed cannot be emptied either, and keeps them as they were.
  std::optional<Text> first_file = fs.ListFirst(strDirToNuke + L"\\*.*", 0);
  if (first_file) {
    fs.SetNormalAttributes(strDirToNuke);
    RemoveFiles(fs, strDirToNuke, std::move(first_file));
    if (!RemoveSubfolders(fs, strDirToNuke)) return kFalse;
    fs.SetNormalAttributes(strDirToNuke);
  }
  if (PathExists(fs, strDirToNuke)) fs.RemoveFolder(strDirToNuke);
  return kTrue;
}

}  // namespace rk::uninstall
