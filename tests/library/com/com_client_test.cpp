// A COM client written from the component model's rules alone: its own declarations of the
// binary types, function tables called by slot number, no header of the library. It loads
// RKAnimate2.ocx, creates the control and drives every member, event and entry point.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/control/gif_builder.h"
#include "tests/temp_folder.h"

namespace {

// --- The binary types, as the COM and automation rules lay them out on 64-bit Windows ---

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DISPID = std::int32_t;

constexpr HRESULT Code(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
constexpr HRESULT S_OK = 0, S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = Code(0x80004001), E_NOINTERFACE = Code(0x80004002),
                  E_POINTER = Code(0x80004003), E_FAIL = Code(0x80004005),
                  E_UNEXPECTED = Code(0x8000FFFF), E_INVALIDARG = Code(0x80070057),
                  E_NOT_SUFFICIENT_BUFFER = Code(0x8007007A);
constexpr HRESULT CLASS_E_NOAGGREGATION = Code(0x80040110),
                  CLASS_E_CLASSNOTAVAILABLE = Code(0x80040111);
constexpr HRESULT CONNECT_E_NOCONNECTION = Code(0x80040200),
                  CONNECT_E_CANNOTCONNECT = Code(0x80040202);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = Code(0x80020001),
                  DISP_E_MEMBERNOTFOUND = Code(0x80020003), DISP_E_PARAMNOTFOUND = Code(0x80020004),
                  DISP_E_TYPEMISMATCH = Code(0x80020005), DISP_E_UNKNOWNNAME = Code(0x80020006),
                  DISP_E_BADVARTYPE = Code(0x80020008), DISP_E_EXCEPTION = Code(0x80020009),
                  DISP_E_OVERFLOW = Code(0x8002000A), DISP_E_BADPARAMCOUNT = Code(0x8002000E),
                  DISP_E_PARAMNOTOPTIONAL = Code(0x8002000F),
                  DISP_E_NOTACOLLECTION = Code(0x80020011);
constexpr HRESULT RPC_E_WRONG_THREAD = Code(0x8001010E);

struct Guid {
  std::uint32_t data1;
  std::uint16_t data2, data3;
  std::uint8_t data4[8];
  bool operator==(const Guid& other) const { return std::memcmp(this, &other, 16) == 0; }
};
constexpr Guid kNull = {};
constexpr Guid kIUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid kIClassFactory = {1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid kIDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid kIConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr Guid kIEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr Guid kIConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr Guid kIProvideClassInfo2 = {
    0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
// The control's identifiers, as its type library publishes them.
constexpr Guid kClass = {
    0xFDB744B3, 0xDED0, 0x403E, {0x96, 0x1F, 0x9E, 0xEA, 0x89, 0xC7, 0x4A, 0xDB}};
constexpr Guid kInterface = {
    0xF7DF91F2, 0xF9C1, 0x46D9, {0x83, 0x7F, 0x30, 0x3B, 0xBA, 0x74, 0x48, 0x84}};
constexpr Guid kEvents = {
    0x1A2CFCEF, 0x8760, 0x4911, {0x9F, 0xD0, 0xD7, 0x17, 0xD2, 0xF1, 0xAB, 0x1C}};
constexpr Guid kHosting = {
    0xE7946E86, 0x233A, 0x4745, {0x95, 0xD8, 0x86, 0x46, 0x61, 0x55, 0x81, 0x29}};

enum : std::uint16_t {
  VT_EMPTY = 0,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UI4 = 19,
  VT_BYREF = 0x4000,
};

struct Variant {
  std::uint16_t vt = VT_EMPTY;
  std::uint16_t reserved[3] = {};
  union {
    std::int64_t ll = 0;
    std::int32_t l;
    std::uint32_t ul;
    std::int16_t i;
    float f;
    double d;
    char16_t* bstr;
    void* ref;
    void* pair[2];
  };
};
static_assert(sizeof(Variant) == 24);

struct DispParams {
  Variant* args;
  DISPID* named;
  std::uint32_t count;
  std::uint32_t named_count;
};
static_assert(sizeof(DispParams) == 24);

struct ExcepInfo {
  std::uint16_t code, reserved;
  char16_t* source;
  char16_t* description;
  char16_t* help_file;
  std::uint32_t help_context;
  void* reserved_pointer;
  void* deferred_fill_in;
  HRESULT scode;
};
static_assert(sizeof(ExcepInfo) == 64 && offsetof(ExcepInfo, scode) == 56);

constexpr std::uint16_t kMethod = 1, kGet = 2, kPut = 4;
constexpr DISPID kPropertyPut = -3;
constexpr HRESULT kParamNotFoundScode = DISP_E_PARAMNOTFOUND;

// A BSTR: UTF-16 after its byte count, from malloc.
char16_t* NewBstr(const std::u16string& text) {
  auto* block = static_cast<unsigned char*>(std::malloc(4 + text.size() * 2 + 2));
  const auto bytes = static_cast<std::uint32_t>(text.size() * 2);
  std::memcpy(block, &bytes, 4);
  std::memcpy(block + 4, text.data(), bytes);
  std::memset(block + 4 + bytes, 0, 2);
  return reinterpret_cast<char16_t*>(block + 4);
}
void FreeBstr(char16_t* text) {
  if (text) std::free(reinterpret_cast<unsigned char*>(text) - 4);
}
std::u16string ReadBstr(const char16_t* text) {
  if (!text) return u"";
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - 4, 4);
  EXPECT_EQ(text[bytes / 2], u'\0');
  return std::u16string(text, bytes / 2);
}
std::u16string Utf16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Calls entry `slot` of an interface's function table.
template <typename R = HRESULT, typename... A>
R Call(void* object, int slot, A... args) {
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<R (*)(void*, A...)>(table[slot])(object, args...);
}
enum Unknown { kQueryInterface, kAddRef, kRelease };
ULONG AddRef(void* object) { return Call<ULONG>(object, kAddRef); }
ULONG Release(void* object) { return Call<ULONG>(object, kRelease); }
HRESULT Query(void* object, const Guid& iid, void** out) {
  return Call(object, kQueryInterface, &iid, out);
}

// Function table slots.
enum Dispatch { kGetTypeInfoCount = 3, kGetTypeInfo, kGetIDsOfNames, kInvoke };
enum Control {
  kCopyTransImage = 7,
  kLoadFile,
  kLoadBackImage,
  kStopAnimate,
  kRestartAnimate,
  kNextFrame,
  kPutBackColor,
  kPutToolTipText,
  kPutFilename,
  kGetFilename,
  kGetTimerStatus,
  kRefresh,
  kFinishCycleFast,
  kIsAnimDone,
};
enum Factory { kCreateInstance = 3, kLockServer };
enum Container { kEnumConnectionPoints = 3, kFindConnectionPoint };
enum Point {
  kGetConnectionInterface = 3,
  kGetConnectionPointContainer,
  kAdvise,
  kUnadvise,
  kEnumConnections
};
enum Enumerator { kNext = 3, kSkip, kReset, kClone };
enum ClassInfo { kGetClassInfo = 3, kGetGUID };
// The hosting interface, in the order its header declares.
enum Hosting {
  kSelectClock = 3,
  kSetExtent,
  kGetExtent,
  kGetCanvasSize,
  kCopyCanvas,
  kGetRefreshCount,
  kSendMouse,
  kGetClockMs,
  kGetNextDueMs,
  kGetTimerState,
  kRunNextTick,
  kRunDueTicks,
  kRunUntil,
  kGetFrames,
  kGetHandPointer,
  kGetToolTipText,
  kGetChangedRows,
  kCopyCanvasScaled,
};
enum MouseAction { kDown = 1, kMove = 2, kUp = 3, kClick = 4 };

constexpr DISPID kDispidLoadFile = 0x6003005C, kDispidLoadBackImage = 0x6003005D,
                 kDispidStopAnimate = 0x60030063, kDispidNextFrame = 0x60030065,
                 kDispidBackColor = 0x6803005A, kDispidToolTipText = 0x68030059,
                 kDispidFilename = 0x68030058, kDispidTimerStatus = 0x68030057,
                 kDispidIsAnimDone = 0x6003006A;

// --- The library ---

class Library {
 public:
  Library() {
    handle_ = ::dlopen(RKANIMATE2_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) ADD_FAILURE() << ::dlerror();
  }
  ~Library() {
    if (handle_) ::dlclose(handle_);
  }
  template <typename F>
  F* Export(const char* name) const {
    return handle_ ? reinterpret_cast<F*>(::dlsym(handle_, name)) : nullptr;
  }
  HRESULT GetClassObject(const Guid* clsid, const Guid* iid, void** out) const {
    return Export<HRESULT(const Guid*, const Guid*, void**)>("DllGetClassObject")(clsid, iid, out);
  }
  HRESULT CanUnloadNow() const { return Export<HRESULT()>("DllCanUnloadNow")(); }

 private:
  void* handle_ = nullptr;
};

class ComClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(library_.GetClassObject(&kClass, &kIClassFactory, &factory_), S_OK);
    ASSERT_EQ(Call(factory_, kCreateInstance, nullptr, &kIDispatch, &control_), S_OK);
    ASSERT_EQ(Query(control_, kHosting, &hosting_), S_OK);
  }
  void TearDown() override {
    if (hosting_) Release(hosting_);
    if (control_) Release(control_);
    if (factory_) Release(factory_);
    EXPECT_EQ(library_.CanUnloadNow(), S_OK);
  }

  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant> args,
                 std::vector<DISPID> named = {}, Variant* result = nullptr,
                 std::uint32_t* bad_argument = nullptr, ExcepInfo* exception = nullptr) {
    DispParams params{args.empty() ? nullptr : args.data(), named.empty() ? nullptr : named.data(),
                      static_cast<std::uint32_t>(args.size()),
                      static_cast<std::uint32_t>(named.size())};
    return Call(control_, kInvoke, id, &kNull, 0x0400u, flags, &params, result, exception,
                bad_argument);
  }
  std::u16string Filename() {
    char16_t* text = nullptr;
    EXPECT_EQ(Call(control_, kGetFilename, &text), S_OK);
    std::u16string value = ReadBstr(text);
    FreeBstr(text);
    return value;
  }
  std::vector<std::uint32_t> Canvas(std::int32_t* width = nullptr, std::int32_t* height = nullptr) {
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(Call(hosting_, kGetCanvasSize, &w, &h), S_OK);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    EXPECT_EQ(Call(hosting_, kCopyCanvas, pixels.data(), static_cast<ULONG>(pixels.size()), &w, &h),
              S_OK);
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
  }
  bool VirtualClock() { return Call(hosting_, kSelectClock, std::int32_t{1}) == S_OK; }

