#include "library/posix/posix_com_resources.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace rk::com::posix {
namespace {

constexpr char kMagic[4] = {'R', 'K', 'R', 'S'};
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRecordHeaderSize = 8;

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PadTo4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

std::size_t RoundUpTo4(std::size_t n) { return (n + 3) / 4 * 4; }

std::uint32_t ReadLittleEndian(const std::uint8_t* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

}  // namespace

std::vector<std::uint8_t> EncodeResourceSection(const std::vector<Resource>& resources) {
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  PutLittleEndian(out, kResourceLayoutVersion, 4);
  PutLittleEndian(out, static_cast<std::uint32_t>(resources.size()), 4);
  for (const Resource& resource : resources) {
    constexpr std::size_t kMaxText = std::numeric_limits<std::uint16_t>::max();
    if (resource.type.size() > kMaxText || resource.name.size() > kMaxText ||
        resource.data.size() > std::numeric_limits<std::uint32_t>::max()) {
      return {};
    }
    PutLittleEndian(out, static_cast<std::uint32_t>(resource.data.size()), 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(resource.type.size()), 2);
    PutLittleEndian(out, static_cast<std::uint32_t>(resource.name.size()), 2);
    out.insert(out.end(), resource.type.begin(), resource.type.end());
    out.insert(out.end(), resource.name.begin(), resource.name.end());
    PadTo4(out);
    out.insert(out.end(), resource.data.begin(), resource.data.end());
    PadTo4(out);
  }
  return out;
}

std::optional<std::vector<Resource>> DecodeResourceSection(std::span<const std::uint8_t> section) {
  if (section.size() < kHeaderSize || std::memcmp(section.data(), kMagic, sizeof kMagic) != 0 ||
      ReadLittleEndian(section.data() + 4, 4) != kResourceLayoutVersion) {
    return std::nullopt;
  }
  const std::uint32_t count = ReadLittleEndian(section.data() + 8, 4);
  // Every record takes at least its header, so a count beyond that is a lie.
  if (count > (section.size() - kHeaderSize) / kRecordHeaderSize) return std::nullopt;
  std::vector<Resource> resources;
  resources.reserve(count);
  std::size_t at = kHeaderSize;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (section.size() - at < kRecordHeaderSize) return std::nullopt;
    const std::size_t data_size = ReadLittleEndian(section.data() + at, 4);
    const std::size_t type_size = ReadLittleEndian(section.data() + at + 4, 2);
    const std::size_t name_size = ReadLittleEndian(section.data() + at + 6, 2);
    at += kRecordHeaderSize;
    if (section.size() - at < type_size + name_size) return std::nullopt;
    const char* texts = reinterpret_cast<const char*>(section.data() + at);
    Resource resource;
    resource.type.assign(texts, type_size);
    resource.name.assign(texts + type_size, name_size);
    at = RoundUpTo4(at + type_size + name_size);
    if (at > section.size() || section.size() - at < data_size) return std::nullopt;
    resource.data.assign(section.begin() + static_cast<std::ptrdiff_t>(at),
                         section.begin() + static_cast<std::ptrdiff_t>(at + data_size));
    at = RoundUpTo4(at + data_size);
    resources.push_back(std::move(resource));
  }
  return resources;
}

}  // namespace rk::com::posix
