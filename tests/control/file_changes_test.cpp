// A file changed while it plays: the frames made before the change play on, the walk ends where
// the file stopped being the one loaded, and a frame that must be read again from the file shows
// nothing once it cannot be. Nothing is read from a file that is no longer the loaded one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <random>

#include "control/pictures/decoding_picture_loader.h"
#include "tests/control/control_fixture.h"

namespace rk::control::test_support {
namespace {

struct Change {
  const char* name;
  std::function<void(const std::filesystem::path& file)> make;
};

void Append(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

const Change kChanges[] = {
    {"truncated", [](const auto& file) { std::filesystem::resize_file(file, 200); }},
    {"grown", [](const auto& file) { Append(file, "more"); }},
    {"overwritten in place",
     [](const auto& file) {
       std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
       out.seekp(-3, std::ios::end);
       out << "xyz";
       out.close();
       // A new time even where the clock's step is coarse.
       std::filesystem::last_write_time(
           file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
     }},
    {"replaced by rename",
     [](const auto& file) {
       const std::filesystem::path other = file.string() + ".new";
       std::filesystem::copy_file(file, other);
       std::filesystem::rename(other, file);
     }},
    {"deleted", [](const auto& file) { std::filesystem::remove(file); }},
    {"its folder removed", [](const auto& file) {
       std::filesystem::remove_all(file.parent_path());
     }},
};

class FileChanges : public ControlFixture, public ::testing::WithParamInterface<Change> {};

// Eight frames of noise, each a piece of about 20 KB: more than the load reads ahead.
constexpr int kSide = 250;
std::vector<GifFrame> EightFrames() {
  std::mt19937 random(3);
  std::vector<GifFrame> frames;
  for (int i = 0; i < 8; ++i) {
    GifFrame frame = Solid(0, 0, kSide, kSide, 0);
    for (std::uint8_t& index : frame.indices) index = static_cast<std::uint8_t>(random() % 6);
    frames.push_back(frame);
  }
  return frames;
}

TEST_P(FileChanges, TheWalkEndsWhereTheFileStoppedBeingTheLoadedOne) {
  for (const std::size_t kept : {kMaxKeptFrameBytes, std::size_t{0}}) {
    SCOPED_TRACE(kept == 0 ? "no picture kept" : "pictures kept");
    std::filesystem::create_directories(folder() / "game");
    const std::filesystem::path file = folder() / "game" / "a.gif";
    std::filesystem::rename(WriteAnimation(kSide, kSide, EightFrames()), file);
    control = std::make_unique<ctlRKAnimate>(host.platform());
    control->SetLoadingOptions({.kept_frame_bytes = kept});
    control->LoadFile(file.string(), kVbFalse);
    ASSERT_TRUE(Tick());
    const std::vector<std::string> first = Canvas();
    GetParam().make(file);
    // The frames made before the change play on; the walk ends at the first piece it must read
    // from the changed file.
    int ticks = 0;
    while (Tick() && control->CurrentFrame() != 1 && ++ticks < 20) {
    }
    ASSERT_EQ(control->CurrentFrame(), 1) << "no wrap";
    const std::int32_t frames = control->FrameCount();
    EXPECT_GE(frames, 2);
    EXPECT_LT(frames, 8);
    // Frame 1 on a cleared canvas again, or nothing where it must be read again.
    EXPECT_TRUE(Canvas() == (kept == 0 ? std::vector<std::string>(kSide, std::string(kSide, 'W'))
                                       : first));
    control.reset();
    std::filesystem::remove_all(folder() / "game");
  }
}

// File services whose reads run out of memory from the `fail_from`-th on.
class ReadsRunOutOfMemory final : public SplitterFiles {
 public:
  ReadsRunOutOfMemory(SplitterFiles& files, int fail_from) : files_(files), fail_from_(fail_from) {}
  bool FileExists(const std::string& name) override { return files_.FileExists(name); }
  std::optional<FileBytes> ReadWholeFile(const std::string& name) override {
    return files_.ReadWholeFile(name);
  }
  std::optional<FileIdentity> IdentifyFile(const std::string& name) override {
    return files_.IdentifyFile(name);
  }
  std::optional<std::size_t> ReadFileAt(const std::string& name, const FileIdentity& identity,
                                        std::uint64_t offset,
                                        std::span<std::uint8_t> into) override {
    if (++reads_ >= fail_from_) throw std::bad_alloc();
    return files_.ReadFileAt(name, identity, offset, into);
  }

 private:
  SplitterFiles& files_;
  int fail_from_;
  int reads_ = 0;
};

// Memory running out while a tick reads on ends the walk there, as a file that ends: no tick
// fails, and every frame counted is whole.
TEST_F(ControlFixture, MemoryRunningOutWhileReadingOnEndsTheWalk) {
  const std::string file = WriteAnimation(kSide, kSide, EightFrames());
  for (int fail_from = 2; fail_from <= 6; ++fail_from) {
    SCOPED_TRACE(::testing::Message() << "reads fail from the " << fail_from << "th");
    ReadsRunOutOfMemory files(host.files(), fail_from);
    DecodingPictureLoader pictures(files);
    const ControlPlatform platform = host.platform();
    ControlPlatform failing{platform.gdi, platform.surfaces, platform.timers, files, pictures};
    ctlRKAnimate played(failing);
    ASSERT_NO_THROW(played.LoadFile(file, kVbFalse));
    for (int tick = 0; tick < 12; ++tick) ASSERT_NO_THROW(played.Refresh());
    const std::int32_t frames = played.FrameCount();
    EXPECT_LT(frames, 8);
    for (std::int32_t k = 1; k <= frames; ++k) EXPECT_FALSE(played.Slots().Item(k)->Tag.empty());
  }
}

std::string ChangeName(const ::testing::TestParamInfo<Change>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(WhilePlaying, FileChanges, ::testing::ValuesIn(kChanges), ChangeName);

}  // namespace
}  // namespace rk::control::test_support
