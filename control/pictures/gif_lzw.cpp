#include "control/pictures/gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace rk::control::gif {
namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeWidth = 12;
// Indices kept inline per table entry: its first ones, written out with one store.
constexpr std::size_t kHeadSize = 8;
static_assert(kHeadSize == kLzwBlock);

inline void Store(std::uint8_t* to, std::uint64_t block) { std::memcpy(to, &block, sizeof block); }

// Copies `length` indices in whole blocks. Every block is loaded before it is stored, so a source
// that starts at least a block before the destination still yields the right indices.
inline void CopyRun(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  std::uint8_t* const end = to + length;
  do {
    std::uint64_t block;
    std::memcpy(&block, from, sizeof block);
    Store(to, block);
    to += kLzwBlock;
    from += kLzwBlock;
  } while (to < end);
}

// Each table entry keeps its length, its first kHeadSize indices (`head`, first in the low byte,
// zeros past its length) and where it was written out once (`at`). Strings no longer than a
// head, nearly all of them in noisy images, are written from the head with one store: reading
// them back from the output would wait on the recent overlapping stores that wrote it. Longer
// ones copy the rest of that earlier run. The entry a code adds is the previous code's string
// plus the first index of this one. Measuring keeps only the lengths and writes nothing.
//
// The clear and end codes have length 0, which sends them down the path of long strings, so the
// common path tests only whether a code is defined.
template <bool kWrite>
std::size_t RunLzw(std::span<const std::uint8_t> codes, int min_code_size, std::uint8_t* out,
                   std::size_t count) {
  if (count == 0) return 0;
  const int clear_code = 1 << min_code_size;
  const int end_code = clear_code + 1;
  // One slot more: a full table writes the entry it no longer adds there.
  [[maybe_unused]] std::uint64_t head[kWrite ? kMaxCodes + 1 : 1];
  [[maybe_unused]] const std::uint8_t* at[kWrite ? kMaxCodes + 1 : 1];
  std::uint16_t length[kMaxCodes + 1];
  for (int code = 0; code <= end_code; ++code) {
    if constexpr (kWrite) head[code] = code < clear_code ? static_cast<std::uint64_t>(code) : 0;
    length[code] = code < clear_code ? 1 : 0;
  }

  // Bits are read from `position` on: a code never spans more than 3 of the 8 bytes loaded.
  const std::uint8_t* const data = codes.data();
  const std::uint64_t total_bits = std::uint64_t{codes.size()} * 8;
  std::uint64_t position = 0;
  std::uint64_t width = 0;
  std::uint32_t mask = 0;
  int width_limit = 0;  // next_free that widens codes or, at the widest, freezes the table
  int next_free = 0;
  [[maybe_unused]] std::uint64_t previous_head = 0;
  [[maybe_unused]] const std::uint8_t* previous_at = nullptr;
  std::size_t previous_length = 0;
  std::size_t done = 0;

  // The next code, or -1 at the end of the data.
  const auto read = [&]() __attribute__((always_inline)) {
    const std::uint64_t next = position + width;
    if (next > total_bits) [[unlikely]] return -1;
    std::uint64_t word;
    std::memcpy(&word, data + (position >> 3), sizeof word);
    const int code = static_cast<int>((word >> (position & 7)) & mask);
    position = next;
    return code;
  };
  const auto set_width = [&](int to) __attribute__((always_inline)) {
    width = static_cast<std::uint64_t>(to);
    mask = (1u << to) - 1;
    width_limit = 1 << to;
  };
  // After each code: codes widen when the table outgrows them; a full table stays full, its
  // next entry always going to the spare slot.
  const auto grow = [&]() __attribute__((always_inline)) {
    if (next_free >= width_limit) [[unlikely]] {
      if (width < kMaxCodeWidth) {
        set_width(static_cast<int>(width) + 1);
      } else {
        next_free = kMaxCodes;
      }
    }
  };
  // Restarts the table (at the start and at a clear code) and decodes the first code after it,
  // which adds no entry and must be a literal. False when decoding stops.
  const auto restart = [&]() __attribute__((always_inline)) {
    set_width(min_code_size + 1);
    next_free = end_code + 1;
    int code;
    do {
      code = read();
    } while (code == clear_code);
    if (code < 0 || code >= end_code) return false;
    if constexpr (kWrite) {
      out[done] = static_cast<std::uint8_t>(code);
      previous_head = static_cast<std::uint64_t>(code);
      previous_at = out + done;
    }
    previous_length = 1;
    ++done;
    grow();
    return true;
  };

  // Decodes codes while fewer than `limit` indices are done; false when decoding stops. Away
  // from the end (kNearEnd false) every run fits with a block to spare.
  const auto decode = [&]<bool kNearEnd>(std::size_t limit) __attribute__((always_inline)) {
    while (done < limit) {
      const int code = read();
      if (code < 0) [[unlikely]] return false;
      [[maybe_unused]] std::uint64_t first_index;
      if (code >= next_free) [[unlikely]] {
        // Only the entry this code defines may be named: the previous string and its own first
        // index, the previous string's first.
        if (code != next_free) return false;
        if constexpr (kWrite) first_index = previous_head & 0xFF;
      } else {
        if constexpr (kWrite) first_index = head[code] & 0xFF;
      }
      // Adds the previous string lengthened by the first index.
      if constexpr (kWrite) {
        head[next_free] = previous_length < kHeadSize
                              ? previous_head | first_index << (8 * previous_length)
                              : previous_head;
        at[next_free] = previous_at;
      }
      length[next_free] = static_cast<std::uint16_t>(previous_length + 1);
      ++next_free;

      std::size_t run = length[code];
      if constexpr (kWrite) {
        std::uint8_t* const to = out + done;
        const std::uint64_t first = head[code];
        if constexpr (!kNearEnd) {
          Store(to, first);
          if (run - 1 >= kHeadSize) [[unlikely]] {
            if (run == 0) {
              if (code == end_code || !restart()) return false;
              continue;
            }
            // A code naming the entry it defines reads its own output from kHeadSize on, which
            // the block before has written: its source starts run - 1 >= kHeadSize back.
            CopyRun(to + kHeadSize, at[code] + kHeadSize, run - kHeadSize);
          }
        } else {
          if (run == 0) {
            if (code == end_code || !restart()) return false;
            continue;
          }
          const std::size_t room = count - done;
          run = std::min(run, room);
          if (room >= run + kLzwBlock) {
            Store(to, first);
            if (run > kHeadSize) CopyRun(to + kHeadSize, at[code] + kHeadSize, run - kHeadSize);
          } else {
            // Where a block would not fit: one by one.
            for (std::size_t i = 0; i < run; ++i) {
              to[i] = i < kHeadSize ? static_cast<std::uint8_t>(first >> (8 * i)) : at[code][i];
            }
          }
        }
        previous_head = first;
        previous_at = to;
      } else {
        if (run == 0) {
          if (code == end_code || !restart()) return false;
          continue;
        }
        run = std::min(run, count - done);
      }
      previous_length = run;
      done += run;
      grow();
    }
    return true;
  };

  if (!restart()) return done;
  if constexpr (kWrite) {
    const std::size_t safe = kMaxCodes + kLzwBlock;
    if (count > safe && !decode.template operator()<false>(count - safe)) return done;
  }
  decode.template operator()<true>(count);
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
