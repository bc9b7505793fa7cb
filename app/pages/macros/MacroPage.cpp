/*
 * Runs the macro page, which has three parts: the macro list, the selected macro's event list with
 * an editor, and the play settings. Every change is written to the store at once. Edits to the
 * events rewrite the whole list through SaveEvents, and play settings go through SavePlaySettings.
 * Recording hands ListEvents to a MacroRecorder inside a RecordingSession. The session's capture
 * posts each key to the window thread, and the keys are stored when EndRecording runs. Deleting a
 * macro passes the keys that lost it to the uploader and queues kTaskMacroKeysReset, which RunTask
 * carries out. Build must run first, because every control lookup returns null until a layout is
 * set.
 */
#include "app/pages/macros/MacroPage.h"

#include <algorithm>
#include <utility>

#include "app/LanguageTexts.h"
#include "app/keys/Profiles.h"
#include "app/macros/MacroFile.h"
#include "app/pages/macros/KeyNames.h"
#include "base/Parse.h"
#include "platform/WindowSystem.h"
#include "velaui/controls/CImageButton.h"
#include "velaui/controls/CRadioButton.h"
#include "velaui/controls/DListBox.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/controls/MEdit.h"
#include "velaui/controls/MPanel.h"
#include "velaui/controls/MText.h"
#include "velaui/core/CArea.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/MenuWnd.h"
#include "velaui/core/Notify.h"
#include "velaui/keyboard/CRecordList.h"

namespace kl {

using namespace vela;

namespace {

// Language texts of the page.
enum Text : int {
  // Each value is a text number looked up in kTextSection through Text(). The values are not
  // consecutive, so a new text needs a number of its own.
  kTextImport = 26,
  kTextExport = 27,
  kTextCopy = 31,
  kTextPaste = 32,
  kTextRename = 33,
  kTextListTitle = 300,
  kTextAction = 301,
  kTextPress = 302,
  kTextRelease = 303,
  kTextKey = 304,
  kTextMouse = 305,
  kTextDelay = 306,
  kTextMouseLeft = 307,
  kTextMouseRight = 308,
  kTextMouseMiddle = 309,
  kTextInsert = 310,
  kTextNew = 311,
  kTextDelete = 312,
  kTextPlayCount = 316,
  kTextDelayMeasured = 317,
  kTextDelayNone = 318,
  kTextDelayFixed = 319,
  kTextMs = 320,
  kTextRecord = 321,
  kTextStop = 322,
  kTextEvents = 323,
  kTextMoveUp = 325,
  kTextMoveDown = 326,
  kTextDeleteEvent = 327,
  kTextSave = 329,
  kTextEmptyName = 330,
  kTextHeadingKey = 335,
  kTextHeadingAction = 336,
  kTextHeadingDelay = 337,
  kTextMacroFull = 369,
  kTextMacroFullTitle = 370,
  kTextSelectToExport = 540,
  kTextExportTitle = 541,
  kTextForbiddenName = 621,
  kTextKeyboardHeld = 7301,
  kTextNoDisplay = 7302,
  kTextImportRefused = 7303,
  kTextExportFailed = 7304,
  kTextKeyFieldTip = 7305,
  kTextDeleteQuestion = 1480,  // names the macro (%s)
  kTextDeleteBoundKeys = 1481,  // names the profiles (%s)
  kTextDeleteTitle = 1482,
  kTextImportUnreadable = 1483,
  kTextImportTooBig = 1484,
  kTextImportNotSaved = 1485,
};

// The value ShowMessageText returns for "yes". DeleteMacro goes ahead only on this answer.
constexpr int kAnswerYes = 1;

// The window's control with this id is disabled together with the page's editing controls while a
// recording runs.
constexpr UINT kMainTabControl = 49;
constexpr UINT kPlayFrame = 191;
// The value the fixed-delay field shows when a macro uses another policy. It is also the fixed
// delay handed to the recorder under another policy.
constexpr int kDefaultFixedDelay = 10;
constexpr int kKeyFieldLimit = 60;
// Field limits are counted in characters: up to 4 digits for a delay and 2 for the play count.
constexpr int kDelayFieldLimit = 4;
constexpr int kPlayCountLimit = 2;
constexpr int kButtonFrames = 4;
constexpr int kButtonBorder = 8;
constexpr int kRadioFrames = 8;
constexpr int kListIconFrames = 2;
constexpr int kMenuWidth = 160;
constexpr ARGB kLabelColor = 0xFFC8CED6;
constexpr ARGB kTitleColor = 0xFF10A8FD;
constexpr ARGB kHeadingColor = 0xFF8A94A0;
constexpr COLORREF kFrameFill = 0x271E1C;  // BGR of 0x1C1E27
constexpr ARGB kFrameBorder = 0xFF343B47;

// Controls the page disables while recording (everything the user could edit with).
constexpr UINT kEditingControls[] = {
    kMacroList,  kEventAction, kEventKeyRadio, kEventMouseRadio, kEventDelayRadio, kEventKeyField,
    kEventDelayField, kEventMouseChoice, kEventInsert, kMacroNew, kMacroDelete, kMacroCopy, kMacroImport,
    kMacroExport, kMacroRename, kPlayCount, kDelayMeasuredRadio, kDelayNoneRadio, kDelayFixedRadio,
    kFixedDelayField, kEventTimeButton, kEventUp, kEventDown, kEventDelete, kEventList, kEventsSave,
};

// All of the page's texts come from a single language section.
std::wstring Text(int number) { return GetText(kTextSection, number); }

// Shift, Ctrl and Alt without a side are the left keys in a macro.
int SidedKey(int virtualKey) {
  // Any other code, an already sided one included, passes through unchanged.
  switch (virtualKey) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return virtualKey;
  }
}

// The event editor's key field: while it is being edited it takes no text; every key pressed
// is reported to the page (NotifyKeyDown, wParam = virtual key), which shows its name.
class KeyField : public MEdit {
 public:
  using MEdit::MEdit;
  // While the field is being edited, each key goes to the page as NotifyKeyDown. Returning 1 keeps
  // MEdit from handling it.
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override {
    if (!IsEditing()) return MEdit::OnControlKeyDown(vk, repeat, modifier);
    SendMessageW(NotifyKeyDown, vk, modifier);
    return 1;
  }
  // Characters are swallowed while the field is edited, so the field only ever holds the key name
  // the page writes into it.
  int OnControlChar(UINT ch, UINT modifier) override { return IsEditing() ? 1 : MEdit::OnControlChar(ch, modifier); }
};

// The file name an export proposes for a macro: its name, where a '/' would name a folder.
std::wstring ExportFileName(std::wstring macroName) {
  // Only '/' is replaced. For example, "Work/Game" becomes "Work_Game.xml".
  std::replace(macroName.begin(), macroName.end(), L'/', L'_');
  return macroName + L".xml";
}

// What the user is told when a macro file was not imported.
int ImportFailureText(ImportStatus status) {
  switch (status) {
    case ImportStatus::CannotRead: return kTextImportUnreadable;
    case ImportStatus::TooManyItems:
    case ImportStatus::TextTooLong: return kTextImportTooBig;
    case ImportStatus::StoreFailed: return kTextImportNotSaved;
    case ImportStatus::TooLarge:  // no file the program writes is near the bound
    case ImportStatus::NotXml:
    case ImportStatus::WrongRoot:
    case ImportStatus::TooDeep:
    case ImportStatus::BadValue:
    case ImportStatus::ProfileLimit:  // profile files only
    case ImportStatus::Imported: break;
  }
  // Every status not mapped above falls through to the general refusal text, Imported included.
  return kTextImportRefused;
}

// `text` with its "%s" replaced by `value`.
std::wstring Filled(std::wstring text, const std::wstring& value) {
  // Only the first "%s" is replaced, and text without one comes back unchanged. For example,
  // "Delete %s?" filled with "M1" gives "Delete M1?".
  if (const size_t at = text.find(L"%s"); at != std::wstring::npos) text.replace(at, 2, value);
  return text;
}

// The profiles with a key that plays `macroId`, as the profile list shows them, ", " between.
std::wstring ProfilesPlaying(DataStore& store, int macroId) {
  // Names follow the order of ListProfiles. A profile is named once however many of its keys play
  // the macro. The result is empty when no key plays it.
  std::vector<KeyAssignmentRecord> bindings;
  store.ListMacroAssignments(macroId, bindings);
  std::vector<ProfileRecord> profiles;
  store.ListProfiles(profiles);
  std::wstring names;
  for (const ProfileRecord& profile : profiles) {
    const bool plays = std::any_of(bindings.begin(), bindings.end(),
                                   [&](const KeyAssignmentRecord& b) { return b.profile == profile.profile; });
    if (!plays) continue;
    if (!names.empty()) names += L", ";
    names += ProfileDisplayName(profile.name);
  }
  return names;
}

// Offsets are relative to the page's top-left corner. For a page at (10, 20), At(page, 20, 20,
// 300, 600) gives (30, 40, 320, 620).
CRect At(const CRect& page, int left, int top, int right, int bottom) {
  return CRect(page.left + left, page.top + top, page.left + right, page.top + bottom);
}

}  // namespace

