// RKUninstall on POSIX: no window is needed for a program to run, so the form is only the unit
// whose load event performs the run. Reads no arguments (argv[0], the path it was started by,
// is where its game folder is), prints nothing, always exits 0.
#include <clocale>

#include "uninstall/cleanup_run.h"
#include "uninstall/posix/posix_file_system.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");  // letter case beyond ASCII; reads no environment
  rk::uninstall::posix::PosixFileSystem file_system(argc > 0 && argv[0] ? argv[0] : "");
  rk::uninstall::frmUninstall form(file_system);
  form.Form_Load();
  return 0;
}
