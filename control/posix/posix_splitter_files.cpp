#include "control/posix/posix_splitter_files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace rk::control {
namespace {

constexpr int kUniqueNumbers = 0x10000;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class PosixFrameFile final : public FrameFile {
 public:
  // A file made new: empty.
  explicit PosixFrameFile(int fd) : fd_(fd) {}
  ~PosixFrameFile() override { ::close(fd_); }
  bool Rewrite(std::span<const std::uint8_t> bytes) override {
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + written, bytes.size() - written,
                                 static_cast<off_t>(written));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        size_ = kUnknownSize;
        return false;
      }
      written += static_cast<std::size_t>(n);
    }
    // Only a file that held more must be cut.
    if (bytes.size() < size_ && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) {
      size_ = kUnknownSize;
      return false;
    }
    size_ = bytes.size();
    return true;
  }

 private:
  static constexpr std::size_t kUnknownSize = SIZE_MAX;
  int fd_;
  std::size_t size_ = 0;
};

}  // namespace

bool PosixSplitterFiles::FileExists(const std::string& name) {
  struct stat st;
  return !name.empty() && NamesAFile(name) && ::stat(name.c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

std::optional<std::string> PosixSplitterFiles::LibraryFolder() {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&FolderOf), &info) == 0 || !info.dli_fname) {
    return std::nullopt;
  }
  std::string path = info.dli_fname;
  if (path.find('/') == std::string::npos) {
    // A main program is named as it was started; its real place is the executable's.
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return std::nullopt;
    path.assign(buffer, static_cast<std::size_t>(length));
  }
  return FolderOf(path);
}

std::optional<std::string> PosixSplitterFiles::TempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  return folder;
}

std::optional<std::string> PosixSplitterFiles::CurrentDirectory() {
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return std::nullopt;
  return std::string(buffer);
}

std::optional<std::vector<std::uint8_t>> PosixSplitterFiles::ReadWholeFile(
    const std::string& name) {
  if (!NamesAFile(name)) return std::nullopt;
  // Opened without blocking (a FIFO would wait for a writer), checked once it is open.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> content;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= kMaxFileBytes;
  if (ok) {
    content.resize(static_cast<std::size_t>(st.st_size));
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

std::optional<std::string> PosixSplitterFiles::CreateUniqueEmptyFile(const std::string& folder,
                                                                     const std::string& prefix) {
  static std::atomic<unsigned> counter{static_cast<unsigned>(::getpid()) * 7919u};
  std::string base = folder;
  if (!base.empty() && !base.ends_with('/')) base += '/';
  base += prefix.substr(0, std::min<std::size_t>(3, prefix.find('\0')));
  for (int attempt = 0; attempt < kUniqueNumbers; ++attempt) {
    const unsigned number = (counter++ % (kUniqueNumbers - 1)) + 1;  // never 0
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%X.TMP", number);
    const std::string name = base + suffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool PosixSplitterFiles::RemoveFile(const std::string& name) {
  return NamesAFile(name) && ::unlink(name.c_str()) == 0;
}

std::unique_ptr<FrameFile> PosixSplitterFiles::CreateFrameFile(const std::string& name) {
  if (!NamesAFile(name)) return nullptr;
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFrameFile>(fd);
}

std::unique_ptr<FrameFile> PosixSplitterFiles::CreateUnnamedFrameFile(const std::string& folder) {
  if (folder.empty() || !NamesAFile(folder)) return nullptr;
  // An inode without a name: the kernel frees it when the descriptor closes, also when the
  // process is killed. O_EXCL keeps it from ever being linked into the folder. File systems
  // without O_TMPFILE refuse it (EOPNOTSUPP, EISDIR on old kernels).
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFrameFile>(fd);
}

}  // namespace rk::control
