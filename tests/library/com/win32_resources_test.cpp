// The resources RKAnimate2.ocx carries, read with the platform's resource and version functions
// as hosts, toolboxes and installers read them, against the resource data the build embeds.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/com/library_resources.h"
#include "library/com/version_resource.h"
#include "tests/library/com/win32_library_under_test.h"

namespace rk::com::testing {
namespace {

class Win32Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryExW(LibraryFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << Narrow(LibraryFile()) << ": error " << ::GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

// The resource's bytes, or nothing with the reason.
::testing::AssertionResult ResourceBytes(HMODULE module, const std::string& type,
                                         const std::string& name, std::vector<std::uint8_t>* out) {
  // "#N" is the number N to the resource functions as well.
  const std::wstring wide_type = Widen(type), wide_name = Widen(name);
  HRSRC found = ::FindResourceW(module, wide_name.c_str(), wide_type.c_str());
  if (found == nullptr) return ::testing::AssertionFailure() << "not found";
  HGLOBAL loaded = ::LoadResource(module, found);
  const auto* bytes = static_cast<const std::uint8_t*>(::LockResource(loaded));
  if (bytes == nullptr) return ::testing::AssertionFailure() << "cannot be loaded";
  out->assign(bytes, bytes + ::SizeofResource(module, found));
  return ::testing::AssertionSuccess();
}

TEST_F(Win32Resources, EveryResourceByteForByte) {
  const std::vector<std::uint8_t> type_library = ReadWholeFile(CompiledTypeLibraryFile());
  ASSERT_FALSE(type_library.empty()) << Narrow(CompiledTypeLibraryFile());
  const std::vector<Resource> want = LibraryResources(type_library);
  // The type library, bitmap 30000, the version block and the two identifier records.
  ASSERT_EQ(want.size(), 5u);
  for (const Resource& resource : want) {
    SCOPED_TRACE(resource.type + " " + resource.name);
    std::vector<std::uint8_t> have;
    ASSERT_TRUE(ResourceBytes(module_, resource.type, resource.name, &have));
    EXPECT_EQ(have, resource.data);
  }
}

TEST_F(Win32Resources, NamedByTheirWellKnownTypes) {
  // The same resources found by the platform's type numbers (RT_BITMAP, RT_VERSION, RT_RCDATA),
  // as toolboxes and installers ask for them.
  const LPCWSTR bitmap_type = MAKEINTRESOURCEW(2), version_type = MAKEINTRESOURCEW(16),
                raw_data_type = MAKEINTRESOURCEW(10);
  EXPECT_NE(::FindResourceW(module_, MAKEINTRESOURCEW(30000), bitmap_type), nullptr);
  EXPECT_NE(::FindResourceW(module_, MAKEINTRESOURCEW(1), version_type), nullptr);
  EXPECT_NE(::FindResourceW(module_, MAKEINTRESOURCEW(1), L"TYPELIB"), nullptr);
  EXPECT_NE(::FindResourceW(module_, L"_IID_CTLRKANIMATE", raw_data_type), nullptr);
  EXPECT_NE(::FindResourceW(module_, L"_SRCIID_CTLRKANIMATE", raw_data_type), nullptr);
  HBITMAP toolbox = ::LoadBitmapW(module_, MAKEINTRESOURCEW(30000));
  ASSERT_NE(toolbox, nullptr);
  BITMAP bitmap{};
  ASSERT_NE(::GetObjectW(toolbox, sizeof bitmap, &bitmap), 0);
  EXPECT_EQ(bitmap.bmWidth, 16);
  EXPECT_EQ(bitmap.bmHeight, 15);
  ::DeleteObject(toolbox);
}

class Win32VersionInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = LibraryFile();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version block: error " << ::GetLastError();
    block_.resize(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block_.data()));
  }
  // The value at `path` in the block, or false when there is none.
  bool Query(const std::wstring& path, void** value, UINT* length) {
    return ::VerQueryValueW(block_.data(), path.c_str(), value, length) != FALSE;
  }
  std::vector<std::uint8_t> block_;
};

TEST_F(Win32VersionInfo, FixedPartAndTranslation) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(Query(L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, DWORD{6} << 16 | 22);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, DWORD{6} << 16 | 22);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

  ASSERT_TRUE(Query(L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  const auto* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], kVersionLanguage);
  EXPECT_EQ(translation[1], kVersionCodePage);
}

TEST_F(Win32VersionInfo, EveryStringEntryWithItsValue) {
  // FileVersion "6.22", ProductName "RKAnimate2", the empty OLESelfRegister and the rest.
  for (const VersionString& entry : kVersionStrings) {
    const std::string key(entry.key);
    SCOPED_TRACE(key);
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(Query(L"\\StringFileInfo\\040904B0\\" + Widen(key), &value, &length));
    const auto* text = static_cast<const wchar_t*>(value);
    EXPECT_EQ(Narrow(length == 0 || text == nullptr ? L"" : text), std::string(entry.value));
  }
  void* value = nullptr;
  UINT length = 0;
  EXPECT_FALSE(Query(L"\\StringFileInfo\\040904B0\\NoSuchEntry", &value, &length));
}

}  // namespace
}  // namespace rk::com::testing