  // A GIF of three 2 x 2 frames (red, green, blue), 100 ms each.
  std::string WriteGif() {
    using rk::control::test_support::GifBuilder;
    const std::vector<std::uint8_t> gif =
        GifBuilder()
            .Screen(2, 2)
            .GlobalPalette({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF})
            .Frame({.delay = 10, .width = 2, .height = 2, .indices = {0, 0, 0, 0}})
            .Frame({.delay = 10, .width = 2, .height = 2, .indices = {1, 1, 1, 1}})
            .Frame({.delay = 10, .width = 2, .height = 2, .indices = {2, 2, 2, 2}})
            .Build();
    const std::string path = (folder_.path() / "three.gif").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
    return path;
  }

  Library library_;
  rk::test_support::TempFolder folder_{"rk-com-client"};
  void* factory_ = nullptr;
  void* control_ = nullptr;
  void* hosting_ = nullptr;
};

Variant I2(std::int16_t v) {
  Variant x;
  x.vt = VT_I2;
  x.i = v;
  return x;
}
Variant I4(std::int32_t v) {
  Variant x;
  x.vt = VT_I4;
  x.l = v;
  return x;
}
Variant UI4(std::uint32_t v) {
  Variant x;
  x.vt = VT_UI4;
  x.ul = v;
  return x;
}
Variant R4(float v) {
  Variant x;
  x.vt = VT_R4;
  x.f = v;
  return x;
}
Variant R8(double v) {
  Variant x;
  x.vt = VT_R8;
  x.d = v;
  return x;
}
Variant Bool(bool v) {
  Variant x;
  x.vt = VT_BOOL;
  x.i = v ? -1 : 0;
  return x;
}
Variant Empty() { return Variant(); }
Variant Missing() {
  Variant x;
  x.vt = VT_ERROR;
  x.l = kParamNotFoundScode;
  return x;
}
Variant Type(std::uint16_t vt) {
  Variant x;
  x.vt = vt;
  return x;
}
Variant ByRef(std::uint16_t vt, void* target) {
  Variant x;
  x.vt = VT_BYREF | vt;
  x.ref = target;
  return x;
}

// Strings an argument table borrows; freed when the test ends.
struct Texts {
  ~Texts() {
    for (char16_t* text : made) FreeBstr(text);
  }
  Variant Bstr(const std::u16string& value) {
    made.push_back(NewBstr(value));
    Variant x;
    x.vt = VT_BSTR;
    x.bstr = made.back();
    return x;
  }
  std::vector<char16_t*> made;
};

// --- The exports ---

TEST(ComLibraryTest, ExportsExactlyTheFourEntryPoints) {
  FILE* pipe = ::popen("nm -D --defined-only " RKANIMATE2_PATH, "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    char address[64], type[8], name[256];
    if (std::sscanf(line, "%63s %7s %255s", address, type, name) == 3) exported.insert(name);
  }
  ASSERT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(exported, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                             "DllRegisterServer", "DllUnregisterServer"}));
}

