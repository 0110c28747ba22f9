// An in-memory file system with Windows rules (names match without regard to letter case,
// hidden and system entries are listed only when asked for, a junction is a folder entry that is
// never listed through and goes as the link) and failures that tests can inject.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "uninstall/file_system.h"
#include "uninstall/text_case.h"

namespace rk::uninstall::test_support {

class FakeFileSystem final : public FileSystem {
 public:
  struct Entry {
    Text path;  // as created, "C:\fam\game"
    bool folder = false;
    std::uint32_t attributes = 0;
    bool in_use = false;
  };

  void AddFolder(const Text& path, std::uint32_t attributes = 0) { Add(path, true, attributes); }
  // A junction or directory link: its target lies elsewhere and is not modelled.
  void AddJunction(const Text& path) { Add(path, true, kAttrReparsePoint); }
  void AddFile(const Text& path, std::uint32_t attributes = 0, bool in_use = false) {
    Add(path, false, attributes).in_use = in_use;
  }
  // An entry of `folder` whose native name has no text of its own.
  void AddEntryWithoutText(const Text& folder) { ++entries_without_text_[Key(folder)]; }
  bool Has(const Text& path) const { return entries_.contains(Key(path)); }
  std::set<Text> Paths() const {
    std::set<Text> paths;
    for (const auto& [key, entry] : entries_) paths.insert(entry.path);
    return paths;
  }

  Text app_folder = L"C:\\fam\\game";
  std::set<Text> fail_list_first;  // folders whose listing fails
  int fail_list_next_after = -1;   // ListNext fails after this many successful calls
  std::set<Text> fail_attributes;  // paths whose attribute query fails
  std::vector<Text> removed_folders;
  std::vector<Text> listed_folders;  // every folder a listing was started for

  std::optional<Text> AppFolder() override { return app_folder; }

  std::optional<Text> ListFirst(const Text& pattern, std::uint32_t mask) override {
    listing_.clear();
    next_ = 0;
    listed_folders.push_back(pattern.substr(0, pattern.rfind(L'\\')));
    const Text folder = Key(listed_folders.back());
    if (HoldsPath(fail_list_first, folder) || !entries_.contains(folder)) return std::nullopt;
    if (entries_.at(folder).attributes & kAttrReparsePoint) return std::nullopt;
    if (mask & kListFolders) listing_ = {L".", L".."};
    for (const auto& [key, entry] : entries_) {
      if (key.size() <= folder.size() + 1 || !key.starts_with(folder + L"\\")) continue;
      if (key.find(L'\\', folder.size() + 1) != Text::npos) continue;
      const bool hidden = (entry.attributes & (kAttrHidden | kAttrSystem)) != 0;
      if (hidden && (mask & kListEveryEntry) != kListEveryEntry) continue;
      if (entry.folder && !(mask & kListFolders)) continue;
      listing_.push_back(entry.path.substr(entry.path.rfind(L'\\') + 1));
    }
    if ((mask & kListEveryEntry) == kListEveryEntry && entries_without_text_.contains(folder)) {
      listing_.insert(listing_.end(), entries_without_text_.at(folder), kNameWithoutText);
    }
    return listing_.empty() ? Text() : listing_[next_++];
  }

  std::optional<Text> ListNext() override {
    if (fail_list_next_after == 0) return std::nullopt;
    if (fail_list_next_after > 0) --fail_list_next_after;
    return next_ < listing_.size() ? listing_[next_++] : Text();
  }

  std::optional<std::uint32_t> GetAttributes(const Text& path) override {
    const Entry* entry = Find(path);
    if (!entry || HoldsPath(fail_attributes, Key(path))) return std::nullopt;
    return entry->attributes | (entry->folder ? kAttrDirectory : 0);
  }
  bool SetNormalAttributes(const Text& path) override {
    Entry* entry = Find(path);
    if (!entry) return false;
    entry->attributes &= ~(kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
    return true;
  }
  bool RemoveFile(const Text& path) override {
    const Entry* entry = Find(path);
    if (!entry || entry->folder || entry->in_use || (entry->attributes & kAttrReadOnly))
      return false;
    entries_.erase(Key(path));
    return true;
  }
  bool RemoveFolder(const Text& path) override {
    const Entry* entry = Find(path);
    if (!entry || !entry->folder) return false;
    const Text prefix = Key(path) + L"\\";
    for (const auto& [key, child] : entries_) {
      if (key.starts_with(prefix)) return false;
    }
    removed_folders.push_back(entry->path);
    entries_.erase(Key(path));
    return true;
  }
  bool IsSameEntry(const Text& a, const Text& b) override {
    return Find(a) != nullptr && Find(a) == Find(b);
  }
  bool ProbeEntry(const Text& path) override { return Find(path) != nullptr; }

 private:
  // Upper-cased, with doubled separators after the first character read as one.
  static Text Key(const Text& path) {
    Text key;
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (i > 0 && path[i] == L'\\' && key.back() == L'\\') continue;
      key += path[i];
    }
    return UpperCase(key);
  }
  static bool HoldsPath(const std::set<Text>& paths, const Text& key) {
    return std::any_of(paths.begin(), paths.end(), [&](const Text& p) { return Key(p) == key; });
  }
  Entry& Add(const Text& path, bool folder, std::uint32_t attributes) {
    Entry& entry = entries_[Key(path)];
    entry = {path, folder, attributes, false};
    return entry;
  }
  Entry* Find(const Text& path) {
    if (path.ends_with(L'\\')) return nullptr;
    const auto it = entries_.find(Key(path));
    return it == entries_.end() ? nullptr : &it->second;
  }

  std::map<Text, Entry> entries_;
  std::map<Text, int> entries_without_text_;
  std::vector<Text> listing_;
  std::size_t next_ = 0;
};

}  // namespace rk::uninstall::test_support
