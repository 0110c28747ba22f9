#include "library/posix/posix_com_host.h"

#include "library/com/registration_records.h"
#include "library/posix/posix_com_registration.h"

namespace rk::com::posix {

std::optional<RegisteredClass> ResolveProgramId(std::string_view program_id) {
  // A backslash would reach into another key; an empty identifier names the root.
  if (program_id.empty() || program_id.find('\\') != std::string_view::npos) return std::nullopt;
  const std::optional<RegisteredKeys> keys = ReadRegistrationFile(RegistrationFilePath());
  if (!keys) return std::nullopt;
  const std::optional<std::string> class_text =
      keys->String(std::string(program_id) + "\\CLSID", "");
  if (!class_text) return std::nullopt;
  const std::optional<Identifier> class_id = ParseIdentifierText(*class_text);
  if (!class_id) return std::nullopt;
  const std::optional<std::string> library =
      keys->String("CLSID\\" + IdentifierText(*class_id) + "\\InprocServer32", "");
  if (!library || library->empty()) return std::nullopt;
  return RegisteredClass{*class_id, *library};
}

}  // namespace rk::com::posix