MacroPage::MacroPage(PageHost& host, KeyUploader& uploader, std::function<UploadTarget()> keyTarget,
                     KeyCaptureFactory captureFactory)
    : m_host(host),
      m_uploader(uploader),
      m_keyTarget(std::move(keyTarget)),
      m_captureFactory(std::move(captureFactory)),
      m_model(host.Store()) {}

// A recording still running ends with the page: the session gives the keyboard back.
MacroPage::~MacroPage() = default;

template <class T>
T* MacroPage::Control(UINT id) const {
  // Returns null before Build, and also when the id is missing or the control has another type.
  // Every caller checks for null.
  return m_layout ? dynamic_cast<T*>(m_layout->GetControl(id)) : nullptr;
}

void MacroPage::Build(MControl* layout) {
  m_layout = layout;
  // Without a panel nothing is built, but m_layout stays set, so lookups still search that layout.
  auto* panel = dynamic_cast<MPanel*>(layout);
  if (!panel) return;
  const CRect page = layout->GetRect();
  auto add = [panel](auto* control) {
    panel->AddControl(control);
    return control;
  };
  auto frame = [&](UINT id, CRect rect) {
    auto* area = new CArea(layout, id, rect, 1, 1);
    panel->AddControl(area, 0);
    area->SetTransparent(0, 0, kFrameFill);
    area->SetFrame(1, kFrameBorder);
  };
  auto label = [&](UINT id, CRect rect, ARGB color, int size) {
    auto* text = add(new MText(layout, id, rect, L"", 1));
    text->SetTextColor(color);
    text->SetFontWidth(size);
    text->SetAlignment(DT_LEFT, DT_VCENTER);
    return text;
  };
  auto button = [&](UINT id, CRect rect) {
    auto* b = add(new MButton(layout, id, rect, L"", 1, 1));
    b->SetImage(L"btn_apply.png", kButtonFrames);
    b->SetFrameSize(kButtonBorder);
    return b;
  };
  auto radio = [&](UINT id, CRect rect, const wchar_t* group) {
    auto* r = add(new CRadioButton(layout, id, rect, L"", 1, 1));
    r->SetImage(L"btn_radiobox.png", kRadioFrames);
    r->SetGroupName(group);
    r->SetTextColor(kLabelColor);
    return r;
  };
  auto edit = [&](MEdit* field, int limit, bool digits) {
    add(field);
    field->SetImage(L"img_edit.png", kButtonFrames);
    field->SetLimitText(limit);
    field->SetNumberOnly(digits);
    return field;
  };

  // The macro list.
  frame(kMacroArea, At(page, 20, 20, 300, 600));
  label(kMacroListTitle, At(page, 36, 28, 290, 58), kTitleColor, 15);
  auto* list = add(new DListBox(layout, kMacroList, At(page, 28, 64, 292, 470), 1, 1));
  list->SetImage(L"icon/icon_circle.png", kListIconFrames);
  list->SetEditImage(L"img_edit.png", kButtonFrames);
  list->EnableShowEdit(1);
  const UINT listButtons[] = {kMacroNew, kMacroDelete, kMacroCopy, kMacroRename, kMacroImport, kMacroExport};
  // Buttons are laid out three to a row, 88 apart, in rows 48 apart. For i = 4: x = 32 + 88 = 120
  // and y = 484 + 48 = 532.
  for (int i = 0; i < static_cast<int>(std::size(listButtons)); ++i) {
    const int x = 32 + (i % 3) * 88;
    const int y = 484 + (i / 3) * 48;
    button(listButtons[i], At(page, x, y, x + 80, y + 36));
  }

  // The events of the selected macro.
  frame(kEventFrame, At(page, 316, 20, 800, 600));
  label(kEventListTitle, At(page, 332, 28, 600, 58), kTitleColor, 15);
  const UINT tools[] = {kEventTimeButton, kEventUp, kEventDown, kEventDelete};
  const wchar_t* toolImages[] = {L"btn_record_time.png", L"btn_record_up.png", L"btn_record_down.png",
                                 L"btn_record_del.png"};
  // The tool buttons are 32 wide and start 40 apart. The last one (i = 3) spans 748 to 780.
  for (int i = 0; i < 4; ++i) {
    const int x = 628 + i * 40;
    auto* tool = add(new CImageButton(layout, tools[i], At(page, x, 27, x + 32, 59), L"", 1, 1));
    tool->SetImage(toolImages[i], kButtonFrames);
  }
  // The headings stand over the record list's columns: key name, direction, delay.
  constexpr int kListLeft = 326;
  constexpr int kKeyColumnRight = 160;
  constexpr int kActionColumnLeft = 180;
  constexpr int kActionColumnRight = 280;
  // Heading offsets are relative to the record list's left edge. The delay heading takes the
  // list's own delay-column bounds, so it stays over that column.
  const std::pair<UINT, std::pair<int, int>> headings[] = {
      {kHeadingKey, {0, kKeyColumnRight}},
      {kHeadingAction, {kActionColumnLeft, kActionColumnRight}},
      {kHeadingDelay, {CRecordList::kDelayLeft, CRecordList::kDelayRight}},
  };
  for (const auto& [id, column] : headings)
    label(id, At(page, kListLeft + column.first, 66, kListLeft + column.second, 92), kHeadingColor, 13)
        ->SetAlignment(DT_CENTER, DT_VCENTER);
  // The list ends 40 past the right edge of its delay column.
  const int listRight = kListLeft + CRecordList::kDelayRight + 40;
  add(new CRecordList(layout, kEventList, At(page, kListLeft, 94, listRight, 540), 1, 1));
  button(kEventsSave, At(page, 680, 552, 790, 588));

  // The event editor.
  frame(kEditorFrame, At(page, 816, 20, 1180, 250));
  label(kEventActionLabel, At(page, 832, 30, 920, 62), kLabelColor, 14);
  auto* action = add(new MComboBox(layout, kEventAction, At(page, 924, 30, 1164, 62), 1, 1));
  action->SetImage(L"img_combobox.png", kButtonFrames);
  radio(kEventKeyRadio, At(page, 832, 76, 936, 100), L"MACRO_EVENT");
  radio(kEventMouseRadio, At(page, 942, 76, 1046, 100), L"MACRO_EVENT");
  radio(kEventDelayRadio, At(page, 1052, 76, 1164, 100), L"MACRO_EVENT");
  // The key field, the delay field and the mouse choice share one rectangle. ShowEditor makes only
  // the one that matches the checked radio visible.
  edit(new KeyField(layout, kEventKeyField, At(page, 832, 112, 1164, 146), L"", 1, 1), kKeyFieldLimit, false);
  edit(new MEdit(layout, kEventDelayField, At(page, 832, 112, 1164, 146), L"", 0, 1), kDelayFieldLimit, true);
  auto* mouse = add(new MComboBox(layout, kEventMouseChoice, At(page, 832, 112, 1164, 146), 0, 1));
  mouse->SetImage(L"img_combobox.png", kButtonFrames);
  button(kEventInsert, At(page, 1054, 198, 1164, 234));

  // Play settings and recording.
  frame(kPlayFrame, At(page, 816, 266, 1180, 600));
  label(kPlayCountLabel, At(page, 832, 280, 990, 312), kLabelColor, 14);
  edit(new MEdit(layout, kPlayCount, At(page, 994, 278, 1064, 312), L"", 1, 1), kPlayCountLimit, true);
  radio(kDelayMeasuredRadio, At(page, 832, 328, 1164, 352), L"DELAY_TIME");
  radio(kDelayNoneRadio, At(page, 832, 360, 1164, 384), L"DELAY_TIME");
  radio(kDelayFixedRadio, At(page, 832, 392, 990, 416), L"DELAY_TIME");
  edit(new MEdit(layout, kFixedDelayField, At(page, 994, 388, 1064, 420), L"", 1, 1), kDelayFieldLimit, true);
  label(kFixedDelayUnit, At(page, 1070, 388, 1164, 420), kLabelColor, 14);
  button(kRecordStart, At(page, 832, 448, 1164, 488));
  // The stop button sits on top of the start button and starts hidden. Starting and ending a
  // recording swap which of the two is visible.
  button(kRecordStop, At(page, 832, 448, 1164, 488))->SetVisible(0, 0);

  // This also reloads the model and renames the list rows, which are still empty here.
  ApplyLanguageTexts();
  if (auto* key = Control<CRadioButton>(kEventKeyRadio)) key->SetControlCheck(1);
  if (auto* measured = Control<CRadioButton>(kDelayMeasuredRadio)) measured->SetControlCheck(1);
  if (auto* count = Control<MEdit>(kPlayCount)) count->SetEditText(L"1");
  if (auto* fixed = Control<MEdit>(kFixedDelayField)) {
    fixed->SetEditText(std::to_wstring(kDefaultFixedDelay).c_str());
    // Disabled because the measured-delay radio is checked by default.
    fixed->SetEnabled(0);
  }
}

