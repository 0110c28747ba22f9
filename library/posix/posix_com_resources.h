// The control library's resources on Linux. The library exports nothing but its four entry
// points, so its resources travel in an ELF section of their own, `.rkres`, that tools read from
// the file (`objcopy -O binary --only-section=.rkres RKAnimate2.ocx resources.bin`).
//
// Section layout, all integers little-endian:
//
//   0        4    magic "RKRS"
//   4        4    layout version (1)
//   8        4    record count
//   12            the records, each starting on a 4-byte boundary of the section:
//     +0     4    data size in bytes (n)
//     +4     2    type length in bytes (t)
//     +6     2    name length in bytes (m)
//     +8     t    type, ASCII ("#N" is the number N: #2 bitmap, #10 raw data, #16 version)
//     +8+t   m    name, ASCII, the same way
//                 zero bytes up to a 4-byte boundary
//                 n bytes of data, then zero bytes up to a 4-byte boundary
//
// The data of each record is byte for byte what the Windows build carries as that resource.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "library/com/library_resources.h"

namespace rk::com::posix {

inline constexpr char kResourceSectionName[] = ".rkres";
inline constexpr std::uint32_t kResourceLayoutVersion = 1;

// Empty when a type or name is too long for its length field.
std::vector<std::uint8_t> EncodeResourceSection(const std::vector<Resource>& resources);

// Nothing when the bytes are not such a section (any length that runs past the end included).
std::optional<std::vector<Resource>> DecodeResourceSection(std::span<const std::uint8_t> section);

}  // namespace rk::com::posix
