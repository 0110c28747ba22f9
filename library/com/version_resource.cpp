#include "library/com/version_resource.h"

#include <cstddef>
#include <cstdio>

namespace rk::com {
namespace {

constexpr std::uint16_t kBinary = 0;
constexpr std::uint16_t kText = 1;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedInfoStructVersion = 0x00010000;
constexpr std::uint32_t kFileFlagsMask = 0x3F;
constexpr std::size_t kLengthOffset = 0;
constexpr std::size_t kValueLengthOffset = 2;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutU16(out, static_cast<std::uint16_t>(value));
  PutU16(out, static_cast<std::uint16_t>(value >> 16));
}

void SetU16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PadTo4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// The block's texts are ASCII, so each character is one UTF-16 unit.
void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
  for (char c : text) PutU16(out, static_cast<std::uint8_t>(c));
  PutU16(out, 0);
}

std::uint32_t High(const std::array<std::uint16_t, 4>& v) {
  return std::uint32_t{v[0]} << 16 | v[1];
}
std::uint32_t Low(const std::array<std::uint16_t, 4>& v) {
  return std::uint32_t{v[2]} << 16 | v[3];
}

// Nodes are written depth first into one buffer: Open writes the header and key and returns the
// node's start; Close fills in wLength once the value and children are written.
std::size_t Open(std::vector<std::uint8_t>& out, std::string_view key, std::uint16_t type) {
  PadTo4(out);
  const std::size_t start = out.size();
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, type);
  PutText(out, key);
  PadTo4(out);
  return start;
}

void Close(std::vector<std::uint8_t>& out, std::size_t start) {
  SetU16(out, start + kLengthOffset, out.size() - start);
}

}  // namespace

std::vector<std::uint8_t> VersionResource() {
  std::vector<std::uint8_t> out;
  const std::size_t root = Open(out, "VS_VERSION_INFO", kBinary);
  const std::size_t fixed_start = out.size();
  PutU32(out, kFixedInfoSignature);
  PutU32(out, kFixedInfoStructVersion);
  PutU32(out, High(kFileVersion));
  PutU32(out, Low(kFileVersion));
  PutU32(out, High(kProductVersion));
  PutU32(out, Low(kProductVersion));
  PutU32(out, kFileFlagsMask);
  PutU32(out, 0);  // flags: a release build
  PutU32(out, kVersionFileOs);
  PutU32(out, kVersionFileTypeDll);
  PutU32(out, 0);  // subtype
  PutU32(out, 0);  // date, high
  PutU32(out, 0);  // date, low
  SetU16(out, root + kValueLengthOffset, out.size() - fixed_start);

  const std::size_t string_info = Open(out, "StringFileInfo", kText);
  char table_key[9];
  std::snprintf(table_key, sizeof table_key, "%04X%04X", kVersionLanguage, kVersionCodePage);
  const std::size_t table = Open(out, table_key, kText);
  for (const VersionString& entry : kVersionStrings) {
    const std::size_t node = Open(out, entry.key, kText);
    PutText(out, entry.value);
    SetU16(out, node + kValueLengthOffset, entry.value.size() + 1);
    Close(out, node);
  }
  Close(out, table);
  Close(out, string_info);

  const std::size_t var_info = Open(out, "VarFileInfo", kText);
  const std::size_t translation = Open(out, "Translation", kBinary);
  PutU16(out, kVersionLanguage);
  PutU16(out, kVersionCodePage);
  SetU16(out, translation + kValueLengthOffset, 4);
  Close(out, translation);
  Close(out, var_info);

  Close(out, root);
  return out;
}

}  // namespace rk::com
