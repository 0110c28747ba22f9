#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "control/com/identifiers.h"
#include "tests/control/com/elf_sections.h"

namespace {

using rk::com::Identifier;

std::vector<std::uint8_t> IdentifierRecord(const Identifier& id) {
  std::vector<std::uint8_t> record(4 + sizeof id);
  record[0] = 16;
  std::memcpy(record.data() + 4, &id, sizeof id);
  return record;
}

bool Contains(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

TEST(ResourceSection, CarriesBothIdentifierRecords) {
  const auto section = rk::test_support::ReadElfSection("/proc/self/exe", ".rkres");
  ASSERT_TRUE(section.has_value());
  EXPECT_TRUE(Contains(*section, IdentifierRecord(rk::com::kInterfaceId)));
  EXPECT_TRUE(Contains(*section, IdentifierRecord(rk::com::kEventInterfaceId)));
}

}  // namespace