TEST(ComLibraryTest, ClassObjectOnlyForTheControlAndItsFactoryInterfaces) {
  Library library;
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(library.GetClassObject(&kInterface, &kIClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(library.GetClassObject(&kClass, &kIClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(library.GetClassObject(nullptr, &kIClassFactory, &object), E_POINTER);
  EXPECT_EQ(library.GetClassObject(&kClass, nullptr, &object), E_POINTER);
  EXPECT_EQ(library.GetClassObject(&kClass, &kIDispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  for (const Guid* iid : {&kIClassFactory, &kIUnknown}) {
    ASSERT_EQ(library.GetClassObject(&kClass, iid, &object), S_OK);
    EXPECT_EQ(library.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(Release(object), 0u);
  }
  EXPECT_EQ(library.CanUnloadNow(), S_OK);
}

TEST(ComLibraryTest, FactoryRefusesAggregationNullPointersAndUnknownInterfaces) {
  Library library;
  void* factory = nullptr;
  ASSERT_EQ(library.GetClassObject(&kClass, &kIClassFactory, &factory), S_OK);
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(Call(factory, kCreateInstance, factory, &kIUnknown, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(Call(factory, kCreateInstance, nullptr, &kIUnknown, nullptr), E_POINTER);
  EXPECT_EQ(Call(factory, kCreateInstance, nullptr, nullptr, &object), E_POINTER);
  EXPECT_EQ(Call(factory, kCreateInstance, nullptr, &kClass, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(Query(factory, kIUnknown, nullptr), E_POINTER);
  EXPECT_EQ(Release(factory), 0u);
  EXPECT_EQ(library.CanUnloadNow(), S_OK);
}

TEST(ComLibraryTest, ServerLockAndLiveObjectsKeepTheLibraryLoaded) {
  Library library;
  void* factory = nullptr;
  ASSERT_EQ(library.GetClassObject(&kClass, &kIClassFactory, &factory), S_OK);
  EXPECT_EQ(Call(factory, kLockServer, 1), S_OK);
  void* control = nullptr;
  ASSERT_EQ(Call(factory, kCreateInstance, nullptr, &kInterface, &control), S_OK);
  EXPECT_EQ(Release(factory), 0u);
  EXPECT_EQ(library.CanUnloadNow(), S_FALSE);  // the control and the lock
  EXPECT_EQ(Release(control), 0u);
  EXPECT_EQ(library.CanUnloadNow(), S_FALSE);  // the lock

  ASSERT_EQ(library.GetClassObject(&kClass, &kIClassFactory, &factory), S_OK);
  EXPECT_EQ(Call(factory, kLockServer, 0), S_OK);
  EXPECT_EQ(Call(factory, kLockServer, 0), S_OK);  // one unlock too many changes nothing
  EXPECT_EQ(Release(factory), 0u);
  EXPECT_EQ(library.CanUnloadNow(), S_OK);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The records go to $XDG_DATA_HOME/RKAnimate2/classes.reg; other programs' records stay.
TEST(ComLibraryTest, RegistersAndUnregistersThroughItsExports) {
  rk::test_support::TempFolder data_home("rk-com-registration");
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
  const std::filesystem::path file = data_home.path() / "RKAnimate2" / "classes.reg";
  std::filesystem::create_directories(file.parent_path());
  const std::string foreign = "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\Other.Thing]\r\n@=\"kept\"\r\n";
  std::ofstream(file, std::ios::binary) << foreign;

  Library library;
  auto* register_server = library.Export<HRESULT()>("DllRegisterServer");
  auto* unregister_server = library.Export<HRESULT()>("DllUnregisterServer");
  ASSERT_NE(register_server, nullptr);
  ASSERT_NE(unregister_server, nullptr);
  EXPECT_EQ(register_server(), S_OK);
  const std::string registered = ReadFile(file);
  const std::string library_path = std::filesystem::canonical(RKANIMATE2_PATH).string();
  EXPECT_NE(registered.find("[HKEY_CLASSES_ROOT\\RKAnimate2.ctlRKAnimate\\CLSID]"),
            std::string::npos);
  EXPECT_NE(registered.find("{FDB744B3-DED0-403E-961F-9EEA89C74ADB}\\InprocServer32]"),
            std::string::npos);
  EXPECT_NE(registered.find("@=\"" + library_path + "\""), std::string::npos);
  EXPECT_NE(registered.find("[HKEY_CLASSES_ROOT\\Other.Thing]"), std::string::npos);

  EXPECT_EQ(unregister_server(), S_OK);
  const std::string left = ReadFile(file);
  EXPECT_EQ(left.find("FDB744B3"), std::string::npos);
  EXPECT_EQ(left.find("RKAnimate2.ctlRKAnimate"), std::string::npos);
  EXPECT_NE(left.find("[HKEY_CLASSES_ROOT\\Other.Thing]"), std::string::npos);

  if (saved) {
    ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

// --- Identity and reference counts ---

TEST_F(ComClientTest, EveryInterfaceSharesOneIdentityAndOneCount) {
  void* unknown = nullptr;
  ASSERT_EQ(Query(control_, kIUnknown, &unknown), S_OK);
  const std::vector<Guid> interfaces = {kIDispatch, kInterface, kIConnectionPointContainer,
                                        kIProvideClassInfo2, kHosting};
  for (const Guid& iid : interfaces) {
    void* view = nullptr;
    ASSERT_EQ(Query(control_, iid, &view), S_OK);
    void* identity = nullptr;
    ASSERT_EQ(Query(view, kIUnknown, &identity), S_OK);
    EXPECT_EQ(identity, unknown);
    Release(identity);
    Release(view);
  }
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(Query(control_, kIClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Query(control_, kIDispatch, nullptr), E_POINTER);
  EXPECT_EQ(Call(control_, kQueryInterface, nullptr, &none), E_POINTER);

  // control_, hosting_ and unknown hold three references.
  EXPECT_EQ(AddRef(hosting_), 4u);
  EXPECT_EQ(Release(unknown), 3u);
  EXPECT_EQ(Release(hosting_), 2u);
}

TEST_F(ComClientTest, ClassInfoNamesTheEventInterface) {
  void* info = nullptr;
  ASSERT_EQ(Query(control_, kIProvideClassInfo2, &info), S_OK);
  Guid events{};
  EXPECT_EQ(Call(info, kGetGUID, std::uint32_t{1}, &events), S_OK);
  EXPECT_EQ(events, kEvents);
  EXPECT_EQ(Call(info, kGetGUID, std::uint32_t{2}, &events), E_INVALIDARG);
  EXPECT_EQ(Call(info, kGetGUID, std::uint32_t{1}, nullptr), E_POINTER);
  void* type_info = reinterpret_cast<void*>(1);
  EXPECT_EQ(Call(info, kGetClassInfo, &type_info), E_NOTIMPL);
  EXPECT_EQ(type_info, nullptr);
  Release(info);

  std::uint32_t count = 7;
  EXPECT_EQ(Call(control_, kGetTypeInfoCount, &count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Call(control_, kGetTypeInfoCount, nullptr), E_POINTER);
  type_info = reinterpret_cast<void*>(1);
  EXPECT_EQ(Call(control_, kGetTypeInfo, 0u, 0u, &type_info), Code(0x8002000B));  // bad index
  EXPECT_EQ(type_info, nullptr);
  EXPECT_EQ(Call(control_, kGetTypeInfo, 0u, 0u, nullptr), E_POINTER);
}

// --- The members through the function table ---

TEST_F(ComClientTest, FunctionTableDrivesEveryMember) {
  ASSERT_TRUE(VirtualClock());
  const std::string gif = WriteGif();
  char16_t* path = NewBstr(Utf16(gif));
  char16_t* missing = NewBstr(u"/no/such/picture.gif");
  std::int16_t flag = 0;

  EXPECT_EQ(Call(control_, kLoadFile, path, std::int16_t{0}, std::int16_t{0}), S_OK);
  EXPECT_EQ(Filename(), Utf16(gif));
  EXPECT_EQ(Call(control_, kGetTimerStatus, &flag), S_OK);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(Call(control_, kIsAnimDone, &flag), S_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(Canvas(), std::vector<std::uint32_t>(4, 0xFFFFFF));  // until the first tick

  EXPECT_EQ(Call(control_, kNextFrame), S_OK);
  EXPECT_EQ(Canvas(), std::vector<std::uint32_t>(4, 0x0000FF));  // red, as 00BBGGRR
  EXPECT_EQ(Call(control_, kCopyTransImage), S_OK);
  EXPECT_EQ(Call(control_, kRefresh), S_OK);  // a tick's work: the next frame
  EXPECT_EQ(Canvas(), std::vector<std::uint32_t>(4, 0x00FF00));
  EXPECT_EQ(Call(control_, kStopAnimate, std::int16_t{0}, std::int16_t{-1}), S_OK);
  EXPECT_EQ(Call(control_, kGetTimerStatus, &flag), S_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(Call(control_, kRestartAnimate), S_OK);
  EXPECT_EQ(Call(control_, kGetTimerStatus, &flag), S_OK);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(Call(hosting_, kRunUntil, std::int64_t{10000}), S_OK);
  EXPECT_EQ(Call(control_, kIsAnimDone, &flag), S_OK);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(Canvas(), std::vector<std::uint32_t>(4, 0xFF0000));  // no loop: the last frame stays
  EXPECT_EQ(Call(control_, kFinishCycleFast), S_OK);

  EXPECT_EQ(Call(control_, kLoadBackImage, missing), E_FAIL);
  EXPECT_EQ(Call(control_, kLoadBackImage, path), S_OK);
  EXPECT_EQ(Call(control_, kPutBackColor, std::uint32_t{0x80000005}), S_OK);
  EXPECT_EQ(Call(control_, kPutBackColor, std::uint32_t{0x01000000}), E_FAIL);
  EXPECT_EQ(Call(control_, kPutToolTipText, &path), S_OK);
  EXPECT_EQ(Call(control_, kPutFilename, &missing), S_OK);
  EXPECT_EQ(Filename(), u"/no/such/picture.gif");

  // Null pointers where the table takes one.
  EXPECT_EQ(Call(control_, kPutToolTipText, nullptr), E_POINTER);
  EXPECT_EQ(Call(control_, kPutFilename, nullptr), E_POINTER);
  EXPECT_EQ(Call(control_, kGetFilename, nullptr), E_POINTER);
  EXPECT_EQ(Call(control_, kGetTimerStatus, nullptr), E_POINTER);
  EXPECT_EQ(Call(control_, kIsAnimDone, nullptr), E_POINTER);
  // A null BSTR is the empty text.
  EXPECT_EQ(Call(control_, kLoadFile, nullptr, std::int16_t{0}, std::int16_t{-1}), S_OK);
  EXPECT_EQ(Filename(), u"");
  FreeBstr(path);
  FreeBstr(missing);
}

TEST_F(ComClientTest, TextsKeepEveryCharacterAndSurviveLoneSurrogates) {
  const std::u16string text = u"caf\u00e9 \u6f22\u5b57 \U0001F600";
  char16_t* given = NewBstr(text);
  EXPECT_EQ(Call(control_, kPutFilename, &given), S_OK);
  EXPECT_EQ(Filename(), text);
  FreeBstr(given);

  given =
      NewBstr(std::u16string(u"a\xD800"
                             u"b\xDC00"));
  EXPECT_EQ(Call(control_, kPutFilename, &given), S_OK);
  EXPECT_EQ(Filename(), u"a\uFFFDb\uFFFD");
  EXPECT_EQ(Call(control_, kPutToolTipText, &given), S_OK);
  FreeBstr(given);
}

// --- The members through IDispatch ---

TEST_F(ComClientTest, NamesResolveWithoutRegardToCase) {
  struct Case {
    std::vector<std::u16string> names;
    HRESULT hr;
    std::vector<DISPID> ids;
  };
  const Case cases[] = {
      {{u"loadfile"}, S_OK, {kDispidLoadFile}},
      {{u"LOADFILE", u"flgloop", u"DONOTSTART", u"Filename"}, S_OK, {kDispidLoadFile, 2, 1, 0}},
      {{u"Filename", u"strFile"}, S_OK, {kDispidFilename, 0}},
      {{u"TimerStatus"}, S_OK, {kDispidTimerStatus}},
      {{u"backcolor", u"vNewValue"}, S_OK, {kDispidBackColor, 0}},
      {{u"LoadFile", u"nosuch"}, DISP_E_UNKNOWNNAME, {kDispidLoadFile, -1}},
      {{u"nosuch", u"Filename"}, DISP_E_UNKNOWNNAME, {-1, -1}},
      {{u"Click"}, DISP_E_UNKNOWNNAME, {-1}},  // an event, not a member
      {{u"LoadFil"}, DISP_E_UNKNOWNNAME, {-1}},
      {{u"LoadFileX"}, DISP_E_UNKNOWNNAME, {-1}},
  };
  for (const Case& c : cases) {
    std::vector<const char16_t*> names;
    for (const std::u16string& name : c.names) names.push_back(name.c_str());
    std::vector<DISPID> ids(names.size(), 12345);
    EXPECT_EQ(Call(control_, kGetIDsOfNames, &kNull, names.data(),
                   static_cast<std::uint32_t>(names.size()), 0x0400u, ids.data()),
              c.hr)
        << std::string(c.names[0].begin(), c.names[0].end());
    EXPECT_EQ(ids, c.ids);
  }
  DISPID id = 0;
  const char16_t* name = u"LoadFile";
  EXPECT_EQ(Call(control_, kGetIDsOfNames, &kIDispatch, &name, 1u, 0u, &id),
            DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(Call(control_, kGetIDsOfNames, &kNull, nullptr, 1u, 0u, &id), E_POINTER);
  EXPECT_EQ(Call(control_, kGetIDsOfNames, nullptr, &name, 1u, 0u, &id), E_POINTER);
  EXPECT_EQ(Call(control_, kGetIDsOfNames, &kNull, &name, 1u, 0u, nullptr), E_POINTER);
  const char16_t* null_name = nullptr;
  EXPECT_EQ(Call(control_, kGetIDsOfNames, &kNull, &null_name, 1u, 0u, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(ComClientTest, InvokeFollowsAutomationArgumentRules) {
  Texts texts;
  std::int16_t short_value = -1;
  Variant inner = R8(0);
  char16_t* tip = texts.Bstr(u"tip").bstr;
  struct Case {
    const char* what;
    DISPID id;
    std::uint16_t flags;
    std::vector<Variant> args;  // rgvarg order: last parameter first
    std::vector<DISPID> named;
    HRESULT hr;
    std::uint32_t bad_argument = 99;
  };
  const std::vector<Case> cases = {
      {"unknown member", 0x12345, kMethod, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"no default member", 0, kMethod | kGet, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"read a write-only property", kDispidBackColor, kGet, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"read another", kDispidToolTipText, kGet | kMethod, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"write a read-only property",
       kDispidTimerStatus,
       kPut,
       {Bool(true)},
       {kPropertyPut},
       DISP_E_MEMBERNOTFOUND},
      {"property get as a method", kDispidTimerStatus, kMethod, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"method as a property", kDispidNextFrame, kGet, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"no flags", kDispidNextFrame, 0, {}, {}, DISP_E_MEMBERNOTFOUND},
      {"too few", kDispidStopAnimate, kMethod, {Bool(true)}, {}, DISP_E_BADPARAMCOUNT},
      {"too many",
       kDispidStopAnimate,
       kMethod,
       {Bool(true), Bool(true), Bool(true)},
       {},
       DISP_E_BADPARAMCOUNT},
      {"arguments to a property get", kDispidFilename, kGet, {I4(1)}, {}, DISP_E_NOTACOLLECTION},
      {"put without its value", kDispidBackColor, kPut, {}, {}, DISP_E_PARAMNOTFOUND},
      {"put of two values",
       kDispidBackColor,
       kPut,
       {I4(1), I4(2)},
       {kPropertyPut},
       DISP_E_BADPARAMCOUNT},
      {"conversions to booleans",
       kDispidStopAnimate,
       kMethod,
       {texts.Bstr(u"TRUE"), R8(0.0)},
       {},
       S_OK},
      {"more conversions", kDispidStopAnimate, kMethod, {Empty(), UI4(7)}, {}, S_OK},
      {"text that is no boolean",
       kDispidStopAnimate,
       kMethod,
       {texts.Bstr(u"maybe"), I2(0)},
       {},
       DISP_E_TYPEMISMATCH,
       0},
      {"an object for a boolean",
       kDispidStopAnimate,
       kMethod,
       {Bool(false), Type(VT_DISPATCH)},
       {},
       DISP_E_TYPEMISMATCH,
       1},
      {"no such type",
       kDispidStopAnimate,
       kMethod,
       {Type(0x00FF), I2(0)},
       {},
       DISP_E_BADVARTYPE,
       0},
      {"null reference",
       kDispidStopAnimate,
       kMethod,
       {ByRef(VT_I2, nullptr), I2(0)},
       {},
       E_POINTER,
       0},
      {"by reference",
       kDispidStopAnimate,
       kMethod,
       {ByRef(VT_I2, &short_value), ByRef(VT_VARIANT, &inner)},
       {},
       S_OK},
      {"required argument left out",
       kDispidStopAnimate,
       kMethod,
       {I2(0), Missing()},
       {},
       DISP_E_PARAMNOTOPTIONAL,
       1},
      {"optional flgLoop left out",
       kDispidLoadFile,
       kMethod,
       {Bool(true), texts.Bstr(u"")},
       {},
       S_OK},
      {"optional flgLoop passed as missing",
       kDispidLoadFile,
       kMethod,
       {Missing(), Bool(true), texts.Bstr(u"")},
       {},
       S_OK},
      {"required DoNotStart missing",
       kDispidLoadFile,
       kMethod,
       {Missing(), Missing(), texts.Bstr(u"")},
       {},
       DISP_E_PARAMNOTOPTIONAL,
       1},
      {"wrong type for the file name",
       kDispidLoadFile,
       kMethod,
       {Bool(true), Type(VT_DISPATCH)},
       {},
       DISP_E_TYPEMISMATCH,
       1},
      {"named arguments without the first",
       kDispidLoadFile,
       kMethod,
       {Bool(false), Bool(true)},
       {2, 1},
       DISP_E_BADPARAMCOUNT},  // Filename is required
      {"named and positional",
       kDispidLoadFile,
       kMethod,
       {Bool(false), Bool(true), texts.Bstr(u"")},
       {2, 1},
       S_OK},
      {"named id that is no parameter",
       kDispidLoadFile,
       kMethod,
       {Bool(false), texts.Bstr(u"")},
       {7, 0},
       DISP_E_PARAMNOTFOUND,
       0},
      {"a parameter given twice",
       kDispidLoadFile,
       kMethod,
       {texts.Bstr(u""), texts.Bstr(u"")},
       {0, 0},
       DISP_E_PARAMNOTFOUND,
       1},
      {"put with its named value", kDispidBackColor, kPut, {I4(0xFF)}, {kPropertyPut}, S_OK},
      {"put without naming its value",
       kDispidBackColor,
       kPut,
       {I4(0xFF)},
       {},
       DISP_E_PARAMNOTFOUND},
      {"put as method and put", kDispidBackColor, kMethod | kPut, {I4(0xFF)}, {kPropertyPut}, S_OK},
      {"put by reference only",
       kDispidBackColor,
       8,
       {I4(0xFF)},
       {kPropertyPut},
       DISP_E_MEMBERNOTFOUND},
      {"method with a result as a property get",
       kDispidIsAnimDone,
       kGet,
       {},
       {},
       DISP_E_MEMBERNOTFOUND},
      {"named value of a put that is no put",
       kDispidNextFrame,
       kMethod,
       {I4(0)},
       {kPropertyPut},
       DISP_E_BADPARAMCOUNT},
      {"colour beyond 32 bits",
       kDispidBackColor,
       kPut,
       {R8(1e20)},
       {kPropertyPut},
       DISP_E_OVERFLOW,
       0},
      {"text that is no colour",
       kDispidBackColor,
       kPut,
       {texts.Bstr(u"red")},
       {kPropertyPut},
       DISP_E_TYPEMISMATCH,
       0},
      {"a property put by reference",
       kDispidToolTipText,
       kPut,
       {ByRef(VT_BSTR, &tip)},
       {kPropertyPut},
       S_OK},
  };
  for (const Case& c : cases) {
    std::uint32_t bad_argument = 99;
    EXPECT_EQ(Invoke(c.id, c.flags, c.args, c.named, nullptr, &bad_argument), c.hr) << c.what;
    EXPECT_EQ(bad_argument, c.bad_argument) << c.what;
  }

  DispParams params{nullptr, nullptr, 0, 0};
  EXPECT_EQ(Call(control_, kInvoke, kDispidNextFrame, &kNull, 0u, kMethod, nullptr, nullptr,
                 nullptr, nullptr),
            E_POINTER);
  EXPECT_EQ(Call(control_, kInvoke, kDispidNextFrame, &kIDispatch, 0u, kMethod, &params, nullptr,
                 nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(Call(control_, kInvoke, kDispidNextFrame, nullptr, 0u, kMethod, &params, nullptr,
                 nullptr, nullptr),
            E_POINTER);
  params.count = 3;  // arguments promised, none given
  EXPECT_EQ(Call(control_, kInvoke, kDispidStopAnimate, &kNull, 0u, kMethod, &params, nullptr,
                 nullptr, nullptr),
            E_POINTER);
  Variant arguments[2] = {Bool(true), Bool(true)};
  params = {arguments, nullptr, 2, 1};  // a named argument without its id
  EXPECT_EQ(Call(control_, kInvoke, kDispidStopAnimate, &kNull, 0u, kMethod, &params, nullptr,
                 nullptr, nullptr),
            E_POINTER);
}

TEST_F(ComClientTest, InvokeConvertsTextsAndColoursAsAutomationDoes) {
  Texts texts;
  struct TextCase {
    Variant given;
    std::u16string want;
  };
  const TextCase text_cases[] = {
      {I2(-7), u"-7"},
      {I4(42), u"42"},
      {UI4(4000000000u), u"4000000000"},
      {R4(1.5f), u"1.5"},
      {R8(1e20), u"1E+20"},
      {R8(0.25), u"0.25"},
      {Bool(true), u"-1"},
      {Bool(false), u"0"},
      {Empty(), u""},
      {texts.Bstr(u"x.gif"), u"x.gif"},
  };
  for (const TextCase& c : text_cases) {
    EXPECT_EQ(Invoke(kDispidFilename, kPut, {c.given}, {kPropertyPut}), S_OK);
    Variant result;
    EXPECT_EQ(Invoke(kDispidFilename, kMethod | kGet, {}, {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(ReadBstr(result.bstr), c.want);
    FreeBstr(result.bstr);
  }

  // The canvas shows a new back colour at once.
  struct ColourCase {
    Variant given;
    std::uint32_t want;
  };
  const ColourCase colour_cases[] = {
      {I4(0x0000FF), 0x0000FF},
      {UI4(0x00FF00), 0x00FF00},
      {R8(254.5), 254},
      {R8(253.5), 254},
      {R4(3.0f), 3},
      {texts.Bstr(u"&HFF0000"), 0xFF0000},
      {texts.Bstr(u" 65280 "), 0x00FF00},
      {Empty(), 0},
      {I4(static_cast<std::int32_t>(0x80000005)), 0xFFFFFF},  // the system's window colour
  };
  for (const ColourCase& c : colour_cases) {
    EXPECT_EQ(Invoke(kDispidBackColor, kPut, {c.given}, {kPropertyPut}), S_OK);
    const std::vector<std::uint32_t> canvas = Canvas();
    ASSERT_FALSE(canvas.empty());
    EXPECT_EQ(canvas[0], c.want);
  }
}

TEST_F(ComClientTest, FailingMembersReportAnExceptionWithTheirCode) {
  Texts texts;
  ExcepInfo exception{};
  EXPECT_EQ(Invoke(kDispidLoadBackImage, kMethod, {texts.Bstr(u"/no/such.gif")}, {}, nullptr,
                   nullptr, &exception),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_FAIL);
  EXPECT_EQ(exception.code, 0);
  EXPECT_EQ(ReadBstr(exception.source), u"RKAnimate2.ctlRKAnimate");
  EXPECT_FALSE(ReadBstr(exception.description).empty());
  FreeBstr(exception.source);
  FreeBstr(exception.description);
  // Without a place for the details the code alone comes back.
  EXPECT_EQ(Invoke(kDispidBackColor, kPut, {I4(-1)}, {kPropertyPut}), DISP_E_EXCEPTION);
}

TEST_F(ComClientTest, InvokeDrivesPlaybackOnARealGif) {
  ASSERT_TRUE(VirtualClock());
  Texts texts;
  const std::string gif = WriteGif();
  // flgLoop left out: the animation loops.
  ASSERT_EQ(Invoke(kDispidLoadFile, kMethod, {Bool(false), texts.Bstr(Utf16(gif))}), S_OK);
  std::int32_t count = 0, current = 0;
  EXPECT_EQ(Call(hosting_, kGetFrames, &count, &current), S_OK);
  EXPECT_EQ(count, 3);
  Variant result;
  EXPECT_EQ(Invoke(kDispidTimerStatus, kGet, {}, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.i, -1);

  std::vector<std::uint32_t> shown;
  std::int64_t first_tick = 0, now = 0;
  for (int tick = 0; tick < 7; ++tick) {
    shown.push_back(Canvas()[0]);
    EXPECT_EQ(Call(hosting_, kRunNextTick), S_OK);
    EXPECT_EQ(Call(hosting_, kGetClockMs, tick == 0 ? &first_tick : &now), S_OK);
  }
  // White until the first tick, then red, green, blue and round again, 100 ms apart.
  EXPECT_EQ(shown, (std::vector<std::uint32_t>{0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x0000FF,
                                               0x00FF00, 0xFF0000}));
  EXPECT_EQ(now - first_tick, 600);
  EXPECT_EQ(Invoke(kDispidIsAnimDone, kMethod, {}, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.i, -1);  // the last frame has been shown

  // Stopped, nothing falls due.
  EXPECT_EQ(Invoke(kDispidStopAnimate, kMethod, {Bool(false), Bool(false)}), S_OK);
  EXPECT_EQ(Invoke(kDispidTimerStatus, kMethod | kGet, {}, {}, &result), S_OK);
  EXPECT_EQ(result.i, 0);
  std::int64_t due = 0;
  EXPECT_EQ(Call(hosting_, kGetNextDueMs, &due), S_FALSE);
  EXPECT_EQ(due, -1);
  EXPECT_EQ(Call(hosting_, kRunNextTick), S_FALSE);

  // NextFrame steps by hand.
  ASSERT_EQ(Invoke(kDispidLoadFile, kMethod, {Bool(false), Bool(true), texts.Bstr(Utf16(gif))}),
            S_OK);
  EXPECT_EQ(Canvas()[0], 0x0000FFu);
  EXPECT_EQ(Invoke(kDispidNextFrame, kMethod, {}), S_OK);
  EXPECT_EQ(Canvas()[0], 0x00FF00u);
  EXPECT_EQ(Invoke(kDispidFilename, kGet, {}, {}, &result), S_OK);
  EXPECT_EQ(ReadBstr(result.bstr), Utf16(gif));
  FreeBstr(result.bstr);
}

// --- The hosting interface ---

TEST_F(ComClientTest, HostingInterfaceSizesReadsAndRunsTheControl) {
  // The clock can only change before the control is used.
  EXPECT_EQ(Call(hosting_, kSelectClock, std::int32_t{5}), E_INVALIDARG);
  EXPECT_EQ(Call(hosting_, kSelectClock, std::int32_t{1}), S_OK);
  EXPECT_EQ(Call(hosting_, kRunUntil, std::int64_t{50}), S_OK);
  EXPECT_EQ(Call(hosting_, kSelectClock, std::int32_t{0}), E_UNEXPECTED);
  EXPECT_EQ(Call(hosting_, kSelectClock, std::int32_t{1}), S_OK);  // the clock it has
  EXPECT_EQ(Call(hosting_, kRunUntil, INT64_MAX), E_INVALIDARG);
  EXPECT_EQ(Call(hosting_, kRunUntil, std::int64_t{-1}), E_INVALIDARG);

  EXPECT_EQ(Call(hosting_, kSetExtent, std::int32_t{150}, std::int32_t{45}), S_OK);
  std::int32_t width = 0, height = 0;
  EXPECT_EQ(Call(hosting_, kGetExtent, &width, &height), S_OK);
  EXPECT_EQ(width, 150);
  EXPECT_EQ(height, 45);
  EXPECT_EQ(Call(hosting_, kGetCanvasSize, &width, &height), S_OK);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(height, 3);
  EXPECT_EQ(Call(hosting_, kSetExtent, std::int32_t{-1}, std::int32_t{45}), E_INVALIDARG);
  EXPECT_EQ(Call(hosting_, kSetExtent, std::int32_t{2000000000}, std::int32_t{2000000000}),
            E_INVALIDARG);
  EXPECT_EQ(Call(hosting_, kGetCanvasSize, &width, &height), S_OK);
  EXPECT_EQ(width, 10);  // a refused size changes nothing

  std::vector<std::uint32_t> pixels(29, 0xDEADBEEF);
  EXPECT_EQ(Call(hosting_, kCopyCanvas, pixels.data(), 29u, &width, &height),
            E_NOT_SUFFICIENT_BUFFER);
  EXPECT_EQ(pixels[0], 0xDEADBEEF);
  pixels.resize(31, 0xDEADBEEF);
  EXPECT_EQ(Call(hosting_, kCopyCanvas, pixels.data(), 31u, &width, &height), S_OK);
  EXPECT_EQ(pixels[29], 0xFFFFFFu);  // the new control's canvas is white
  EXPECT_EQ(pixels[30], 0xDEADBEEF);
  EXPECT_EQ(Call(hosting_, kCopyCanvas, nullptr, 30u, &width, &height), E_POINTER);

  ULONG refreshes = 0, later = 0;
  EXPECT_EQ(Call(hosting_, kGetRefreshCount, &refreshes), S_OK);
  EXPECT_EQ(Call(control_, kRefresh), S_OK);
  EXPECT_EQ(Call(hosting_, kGetRefreshCount, &later), S_OK);
  EXPECT_GT(later, refreshes);

  std::int16_t enabled = -1;
  std::int32_t interval = 0;
  EXPECT_EQ(Call(hosting_, kGetTimerState, &enabled, &interval), S_OK);
  EXPECT_EQ(enabled, 0);
  ULONG ran = 9;
  EXPECT_EQ(Call(hosting_, kRunDueTicks, &ran), S_OK);
  EXPECT_EQ(ran, 0u);
  EXPECT_EQ(
      Call(hosting_, kSendMouse, std::int32_t{0}, std::int16_t{1}, std::int16_t{0}, 1.0f, 1.0f),
      E_INVALIDARG);

  // Null out-pointers.
  EXPECT_EQ(Call(hosting_, kGetExtent, nullptr, &height), E_POINTER);
  EXPECT_EQ(Call(hosting_, kGetCanvasSize, &width, nullptr), E_POINTER);
  EXPECT_EQ(Call(hosting_, kCopyCanvas, pixels.data(), 31u, nullptr, &height), E_POINTER);
  EXPECT_EQ(Call(hosting_, kGetRefreshCount, nullptr), E_POINTER);
  EXPECT_EQ(Call(hosting_, kGetClockMs, nullptr), E_POINTER);
  EXPECT_EQ(Call(hosting_, kGetNextDueMs, nullptr), E_POINTER);
  EXPECT_EQ(Call(hosting_, kGetTimerState, &enabled, nullptr), E_POINTER);
  EXPECT_EQ(Call(hosting_, kGetFrames, nullptr, &width), E_POINTER);
  EXPECT_EQ(Call(hosting_, kRunDueTicks, nullptr), S_OK);
}

// A window host asks what to show over the canvas; the text comes back as the host gave it, in
// a string of its own, and an empty one as none.
TEST_F(ComClientTest, HostingInterfaceTellsThePointerAndTheToolTip) {
  std::int16_t hand = 0;
  EXPECT_EQ(Call(hosting_, kGetHandPointer, &hand), S_OK);
  EXPECT_EQ(hand, -1);
  const auto tip = [&] {
    char16_t* text = reinterpret_cast<char16_t*>(1);
    EXPECT_EQ(Call(hosting_, kGetToolTipText, &text), S_OK);
    std::pair<bool, std::u16string> got{text == nullptr, ReadBstr(text)};
    FreeBstr(text);
    return got;
  };
  EXPECT_EQ(tip(), std::make_pair(true, std::u16string()));
  for (const auto& [given, want] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"caf\u00e9 \U0001F600", u"caf\u00e9 \U0001F600"},
           {std::u16string(u"a\xD800" u"b"), u"a\uFFFDb"},
           {std::u16string(u"x\0y", 3), std::u16string(u"x\0y", 3)}}) {
    char16_t* text = NewBstr(given);
    EXPECT_EQ(Call(control_, kPutToolTipText, &text), S_OK);
    FreeBstr(text);
    EXPECT_EQ(tip(), std::make_pair(false, want));
  }
  char16_t* empty = NewBstr(u"");
  EXPECT_EQ(Call(control_, kPutToolTipText, &empty), S_OK);
  FreeBstr(empty);
  EXPECT_EQ(tip(), std::make_pair(true, std::u16string()));
  EXPECT_EQ(Call(hosting_, kGetHandPointer, nullptr), E_POINTER);
  EXPECT_EQ(Call(hosting_, kGetToolTipText, nullptr), E_POINTER);
}

TEST_F(ComClientTest, NoCallRunsWithoutBound) {
  ASSERT_TRUE(VirtualClock());
  Texts texts;
  ASSERT_EQ(Invoke(kDispidLoadFile, kMethod, {Bool(false), texts.Bstr(Utf16(WriteGif()))}), S_OK);
  // A looping animation has ticks due for ever: the call stops after its share.
  EXPECT_EQ(Call(hosting_, kRunUntil, std::int64_t{1} << 40), S_FALSE);
  std::int64_t now = 0;
  EXPECT_EQ(Call(hosting_, kGetClockMs, &now), S_OK);
  EXPECT_LT(now, std::int64_t{1} << 40);
  EXPECT_GT(now, 0);
}

TEST_F(ComClientTest, RealClockRefusesVirtualTimeTravel) {
  EXPECT_EQ(Call(hosting_, kRunUntil, std::int64_t{100}), E_UNEXPECTED);
  EXPECT_EQ(Call(hosting_, kRunNextTick), S_FALSE);  // nothing to wait for
}

// --- Events ---

struct Received {
  DISPID id;
  std::uint16_t flags;
  std::vector<std::uint16_t> types;
  std::int16_t button = 0, shift = 0;
  float x = 0, y = 0;
};

// A sink written as a C client writes one: a function table and a reference count.
struct Sink {
  void* const* table;
  ULONG references = 1;
  bool dispatch = true;  // answers IDispatch
  std::vector<Received> received;
  std::function<void(Sink&)> on_event;

  static HRESULT QueryInterface(Sink* self, const Guid* iid, void** out) {
    *out = nullptr;
    if (*iid == kIUnknown || (self->dispatch && (*iid == kIDispatch || *iid == kEvents))) {
      *out = self;
      ++self->references;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  static ULONG AddRef(Sink* self) { return ++self->references; }
  static ULONG Release(Sink* self) { return --self->references; }
  static HRESULT NotImplemented() { return E_NOTIMPL; }
  static HRESULT Invoke(Sink* self, DISPID id, const Guid* iid, std::uint32_t, std::uint16_t flags,
                        DispParams* params, Variant*, ExcepInfo*, std::uint32_t*) {
    Received event{id, flags, {}};
    EXPECT_EQ(*iid, kNull);
    EXPECT_EQ(params->named_count, 0u);
    for (std::uint32_t i = 0; i < params->count; ++i) event.types.push_back(params->args[i].vt);
    if (params->count == 4) {
      event.y = *static_cast<float*>(params->args[0].ref);
      event.x = *static_cast<float*>(params->args[1].ref);
      event.shift = *static_cast<std::int16_t*>(params->args[2].ref);
      event.button = *static_cast<std::int16_t*>(params->args[3].ref);
    }
    self->received.push_back(event);
    if (self->on_event) self->on_event(*self);
    return S_OK;
  }
  static inline void* const kTable[] = {
      reinterpret_cast<void*>(&QueryInterface), reinterpret_cast<void*>(&AddRef),
      reinterpret_cast<void*>(&Release),        reinterpret_cast<void*>(&NotImplemented),
      reinterpret_cast<void*>(&NotImplemented), reinterpret_cast<void*>(&NotImplemented),
      reinterpret_cast<void*>(&Invoke)};

  Sink() : table(kTable) {}
};

class ComEventsTest : public ComClientTest {
 protected:
  void SetUp() override {
    ComClientTest::SetUp();
    void* container = nullptr;
    ASSERT_EQ(Query(control_, kIConnectionPointContainer, &container), S_OK);
    ASSERT_EQ(Call(container, kFindConnectionPoint, &kEvents, &point_), S_OK);
    Release(container);
  }
  void TearDown() override {
    if (point_) Release(point_);
    ComClientTest::TearDown();
  }
  HRESULT Mouse(MouseAction action, std::int16_t button, std::int16_t shift, float x, float y) {
    return Call(hosting_, kSendMouse, static_cast<std::int32_t>(action), button, shift, x, y);
  }
  std::uint32_t Advise(Sink& sink) {
    std::uint32_t cookie = 0;
    EXPECT_EQ(Call(point_, kAdvise, &sink, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    return cookie;
  }

  void* point_ = nullptr;
};

TEST_F(ComEventsTest, EachCanvasEventReachesTheSinkWithItsArgumentsByReference) {
  Sink sink;
  const std::uint32_t cookie = Advise(sink);
  EXPECT_EQ(sink.references, 2u);
  EXPECT_EQ(Mouse(kDown, 1, 2, 10.5f, 20.25f), S_OK);
  EXPECT_EQ(Mouse(kMove, 0, 4, 11.0f, 21.0f), S_OK);
  EXPECT_EQ(Mouse(kUp, 2, 1, 12.0f, 22.0f), S_OK);
  EXPECT_EQ(Mouse(kClick, 0, 0, 0, 0), S_OK);

  const std::vector<std::uint16_t> by_reference = {VT_BYREF | VT_R4, VT_BYREF | VT_R4,
                                                   VT_BYREF | VT_I2, VT_BYREF | VT_I2};
  ASSERT_EQ(sink.received.size(), 4u);
  const struct {
    DISPID id;
    std::int16_t button, shift;
    float x, y;
  } want[] = {{3, 1, 2, 10.5f, 20.25f}, {4, 0, 4, 11.0f, 21.0f}, {1, 2, 1, 12.0f, 22.0f}};
  for (int i = 0; i < 3; ++i) {
    const Received& got = sink.received[i];
    EXPECT_EQ(got.id, want[i].id);
    EXPECT_EQ(got.flags, kMethod);
    EXPECT_EQ(got.types, by_reference);
    EXPECT_EQ(got.button, want[i].button);
    EXPECT_EQ(got.shift, want[i].shift);
    EXPECT_EQ(got.x, want[i].x);
    EXPECT_EQ(got.y, want[i].y);
  }
  EXPECT_EQ(sink.received[3].id, 2);  // Click, without arguments
  EXPECT_TRUE(sink.received[3].types.empty());

  EXPECT_EQ(Call(point_, kUnadvise, cookie), S_OK);
  EXPECT_EQ(sink.references, 1u);
  EXPECT_EQ(Call(point_, kUnadvise, cookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(Mouse(kClick, 0, 0, 0, 0), S_OK);
  EXPECT_EQ(sink.received.size(), 4u);
}

TEST_F(ComEventsTest, SinksThatDisconnectInsideTheirHandlerDoNoHarm) {
  Sink first, second, third;
  std::uint32_t first_cookie = Advise(first);
  std::uint32_t second_cookie = Advise(second);
  Advise(third);
  // The first disconnects itself and the second; the third still hears this event.
  first.on_event = [&](Sink&) {
    EXPECT_EQ(Call(point_, kUnadvise, first_cookie), S_OK);
    EXPECT_EQ(Call(point_, kUnadvise, second_cookie), S_OK);
  };
  EXPECT_EQ(Mouse(kDown, 1, 0, 1, 1), S_OK);
  EXPECT_EQ(first.received.size(), 1u);
  EXPECT_EQ(second.received.size(), 0u);
  EXPECT_EQ(third.received.size(), 1u);
  EXPECT_EQ(first.references, 1u);
  EXPECT_EQ(second.references, 1u);
  EXPECT_EQ(Mouse(kDown, 1, 0, 1, 1), S_OK);
  EXPECT_EQ(first.received.size(), 1u);
  EXPECT_EQ(third.received.size(), 2u);
  // Disconnected when the control goes: the host holds the last references.
  Release(point_);
  point_ = nullptr;
  Release(hosting_);
  hosting_ = nullptr;
  Release(control_);
  control_ = nullptr;
  EXPECT_EQ(third.references, 1u);
}

TEST_F(ComEventsTest, HandlerMayReleaseTheHostsLastReference) {
  Sink sink;
  Advise(sink);
  void* hosting = hosting_;
  sink.on_event = [&](Sink&) {
    for (void** held : {&point_, &control_, &hosting_}) {
      Release(*held);
      *held = nullptr;
    }
  };
  EXPECT_EQ(
      Call(hosting, kSendMouse, std::int32_t{kDown}, std::int16_t{1}, std::int16_t{0}, 1.0f, 1.0f),
      S_OK);
  EXPECT_EQ(sink.received.size(), 1u);
  EXPECT_EQ(sink.references, 1u);  // the control is gone and has let the sink go
}

TEST_F(ComEventsTest, ConnectionPointRulesAndEnumerations) {
  std::uint32_t cookie = 5;
  EXPECT_EQ(Call(point_, kAdvise, nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  Sink not_dispatch;
  not_dispatch.dispatch = false;
  EXPECT_EQ(Call(point_, kAdvise, &not_dispatch, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(not_dispatch.references, 1u);
  Sink sink;
  EXPECT_EQ(Call(point_, kAdvise, &sink, nullptr), E_POINTER);
  EXPECT_EQ(Call(point_, kUnadvise, 0u), CONNECT_E_NOCONNECTION);
  cookie = Advise(sink);

  Guid iid{};
  EXPECT_EQ(Call(point_, kGetConnectionInterface, &iid), S_OK);
  EXPECT_EQ(iid, kEvents);
  EXPECT_EQ(Call(point_, kGetConnectionInterface, nullptr), E_POINTER);
  void* container = nullptr;
  EXPECT_EQ(Call(point_, kGetConnectionPointContainer, &container), S_OK);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(Call(container, kFindConnectionPoint, &kIDispatch, &none), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Call(container, kFindConnectionPoint, &kEvents, nullptr), E_POINTER);
  EXPECT_EQ(Call(container, kFindConnectionPoint, nullptr, &none), E_POINTER);

  EXPECT_EQ(Call(point_, kGetConnectionPointContainer, nullptr), E_POINTER);
  EXPECT_EQ(Call(container, kEnumConnectionPoints, nullptr), E_POINTER);
  EXPECT_EQ(Call(point_, kEnumConnections, nullptr), E_POINTER);
  void* points = nullptr;
  ASSERT_EQ(Call(container, kEnumConnectionPoints, &points), S_OK);
  void* found[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(Call(points, kNext, 1u, nullptr, &fetched), E_POINTER);
  EXPECT_EQ(Call(points, kNext, 2u, found, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(Call(points, kSkip, 1u), S_FALSE);  // nothing left to skip
  EXPECT_EQ(Call(points, kClone, nullptr), E_POINTER);
  void* copy = nullptr;
  EXPECT_EQ(Call(points, kReset), S_OK);
  ASSERT_EQ(Call(points, kClone, &copy), S_OK);
  void* again = nullptr;
  EXPECT_EQ(Call(copy, kNext, 1u, &again, nullptr), S_OK);  // the copy starts where it was
  EXPECT_EQ(again, point_);
  Release(again);
  Release(copy);
  EXPECT_EQ(found[0], point_);
  EXPECT_EQ(Query(found[0], kIConnectionPoint, &none), S_OK);
  EXPECT_EQ(none, found[0]);
  Release(none);
  EXPECT_EQ(Call(found[0], kQueryInterface, nullptr, &none), E_POINTER);
  EXPECT_EQ(Call(points, kQueryInterface, nullptr, &none), E_POINTER);
  EXPECT_EQ(Query(points, kIEnumConnectionPoints, &none), S_OK);
  Release(none);
  Release(found[0]);
  Release(points);
  Release(container);

  void* connections = nullptr;
  ASSERT_EQ(Call(point_, kEnumConnections, &connections), S_OK);
  struct ConnectData {
    void* unknown;
    std::uint32_t cookie;
  } data[2] = {};
  static_assert(sizeof(ConnectData) == 16);
  EXPECT_EQ(Call(connections, kNext, 2u, data, nullptr), E_INVALIDARG);
  EXPECT_EQ(Call(connections, kNext, 1u, data, nullptr), S_OK);
  EXPECT_EQ(data[0].unknown, &sink);
  EXPECT_EQ(data[0].cookie, cookie);
  Release(data[0].unknown);
  Release(connections);
  EXPECT_EQ(sink.references, 2u);
  EXPECT_EQ(Call(point_, kUnadvise, cookie), S_OK);
}

// --- The apartment rule ---

// Every entry point but IUnknown's, called from a thread that did not create the control.
TEST_F(ComEventsTest, CallsFromAnotherThreadAreRefusedAndChangeNothing) {
  ASSERT_TRUE(VirtualClock());
  Texts texts;
  Sink sink;
  char16_t* name = texts.Bstr(u"kept.gif").bstr;
  ASSERT_EQ(Call(control_, kPutFilename, &name), S_OK);
  void* container = nullptr;
  ASSERT_EQ(Query(control_, kIConnectionPointContainer, &container), S_OK);
  void* info = nullptr;
  ASSERT_EQ(Query(control_, kIProvideClassInfo2, &info), S_OK);
  ULONG refreshes_before = 0;
  ASSERT_EQ(Call(hosting_, kGetRefreshCount, &refreshes_before), S_OK);

  std::vector<std::pair<const char*, HRESULT>> answers;
  ULONG count_seen = 0;
  std::thread([&] {
    char16_t* other = texts.made.emplace_back(NewBstr(u"other.gif"));
    char16_t* tip = nullptr;
    std::int16_t flag = 0;
    std::int32_t a = 0, b = 0;
    std::int64_t ms = 0;
    std::uint32_t cookie = 0, count = 0, pixels[16] = {};
    ULONG ran = 0;
    const char16_t* member = u"LoadFile";
    DISPID id = 0;
    Variant arg;
    arg.vt = VT_BSTR;
    arg.bstr = other;
    DISPID put = kPropertyPut;
    DispParams params{&arg, &put, 1, 1};
    void* out = nullptr;
    Guid guid{};
    answers = {
        {"GetTypeInfoCount", Call(control_, kGetTypeInfoCount, &count)},
        {"GetTypeInfo", Call(control_, kGetTypeInfo, 0u, 0u, &out)},
        {"GetIDsOfNames", Call(control_, kGetIDsOfNames, &kNull, &member, 1u, 0u, &id)},
        {"Invoke", Call(control_, kInvoke, kDispidFilename, &kNull, 0u, kPut, &params, nullptr,
                        nullptr, nullptr)},
        {"CopyTransImage", Call(control_, kCopyTransImage)},
        {"LoadFile", Call(control_, kLoadFile, other, std::int16_t{0}, std::int16_t{-1})},
        {"LoadBackImage", Call(control_, kLoadBackImage, other)},
        {"StopAnimate", Call(control_, kStopAnimate, std::int16_t{0}, std::int16_t{0})},
        {"RestartAnimate", Call(control_, kRestartAnimate)},
        {"NextFrame", Call(control_, kNextFrame)},
        {"put_BackColor", Call(control_, kPutBackColor, std::uint32_t{0xFF})},
        {"put_ToolTipText", Call(control_, kPutToolTipText, &other)},
        {"put_Filename", Call(control_, kPutFilename, &other)},
        {"get_Filename", Call(control_, kGetFilename, &other)},
        {"get_TimerStatus", Call(control_, kGetTimerStatus, &flag)},
        {"Refresh", Call(control_, kRefresh)},
        {"FinishCycleFast", Call(control_, kFinishCycleFast)},
        {"IsAnimDone", Call(control_, kIsAnimDone, &flag)},
        {"EnumConnectionPoints", Call(container, kEnumConnectionPoints, &out)},
        {"FindConnectionPoint", Call(container, kFindConnectionPoint, &kEvents, &out)},
        {"GetConnectionInterface", Call(point_, kGetConnectionInterface, &guid)},
        {"GetConnectionPointContainer", Call(point_, kGetConnectionPointContainer, &out)},
        {"Advise", Call(point_, kAdvise, &sink, &cookie)},
        {"Unadvise", Call(point_, kUnadvise, 1u)},
        {"EnumConnections", Call(point_, kEnumConnections, &out)},
        {"GetClassInfo", Call(info, kGetClassInfo, &out)},
        {"GetGUID", Call(info, kGetGUID, std::uint32_t{1}, &guid)},
        {"SelectClock", Call(hosting_, kSelectClock, std::int32_t{0})},
        {"SetExtent", Call(hosting_, kSetExtent, std::int32_t{150}, std::int32_t{150})},
        {"GetExtent", Call(hosting_, kGetExtent, &a, &b)},
        {"GetCanvasSize", Call(hosting_, kGetCanvasSize, &a, &b)},
        {"CopyCanvas", Call(hosting_, kCopyCanvas, pixels, 16u, &a, &b)},
        {"GetRefreshCount", Call(hosting_, kGetRefreshCount, &count)},
        {"SendMouse", Call(hosting_, kSendMouse, std::int32_t{kClick}, std::int16_t{0},
                           std::int16_t{0}, 0.0f, 0.0f)},
        {"GetClockMs", Call(hosting_, kGetClockMs, &ms)},
        {"GetNextDueMs", Call(hosting_, kGetNextDueMs, &ms)},
        {"GetTimerState", Call(hosting_, kGetTimerState, &flag, &a)},
        {"RunNextTick", Call(hosting_, kRunNextTick)},
        {"RunDueTicks", Call(hosting_, kRunDueTicks, &ran)},
        {"RunUntil", Call(hosting_, kRunUntil, std::int64_t{1000})},
        {"GetFrames", Call(hosting_, kGetFrames, &a, &b)},
        {"GetHandPointer", Call(hosting_, kGetHandPointer, &flag)},
        {"GetToolTipText", Call(hosting_, kGetToolTipText, &tip)},
    };
    // IUnknown answers on every thread.
    void* unknown = nullptr;
    EXPECT_EQ(Query(control_, kIUnknown, &unknown), S_OK);
    count_seen = Release(unknown);
  }).join();
  for (const auto& [call, hr] : answers) EXPECT_EQ(hr, RPC_E_WRONG_THREAD) << call;
  EXPECT_EQ(Filename(), u"kept.gif");
  EXPECT_TRUE(sink.received.empty());
  EXPECT_EQ(sink.references, 1u);
  EXPECT_GE(count_seen, 2u);
  ULONG refreshes_after = 0;
  EXPECT_EQ(Call(hosting_, kGetRefreshCount, &refreshes_after), S_OK);
  EXPECT_EQ(refreshes_after, refreshes_before);
  std::int64_t now = -1;
  EXPECT_EQ(Call(hosting_, kGetClockMs, &now), S_OK);
  EXPECT_EQ(now, 0);
  Release(info);
  Release(container);
}

// A host that shows the canvas at its own size copies what changed, scaled: the rows a tick
// drew into are the rows reported, and a scaled copy of any region, or of some of its rows, is
// the nearest pixels of the whole canvas.
TEST_F(ComClientTest, ChangedRowsAndScaledCopiesFollowTheCanvas) {
  using rk::control::test_support::GifBuilder;
  const std::vector<std::uint8_t> gif =
      GifBuilder()
          .Screen(8, 6)
          .GlobalPalette({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF})
          .Frame({.delay = 10, .width = 8, .height = 6, .indices = std::vector<std::uint8_t>(48, 0)})
          .Frame({.delay = 10, .left = 2, .top = 3, .width = 3, .height = 2,
                  .indices = {1, 2, 1, 2, 1, 2}})
          .Build();
  const std::string path = (folder_.path() / "rows.gif").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  ASSERT_TRUE(VirtualClock());
  char16_t* name = NewBstr(Utf16(path));
  ASSERT_EQ(Call(control_, kLoadFile, name, std::int16_t{0}, std::int16_t{0}), S_OK);
  FreeBstr(name);

  ULONG before = 0, after = 0;
  std::int32_t first = -1, count = -1;
  ASSERT_EQ(Call(hosting_, kRunNextTick), S_OK);  // the first frame, all of the canvas
  ASSERT_EQ(Call(hosting_, kGetRefreshCount, &before), S_OK);
  ASSERT_EQ(Call(hosting_, kRunNextTick), S_OK);  // the second frame, rows 3 and 4
  ASSERT_EQ(Call(hosting_, kGetRefreshCount, &after), S_OK);
  ASSERT_GT(after, before);
  EXPECT_EQ(Call(hosting_, kGetChangedRows, before, &first, &count), S_OK);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Call(hosting_, kGetChangedRows, after, &first, &count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Call(hosting_, kGetChangedRows, after + 5, &first, &count), S_OK);  // unknown: all
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(Call(hosting_, kGetChangedRows, after, nullptr, &count), E_POINTER);

  std::int32_t width = 0, height = 0;
  const std::vector<std::uint32_t> whole = Canvas(&width, &height);
  ASSERT_EQ(width, 8);
  const struct {
    std::int32_t x, y, w, h, out_w, out_h;
  } regions[] = {{0, 0, 8, 6, 8, 6}, {0, 0, 8, 6, 3, 2}, {1, 1, 5, 4, 11, 9},
                 {2, 3, 3, 2, 1, 1}, {0, 0, 8, 6, 16, 12}};
  for (const auto& r : regions) {
    std::vector<std::uint32_t> scaled(static_cast<std::size_t>(r.out_w) * r.out_h, 0xDEADBEEF);
    ASSERT_EQ(Call(hosting_, kCopyCanvasScaled, r.x, r.y, r.w, r.h, r.out_w, r.out_h,
                   std::int32_t{0}, r.out_h, scaled.data(), static_cast<ULONG>(scaled.size())),
              S_OK);
    for (std::int32_t oy = 0; oy < r.out_h; ++oy) {
      for (std::int32_t ox = 0; ox < r.out_w; ++ox) {
        const std::int32_t sx = r.x + (2 * ox + 1) * r.w / (2 * r.out_w);
        const std::int32_t sy = r.y + (2 * oy + 1) * r.h / (2 * r.out_h);
        ASSERT_EQ(scaled[static_cast<std::size_t>(oy * r.out_w + ox)],
                  whole[static_cast<std::size_t>(sy * width + sx)])
            << r.out_w << "x" << r.out_h << " at " << ox << "," << oy;
      }
    }
    // Some rows of the scaled picture alone are the same rows of the whole.
    std::vector<std::uint32_t> one_row(static_cast<std::size_t>(r.out_w));
    ASSERT_EQ(Call(hosting_, kCopyCanvasScaled, r.x, r.y, r.w, r.h, r.out_w, r.out_h,
                   r.out_h - 1, std::int32_t{1}, one_row.data(),
                   static_cast<ULONG>(one_row.size())),
              S_OK);
    EXPECT_TRUE(std::equal(one_row.begin(), one_row.end(),
                           scaled.end() - static_cast<std::ptrdiff_t>(r.out_w)));
  }
  std::vector<std::uint32_t> buffer(64);
  const auto scaled = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                          std::int32_t out_w, std::int32_t out_h, std::int32_t out_first,
                          std::int32_t out_rows, ULONG capacity) {
    return Call(hosting_, kCopyCanvasScaled, x, y, w, h, out_w, out_h, out_first, out_rows,
                buffer.data(), capacity);
  };
  EXPECT_EQ(scaled(0, 0, 9, 6, 4, 4, 0, 4, 64), E_INVALIDARG);   // past the canvas
  EXPECT_EQ(scaled(-1, 0, 2, 2, 4, 4, 0, 4, 64), E_INVALIDARG);
  EXPECT_EQ(scaled(0, 0, 0, 6, 4, 4, 0, 4, 64), E_INVALIDARG);   // empty
  EXPECT_EQ(scaled(0, 0, 8, 6, 4, 4, 3, 2, 64), E_INVALIDARG);   // rows past the picture
  EXPECT_EQ(scaled(0, 0, 8, 6, 40000, 1, 0, 1, 64), E_INVALIDARG);
  EXPECT_EQ(scaled(0, 0, 8, 6, 8, 8, 0, 8, 63), E_NOT_SUFFICIENT_BUFFER);
}

}  // namespace
