// The splitter's file services on POSIX.
#pragma once

#include "control/pictures/decoding_picture_loader.h"
#include "control/platform/splitter_files.h"

namespace rk::control {

class PosixSplitterFiles final : public SplitterFiles {
 public:
  char Separator() const override { return '/'; }
  bool FileExists(const std::string& name) override;
  std::optional<std::string> LibraryFolder() override;
  std::optional<std::string> TempFolder() override;
  std::optional<std::string> CurrentDirectory() override;
  std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& name) override;
  std::optional<std::string> CreateUniqueEmptyFile(const std::string& folder,
                                                   const std::string& prefix) override;
  bool RemoveFile(const std::string& name) override;
  std::unique_ptr<FrameFile> CreateFrameFile(const std::string& name) override;
  std::unique_ptr<FrameFile> CreateUnnamedFrameFile(const std::string& folder) override;
};

}  // namespace rk::control
