// The resources the control library carries, read back from the ELF section of a built file and
// checked against what each one must hold, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library/com/identifiers.h"
#include "library/com/library_resources.h"
#include "library/com/toolbox_bitmap.h"
#include "library/posix/posix_com_resources.h"
#include "tests/library/com/elf_sections.h"

namespace {

using rk::com::Resource;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
  return at + 4 <= b.size() ? std::uint32_t{b[at]} | b[at + 1] << 8 | b[at + 2] << 16 |
                                  std::uint32_t{b[at + 3]} << 24
                            : 0xFFFFFFFF;
}
std::uint16_t U16(const Bytes& b, std::size_t at) {
  return at + 2 <= b.size() ? static_cast<std::uint16_t>(b[at] | b[at + 1] << 8) : 0xFFFF;
}

Bytes IdentifierRecord(const rk::com::Identifier& id) {
  Bytes record(4 + sizeof id);
  record[0] = 16;
  std::memcpy(record.data() + 4, &id, sizeof id);
  return record;
}

// --- the toolbox bitmap: a packed DIB ---

void ExpectToolboxBitmap(const Bytes& dib) {
  constexpr std::size_t kPalette = 40, kPixels = 40 + 16 * 4, kRowBytes = 8;
  ASSERT_EQ(dib.size(), kPixels + 15 * kRowBytes);
  EXPECT_EQ(U32(dib, 0), 40u);  // header size
  EXPECT_EQ(U32(dib, 4), 16u);  // width
  EXPECT_EQ(U32(dib, 8), 15u);  // height, bottom-up
  EXPECT_EQ(U16(dib, 12), 1);   // planes
  EXPECT_EQ(U16(dib, 14), 4);   // bits per pixel
  EXPECT_EQ(U32(dib, 16), 0u);  // uncompressed
  EXPECT_EQ(U32(dib, 20), 15u * kRowBytes);
  EXPECT_EQ(U32(dib, 32), 16u);  // colours used
  // The standard 16 colours as blue, green, red, 0.
  const Bytes palette = {
      0x00, 0x00, 0x00, 0, 0x00, 0x00, 0x80, 0, 0x00, 0x80, 0x00, 0, 0x00, 0x80, 0x80, 0,
      0x80, 0x00, 0x00, 0, 0x80, 0x00, 0x80, 0, 0x80, 0x80, 0x00, 0, 0xC0, 0xC0, 0xC0, 0,
      0x80, 0x80, 0x80, 0, 0x00, 0x00, 0xFF, 0, 0x00, 0xFF, 0x00, 0, 0x00, 0xFF, 0xFF, 0,
      0xFF, 0x00, 0x00, 0, 0xFF, 0x00, 0xFF, 0, 0xFF, 0xFF, 0x00, 0, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(Bytes(dib.begin() + kPalette, dib.begin() + kPixels), palette);
  for (int y = 0; y < 15; ++y) {
    std::string row;
    for (int x = 0; x < 16; ++x) {
      const std::uint8_t pair = dib[kPixels + (14 - y) * kRowBytes + x / 2];
      row += rk::com::kToolboxPaletteKeys[x % 2 == 0 ? pair >> 4 : pair & 0xF];
    }
    EXPECT_EQ(row, rk::com::kToolboxBitmapRows[y]) << "row " << y;
  }
}

TEST(ToolboxBitmap, FileIsTheResourceBehindAFileHeader) {
  const Bytes file = rk::com::ToolboxBitmapFile();
  const Bytes resource = rk::com::ToolboxBitmapResource();
  ASSERT_EQ(file.size(), 14 + resource.size());
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(U32(file, 2), file.size());
  EXPECT_EQ(U32(file, 10), 14u + 40 + 64);  // where the pixels start
  EXPECT_EQ(Bytes(file.begin() + 14, file.end()), resource);
}

// --- the version block: a tree of VS_VERSIONINFO nodes ---

struct VersionNode {
  std::string key;
  std::uint16_t type = 0;
  Bytes value;
  std::vector<VersionNode> children;
};

std::string Utf16Key(const Bytes& b, std::size_t& at, std::size_t end) {
  std::string text;
  while (at + 2 <= end && U16(b, at) != 0) {
    text += static_cast<char>(U16(b, at));
    at += 2;
  }
  at += 2;
  return text;
}

std::size_t Align4(std::size_t n) { return (n + 3) / 4 * 4; }

// Text values count UTF-16 units, binary values bytes; children fill the rest of wLength.
bool ParseVersionNode(const Bytes& b, std::size_t at, std::size_t limit, VersionNode& node) {
  const std::size_t length = U16(b, at);
  if (length < 6 || at + length > limit) return false;
  const std::size_t end = at + length;
  const std::size_t value_length = U16(b, at + 2);
  node.type = U16(b, at + 4);
  std::size_t p = at + 6;
  node.key = Utf16Key(b, p, end);
  p = Align4(p);
  const std::size_t value_bytes = node.type == 1 ? 2 * value_length : value_length;
  if (p + value_bytes > end) return false;
  node.value.assign(b.begin() + p, b.begin() + p + value_bytes);
  p = Align4(p + value_bytes);
  while (p < end) {
    VersionNode child;
    if (!ParseVersionNode(b, p, end, child)) return false;
    p = Align4(p + U16(b, p));
    node.children.push_back(std::move(child));
  }
  return true;
}

std::string TextValue(const Bytes& value) {
  std::string text;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    if (U16(value, i) == 0) return i + 2 == value.size() ? text : "<text after terminator>";
    text += static_cast<char>(U16(value, i));
  }
  return "<no terminator>";
}

