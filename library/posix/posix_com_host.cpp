#include "library/posix/posix_com_host.h"

#include <sys/stat.h>

#include <utility>

#include "library/com/registration_records.h"
#include "library/posix/posix_com_registration.h"

namespace rk::com::posix {

namespace {

// The class that one registration file gives; nothing when its records are incomplete or the
// library they name is no file (an uninstalled or deleted library is as good as unregistered).
std::optional<RegisteredClass> ResolveIn(const std::string& file, std::string_view program_id) {
  const std::optional<RegisteredKeys> keys = ReadRegistrationFile(file);
  if (!keys) return std::nullopt;
  const std::optional<std::string> class_text =
      keys->String(std::string(program_id) + "\\CLSID", "");
  if (!class_text) return std::nullopt;
  const std::optional<Identifier> class_id = ParseIdentifierText(*class_text);
  if (!class_id) return std::nullopt;
  std::optional<std::string> library =
      keys->String("CLSID\\" + IdentifierText(*class_id) + "\\InprocServer32", "");
  if (!library || library->empty()) return std::nullopt;
  // A relative path is the file's own: an installed tree names its library from its data folder.
  if ((*library)[0] != '/') *library = file.substr(0, file.rfind('/') + 1) + *library;
  struct stat status;
  if (::stat(library->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return RegisteredClass{*class_id, std::move(*library)};
}

}  // namespace

std::optional<RegisteredClass> ResolveProgramId(std::string_view program_id) {
  // A backslash would reach into another key; an empty identifier names the root.
  if (program_id.empty() || program_id.find('\\') != std::string_view::npos) return std::nullopt;
  for (const std::string& file : RegistrationSearchPaths()) {
    if (std::optional<RegisteredClass> found = ResolveIn(file, program_id)) return found;
  }
  return std::nullopt;
}

}  // namespace rk::com::posix
