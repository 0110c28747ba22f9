// Registration on Linux: the REGEDIT4 file in a private XDG_DATA_HOME, what goes into it, what
// stays in it, and the host's lookup through it and the system's files in XDG_DATA_DIRS.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/com/identifiers.h"
#include "library/com/registration_records.h"
#include "library/posix/posix_com_host.h"
#include "library/posix/posix_com_registration.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace rk::com::posix;

constexpr char kClass[] = "{FDB744B3-DED0-403E-961F-9EEA89C74ADB}";
constexpr char kLibrary[] = "{987C5483-D188-41D8-8870-255C476E718E}";
constexpr char kInterface[] = "{F7DF91F2-F9C1-46D9-837F-303BBA744884}";
constexpr char kEvents[] = "{1A2CFCEF-8760-4911-9FD0-D717D2F1AB1C}";
// The dual interface needs the type-library marshaller for calls through its own function table;
// the event dispinterface is called through IDispatch alone.
constexpr char kTypeLibraryMarshaller[] = "{00020424-0000-0000-C000-000000000046}";
constexpr char kDispatchMarshaller[] = "{00020420-0000-0000-C000-000000000046}";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Join(const std::string& a, const std::string& b) { return a + "\\" + b; }

class Registration : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    if (const char* dirs = std::getenv("XDG_DATA_DIRS")) saved_data_dirs_ = dirs;
    ::setenv("XDG_DATA_HOME", data_home_.path().c_str(), 1);
    // The machine's own registrations (an installed package's) stay out of the lookup.
    ::setenv("XDG_DATA_DIRS", data_dirs_.path().c_str(), 1);
    fs::create_directories(folder());
  }
  void TearDown() override {
    if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
    if (saved_data_dirs_) {
      ::setenv("XDG_DATA_DIRS", saved_data_dirs_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_DIRS");
    }
  }
  fs::path folder() const { return data_home_.path() / "RKAnimate2"; }
  fs::path file() const { return folder() / "classes.reg"; }
  std::string Registered(const std::string& key, const std::string& name = "") const {
    const auto keys = ReadRegistrationFile(file());
    if (!keys) return "<file unreadable>";
    return keys->String(key, name).value_or("<absent>");
  }

  // A library file that exists, as a lookup passes over registrations of one that does not.
  std::string Library(const std::string& folder) const {
    const fs::path path = elsewhere_.path() / folder / "RKAnimate2.ocx";
    fs::create_directories(path.parent_path());
    WriteText(path, "library");
    return path.string();
  }

  std::optional<std::string> saved_home_;
  std::optional<std::string> saved_data_dirs_;
  rk::test_support::TempFolder data_home_{"rk-registration"};
  rk::test_support::TempFolder data_dirs_{"rk-data-dirs"};
  rk::test_support::TempFolder elsewhere_{"rk-elsewhere"};
};