void MacroPage::ApplyLanguageTexts() {
  const std::pair<UINT, int> titles[] = {
      {kMacroListTitle, kTextListTitle}, {kEventActionLabel, kTextAction},   {kEventKeyRadio, kTextKey},
      {kEventMouseRadio, kTextMouse},    {kEventDelayRadio, kTextDelay},     {kEventInsert, kTextInsert},
      {kMacroNew, kTextNew},             {kMacroDelete, kTextDelete},        {kMacroCopy, kTextCopy},
      {kMacroImport, kTextImport},       {kMacroExport, kTextExport},        {kMacroRename, kTextRename},
      {kPlayCountLabel, kTextPlayCount}, {kDelayMeasuredRadio, kTextDelayMeasured},
      {kDelayNoneRadio, kTextDelayNone}, {kDelayFixedRadio, kTextDelayFixed}, {kFixedDelayUnit, kTextMs},
      {kRecordStart, kTextRecord},       {kRecordStop, kTextStop},           {kEventListTitle, kTextEvents},
      {kHeadingKey, kTextHeadingKey},    {kHeadingAction, kTextHeadingAction}, {kHeadingDelay, kTextHeadingDelay},
      {kEventsSave, kTextSave},
  };
  for (const auto& [id, text] : titles)
    if (auto* control = Control<MControlFont>(id)) control->SetTitle(Text(text).c_str());
  if (auto* key = Control<MEdit>(kEventKeyField)) key->SetTipInfo(Text(kTextKeyFieldTip).c_str());
  const std::pair<UINT, int> tips[] = {
      {kEventUp, kTextMoveUp}, {kEventDown, kTextMoveDown}, {kEventDelete, kTextDeleteEvent}};
  for (const auto& [id, text] : tips)
    if (auto* control = Control<MControl>(id)) control->SetTooltip(Text(text).c_str());

  // The event list says press and release in the editor's words.
  if (auto* events = Control<CRecordList>(kEventList)) {
    events->SetDirectionTexts(Text(kTextPress), Text(kTextRelease));
    events->UpdateControl();
  }
  if (auto* action = Control<MComboBox>(kEventAction)) {
    // The selection survives the refill, and "none" (-1) becomes the first item. Index 1 (release)
    // is what InsertEvent reads as an up event.
    const int selected = std::max(action->GetCurSel(), 0);
    action->DelAllItems();
    action->AddItem(Text(kTextPress).c_str(), 0);
    action->AddItem(Text(kTextRelease).c_str(), 1);
    action->SetCurSel(selected);
  }
  if (auto* mouse = Control<MComboBox>(kEventMouseChoice)) {
    const int selected = std::max(mouse->GetCurSel(), 0);
    mouse->DelAllItems();
    // The mouse choice's item data runs from 1 to 3. It is reset to index 0 each time ShowEditor
    // runs.
    mouse->AddItem(Text(kTextMouseLeft).c_str(), 1);
    mouse->AddItem(Text(kTextMouseRight).c_str(), 2);
    mouse->AddItem(Text(kTextMouseMiddle).c_str(), 3);
    mouse->SetCurSel(selected);
  }
  // Default macro names carry the language's word for macro.
  if (auto* list = Control<DListBox>(kMacroList)) {
    // Items are reloaded so their display names take the new language. Rows are matched by the
    // macro id in their item data, with every row checked against every item.
    m_model.Load();
    for (int row = 0; row < list->GetItemCount(); ++row)
      for (const MacroModel::Item& item : m_model.Items())
        if (item.macroId == list->GetItemData(row)) list->ModifyItemString(row, item.text.c_str());
  }
}

