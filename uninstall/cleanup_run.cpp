#include "uninstall/cleanup_run.h"

#include "uninstall/kill_dir.h"
#include "uninstall/path_helpers.h"
#include "uninstall/text_case.h"

namespace rk::uninstall {

void frmUninstall::Form_Load() {
  // Paths keep the letter case the platform reports; only names are compared without regard to
  // it. On a file system that tells case apart, a lower-cased path would name another folder.
  if (const std::optional<Text> own_folder = fs_.AppFolder()) {
    const std::int32_t last_backslash = FindLast(-1, *own_folder, L"\\");
    const Text parent_folder = own_folder->substr(0, static_cast<std::size_t>(last_backslash));
    const Text own_folder_name = own_folder->substr(parent_folder.size());
    if (IsLastGame(parent_folder, *own_folder, own_folder_name)) {
      // The doubled backslash after the parent folder counts as one separator.
      KillDir(fs_, parent_folder + L"\\Common Files");
      fs_.RemoveFile(parent_folder + L"\\macros.txt");
    }
  }
  loaded_ = false;  // unloading the only window ends the program
}

bool frmUninstall::IsLastGame(const Text& parent_folder, const Text& own_folder,
                              const Text& own_folder_name) {
  // Every entry counts, hidden and system ones too: when in doubt an entry is a game, so the
  // worst case is shared files left behind, never an installed game broken.
  bool last_game = true;
  std::optional<Text> entry = fs_.ListFirst(parent_folder, kListFolders | kListEveryEntry);
  while (entry && !entry->empty()) {
    const Text& name = *entry;
    if (name == kNameWithoutText) {
      last_game = false;  // never the own folder, whose name has a text
    } else if (name[0] != L'.') {
      const Text path = parent_folder + L"\\" + name;
      const std::optional<std::uint32_t> attributes = fs_.GetAttributes(path);
      // A link to a folder carries the directory bit: a game moved elsewhere and linked back.
      // An entry that cannot be queried may be a folder.
      const bool may_be_folder = !attributes || (*attributes & kAttrDirectory) != 0;
      // Another game whose name differs only in letter case is still another game.
      const bool own = name == own_folder_name || fs_.IsSameEntry(path, own_folder);
      if (may_be_folder && !own && !SameNameIgnoringCase(name, L"skins") &&
          !SameNameIgnoringCase(name, L"common files")) {
        last_game = false;
      }
    }
    entry = fs_.ListNext();
  }
  return entry.has_value() && last_game;
}

}  // namespace rk::uninstall
