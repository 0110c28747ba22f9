// The type library as widl writes it, read from the file with a reader of the MSFT layout:
//
//   header, 0x54 bytes (all i32):  0x00 magic "MSFT"   0x04 format 0x00010002   0x08 library's
//     GUID (offset in the GUID table)   0x0C lcid   0x14 flags, low nibble the system kind
//     0x18 version (major | minor << 16)   0x1C library flags   0x20 count of type infos
//   then one i32 per type info (unused here), then 15 segment entries {offset, length, i32, i32}:
//     0 type infos (0x64 bytes each), 1 imports, 2 imported files, 3 references, 5 GUIDs
//     (16 bytes + 8), 7 names, 9 type descriptions, ...
//   type info: 0x00 kind (low nibble)   0x04 offset of its members   0x18 functions (low 16 bits)
//     0x2C GUID   0x30 type flags   0x34 name   0x4C implemented types (i16)   0x54 first reference
//   members: i32 length L, the function records, then i32 member ids, i32 names, i32 record
//     offsets (one each per function). A record: 0x00 size (low 16 bits), 0x10 i32 invoke kind
//     in bits 3-6, 0x14 i16 parameter count; its last 12 bytes per parameter are
//     {type, name, flags}.
//   name entry: 0x08 length (low byte), 0x0C the characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "library/com/identifiers.h"

namespace {

using rk::com::Identifier;

constexpr std::uint32_t kMagic = 0x5446534D;  // "MSFT"
constexpr std::uint32_t kFormat = 0x00010002;
constexpr std::uint32_t kSystemWin64 = 3;
constexpr std::uint32_t kLibraryIsControl = 0x2;
constexpr std::size_t kTypeInfoSize = 0x64;
constexpr int kTypeInfoSegment = 0, kImportSegment = 1, kImportFileSegment = 2,
              kReferenceSegment = 3, kGuidSegment = 5, kNameSegment = 7,
              kTypeDescriptionSegment = 9;

// Type kinds and flags as the automation headers define them.
constexpr int kKindDispatch = 4, kKindCoclass = 5;
constexpr std::uint32_t kCanCreate = 0x2, kHidden = 0x10, kControl = 0x20, kDual = 0x40,
                        kNonExtensible = 0x80, kOleAutomation = 0x100, kDispatchable = 0x1000;
constexpr std::uint32_t kImplDefault = 0x1, kImplSource = 0x2;
constexpr int kMethod = 1, kGet = 2, kPut = 4;
constexpr std::uint16_t kUserDefined = 0x1D;  // VT_USERDEFINED
constexpr std::uint32_t kIn = 0x1, kOut = 0x2, kRetval = 0x8, kOptional = 0x10, kHasDefault = 0x20;

class TypeLibraryFile {
 public:
  explicit TypeLibraryFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::size_t size() const { return bytes_.size(); }
  // Reads past the end give 0xFF.. so that the checks fail instead of the test crashing.
  std::uint32_t U32(std::size_t at) const {
    if (at > bytes_.size() || bytes_.size() - at < 4) return 0xFFFFFFFF;
    std::uint32_t value;
    std::memcpy(&value, bytes_.data() + at, 4);
    return value;
  }
  std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(U32(at)); }

  std::size_t SegmentOffset(int segment) const { return U32(SegmentEntry(segment)); }
  std::size_t SegmentEnd(int segment) const {
    return std::size_t{U32(SegmentEntry(segment))} + U32(SegmentEntry(segment) + 4);
  }
  std::size_t TypeInfo(int index) const {
    return SegmentOffset(kTypeInfoSegment) + kTypeInfoSize * static_cast<std::size_t>(index);
  }
  std::optional<Identifier> Guid(std::size_t offset) const {
    const std::size_t at = SegmentOffset(kGuidSegment) + offset;
    if (at > bytes_.size() || bytes_.size() - at < sizeof(Identifier)) return std::nullopt;
    Identifier id;
    std::memcpy(&id, bytes_.data() + at, sizeof id);
    return id;
  }
  std::string Name(std::uint32_t offset) const {
    if (offset == 0xFFFFFFFF) return "";
    const std::size_t at = SegmentOffset(kNameSegment) + offset;
    const std::size_t length = U32(at + 8) & 0xFF;
    if (at + 12 > bytes_.size() || bytes_.size() - at - 12 < length) return "<out of bounds>";
    return std::string(reinterpret_cast<const char*>(bytes_.data() + at + 12), length);
  }

 private:
  std::size_t SegmentEntry(int segment) const {
    return 0x54 + 4 * std::size_t{U32(0x20)} + 16 * static_cast<std::size_t>(segment);
  }
  std::vector<std::uint8_t> bytes_;
};

bool SameIdentifier(const std::optional<Identifier>& have, const Identifier& want) {
  return have && std::memcmp(&*have, &want, sizeof want) == 0;
}

struct Parameter {
  std::string name;
  std::uint32_t flags;
  bool operator==(const Parameter&) const = default;
};
struct Member {
  std::uint32_t id;
  std::string name;
  int invoke_kind;
  std::vector<Parameter> parameters;
  bool operator==(const Member&) const = default;
};

