// Drag and drop: the data object, format enumerator, drop source and the effect rules of the
// drop target as tables; a drop from another program reaching the window as paths; a drag of a
// control's picture from one window to another with the mouse.
#include <gtest/gtest.h>

#include "tests/velaui/HeadlessFixture.h"
#include "velaui/core/CEnumFormatEtc.h"
#include "velaui/core/CIDataObject.h"
#include "velaui/core/CIDropSource.h"
#include "velaui/core/CIDropTarget.h"
#include "velaui/core/MDialog.h"

namespace kl::test {
namespace {

using namespace vela;

// Both formats ask for content in global memory and differ only in clipboard format, so a query
// for one against data holding the other tests the format check alone.
constexpr FORMATETC kText{CF_UNICODETEXT, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
constexpr FORMATETC kFiles{CF_HDROP, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

// A target that takes text and records what it got.
class TextTarget : public CIDropTarget {
 public:
  // Only text is registered, so data carrying just a file list is judged unacceptable on
  // DragEnter, as the end of the effect test checks.
  TextTarget() { AddSupportedFormat(kText); }
  std::vector<std::wstring> dropped;

 protected:
  // Keeps the text of each drop and reports it handled; the format, effect and point arguments are
  // not used.
  bool OnDrop(const FORMATETC*, STGMEDIUM& medium, DWORD*, CPoint) override {
    dropped.push_back(ReadTextMedium(medium));
    return true;
  }
};

// Holds one reference for the test's lifetime.
template <class T>
struct Held {
  // One reference is taken in the constructor and given back in the destructor, so p stays usable
  // for the whole test and can be passed where a raw interface pointer is needed.
  T* p = new T();
  Held() { p->AddRef(); }
  ~Held() { p->Release(); }
  T* operator->() { return p; }
};

TEST(DragDropObjectsTest, QueryGetDataVerdicts) {
  Held<CIDataObject> empty;
  // An object with nothing stored answers the medium error, not the format error.
  EXPECT_EQ(empty->QueryGetData(&kText), DV_E_TYMED) << "nothing stored";
  Held<CIDataObject> data;
  STGMEDIUM m = MakeTextMedium(L"hi");
  ASSERT_EQ(data->SetData(&kText, &m, false), S_OK);
  struct Case {
    const char* name;
    FORMATETC query;
    HRESULT expected;
  };
  // Each row changes one field of the stored text format, so each error code is tied to the field
  // that differs: aspect, clipboard format, then medium.
  const Case cases[] = {
      {"stored format", kText, S_OK},
      {"thumbnail aspect", {CF_UNICODETEXT, DVASPECT_THUMBNAIL, -1, TYMED_HGLOBAL}, DV_E_DVASPECT},
      {"same medium, other format", kFiles, DV_E_CLIPFORMAT},
      {"other medium", {CF_UNICODETEXT, DVASPECT_CONTENT, -1, TYMED_FILE}, DV_E_TYMED},
  };
  for (const Case& k : cases) EXPECT_EQ(data->QueryGetData(&k.query), k.expected) << k.name;
  EXPECT_EQ(data->QueryGetData(nullptr), E_INVALIDARG);
}

TEST(DragDropObjectsTest, GetDataHandsOutAnIndependentCopy) {
  Held<CIDataObject> data;
  STGMEDIUM m = MakeTextMedium(L"hello");
  data->SetData(&kText, &m, false);
  m.hGlobal->assign(m.hGlobal->size(), 0);  // the caller's block is not the stored one
  STGMEDIUM out;
  ASSERT_EQ(data->GetData(&kText, &out), S_OK);
  EXPECT_EQ(ReadTextMedium(out), L"hello");
  // Spoiling the copy that GetData handed out must not reach the stored block either, as the
  // second read of "hello" shows.
  out.hGlobal->assign(out.hGlobal->size(), 0);
  STGMEDIUM again;
  data->GetData(&kText, &again);
  EXPECT_EQ(ReadTextMedium(again), L"hello");
  // A format that was never set fails with the general format error rather than one of
  // QueryGetData's finer codes.
  EXPECT_EQ(data->GetData(&kFiles, &out), DV_E_FORMATETC);
  // File lists survive the trip, including names with spaces.
  STGMEDIUM files = MakeFileDropMedium({L"/tmp/a b.png", L"/tmp/c"});
  EXPECT_EQ(ReadFileDropMedium(files), (std::vector<std::wstring>{L"/tmp/a b.png", L"/tmp/c"}));
}

TEST(DragDropObjectsTest, EnumeratorNextSkipCloneAndReset) {
  Held<CIDataObject> data;
  STGMEDIUM a = MakeTextMedium(L"a");
  STGMEDIUM b = MakeFileDropMedium({L"/x"});
  // The formats are stored in this order, so the enumerator yields text first and the file list
  // second.
  data->SetData(&kText, &a, true);
  data->SetData(&kFiles, &b, true);
  CEnumFormatEtc* e = nullptr;
  // Only the get direction can be enumerated.
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_SET, &e), E_NOTIMPL);
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC out[3] = {};
  // Asking for two with no fetched counter fails before copying, leaving out[0] zeroed and the
  // position unmoved, so the next call still returns the text format.
  EXPECT_EQ(e->Next(2, out, nullptr), S_FALSE) << "more than one needs a fetched counter";
  EXPECT_EQ(out[0].cfFormat, 0) << "and copies nothing";
  uint32_t fetched = 9;
  EXPECT_EQ(e->Next(1, out, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(out[0].cfFormat, CF_UNICODETEXT);
  CEnumFormatEtc* copy = nullptr;
  // The clone starts at the original's position, one past the text format, so a request for three
  // yields only the file list, with fetched set to 1.
  ASSERT_EQ(e->Clone(&copy), S_OK);
  EXPECT_EQ(copy->Next(3, out, &fetched), S_FALSE) << "only one was left";
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(out[0].cfFormat, CF_HDROP);
  // The clone's reads leave the original just after its first entry; a skip that runs to the end
  // returns S_FALSE, while after Reset the same skip succeeds.
  EXPECT_EQ(e->Skip(1), S_FALSE) << "skipping to the end does not move";
  e->Reset();
  EXPECT_EQ(e->Skip(1), S_OK);
  copy->Release();
  e->Release();
}

TEST(DragDropObjectsTest, DropSourceEndsOnReleaseAndCancelsOnEscape) {
  struct Case {
    bool escape;
    DWORD keys;
    HRESULT expected;
  };
  // The drag goes on while either mouse button is held. With neither held it drops, whatever other
  // keys are down, and escape cancels even with a button held.
  const Case cases[] = {
      {false, MK_LBUTTON, S_OK},
      {false, MK_RBUTTON, S_OK},
      {false, 0, DRAGDROP_S_DROP},
      {false, MK_SHIFT, DRAGDROP_S_DROP},
      {true, MK_LBUTTON, DRAGDROP_S_CANCEL},
  };
  for (const Case& k : cases) {
    Held<CIDropSource> source;
    EXPECT_EQ(source->QueryContinueDrag(k.escape, k.keys), k.expected) << k.escape << " " << k.keys;
    // Only a drop verdict marks the source as dropped; a cancel does not.
    EXPECT_EQ(source->IsDropped(), k.expected == DRAGDROP_S_DROP);
  }
}

TEST(DragDropObjectsTest, TheEffectFollowsTheKeysAndWhatTheSourceAllows) {
  struct Case {
    DWORD keys, allowed, expected;
  };
  // With no modifier the first allowed of copy, move and link is chosen. Control asks for copy,
  // Shift for move and both for link, and a requested effect the source does not allow gives none
  // rather than another effect.
  const Case cases[] = {
      {0, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
      {0, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE},
      {0, DROPEFFECT_LINK, DROPEFFECT_LINK},
      {MK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
      {MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_NONE},
      {MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
      {MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_LINK},
      {0, DROPEFFECT_NONE, DROPEFFECT_NONE},
  };
  Held<CIDataObject> data;
  STGMEDIUM m = MakeTextMedium(L"t");
  data->SetData(&kText, &m, true);
  for (const Case& k : cases) {
    // A fresh target for each row, so dropped counts only this case.
    TextTarget target;
    DWORD effect = k.allowed;
    target.DragEnter(data.p, k.keys, {}, &effect);
    EXPECT_EQ(effect, k.expected) << k.keys << " " << k.allowed;
    // DragEnter overwrote effect, so it is reset to the allowed set before Drop.
    effect = k.allowed;
    target.Drop(data.p, k.keys, {}, &effect);
    EXPECT_EQ(target.dropped.size(), k.expected ? 1u : 0u) << "only a settled effect drops";
  }
  // Data without a supported format is not acceptable.
  Held<CIDataObject> files;
  STGMEDIUM f = MakeFileDropMedium({L"/x"});
  files->SetData(&kFiles, &f, true);
  TextTarget target;
  DWORD effect = DROPEFFECT_COPY;
  target.DragEnter(files.p, 0, {}, &effect);
  EXPECT_FALSE(target.IsAcceptable());
  EXPECT_EQ(effect, DROPEFFECT_NONE);
}

class DropDialog : public MDialog {
 public:
  bool OnDropData(const DropInfo& drop) override {
    drops.push_back(drop);
    return true;
  }
  std::vector<DropInfo> drops;
};

class WindowDropTest : public HeadlessTest {};

TEST_F(WindowDropTest, FilesFromAnotherProgramArriveAsPathsAtTheClientPoint) {
  DropDialog dlg;
  ASSERT_NE(dlg.Create(0, L"Drop", WS_VISIBLE, 0, CRect(100, 100, 400, 300)), 0u);
  m_ws.PumpMessages();
  // The client area starts at (100, 100), so the screen point (150, 160) arrives as client (50,
  // 60); this drop carries one path and empty text.
  ASSERT_TRUE(m_ws.Drop(CPoint(150, 160), {L"/home/u/pic one.png"}, L""));
  ASSERT_EQ(dlg.drops.size(), 1u);
  EXPECT_EQ(dlg.drops[0].files, std::vector<std::wstring>{L"/home/u/pic one.png"});
  EXPECT_EQ(dlg.drops[0].x, 50);
  EXPECT_EQ(dlg.drops[0].y, 60);
  // A drop with no paths and only text fills the text field instead.
  ASSERT_TRUE(m_ws.Drop(CPoint(150, 160), {}, L"plain words"));
  EXPECT_EQ(dlg.drops.back().text, L"plain words");
  dlg.DestroyWindow();
}

TEST_F(WindowDropTest, DraggingAControlWithTheMouseDropsItsPictureOnAnotherWindow) {
  DropDialog from, to;
  ASSERT_NE(from.Create(0, L"From", WS_VISIBLE, 0, CRect(0, 0, 200, 200)), 0u);
  ASSERT_NE(to.Create(0, L"To", WS_VISIBLE, 0, CRect(300, 0, 500, 200)), 0u);
  // The control spans 20 to 80, so its picture is 60 wide and the press at (40, 40) lands on it;
  // SetDragDrop turns dragging on for it.
  auto* control = new RecordingControl(&from, 7, CRect(20, 20, 80, 80), nullptr);
  control->fill = 0xFF20C040;
  control->SetDragDrop(1);
  from.GetPaintManager().AddControl(control, 1);
  m_ws.ActivateWindow(from.GetSafeHwnd());
  m_ws.PumpMessages();
  m_ws.MouseMove(CPoint(40, 40));
  m_ws.MouseButton(WM_LBUTTONDOWN, CPoint(40, 40), true);
  // The release happens while the drag runs.
  m_ws.PostTask([&] { m_ws.MouseButton(WM_LBUTTONDOWN, CPoint(350, 50), false); });
  // The release was queued first so that it fires while the drag started by this move is running,
  // over the target window at screen (350, 50).
  m_ws.MouseMove(CPoint(60, 60));
  // By the time the move returns, the drop is done. The target, whose client area starts at (300,
  // 0), gets it at client x 50, and the source window gets nothing.
  ASSERT_EQ(to.drops.size(), 1u);
  EXPECT_TRUE(from.drops.empty());
  ASSERT_NE(to.drops[0].bitmap, nullptr);
  EXPECT_EQ(to.drops[0].bitmap->Width(), 60);
  // Pixel (30, 30) of the picture, well inside it, carries the control's fill colour.
  EXPECT_EQ(to.drops[0].bitmap->PixelAt(30, 30), 0xFF20C040u);
  EXPECT_EQ(to.drops[0].x, 50);
  from.DestroyWindow();
  to.DestroyWindow();
}

}  // namespace
}  // namespace kl::test
