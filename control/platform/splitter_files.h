// The file services the frame splitter uses, and the picture loader. Names are the platform's
// native file names.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "control/platform/picture.h"

namespace rk::control {

// Largest file read whole: a GIF beyond this is refused like an unreadable one.
inline constexpr std::uint64_t kMaxFileBytes = 256ULL * 1024 * 1024;

// A name holding a NUL names no file: the system would see only the part before it, and a host
// that checked the whole name would be bypassed.
inline bool NamesAFile(const std::string& name) { return name.find('\0') == std::string::npos; }

// A file's bytes read whole, in memory that is not zeroed before the read fills it.
class FileBytes {
 public:
  FileBytes() = default;
  explicit FileBytes(std::size_t size)
      : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(size)), size_(size) {}
  explicit FileBytes(std::span<const std::uint8_t> copied) : FileBytes(copied.size()) {
    std::copy(copied.begin(), copied.end(), bytes_.get());
  }

  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  const std::uint8_t* begin() const { return bytes_.get(); }
  const std::uint8_t* end() const { return bytes_.get() + size_; }
  std::span<const std::uint8_t> span() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

class SplitterFiles {
 public:
  virtual ~SplitterFiles() = default;

  // A directory search for `name` with default attributes: true for an ordinary file.
  virtual bool FileExists(const std::string& name) = 0;
  // The whole content of a regular file; nullopt when it cannot be opened or read, is anything
  // but a regular file (a FIFO or a device could keep the caller waiting for ever), or is over
  // kMaxFileBytes.
  virtual std::optional<FileBytes> ReadWholeFile(const std::string& name) = 0;
};

class PictureLoader {
 public:
  virtual ~PictureLoader() = default;
  // The picture in the file: a GIF's first image, or a BMP. A file that holds no decodable image
  // gives a picture whose Handle is 0; an empty name gives an empty picture. nullopt when the
  // file cannot be read, is no picture at all, or would store more than `max_stored_pixels`.
  virtual std::optional<Picture> LoadPicture(const std::string& name,
                                             std::int64_t max_stored_pixels) = 0;
  // The same for the bytes of a frame as the splitter puts them together in memory (the file's
  // header block, the frame, a trailer). Nothing is decoded that need not be: a picture of up to
  // `max_decoded_pixels` keeps the pixels its first drawing decodes, so that later drawings
  // decode nothing; a larger one keeps the smaller of its data and its pixels.
  virtual std::optional<Picture> LoadFramePicture(std::span<const std::uint8_t> frame,
                                                  std::int64_t max_stored_pixels,
                                                  std::int64_t max_decoded_pixels) = 0;
};

}  // namespace rk::control
