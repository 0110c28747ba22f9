#include "control/posix/posix_splitter_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace rk::control {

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
