#include "control/posix/posix_splitter_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace rk::control {

namespace {

// A regular file opened for reading without blocking (a FIFO would wait for a writer) and checked
// once it is open; closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(const std::string& name)
      : fd_(NamesAFile(name) ? ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                             : -1) {
    if (fd_ >= 0 && (::fstat(fd_, &stat_) != 0 || !S_ISREG(stat_.st_mode) ||
                     static_cast<std::uint64_t>(stat_.st_size) > kMaxFileBytes)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  FileIdentity Identity() const {
    return {static_cast<std::uint64_t>(stat_.st_dev), static_cast<std::uint64_t>(stat_.st_ino),
            static_cast<std::uint64_t>(stat_.st_size),
            static_cast<std::int64_t>(stat_.st_mtim.tv_sec) * 1'000'000'000 +
                stat_.st_mtim.tv_nsec};
  }

 private:
  int fd_;
  struct stat stat_ {};
};

}  // namespace

bool PosixSplitterFiles::FileExists(const std::string& name) {
  struct stat st;
  return !name.empty() && NamesAFile(name) && ::stat(name.c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

std::optional<FileBytes> PosixSplitterFiles::ReadWholeFile(const std::string& name) {
  if (!NamesAFile(name)) return std::nullopt;
  // Opened without blocking (a FIFO would wait for a writer), checked once it is open.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  FileBytes content;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= kMaxFileBytes;
  if (ok) {
    content = FileBytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < content.size()) {
      const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return content;
}

}  // namespace rk::control

namespace rk::control {

std::optional<FileIdentity> PosixSplitterFiles::IdentifyFile(const std::string& name) {
  const OpenFile file(name);
  if (!file.valid()) return std::nullopt;
  return file.Identity();
}

std::optional<std::size_t> PosixSplitterFiles::ReadFileAt(const std::string& name,
                                                          const FileIdentity& identity,
                                                          std::uint64_t offset,
                                                          std::span<std::uint8_t> into) {
  const OpenFile file(name);
  if (!file.valid() || file.Identity() != identity) return std::nullopt;
  std::size_t done = 0;
  while (done < into.size() && offset + done < identity.size) {
    const ssize_t n = ::pread(file.fd(), into.data() + done, into.size() - done,
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // the file ends before the size it was opened with
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace rk::control
