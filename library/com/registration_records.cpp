#include "library/com/registration_records.h"

#include <cstdio>

namespace rk::com {
namespace {

constexpr char kClassName[] = "ctlRKAnimate";
constexpr char kInterfaceName[] = "_ctlRKAnimate";
constexpr char kEventInterfaceName[] = "__ctlRKAnimate";
constexpr char kLibraryName[] = "RKAnimate2";
constexpr char kToolboxBitmapId[] = "30000";
constexpr char kLibraryFlagsControl[] = "2";  // LIBFLAG_FCONTROL
constexpr std::size_t kIdentifierTextLength = 38;

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string path;
  for (std::string_view part : parts) {
    if (!path.empty()) path += '\\';
    path += part;
  }
  return path;
}

std::string LibraryVersion() {
  return std::to_string(kLibraryMajor) + "." + std::to_string(kLibraryMinor);
}

std::string ClassKey() { return Join({"CLSID", IdentifierText(kClassId)}); }
std::string TypeLibraryVersionKey() {
  return Join({"TypeLib", IdentifierText(kLibraryId), LibraryVersion()});
}
std::string InterfaceKey(const Identifier& id) { return Join({"Interface", IdentifierText(id)}); }

void AddInterface(std::vector<RegistryKey>& keys, const Identifier& id, std::string_view name,
                  const Identifier& marshaller) {
  const std::string key = InterfaceKey(id);
  keys.push_back({key, {{"", std::string(name)}}});
  keys.push_back({key + "\\ProxyStubClsid32", {{"", IdentifierText(marshaller)}}});
  keys.push_back(
      {key + "\\TypeLib", {{"", IdentifierText(kLibraryId)}, {"Version", LibraryVersion()}}});
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<RegistryKey> RegistrationRecords(std::string_view library_path,
                                             std::string_view library_folder,
                                             std::string_view type_library_platform) {
  const std::string program_key = kProgramId;
  const std::string class_key = ClassKey();
  const std::string version_key = TypeLibraryVersionKey();
  const std::string path(library_path);
  const std::string misc_status = std::to_string(kMiscStatus);
  std::vector<RegistryKey> keys = {
      {program_key, {{"", kClassName}}},
      {program_key + "\\CLSID", {{"", IdentifierText(kClassId)}}},
      {class_key, {{"", kClassName}}},
      {class_key + "\\InprocServer32", {{"", path}, {"ThreadingModel", "Apartment"}}},
      {class_key + "\\ProgID", {{"", program_key}}},
      {class_key + "\\Control", {}},
      {class_key + "\\ToolboxBitmap32", {{"", path + ", " + kToolboxBitmapId}}},
      {class_key + "\\MiscStatus", {{"", misc_status}}},
      {class_key + "\\MiscStatus\\1", {{"", misc_status}}},
      {class_key + "\\TypeLib", {{"", IdentifierText(kLibraryId)}}},
      {class_key + "\\Version", {{"", LibraryVersion()}}},
      {version_key, {{"", kLibraryName}}},
      {version_key + "\\0", {}},
      {version_key + "\\0\\" + std::string(type_library_platform), {{"", path}}},
      {version_key + "\\FLAGS", {{"", kLibraryFlagsControl}}},
      {version_key + "\\HELPDIR", {{"", std::string(library_folder)}}},
  };
  AddInterface(keys, kInterfaceId, kInterfaceName, kTypeLibraryProxyStubId);
  AddInterface(keys, kEventInterfaceId, kEventInterfaceName, kDispatchProxyStubId);
  return keys;
}

std::vector<std::string> RegistrationRoots() {
  return {kProgramId, ClassKey(), TypeLibraryVersionKey(), InterfaceKey(kInterfaceId),
          InterfaceKey(kEventInterfaceId)};
}

std::string IdentifierText(const Identifier& id) {
  char text[kIdentifierTextLength + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(id.data1), id.data2, id.data3, id.data4[0], id.data4[1],
                id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
  return text;
}

std::optional<Identifier> ParseIdentifierText(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: hex digits everywhere but these places.
  if (text.size() != kIdentifierTextLength || text.front() != '{' || text.back() != '}') {
    return std::nullopt;
  }
  std::uint8_t bytes[16];
  std::size_t at = 1;
  for (std::uint8_t& byte : bytes) {
    if (at == 9 || at == 14 || at == 19 || at == 24) {
      if (text[at] != '-') return std::nullopt;
      ++at;
    }
    const int high = HexDigit(text[at]);
    const int low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    byte = static_cast<std::uint8_t>(high << 4 | low);
    at += 2;
  }
  Identifier id{};
  id.data1 = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
             std::uint32_t{bytes[2]} << 8 | bytes[3];
  id.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  id.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) id.data4[i] = bytes[8 + i];
  return id;
}

}  // namespace rk::com