void MacroPage::Reload() {
  // The list is refilled and its first macro selected: a recording ends on its own macro first.
  EndRecording();
  auto* list = Control<DListBox>(kMacroList);
  if (!list) return;
  list->DeleteAllItems();
  ShowEvents({});
  m_model.Load();
  for (const MacroModel::Item& item : m_model.Items()) list->AddString(item.text.c_str(), item.macroId, 0);
  // Selects the first row, or -1 when there is no macro, which leaves the event list empty.
  SelectMacro(list->GetItemCount() > 0 ? 0 : -1);
}

bool MacroPage::RunTask(int task) {
  // Only the reset queued by DeleteMacro is handled here. Any other task returns false.
  if (task != kTaskMacroKeysReset) return false;
  m_uploader.ResetMacroKeys();
  return true;
}

int MacroPage::SelectedMacro() const {
  auto* list = Control<DListBox>(kMacroList);
  // 0 stands for "no macro": nothing is selected, or the row's item data is not positive.
  if (!list || list->GetCurSel() < 0) return 0;
  const long data = list->GetItemData(list->GetCurSel());
  return data > 0 ? static_cast<int>(data) : 0;
}

void MacroPage::SelectMacro(int index) {
  auto* list = Control<DListBox>(kMacroList);
  if (!list) return;
  list->SetCurSel(index);
  // An index of -1 or out of range leaves no macro selected, so the event list is cleared.
  if (SelectedMacro() > 0) ShowMacro(SelectedMacro());
  else ShowEvents({});
}