void PrintTo(const Member& m, std::ostream* os) {
  *os << std::hex << m.id << ' ' << m.name << " kind " << m.invoke_kind << " (";
  for (const Parameter& p : m.parameters) *os << p.name << ':' << p.flags << ' ';
  *os << ')';
}

struct MemberTables {
  std::size_t count, records, tables;
};

MemberTables Tables(const TypeLibraryFile& tlb, int type_info) {
  const std::size_t info = tlb.TypeInfo(type_info);
  const std::size_t members = tlb.U32(info + 0x04);
  const std::size_t records = members + 4;
  return {tlb.U32(info + 0x18) & 0xFFFF, records, records + tlb.U32(members)};
}

// Where parameter `p` of the member's record lies: {type, name, flags}.
std::size_t ParameterEntry(const TypeLibraryFile& tlb, const MemberTables& t, std::size_t member,
                           std::size_t p) {
  const std::size_t record = t.records + tlb.U32(t.tables + 8 * t.count + 4 * member);
  const std::size_t record_size = tlb.U32(record) & 0xFFFF;
  const std::size_t parameter_count = tlb.U16(record + 0x14);
  return record + record_size - 12 * (parameter_count - p);
}

std::vector<Member> Members(const TypeLibraryFile& tlb, int type_info) {
  const MemberTables t = Tables(tlb, type_info);
  std::vector<Member> result;
  for (std::size_t i = 0; i < t.count && result.size() < 64; ++i) {
    const std::size_t record = t.records + tlb.U32(t.tables + 8 * t.count + 4 * i);
    const std::size_t parameter_count = tlb.U16(record + 0x14);
    Member member{tlb.U32(t.tables + 4 * i),
                  tlb.Name(tlb.U32(t.tables + 4 * t.count + 4 * i)),
                  static_cast<int>(tlb.U32(record + 0x10) >> 3 & 0xF),
                  {}};
    for (std::size_t p = 0; p < parameter_count && p < 16; ++p) {
      const std::size_t at = ParameterEntry(tlb, t, i, p);
      member.parameters.push_back({tlb.Name(tlb.U32(at + 4)), tlb.U32(at + 8)});
    }
    result.push_back(std::move(member));
  }
  return result;
}

class TypeLibrary : public testing::Test {
 protected:
  TypeLibraryFile tlb_{RK_COM_TYPE_LIBRARY};
};

TEST_F(TypeLibrary, HeaderNamesTheControlLibrary) {
  ASSERT_GT(tlb_.size(), 0x54u);
  EXPECT_EQ(tlb_.U32(0x00), kMagic);
  EXPECT_EQ(tlb_.U32(0x04), kFormat);
  EXPECT_TRUE(SameIdentifier(tlb_.Guid(tlb_.U32(0x08)), rk::com::kLibraryId));
  EXPECT_EQ(tlb_.U32(0x0C), 0x0409u);
  EXPECT_EQ(tlb_.U32(0x14) & 0xF, kSystemWin64);
  EXPECT_EQ(tlb_.U32(0x18), std::uint32_t{rk::com::kLibraryMajor} | rk::com::kLibraryMinor << 16);
  EXPECT_EQ(tlb_.U32(0x1C) & kLibraryIsControl, kLibraryIsControl);
  EXPECT_EQ(tlb_.U32(0x20), 3u) << "interface, class and events, nothing else";
}

TEST_F(TypeLibrary, EverySegmentLiesInsideTheFile) {
  std::size_t end = 0;
  for (int segment = 0; segment < 15; ++segment) {
    if (tlb_.SegmentOffset(segment) == 0xFFFFFFFF) continue;
    EXPECT_LE(tlb_.SegmentEnd(segment), tlb_.size()) << "segment " << segment;
    end = std::max(end, tlb_.SegmentEnd(segment));
  }
  EXPECT_GT(end, 0u);
  // widl 7 writes about 3.4 kB; far more means something else went into the library.
  EXPECT_LT(tlb_.size(), 16u * 1024);
}

TEST_F(TypeLibrary, EntriesInOrderWithTheirIdentifiersAndFlags) {
  struct Entry {
    const char* name;
    const Identifier& id;
    int kind;
    std::uint32_t flags;
  };
  const Entry want[] = {
      {"_ctlRKAnimate", rk::com::kInterfaceId, kKindDispatch,
       kHidden | kDual | kNonExtensible | kOleAutomation | kDispatchable},
      {"ctlRKAnimate", rk::com::kClassId, kKindCoclass, kCanCreate | kControl},
      {"__ctlRKAnimate", rk::com::kEventInterfaceId, kKindDispatch, kHidden | kDispatchable},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].name);
    const std::size_t info = tlb_.TypeInfo(i);
    EXPECT_EQ(tlb_.Name(tlb_.U32(info + 0x34)), want[i].name);
    EXPECT_TRUE(SameIdentifier(tlb_.Guid(tlb_.U32(info + 0x2C)), want[i].id));
    EXPECT_EQ(static_cast<int>(tlb_.U32(info) & 0xF), want[i].kind);
    EXPECT_EQ(tlb_.U32(info + 0x30), want[i].flags);
  }
}

