/*
 * Builds and draws the key-function palette as one flat vector of items, each with a rectangle
 * relative to the control. InitItemInfo lays out the icon row and then the keyboard from fixed
 * tables, and the order of appending fixes each item's index. Mouse handlers turn a point into an
 * index through ItemAt and keep hover, pressed and checked indices. DrawControl reads these
 * indices through GetItemState to pick each item's frame. Callers read the last released item
 * through GetCurItemData, or mark one through SetItemCheckByItemData.
 */
#include "velaui/keyboard/KeyFuncControl.h"

#include "velaui/core/Image.h"
#include "velaui/core/MRender.h"
#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {

// Row tops are 0 for icons, then 38, 76, 109, 142 and 175, with 208 for the bottom row; each row
// is 28 high.
constexpr int kItemHeight = 28;
// 61 = 28 + 33 reaches the bottom of the next row: keypad + runs from 109 to 170, where the row at
// 142 ends (142 + 28), and keypad Enter from 175 to 236 (208 + 28).
constexpr int kTallItemHeight = 61;  // keypad + and keypad Enter span two rows
constexpr int kIconItemWidth = 43;
// Icons are 43 wide with a 7-pixel gap, so icon i spans i*50 to i*50+43; the 18th ends at 893.
constexpr int kIconPitch = 50;
constexpr int kKeyWidth = 36;
constexpr int kKeyPitch = 39;  // 36 pixels and a 3-pixel gap
constexpr int kIconSize = 20;
// Items up to this width are stretched with DrawStateFrame; wider ones (Back at 88, Space at 224)
// are drawn as a bordered frame picture, so their edges keep their size.
constexpr int kStretchedMaxWidth = 60;
constexpr int kFrameBorder = 8;
constexpr int kMinNameSize = 8;
constexpr int kNameMargin = 4;
// Icon items above this data show their name as a tooltip.
constexpr int kTooltipDataAbove = 231;

// Pairs an icon item's data with its image file, which is resolved against the skin path when the
// palette is built.
struct IconDef {
  int data;
  const wchar_t* file;
};
// Position in this array sets the icon's x position and its item index, 0 to 17.
const IconDef kIcons[] = {
    {249, L"icon//icon_pc.png"},          {242, L"icon//icon_cal.png"},          {240, L"icon//icon_email.png"},
    {232, L"icon//icon_multimedia.png"},  {238, L"icon//icon_playpause.png"},    {236, L"icon//icon_stop.png"},
    {237, L"icon//icon_pre.png"},         {239, L"icon//icon_next.png"},         {233, L"icon//icon_vol_down.png"},
    {234, L"icon//icon_vol_up.png"},      {235, L"icon//icon_vol_mute.png"},     {241, L"icon//icon_home.png"},
    {246, L"icon//icon_web_refresh.png"}, {245, L"icon//icon_web_stop.png"},     {243, L"icon//icon_web_backward.png"},
    {244, L"icon//icon_web_foreward.png"}, {248, L"icon//icon_favorites.png"},   {247, L"icon//icon_web_search.png"},
};

// A key with its own span: [left, right) on row `top`, `height` high.
struct KeyDef {
  // The rectangle is built as [left, right) across and top to top + height down, in control
  // coordinates.
  const wchar_t* name;
  int usage;
  int top;
  int left;
  int right;
  int height = kItemHeight;
};
// A run of standard keys from x = `left`, one pitch apart.
struct RunDef {
  // names and usages are parallel arrays, and count must not exceed either of them.
  const wchar_t* const* names;
  const int* usages;
  int count;
  int top;
  int left;
};

