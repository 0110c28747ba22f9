// Build step of the Windows build, run on the build machine: writes every resource of the control
// library as a file of its own and the resource script that names them, so that the resource
// compiler embeds each one byte for byte as the data say (raw resources of numbered types).
//   rk_win32_resources_writer TYPE_LIBRARY OUTPUT_FOLDER     -> OUTPUT_FOLDER/resources.rc
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "library/com/library_resources.h"

namespace {

// "#30000" -> "30000"; a name stays a name.
std::string ScriptName(const std::string& id) { return id.starts_with('#') ? id.substr(1) : id; }

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TYPE_LIBRARY OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  std::ifstream type_library_file(argv[1], std::ios::binary);
  std::vector<std::uint8_t> type_library((std::istreambuf_iterator<char>(type_library_file)),
                                         std::istreambuf_iterator<char>());
  if (!type_library_file || type_library.empty()) {
    std::fprintf(stderr, "%s: cannot read the type library %s\n", argv[0], argv[1]);
    return 1;
  }
  const std::string folder = argv[2];
  std::string script = "// Made by the build from the library's resource data; not edited.\n";
  int index = 0;
  for (const rk::com::Resource& resource : rk::com::LibraryResources(std::move(type_library))) {
    const std::string file = "resource-" + std::to_string(index++) + ".bin";
    if (!WriteFile(folder + "/" + file, resource.data)) {
      std::fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], folder.c_str(), file.c_str());
      return 1;
    }
    script += ScriptName(resource.name) + " " + ScriptName(resource.type) + " \"" + file + "\"\n";
  }
  std::ofstream out(folder + "/resources.rc", std::ios::trunc);
  out << script;
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s/resources.rc\n", argv[0], folder.c_str());
    return 1;
  }
  return 0;
}
