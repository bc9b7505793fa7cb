/*
 * Draws a keyboard picture with per-key outlines whose style depends on the display mode, tracks
 * hover, press, release and rubber-band drags over the keys, and steps light-mode brightness
 * frames on a timer. Keys live in m_keys as owned KEY_INFO records; m_hover and m_selected are
 * indexes into that list, and m_frames holds one brightness byte per key per frame, so any change
 * to the key list must drop the frames and reset the indexes. Painting blits a cached
 * background-plus-picture canvas and then strokes the keys over it. Colour, selection and frame
 * changes go through RepaintKeys, which invalidates only the keys' bounding box, while picture,
 * size and mode changes repaint the whole control.
 */
#include "velaui/keyboard/KeyboardCtrl.h"

#include <algorithm>
#include <cstdlib>
#include <numbers>

#include "velaui/core/CKeyboardTips.h"
#include "velaui/core/Image.h"
#include "velaui/core/MWindow.h"
#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {

constexpr ARGB kNoneModeFill = 0xFF007ACC;
constexpr ARGB kOutlineCyan = 0xFF00FFFF;
constexpr ARGB kMarkedFrame = 0xFFFF0000;
constexpr ARGB kBandColor = 0xFF4CFF29;
constexpr ARGB kLabelColor = 0xFFFFFFFF;
constexpr ARGB kLabelShadow = 0xFF505050;
constexpr double kPi = std::numbers::pi;
constexpr double kOutlineRadius = 12;
constexpr double kOutlineWidth = 2;
// The selected key of the custom view: a translucent accent plate under a thicker accent frame,
// so that it stands apart from the keys that carry a function (the thin cyan frame).
constexpr ARGB kSelectedPlateAlpha = 0x60000000;
constexpr ARGB kColourBits = 0x00FFFFFF;
constexpr double kSelectedOutlineWidth = 3;
constexpr int kNoneModeFontSize = 10;
// An icon sits with its top this far above the key's bottom edge; the label keeps above it.
constexpr int kIconBand = 20;
// A drag recalculates the band only after the pointer moved more than this far.
constexpr int kBandStep = 20;
// A band narrower or lower than this selects nothing.
constexpr int kMinBand = 6;
constexpr int kDefaultTicksPerFrame = 1;
// Indexed by SetLightSpeed's speed argument; a larger index means fewer ticks per frame, so a
// faster animation.
constexpr int kTicksPerFrameBySpeed[] = {5, 4, 3, 2};

// A rounded outline whose pen stays inside `r`.
void StrokeKeyOutline(Canvas& canvas, const CRect& r, ARGB color, double penWidth = kOutlineWidth) {
  // The path runs through the middle of the pen, so it is inset by half the pen width on every
  // side and shrunk by a whole pen width; a 30x20 key with a 2-pixel pen gives a 28x18 path
  // starting at (1,1).
  const double inset = penWidth / 2;
  const double x = r.left + inset, y = r.top + inset;
  const double w = r.Width() - penWidth, h = r.Height() - penWidth;
  if (w <= 0 || h <= 0) return;
  // The corner radius never exceeds half the path's width or height, so the four arcs never
  // overlap: the 28x18 path above gets radius min(12, 14, 9) = 9.
  const double radius = std::min({kOutlineRadius, w / 2, h / 2});
  cairo_t* cr = canvas.Cr();
  // A new sub-path keeps the first arc from being joined by a line to any current point left on
  // the context.
  cairo_new_sub_path(cr);
  // Clockwise from the top-right corner; cairo joins each arc to the one before with a straight
  // edge.
  cairo_arc(cr, x + w - radius, y + radius, radius, -kPi / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kPi / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, kPi / 2, kPi);
  cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
  SetSourceArgb(cr, color);
  cairo_set_line_width(cr, penWidth);
  cairo_stroke(cr);
}

void DrawSelectedPlate(Canvas& canvas, const CRect& r) {
  const ARGB accent = Manager::GetSelectColor();
  // The plate keeps the accent's RGB but takes the fixed translucent alpha; the frame is then
  // stroked over it in the opaque accent.
  canvas.FillRoundRect(r, kOutlineRadius, (accent & kColourBits) | kSelectedPlateAlpha);
  StrokeKeyOutline(canvas, r, accent, kSelectedOutlineWidth);
}

