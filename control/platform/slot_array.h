// A control array of surfaces: element 0 is the template; Load(i) makes element i as its copy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "control/platform/surface.h"

namespace rk::control {

// The highest index an element can have.
inline constexpr std::int32_t kMaxSlotIndex = INT16_MAX;

class SlotArray {
 public:
  explicit SlotArray(std::unique_ptr<Surface> element0) { elements_[0] = std::move(element0); }

  // Elements are addressed by a 16-bit signed index; indexes outside it address nothing.
  static bool IsIndex(std::int64_t index) { return index >= INT16_MIN && index <= INT16_MAX; }

  // Creates element `index` as a copy of element 0. Fails when it already exists.
  bool Load(std::int64_t index) {
    if (!IsIndex(index) || index < 0 || elements_.contains(static_cast<std::int16_t>(index))) {
      return false;
    }
    std::unique_ptr<Surface> copy = elements_.at(0)->Clone();
    if (!copy) return false;
    elements_[static_cast<std::int16_t>(index)] = std::move(copy);
    return true;
  }
  // Destroys element `index` and its picture. Element 0, the template, stays.
  bool Unload(std::int64_t index) {
    if (!IsIndex(index) || index == 0) return false;
    return elements_.erase(static_cast<std::int16_t>(index)) == 1;
  }
  // Existing elements, element 0 included.
  std::int32_t Count() const { return static_cast<std::int32_t>(elements_.size()); }
  // The element, or nullptr when it does not exist.
  Surface* Item(std::int64_t index) const {
    if (!IsIndex(index)) return nullptr;
    const auto it = elements_.find(static_cast<std::int16_t>(index));
    return it == elements_.end() ? nullptr : it->second.get();
  }

 private:
  std::map<std::int16_t, std::unique_ptr<Surface>> elements_;
};

}  // namespace rk::control
