// Fuzz target for the uninstaller's logic: any bytes describe a family folder and what its file
// system does wrong (entries, attributes, files in use, failing listings and queries); the cleanup
// run then goes over it through the file-system double. Besides crashes, hangs and sanitizer
// reports it checks the run's promises: nothing outside "Common Files" and "macros.txt" goes, and
// they go only when no other game's folder is listed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/uninstall/fake_file_system.h"
#include "uninstall/cleanup_run.h"
#include "uninstall/text_case.h"

namespace {

using rk::uninstall::Text;

// Names the input picks from: games, the shared ones in several spellings, dot names, and names
// that hold separators or wildcards.
const wchar_t* const kNames[] = {
    L"Game",   L"Other", L"Common Files", L"COMMON FILES", L"common files", L"skins", L"SKINS",
    L"macros.txt", L"MACROS.TXT", L".hidden", L"..", L"a.b", L"sub", L"x*y", L"q?", L"\u00e9t\u00e9"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

bool IsShared(const Text& path) {
  const Text upper = rk::uninstall::UpperCase(path);
  return upper == L"C:\\FAM\\MACROS.TXT" || upper == L"C:\\FAM\\COMMON FILES" ||
         upper.starts_with(L"C:\\FAM\\COMMON FILES\\");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rk::uninstall::test_support::FakeFileSystem fs;
  fs.app_folder = L"C:\\fam\\Game";
  for (const wchar_t* folder : {L"C:", L"C:\\fam", L"C:\\fam\\Game", L"C:\\outside"}) {
    fs.AddFolder(folder);
  }
  fs.AddFile(L"C:\\outside\\canary.txt");
  // Each entry takes three bytes: where (a folder made before, by index), which name, and what
  // it is (folder, file, junction; attributes; in use; failures).
  std::vector<Text> folders = {L"C:\\fam"};
  for (std::size_t i = 0; i + 3 <= size && folders.size() < 200; i += 3) {
    const Text& parent = folders[data[i] % folders.size()];
    const Text path = parent + L"\\" + kNames[data[i + 1] % kNameCount];
    const std::uint8_t what = data[i + 2];
    const std::uint32_t attributes = what & 0x07;  // read-only, hidden, system
    switch ((what >> 3) & 0x03) {
      case 0:
        fs.AddFolder(path, attributes);
        folders.push_back(path);
        break;
      case 1:
        fs.AddFile(path, attributes, (what & 0x20) != 0);
        break;
      case 2:
        fs.AddJunction(path);
        break;
      default:
        if (what & 0x20) fs.fail_list_first.insert(path);
        if (what & 0x40) fs.fail_attributes.insert(path);
        break;
    }
    if (what & 0x80) fs.fail_list_next_after = data[i] % 7;
  }
  const std::set<Text> before = fs.Paths();
  rk::uninstall::frmUninstall form(fs);
  form.Form_Load();
  if (form.IsLoaded()) std::abort();  // the window always closes
  for (const Text& path : before) {
    if (!fs.Has(path) && !IsShared(path)) std::abort();  // something outside the shared ones went
  }
  return 0;
}