TEST_F(Registration, WritesTheRecordsOfAWindowsRegistration) {
  const std::string path = "/opt/games/family/RKAnimate2.ocx";
  ASSERT_EQ(RegisterLibrary(path), kOk);
  EXPECT_EQ(RegistrationFilePath(), file().string());
  EXPECT_TRUE(ReadText(file()).starts_with("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\"));

  const std::string cls = Join("CLSID", kClass);
  const std::string version = Join(Join("TypeLib", kLibrary), "6.0");
  struct Want {
    std::string key, name, value;
  };
  const Want want[] = {
      {"RKAnimate2.ctlRKAnimate", "", "ctlRKAnimate"},
      {"RKAnimate2.ctlRKAnimate\\CLSID", "", kClass},
      {Join(cls, "InprocServer32"), "", path},
      {Join(cls, "InprocServer32"), "ThreadingModel", "Apartment"},
      {Join(cls, "ProgID"), "", "RKAnimate2.ctlRKAnimate"},
      {Join(cls, "ToolboxBitmap32"), "", path + ", 30000"},
      {Join(cls, "MiscStatus"), "", "131473"},
      {Join(cls, "MiscStatus\\1"), "", "131473"},
      {Join(cls, "TypeLib"), "", kLibrary},
      {Join(cls, "Version"), "", "6.0"},
      {version, "", "RKAnimate2"},
      {Join(version, "0\\win64"), "", path},
      {Join(version, "FLAGS"), "", "2"},
      {Join(version, "HELPDIR"), "", "/opt/games/family"},
      {Join("Interface", kInterface), "", "_ctlRKAnimate"},
      {Join(Join("Interface", kInterface), "ProxyStubClsid32"), "", kTypeLibraryMarshaller},
      {Join(Join("Interface", kInterface), "TypeLib"), "", kLibrary},
      {Join(Join("Interface", kInterface), "TypeLib"), "Version", "6.0"},
      {Join("Interface", kEvents), "", "__ctlRKAnimate"},
      {Join(Join("Interface", kEvents), "ProxyStubClsid32"), "", kDispatchMarshaller},
      {Join(Join("Interface", kEvents), "TypeLib"), "", kLibrary},
      {Join(Join("Interface", kEvents), "TypeLib"), "Version", "6.0"},
  };
  for (const Want& w : want) {
    EXPECT_EQ(Registered(w.key, w.name), w.value) << w.key << " " << w.name;
  }
  EXPECT_NE(
      ReadText(file()).find("[HKEY_CLASSES_ROOT\\CLSID\\" + std::string(kClass) + "\\Control]\n"),
      std::string::npos);

  struct stat status;
  ASSERT_EQ(::lstat(file().c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 022, 0u) << "nobody else may write the file";
  EXPECT_FALSE(fs::exists(folder() / "classes.reg.new"));
}

TEST_F(Registration, RegisteringAgainGivesTheSameFileAndANewPathReplacesTheOld) {
  ASSERT_EQ(RegisterLibrary("/a/RKAnimate2.ocx"), kOk);
  const std::string once = ReadText(file());
  ASSERT_EQ(RegisterLibrary("/a/RKAnimate2.ocx"), kOk);
  EXPECT_EQ(ReadText(file()), once);
  ASSERT_EQ(RegisterLibrary("/b/RKAnimate2.ocx"), kOk);
  const std::string moved = ReadText(file());
  EXPECT_EQ(moved.find("/a/"), std::string::npos);
  EXPECT_EQ(moved.size(), once.size());
}

TEST_F(Registration, CreatesTheDataFolderWhenItIsMissing) {
  ::setenv("XDG_DATA_HOME", (data_home_.path() / "new" / "share").c_str(), 1);
  ASSERT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kOk);
  EXPECT_TRUE(fs::is_regular_file(data_home_.path() / "new/share/RKAnimate2/classes.reg"));
}

TEST_F(Registration, WithoutAnAbsoluteDataHomeTheFileGoesBelowHome) {
  ::setenv("HOME", elsewhere_.path().c_str(), 1);
  for (const char* data_home : {"", "relative/share"}) {
    ::setenv("XDG_DATA_HOME", data_home, 1);
    EXPECT_EQ(RegistrationFilePath(),
              (elsewhere_.path() / ".local/share/RKAnimate2/classes.reg").string());
  }
  for (const char* home : {static_cast<const char*>(nullptr), "relative/home"}) {
    if (home == nullptr) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", home, 1);
    }
    const std::string from_user_database = RegistrationFilePath();
    EXPECT_TRUE(from_user_database.starts_with("/")) << from_user_database;
    EXPECT_TRUE(from_user_database.ends_with("/.local/share/RKAnimate2/classes.reg"));
  }
  ::setenv("HOME", elsewhere_.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", "/", 1);
  EXPECT_EQ(RegistrationFilePath(), "/RKAnimate2/classes.reg");
  ::setenv("XDG_DATA_HOME", (data_home_.path().string() + "//").c_str(), 1);
  EXPECT_EQ(RegistrationFilePath(), file().string());
  ::unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kOk);
  EXPECT_TRUE(fs::is_regular_file(elsewhere_.path() / ".local/share/RKAnimate2/classes.reg"));
}

// Another program's records, in the forms that regedit writes.
constexpr char kForeignBefore[] =
    "REGEDIT4\r\n"
    "; written by another program\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\Other.Program]\r\n"
    "@=\"Other \\\"quoted\\\" \\\\ program\"\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\RKAnimate2.ctlRKAnimateOld]\n"
    "@=\"a name that only starts like ours\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\TypeLib\\{987C5483-D188-41D8-8870-255C476E718E}\\5.0]\n"
    "@=\"an older version of the same library\"\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n"
    "\"Binary\"=hex:01,02,03,\\\n"
    "  04,05\n"
    "\"Count\"=dword:0000001f\n"
    "\"Typed\"=hex(2):41,00,00,00\n"
    "\"Gone\"=-\n"
    "\n"
    "[-HKEY_CLASSES_ROOT\\Removed.Program]\n"
    "\n";
constexpr char kForeignAfter[] =
    "[HKEY_CLASSES_ROOT\\Later.Program]\n"
    "@=\"registered after us\"\n"
    "\n";

TEST_F(Registration, OtherRecordsSurviveRegisteringAndUnregisteringByteForByte) {
  WriteText(file(), kForeignBefore);
  ASSERT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kOk);
  const std::string registered = ReadText(file());
  EXPECT_TRUE(registered.starts_with(kForeignBefore));
  EXPECT_EQ(Registered("Other.Program"), "Other \"quoted\" \\ program");
  EXPECT_EQ(Registered("RKAnimate2.ctlRKAnimate\\CLSID"), kClass);

  // Another program registers after us, and a record of ours sits below a key in other letters.
  WriteText(file(),
            registered + kForeignAfter +
                "[hkey_classes_root\\clsid\\{fdb744b3-ded0-403e-961f-9eea89c74adb}\\Extra]\n"
                "@=\"below our class: ours\"\n\n");
  ASSERT_EQ(UnregisterLibrary("/x/RKAnimate2.ocx"), kOk);
  EXPECT_EQ(ReadText(file()), std::string(kForeignBefore) + kForeignAfter);
  EXPECT_EQ(Registered("RKAnimate2.ctlRKAnimate\\CLSID"), "<absent>");

  ASSERT_EQ(UnregisterLibrary("/x/RKAnimate2.ocx"), kOk) << "nothing left to remove";
  EXPECT_EQ(ReadText(file()), std::string(kForeignBefore) + kForeignAfter);
}

