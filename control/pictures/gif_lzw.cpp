#include "control/pictures/gif_lzw.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rk::control::gif {
namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeWidth = 12;

// Literal codes copy their single index from here; the slack lets a block copy read past 255.
constexpr auto kLiterals = [] {
  std::array<std::uint8_t, 256 + kLzwBlock> literals{};
  for (std::size_t i = 0; i < 256; ++i) literals[i] = static_cast<std::uint8_t>(i);
  return literals;
}();

// Copies `length` indices in whole blocks. Every block is loaded before it is stored, so a source
// that ends where the destination starts still yields the right first `length` indices.
inline void CopyRun(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  std::uint8_t* const end = to + length;
  do {
    std::uint64_t block;
    static_assert(sizeof block == kLzwBlock);
    std::memcpy(&block, from, sizeof block);
    std::memcpy(to, &block, sizeof block);
    to += kLzwBlock;
    from += kLzwBlock;
  } while (to < end);
}

// Every table entry is a string that has already been written out once: the decoder keeps where
// (`source`) and how long it is, and emits a code by copying that earlier run. A literal's
// source is its entry in kLiterals. The entry a code adds is the previous code's run plus the first
// pixel of this one, which sits right after it in the output, so it is the previous run
// lengthened by one. Measuring keeps only the lengths and writes nothing.
template <bool kWrite>
std::size_t RunLzw(std::span<const std::uint8_t> codes, int min_code_size, std::uint8_t* out,
                   std::size_t count) {
  const int clear_code = 1 << min_code_size;
  const int end_code = clear_code + 1;
  [[maybe_unused]] const std::uint8_t* source[kWrite ? kMaxCodes : 1];
  std::uint16_t length[kMaxCodes];
  for (int code = 0; code < clear_code; ++code) {
    if constexpr (kWrite) source[code] = kLiterals.data() + code;
    length[code] = 1;
  }

  const std::uint8_t* next_byte = codes.data();
  std::uint64_t bits = 0;
  unsigned bit_count = 0;
  std::int64_t bits_left = static_cast<std::int64_t>(codes.size()) * 8;

  int width = min_code_size + 1;
  int next_free = end_code + 1;
  bool after_clear = true;  // no previous code to lengthen
  [[maybe_unused]] const std::uint8_t* previous = nullptr;  // the last code's run
  std::size_t previous_length = 0;

  std::size_t done = 0;
  while (done < count) {
    bits_left -= width;
    if (bits_left < 0) break;
    // Refill to at least 56 bits; bytes only partly taken are loaded again next time.
    std::uint64_t word;
    std::memcpy(&word, next_byte, sizeof word);
    bits |= word << bit_count;
    next_byte += (63 - bit_count) >> 3;
    bit_count |= 56;
    const int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    bit_count -= width;

    if (code == clear_code) {
      width = min_code_size + 1;
      next_free = end_code + 1;
      after_clear = true;
      continue;
    }
    if (code == end_code) break;
    if (code >= next_free && (code > next_free || after_clear)) break;  // not defined yet
    if (!after_clear && next_free < kMaxCodes) {
      if constexpr (kWrite) source[next_free] = previous;
      length[next_free] = static_cast<std::uint16_t>(previous_length + 1);
      ++next_free;
    }
    const std::size_t room = count - done;
    std::size_t run = length[code];
    if constexpr (kWrite) {
      const std::uint8_t* from = source[code];
      if (room >= kMaxCodes + kLzwBlock) {
        // Away from the end every run fits with a block to spare.
        CopyRun(out, from, run);
        out[run - 1] = from[run - 1];
      } else if (run = std::min(run, room); room >= run + kLzwBlock) {
        CopyRun(out, from, run);
        // A code naming the entry it defines ends with its own first index, which the block
        // copy could have read before writing it.
        out[run - 1] = from[run - 1];
      } else {
        // Near the end, where a block would not fit: one by one, so that a run overlapping its
        // own source (the code naming the entry it defines) repeats its first index.
        for (std::size_t i = 0; i < run; ++i) out[i] = from[i];
      }
      previous = out;
      out += run;
    } else {
      run = std::min(run, room);
    }
    after_clear = false;
    previous_length = run;
    done += run;
    if (next_free >= (1 << width) && width < kMaxCodeWidth) ++width;
  }
  return done;
}

}  // namespace

std::size_t DecodeLzw(std::span<const std::uint8_t> codes, int min_code_size, std::uint8_t* out,
                      std::size_t count) {
  return RunLzw<true>(codes, min_code_size, out, count);
}

std::size_t MeasureLzw(std::span<const std::uint8_t> codes, int min_code_size, std::size_t count) {
  return RunLzw<false>(codes, min_code_size, nullptr, count);
}

}  // namespace rk::control::gif
