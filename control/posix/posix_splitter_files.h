// The splitter's file services on POSIX.
#pragma once

#include "control/pictures/decoding_picture_loader.h"
#include "control/platform/splitter_files.h"

namespace rk::control {

class PosixSplitterFiles final : public SplitterFiles {
 public:
  bool FileExists(const std::string& name) override;
  std::optional<FileBytes> ReadWholeFile(const std::string& name) override;
};

}  // namespace rk::control
