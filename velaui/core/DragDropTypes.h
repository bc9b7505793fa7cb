// The vocabulary of drag and drop between VelaUI windows and from other programs: result codes,
// data formats, storage media and drop effects, with the numbers the program's data and the
// classes below use (the values of the Windows drag-and-drop interfaces the library was built
// around, so that a format or effect read anywhere means the same).
//
//   CIDataObject      the data being dragged: a list of (format, medium) pairs
//   CEnumFormatEtc    walks the formats of a data object
//   CIDropSource      decides, from Escape and the mouse buttons, whether a drag goes on
//   CIDropTarget      a window that takes drops: picks a format, settles the effect, hands the
//                     data to OnDrop (PaintManager is one)
//   CDragSourceHelper the drag image
//   DoDragDrop        runs an in-program drag with the mouse (DragLoop.h)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kl::vela {

class Canvas;

using HRESULT = int32_t;
using DWORD = uint32_t;
using CLIPFORMAT = uint16_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069);
constexpr HRESULT DV_E_CLIPFORMAT = static_cast<HRESULT>(0x8004006A);
constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006B);
constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

// Clipboard formats.
constexpr CLIPFORMAT CF_BITMAP = 2;
constexpr CLIPFORMAT CF_UNICODETEXT = 13;
constexpr CLIPFORMAT CF_ENHMETAFILE = 14;
constexpr CLIPFORMAT CF_HDROP = 15;

// Aspects and media.
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_THUMBNAIL = 2;
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD TYMED_ISTORAGE = 8;
constexpr DWORD TYMED_GDI = 16;
constexpr DWORD TYMED_MFPICT = 32;
constexpr DWORD TYMED_ENHMF = 64;

constexpr DWORD DATADIR_GET = 1;
constexpr DWORD DATADIR_SET = 2;

// Drop effects.
constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;

// Key states of a drag are the mouse-message flags (MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL).

// What QueryInterface can be asked for.
enum class InterfaceId { Unknown, DataObject, DropSource, EnumFormatEtc, DropTarget };

// The reference count of the drag-and-drop objects: plain (they live on the UI thread), and the
// object deletes itself when Release reaches 0. A new object starts at 0.
class ComObject {
 public:
  virtual ~ComObject() = default;
  uint32_t AddRef() { return ++m_refs; }
  uint32_t Release() {
    const uint32_t left = m_refs ? --m_refs : 0;
    if (!left) delete this;
    return left;
  }

 private:
  uint32_t m_refs = 0;
};

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  DWORD dwAspect = DVASPECT_CONTENT;
  int32_t lindex = -1;
  DWORD tymed = TYMED_NULL;
};

// A medium: global memory (a byte block), a file name, or a bitmap. Copies of a medium share
// nothing unless the medium kind says so (see CIDataObject::CopyMedium).
struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  std::shared_ptr<std::vector<uint8_t>> hGlobal;
  std::wstring fileName;
  std::shared_ptr<Canvas> bitmap;
};

// The data a drop brings, as a window sees it.
struct DropInfo {
  int x = 0, y = 0;                  // client coordinates of the drop
  std::vector<std::wstring> files;   // absolute paths
  std::wstring text;
  std::shared_ptr<Canvas> bitmap;    // a dragged control's picture
};

// Global-memory layouts of the two text formats (wide characters, NUL-terminated):
//   CF_UNICODETEXT  the text
//   CF_HDROP        each path followed by NUL, then one more NUL
STGMEDIUM MakeTextMedium(const std::wstring& text);
std::wstring ReadTextMedium(const STGMEDIUM& medium);
STGMEDIUM MakeFileDropMedium(const std::vector<std::wstring>& files);
std::vector<std::wstring> ReadFileDropMedium(const STGMEDIUM& medium);

}  // namespace kl::vela
