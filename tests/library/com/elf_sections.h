// Reads one section of a 64-bit little-endian ELF file, the way a tool outside the library would.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace rk::test_support {

// Elf64_Ehdr: e_shoff at 0x28, e_shentsize at 0x3A, e_shnum at 0x3C, e_shstrndx at 0x3E.
// Elf64_Shdr: sh_name at 0x00, sh_type at 0x04, sh_offset at 0x18, sh_size at 0x20.
inline std::optional<std::vector<std::uint8_t>> ReadElfSection(const std::string& file,
                                                               const std::string& name) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<std::uint8_t> elf((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  auto read = [&elf](std::uint64_t at, auto& value) {
    if (at > elf.size() || elf.size() - at < sizeof value) return false;
    std::memcpy(&value, elf.data() + at, sizeof value);
    return true;
  };
  if (elf.size() < 0x40 || std::memcmp(elf.data(),
                                       "\x7F"
                                       "ELF\x02\x01",
                                       6) != 0)
    return std::nullopt;
  std::uint64_t section_headers = 0;
  std::uint16_t header_size = 0, count = 0, names_index = 0;
  if (!read(0x28, section_headers) || !read(0x3A, header_size) || !read(0x3C, count) ||
      !read(0x3E, names_index) || header_size < 0x40 || names_index >= count) {
    return std::nullopt;
  }
  auto section = [&](std::uint16_t index, std::uint64_t& offset, std::uint64_t& size,
                     std::uint32_t& name_at) {
    const std::uint64_t at = section_headers + std::uint64_t{index} * header_size;
    return read(at, name_at) && read(at + 0x18, offset) && read(at + 0x20, size) &&
           offset <= elf.size() && elf.size() - offset >= size;
  };
  std::uint64_t names_offset = 0, names_size = 0;
  std::uint32_t unused = 0;
  if (!section(names_index, names_offset, names_size, unused)) return std::nullopt;
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint64_t offset = 0, size = 0;
    std::uint32_t name_at = 0;
    if (!section(i, offset, size, name_at) || name_at >= names_size) continue;
    const char* candidate = reinterpret_cast<const char*>(elf.data() + names_offset + name_at);
    if (::strnlen(candidate, names_size - name_at) == name.size() && name == candidate) {
      return std::vector<std::uint8_t>(elf.begin() + static_cast<std::ptrdiff_t>(offset),
                                       elf.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }
  }
  return std::nullopt;
}

}  // namespace rk::test_support
