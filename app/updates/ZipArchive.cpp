/*
 * Lists a zip's entries with minizip, then reads any one of them on demand. Open walks the central
 * directory once. For each entry it records the name, the sizes and whether it is a Unix symbolic
 * link in m_items, and its position in the handle, so ReadItem can seek straight to an entry by
 * index. Any failure during the walk clears both and drops the handle, which closes the file.
 */
#include "app/updates/ZipArchive.h"

#include <unzip.h>

#include <algorithm>

#include "base/Path.h"

namespace kl {

namespace {

// The "version made by" high byte of a zip written on Unix; its external attributes then
// carry the file mode in their upper 16 bits.
constexpr unsigned kHostUnix = 3;
constexpr unsigned long kModeTypeMask = 0170000;
constexpr unsigned long kModeSymbolicLink = 0120000;
constexpr unsigned kReadPiece = 64 * 1024;

}  // namespace

struct ZipArchive::Handle {
  unzFile file = nullptr;
  std::vector<unz64_file_pos> positions;
  ~Handle() {
    if (file) unzClose(file);
  }
};

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() = default;

ZipOpenResult ZipArchive::Open(const std::wstring& path) {
  m_items.clear();
  m_handle = std::make_unique<Handle>();
  const std::string native = NativePath(path);
  m_handle->file = unzOpen64(native.c_str());
  if (!m_handle->file) {
    m_handle.reset();
    return ZipOpenResult::NotAZip;
  }
  // One byte past the limit lets a name of exactly kMaxNameBytes fit; the reported name length is
  // checked against the limit separately.
  std::string name(kMaxNameBytes + 1, '\0');
  ZipOpenResult refused = ZipOpenResult::NotAZip;
  int step = unzGoToFirstFile(m_handle->file);
  while (step == UNZ_OK) {
    // Checked before reading an entry, so exactly kMaxItems entries are accepted and one more
    // refuses the archive.
    if (m_items.size() == kMaxItems) {
      refused = ZipOpenResult::TooManyItems;
      break;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_handle->file, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                nullptr, 0) != UNZ_OK)
      break;
    if (info.size_filename > kMaxNameBytes) {
      refused = ZipOpenResult::NameTooLong;
      break;
    }
    unz64_file_pos position{};
    if (unzGetFilePos64(m_handle->file, &position) != UNZ_OK) break;
    ZipItem item;
    item.name.assign(name.data(), std::min<size_t>(info.size_filename, name.size() - 1));
    item.name.resize(std::char_traits<char>::length(item.name.c_str()));  // a name ends at its first NUL
    item.compressedSize = info.compressed_size;
    item.size = info.uncompressed_size;
    // The mode type bits are read only for entries written on Unix; entries from any other host
    // are never taken for links.
    item.symbolicLink =
        (info.version >> 8) == kHostUnix && ((info.external_fa >> 16) & kModeTypeMask) == kModeSymbolicLink;
    m_items.push_back(std::move(item));
    m_handle->positions.push_back(position);
    step = unzGoToNextFile(m_handle->file);
  }
  // A break leaves step at UNZ_OK, so every stop short of the list's end refuses the archive, with
  // NotAZip for read errors.
  if (step != UNZ_END_OF_LIST_OF_FILE) {
    m_items.clear();
    m_handle.reset();
    return refused;
  }
  return ZipOpenResult::Ok;
}

bool ZipArchive::ReadItem(size_t index, const std::function<bool(std::string_view)>& sink) {
  if (!m_handle || index >= m_items.size()) return false;
  unzFile file = m_handle->file;
  if (unzGoToFilePos64(file, &m_handle->positions[index]) != UNZ_OK) return false;
  if (unzOpenCurrentFile(file) != UNZ_OK) return false;
  std::string piece(kReadPiece, '\0');
  bool ok = true;
  for (;;) {
    const int n = unzReadCurrentFile(file, piece.data(), kReadPiece);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // A sink returning false ends the read as a failure; the item is still closed.
    if (!sink(std::string_view(piece.data(), static_cast<size_t>(n)))) {
      ok = false;
      break;
    }
  }
  // Closing checks the CRC of an item read to its end.
  const int closed = unzCloseCurrentFile(file);
  return ok && closed == UNZ_OK;
}

}  // namespace kl
