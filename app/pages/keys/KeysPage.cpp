#include "app/pages/keys/KeysPage.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/LanguageTexts.h"
#include "app/keys/KeyCatalog.h"
#include "app/keys/ProfileFile.h"
#include "app/pages/keys/CustomKeyDlg.h"
#include "platform/WindowSystem.h"
#include "velaui/controls/CImageButton.h"
#include "velaui/controls/CScrollVertical.h"
#include "velaui/controls/DListBox.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MPanel.h"
#include "velaui/core/CArea.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/MenuWnd.h"
#include "velaui/core/Notify.h"
#include "velaui/keyboard/KeyFuncControl.h"
#include "velaui/keyboard/KeyLayerButton.h"
#include "velaui/keyboard/KeyboardCtrl.h"

namespace kl {

namespace {

using namespace vela;

constexpr int kAnswerYes = 1;
constexpr int kMaxLayerAssignments = 200;

constexpr int kTextDefault = 201;
constexpr int kTextMacro = 206;
constexpr int kTextShortcut = 209;
constexpr int kTextKeyFunction = 205;
constexpr int kTextFnLocked = 260;
constexpr int kTextDeleteQuestion = 290;
constexpr int kTextDeleteTitle = 291;
constexpr int kTextProfileLimit = 295;
constexpr int kTextRenameTitle = 33;
constexpr int kTextInvalidName = 330;
constexpr int kTextResetQuestion = 165;
constexpr int kTextResetTitle = 166;
constexpr int kTextCustomLimit = 363;
constexpr int kTextCustomLimitTitle = 364;
constexpr int kTextFixedKey = 365;
constexpr int kTextFixedKeyTitle = 366;
constexpr int kTextPaletteLimit = 367;
constexpr int kTextPaletteLimitTitle = 368;
constexpr int kTextExportNoProfile = 1471;
constexpr int kTextExportNoProfileTitle = 1472;
constexpr int kTextExportFailed = 1474;
constexpr int kTextImport = 26;
constexpr int kTextExport = 27;
constexpr int kButtonTexts[] = {28, 30, 29, 26, 27};  // controls 60..64
constexpr const wchar_t* kButtonImages[] = {L"imgbtn_add.png", L"imgbtn_del.png", L"imgbtn_edit.png", L"imgbtn_import.png", L"imgbtn_export.png"};
constexpr int kLayerTexts[] = {296, 297};
constexpr int kFnTexts[] = {298, 299};
constexpr wchar_t kLayerActive[] = L"img_btn_layer_p.png";
constexpr wchar_t kLayerInactive[] = L"img_btn_layer_n.png";
// Palette media items and the texts describing them.
constexpr std::pair<int, int> kPaletteDescriptions[] = {
    {249, 252}, {242, 270}, {240, 271}, {232, 272}, {238, 230}, {236, 231}, {237, 232}, {239, 233}, {234, 234},
    {233, 235}, {235, 236}, {241, 273}, {246, 274}, {245, 275}, {243, 276}, {244, 277}, {248, 278}, {247, 279}};
// Palette items numbered 500 and up carry their own assignment type.
constexpr int kFirstPaletteOnlyItem = 500;

constexpr COLORREF kPanelFill = 0x1C1814;  // BGR
constexpr ARGB kPanelFrame = 0xFF343B47;
constexpr COLORREF kListFill = 0x271E1C;  // BGR of 0x1C1E27, as the macro page's lists
constexpr int kPanelTransparency = 25;
constexpr int kIconButtonSize = 36;
constexpr int kMenuWidth = 180;
constexpr int kStateFrames = 4;    // normal, hover, pressed, disabled
constexpr int kRowIconFrames = 2;  // the profile rows' circle: plain, current
constexpr int kProfileRowHeight = 28;


}  // namespace

KeysPage::KeysPage(PageHost& host, KeyUploader& uploader)
    : m_host(host), m_uploader(uploader), m_device(host.Devices()), m_profiles(host.Store(), m_device) {}

KeysPage::~KeysPage() = default;

// The page area: the keyboard view across the top, under it the profile panel on the left
// (buttons, list, layer and Fn switch) and the palette on the right.
void KeysPage::Build(MControl* layout) {
  auto& panel = static_cast<MPanel&>(*layout);
  const CRect page = layout->GetRect();
  const KeyboardLayout& board = m_host.Layout();
  constexpr int kMargin = 16;
  constexpr int kKeyboardTop = 8;
  constexpr int kPictureHeight = 355;
  const int pictureHeight = board.hasPicture ? board.pictureHeight : kPictureHeight;

  if (auto* area = static_cast<CArea*>(panel.CreateArea(L"CArea", kArea, CRect(page.left + kMargin, page.top + kKeyboardTop + pictureHeight + 4, page.right - kMargin, page.bottom - 6), nullptr, 1, 1))) {
    area->SetTransparent(kPanelTransparency, kPanelTransparency, kPanelFill);
    area->SetFrame(1, kPanelFrame);
  }
  m_keys = static_cast<KeyboardCtrl*>(panel.CreateControl(L"KeyboardCtrl", kKeyView, CRect(page.left, page.top + kKeyboardTop, page.right, page.top + kKeyboardTop + pictureHeight), nullptr, 1, 1));
  m_keys->SetKeyboardCtrlMode(KeyboardCtrl::ModeCustom);
  m_keys->EnableKBTips(true);

  // The palette takes the width its items need at the right; the profile panel the rest.
  const int top = page.top + kKeyboardTop + pictureHeight + 14;
  m_palette = static_cast<KeyFuncControl*>(panel.CreateControl(L"KeyFuncControl", kPalette, CRect(), nullptr, 1, 1));
  m_palette->SetImage(L"img_customkey.png", kStateFrames);
  m_palette->InitItemInfo();
  int paletteWidth = 0;
  for (const KeyFuncItem& item : m_palette->GetItems()) paletteWidth = std::max(paletteWidth, static_cast<int>(item.rect.right));
  const int paletteRight = page.right - kMargin - 8;
  const int paletteLeft = paletteRight - paletteWidth;
  m_palette->SetRect(CRect(paletteLeft, top - 4, paletteRight, page.bottom - 10));

  const int left = page.left + kMargin + 12;
  const int panelWidth = paletteLeft - 20 - left;
  for (size_t i = 0; i < std::size(m_buttons); ++i) {
    const int x = left + static_cast<int>(i) * (kIconButtonSize + 10);
    m_buttons[i] = static_cast<MButton*>(panel.CreateControl(L"CImageButton", kAddButton + static_cast<UINT>(i), CRect(x, top, x + kIconButtonSize, top + kIconButtonSize), L"", 1, 1));
    m_buttons[i]->SetImage(kButtonImages[i], kStateFrames);
  }
  // Whole rows inside the 1-pixel frame: a row cut in half at the bottom reads as a fault.
  constexpr int kVisibleProfiles = 4;
  constexpr int kListHeight = kVisibleProfiles * kProfileRowHeight + 2;
  const int listTop = top + kIconButtonSize + 6;
  if (auto* listArea = static_cast<CArea*>(panel.CreateArea(L"CArea", kListArea, CRect(left, listTop, left + panelWidth, listTop + kListHeight), nullptr, 1, 1))) {
    // Opaque, or the area blends its default white over the page and the list shows grey.
    listArea->SetTransparent(0, 0, kListFill);
    listArea->SetFrame(1, kPanelFrame);
  }
  m_list = static_cast<DListBox*>(panel.CreateControl(L"DListBox", kProfileList, CRect(left + 1, listTop + 1, left + panelWidth - 1, listTop + kListHeight - 1), nullptr, 1, 1));
  m_list->SetEditImage(L"img_edit.png", kStateFrames);
  m_list->SetImage(L"icon//icon_circle.png", kRowIconFrames);
  m_list->SetItemHeight(kProfileRowHeight);
  m_list->EnableShowEdit(1);

  constexpr int kSmallButtonHeight = 30;
  const int half = panelWidth / 2 - 3;
  const int layerTop = listTop + kListHeight + 8;
  for (int i = 0; i < 2; ++i) {
    const int x = left + i * (half + 6);
    m_layerButtons[i] = static_cast<MButton*>(panel.CreateControl(L"MButton", kBaseLayerButton + static_cast<UINT>(i), CRect(x, layerTop, x + half, layerTop + kSmallButtonHeight), L"", 1, 1));
    m_fnButtons[i] = static_cast<KeyLayerButton*>(panel.CreateControl(L"KeyLayerButton", kFnOffButton + static_cast<UINT>(i), CRect(x, layerTop + kSmallButtonHeight + 6, x + half, layerTop + 2 * kSmallButtonHeight + 6), L"", 1, 1));
    m_fnButtons[i]->SetGroupName(L"fnswitch");
  }

  ApplyLanguageTexts();
  Reload();
}

void KeysPage::ApplyLanguageTexts() {
  for (size_t i = 0; i < std::size(m_buttons); ++i) m_buttons[i]->SetTooltip(GetText(kTextSection, kButtonTexts[i]).c_str());
  for (int i = 0; i < 2; ++i) {
    m_layerButtons[i]->SetTitle(GetText(kTextSection, kLayerTexts[i]).c_str());
    m_fnButtons[i]->SetTitle(GetText(kTextSection, kFnTexts[i]).c_str());
  }
  for (const auto& [item, text] : kPaletteDescriptions) m_palette->SetItemDesc(item, GetText(kTextSection, text));
  // Default profile names follow the language; tips carry language texts too.
  if (!m_profiles.Rows().empty()) {
    m_profiles.LoadProfileList();
    FillProfileList();
    RefreshKeyView();
  }
}

void KeysPage::Reload() {
  LoadKeys();
  m_profiles.LoadProfileList();
  // A key upload after a reload (the 100 series' resend after a factory restore) sends the
  // profile the page now shows, not the one of the page's last own upload.
  TakeUploadTarget();
  FillProfileList();
  ShowLayer();
  ShowFnSwitch();
  RefreshKeyView();
}

void KeysPage::LoadKeys() {
  const KeyboardLayout& board = m_host.Layout();
  m_keys->ClearItem();
  if (board.hasPicture) {
    m_keys->SetKeyboardImage(board.pictureImage);
    m_keys->SetWidthAndHeight(board.pictureWidth, board.pictureHeight);
  }
  for (const KeyItem& key : board.keys) m_keys->AddKeyItem(key.name.c_str(), key.name.c_str(), static_cast<DWORD>(key.code), key.rect, key.icon);
}

void KeysPage::FillProfileList() {
  m_list->DeleteAllItems();
  for (const Profiles::Row& row : m_profiles.Rows()) m_list->AddString(row.text.c_str(), row.profile, 0);
  m_list->SetCurSel(m_profiles.SelectedRow());
  ScrollToSelectedProfile();
  m_keys->SetEnabled(m_profiles.SelectedRow() >= 0 ? 1 : 0);
  m_list->UpdateControl();
}

// The current profile's row is in view: a new or imported profile is the last row, and the
// profile restored at start may lie anywhere in a long list.
void KeysPage::ScrollToSelectedProfile() {
  const int row = m_list->GetCurSel();
  const int rowHeight = m_list->GetItemHeight();
  const int content = m_list->GetItemCount() * rowHeight;
  const int view = m_list->GetRect().Height();
  if (row < 0 || content <= view) return;
  const int offset = std::max(0, (row + 1) * rowHeight - view);  // the row's bottom at the view's
  // The list shows the offset (content - view) * position / content for a bar position
  // 0..content; the position is rounded up so that the whole row shows.
  const int position = (offset * content + content - view - 1) / (content - view);
  m_list->GetScrollVertical()->SetScrollCurrentPos(position);
}

void KeysPage::ShowLayer() {
  const int layer = m_profiles.CurrentLayer();
  for (int i = 0; i < 2; ++i) m_layerButtons[i]->SetImage(i == layer ? kLayerActive : kLayerInactive, kStateFrames);
}

void KeysPage::ShowFnSwitch() {
  const int state = m_profiles.FnSwitch();
  m_fnButtons[state ? 1 : 0]->SetControlCheck(true);
  m_fnButtons[state ? 0 : 1]->SetControlCheck(false);
}

void KeysPage::RefreshKeyView() {
  m_palette->SetItemCheckByItemData(0, 0, 0);
  m_keys->ResetAllItemCheck();
  m_keys->ResetTipKey();
  std::vector<KeyAssignmentRecord> list;
  m_host.Store().ListLayerAssignments(m_profiles.CurrentProfile(), m_profiles.CurrentLayer(), list);
  for (const KeyAssignmentRecord& assignment : list) {
    m_keys->SetKeyCheck(static_cast<DWORD>(assignment.keyCode), true);
    SetKeyTip(assignment);
  }
  // On the Fn layer the keys the layout locks are framed red.
  const bool fnLayer = m_profiles.CurrentLayer() == 1;
  for (KEY_INFO* key : m_keys->GetKeyItems()) key->marked = fnLayer && m_host.Layout().fnLockedKeys.contains(static_cast<int>(key->keyValue));
  m_keys->UpdateControl();
}

void KeysPage::SetKeyTip(const KeyAssignmentRecord& assignment) {
  const int tip = KeyTipTextId(assignment.macroType);
  if (tip == 0) return;
  m_keys->SetTipKey(static_cast<DWORD>(assignment.keyCode), GetText(kTextSection, tip), assignment.macroType == kAssignDisabled ? L"" : AssignmentText(assignment));
}

void KeysPage::TakeUploadTarget() {
  m_uploadProfile = m_profiles.CurrentProfile();
  m_uploadLayer = m_profiles.CurrentLayer();
  m_uploadDeviceType = m_host.DeviceType();
}

void KeysPage::QueueUpload(int task) {
  TakeUploadTarget();
  m_host.QueueTask(task, true);
}

// A profile change: the whole profile goes to the keyboard.
void KeysPage::QueueKeyUpload() { QueueUpload(kTaskKeyUpload); }

bool KeysPage::RunTask(int task) {
  if (task == kTaskSyncPages) {
    // A keyboard just connected, before the page reads the store again: a 200-series keyboard
    // is the authority on its slots, and assignments it holds in none leave the store. The
    // store, not the page, tells which profile and layer are current (the page belongs to the
    // window thread); each of the page's changes writes both there at once.
    DataStore& store = m_host.Store();
    m_uploader.SyncKeySlots(UploadTarget{m_host.DeviceType(), store.CurrentProfile(), StoredLayer(store)});
    return true;
  }
  const UploadTarget target{m_uploadDeviceType, m_uploadProfile, m_uploadLayer};
  if (task == kTaskKeyUpload) {
    m_uploader.UploadKeyAssignments(target);
    return true;
  }
  if (task == kTaskProfileUpload) {
    m_uploader.UploadProfile300(target);
    return true;
  }
  return false;
}

bool KeysPage::OnMessage(UINT controlId, UINT code, WPARAM param, LPARAM lParam) {
  const bool clicked = code == NotifyClick;
  switch (controlId) {
    case kAddButton: if (clicked) AddProfile(); return true;
    case kDeleteButton: if (clicked) DeleteProfile(); return true;
    case kRenameButton:
      if (clicked && m_list->ShowEdit()) m_list->UpdateControl();
      return true;
    case kImportButton: if (clicked) ImportProfile(); return true;
    case kExportButton: if (clicked) ExportProfile(); return true;
    case kProfileList:
      if (clicked && static_cast<int>(param) != m_profiles.SelectedRow()) SelectProfile(static_cast<int>(param));
      else if (code == NotifyEditEnd) FinishRename(static_cast<int>(lParam));
      return true;
    case kBaseLayerButton: if (clicked) SelectLayer(0); return true;
    case kFnLayerButton: if (clicked) SelectLayer(1); return true;
    case kFnOffButton: if (clicked || code == NotifyCheck) SetFnSwitch(0); return true;
    case kFnOnButton: if (clicked || code == NotifyCheck) SetFnSwitch(1); return true;
    case kKeyView:
      // The view has selected the key (or none) already.
      if (clicked) ShowKeyFunction();
      else if (code == NotifyRightClick) OpenKeyMenu();
      return true;
    case kPalette: if (code == NotifyPress) ApplyPaletteFunction(); return true;
    default: return false;
  }
}

bool KeysPage::OnWindowMessage(UINT msg, WPARAM, LPARAM lParam) {
  if (msg != kMsgKeyMenu) return false;
  KeyMenuCommand(static_cast<int>(lParam));
  return true;
}

// ---- profiles ----

void KeysPage::SelectProfile(int row) {
  if (!m_profiles.SelectProfile(row)) {
    m_keys->SetEnabled(0);
    return;
  }
  m_keys->SetEnabled(1);
  RefreshKeyView();
  QueueKeyUpload();
}

void KeysPage::AddProfile() {
  switch (m_profiles.AddProfile()) {
    case Profiles::AddResult::LimitReached: m_host.ShowMessage(kTextProfileLimit, kTextProfile, kMessageOk); return;
    case Profiles::AddResult::StoreFailed: return;
    case Profiles::AddResult::Added: break;
  }
  FillProfileList();
  RefreshKeyView();
  QueueKeyUpload();
}

void KeysPage::DeleteProfile() {
  if (m_profiles.Rows().size() <= 1 || m_profiles.SelectedRow() < 0) return;
  if (m_host.ShowMessage(kTextDeleteQuestion, kTextDeleteTitle, kMessageYesNo) != kAnswerYes) return;
  if (!m_profiles.DeleteProfile()) return;
  FillProfileList();
  RefreshKeyView();
  QueueKeyUpload();
}

void KeysPage::FinishRename(int row) {
  if (row < 0 || row >= m_list->GetItemCount()) return;
  // Blanks alone would show as a row without a name: they count as no name.
  std::wstring text = m_list->GetItemText(row);
  if (text.find_first_not_of(L" \t") == std::wstring::npos) text.clear();
  const NameCheck check = m_profiles.RenameProfile(row, text);
  // The row shows what the store holds now: after a refusal the old name is back before the
  // message tells why, so a refused word is not left on screen behind it.
  m_list->ModifyItemString(row, m_profiles.Rows()[static_cast<size_t>(row)].text.c_str());
  m_list->UpdateControl();
  if (check == NameCheck::ForbiddenWord || check == NameCheck::Empty) m_host.ShowMessage(kTextInvalidName, kTextRenameTitle, kMessageOk);
}

void KeysPage::ImportProfile() {
  FileRequest request;
  request.title = GetText(kTextSection, kTextImport);
  request.patternName = L"Custom Key (*.xml)";
  request.pattern = L"*.xml";
  std::wstring path;
  if (!m_host.ChooseFile(request, path)) return;
  const ProfileImport result = m_profiles.ImportProfile(path);
  if (result.status != ImportStatus::Imported) {
    // The store is as it was; the user learns why nothing was added.
    m_host.ShowMessage(ImportRefusalText(result.status), kTextImport, kMessageOk);
    return;
  }
  FillProfileList();
  RefreshKeyView();
  QueueUpload(kTaskProfileUpload);
}

void KeysPage::ExportProfile() {
  const int row = m_profiles.SelectedRow();
  if (row < 0) {
    m_host.ShowMessage(kTextExportNoProfile, kTextExportNoProfileTitle, kMessageOk);
    return;
  }
  FileRequest request;
  request.save = true;
  request.title = GetText(kTextSection, kTextExport);
  request.patternName = L"Profile (*.xml)";
  request.pattern = L"*.xml";
  // A file name holds no folder separator: "WASD/Arrows" is proposed as "WASD-Arrows.xml"
  // (taken as it is, the name would point into a folder that is not there and the save fail).
  std::wstring name = m_profiles.Rows()[static_cast<size_t>(row)].text;
  std::replace(name.begin(), name.end(), L'/', L'-');
  request.suggestedName = name + L".xml";
  std::wstring path;
  if (!m_host.ChooseFile(request, path)) return;
  if (!m_profiles.ExportProfile(row, path)) m_host.ShowMessage(kTextExportFailed, kTextExport, kMessageOk);
}

void KeysPage::ResetProfileKeys() {
  if (m_host.ShowMessage(kTextResetQuestion, kTextResetTitle, kMessageYesNo) != kAnswerYes) return;
  if (!m_profiles.ResetProfileKeys()) return;
  RefreshKeyView();
  QueueKeyUpload();
}

void KeysPage::SelectLayer(int layer) {
  m_profiles.SelectLayer(layer);
  ShowLayer();
  RefreshKeyView();
}

void KeysPage::SetFnSwitch(int state) {
  m_profiles.SetFnSwitch(state);
  ShowFnSwitch();
}

// ---- keys ----

// The view owns the selection: whatever clears it there (a refresh, a reload, new keys) leaves
// the page no key to assign to, with no second copy to forget.
int KeysPage::SelectedKey() const {
  const auto key = static_cast<int>(m_keys->GetSelectKeyValue());
  return key > 0 ? key : 0;
}

// The palette highlights the selected key's function from the palette, if it has one; after a
// refused palette click it no longer shows the item pressed, as if it had been assigned.
void KeysPage::ShowKeyFunction() {
  m_palette->SetItemCheckByItemData(0, 0, 0);
  const int key = SelectedKey();
  if (key == 0) return;
  KeyAssignmentRecord assignment;
  if (m_host.Store().ReadKeyAssignment(m_profiles.CurrentProfile(), m_profiles.CurrentLayer(), key, assignment) &&
      assignment.macroType == kAssignKey)
    m_palette->SetItemCheckByItemData(assignment.macroValue, assignment.macroValue2, assignment.macroValue3);
}

// A refused key: the view no longer shows it selected, so a later palette click, which does
// nothing without a selected key, is not taken for a fault.
void KeysPage::DeselectKey() {
  m_keys->SetSelectItem(-1);
  ShowKeyFunction();
}

void KeysPage::OpenKeyMenu() {
  ShowKeyFunction();
  const int key = SelectedKey();
  if (key == 0) return;
  if (key == kKeyCodeFn || key == kKeyCodeKeypad0) {
    DeselectKey();
    m_host.ShowMessage(kTextFixedKey, kTextFixedKeyTitle, kMessageOk);
    return;
  }
  MDialog& window = m_host.Window();
  auto* menu = new MenuWnd(&window);
  if (!menu->Create(window.GetSafeHwnd(), platform::GetWindowSystem()->GetCursorPos(), kMsgKeyMenu, L"", 0, kMenuWidth)) {
    delete menu;
    return;
  }
  menu->AddMenu(GetText(kTextSection, kTextDefault), kMenuDefault);
  menu->AddMenu(GetText(kTextSection, kTextMacro), kMenuMacro);
  menu->AddMenu(GetText(kTextSection, kTextShortcut), kMenuShortcut);
  menu->AddMenu(GetText(kTextSection, kTextKeyDisabled), kMenuDisable);
  menu->SetMenuPoint();
  menu->ShowWindow(SW_SHOW);
}

bool KeysPage::RefuseLockedKey() {
  const int key = SelectedKey();
  if (m_profiles.CurrentLayer() != 1 || key == 0 || !m_host.Layout().fnLockedKeys.contains(key)) return false;
  DeselectKey();
  m_host.ShowMessage(kTextFnLocked, kTextKeyFunction, kMessageOk);
  return true;
}

int KeysPage::CountLayerAssignments(int typeA, int typeB) {
  std::vector<KeyAssignmentRecord> list;
  m_host.Store().ListLayerAssignments(m_profiles.CurrentProfile(), m_profiles.CurrentLayer(), list);
  int count = 0;
  for (const KeyAssignmentRecord& a : list) count += a.macroType == typeA || a.macroType == typeB ? 1 : 0;
  return count;
}

void KeysPage::KeyMenuCommand(int command) {
  if (RefuseLockedKey()) return;
  const int key = SelectedKey();
  if (key == 0) return;
  KeyAssignmentRecord record;
  switch (command) {
    case kMenuDefault:
      AssignKey(record);
      m_palette->SetItemCheckByItemData(0, 0, 0);
      return;
    case kMenuDisable:
      record.macroType = kAssignDisabled;
      record.macroValue = 1;
      record.macroDesc = GetText(kTextSection, kTextKeyDisabled);
      AssignKey(record);
      m_palette->SetItemCheckByItemData(0, 0, 0);
      return;
    case kMenuMacro:
    case kMenuShortcut: {
      if (CountLayerAssignments(kAssignMacro, kAssignShortcut) >= kMaxLayerAssignments) {
        m_host.ShowMessage(kTextCustomLimit, kTextCustomLimitTitle, kMessageOk);
        return;
      }
      if (!RunCustomKeyDialog(key, command == kMenuMacro ? kAssignMacro : kAssignShortcut)) return;
      RefreshKeyView();
      m_uploader.MarkSingleKey(key);
      QueueKeyUpload();
      return;
    }
    default: return;
  }
}

bool KeysPage::RunCustomKeyDialog(int keyCode, int mode) {
  MDialog& window = m_host.Window();
  CustomKeyDlg dialog(m_host, keyCode, m_profiles.CurrentProfile(), m_profiles.CurrentLayer(), mode);
  if (!dialog.Create(window.GetSafeHwnd(), L"CustomKeyDlg", WS_POPUP | WS_VISIBLE, 0, CRect(0, 0, CustomKeyDlg::kWidth, CustomKeyDlg::kHeight))) return false;
  dialog.CenterWindow(&window);
  dialog.ShowModal();
  return dialog.Applied();
}

void KeysPage::ApplyPaletteFunction() {
  // Nothing to assign to without a selected key.
  const int key = SelectedKey();
  if (key == 0) return;
  if (RefuseLockedKey()) return;
  if (key == kKeyCodeFn || key == kKeyCodeKeypad0) {
    ShowKeyFunction();
    m_host.ShowMessage(kTextFixedKey, kTextFixedKeyTitle, kMessageOk);
    return;
  }
  if (CountLayerAssignments(kAssignKey, kAssignPaletteItem) >= kMaxLayerAssignments) {
    ShowKeyFunction();
    m_host.ShowMessage(kTextPaletteLimit, kTextPaletteLimitTitle, kMessageOk);
    return;
  }
  int item = 0, value2 = 0, value3 = 0;
  std::wstring name;
  if (!m_palette->GetCurItemData(item, value2, value3, name) || item <= 0) return;
  KeyAssignmentRecord record;
  record.macroType = item < kFirstPaletteOnlyItem ? kAssignKey : kAssignPaletteItem;
  record.macroValue = item;
  record.macroValue2 = value2;
  record.macroValue3 = value3;
  record.macroDesc = name;
  AssignKey(record);
}

void KeysPage::AssignKey(KeyAssignmentRecord record) {
  record.profile = m_profiles.CurrentProfile();
  record.fnLayer = m_profiles.CurrentLayer();
  const int key = SelectedKey();
  record.keyCode = key;
  if (m_host.Store().SetKeyAssignment(record) <= 0) {
    // The key has its default function again: no check, no tip, and no longer selected.
    RefreshKeyView();
  } else {
    m_keys->SetKeyCheck(static_cast<DWORD>(key), true);
    SetKeyTip(record);
    if (record.macroType == kAssignKey || record.macroType == kAssignPaletteItem)
      m_palette->SetItemCheckByItemData(record.macroValue, record.macroValue2, record.macroValue3);
    m_keys->UpdateControl();
  }
  m_uploader.MarkSingleKey(key);
  QueueKeyUpload();
}

}  // namespace kl
