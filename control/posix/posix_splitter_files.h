// The splitter's file services on POSIX.
#pragma once

#include "control/pictures/decoding_picture_loader.h"
#include "control/platform/splitter_files.h"

namespace rk::control {

class PosixSplitterFiles final : public SplitterFiles {
 public:
  bool FileExists(const std::string& name) override;
  std::optional<FileBytes> ReadWholeFile(const std::string& name) override;
  std::optional<FileIdentity> IdentifyFile(const std::string& name) override;
  std::optional<std::size_t> ReadFileAt(const std::string& name, const FileIdentity& identity,
                                        std::uint64_t offset,
                                        std::span<std::uint8_t> into) override;
};

}  // namespace rk::control