void ExpectVersionBlock(const Bytes& block) {
  VersionNode root;
  ASSERT_TRUE(ParseVersionNode(block, 0, block.size(), root));
  EXPECT_EQ(U16(block, 0), block.size());
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u);
  const std::uint32_t fixed[13] = {0xFEEF04BD, 0x00010000, 0x00060016, 0, 0x00060016, 0, 0x3F,
                                   0,          0x00040004, 2,          0, 0,          0};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(U32(root.value, 4 * i), fixed[i]) << "field " << i;

  ASSERT_EQ(root.children.size(), 2u);
  const VersionNode& strings = root.children[0];
  EXPECT_EQ(strings.key, "StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  EXPECT_EQ(strings.children[0].key, "040904B0");
  std::vector<std::pair<std::string, std::string>> have;
  for (const VersionNode& entry : strings.children[0].children) {
    EXPECT_EQ(entry.type, 1) << entry.key;
    have.emplace_back(entry.key, TextValue(entry.value));
  }
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Comments", "Release 6.22 (optimized)"},
      {"CompanyName", "Rhenwick Software"},
      {"FileDescription", "Rhenwick Animated GIF Image Control"},
      {"ProductName", "RKAnimate2"},
      {"FileVersion", "6.22"},
      {"ProductVersion", "6.22"},
      {"InternalName", "RKAnimate2"},
      {"OriginalFilename", "RKAnimate2.ocx"},
      {"OLESelfRegister", ""},
  };
  EXPECT_EQ(have, want);

  const VersionNode& vars = root.children[1];
  EXPECT_EQ(vars.key, "VarFileInfo");
  ASSERT_EQ(vars.children.size(), 1u);
  EXPECT_EQ(vars.children[0].key, "Translation");
  EXPECT_EQ(vars.children[0].value, (Bytes{0x09, 0x04, 0xB0, 0x04}));
}

// --- the section of a built file ---

