// What a host on Linux needs to find the control library: the class identifier and the library
// file that the registration file holds for a program identifier, the way COM's own lookup goes
// on Windows (program identifier -> CLSID -> InprocServer32).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "library/com/identifiers.h"

namespace rk::com::posix {

struct RegisteredClass {
  Identifier class_id;
  std::string library_path;
};

// Nothing when the identifier is not registered, the registration is incomplete, or the file
// cannot be read (see ReadRegistrationFile).
std::optional<RegisteredClass> ResolveProgramId(std::string_view program_id);

}  // namespace rk::com::posix