TEST_F(TypeLibrary, ClassImplementsTheInterfaceAndSourcesTheEvents) {
  const std::size_t coclass = tlb_.TypeInfo(1);
  ASSERT_EQ(tlb_.U16(coclass + 0x4C), 2);
  // A reference record: {type info's offset in its segment, implementation flags, i32, next}.
  const std::size_t references = tlb_.SegmentOffset(kReferenceSegment);
  const std::size_t first = references + tlb_.U32(coclass + 0x54);
  EXPECT_EQ(tlb_.U32(first), 0 * kTypeInfoSize);
  EXPECT_EQ(tlb_.U32(first + 4), kImplDefault);
  const std::size_t second = references + tlb_.U32(first + 12);
  EXPECT_EQ(tlb_.U32(second), 2 * kTypeInfoSize);
  EXPECT_EQ(tlb_.U32(second + 4), kImplDefault | kImplSource);
}

TEST_F(TypeLibrary, InterfaceMembersInOrderWithDispatchIds) {
  // The value parameter of a property put is stored without its name.
  const std::vector<Member> want = {
      {0x6003005B, "CopyTransImage", kMethod, {}},
      {0x6003005C,
       "LoadFile",
       kMethod,
       {{"Filename", kIn}, {"DoNotStart", kIn}, {"flgLoop", kIn | kOptional | kHasDefault}}},
      {0x6003005D, "LoadBackImage", kMethod, {{"strFname", kIn}}},
      {0x60030063, "StopAnimate", kMethod, {{"StopAtFirstFrame", kIn}, {"StopAtOnce", kIn}}},
      {0x60030064, "RestartAnimate", kMethod, {}},
      {0x60030065, "NextFrame", kMethod, {}},
      {0x6803005A, "BackColor", kPut, {{"", kIn}}},
      {0x68030059, "ToolTipText", kPut, {{"", kIn | kOut}}},
      {0x68030058, "Filename", kPut, {{"", kIn | kOut}}},
      {0x68030058, "Filename", kGet, {{"Filename", kOut | kRetval}}},
      {0x68030057, "TimerStatus", kGet, {{"TimerStatus", kOut | kRetval}}},
      {0x60030068, "Refresh", kMethod, {}},
      {0x60030069, "FinishCycleFast", kMethod, {}},
      {0x6003006A, "IsAnimDone", kMethod, {{"IsAnimDone", kOut | kRetval}}},
  };
  EXPECT_EQ(Members(tlb_, 0), want);
}

TEST_F(TypeLibrary, BackColorTakesTheOleAutomationLibrarysOleColor) {
  // A parameter type without the high bit is an offset among the type descriptions
  // {u16 kind, u16, i32 reference}; a reference with bit 0 set is an offset among the imports
  // {i32, i32 file, i32 GUID}; a file entry is {i32 GUID, i32 lcid, i32 version, u16 length << 2,
  // the name}.
  const std::size_t parameter = ParameterEntry(tlb_, Tables(tlb_, 0), 6, 0);
  const std::uint32_t type = tlb_.U32(parameter);
  ASSERT_EQ(type & 0x80000000, 0u) << "a plain unsigned integer instead of OLE_COLOR";
  const std::size_t description = tlb_.SegmentOffset(kTypeDescriptionSegment) + type;
  EXPECT_EQ(tlb_.U16(description), kUserDefined);
  const std::uint32_t reference = tlb_.U32(description + 4);
  ASSERT_EQ(reference & 1, 1u) << "declared here instead of imported";
  const std::size_t import = tlb_.SegmentOffset(kImportSegment) + (reference & ~3u);
  const Identifier ole_color = {
      0x66504301, 0xBE0F, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
  EXPECT_TRUE(SameIdentifier(tlb_.Guid(tlb_.U32(import + 8)), ole_color));
  const std::size_t file = tlb_.SegmentOffset(kImportFileSegment) + tlb_.U32(import + 4);
  const std::size_t name_length = tlb_.U16(file + 12) >> 2;
  std::string name;
  for (std::size_t i = 0; i < name_length && i < 64; ++i) {
    name += static_cast<char>(tlb_.U32(file + 14 + i) & 0xFF);
  }
  EXPECT_EQ(name, "stdole2.tlb");
}

TEST_F(TypeLibrary, EventsByDeclarationOrderWithEveryParameterByReference) {
  const std::vector<Parameter> mouse = {
      {"Button", kIn | kOut}, {"Shift", kIn | kOut}, {"X", kIn | kOut}, {"Y", kIn | kOut}};
  const std::vector<Member> want = {
      {1, "MouseUp", kMethod, mouse},
      {2, "Click", kMethod, {}},
      {3, "MouseDown", kMethod, mouse},
      {4, "MouseMove", kMethod, mouse},
  };
  EXPECT_EQ(Members(tlb_, 2), want);
}

}  // namespace