// Each name array is read alongside the usage array declared after it, index by index. The usages
// are the HID usage IDs the header names.
const wchar_t* const kF1[] = {L"F1", L"F2", L"F3", L"F4"};
const int kF1Usage[] = {58, 59, 60, 61};
const wchar_t* const kF5[] = {L"F5", L"F6", L"F7", L"F8"};
const int kF5Usage[] = {62, 63, 64, 65};
const wchar_t* const kF9[] = {L"F9", L"F10", L"F11", L"F12"};
const int kF9Usage[] = {66, 67, 68, 69};
const wchar_t* const kDigits[] = {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"0"};
const int kDigitUsage[] = {30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
const wchar_t* const kTop[] = {L"Q", L"W", L"E", L"R", L"T", L"Y", L"U", L"I", L"O", L"P"};
const int kTopUsage[] = {20, 26, 8, 21, 23, 28, 24, 12, 18, 19};
const wchar_t* const kPad789[] = {L"7", L"8", L"9"};
const int kPad789Usage[] = {95, 96, 97};
const wchar_t* const kHome[] = {L"A", L"S", L"D", L"F", L"G", L"H", L"J", L"K", L"L", L";", L"'"};
const int kHomeUsage[] = {4, 22, 7, 9, 10, 11, 13, 14, 15, 51, 52};
const wchar_t* const kPad456[] = {L"4", L"5", L"6"};
const int kPad456Usage[] = {92, 93, 94};
const wchar_t* const kBottom[] = {L"Z", L"X", L"C", L"V", L"B", L"N", L"M", L",<", L".>", L"/?"};
const int kBottomUsage[] = {29, 27, 6, 25, 5, 17, 16, 54, 55, 56};
const wchar_t* const kPad123[] = {L"1", L"2", L"3"};
const int kPad123Usage[] = {89, 90, 91};

const KeyDef kEsc{L"Esc", 41, 38, 0, 36};
// Runs end 3 pixels before the next key: F1 to F4 occupy 78 to 231. The digit run from 39 ends at
// 39 + 9*39 + 36 = 426, and "-" starts at 429.
const RunDef kRunF1{kF1, kF1Usage, 4, 38, 78};
const RunDef kRunF5{kF5, kF5Usage, 4, 38, 260};
const RunDef kRunF9{kF9, kF9Usage, 4, 38, 442};
const KeyDef kRow38[] = {{L"Print", 70, 38, 616, 652}, {L"Scroll Lock", 71, 38, 655, 691}, {L"Pause", 72, 38, 694, 730}};
const KeyDef kTilde{L"~", 53, 76, 0, 36};
const RunDef kRunDigits{kDigits, kDigitUsage, 10, 76, 39};
const KeyDef kRow76[] = {{L"-", 45, 76, 429, 465},   {L"=", 46, 76, 468, 504},       {L"Back", 42, 76, 507, 595},
                         {L"Ins", 73, 76, 616, 652}, {L"Home", 74, 76, 655, 691},    {L"PgUp", 75, 76, 694, 730},
                         {L"NumLock", 83, 76, 750, 786}, {L"/", 84, 76, 789, 825}, {L"*", 85, 76, 828, 864},
                         {L"-", 86, 76, 867, 903}};
const KeyDef kTab{L"Tab", 43, 109, 0, 75};
// Q to P ends at 78 + 9*39 + 36 = 465, just before "[" at 468. Likewise, A to ' ends at 514 before
// Enter at 517, and Z to /? ends at 491 before the right Shift at 494.
const RunDef kRunTop{kTop, kTopUsage, 10, 109, 78};
const KeyDef kRow109[] = {{L"[", 47, 109, 468, 503}, {L"]", 48, 109, 507, 542}, {L"\\", 49, 109, 546, 595},
                          {L"Del", 76, 109, 616, 652}, {L"End", 77, 109, 655, 691}, {L"PgDn", 78, 109, 694, 730}};
const RunDef kRunPad789{kPad789, kPad789Usage, 3, 109, 750};
// Keypad + has no key below it in the 142 row; the keypad 4 to 6 run stops at 864.
const KeyDef kPadPlus{L"+", 87, 109, 867, 903, kTallItemHeight};
const KeyDef kCaps{L"Caps", 57, 142, 0, 85};
const RunDef kRunHome{kHome, kHomeUsage, 11, 142, 88};
const KeyDef kEnter{L"Enter", 40, 142, 517, 595};
const RunDef kRunPad456{kPad456, kPad456Usage, 3, 142, 750};
const KeyDef kLeftShift{L"Shift", 225, 175, 0, 101};
const RunDef kRunBottom{kBottom, kBottomUsage, 10, 175, 104};
const KeyDef kRow175[] = {{L"Shift", 229, 175, 494, 595}, {L"Up", 82, 175, 655, 691}};
const RunDef kRunPad123{kPad123, kPad123Usage, 3, 175, 750};
const KeyDef kPadEnter{L"Enter", 88, 175, 867, 903, kTallItemHeight};
const KeyDef kRow208[] = {{L"Ctrl", 224, 208, 0, 50},     {L"Win", 227, 208, 53, 103},   {L"Alt", 226, 208, 106, 156},
                          {L"Space", 44, 208, 159, 383},  {L"Alt", 230, 208, 386, 436},  {L"Win", 231, 208, 439, 489},
                          {L"App", 101, 208, 492, 542},   {L"Ctrl", 228, 208, 545, 595}, {L"Left", 80, 208, 616, 652},
                          {L"Down", 81, 208, 655, 691},   {L"Right", 79, 208, 694, 730}, {L"0", 98, 208, 750, 786},
                          {L".", 99, 208, 789, 864}};

// Keys get no icon, and both further values are 0.
void AddKey(std::vector<KeyFuncItem>& items, const KeyDef& k) {
  items.push_back({k.name, k.usage, 0, 0, nullptr, CRect(k.left, k.top, k.right, k.top + k.height)});
}

void AddRun(std::vector<KeyFuncItem>& items, const RunDef& run) {
  for (int i = 0; i < run.count; ++i) {
    // For example, F4 is i = 3 of the run at 78: left 78 + 117 = 195, right 231.
    const int left = run.left + i * kKeyPitch;
    items.push_back({run.names[i], run.usages[i], 0, 0, nullptr, CRect(left, run.top, left + kKeyWidth, run.top + kItemHeight)});
  }
}

// N is deduced from the array, so every entry of the table is added.
template <size_t N>
void AddKeys(std::vector<KeyFuncItem>& items, const KeyDef (&keys)[N]) {
  for (const KeyDef& k : keys) AddKey(items, k);
}

}  // namespace

