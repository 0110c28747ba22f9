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

// The first live registration of the identifier in the files of RegistrationSearchPaths: the
// user's own first, then the system's. A file that cannot be read (see ReadRegistrationFile),
// holds incomplete records or names a library that is no file counts as none, and the next is
// read. A relative library path is taken from the registration file's folder.
std::optional<RegisteredClass> ResolveProgramId(std::string_view program_id);

}  // namespace rk::com::posix
