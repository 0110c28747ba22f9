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

#include "control/pictures/picture.h"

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

// What a load saw of its file: the file itself (its volume and its number there), its size and
// when it was last written. A file read on later in the play must still show the same, or the
// read is refused: a file replaced, rewritten, grown or cut is no longer the file that was loaded.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the platform's own unit, compared only for equality
  bool operator==(const FileIdentity&) const = default;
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
  // The identity of the regular file `name` as it is now; nullopt on the same grounds as
  // ReadWholeFile refuses it.
  virtual std::optional<FileIdentity> IdentifyFile(const std::string& name) = 0;
  // Reads up to `into.size()` bytes from `offset` of the file `name` if it still has `identity`,
  // and returns how many were read: fewer only where the file ends. nullopt when it cannot be
  // opened or read, or is not the same file. The file is opened by name for this call alone and
  // closed before it returns, so that holding it between calls blocks nobody (on Windows an open
  // handle keeps a deleted file and its folder from going).
  virtual std::optional<std::size_t> ReadFileAt(const std::string& name,
                                                const FileIdentity& identity,
                                                std::uint64_t offset,
                                                std::span<std::uint8_t> into) = 0;
};

class PictureLoader {
 public:
  virtual ~PictureLoader() = default;
  // The picture in the file: a GIF's first image, or a BMP. A file that holds no decodable image
  // gives a picture whose Handle is 0; an empty name gives an empty picture. nullopt when the
  // file cannot be read, is no picture at all, or would store more than `max_stored_pixels`.
  virtual std::optional<Picture> LoadPicture(const std::string& name,
                                             std::int64_t max_stored_pixels) = 0;
  // The same for a frame as the splitter cuts it: the file's header block, and the frame's piece
  // followed by a trailer in a buffer of its own, which the loader may keep as the picture's data.
  // Nothing is decoded that need not be: a picture of up to `max_decoded_pixels` keeps the pixels
  // its first drawing decodes, so that later drawings decode nothing; a larger one keeps the
  // smaller of its data and its pixels.
  virtual std::optional<Picture> LoadFramePicture(std::span<const std::uint8_t> header_block,
                                                  GifFrameBody body,
                                                  std::int64_t max_stored_pixels,
                                                  std::int64_t max_decoded_pixels) = 0;
};

}  // namespace rk::control