void StrokeRect(Canvas& canvas, const CRect& r, ARGB color, bool dotted) {
  cairo_t* cr = canvas.Cr();
  // Save and restore keep the dash pattern from leaking into later strokes on the same context.
  cairo_save(cr);
  const double inset = kOutlineWidth / 2;
  cairo_rectangle(cr, r.left + inset, r.top + inset, r.Width() - kOutlineWidth, r.Height() - kOutlineWidth);
  SetSourceArgb(cr, color);
  cairo_set_line_width(cr, kOutlineWidth);
  if (dotted) {
    // On and off segments each one pen width long.
    const double dash[] = {kOutlineWidth, kOutlineWidth};
    cairo_set_dash(cr, dash, 2, 0);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

CRect NormalizedRect(CPoint a, CPoint b) {
  // Orders the corners so a drag in any direction, up-left included, gives a rectangle with left
  // <= right and top <= bottom.
  return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

}  // namespace

KeyboardCtrl::KeyboardCtrl(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {}

KeyboardCtrl::~KeyboardCtrl() {
  // The tip is a separate window, so it is destroyed explicitly before the unique_ptr frees the
  // object.
  if (m_tips) m_tips->DestroyWindow();
}

void KeyboardCtrl::InitControl(PaintManager* manager) {
  // Registers for the window's shared tick that drives OnControlTimer.
  if (manager) manager->AddMTimer(this);
}

void KeyboardCtrl::SetControlRect(CRect rect) {
  m_rect = rect;
  // Until the picture size is known the offsets keep their defaults; once it is known the picture
  // is centred horizontally at the top, so an 800-wide rect and a 760-wide picture give xOffset
  // 20.
  if (m_pictureWidth && m_pictureHeight) {
    m_yOffset = 0;
    m_xOffset = (rect.Width() - m_pictureWidth) / 2;
  }
}

// ---- keys ----

int KeyboardCtrl::AddKeyItem(const wchar_t* label, const wchar_t* name, DWORD keyValue, CRect rect, const std::wstring& iconFile) {
  auto key = std::make_unique<KEY_INFO>();
  // The index equals the key's position in m_keys, which GetKeyCount gives before the push.
  key->index = GetKeyCount();
  key->keyValue = keyValue;
  key->label = label ? label : L"";
  key->name = name ? name : L"";
  key->rect = rect;
  key->color = kDefaultKeyColor;
  if (!iconFile.empty()) key->icon = Image::LoadFromFile(Manager::SkinPath(iconFile));
  m_keys.push_back(std::move(key));
  // Frames hold one byte per key: a new key leaves them without a layout.
  DropAnimation();
  RepaintKeys();
  return GetKeyCount() - 1;
}

void KeyboardCtrl::ClearItem() {
  m_keys.clear();
  m_hover = -1;
  m_selected = -1;
  m_band = Band{};
  DropAnimation();
  // Hides any tip that still shows a deleted key's name.
  SetTips(nullptr, CRect(), false);
  // A full repaint, since with no keys KeysBounds is empty and RepaintKeys would leave the old
  // outlines on screen.
  RepaintAll();
}

std::vector<KEY_INFO*> KeyboardCtrl::GetKeyItems() const {
  std::vector<KEY_INFO*> keys;
  keys.reserve(m_keys.size());
  // Raw pointers into the owned keys; they stay valid only until ClearItem.
  for (const auto& key : m_keys) keys.push_back(key.get());
  return keys;
}

KEY_INFO* KeyboardCtrl::FindKey(DWORD keyValue) const {
  // Linear scan; with duplicate key values only the first match is found.
  for (const auto& key : m_keys)
    if (key->keyValue == keyValue) return key.get();
  return nullptr;
}

void KeyboardCtrl::SetKeyDesc(DWORD keyValue, const std::wstring& desc) {
  KEY_INFO* key = FindKey(keyValue);
  if (!key) return;
  key->label = desc;
  key->name = desc;
  RepaintKeys();
}

void KeyboardCtrl::SetTipKey(DWORD keyValue, const std::wstring& tipTitle, const std::wstring& tipText) {
  if (KEY_INFO* key = FindKey(keyValue)) {
    key->tipTitle = tipTitle;
    key->tipText = tipText;
  }
}

void KeyboardCtrl::ResetTipKey() {
  for (auto& key : m_keys) {
    key->tipTitle.clear();
    key->tipText.clear();
  }
}

CRect KeyboardCtrl::GetKeyScreenRect(const KEY_INFO& key) const {
  CRect r = key.rect;
  // Key rects are in picture coordinates, so shifting by the control origin plus the picture
  // offset gives window coordinates.
  r.OffsetRect(m_rect.left + m_xOffset, m_rect.top + m_yOffset);
  return r;
}

int KeyboardCtrl::KeyAt(CPoint pt) const {
  // Overlapping keys resolve to the lowest index.
  for (size_t i = 0; i < m_keys.size(); ++i)
    if (GetKeyScreenRect(*m_keys[i]).PtInRect(pt)) return static_cast<int>(i);
  return -1;
}

CRect KeyboardCtrl::KeysBounds() const {
  CRect bounds;
  // The result is clipped to the control so key repaints never reach outside it.
  for (const auto& key : m_keys) bounds = CRect::Union(bounds, GetKeyScreenRect(*key));
  return CRect::Intersect(bounds, m_rect);
}

// ---- selection ----

void KeyboardCtrl::SetSelectItem(int index) {
  // Out-of-range values and the current selection are ignored, so neither triggers a repaint.
  if (index < -1 || index >= GetKeyCount() || index == m_selected) return;
  m_selected = index;
  RepaintKeys();
}

void KeyboardCtrl::SetKeyCheck(DWORD keyValue, bool check) {
  if (KEY_INFO* key = FindKey(keyValue)) key->checked = check;
}

void KeyboardCtrl::ResetAllItemCheck(bool check) {
  for (auto& key : m_keys) key->checked = check;
  m_selected = -1;
  RepaintKeys();
}

int KeyboardCtrl::GetCheckItemCount() const {
  return static_cast<int>(std::count_if(m_keys.begin(), m_keys.end(), [](const auto& key) { return key->checked; }));
}

// ---- colours ----

void KeyboardCtrl::SetKeyColor(DWORD keyValue, COLORREF color) {
  if (KEY_INFO* key = FindKey(keyValue)) key->color = color;
}

COLORREF KeyboardCtrl::GetKeyColor(DWORD keyValue) const {
  const KEY_INFO* key = FindKey(keyValue);
  return key ? key->color : 0;
}

void KeyboardCtrl::ResetAllItemsColor(COLORREF color) {
  for (auto& key : m_keys) key->color = color;
  RepaintKeys();
}

void KeyboardCtrl::SetAllSelectColor(COLORREF color) {
  for (size_t i = 0; i < m_keys.size(); ++i)
    if (m_keys[i]->checked || static_cast<int>(i) == m_selected) m_keys[i]->color = color;
  RepaintKeys();
}

void KeyboardCtrl::SetLightModeColor(bool white, COLORREF color) { ResetAllItemsColor(white ? kWhite : color); }

void KeyboardCtrl::SetMusicBrightness(int brightness) {
  if (brightness == m_musicBrightness) return;
  m_musicBrightness = brightness;
  // The brightness is only stored and compared here; the visible effect is resetting every key to
  // kMusicKeyColor.
  ResetAllItemsColor(kMusicKeyColor);
}

// ---- picture and animation ----

bool KeyboardCtrl::SetKeyboardImage(const std::wstring& file) {
  m_picture = Image::LoadFromFile(Manager::SkinPath(file));
  RepaintAll();
  // The repaint runs whatever the outcome, so a failed load also clears the old picture from the
  // screen.
  return m_picture != nullptr;
}

void KeyboardCtrl::SetWidthAndHeight(int width, int height) {
  m_pictureWidth = width;
  m_pictureHeight = height;
  // Without a control rect the offsets wait for SetControlRect, which centres the picture the same
  // way.
  if (!m_rect.IsRectEmpty()) {
    m_yOffset = 0;
    m_xOffset = (m_rect.Width() - width) / 2;
  }
  RepaintAll();
}

void KeyboardCtrl::DropAnimation() {
  m_frames.clear();
  m_frame = 0;
  // With m_frameCount 0, GetKeyBrightness returns full brightness and OnControlTimer stops
  // advancing frames.
  m_frameCount = 0;
  m_tickCount = 0;
}

void KeyboardCtrl::SetKeyboardCtrlMode(int mode) {
  // Frames belong to the effect they were made for; a preview shown later under this or another
  // mode must not replay them.
  if (mode != m_mode) DropAnimation();
  m_mode = mode;
  RepaintAll();
}

void KeyboardCtrl::SetLightModeData(const uint8_t* data, int length) {
  DropAnimation();
  // Without keys there is no frame layout: the data is dropped rather than divided by zero.
  if (data && length > 0 && !m_keys.empty()) {
    // Integer division drops a trailing partial frame: 100 bytes for 30 keys give 3 frames and
    // only 90 bytes are kept, and fewer bytes than keys give no frames.
    m_frameCount = length / GetKeyCount();
    m_frames.assign(data, data + static_cast<size_t>(m_frameCount) * m_keys.size());
  }
  RepaintKeys();
}

void KeyboardCtrl::SetLightSpeed(int speed) {
  m_ticksPerFrame = speed >= 0 && speed < static_cast<int>(std::size(kTicksPerFrameBySpeed)) ? kTicksPerFrameBySpeed[speed]
                                                                                             : kDefaultTicksPerFrame;
}

uint8_t KeyboardCtrl::GetKeyBrightness(int index) const {
  if (m_frameCount == 0 || index < 0 || index >= GetKeyCount()) return 255;
  // Frames are stored frame-major: frame 2 of key 5 on a 30-key board is byte 2 * 30 + 5 = 65.
  return m_frames[static_cast<size_t>(m_frame) * m_keys.size() + static_cast<size_t>(index)];
}

int KeyboardCtrl::OnControlTimer() {
  // Returns 0 while hidden or when light mode has no frames and 1 otherwise; modes other than
  // light return before touching the counters.
  if (!m_visible) return 0;
  if (m_mode != ModeLight) return 1;
  if (m_frameCount == 0) return 0;
  // Before any SetLightSpeed call m_ticksPerFrame is 0, which also advances one frame per tick.
  if (++m_tickCount >= m_ticksPerFrame) {
    // Wraps to frame 0 after the last, so the animation loops.
    m_frame = (m_frame + 1) % m_frameCount;
    m_tickCount = 0;
    RepaintKeys();
  }
  return 1;
}

// ---- drawing ----

void KeyboardCtrl::RepaintPointed() {
  // Only custom mode draws hover and selection, so other modes skip the repaint.
  if (m_mode == ModeCustom) RepaintKeys();
}

void KeyboardCtrl::RepaintKeys() {
  const CRect keys = KeysBounds();
  // Nothing to invalidate when no key lies inside the control.
  if (!keys.IsRectEmpty()) UpdateControl(keys, 0, 0);
}

void KeyboardCtrl::RebuildCache(Canvas& canvas) {
  const CRect local(0, 0, m_rect.Width(), m_rect.Height());
  // The cache is control-sized and starts as a copy of what the canvas already shows beneath the
  // control, so later blits restore that background.
  Canvas& cache = UpdateMemDC(local.Width(), local.Height());
  cache.BitBlt(local, canvas, m_rect.TopLeft());
  // Modes 101 to 104 show the picture; none and unknown modes keep only the copied background.
  const bool withPicture = m_mode >= ModeCustom && m_mode <= ModeMusic;
  // The whole source image is scaled into the picture width and height at the current offset.
  if (withPicture && m_picture && m_pictureWidth > 0 && m_pictureHeight > 0)
    cache.DrawImage(*m_picture, CRect(m_xOffset, m_yOffset, m_xOffset + m_pictureWidth, m_yOffset + m_pictureHeight),
                    CRect(0, 0, m_picture->Width(), m_picture->Height()));
}

void KeyboardCtrl::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  // Otherwise the existing cache is reused, so redraws for animation frames only re-stroke the
  // keys.
  if (!GetUpdate() || !GetMemDC()) RebuildCache(canvas);
  // The source point is the clipped part's position relative to the control, matching the cache's
  // local coordinates.
  canvas.BitBlt(part, *GetMemDC(), CPoint{part.left - m_rect.left, part.top - m_rect.top});
  canvas.Save();
  // Clipping keeps key strokes and the band inside the region being repainted.
  canvas.ClipRect(part);
  DrawKeys(canvas);
  // The dotted band shows only in user light mode, drawn over the keys.
  if (m_band.selecting && m_mode == ModeUserLight) StrokeRect(canvas, NormalizedRect(m_band.press, m_band.last), kBandColor, true);
  canvas.Restore();
}

void KeyboardCtrl::DrawKeyFace(Canvas& canvas, const KEY_INFO& key, const CRect& r) {
  // Inset one pixel so neighbouring key boxes keep a visible gap.
  canvas.FillRect(CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), kNoneModeFill);
  const Font font{m_face, kNoneModeFontSize, m_fontStyle};
  const unsigned centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  // The label twice: a dark shadow, then white one pixel up and to the left.
  auto label = [&](CRect box) {
    box.OffsetRect(1, 1);
    canvas.DrawText(key.label, box, font, kLabelShadow, centred);
    box.OffsetRect(-1, -1);
    canvas.DrawText(key.label, box, font, kLabelColor, centred);
  };
  if (!key.icon) {
    label(r);
    return;
  }
  const int iw = key.icon->Width(), ih = key.icon->Height();
  const CRect src(0, 0, iw, ih);
  if (key.label.empty()) {
    const CPoint c = r.CenterPoint();
    // Without a label the icon is centred on the key; a 16x16 icon on a key centred at (50,40)
    // spans (42,32) to (58,48).
    canvas.DrawImage(*key.icon, CRect(c.x - iw / 2, c.y - ih / 2, c.x - iw / 2 + iw, c.y - ih / 2 + ih), src);
    return;
  }
  // With both, the label is centred in the key minus its bottom kIconBand pixels, and the icon
  // starts at that band's top, centred horizontally.
  label(CRect(r.left, r.top, r.right, r.bottom - kIconBand));
  const int x = r.left + (r.Width() - iw) / 2;
  canvas.DrawImage(*key.icon, CRect(x, r.bottom - kIconBand, x + iw, r.bottom - kIconBand + ih), src);
}

void KeyboardCtrl::DrawKeys(Canvas& canvas) {
  for (size_t i = 0; i < m_keys.size(); ++i) {
    const KEY_INFO& key = *m_keys[i];
    const CRect r = GetKeyScreenRect(key);
    const int index = static_cast<int>(i);
    switch (m_mode) {
      case ModeNone:
        DrawKeyFace(canvas, key, r);
        break;
      case ModeCustom:
        // Drawn before any frame, so frames land on top of the plate.
        if (index == m_selected) DrawSelectedPlate(canvas, r);
        // A selected key that carries a function keeps its cyan frame, over the plate.
        if (key.checked || (index == m_hover && index != m_selected)) StrokeKeyOutline(canvas, r, kOutlineCyan);
        if (key.marked) StrokeRect(canvas, r, kMarkedFrame, false);
        break;
      case ModeLight:
        // The frame's brightness byte becomes the alpha over cyan's RGB: byte 128 gives
        // 0x8000FFFF, and without frames every outline is opaque.
        StrokeKeyOutline(canvas, r, (static_cast<ARGB>(GetKeyBrightness(index)) << 24) | (kOutlineCyan & 0xFFFFFF));
        break;
      case ModeUserLight:
      case ModeMusic:
        StrokeKeyOutline(canvas, r, ColorRefToArgb(key.color));
        break;
      default:
        // Unknown modes stop at the first key, so no key is drawn at all.
        return;
    }
  }
}

// ---- input ----

void KeyboardCtrl::CalFrameSelect() {
  const CRect band = NormalizedRect(m_band.press, m_band.last);
  // A band under kMinBand in either dimension counts as empty and unchecks every key.
  const bool empty = band.Width() < kMinBand || band.Height() < kMinBand;
  for (auto& key : m_keys) {
    // Every key is recomputed, so keys the band has left again lose their check; their colour is
    // not reverted.
    key->checked = !empty && !CRect::Intersect(GetKeyScreenRect(*key), band).IsRectEmpty();
    if (key->checked) key->color = m_customColor;
  }
}

int KeyboardCtrl::OnControlMouseMove(UINT flags, CPoint pt) {
  if (!m_enabled) return 0;
  const bool inside = m_rect.PtInRect(pt);
  // Band tracking needs frame selection enabled, a button held, the pointer inside and a press
  // that started inside.
  if (m_frameSelectEnabled && (flags & (MK_LBUTTON | MK_RBUTTON)) && inside && m_band.pressed) {
    // Moves of at most kBandStep on both axes from the last recalculation are swallowed: from
    // (100,100), a move to (115,110) does nothing, but a move to (115,130) recalculates.
    if (std::abs(pt.x - m_band.last.x) <= kBandStep && std::abs(pt.y - m_band.last.y) <= kBandStep) return 1;
    m_band.last = pt;
    m_band.selecting = true;
    CalFrameSelect();
    // The whole control is repainted so the previous dotted outline is erased wherever it lay.
    UpdateControl(m_rect, 0, 0);
    return 1;
  }
  const int before = m_hover;
  if (inside) {
    // The current hover is kept while the pointer stays on its key, which avoids scanning all keys
    // on each move.
    if (m_hover < 0 || !GetKeyScreenRect(*m_keys[static_cast<size_t>(m_hover)]).PtInRect(pt)) m_hover = KeyAt(pt);
  } else {
    m_hover = -1;
  }
  if (m_hover >= 0) {
    const KEY_INFO& key = *m_keys[static_cast<size_t>(m_hover)];
    // The tip is refreshed on every move over a key, not only when the hovered key changes.
    SetTips(&key, GetKeyScreenRect(key), true);
  } else {
    SetTips(nullptr, CRect(), false);
  }
  if (m_hover != before) RepaintPointed();
  return 1;
}

int KeyboardCtrl::OnPress(CPoint pt) {
  if (!m_enabled) return 0;
  // A band left over from an earlier drag is dropped and its outline erased.
  if (m_band.selecting) {
    m_band.selecting = false;
    UpdateControl(m_rect, 0, 0);
  }
  const int before = m_selected;
  if (m_rect.PtInRect(pt)) {
    m_band.pressed = true;
    // Press and last start equal, so the first move must exceed kBandStep before a band appears.
    m_band.press = m_band.last = pt;
    // The key under the press, also when no move came before it.
    m_hover = KeyAt(pt);
    // Pressing on empty space selects nothing (-1).
    m_selected = m_hover;
  } else {
    // A press outside resets the band but keeps the selection.
    m_band = Band{};
  }
  if (m_selected != before) RepaintPointed();
  return 1;
}

int KeyboardCtrl::OnRelease(CPoint pt, bool right) {
  if (!m_enabled) return 0;
  // Read before the band is reset below.
  const bool dragged = m_band.selecting;
  if (dragged) UpdateControl(m_rect, 0, 0);
  m_band = Band{};
  // The reported key is the one selected at press, so a release anywhere inside the control after
  // pressing a key reports that key.
  const bool onKey = m_rect.PtInRect(pt) && m_selected >= 0 && m_selected < GetKeyCount();
  UINT index = 0xFFFFFFFF;
  LPARAM value = 0;
  if (onKey) {
    KEY_INFO& key = *m_keys[static_cast<size_t>(m_selected)];
    // The release that ends a drag leaves the colours the band gave: toggling the first key here
    // would take its colour away again.
    if (m_mode == ModeUserLight && !dragged) {
      // A click toggles the key between the custom colour and 0.
      key.color = key.color == m_customColor ? 0 : m_customColor;
      RepaintKeys();
    }
    m_currentKeyValue = key.keyValue;
    index = static_cast<UINT>(m_selected);
    value = static_cast<LPARAM>(key.keyValue);
  }
  // Sent on every release, with the defaults when no key applies.
  SendMessageW(right ? NotifyRightClick : NotifyClick, index, value);
  return 1;
}

// ---- tips ----

void KeyboardCtrl::SetTips(const KEY_INFO* key, CRect keyRect, bool show) {
  // With tips disabled a tip is neither shown nor hidden.
  if (!m_tipsEnabled) return;
  if (!show || !key) {
    if (m_tips) m_tips->ShowWindow(SW_HIDE);
    return;
  }
  // Without an owning dialog there is no window to parent the tip or to convert coordinates.
  MWindow* owner = m_manager ? m_manager->GetMDialog() : nullptr;
  if (!owner) return;
  if (!m_tips) {
    // Created on the first tip; a failed Create discards it, so the next hover tries again.
    m_tips = std::make_unique<CKeyboardTips>();
    if (!m_tips->Create(owner->GetSafeHwnd(), m_manager)) {
      m_tips.reset();
      return;
    }
  }
  // Anchored at the top-centre of the key, converted from window to screen coordinates.
  const CPoint anchor = owner->ClientToScreen(CPoint{keyRect.left + keyRect.Width() / 2, keyRect.top});
  const bool ownTip = !key->tipTitle.empty() || !key->tipText.empty();
  if (ownTip) m_tips->SetBalloonMsg(key->name.c_str(), key->tipTitle.c_str(), key->tipText.c_str(), anchor);
  else m_tips->SetBalloonMsg(key->name.c_str(), L"Keyboard", key->name.c_str(), anchor);
  // SW_SHOWNOACTIVATE keeps focus on the owner window.
  if (!m_tips->IsWindowVisible()) m_tips->ShowWindow(SW_SHOWNOACTIVATE);
}

}  // namespace kl::vela
