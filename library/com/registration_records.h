// The registry records of the control library, as data. Every platform writes the same keys and
// values: Windows into the registry, Linux into a REGEDIT4 text file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/com/identifiers.h"

namespace rk::com {

// A string value; an empty name is the key's default value.
struct RegistryValue {
  std::string name;
  std::string data;
  bool operator==(const RegistryValue&) const = default;
};

// A key below HKEY_CLASSES_ROOT, written with its parents before it.
struct RegistryKey {
  std::string path;
  std::vector<RegistryValue> values;
  bool operator==(const RegistryKey&) const = default;
};

// The type library's platform subkey below TypeLib\{...}\6.0\0. The Linux library has the
// Windows x64 layout and its type library says so (SYS_WIN64), so it registers as win64 too.
inline constexpr char kTypeLibraryPlatformWin32[] = "win32";
inline constexpr char kTypeLibraryPlatformWin64[] = "win64";

// The OLEMISC flags RECOMPOSEONRESIZE, CANTLINKINSIDE, INSIDEOUT, ACTIVATEWHENVISIBLE and
// SETCLIENTSITEFIRST.
inline constexpr unsigned kMiscStatus = 0x20191;
// The marshallers of interfaces that a type library describes: the dispatch-only one, which
// carries IDispatch's calls alone (the event dispinterface), and the type-library one, which also
// carries a dual interface's own function table across apartments.
inline constexpr Identifier kDispatchProxyStubId = {
    0x00020420, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Identifier kTypeLibraryProxyStubId = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Every record that registering the library at `library_path` (in `library_folder`) writes.
std::vector<RegistryKey> RegistrationRecords(std::string_view library_path,
                                             std::string_view library_folder,
                                             std::string_view type_library_platform);

// The keys that the library owns: unregistering removes each of them with everything below it
// and nothing else. Every record of RegistrationRecords lies below one of them.
std::vector<std::string> RegistrationRoots();

// "{F7DF91F2-F9C1-46D9-837F-303BBA744884}", upper case, as registrations spell identifiers.
std::string IdentifierText(const Identifier& id);
// Reads that form back, in either letter case; nothing for anything else.
std::optional<Identifier> ParseIdentifierText(std::string_view text);

}  // namespace rk::com
