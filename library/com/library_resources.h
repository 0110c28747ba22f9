// Every resource the control library carries besides code, as data that each platform's build
// turns into its own form: real resources on Windows, an ELF section on Linux.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rk::com {

// Types and names are spelt as the platform's resource calls take them: "#N" is the number N.
inline constexpr char kTypeLibraryType[] = "TYPELIB";
inline constexpr char kBitmapType[] = "#2";
inline constexpr char kRawDataType[] = "#10";
inline constexpr char kVersionType[] = "#16";
inline constexpr char kInterfaceRecordName[] = "_IID_CTLRKANIMATE";
inline constexpr char kSourceInterfaceRecordName[] = "_SRCIID_CTLRKANIMATE";

struct Resource {
  std::string type;
  std::string name;
  std::vector<std::uint8_t> data;
};

// In this order: the type library (TYPELIB #1, the bytes given), bitmap #30000, version #1, then
// the identifier records of _ctlRKAnimate and __ctlRKAnimate: a 32-bit little-endian length (16)
// and the 16-byte identifier.
std::vector<Resource> LibraryResources(std::vector<std::uint8_t> type_library);

}  // namespace rk::com
