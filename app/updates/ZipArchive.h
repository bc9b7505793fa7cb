// Reading a zip archive: the list of its items and the inflated bytes of one item. This class
// and its .cpp are the only code that knows minizip. It trusts nothing in the archive: the
// names and sizes are reported as stored, for the caller to judge.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kl {

struct ZipItem {
  std::string name;  // as stored (bytes, any separators)
  uint64_t compressedSize = 0;
  uint64_t size = 0;  // declared inflated size
  bool symbolicLink = false;  // made on Unix with the link file type
};

enum class ZipOpenResult { Ok, NotAZip, TooManyItems, NameTooLong };

class ZipArchive {
 public:
  // Archives with more items, or with a longer item name (in bytes), are refused whole: no
  // update package comes near either, and the list is held in memory.
  static constexpr size_t kMaxItems = 10000;
  static constexpr size_t kMaxNameBytes = 1024;

  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens the archive and reads its list of items; anything but Ok leaves no list.
  ZipOpenResult Open(const std::wstring& path);
  const std::vector<ZipItem>& Items() const { return m_items; }

  // Inflates item `index` and hands its bytes to `sink` piece by piece. Stops with false when
  // the sink returns false, when the data is damaged (inflate error, CRC mismatch) or when the
  // item cannot be read (encrypted, unknown method). True when every byte was delivered and
  // checked.
  bool ReadItem(size_t index, const std::function<bool(std::string_view)>& sink);

 private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
  std::vector<ZipItem> m_items;
};

}  // namespace kl