TEST_F(Registration, RewritingKeepsTheFilesModeAndOwner) {
  for (const mode_t mode : {0600, 0444, 0640, 0644, 0664}) {
    SCOPED_TRACE(mode);
    WriteText(file(), kForeignBefore);
    ASSERT_EQ(::chmod(file().c_str(), mode), 0);
    struct stat before;
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    for (const bool registering : {true, false}) {
      ASSERT_EQ(registering ? RegisterLibrary("/x/RKAnimate2.ocx")
                            : UnregisterLibrary("/x/RKAnimate2.ocx"),
                kOk);
      struct stat after;
      ASSERT_EQ(::stat(file().c_str(), &after), 0);
      EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
      EXPECT_EQ(after.st_mode & 07777, mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      before.st_ino = after.st_ino;
    }
    EXPECT_EQ(ReadText(file()), kForeignBefore);
  }
  // A file made by the first registration gets the usual mode (less the umask).
  fs::remove(file());
  const mode_t umask = ::umask(022);
  ASSERT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kOk);
  ::umask(umask);
  struct stat made;
  ASSERT_EQ(::stat(file().c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0644u);
}

TEST_F(Registration, DeletingAKeyTakesExactlyItAndTheKeysBelowIt) {
  // Keys that begin with the deleted key's name but are not below it sort around the ones that
  // are ("!" and "." before "\", "]" and "^" after it): they stay.
  WriteText(file(),
            "REGEDIT4\n\n"
            "[HKEY_CLASSES_ROOT\\A]\n@=\"a\"\n"
            "[HKEY_CLASSES_ROOT\\A\\B]\n@=\"a b\"\n"
            "[HKEY_CLASSES_ROOT\\A\\B\\C]\n@=\"a b c\"\n"
            "[HKEY_CLASSES_ROOT\\A!]\n@=\"A!\"\n"
            "[HKEY_CLASSES_ROOT\\A.B]\n@=\"A.B\"\n"
            "[HKEY_CLASSES_ROOT\\A]]\n@=\"A]\"\n"
            "[HKEY_CLASSES_ROOT\\A^]\n@=\"A^\"\n"
            "[HKEY_CLASSES_ROOT\\AB]\n@=\"AB\"\n"
            "[-HKEY_CLASSES_ROOT\\a]\n"
            "[HKEY_CLASSES_ROOT\\A\\B]\n@=\"again\"\n"
            "[-HKEY_CLASSES_ROOT\\AB\\Missing]\n");
  EXPECT_EQ(Registered("A"), "<absent>");
  EXPECT_EQ(Registered("A\\B"), "again");
  EXPECT_EQ(Registered("A\\B\\C"), "<absent>");
  for (const char* kept : {"A!", "A.B", "A]", "A^", "AB"}) EXPECT_EQ(Registered(kept), kept);
}

TEST_F(Registration, UnregisteringWithoutAFileIsNothingToDo) {
  EXPECT_EQ(UnregisterLibrary("/x/RKAnimate2.ocx"), kOk);
  EXPECT_FALSE(fs::exists(file()));
  ::setenv("XDG_DATA_HOME", (data_home_.path() / "never").c_str(), 1);
  EXPECT_EQ(UnregisterLibrary("/x/RKAnimate2.ocx"), kOk);
  EXPECT_FALSE(fs::exists(data_home_.path() / "never"));
}

TEST_F(Registration, MalformedFilesAreRefusedAndKept) {
  const char* const cases[] = {
      "not a registration file\n",
      "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n",
      "REGEDIT4\n\n@=\"a value before any key\"\n",
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\Unclosed\n",
      "REGEDIT4\n\n[]\n",
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n\"unclosed=\"x\"\n",
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"unclosed\n",
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"x\" trailing\n",
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=dword:xyz\n",
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=dword:123456789\n",
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=hex:01,zz\n",
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=hex:01,\\\n",
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=text\n",
      "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\njunk\n",
      "\xEF\xBB\xBFREGEDIT4\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    WriteText(file(), text);
    EXPECT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kRegistrationFileCorrupt);
    EXPECT_EQ(ReadText(file()), text);
    EXPECT_EQ(UnregisterLibrary("/x/RKAnimate2.ocx"), kRegistrationFileCorrupt);
    EXPECT_EQ(ReadText(file()), text);
  }
  const std::string with_nul("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"x\0y\"\n", 37);
  WriteText(file(), with_nul);
  EXPECT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kRegistrationFileCorrupt);
  EXPECT_EQ(ReadText(file()), with_nul);
}

