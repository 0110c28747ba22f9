// Build step: writes the registration file an install ships in its data folder.
//   rk_com_registration_writer LIBRARY_PATH OUTPUT
// LIBRARY_PATH is relative to the folder the file is installed in, so the file names the
// library of its own tree wherever that tree is put.
#include <cstdio>
#include <fstream>
#include <string>

#include "library/posix/posix_com_registration.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY_PATH OUTPUT\n", argv[0]);
    return 2;
  }
  const std::string text = rk::com::posix::RegistrationFileText(argv[1]);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
