// The raster operations on the real gdi32, run under Wine: the same drawn pictures as in memory.
#include "control/win32/win32_gdi.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/control/raster/raster_cases.h"

namespace rk::control {
namespace {

using test_support::BlitCase;

class Win32BlitTable : public ::testing::TestWithParam<BlitCase> {
 protected:
  Win32Gdi gdi_;
};

TEST_P(Win32BlitTable, ProducesThePicture) { test_support::ExpectBlitCase(gdi_, GetParam()); }

std::vector<BlitCase> CasesForRealGdi() {
  std::vector<BlitCase> cases;
  for (const BlitCase& c : test_support::BlitCases()) {
    if (!c.software_only) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rops, Win32BlitTable, ::testing::ValuesIn(CasesForRealGdi()),
                         [](const ::testing::TestParamInfo<BlitCase>& test_info) {
                           return std::string(test_info.param.name);
                         });

TEST(Win32GdiTest, CompositorRecipeGivesTheSamePixelsAsInMemory) {
  Win32Gdi gdi;
  test_support::ExpectCompositorRecipe(gdi);
}

}  // namespace
}  // namespace rk::control