TEST_F(Registration, DamagedCopiesOfARealFileNeverCrashTheReader) {
  WriteText(file(), kForeignBefore);
  ASSERT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kOk);
  const std::string whole = ReadText(file());
  const std::string alphabet = std::string("[]\\\"@=-:,;\r\n ") + '\0' + '\xFF' + "hexdword(2)";
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525 + 1013904223; };
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = whole;
    for (int edits = 1 + next() % 4; edits > 0; --edits) {
      const std::size_t at = next() % damaged.size();
      switch (next() % 3) {
        case 0:
          damaged[at] = alphabet[next() % alphabet.size()];
          break;
        case 1:
          damaged.erase(at, 1 + next() % 8);
          break;
        case 2:
          damaged.resize(at + 1);
          break;
      }
      if (damaged.empty()) damaged = "R";
    }
    WriteText(file(), damaged);
    const auto keys = ReadRegistrationFile(file());
    if (keys) keys->String("RKAnimate2.ctlRKAnimate\\CLSID", "");
  }
}

TEST_F(Registration, EmptyFileHoldsNoRecords) {
  WriteText(file(), "");
  EXPECT_EQ(UnregisterLibrary("/x/RKAnimate2.ocx"), kOk);
  ASSERT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kOk);
  EXPECT_TRUE(ReadText(file()).starts_with("REGEDIT4\n"));
}