void MacroPage::ShowMacro(int macroId) {
  // Showing a macro forgets the copy source and sets the editor back to a key press.
  m_copySource = 0;
  if (auto* action = Control<MComboBox>(kEventAction)) action->SetCurSel(0);
  ShowEditor(kEventKeyRadio);
  MacroRecord macro;
  // When the read fails, the settings of a default MacroRecord are shown.
  if (!m_host.Store().ReadMacro(macroId, macro)) macro = MacroRecord{};
  if (auto* count = Control<MEdit>(kPlayCount)) count->SetEditText(std::to_wstring(macro.playTimes).c_str());
  // Any delay type other than none or fixed is shown as measured.
  const UINT radio = macro.delayType == kDelayNone    ? kDelayNoneRadio
                     : macro.delayType == kDelayFixed ? kDelayFixedRadio
                                                      : kDelayMeasuredRadio;
  if (auto* r = Control<CRadioButton>(radio)) r->SetCheck(1);
  // The fixed delay is remembered so that saving under another policy still stores it.
  if (macro.delayType == kDelayFixed) m_lastFixedDelay = macro.delayTime;
  if (auto* fixed = Control<MEdit>(kFixedDelayField)) {
    // For example, a fixed macro with a delay of 25 shows 25. A measured macro shows 10, with the
    // field disabled.
    fixed->SetEditText(std::to_wstring(macro.delayType == kDelayFixed ? macro.delayTime : kDefaultFixedDelay).c_str());
    fixed->SetEnabled(macro.delayType == kDelayFixed);
  }
  std::vector<MacroItemRecord> events;
  m_model.ReadEvents(macroId, events);
  ShowEvents(events);
}

void MacroPage::ShowEvents(const std::vector<MacroItemRecord>& events) {
  auto* list = Control<CRecordList>(kEventList);
  if (!list) return;
  list->DeleteAllItems();
  for (const MacroItemRecord& e : events) list->AddString(e.desc, e.type, e.value, e.delayTime);
  list->UpdateControl();
}

std::vector<MacroItemRecord> MacroPage::ListEvents() const {
  std::vector<MacroItemRecord> events;
  auto* list = Control<CRecordList>(kEventList);
  if (!list) return events;
  for (const RecordItem* row : list->GetRecordItems()) {
    MacroItemRecord e;
    e.type = row->type;
    e.value = row->extra;
    // The stored delay is clamped to the range 0 to kMaxMacroDelay, and the event's value comes
    // from the row's extra field.
    e.delayTime = std::clamp(row->delay, 0, kMaxMacroDelay);
    e.desc = row->text;
    events.push_back(std::move(e));
  }
  return events;
}

bool MacroPage::SaveEvents() {
  const int macroId = SelectedMacro();
  // With no macro selected, nothing is stored and false is returned.
  if (macroId <= 0) return false;
  return m_model.SaveEvents(macroId, ListEvents());
}

int MacroPage::DelayPolicy() const {
  // With no radio checked, the policy is measured.
  if (auto* r = Control<CRadioButton>(kDelayNoneRadio); r && r->GetCheck()) return kDelayNone;
  if (auto* r = Control<CRadioButton>(kDelayFixedRadio); r && r->GetCheck()) return kDelayFixed;
  return kDelayMeasured;
}

int MacroPage::FixedDelay() const {
  auto* field = Control<MEdit>(kFixedDelayField);
  // The parsed text is clamped to the range 0 to kMaxFixedDelay. Without the field, the default
  // delay is used.
  return field ? std::clamp(ParseDecimal(field->GetEditText()), 0, kMaxFixedDelay) : kDefaultFixedDelay;
}

void MacroPage::SavePlaySettings() {
  const int macroId = SelectedMacro();
  auto* count = Control<MEdit>(kPlayCount);
  if (macroId <= 0 || !count) return;
  // Out-of-range counts are clamped. The clamped value is written back, so the field shows what is
  // stored.
  const int times = std::clamp(ParseDecimal(count->GetEditText()), kMinPlayTimes, kMaxPlayTimes);
  count->SetEditText(std::to_wstring(times).c_str());
  const int policy = DelayPolicy();
  // The fixed-delay field is read only under the fixed policy. Otherwise the last fixed delay is
  // saved again unchanged.
  if (policy == kDelayFixed) m_lastFixedDelay = FixedDelay();
  m_model.SavePlaySettings(macroId, times, policy, m_lastFixedDelay);
}

void MacroPage::SetEditingEnabled(bool enabled) {
  // Each id in kEditingControls is toggled. Ids missing from the layout are skipped.
  for (UINT id : kEditingControls)
    if (auto* control = Control<MControl>(id)) control->SetEnabled(enabled);
  // Re-enabling does not turn on the fixed-delay field unless the fixed policy is checked.
  if (auto* fixed = Control<MEdit>(kFixedDelayField)) fixed->SetEnabled(enabled && DelayPolicy() == kDelayFixed);
  if (MControl* tabs = m_host.Window().GetControl(kMainTabControl)) tabs->SetEnabled(enabled);
}

void MacroPage::ShowEditor(UINT radio) {
  if (auto* r = Control<CRadioButton>(radio)) r->SetCheck(1);
  if (auto* key = Control<MEdit>(kEventKeyField)) {
    key->SetEditText(L"");
    key->SetVisible(radio == kEventKeyRadio);
  }
  // Clearing the captured key means Insert with the key editor does nothing until a key is pressed
  // in the field.
  m_capturedKey = 0;
  if (auto* delay = Control<MEdit>(kEventDelayField)) {
    delay->SetEditText(L"");
    delay->SetVisible(radio == kEventDelayRadio);
  }
  if (auto* mouse = Control<MComboBox>(kEventMouseChoice)) {
    mouse->SetCurSel(0);
    mouse->SetVisible(radio == kEventMouseRadio);
  }
}

