#include "control/pictures/load_budget.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace rk::control {
namespace {

// One step of a load: a frame charged, bytes kept, or a refund with what each frame's data gives
// (frames missing from the map cannot be measured).
struct Step {
  enum Kind { kCharge, kKeep, kRefund } kind;
  std::int32_t frame = 0;
  std::size_t pixels = 0;  // stored (kCharge) or bytes (kKeep)
  bool bound = false;
  std::size_t decoded = 0;
  std::map<std::int32_t, std::size_t> gives = {};
  // What the step answers (kKeep, kRefund) and the budget after it.
  bool answer = false;
  std::int64_t pixels_left = 0;
  std::int64_t decoded_left = 0;
};

struct BudgetCase {
  const char* name;
  std::vector<Step> steps;
};

constexpr std::int64_t kPixels = 1000;
constexpr std::int64_t kDecoded = 100;
constexpr std::size_t kKept = 50;

TEST(LoadBudget, ChargesKeepsAndRefundsWhatBoundsDoNotGive) {
  using S = Step;
  const BudgetCase cases[] = {
      {"charges what pictures store and keep decoded",
       {{S::kCharge, 1, 300, false, 30, {}, false, 700, 70},
        {S::kCharge, 2, 700, false, 0, {}, false, 0, 70}}},
      {"refunds a bound charged less what its data gives",
       {{S::kCharge, 1, 900, true, 0, {}, false, 100, 100},
        {S::kRefund, 0, 0, false, 0, {{1, 1}}, true, 999, 100}}},
      {"refunds the bound charged, whatever was learned since",
       {{S::kCharge, 1, 600, true, 0, {}, false, 400, 100},
        {S::kCharge, 2, 400, true, 0, {}, false, 0, 100},
        {S::kRefund, 0, 0, false, 0, {{1, 600}, {2, 10}}, true, 390, 100}}},
      {"a frame that cannot be measured keeps its bound",
       {{S::kCharge, 1, 500, true, 0, {}, false, 500, 100},
        {S::kRefund, 0, 0, false, 0, {}, true, 500, 100}}},
      {"each frame is measured once; nothing left to measure answers false",
       {{S::kCharge, 1, 500, true, 0, {}, false, 500, 100},
        {S::kRefund, 0, 0, false, 0, {{1, 5}}, true, 995, 100},
        {S::kRefund, 0, 0, false, 0, {{1, 0}}, false, 995, 100}}},
      {"frames charged exactly are never measured",
       {{S::kCharge, 1, 500, false, 0, {}, false, 500, 100},
        {S::kRefund, 0, 0, false, 0, {{1, 1}}, false, 500, 100}}},
      {"keeps bytes up to what is left, and no more",
       {{S::kKeep, 0, 30, false, 0, {}, true, kPixels, kDecoded},
        {S::kKeep, 0, 21, false, 0, {}, false, kPixels, kDecoded},
        {S::kKeep, 0, 20, false, 0, {}, true, kPixels, kDecoded},
        {S::kKeep, 0, 1, false, 0, {}, false, kPixels, kDecoded},
        {S::kKeep, 0, 0, false, 0, {}, true, kPixels, kDecoded}}},
      {"the decoded share may run out while pixels are left",
       {{S::kCharge, 1, 10, false, 120, {}, false, 990, -20}}},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadBudget budget(kPixels, kDecoded, kKept);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = c.steps[i];
      switch (step.kind) {
        case Step::kCharge:
          budget.Charge(step.frame, step.pixels, step.bound, step.decoded);
          break;
        case Step::kKeep:
          EXPECT_EQ(budget.Keep(step.pixels), step.answer);
          break;
        case Step::kRefund:
          EXPECT_EQ(budget.Refund([&](std::int32_t frame) -> std::optional<std::size_t> {
            const auto it = step.gives.find(frame);
            if (it == step.gives.end()) return std::nullopt;
            return it->second;
          }),
                    step.answer);
          break;
      }
      EXPECT_EQ(budget.PixelsLeft(), step.pixels_left);
      EXPECT_EQ(budget.DecodedPixelsLeft(), step.decoded_left);
    }
  }
}

}  // namespace
}  // namespace rk::control
