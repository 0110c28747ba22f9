#include "control/pictures/gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace rk::control::gif {
namespace {

constexpr std::size_t kMaxCodes = 4096;
constexpr std::size_t kMaxCodeWidth = 12;
// Indices kept inline per table entry: its first ones, written out with one store.
constexpr std::size_t kHeadSize = 8;
// The length of the clear and end codes' entries: longer than a head, so that the common path
// finds them with the test for long strings.
constexpr std::uint16_t kClearOrEnd = 0xFFFF;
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
template <bool kWrite>
std::size_t RunLzw(std::span<const std::uint8_t> codes, int min_code_size, std::uint8_t* out,
                   std::size_t count) {
  if (count == 0) return 0;
  const std::size_t clear_code = std::size_t{1} << min_code_size;
  const std::size_t end_code = clear_code + 1;
  // One slot more: a full table writes the entry it no longer adds there.
  [[maybe_unused]] std::uint64_t head[kWrite ? kMaxCodes + 1 : 1];
  [[maybe_unused]] const std::uint8_t* at[kWrite ? kMaxCodes + 1 : 1];
  std::uint16_t length[kMaxCodes + 1];
  for (std::size_t code = 0; code <= end_code; ++code) {
    if constexpr (kWrite) head[code] = code < clear_code ? static_cast<std::uint64_t>(code) : 0;
    length[code] = code < clear_code ? 1 : kClearOrEnd;
  }

  // Bits are read from `position` on: a code never spans more than 3 of the 8 bytes loaded.
  const std::uint8_t* const data = codes.data();
  const std::uint64_t total_bits = std::uint64_t{codes.size()} * 8;
  std::uint64_t position = 0;
  std::uint64_t width = 0;
  std::size_t mask = 0;  // of a code's bits; a table outgrowing it widens codes
  std::size_t next_free = 0;
  [[maybe_unused]] std::uint64_t previous_head = 0;
  [[maybe_unused]] const std::uint8_t* previous_at = nullptr;
  std::size_t previous_length = 0;
  std::size_t done = 0;

  // Reads the next code into `code`; false at the end of the data.
  const auto read = [&](std::size_t& code) __attribute__((always_inline)) {
    const std::uint64_t next = position + width;
    if (next > total_bits) [[unlikely]] return false;
    std::uint64_t word;
    std::memcpy(&word, data + (position >> 3), sizeof word);
    code = (word >> (position & 7)) & mask;
    position = next;
    return true;
  };
  // The same where the data is known to hold the code.
  const auto read_unchecked = [&](std::size_t& code) __attribute__((always_inline)) {
    std::uint64_t word;
    std::memcpy(&word, data + (position >> 3), sizeof word);
    code = (word >> (position & 7)) & mask;
    position += width;
  };
  const auto set_width = [&](int to) __attribute__((always_inline)) {
    width = static_cast<std::uint64_t>(to);
    mask = (std::size_t{1} << to) - 1;
  };
  // After each code: codes widen when the table outgrows them; a full table stays full, its
  // next entry always going to the spare slot.
  const auto grow = [&]() __attribute__((always_inline)) {
    if (next_free > mask) [[unlikely]] {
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
    std::size_t code;
    do {
      if (!read(code)) return false;
    } while (code == clear_code);
    if (code >= end_code) return false;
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

  enum class Step { kNext, kAgain, kStop };
  // At a clear code the table restarts; at the end code decoding stops.
  const auto restart_at = [&](std::size_t code) __attribute__((always_inline)) {
    return code == end_code || !restart() ? Step::kStop : Step::kAgain;
  };
  // Decodes one code: kNext, or kAgain after a clear code (the table restarted), or kStop. Away
  // from the end (kNearEnd false) every run fits with a block to spare and the data holds the
  // code; near it, runs are cut at `count` and reads checked.
  const auto step = [&]<bool kNearEnd>() __attribute__((always_inline)) {
    std::size_t code;
    if constexpr (kNearEnd) {
      if (!read(code)) return Step::kStop;
    } else {
      read_unchecked(code);
    }
    [[maybe_unused]] std::uint64_t first_index;
    if (code >= next_free) [[unlikely]] {
      // Only the entry this code defines may be named: the previous string and its own first
      // index, the previous string's first.
      if (code != next_free) return Step::kStop;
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
        if (run > kHeadSize) [[unlikely]] {
          if (run == kClearOrEnd) return restart_at(code);
          // A code naming the entry it defines reads its own output from kHeadSize on, which
          // the block before has written: its source starts run - 1 >= kHeadSize back.
          CopyRun(to + kHeadSize, at[code] + kHeadSize, run - kHeadSize);
        }
      } else {
        if (run == kClearOrEnd) return restart_at(code);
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
      if (run == kClearOrEnd) return restart_at(code);
      run = std::min(run, count - done);
    }
    previous_length = run;
    done += run;
    grow();
    return Step::kNext;
  };

  if (!restart()) return done;
  if constexpr (kWrite) {
    // Four codes per test of the room and the data left.
    constexpr std::size_t kCodes = 4;
    constexpr std::size_t kSafe = kCodes * (kMaxCodes + kLzwBlock);
    const std::size_t limit = count > kSafe ? count - kSafe : 0;
    while (done < limit && position + kCodes * kMaxCodeWidth <= total_bits) {
      Step next = step.template operator()<false>();
      if (next == Step::kNext) next = step.template operator()<false>();
      if (next == Step::kNext) next = step.template operator()<false>();
      if (next == Step::kNext) next = step.template operator()<false>();
      if (next == Step::kStop) return done;
    }
  }
  while (done < count) {
    if (step.template operator()<true>() == Step::kStop) break;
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
