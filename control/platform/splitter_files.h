// The file services the frame splitter uses, and the picture loader. Names are the platform's
// native file names.
#pragma once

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

// A frame file, open for writing until destroyed.
class FrameFile {
 public:
  virtual ~FrameFile() = default;
  // Writes `bytes` at offset 0 and cuts the file there, so it holds exactly them: a short piece
  // never leaves a long one's rest behind it.
  virtual bool Rewrite(std::span<const std::uint8_t> bytes) = 0;
};

class SplitterFiles {
 public:
  virtual ~SplitterFiles() = default;

  // The folder separator of the platform's file names.
  virtual char Separator() const = 0;
  // A directory search for `name` with default attributes: true for an ordinary file.
  virtual bool FileExists(const std::string& name) = 0;
  // The folder the control library was loaded from, without a trailing separator.
  virtual std::optional<std::string> LibraryFolder() = 0;
  // The user's folder for temporary files, without a trailing separator.
  virtual std::optional<std::string> TempFolder() = 0;
  virtual std::optional<std::string> CurrentDirectory() = 0;
  // The whole content of a regular file; nullopt when it cannot be opened or read, is anything
  // but a regular file (a FIFO or a device could keep the caller waiting for ever), or is over
  // kMaxFileBytes.
  virtual std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& name) = 0;
  // Creates a new, empty file named folder + up to three characters of `prefix` + up to four
  // hexadecimal digits + ".TMP" that did not exist before, and returns its full name.
  virtual std::optional<std::string> CreateUniqueEmptyFile(const std::string& folder,
                                                           const std::string& prefix) = 0;
  virtual bool RemoveFile(const std::string& name) = 0;
  // Opens a file that does not exist yet, created new and private to the user, never through a
  // link; nullptr when it exists or cannot be created.
  virtual std::unique_ptr<FrameFile> CreateFrameFile(const std::string& name) = 0;
  // A frame file in `folder` that nobody can take first or open by a name, and that goes with
  // its handle however the process ends, killed included; nullptr where the system will not make
  // one there (the splitter then falls back to a named file).
  virtual std::unique_ptr<FrameFile> CreateUnnamedFrameFile(const std::string& folder) = 0;
};

class PictureLoader {
 public:
  virtual ~PictureLoader() = default;
  // The picture in the file: a GIF's first image, or a BMP. A file that holds no decodable image
  // gives a picture whose Handle is 0; an empty name gives an empty picture. nullopt when the
  // file cannot be read, is no picture at all, or would store more than `max_stored_pixels`.
  virtual std::optional<Picture> LoadPicture(const std::string& name,
                                             std::int64_t max_stored_pixels) = 0;
  // The same for the bytes of a frame, as the frame file holds them: decoded from the bytes the
  // splitter still has, never read back from the file. A picture of up to `max_decoded_pixels`
  // keeps its pixels decoded, so that drawing it decodes nothing; a larger one keeps the smaller
  // of its data and its pixels.
  virtual std::optional<Picture> LoadFramePicture(std::span<const std::uint8_t> frame,
                                                  std::int64_t max_stored_pixels,
                                                  std::int64_t max_decoded_pixels) = 0;
};

}  // namespace rk::control
