// KillDir: removes a folder tree, resetting the attributes that would block each deletion.
#pragma once

#include "uninstall/file_system.h"
#include "uninstall/path_helpers.h"

namespace rk::uninstall {

// Removes `strDirToNuke` (no trailing backslash) with every file and subfolder an ordinary listing
// shows. Hidden and system entries, folders whose names begin with ".", and files that cannot be
// deleted stay, and so do the folders above them; a folder that cannot be listed keeps its
// attributes. Returns kFalse when the folder did not exist or
// a subfolder's removal returned kFalse; kTrue otherwise, even if the folder itself survived.
TruthValue KillDir(FileSystem& fs, const Text& strDirToNuke);

}  // namespace rk::uninstall
