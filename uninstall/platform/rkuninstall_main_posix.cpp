// RKUninstall on POSIX: no window is needed for a program to run, so the form is only the unit
// whose load event performs the run. Reads no arguments, prints nothing, always exits 0.
#include <clocale>

#include "uninstall/cleanup_run.h"
#include "uninstall/platform/posix_file_system.h"

int main() {
  std::setlocale(LC_CTYPE, "C.UTF-8");  // letter case beyond ASCII; reads no environment
  rk::uninstall::posix::PosixFileSystem file_system;
  rk::uninstall::frmUninstall form(file_system);
  form.Form_Load();
  return 0;
}
