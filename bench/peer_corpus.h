// The real GIFs the peer benchmarks play (fetch_peer_corpus.sh), the long screencast they join
// from one of them, the command line they share and the figures they print over the files.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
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

// The blocks of a GIF as they lie in the file, walked without decoding.
struct GifLayout {
  std::size_t header_end = 0;  // after the screen descriptor and its global colour table
  std::size_t blocks_end = 0;  // the trailer, or where the blocks stop parsing
  struct Block {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool application = false;  // an application extension (the loop block among them)
  };
  std::vector<Block> blocks;  // from header_end to blocks_end
  int images = 0;
};

// nullopt when `bytes` does not begin as a GIF. A block cut short ends the walk before it, as a
// truncated file's last frame does.
inline std::optional<GifLayout> WalkGif(const std::string& bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const bool gif = bytes.size() >= 13 &&
                   (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0);
  if (!gif) return std::nullopt;
  const auto colour_table = [](unsigned char packed) -> std::size_t {
    return (packed & 0x80) ? std::size_t{3} << ((packed & 7) + 1) : 0;
  };
  // The end of the data sub-blocks from `p`, past their terminator; 0 when cut short.
  const auto sub_blocks_end = [&](std::size_t p) -> std::size_t {
    while (p < bytes.size()) {
      const std::size_t length = at(p);
      p += 1 + length;
      if (length == 0) return p;
    }
    return 0;
  };
  GifLayout layout;
  layout.header_end = 13 + colour_table(at(10));
  std::size_t p = std::min(layout.header_end, bytes.size());
  while (p < bytes.size() && at(p) != 0x3B) {
    std::size_t end = 0;
    if (at(p) == 0x21 && p + 2 <= bytes.size()) {
      end = sub_blocks_end(p + 2);
    } else if (at(p) == 0x2C && p + 11 <= bytes.size()) {
      end = sub_blocks_end(p + 10 + colour_table(at(p + 9)) + 1);  // past the LZW code size
    }
    if (end == 0 || end > bytes.size()) break;
    layout.blocks.push_back({p, end, at(p) == 0x21 && at(p + 1) == 0xFF});
    if (at(p) == 0x2C) ++layout.images;
    p = end;
  }
  layout.blocks_end = std::min(p, bytes.size());
  return layout;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One long animation made of `copies` copies of the GIF `bytes`: the first copy whole up to its
// trailer, then each further copy's blocks after its screen descriptor and colour table, less its
// application extensions (a second loop block would only restart the count), and one trailer.
// Written to `to` through a file beside it, so that a reader never sees half of it. The images
// written; 0 when `bytes` is no GIF or the file could not be written.
inline int WriteJoinedGif(const std::string& bytes, int copies, const std::filesystem::path& to) {
  const std::optional<GifLayout> layout = WalkGif(bytes);
  if (!layout || layout->images == 0) return 0;
  std::error_code error;
  std::filesystem::create_directories(to.parent_path(), error);
  const std::filesystem::path writing = to.string() + "." + std::to_string(::getpid()) + ".new";
  {
    std::ofstream out(writing, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(layout->blocks_end));
    for (int copy = 1; copy < copies; ++copy) {
      for (const GifLayout::Block& block : layout->blocks) {
        if (block.application) continue;
        out.write(bytes.data() + block.begin,
                  static_cast<std::streamsize>(block.end - block.begin));
      }
    }
    out.put(0x3B);
    if (!out.flush()) return 0;
  }
  std::filesystem::rename(writing, to, error);
  if (error) {
    std::filesystem::remove(writing, error);
    return 0;
  }
  return layout->images * copies;
}

// A screencast of about 40 MB, as a long screen recording is: copies of one real clip joined into
// one animation, played as the corpus's files are.
struct JoinedScreencast {
  CorpusFile file;    // named joined/STEM-xCOPIES.gif
  CorpusFile source;  // the corpus's file it is joined from
  int copies = 0;
  int images = 0;  // as the blocks walk counts them
};
inline constexpr int kJoinedCopies = 12;

// The clip joined: gifffer's image-big.gif (3.3 MB, 135 frames), else the corpus's largest
// animated GIF.
inline std::optional<CorpusFile> JoinSource(const std::filesystem::path& corpus) {
  const std::vector<CorpusFile> gifs = CorpusGifs(corpus, std::regex(".*"));
  for (const CorpusFile& gif : gifs) {
    if (std::filesystem::path(gif.name).filename() == "image-big.gif" &&
        gif.name.find("gifffer") != std::string::npos) {
      return gif;
    }
  }
  std::optional<CorpusFile> largest;
  std::uintmax_t largest_bytes = 0;
  for (const CorpusFile& gif : gifs) {
    const std::uintmax_t bytes = std::filesystem::file_size(gif.path);
    if (bytes <= largest_bytes) continue;
    const std::optional<GifLayout> layout = WalkGif(ReadBytes(gif.path));
    if (!layout || layout->images < 2) continue;
    largest = gif;
    largest_bytes = bytes;
  }
  return largest;
}

// Makes the joined screencast of `source` (JoinSource's) in `folder`, anew at every run; nullopt
// when `filter` leaves it out (its name as peer/joined/...) or it could not be made, which is
// printed.
inline std::optional<JoinedScreencast> MakeJoinedScreencast(const std::optional<CorpusFile>& source,
                                                            const std::filesystem::path& folder,
                                                            const std::regex& filter) {
  if (!source) {
    std::fprintf(stderr, "no animated GIF in the corpus to join into a screencast\n");
    return std::nullopt;
  }
  JoinedScreencast joined;
  joined.source = *source;
  joined.copies = kJoinedCopies;
  const std::string file_name = std::filesystem::path(source->name).stem().string() + "-x" +
                                std::to_string(joined.copies) + ".gif";
  joined.file.name = "joined/" + file_name;
  joined.file.path = (folder / file_name).string();
  if (!std::regex_search("peer/" + joined.file.name, filter)) return std::nullopt;
  joined.images = WriteJoinedGif(ReadBytes(source->path), joined.copies, joined.file.path);
  if (joined.images == 0) {
    std::fprintf(stderr, "%s could not be joined into %s\n", source->path.c_str(),
                 joined.file.path.c_str());
    return std::nullopt;
  }
  return joined;
}

}  // namespace rk::bench