// Returns true for any id in the range kMacroArea to kEventsSave, whether or not it acts on the
// notification. Other ids return false.
bool MacroPage::OnMessage(UINT controlId, UINT code, WPARAM param, LPARAM lParam) {
  auto* list = Control<DListBox>(kMacroList);
  switch (controlId) {
    case kMacroList:
      if (code == NotifyPress) {
        const bool selected = SelectedMacro() > 0;
        if (selected) ShowMacro(SelectedMacro());
        else ShowEvents({});
      } else if (code == NotifyRightClick) {
        // param carries the row that was right-clicked.
        OpenMenu(static_cast<int>(param));
      } else if (code == NotifyEditEnd) {
        // lParam carries the row whose name editing ended.
        RenameEnded(static_cast<int>(lParam));
      }
      return true;
    case kEventKeyRadio:
    case kEventMouseRadio:
    case kEventDelayRadio:
      if (code == NotifyClick) ShowEditor(controlId);
      return true;
    case kEventKeyField:
      if (code == NotifyKeyDown) KeyFieldKey(static_cast<UINT>(param));
      return true;
    case kEventInsert:
      if (code == NotifyClick) InsertEvent();
      return true;
    case kMacroNew:
      if (code == NotifyClick) NewMacro();
      return true;
    case kMacroDelete:
      if (code == NotifyClick) DeleteMacro();
      return true;
    case kMacroCopy:
      // The copy button copies at once and keeps the source for a later paste from the menu.
      if (code == NotifyClick && SelectedMacro() > 0) {
        m_copySource = SelectedMacro();
        CopyMacro(m_copySource);
      }
      return true;
    case kMacroImport:
      if (code == NotifyClick) ImportMacro();
      return true;
    case kMacroExport:
      if (code == NotifyClick) ExportMacro();
      return true;
    case kMacroRename:
      if (code == NotifyClick && list && SelectedMacro() > 0) list->ShowEdit();
      return true;
    case kPlayCount:
    case kFixedDelayField:
      // Settings are saved when editing ends, not on each keystroke.
      if (code == NotifyEditEnd) SavePlaySettings();
      return true;
    case kDelayMeasuredRadio:
    case kDelayNoneRadio:
    case kDelayFixedRadio:
      if (code == NotifyClick) {
        // The field is enabled before SavePlaySettings, which reads the policy from the radios.
        if (auto* fixed = Control<MEdit>(kFixedDelayField)) fixed->SetEnabled(controlId == kDelayFixedRadio);
        SavePlaySettings();
      }
      return true;
    case kRecordStart:
      if (code == NotifyClick) StartRecording();
      return true;
    case kRecordStop:
      if (code == NotifyClick) EndRecording();
      return true;
    case kEventUp:
    case kEventDown:
      // -1 moves the selected event up and 1 moves it down.
      if (code == NotifyClick) MoveEvent(controlId == kEventUp ? -1 : 1);
      return true;
    case kEventDelete:
      if (code == NotifyClick) DeleteEvent();
      return true;
    case kEventList:
      // In-place edits inside the event list are stored when they end.
      if (code == NotifyEditEnd) SaveEvents();
      return true;
    case kEventsSave:
      if (code == NotifyClick) SaveEvents();
      return true;
    default:
      return controlId >= kMacroArea && controlId <= kEventsSave;
  }
}

bool MacroPage::OnWindowMessage(UINT msg, WPARAM, LPARAM lParam) {
  // Menu commands are ignored while recording, just as the editing controls are disabled.
  if (msg != kMacroMenuMessage || IsRecording()) return false;
  auto* list = Control<DListBox>(kMacroList);
  switch (static_cast<int>(lParam)) {
    case kMenuNew: NewMacro(); break;
    case kMenuDelete: DeleteMacro(); break;
    case kMenuCopy:
      if (SelectedMacro() > 0) {
        m_copySource = SelectedMacro();
        CopyMacro(m_copySource);
      }
      break;
    case kMenuImport: ImportMacro(); break;
    case kMenuExport: ExportMacro(); break;
    case kMenuRename:
      if (list && SelectedMacro() > 0) list->ShowEdit();
      break;
    case kMenuPaste:
      if (m_copySource > 0) CopyMacro(m_copySource);
      break;
    default: return false;
  }
  return true;
}

void MacroPage::OpenMenu(int row) {
  auto* list = Control<DListBox>(kMacroList);
  if (!list) return;
  // A right-click on another row selects and shows it first, so the menu acts on the clicked
  // macro. An out-of-range row keeps the current selection.
  if (row >= 0 && row < list->GetItemCount() && row != list->GetCurSel()) {
    list->SetCurSel(row);
    if (SelectedMacro() > 0) ShowMacro(SelectedMacro());
  }
  MDialog& window = m_host.Window();
  auto* menu = new MenuWnd(&window);
  // The menu deletes itself when closed. Only a failed Create deletes it here.
  menu->SetDeleteOnClose(true);
  const CPoint at = platform::GetWindowSystem()->GetCursorPos();
  if (!menu->Create(window.GetSafeHwnd(), at, kMacroMenuMessage, L"", 0, kMenuWidth)) {
    delete menu;
    return;
  }
  menu->AddMenu(Text(kTextNew), kMenuNew);
  if (SelectedMacro() > 0) {
    menu->AddMenu(Text(kTextCopy), kMenuCopy);
    menu->AddMenu(Text(kTextRename), kMenuRename);
    menu->AddMenu(Text(kTextDelete), kMenuDelete);
    menu->AddMenu(Text(kTextExport), kMenuExport);
  }
  // Paste is offered only while a copy source is set.
  if (m_copySource > 0) menu->AddMenu(Text(kTextPaste), kMenuPaste);
  menu->AddMenu(Text(kTextImport), kMenuImport);
  menu->SetMenuPoint();
  menu->ShowWindow(SW_SHOW);
}

void MacroPage::NewMacro() {
  auto* list = Control<DListBox>(kMacroList);
  // CreateMacro appends to the model's items, so back() is the new macro.
  const int macroId = m_model.CreateMacro();
  if (!list || macroId <= 0) return;
  list->AddString(m_model.Items().back().text.c_str(), macroId, 0);
  SelectMacro(list->GetItemCount() - 1);
}

