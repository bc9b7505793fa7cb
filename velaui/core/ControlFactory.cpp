/*
 * Maps a control class name to a function that builds the control, using a fixed table of rows
 * searched by exact name. Each row says whether the class may be built in a dialog, in a panel, or
 * both, and how Construct passes the caller's title and two flags to its maker. Register can
 * replace the maker of a class already in the table but cannot add a name, and the new maker is
 * used by every later Construct in the process. Construct returns null for a name the table lacks,
 * for a null maker, or for a container the row does not allow.
 */
#include "velaui/core/ControlFactory.h"

#include <cwchar>

#include "velaui/controls/CCheckButton.h"
#include "velaui/controls/CColorButton.h"
#include "velaui/controls/CColorPalette.h"
#include "velaui/controls/CColorSelect.h"
#include "velaui/controls/CHelpButton.h"
#include "velaui/controls/CIconButton.h"
#include "velaui/controls/CImageButton.h"
#include "velaui/controls/CRadioButton.h"
#include "velaui/controls/CSliderPicture.h"
#include "velaui/controls/CSpinButton.h"
#include "velaui/controls/CSwitchButton.h"
#include "velaui/controls/CTextButton.h"
#include "velaui/controls/CTimerButton.h"
#include "velaui/controls/CirclePalette.h"
#include "velaui/controls/DListBox.h"
#include "velaui/controls/DownloadButton.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/controls/MListBox.h"
#include "velaui/controls/MPalette.h"
#include "velaui/controls/MProgress.h"
#include "velaui/controls/MSlider.h"
#include "velaui/controls/MSpinButton.h"
#include "velaui/controls/MTabCtrl.h"
#include "velaui/controls/MTabLayout.h"
#include "velaui/controls/UpgradeButton.h"
#include "velaui/core/CArea.h"
#include "velaui/core/CComboBoxList.h"
#include "velaui/core/CGifPicture.h"
#include "velaui/core/CPhotoFrame.h"
#include "velaui/core/MPicture.h"
#include "velaui/core/MenuItem.h"
#include "velaui/keyboard/BatteryCtrl.h"
#include "velaui/keyboard/CDeviceCtrl.h"
#include "velaui/keyboard/CRecordList.h"
#include "velaui/keyboard/KeyFuncControl.h"
#include "velaui/keyboard/KeyLayerButton.h"
#include "velaui/keyboard/KeyboardCtrl.h"
#include "velaui/keyboard/MLevelCtrl.h"
// text controls
#include "velaui/controls/CLogonEdit.h"
#include "velaui/controls/CTextArea.h"
#include "velaui/controls/MEdit.h"
#include "velaui/controls/MEditEx.h"
#include "velaui/controls/MRichEdit.h"
#include "velaui/controls/MText.h"