TEST_F(Registration, HugeFileIsRefusedUnread) {
  {
    std::ofstream out(file(), std::ios::binary);
    out << "REGEDIT4\n";
  }
  fs::resize_file(file(), kMaxRegistrationFileBytes + 1);
  EXPECT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kRegistrationFileTooLarge);
  EXPECT_EQ(UnregisterLibrary("/x/RKAnimate2.ocx"), kRegistrationFileTooLarge);
  EXPECT_EQ(fs::file_size(file()), kMaxRegistrationFileBytes + 1);
  EXPECT_FALSE(ReadRegistrationFile(file()).has_value());
}

TEST_F(Registration, SomethingOtherThanAFileIsRefused) {
  fs::create_directory(file());
  EXPECT_LT(RegisterLibrary("/x/RKAnimate2.ocx"), 0);
  EXPECT_LT(UnregisterLibrary("/x/RKAnimate2.ocx"), 0);
  fs::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0644), 0);
  EXPECT_LT(RegisterLibrary("/x/RKAnimate2.ocx"), 0) << "and does not wait for a writer";
  EXPECT_LT(UnregisterLibrary("/x/RKAnimate2.ocx"), 0);
}

// While it lives, this thread is held to file permissions as any user is: the capabilities that
// let root read and write past them leave the thread's effective set. They stay permitted, so
// they come back after.
class FilePermissionsHold {
 public:
  FilePermissionsHold() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct held[2];
    std::memcpy(held, saved_, sizeof held);
    held[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
    lowered_ = ::syscall(SYS_capset, &header_, held) == 0;
  }
  ~FilePermissionsHold() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  FilePermissionsHold(const FilePermissionsHold&) = delete;
  FilePermissionsHold& operator=(const FilePermissionsHold&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

TEST_F(Registration, UnreadableFileIsRefused) {
  WriteText(file(), "REGEDIT4\n\n");
  fs::permissions(file(), fs::perms::none);
  {
    const FilePermissionsHold held;  // root, too, meets the permissions
    const int fd = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
      GTEST_SKIP() << "this process reads files without read permission and cannot give that up";
    }
    EXPECT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kAccessDenied);
    EXPECT_EQ(UnregisterLibrary("/x/RKAnimate2.ocx"), kAccessDenied);
  }
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadText(file()), "REGEDIT4\n\n");
}

TEST_F(Registration, LinkAtTheFileIsNeitherFollowedNorReplaced) {
  const fs::path victim = elsewhere_.path() / "victim.reg";
  WriteText(victim, "REGEDIT4\n\n");
  fs::create_symlink(victim, file());
  EXPECT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kAccessDenied);
  EXPECT_EQ(UnregisterLibrary("/x/RKAnimate2.ocx"), kAccessDenied);
  EXPECT_EQ(ReadText(victim), "REGEDIT4\n\n");
  EXPECT_TRUE(fs::is_symlink(file()));
}

TEST_F(Registration, LinkOrLeftoverAtTheNewFileIsRemovedNotFollowed) {
  const fs::path victim = elsewhere_.path() / "victim";
  WriteText(victim, "precious");
  for (const fs::path& target : {victim, elsewhere_.path() / "dangling"}) {
    fs::create_symlink(target, folder() / "classes.reg.new");
    ASSERT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kOk);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "classes.reg.new")));
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(Registered("RKAnimate2.ctlRKAnimate\\CLSID"), kClass);
  }
  EXPECT_EQ(ReadText(victim), "precious");
  EXPECT_FALSE(fs::exists(elsewhere_.path() / "dangling"));

  // What a crash in the middle of writing leaves behind.
  WriteText(folder() / "classes.reg.new", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\Half");
  const std::string library = Library("y");
  ASSERT_EQ(RegisterLibrary(library), kOk);
  EXPECT_FALSE(fs::exists(folder() / "classes.reg.new"));
  EXPECT_EQ(ResolveProgramId("RKAnimate2.ctlRKAnimate")->library_path, library);
}

