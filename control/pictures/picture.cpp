#include "control/pictures/picture.h"

#include "control/pictures/gif_lzw.h"

namespace rk::control {
namespace {

// The index buffer of the last decoded copy, kept for the next one: a frame decoded again at each
// draw would otherwise take fresh memory each time, and on these machines faulting in fresh pages
// costs more than the decoding. One buffer per thread, as pictures are drawn on the thread of
// their control.
struct SpareIndices {
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t size = 0;
};
SpareIndices& Spare() {
  thread_local SpareIndices spare;
  return spare;
}

}  // namespace

std::span<const std::uint8_t> DecodedImage::CodeBytes() const {
  return {codes_.data(), codes_.size() - gif::kLzwInputPadding};
}

void DecodedImage::KeepSmallerOfDataAndIndices() {
  if (!Indexed() || !indices_ || codes_.empty()) return;
  if (codes_.size() < stored_) {
    indices_.reset();
  } else {
    // Data that decodes to less than itself (a flood of clear codes, a few pixels announcing a
    // huge image) would cost more to decode at every draw than its indices cost to keep.
    codes_ = ByteBuffer();
    min_code_size_ = 0;
  }
}

void DecodedImage::DecodeDataForGood() {
  auto indices = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(stored_, 1));
  const std::size_t decoded = gif::DecodeLzw(CodeBytes(), min_code_size_, indices.get(), stored_);
  if (decoded < stored_) {
    // Kept at the count decoded, so that the picture holds no more than it shows.
    auto exact = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(decoded, 1));
    std::copy_n(indices.get(), decoded, exact.get());
    indices = std::move(exact);
  }
  indices_ = std::move(indices);
  stored_ = decoded;
  count_is_bound_ = false;
  keep_first_decode_ = false;
  codes_ = ByteBuffer();
}

void DecodedImage::LearnCount(std::size_t count) {
  stored_ = count;
  count_is_bound_ = false;
  if (codes_.size() >= count && codes_.size() >= gif::kLzwInputPadding) DecodeDataForGood();
}

void DecodedImage::LearnCountFrom(const DecodedImage& copy) {
  if (!count_is_bound_ || copy.count_is_bound_) return;
  stored_ = copy.StoredPixels();
  count_is_bound_ = false;
}

std::size_t DecodedImage::MeasurePixels() {
  if (count_is_bound_ && !indices_ && codes_.size() >= gif::kLzwInputPadding) {
    LearnCount(gif::MeasureLzw(CodeBytes(), min_code_size_, stored_));
  }
  return StoredPixels();
}

std::shared_ptr<const DecodedImage> DecodedImage::DecodeForDrawing(
    const std::shared_ptr<DecodedImage>& image) {
  if (!image || !image->Indexed() || image->indices_ || image->stored_ == 0 ||
      image->codes_.size() < gif::kLzwInputPadding) {
    return image;
  }
  if (image->keep_first_decode_) {
    image->DecodeDataForGood();
    return image;
  }
  SpareIndices& spare = Spare();
  std::size_t capacity = image->stored_;
  std::unique_ptr<std::uint8_t[]> indices;
  if (spare.buffer && spare.size >= image->stored_) {
    indices = std::move(spare.buffer);
    capacity = spare.size;
  } else {
    indices = std::make_unique_for_overwrite<std::uint8_t[]>(image->stored_);
  }
  // The buffer goes back to the spare when the copy goes, if it is the larger one.
  std::shared_ptr<DecodedImage> decoded(new DecodedImage(), [capacity](DecodedImage* gone) {
    SpareIndices& back = Spare();
    if (gone->indices_ && capacity >= back.size) {
      back.buffer = std::move(gone->indices_);
      back.size = capacity;
    }
    delete gone;
  });
  decoded->width_ = image->width_;
  decoded->height_ = image->height_;
  decoded->colours_ = image->colours_;
  decoded->interlaced_ = image->interlaced_;
  // The data decodes to at most the count it was kept with.
  const std::size_t count =
      gif::DecodeLzw(image->CodeBytes(), image->min_code_size_, indices.get(), image->stored_);
  decoded->StoreIndices(std::move(indices), count);
  if (image->count_is_bound_) image->LearnCount(count);
  return decoded;
}

std::vector<RowRun> DecodedImage::RowsReached() const {
  std::vector<RowRun> runs;
  if (width_ <= 0 || height_ <= 0) return runs;
  const auto row_size = static_cast<std::size_t>(width_);
  const std::size_t sent =
      Indexed() ? std::min((stored_ + row_size - 1) / row_size, static_cast<std::size_t>(height_))
                : static_cast<std::size_t>(height_);
  if (!interlaced_ || sent == static_cast<std::size_t>(height_)) {
    if (sent > 0) runs.push_back({0, static_cast<std::int32_t>(sent)});
    return runs;
  }
  // Rows go pass by pass: rows 0, 8, 16.., then 4, 12.., then 2, 6.., then 1, 3..
  std::vector<bool> reached(static_cast<std::size_t>(height_), false);
  std::size_t left = sent;
  for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
    for (std::int32_t row = first; row < height_ && left > 0; row += step, --left) {
      reached[static_cast<std::size_t>(row)] = true;
    }
  }
  for (std::int32_t row = 0; row < height_; ++row) {
    if (!reached[static_cast<std::size_t>(row)]) continue;
    if (!runs.empty() && runs.back().top + runs.back().count == row) {
      ++runs.back().count;
    } else {
      runs.push_back({row, 1});
    }
  }
  return runs;
}

std::vector<std::uint32_t> DecodedImage::Expanded() const {
  std::vector<std::uint32_t> all(static_cast<std::size_t>(width_) *
                                 static_cast<std::size_t>(std::max(height_, 0)));
  const MappedRows rows(*this, [](std::uint32_t pixel) { return pixel; });
  for (std::int32_t y = 0; y < height_; ++y) {
    rows.Read(y, 0, width_, all.data() + static_cast<std::size_t>(y) * width_);
  }
  return all;
}

}  // namespace rk::control
