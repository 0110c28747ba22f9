#include "control/platform/posix_com_registration.h"

namespace rk::com::posix {
namespace {
constexpr std::int32_t kNotImplemented = static_cast<std::int32_t>(0x80004001u);
}  // namespace

std::int32_t RegisterLibrary(const std::string&) { return kNotImplemented; }
std::int32_t UnregisterLibrary(const std::string&) { return kNotImplemented; }

}  // namespace rk::com::posix