namespace kl::vela {

namespace {

enum class Shape { T, I, I1, O, X };

// One table row: IsListed checks dialog and panel against the container, and Register may
// overwrite maker at run time.
struct Row {
  const wchar_t* name;
  Shape shape;
  bool dialog;
  bool panel;
  ControlMaker maker;
};

// CArea's constructor takes no title, so the title argument is ignored.
MControl* MakeArea(MObject* parent, UINT id, CRect rect, const wchar_t*, int visible, int enabled) {
  return new CArea(parent, id, rect, visible, enabled);
}

MControl* MakeMenuItem(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled) {
  return new MenuItem(parent, id, rect, title, visible, enabled);
}

// Like MakeArea, the title is ignored, and this row's shape passes null for it anyway.
MControl* MakeComboBoxList(MObject* parent, UINT id, CRect rect, const wchar_t*, int visible, int enabled) {
  return new CComboBoxList(parent, id, rect, visible, enabled);
}

// Builds any control whose constructor takes (parent, id, rect, visible, enabled); the title
// argument is not used.
template <class T>
MControl* MakePicture(MObject* parent, UINT id, CRect rect, const wchar_t*, int visible, int enabled) {
  return new T(parent, id, rect, visible, enabled);
}

// Buttons and edits take (title, visible, enabled); the other controls fit MakePicture's
// (visible, enabled).
template <class T>
MControl* MakeTitled(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled) {
  return new T(parent, id, rect, title, visible, enabled);
}

// MText's constructor has no enabled flag, so the last argument is dropped; its row's shape passes
// 1 there anyway.
MControl* MakeText(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int) {
  return new MText(parent, id, rect, title, visible);
}

// Not const, because Register writes new makers into it. The rows with dialog false
// (KeyFuncControl through KeyLayerButton) can be built only in non-Dialog containers. The two rows
// with panel false (CComboBoxList and BatteryCtrl) can be built only in a Dialog container.
Row g_rows[] = {
    {L"CArea", Shape::I1, true, true, MakeArea},
    {L"MText", Shape::X, true, true, MakeText},
    {L"MPicture", Shape::I, true, true, MakePicture<MPicture>},
    {L"CPhotoFrame", Shape::I, true, true, MakePicture<CPhotoFrame>},
    {L"CSliderPicture", Shape::I, true, true, MakePicture<CSliderPicture>},
    {L"CGifPicture", Shape::I, true, true, MakePicture<CGifPicture>},
    {L"MProgress", Shape::I, true, true, MakePicture<MProgress>},
    {L"MSlider", Shape::I, true, true, MakePicture<MSlider>},
    {L"MLevelCtrl", Shape::I, true, true, MakePicture<MLevelCtrl>},
    {L"MButton", Shape::T, true, true, MakeTitled<MButton>},
    {L"CImageButton", Shape::T, true, true, MakeTitled<CImageButton>},
    {L"CTextButton", Shape::T, true, true, MakeTitled<CTextButton>},
    {L"CCheckButton", Shape::T, true, true, MakeTitled<CCheckButton>},
    {L"CRadioButton", Shape::T, true, true, MakeTitled<CRadioButton>},
    {L"CColorButton", Shape::I, true, true, MakePicture<CColorButton>},
    {L"MSpinButton", Shape::I, true, true, MakePicture<MSpinButton>},
    {L"CSpinButton", Shape::I, true, true, MakePicture<CSpinButton>},
    {L"CSwitchButton", Shape::I, true, true, MakePicture<CSwitchButton>},
    {L"CIconButton", Shape::T, true, true, MakeTitled<CIconButton>},
    {L"CTimerButton", Shape::T, true, true, MakeTitled<CTimerButton>},
    {L"CHelpButton", Shape::T, true, true, MakeTitled<CHelpButton>},
    {L"MEdit", Shape::T, true, true, MakeTitled<MEdit>},
    {L"MRichEdit", Shape::T, true, true, MakeTitled<MRichEdit>},
    {L"MEditEx", Shape::T, true, true, MakeTitled<MEditEx>},
    {L"MComboBox", Shape::I, true, true, MakePicture<MComboBox>},
    {L"MTabCtrl", Shape::I, true, true, MakePicture<MTabCtrl>},
    {L"MTabLayout", Shape::O, true, true, MakePicture<MTabLayout>},
    {L"MListBox", Shape::O, true, true, MakePicture<MListBox>},
    {L"MPalette", Shape::O, true, true, MakePicture<MPalette>},
    {L"CColorPalette", Shape::O, true, true, MakePicture<CColorPalette>},
    {L"CColorSelect", Shape::O, true, true, MakePicture<CColorSelect>},
    {L"CirclePalette", Shape::I1, true, true, MakePicture<CirclePalette>},
    {L"CComboBoxList", Shape::I1, true, false, MakeComboBoxList},
    {L"MenuItem", Shape::X, true, true, MakeMenuItem},
    {L"KeyboardCtrl", Shape::O, true, true, MakePicture<KeyboardCtrl>},
    {L"CDeviceCtrl", Shape::I1, true, true, MakePicture<CDeviceCtrl>},
    {L"BatteryCtrl", Shape::I1, true, false, MakePicture<BatteryCtrl>},
    {L"KeyFuncControl", Shape::O, false, true, MakePicture<KeyFuncControl>},
    {L"DListBox", Shape::O, false, true, MakePicture<DListBox>},
    {L"CRecordList", Shape::O, false, true, MakePicture<CRecordList>},
    {L"UpgradeButton", Shape::T, false, true, MakeTitled<UpgradeButton>},
    {L"DownloadButton", Shape::T, false, true, MakeTitled<DownloadButton>},
    {L"KeyLayerButton", Shape::T, false, true, MakeTitled<KeyLayerButton>},
    // text controls
    {L"CLogonEdit", Shape::T, true, true, MakeTitled<CLogonEdit>},
    {L"CTextArea", Shape::T, true, true, MakeTitled<CTextArea>},
};

// Linear scan with exact, case-sensitive comparison where the first match wins. Null and empty
// names match nothing, so Register and Construct reject them.
Row* FindRow(const wchar_t* name) {
  if (!name || !*name) return nullptr;
  for (Row& row : g_rows)
    if (std::wcscmp(row.name, name) == 0) return &row;
  return nullptr;
}

}  // namespace

// Only an existing row can be changed; an unknown name or a null maker returns false and leaves
// the table unchanged. Example: after Register(L"MButton", f), every later MButton comes from f,
// and it still gets the title because the row's shape stays T.
bool ControlFactory::Register(const wchar_t* className, ControlMaker maker) {
  Row* row = FindRow(className);
  if (!row || !maker) return false;
  row->maker = maker;
  return true;
}

// Any container other than Dialog is checked against the panel flag.
bool ControlFactory::IsListed(const wchar_t* className, ControlContainer container) {
  const Row* row = FindRow(className);
  return row && (container == ControlContainer::Dialog ? row->dialog : row->panel);
}

// Parameters a and b reach the maker as its visible and enabled arguments, but the row's shape may
// drop the title or replace b.
MControl* ControlFactory::Construct(ControlContainer container, MObject* parent, const wchar_t* className, UINT id,
                                    CRect rect, const wchar_t* title, int a, int b) {
  const Row* row = FindRow(className);
  if (!row || !row->maker || !IsListed(className, container)) return nullptr;
  switch (row->shape) {
    case Shape::T:
      return row->maker(parent, id, rect, title, a, b);
    case Shape::I:
      return row->maker(parent, id, rect, nullptr, a, b);
    case Shape::I1:
    case Shape::O:
      // Example: Construct(Dialog, p, L"MListBox", 5, r, L"x", 1, 0) reaches this line and calls
      // the maker with (p, 5, r, nullptr, 1, 1). The list box is therefore built enabled and
      // without a title, even though b is 0.
      return row->maker(parent, id, rect, nullptr, a, 1);
    case Shape::X:
      return row->maker(parent, id, rect, title, a, 1);
  }
  // Reached only if shape holds a value outside the enum.
  return nullptr;
}

}  // namespace kl::vela