void MacroPage::DeleteMacro() {
  auto* list = Control<DListBox>(kMacroList);
  const int macroId = SelectedMacro();
  if (!list || macroId <= 0) return;
  // The user is asked, and told which profiles' keys lose the macro with it.
  std::wstring question = Filled(Text(kTextDeleteQuestion), list->GetItemText(list->GetCurSel()));
  if (const std::wstring profiles = ProfilesPlaying(m_host.Store(), macroId); !profiles.empty())
    question += L"\n" + Filled(Text(kTextDeleteBoundKeys), profiles);
  // Any answer other than yes, a closed dialog included, leaves the macro in place.
  if (m_host.ShowMessageText(question, kTextDeleteTitle, kMessageYesNo) != kAnswerYes) return;
  std::vector<KeyAssignmentRecord> unbound;
  // unbound receives the key assignments the deletion removed.
  if (!m_model.DeleteMacro(macroId, unbound)) return;
  const int row = list->GetCurSel();
  list->DeleteItem(row);
  m_copySource = 0;
  // Selects the row above. Deleting row 0 gives -1, which leaves no selection and an empty event
  // list.
  SelectMacro(row - 1);
  // The keyboard still plays the macro on the keys that bound it until they are reset.
  m_uploader.NoteUnboundKeys(std::move(unbound), m_keyTarget());
  // The reset runs through the host's task queue, and RunTask handles it.
  m_host.QueueTask(kTaskMacroKeysReset, true);
}

void MacroPage::CopyMacro(int macroId) {
  auto* list = Control<DListBox>(kMacroList);
  // The copy is appended at the end of the list, and the selection stays where it was.
  const int copy = m_model.CopyMacro(macroId);
  if (!list || copy <= 0) return;
  list->AddString(m_model.Items().back().text.c_str(), copy, 0);
}

void MacroPage::RenameEnded(int row) {
  auto* list = Control<DListBox>(kMacroList);
  if (!list || row < 0 || row >= list->GetItemCount()) return;
  const int macroId = static_cast<int>(list->GetItemData(row));
  if (macroId <= 0) return;
  const NameCheck check = m_model.RenameMacro(macroId, list->GetItemText(row));
  // Any result other than Accepted puts the stored name back on the row. Only an empty or
  // forbidden name also shows a message.
  if (check == NameCheck::Accepted) return;
  if (check == NameCheck::ForbiddenWord) m_host.ShowMessage(kTextForbiddenName, kTextRename, kMessageOk);
  if (check == NameCheck::Empty) m_host.ShowMessage(kTextEmptyName, kTextRename, kMessageOk);
  MacroRecord stored;
  if (m_host.Store().ReadMacro(macroId, stored)) list->ModifyItemString(row, MacroDisplayName(stored.name).c_str());
}

void MacroPage::ImportMacro() {
  FileRequest request;
  request.title = Text(kTextImport);
  request.patternName = L"Macros";
  request.pattern = L"*.xml";
  std::wstring path;
  if (!m_host.ChooseFile(request, path)) return;
  // The imported macro is offered the next default name.
  const MacroImport result = kl::ImportMacro(m_host.Store(), path, m_model.NewMacroName());
  if (result.status != ImportStatus::Imported) {
    m_host.ShowMessage(ImportFailureText(result.status), kTextImport, kMessageOk);
    return;
  }
  // The model is reloaded so its items include the imported macro. The list gains one row and
  // keeps its selection.
  m_model.Load();
  if (auto* list = Control<DListBox>(kMacroList))
    list->AddString(MacroDisplayName(result.name).c_str(), result.macroId, 0);
}

void MacroPage::ExportMacro() {
  const int macroId = SelectedMacro();
  if (macroId <= 0) {
    m_host.ShowMessage(kTextSelectToExport, kTextExportTitle, kMessageOk);
    return;
  }
  MacroRecord macro;
  if (!m_host.Store().ReadMacro(macroId, macro)) return;
  FileRequest request;
  request.save = true;
  request.title = Text(kTextExport);
  request.patternName = L"Macro";
  request.pattern = L"*.xml";
  request.suggestedName = ExportFileName(macro.name);
  std::wstring path;
  if (!m_host.ChooseFile(request, path)) return;
  // A cancelled file choice returns earlier without a message. Only a failed export is reported.
  if (!kl::ExportMacro(m_host.Store(), macroId, path)) m_host.ShowMessage(kTextExportFailed, kTextExport, kMessageOk);
}

void MacroPage::MoveEvent(int step) {
  auto* list = Control<CRecordList>(kEventList);
  if (!list || SelectedMacro() <= 0) return;
  const int row = list->GetCurSel();
  const int target = row + step;
  // Without a selection, or when moving up from row 0, nothing happens. Moving down from the last
  // row swaps nothing but still saves.
  if (row < 0 || target < 0) return;
  if (target < list->GetItemCount()) {
    list->SwapItem(row, target);
    list->SetCurSel(target);
    list->UpdateControl();
  }
  SaveEvents();
}

void MacroPage::DeleteEvent() {
  auto* list = Control<CRecordList>(kEventList);
  if (!list || SelectedMacro() <= 0) return;
  const int row = list->GetCurSel();
  if (!list->DeleteItem(row)) return;
  // The selection moves to the row that now sits at the old index, or to the new last row.
  // Deleting the only row gives -1.
  list->SetCurSel(std::min(row, list->GetItemCount() - 1));
  list->UpdateControl();
  SaveEvents();
}

