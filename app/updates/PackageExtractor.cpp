#include "app/updates/PackageExtractor.h"

#include <cwctype>
#include <map>
#include <utility>
#include <vector>

#include "app/updates/ZipArchive.h"
#include "base/Encoding.h"
#include "base/Path.h"
#include "platform/Files.h"

namespace kl {

namespace {

constexpr wchar_t kStagingName[] = L".staging";
// No package nests its files this deep; the limit keeps every walk along a name short.
constexpr size_t kMaxDepth = 32;

struct PlannedItem {
  size_t index = 0;
  std::vector<std::wstring> parts;  // safe path components below the target
  bool folder = false;
};

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Splits a stored item name into path components (Ok), or tells why the name is refused.
// Both separators count ("\" from archives made on Windows); empty and "." components are
// dropped. A name that leaves nothing (such as "./") yields no components.
ExtractResult SplitSafeName(const std::string& name, std::vector<std::wstring>& parts, bool& folder) {
  parts.clear();
  if (!IsValidUtf8(name)) return ExtractResult::UnsafeName;
  std::wstring wide = Utf8ToWide(name);
  for (wchar_t& c : wide)
    if (c == L'\\') c = L'/';
  if (!wide.empty() && wide[0] == L'/') return ExtractResult::UnsafeName;
  if (wide.size() >= 2 && IsAsciiLetter(wide[0]) && wide[1] == L':') return ExtractResult::UnsafeName;
  folder = !wide.empty() && wide.back() == L'/';
  size_t start = 0;
  while (start <= wide.size()) {
    size_t end = wide.find(L'/', start);
    if (end == std::wstring::npos) end = wide.size();
    std::wstring part = wide.substr(start, end - start);
    if (part == L"..") return ExtractResult::UnsafeName;
    if (!part.empty() && part != L".") {
      if (parts.size() == kMaxDepth) return ExtractResult::NameTooLong;
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  return ExtractResult::Ok;
}

std::wstring Fold(const std::wstring& text) {
  std::wstring folded = text;
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return folded;
}

// Appends one component to a relative path (components hold no separator).
void Extend(std::wstring& path, const std::wstring& part) {
  if (!path.empty()) path += L'/';
  path += part;
}

std::wstring JoinParts(const std::vector<std::wstring>& parts) {
  std::wstring path;
  for (const std::wstring& part : parts) Extend(path, part);
  return path;
}

// Every path the archive would create, as a tree of components folded for case, each with
// its exact spelling and kind. A tree, not a list of whole paths: a name's folders are its
// prefixes, and keeping each of them whole would cost the square of the name's length.
class PathRegistry {
 public:
  // Registers the folders along `parts` and its last component as a folder or a file; false
  // when any of them clashes with one already registered.
  bool Add(const std::vector<std::wstring>& parts, bool folder) {
    size_t parent = 0;  // the target itself
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool isFolder = folder || i + 1 < parts.size();
      const auto [it, added] =
          m_nodes.try_emplace(std::make_pair(parent, Fold(parts[i])), Node{m_nodes.size() + 1, parts[i], isFolder});
      // A folder named twice is fine; anything else named twice is not.
      if (!added && !(isFolder && it->second.folder && it->second.exact == parts[i])) return false;
      parent = it->second.id;
    }
    return true;
  }

 private:
  struct Node {
    size_t id;
    std::wstring exact;
    bool folder;
  };
  std::map<std::pair<size_t, std::wstring>, Node> m_nodes;  // by parent and folded component
};

ExtractResult Plan(const std::vector<ZipItem>& items, const ExtractLimits& limits, std::vector<PlannedItem>& plan) {
  PathRegistry registry;
  uint64_t total = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const ZipItem& item = items[i];
    PlannedItem planned;
    planned.index = i;
    if (const ExtractResult split = SplitSafeName(item.name, planned.parts, planned.folder); split != ExtractResult::Ok)
      return split;
    if (item.symbolicLink) return ExtractResult::SymbolicLink;
    if (planned.parts.empty()) continue;
    if (Fold(planned.parts.front()) == kStagingName) return ExtractResult::NameCollision;
    if (!registry.Add(planned.parts, planned.folder)) return ExtractResult::NameCollision;
    if (!planned.folder) {
      if (item.size > limits.maxTotalBytes - total) return ExtractResult::TooLarge;
      total += item.size;
      if (item.size > limits.ratioFloorBytes && item.size / limits.maxRatio > item.compressedSize)
        return ExtractResult::TooLarge;
    }
    plan.push_back(std::move(planned));
  }
  return ExtractResult::Ok;
}

// Nothing already in the target may stand in an item's way: a symbolic link or a file where a
// folder is needed would lead a write elsewhere, a folder cannot be replaced by a file.
ExtractResult CheckTarget(const std::wstring& target, const std::vector<PlannedItem>& plan) {
  for (const PlannedItem& item : plan) {
    std::wstring path;
    for (size_t depth = 1; depth <= item.parts.size(); ++depth) {
      Extend(path, item.parts[depth - 1]);
      const platform::PathKind kind = platform::GetPathKind(JoinPath(target, path));
      if (kind == platform::PathKind::Missing) break;
      const bool last = depth == item.parts.size();
      const bool fine = kind == platform::PathKind::Folder ? (!last || item.folder)
                                                           : (last && !item.folder && kind == platform::PathKind::File);
      if (!fine) return ExtractResult::NameCollision;
    }
  }
  return ExtractResult::Ok;
}

// Creates the folders of `parts` (the first `count`) below `root` where missing.
bool MakeFolders(const std::wstring& root, const std::vector<std::wstring>& parts, size_t count) {
  std::wstring path = root;
  for (size_t depth = 1; depth <= count; ++depth) {
    path = JoinPath(path, parts[depth - 1]);
    const platform::PathKind kind = platform::GetPathKind(path);
    if (kind == platform::PathKind::Folder) continue;
    if (kind != platform::PathKind::Missing || !platform::CreateFolder(path)) return false;
  }
  return true;
}

ExtractResult WriteItem(ZipArchive& archive, const PlannedItem& planned, const std::wstring& staging,
                        const std::function<bool()>& stop) {
  if (!MakeFolders(staging, planned.parts, planned.parts.size() - (planned.folder ? 0 : 1)))
    return ExtractResult::WriteFailed;
  if (planned.folder) return ExtractResult::Ok;
  const ZipItem& item = archive.Items()[planned.index];
  platform::FileWriter file;
  if (file.Create(JoinPath(staging, JoinParts(planned.parts))) != platform::FileError::None)
    return ExtractResult::WriteFailed;
  uint64_t written = 0;
  ExtractResult failure = ExtractResult::Damaged;
  // The size and ratio rules were applied to the declared sizes, so they hold as long as no
  // item yields more than it declares (minizip stops there; this does not rely on it).
  const bool read = archive.ReadItem(planned.index, [&](std::string_view bytes) {
    if (stop()) {
      failure = ExtractResult::Stopped;
      return false;
    }
    written += bytes.size();
    if (written > item.size) {
      failure = ExtractResult::TooLarge;
      return false;
    }
    if (file.Write(bytes) != platform::FileError::None) {
      failure = ExtractResult::WriteFailed;
      return false;
    }
    return true;
  });
  if (!read) return failure;
  if (written != item.size) return ExtractResult::Damaged;
  return file.Close() == platform::FileError::None ? ExtractResult::Ok : ExtractResult::WriteFailed;
}

ExtractResult MoveIntoPlace(const std::vector<PlannedItem>& plan, const std::wstring& staging,
                            const std::wstring& target) {
  for (const PlannedItem& item : plan) {
    const size_t folders = item.parts.size() - (item.folder ? 0 : 1);
    if (!MakeFolders(target, item.parts, folders)) return ExtractResult::WriteFailed;
    if (item.folder) continue;
    const std::wstring path = JoinParts(item.parts);
    if (platform::RenamePath(JoinPath(staging, path), JoinPath(target, path)) != platform::FileError::None)
      return ExtractResult::WriteFailed;
  }
  return ExtractResult::Ok;
}

}  // namespace

ExtractResult ExtractPackage(const std::wstring& package, const std::wstring& target, const std::function<bool()>& stop,
                             const ExtractLimits& limits) {
  ZipArchive archive;
  switch (archive.Open(package)) {
    case ZipOpenResult::Ok: break;
    case ZipOpenResult::NotAZip: return ExtractResult::NotAZip;
    case ZipOpenResult::TooManyItems: return ExtractResult::TooManyItems;
    case ZipOpenResult::NameTooLong: return ExtractResult::NameTooLong;
  }
  std::vector<PlannedItem> plan;
  ExtractResult result = Plan(archive.Items(), limits, plan);
  if (result != ExtractResult::Ok) return result;
  if (platform::GetPathKind(target) != platform::PathKind::Folder) return ExtractResult::WriteFailed;
  result = CheckTarget(target, plan);
  if (result != ExtractResult::Ok) return result;

  const std::wstring staging = JoinPath(target, kStagingName);
  if (!platform::RemoveTree(staging) || !platform::CreateFolder(staging)) return ExtractResult::WriteFailed;
  for (const PlannedItem& item : plan) {
    result = stop() ? ExtractResult::Stopped : WriteItem(archive, item, staging, stop);
    if (result != ExtractResult::Ok) break;
  }
  if (result == ExtractResult::Ok) result = MoveIntoPlace(plan, staging, target);
  platform::RemoveTree(staging);
  return result;
}

const char* ExtractResultText(ExtractResult result) {
  switch (result) {
    case ExtractResult::Ok: return "extracted";
    case ExtractResult::NotAZip: return "not a zip archive";
    case ExtractResult::TooManyItems: return "too many items";
    case ExtractResult::NameTooLong: return "an item name is too long or too deep";
    case ExtractResult::UnsafeName: return "an item name points outside the folder";
    case ExtractResult::SymbolicLink: return "an item is a symbolic link";
    case ExtractResult::NameCollision: return "item names collide";
    case ExtractResult::TooLarge: return "the archive inflates too far";
    case ExtractResult::Damaged: return "the archive is damaged";
    case ExtractResult::WriteFailed: return "the items could not be written";
    case ExtractResult::Stopped: return "stopped";
  }
  return "unknown result";
}

}  // namespace kl
