// The splitter's file services on Windows, through the wide-character functions. Names are UTF-8
// text, converted on every call; a name that is not valid UTF-8 names no file.
#pragma once

#include "control/platform/splitter_files.h"

namespace rk::control {

class Win32SplitterFiles final : public SplitterFiles {
 public:
  bool FileExists(const std::string& name) override;
  std::optional<FileBytes> ReadWholeFile(const std::string& name) override;
  std::optional<FileIdentity> IdentifyFile(const std::string& name) override;
  std::optional<std::size_t> ReadFileAt(const std::string& name, const FileIdentity& identity,
                                        std::uint64_t offset,
                                        std::span<std::uint8_t> into) override;
};

// UTF-8 <-> UTF-16; nullopt for text that is not valid in its encoding.
std::optional<std::wstring> WideFromUtf8(const std::string& text);
std::optional<std::string> Utf8FromWide(const std::wstring& text);

}  // namespace rk::control