TEST_F(Registration, PathsKeepSpacesQuotesBackslashesAndNonAsciiLetters) {
  const std::string path = Library(
      "My Games/\xC3\x9C"
      "ber \"Spiel\" \\ 2");
  ASSERT_EQ(RegisterLibrary(path), kOk);
  const auto resolved = ResolveProgramId("RKAnimate2.ctlRKAnimate");
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->library_path, path);
  EXPECT_EQ(Registered(Join(Join("CLSID", kClass), "ToolboxBitmap32")), path + ", 30000");
}

TEST_F(Registration, RelativePathIsMadeAbsolute) {
  const fs::path before = fs::current_path();
  WriteText(elsewhere_.path() / "RKAnimate2.ocx", "library");
  fs::current_path(elsewhere_.path());
  const std::int32_t result = RegisterLibrary("./RKAnimate2.ocx");
  fs::current_path(before);
  ASSERT_EQ(result, kOk);
  EXPECT_EQ(ResolveProgramId("RKAnimate2.ctlRKAnimate")->library_path,
            (elsewhere_.path() / "RKAnimate2.ocx").string());
}

TEST_F(Registration, PathsThatTheFileCannotHoldAreRefused) {
  for (const std::string& path : {std::string(""), std::string("/a\nb/RKAnimate2.ocx"),
                                  std::string("/a\rb"), std::string("/tab\there")}) {
    EXPECT_EQ(RegisterLibrary(path), kInvalidArgument);
  }
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Registration, AHolderThatNeverLetsGoOfTheLockMakesItFailNotHang) {
  WriteText(file(), kForeignBefore);
  const int holder = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kRegistrationFileLocked);
  EXPECT_EQ(UnregisterLibrary("/x/RKAnimate2.ocx"), kRegistrationFileLocked);
  EXPECT_EQ(ReadText(file()), kForeignBefore);
  ::close(holder);
  EXPECT_EQ(RegisterLibrary("/x/RKAnimate2.ocx"), kOk);
}