// The editor's event goes in after the selected row (at the end without one): a key press or
// release from the key field, or, with the delay editor, the pause after the selected row.
// Mouse buttons are not played by the keyboard, so they are never inserted.
void MacroPage::InsertEvent() {
  auto* list = Control<CRecordList>(kEventList);
  if (!list || SelectedMacro() <= 0) return;
  std::vector<MacroItemRecord> events = ListEvents();
  const int row = list->GetCurSel();
  int selectAfter = row;
  // The delay editor changes the selected row's delay instead of adding a row. It needs a
  // selection and a non-empty field, and the selection stays put.
  if (auto* delayRadio = Control<CRadioButton>(kEventDelayRadio); delayRadio && delayRadio->GetCheck()) {
    auto* field = Control<MEdit>(kEventDelayField);
    if (!field || row < 0 || field->GetEditText().empty()) return;
    events[row].delayTime = std::clamp(ParseDecimal(field->GetEditText()), 0, kMaxMacroDelay);
  } else if (auto* keyRadio = Control<CRadioButton>(kEventKeyRadio); keyRadio && keyRadio->GetCheck()) {
    if (m_capturedKey == 0) return;
    // The event limit depends on the connected device type. A full macro is refused with a
    // message.
    if (static_cast<int>(events.size()) >= MacroEventLimit(m_host.DeviceType())) {
      m_host.ShowMessage(kTextMacroFull, kTextMacroFullTitle, kMessageOk);
      return;
    }
    auto* action = Control<MComboBox>(kEventAction);
    MacroItemRecord e;
    // Combo index 1 is a release. Anything else, no selection included, is a press.
    e.type = action && action->GetCurSel() == 1 ? kMacroEventUp : kMacroEventDown;
    e.value = m_capturedKey;
    e.desc = RecordedKeyName(m_capturedKey, LayoutKeyName);
    // With row 2 selected, the event goes in at 3. With no selection and 5 events, it goes in at
    // 5, the end.
    selectAfter = row >= 0 ? row + 1 : static_cast<int>(events.size());
    events.insert(events.begin() + selectAfter, std::move(e));
  } else {
    return;
  }
  ShowEvents(events);
  // The new event, or the row whose delay was set, stays selected after the list is redrawn.
  list->SetCurSel(selectAfter);
  SaveEvents();
}

void MacroPage::KeyFieldKey(UINT virtualKey) {
  const int key = SidedKey(static_cast<int>(virtualKey));
  // Code 0 is ignored, so the previous captured key stays.
  if (key == 0) return;
  m_capturedKey = key;
  if (auto* field = Control<MEdit>(kEventKeyField)) field->SetEditText(RecordedKeyName(key, LayoutKeyName).c_str());
}

void MacroPage::StartRecording() {
  const int macroId = SelectedMacro();
  if (macroId <= 0 || IsRecording()) return;
  MacroRecorder recorder([](int virtualKey) { return LayoutKeyName(virtualKey); });
  recorder.SetEventLimit(MacroEventLimit(m_host.DeviceType()));
  // The fixed delay is read from its field only under the fixed policy.
  const int fixedDelay = DelayPolicy() == kDelayFixed ? FixedDelay() : kDefaultFixedDelay;
  // Any refusal from the recorder is reported with the macro-full text.
  if (recorder.Start(ListEvents(), DelayPolicy(), fixedDelay) != MacroRecorder::StartResult::Started) {
    m_host.ShowMessage(kTextMacroFull, kTextMacroFullTitle, kMessageOk);
    return;
  }
  auto session = std::make_shared<RecordingSession>(macroId, std::move(recorder),
                                                    m_captureFactory ? m_captureFactory() : nullptr);
  // The posted tasks hold only a weak pointer, so they never keep a finished session alive.
  std::weak_ptr<RecordingSession> target = session;
  auto deliver = [this, target](const platform::CapturedKeyEvent& event) {
    // On the capture's thread: the key is handled on the window thread, and only by the session
    // that took it (a live session means a live page, which owns it).
    platform::GetWindowSystem()->PostTask([this, target, event] {
      if (const auto live = target.lock(); live && live == m_recording) OnCapturedKey(event);
    });
  };
  const platform::KeyCaptureStart started = session->Start(std::move(deliver));
  if (started != platform::KeyCaptureStart::Started) {
    // Nothing was recorded: the macro stays as it is, and the user learns why.
    m_host.ShowMessage(started == platform::KeyCaptureStart::KeyboardHeld ? kTextKeyboardHeld : kTextNoDisplay,
                       kTextRecord, kMessageOk);
    return;
  }
  // The session is kept only once its capture has started, so a failed start leaves no recording.
  m_recording = std::move(session);
  if (auto* start = Control<MControl>(kRecordStart)) start->SetVisible(0);
  if (auto* stop = Control<MControl>(kRecordStop)) stop->SetVisible(1);
  SetEditingEnabled(false);
}

void MacroPage::EndRecording() {
  if (!IsRecording()) return;
  // m_recording is emptied before End, so keys posted afterwards fail the live == m_recording
  // check and are dropped.
  const std::shared_ptr<RecordingSession> session = std::move(m_recording);
  session->End(m_model);
  // The recorded events are shown only if the recorded macro is still selected.
  if (SelectedMacro() == session->MacroId()) ShowEvents(session->Events());
  if (auto* start = Control<MControl>(kRecordStart)) start->SetVisible(1);
  if (auto* stop = Control<MControl>(kRecordStop)) stop->SetVisible(0);
  SetEditingEnabled(true);
}

void MacroPage::OnCapturedKey(const platform::CapturedKeyEvent& event) {
  constexpr int kFlagExtended = 0x01;
  constexpr int kFlagUp = 0x80;
  CapturedKey key;
  key.action = event.up ? KeyAction::Up : KeyAction::Down;
  key.virtualKey = static_cast<int>(event.virtualKey);
  key.scanCode = event.scanCode;
  // The flags combine as bits. An extended key's release gives 0x01 | 0x80 = 0x81.
  key.flags = (event.extended ? kFlagExtended : 0) | (event.up ? kFlagUp : 0);
  key.timeMs = event.timeMs;
  switch (m_recording->HandleKey(key)) {
    case MacroRecorder::KeyResult::Recorded:
      ShowEvents(m_recording->Events());
      break;
    // The recording ends and its events are stored before the user is told the macro is full.
    case MacroRecorder::KeyResult::LimitReached:
      EndRecording();
      m_host.ShowMessage(kTextMacroFull, kTextMacroFullTitle, kMessageOk);
      break;
    case MacroRecorder::KeyResult::NotRecording:
    case MacroRecorder::KeyResult::Dropped:
      break;
  }
}

}  // namespace kl
