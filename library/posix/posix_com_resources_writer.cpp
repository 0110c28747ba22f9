// Build step: writes the contents of the library's resource section.
//   rk_com_resources_writer TYPE_LIBRARY OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "library/com/library_resources.h"
#include "library/posix/posix_com_resources.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TYPE_LIBRARY OUTPUT\n", argv[0]);
    return 2;
  }
  std::ifstream type_library_file(argv[1], std::ios::binary);
  std::vector<std::uint8_t> type_library((std::istreambuf_iterator<char>(type_library_file)),
                                         std::istreambuf_iterator<char>());
  if (!type_library_file || type_library.empty()) {
    std::fprintf(stderr, "%s: cannot read the type library %s\n", argv[0], argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> section =
      rk::com::posix::EncodeResourceSection(rk::com::LibraryResources(std::move(type_library)));
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(section.data()),
            static_cast<std::streamsize>(section.size()));
  out.close();
  if (section.empty() || !out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
