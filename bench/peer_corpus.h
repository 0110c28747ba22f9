// The real GIFs the peer benchmarks play (fetch_peer_corpus.sh), the command line they share and
// the figures they print over the files.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench/child_process.h"

namespace rk::bench {

struct CorpusFile {
  std::string name;  // PACKAGE/PATH inside the corpus
  std::string path;
};

// --benchmark_filter=REGEX keeps the files whose name (peer/PACKAGE/PATH) it matches, as with the
// other benchmarks; other --benchmark_ flags are taken and ignored. nullopt on any other argument
// (the usage is printed).
inline std::optional<std::regex> CorpusFilter(int argc, char** argv) {
  std::regex filter(".*");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_filter=", 0) == 0) {
      filter = std::regex(arg.substr(19));
    } else if (arg.rfind("--benchmark_", 0) != 0) {
      std::fprintf(stderr, "usage: %s [--benchmark_filter=REGEX]\n", argv[0]);
      return std::nullopt;
    }
  }
  return filter;
}

// The corpus folder (RK_PEER_CORPUS, else the build folder's), fetched at the first run; nullopt
// when it could not be.
inline std::optional<std::filesystem::path> FetchedCorpus(const char* default_folder,
                                                          const char* fetch_script) {
  const char* from_environment = std::getenv("RK_PEER_CORPUS");
  const std::filesystem::path corpus = from_environment ? from_environment : default_folder;
  if (!RunChild({fetch_script, corpus.string()}).ok) {
    std::fprintf(stderr, "the real files could not be fetched into %s\n", corpus.c_str());
    return std::nullopt;
  }
  return corpus;
}

inline bool IsGifName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".gif";
}

// The GIFs of the corpus that `filter` keeps, by name; a file that another package or theme ships
// again counts once, under its first name.
inline std::vector<CorpusFile> CorpusGifs(const std::filesystem::path& corpus,
                                          const std::regex& filter) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.is_regular_file() && IsGifName(entry.path())) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::set<std::size_t> contents;  // hashes of the files kept
  std::vector<CorpusFile> files;
  for (const std::filesystem::path& path : paths) {
    CorpusFile file{path.lexically_relative(corpus).generic_string(), path.string()};
    if (!std::regex_search("peer/" + file.name, filter)) continue;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (!contents.insert(std::hash<std::string>{}(bytes)).second) continue;
    files.push_back(std::move(file));
  }
  return files;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The nearest-rank quantile of sorted values.
inline double Quantile(const std::vector<double>& sorted, double q) {
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace rk::bench
