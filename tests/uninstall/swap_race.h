// One round of a race: while KillDir removes a tree, another thread keeps swapping one of its
// subfolders for a link to a canary folder outside (and back). The canary's files carry the same
// names as the subfolder's, so anything that follows the link deletes them.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "uninstall/kill_dir.h"
#include "uninstall/posix/posix_file_system.h"
#include "uninstall/posix/posix_paths.h"

namespace rk::uninstall::test_support {

inline constexpr int kSwapRaceFiles = 20;

// Returns how many canary files are gone after one round in `scratch` (an empty folder).
inline int RunSwapRaceRound(const std::filesystem::path& scratch) {
  const std::filesystem::path cf = scratch / "cf", sub = cf / "sub", moved = cf / "sub.moved",
                              canary = scratch / "canary";
  for (const auto& folder : {sub, canary}) std::filesystem::create_directories(folder);
  for (int i = 0; i < kSwapRaceFiles; ++i) {
    const std::string name = "f" + std::to_string(i);
    std::ofstream(sub / name) << name;
    std::ofstream(canary / name) << name;
  }
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop) {
      if (std::rename(sub.c_str(), moved.c_str()) != 0) continue;
      ::symlink(canary.c_str(), sub.c_str());
      std::this_thread::yield();
      ::unlink(sub.c_str());
      std::rename(moved.c_str(), sub.c_str());
    }
  });
  posix::PosixFileSystem fs;
  KillDir(fs, posix::TextPath(cf.string()));
  stop = true;
  swapper.join();
  int gone = 0;
  for (int i = 0; i < kSwapRaceFiles; ++i) {
    gone += std::filesystem::exists(canary / ("f" + std::to_string(i))) ? 0 : 1;
  }
  std::filesystem::remove_all(cf);
  std::filesystem::remove_all(canary);
  return gone;
}

}  // namespace rk::uninstall::test_support
