// What one load may still decode and keep, all its frames together, charged frame by frame as the
// walk through the file reaches them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace rk::control {

class LoadBudget {
 public:
  // `pixels`: the pixels the load's pictures may store; `decoded_pixels`: how many of them it may
  // keep decoded; `kept_bytes`: the bytes it may keep of its pictures.
  LoadBudget(std::int64_t pixels, std::int64_t decoded_pixels, std::size_t kept_bytes)
      : pixels_left_(pixels), decoded_left_(decoded_pixels), kept_bytes_left_(kept_bytes) {}

  // The most pixels the next picture may store, and may keep decoded.
  std::int64_t PixelsLeft() const { return pixels_left_; }
  std::int64_t DecodedPixelsLeft() const { return decoded_left_; }

  // Charges frame `frame`'s picture: the pixels it stores, and those it keeps decoded. A picture
  // whose count is only the bound of what its data gives (`bound`) is charged that bound, which
  // costs nothing to know, until Refund measures it.
  void Charge(std::int32_t frame, std::size_t stored_pixels, bool bound,
              std::size_t decoded_pixels) {
    pixels_left_ -= static_cast<std::int64_t>(stored_pixels);
    decoded_left_ -= static_cast<std::int64_t>(decoded_pixels);
    if (bound) charged_at_bound_.emplace_back(frame, stored_pixels);
  }

  // Takes `bytes` for a picture the load keeps; false, and nothing taken, when they do not fit.
  bool Keep(std::size_t bytes) {
    if (bytes > kept_bytes_left_) return false;
    kept_bytes_left_ -= bytes;
    return true;
  }

  // When a picture would be refused: every frame charged at its bound is measured (`measure`
  // gives what its data really gives, or nullopt where it cannot tell, which keeps the bound) and
  // charged that instead, so that the budget never refuses a frame for pixels no decode
  // produces. True when any frame was charged at its bound, so that the refused picture may be
  // tried again; each frame is measured once.
  bool Refund(const std::function<std::optional<std::size_t>(std::int32_t frame)>& measure) {
    const bool any = !charged_at_bound_.empty();
    for (const auto& [frame, charged] : charged_at_bound_) {
      if (const std::optional<std::size_t> given = measure(frame)) {
        pixels_left_ += static_cast<std::int64_t>(charged) - static_cast<std::int64_t>(*given);
      }
    }
    charged_at_bound_.clear();
    return any;
  }

 private:
  std::int64_t pixels_left_;
  std::int64_t decoded_left_;
  std::size_t kept_bytes_left_;
  // Frames charged their bound, with the bound charged.
  std::vector<std::pair<std::int32_t, std::size_t>> charged_at_bound_;
};

}  // namespace rk::control