KeyFuncControl::KeyFuncControl(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {}

// The indices are reset together with the vector, so none can point past the new item list.
void KeyFuncControl::ClearItems() {
  m_items.clear();
  m_hover = m_pressed = m_checked = -1;
  UpdateControl(1, 0);
}

// The append order below fixes the indices sent with NotifyPress. Icons are 0 to 17, Esc is 18,
// and the bottom row ends at 121, giving 122 items in all (18 icons + 104 keys), which equals
// kItemCount.
void KeyFuncControl::InitItemInfo() {
  ClearItems();
  for (size_t i = 0; i < std::size(kIcons); ++i) {
    const int left = static_cast<int>(i) * kIconPitch;
    // An icon item starts with an empty name. If its image is null, DrawControl draws that empty
    // name instead.
    m_items.push_back({L"", kIcons[i].data, 0, 0, Image::LoadFromFile(Manager::SkinPath(kIcons[i].file)),
                       CRect(left, 0, left + kIconItemWidth, kItemHeight)});
  }
  AddKey(m_items, kEsc);
  AddRun(m_items, kRunF1);
  AddRun(m_items, kRunF5);
  AddRun(m_items, kRunF9);
  AddKeys(m_items, kRow38);
  AddKey(m_items, kTilde);
  AddRun(m_items, kRunDigits);
  AddKeys(m_items, kRow76);
  AddKey(m_items, kTab);
  AddRun(m_items, kRunTop);
  AddKeys(m_items, kRow109);
  AddRun(m_items, kRunPad789);
  AddKey(m_items, kPadPlus);
  AddKey(m_items, kCaps);
  AddRun(m_items, kRunHome);
  AddKey(m_items, kEnter);
  AddRun(m_items, kRunPad456);
  AddKey(m_items, kLeftShift);
  AddRun(m_items, kRunBottom);
  AddKeys(m_items, kRow175);
  AddRun(m_items, kRunPad123);
  AddKey(m_items, kPadEnter);
  AddKeys(m_items, kRow208);
  UpdateControl(1, 0);
}

// Names with the same text (two "Shift", two "-") have different data, so each can be renamed
// alone; no match leaves everything unchanged and skips the repaint.
void KeyFuncControl::SetItemDesc(int itemData, const std::wstring& name) {
  for (KeyFuncItem& item : m_items)
    if (item.itemData == itemData) {
      item.name = name;
      UpdateControl(1, 0);
      return;
    }
}

void KeyFuncControl::SetItemCheckByItemData(int itemData, int a, int b) {
  // Clearing m_pressed makes GetCurItemData return false until the next release, even if no item
  // matches.
  m_pressed = m_checked = -1;
  if (itemData != 0)
    for (size_t i = 0; i < m_items.size(); ++i)
      if (m_items[i].itemData == itemData && m_items[i].a == a && m_items[i].b == b) {
        m_checked = static_cast<int>(i);
        break;
      }
  UpdateControl(1, 0);
}

bool KeyFuncControl::GetCurItemData(int& itemData, int& a, int& b, std::wstring& name) const {
  if (m_pressed < 0) return false;
  // m_pressed is only ever -1 or an index set by ItemAt since the last ClearItems, so it is in
  // range here.
  const KeyFuncItem& item = m_items[static_cast<size_t>(m_pressed)];
  itemData = item.itemData;
  a = item.a;
  b = item.b;
  name = item.name;
  return true;
}

int KeyFuncControl::GetItemState(int index) const {
  // Checked and pressed take precedence over hover, so a hovered checked item still shows frame 2.
  if (index == m_checked || index == m_pressed) return 2;
  return index == m_hover ? 1 : 0;
}

CRect KeyFuncControl::ScreenRect(const KeyFuncItem& item) const {
  CRect r = item.rect;
  r.OffsetRect(m_rect.left, m_rect.top);
  return r;
}

// The scan returns the first item containing the point, or -1 outside the control or in a gap.
int KeyFuncControl::ItemAt(CPoint pt) const {
  if (!m_rect.PtInRect(pt)) return -1;
  for (size_t i = 0; i < m_items.size(); ++i)
    if (ScreenRect(m_items[i]).PtInRect(pt)) return static_cast<int>(i);
  return -1;
}

int KeyFuncControl::OnControlMouseMove(UINT flags, CPoint pt) {
  if (!m_enabled) return 0;
  const int hover = ItemAt(pt);
  // Tooltip and repaint work happens only when the hovered item changes, while the cursor is set
  // on every move.
  if (hover != m_hover) {
    m_hover = hover;
    // Only a tooltip this control owns is cleared, so another control's tooltip is left alone.
    if (m_manager && m_manager->GetTooltipCtrlID() == m_id) ClearTooltip();
    if (hover >= 0) {
      const KeyFuncItem& item = m_items[static_cast<size_t>(hover)];
      // Only icon items with data above 231 that have been given a name get a tooltip, placed over
      // the item in window coordinates.
      if (item.itemData > kTooltipDataAbove && !item.name.empty()) SetTooltip(item.name, ScreenRect(item));
    }
    UpdateControl(1, 0);
  }
  SetCursorEx(hover >= 0 ? CURSOR_HAND : CURSOR_ARROW);
  OnControlSetCursor(flags, pt);
  return m_rect.PtInRect(pt) ? 1 : 0;
}

int KeyFuncControl::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  m_hover = ItemAt(pt);
  // A press over a gap sets m_pressed to -1, so nothing shows as pressed.
  m_pressed = m_hover;
  UpdateControl(1, 0);
  return 1;
}

