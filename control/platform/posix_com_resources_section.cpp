// The library's resources in an ELF section of their own, `.rkres`.
#include <cstdint>

#include "control/com/identifiers.h"

namespace rk::com::posix {
namespace {

struct IdentifierRecord {
  std::uint32_t length;
  Identifier id;
};

[[gnu::section(".rkres"), gnu::used]] constexpr IdentifierRecord kIdentifierRecords[2] = {
    {16, kInterfaceId}, {16, kEventInterfaceId}};

}  // namespace
}  // namespace rk::com::posix