void ExpectResourceSection(const std::string& file) {
  SCOPED_TRACE(file);
  const auto section = rk::test_support::ReadElfSection(file, ".rkres");
  ASSERT_TRUE(section.has_value()) << "no .rkres section";
  const auto resources = rk::com::posix::DecodeResourceSection(*section);
  ASSERT_TRUE(resources.has_value());
  ASSERT_EQ(resources->size(), 5u);
  const Resource& type_library = (*resources)[0];
  EXPECT_EQ(type_library.type, "TYPELIB");
  EXPECT_EQ(type_library.name, "#1");
  EXPECT_EQ(type_library.data, ReadFile(RK_COM_TYPE_LIBRARY));
  EXPECT_GT(type_library.data.size(), 0u);
  const Resource& bitmap = (*resources)[1];
  EXPECT_EQ(bitmap.type, "#2");
  EXPECT_EQ(bitmap.name, "#30000");
  ExpectToolboxBitmap(bitmap.data);
  const Resource& version = (*resources)[2];
  EXPECT_EQ(version.type, "#16");
  EXPECT_EQ(version.name, "#1");
  ExpectVersionBlock(version.data);
  EXPECT_EQ((*resources)[3].type, "#10");
  EXPECT_EQ((*resources)[3].name, "_IID_CTLRKANIMATE");
  EXPECT_EQ((*resources)[3].data, IdentifierRecord(rk::com::kInterfaceId));
  EXPECT_EQ((*resources)[4].type, "#10");
  EXPECT_EQ((*resources)[4].name, "_SRCIID_CTLRKANIMATE");
  EXPECT_EQ((*resources)[4].data, IdentifierRecord(rk::com::kEventInterfaceId));
}

TEST(ResourceSection, ObjectLibraryCarriesEveryResource) {
  ExpectResourceSection("/proc/self/exe");
}

TEST(ResourceSection, ControlLibraryCarriesEveryResource) {
#ifdef RK_CONTROL_LIBRARY
  ExpectResourceSection(RK_CONTROL_LIBRARY);
#else
  GTEST_SKIP() << "this build makes no control library";
#endif
}

// --- the section's layout against damaged input ---

TEST(ResourceSection, RoundTripKeepsTypesNamesAndOddSizes) {
  const std::vector<Resource> resources = {
      {"#2", "#30000", {1, 2, 3}}, {"T", "", {}}, {"", "name", Bytes(4097, 0xAB)}};
  const Bytes section = rk::com::posix::EncodeResourceSection(resources);
  EXPECT_EQ(section.size() % 4, 0u);
  const auto decoded = rk::com::posix::DecodeResourceSection(section);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->size(), resources.size());
  for (std::size_t i = 0; i < resources.size(); ++i) {
    EXPECT_EQ((*decoded)[i].type, resources[i].type);
    EXPECT_EQ((*decoded)[i].name, resources[i].name);
    EXPECT_EQ((*decoded)[i].data, resources[i].data);
  }
}

TEST(ResourceSection, DamagedSectionsAreRefused) {
  const Bytes good =
      rk::com::posix::EncodeResourceSection(rk::com::LibraryResources(Bytes(100, 0x5A)));
  ASSERT_TRUE(rk::com::posix::DecodeResourceSection(good).has_value());
  struct Case {
    const char* what;
    std::size_t at;
    int width;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"magic", 0, 4, 0x58585858},
      {"layout version", 4, 4, 2},
      {"huge record count", 8, 4, 0xFFFFFFFF},
      {"one record too many", 8, 4, 6},
      {"data size past the end", 12, 4, 0x7FFFFFF0},
      {"type length past the end", 16, 2, 0xFFFF},
      {"name length past the end", 18, 2, 0xFFFF},
  };
  for (const Case& c : cases) {
    Bytes damaged = good;
    for (int i = 0; i < c.width; ++i) {
      damaged[c.at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    }
    EXPECT_FALSE(rk::com::posix::DecodeResourceSection(damaged).has_value()) << c.what;
  }
  for (std::size_t cut = 0; cut < good.size(); cut += 7) {
    const std::span<const std::uint8_t> truncated(good.data(), cut);
    EXPECT_FALSE(rk::com::posix::DecodeResourceSection(truncated).has_value()) << "cut " << cut;
  }
}

}  // namespace
