// RKUninstall on POSIX: no window is needed for a program to run, so the form is only the unit
// whose load event performs the run. Reads no arguments, prints nothing, always exits 0. The
// path it was started by (argv[0]) and the shell's working folder ($PWD) are read only to tell
// whether its game folder is in doubt, never to choose it.
#include <clocale>
#include <cstdlib>

#include "uninstall/cleanup_run.h"
#include "uninstall/posix/posix_file_system.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");  // letter case beyond ASCII; reads no environment
  rk::uninstall::posix::StartedAs started_as{argc > 0 && argv[0] ? argv[0] : "", std::nullopt};
  if (const char* shell_working_folder = std::getenv("PWD")) {
    started_as.shell_working_folder = shell_working_folder;
  }
  rk::uninstall::posix::PosixFileSystem file_system(std::move(started_as));
  rk::uninstall::frmUninstall form(file_system);
  form.Form_Load();
  return 0;
}