TEST_F(Registration, ConcurrentRegistrationsLeaveOneWholeSetOfRecords) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([library = Library("path" + std::to_string(t))] {
      for (int i = 0; i < 20; ++i) RegisterLibrary(library);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string text = ReadText(file());
  std::size_t count = 0;
  for (std::size_t at = text.find("[HKEY_CLASSES_ROOT\\RKAnimate2.ctlRKAnimate]");
       at != std::string::npos;
       at = text.find("[HKEY_CLASSES_ROOT\\RKAnimate2.ctlRKAnimate]", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(ResolveProgramId("RKAnimate2.ctlRKAnimate").has_value());
}

// --- the host's lookup ---

TEST_F(Registration, ResolverFindsTheRegisteredLibrary) {
  EXPECT_FALSE(ResolveProgramId("RKAnimate2.ctlRKAnimate").has_value()) << "no file yet";
  const std::string library = Library("x");
  ASSERT_EQ(RegisterLibrary(library), kOk);
  for (const char* program_id : {"RKAnimate2.ctlRKAnimate", "rkanimate2.CTLRKANIMATE"}) {
    const auto resolved = ResolveProgramId(program_id);
    ASSERT_TRUE(resolved.has_value()) << program_id;
    EXPECT_EQ(std::memcmp(&resolved->class_id, &rk::com::kClassId, sizeof(rk::com::Identifier)), 0);
    EXPECT_EQ(resolved->library_path, library);
  }
  for (const char* program_id :
       {"", "Other.Program", "RKAnimate2", "RKAnimate2.ctlRKAnimate\\CLSID",
        "CLSID\\{FDB744B3-DED0-403E-961F-9EEA89C74ADB}"}) {
    EXPECT_FALSE(ResolveProgramId(program_id).has_value()) << program_id;
  }
  ASSERT_EQ(UnregisterLibrary(library), kOk);
  EXPECT_FALSE(ResolveProgramId("RKAnimate2.ctlRKAnimate").has_value());
}

TEST_F(Registration, ResolverFindsNothingInIncompleteOrDeletedRecords) {
  const std::string progid = "[HKEY_CLASSES_ROOT\\RKAnimate2.ctlRKAnimate\\CLSID]\n";
  const std::string server =
      "[HKEY_CLASSES_ROOT\\CLSID\\" + std::string(kClass) + "\\InprocServer32]\n";
  const std::string live = "@=\"" + Library("x") + "\"\n";
  const std::string cases[] = {
      "REGEDIT4\n\n" + progid + "@=\"" + kClass + "\"\n",
      "REGEDIT4\n\n" + progid + "@=\"not an identifier\"\n" + server + live,
      "REGEDIT4\n\n" + progid + "@=hex:01\n" + server + live,
      "REGEDIT4\n\n" + progid + "@=\"" + kClass + "\"\n" + server + "@=\"\"\n",
      "REGEDIT4\n\n" + progid + "@=\"" + kClass + "\"\n" + server + live +
          "[-HKEY_CLASSES_ROOT\\RKAnimate2.ctlRKAnimate]\n",
      "REGEDIT4\n\n" + progid + "@=\"" + kClass + "\"\n" + server + live + server +
          "@=-\n",
      "garbage\n" + progid + "@=\"" + kClass + "\"\n" + server + live,
  };
  for (const std::string& text : cases) {
    WriteText(file(), text);
    EXPECT_FALSE(ResolveProgramId("RKAnimate2.ctlRKAnimate").has_value()) << text;
  }
  WriteText(file(), "REGEDIT4\n\n" + progid + "@=\"" + kClass + "\"\n" + server + live);
  EXPECT_TRUE(ResolveProgramId("RKAnimate2.ctlRKAnimate").has_value()) << "the same, whole";
}

// --- the system's registrations, and registrations whose library is gone ---

TEST_F(Registration, SearchPathsAreTheUsersFileThenEachDataFolderInOrder) {
  const std::string user = file().string();
  const std::vector<std::string> system = {user, "/usr/local/share/RKAnimate2/classes.reg",
                                           "/usr/share/RKAnimate2/classes.reg"};
  struct Case {
    const char* data_dirs;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {nullptr, system},
      {"", system},
      {"/b/:relative::/a//", {user, "/b/RKAnimate2/classes.reg", "/a/RKAnimate2/classes.reg"}},
      {"/", {user, "/RKAnimate2/classes.reg"}},
  };
  for (const Case& c : cases) {
    if (c.data_dirs == nullptr) {
      ::unsetenv("XDG_DATA_DIRS");
    } else {
      ::setenv("XDG_DATA_DIRS", c.data_dirs, 1);
    }
    EXPECT_EQ(RegistrationSearchPaths(), c.want) << (c.data_dirs ? c.data_dirs : "unset");
  }
}

TEST_F(Registration, TheFirstLiveRegistrationWinsTheUsersOwnFirst) {
  const fs::path first = data_dirs_.path() / "first";
  const fs::path second = data_dirs_.path() / "second";
  ::setenv("XDG_DATA_DIRS", (first.string() + ":" + second.string()).c_str(), 1);
  // Each file holds no registration, one of a library that exists, or one of a deleted library.
  enum State { kNone, kLive, kGone };
  struct Place {
    std::string name;
    fs::path registration;
  };
  const Place places[] = {{"user", file()},
                          {"first", first / "RKAnimate2/classes.reg"},
                          {"second", second / "RKAnimate2/classes.reg"}};
  struct Case {
    State user, first, second;
    const char* want;  // the place whose library is found, or nothing
  };
  const Case cases[] = {
      {kLive, kLive, kLive, "user"},   {kGone, kLive, kLive, "first"},
      {kNone, kGone, kLive, "second"}, {kNone, kLive, kGone, "first"},
      {kGone, kGone, kGone, nullptr},  {kNone, kNone, kNone, nullptr},
  };
  for (const Case& c : cases) {
    const State states[] = {c.user, c.first, c.second};
    for (int i = 0; i < 3; ++i) {
      fs::remove(places[i].registration);
      if (states[i] == kNone) continue;
      const std::string library = Library(places[i].name);
      if (states[i] == kGone) fs::remove(library);
      fs::create_directories(places[i].registration.parent_path());
      WriteText(places[i].registration, RegistrationFileText(library));
    }
    const auto resolved = ResolveProgramId("RKAnimate2.ctlRKAnimate");
    const std::string trace = std::to_string(c.user) + std::to_string(c.first) +
                              std::to_string(c.second);
    if (c.want == nullptr) {
      EXPECT_FALSE(resolved.has_value()) << trace;
    } else {
      ASSERT_TRUE(resolved.has_value()) << trace;
      EXPECT_EQ(resolved->library_path, (elsewhere_.path() / c.want / "RKAnimate2.ocx").string())
          << trace;
    }
  }
}

TEST_F(Registration, ARegistrationWhoseLibraryIsDeletedCountsAsNone) {
  const std::string library = Library("x");
  ASSERT_EQ(RegisterLibrary(library), kOk);
  ASSERT_TRUE(ResolveProgramId("RKAnimate2.ctlRKAnimate").has_value());
  fs::remove(library);
  EXPECT_FALSE(ResolveProgramId("RKAnimate2.ctlRKAnimate").has_value());
  fs::create_directory(library);  // a folder of that name is no library either
  EXPECT_FALSE(ResolveProgramId("RKAnimate2.ctlRKAnimate").has_value());
}

TEST_F(Registration, ARelativeLibraryPathIsTakenFromTheRegistrationsFolder) {
  const fs::path tree = data_dirs_.path() / "a tree";
  const fs::path registration = tree / "share/RKAnimate2/classes.reg";
  fs::create_directories(registration.parent_path());
  ::setenv("XDG_DATA_DIRS", (tree / "share").c_str(), 1);
  const std::string text = RegistrationFileText("../../lib/rkanimate2/RKAnimate2.ocx");
  EXPECT_TRUE(text.starts_with("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\")) << text;
  WriteText(registration, text);
  EXPECT_EQ(ReadRegistrationFile(registration)
                ->String(Join(Join(Join("TypeLib", kLibrary), "6.0"), "HELPDIR"), "")
                .value_or("<absent>"),
            "../../lib/rkanimate2");
  EXPECT_FALSE(ResolveProgramId("RKAnimate2.ctlRKAnimate").has_value()) << "no library yet";

  fs::create_directories(tree / "lib/rkanimate2");
  WriteText(tree / "lib/rkanimate2/RKAnimate2.ocx", "library");
  const auto resolved = ResolveProgramId("RKAnimate2.ctlRKAnimate");
  ASSERT_TRUE(resolved.has_value());
  EXPECT_TRUE(fs::equivalent(resolved->library_path, tree / "lib/rkanimate2/RKAnimate2.ocx"))
      << resolved->library_path;
}

// --- the records as data ---

TEST(RegistrationRecords, EveryRecordLiesBelowAKeyThatUnregisteringRemoves) {
  const auto roots = rk::com::RegistrationRoots();
  for (const auto& key : rk::com::RegistrationRecords("/x/RKAnimate2.ocx", "/x", "win64")) {
    bool below = false;
    for (const std::string& root : roots) {
      below |= key.path == root || key.path.starts_with(root + "\\");
    }
    EXPECT_TRUE(below) << key.path;
  }
}

TEST(RegistrationRecords, IdentifierTextRoundTripsAndRefusesAnythingElse) {
  EXPECT_EQ(rk::com::IdentifierText(rk::com::kClassId), kClass);
  for (const char* text :
       {kClass, kLibrary, kInterface, kEvents, "{fdb744b3-ded0-403e-961f-9eea89c74adb}"}) {
    const auto id = rk::com::ParseIdentifierText(text);
    ASSERT_TRUE(id.has_value()) << text;
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(rk::com::IdentifierText(*id), upper);
  }
  for (const char* text :
       {"", "{}", "FDB744B3-DED0-403E-961F-9EEA89C74ADB", "{FDB744B3-DED0-403E-961F-9EEA89C74AD}",
        "{FDB744B3-DED0-403E-961F-9EEA89C74ADBB}", "{FDB744B3+DED0-403E-961F-9EEA89C74ADB}",
        "{FDB744B3-DED0-403E-961F-9EEA89C74ADG}"}) {
    EXPECT_FALSE(rk::com::ParseIdentifierText(text).has_value()) << text;
  }
}

}  // namespace
