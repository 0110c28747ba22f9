// frmUninstall: the uninstaller's only window. Its load event is the whole cleanup run: if the
// game whose folder holds the program is the last game of the family folder, the family's
// "Common Files" folder and "macros.txt" go; otherwise nothing changes. The window never shows.
#pragma once

#include "uninstall/file_system.h"

namespace rk::uninstall {

class frmUninstall {
 public:
  explicit frmUninstall(FileSystem& fs) : fs_(fs) {}

  // The load event: performs the run, then closes the window.
  void Form_Load();

  bool IsLoaded() const { return loaded_; }

 private:
  // True when no folder of another game is in `parent_folder` (which ends in a backslash). Every
  // entry counts whatever its attributes, and so does one whose name has no text or whose
  // attributes cannot be read; names beginning with ".", "skins" and "Common Files" never count.
  // The own folder is passed over only by its exact name or as the very same folder.
  // A listing that fails answers false: an unreadable family folder may still hold games.
  bool IsLastGame(const Text& parent_folder, const Text& own_folder, const Text& own_folder_name);

  FileSystem& fs_;
  bool loaded_ = true;
};

}  // namespace rk::uninstall