int KeyFuncControl::OnControlLButtonUp(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  m_hover = ItemAt(pt);
  // The released-over item becomes the pressed one even when the press began on another item or in
  // a gap.
  m_pressed = m_hover;
  UpdateControl(1, 0);
  // -1 over a gap is sent cast to UINT.
  SendMessageW(NotifyPress, static_cast<UINT>(m_pressed), 0);
  return 1;
}

void KeyFuncControl::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  // Built once per paint; each name below starts from this size and only shrinks.
  const Font font{m_face, m_fontSize, FontStyleRegular};
  for (size_t i = 0; i < m_items.size(); ++i) {
    const KeyFuncItem& item = m_items[i];
    const CRect r = ScreenRect(item);
    // Items outside the clipped area are skipped entirely.
    if (CRect::Intersect(r, part).IsRectEmpty()) continue;
    const int state = GetItemState(static_cast<int>(i));
    if (r.Width() <= kStretchedMaxWidth) DrawStateFrame(canvas, r, state);
    else if (m_image && m_frameWidth > 0)
      MRender::DrawImageFrame(canvas, *m_image, r, state * m_frameWidth, 0, m_frameWidth, m_imageHeight, kFrameBorder);
    if (item.icon) {
      // Icon files hold square looks side by side: the first one is drawn.
      const CPoint c = r.CenterPoint();
      canvas.DrawImage(*item.icon, CRect(c.x - kIconSize / 2, c.y - kIconSize / 2, c.x + kIconSize / 2, c.y + kIconSize / 2),
                       CRect(0, 0, item.icon->Height(), item.icon->Height()));
    } else {
      // A long name ("Scroll Lock" on a 36-pixel key) is drawn smaller until it fits.
      Font fitted = font;
      while (fitted.pixelSize > kMinNameSize && Canvas::MeasureText(item.name, fitted).cx > r.Width() - kNameMargin) --fitted.pixelSize;
      canvas.DrawText(item.name, r, fitted, m_textColor, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  canvas.Restore();
}

}  // namespace kl::vela
