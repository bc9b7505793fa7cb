/*
 * Keeps a vector of device entries and draws the listed ones as rows: connected entries first,
 * then known ones. Every change to the entries ends in Layout. Layout recounts the connected
 * entries and gives each listed entry a row rectangle, and each unlisted entry an empty one.
 * Hit-testing and drawing both use those rectangles. Hover and current entry are stored as indices
 * into the vector, not as row positions.
 */
#include "velaui/keyboard/CDeviceCtrl.h"

#include <algorithm>

#include "velaui/core/MRender.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr int kRowHeight = 38;
constexpr int kRowPitch = 50;
constexpr int kStripBorder = 12;
constexpr ARGB kKnownText = 0xFF808080;
}  // namespace

CDeviceCtrl::CDeviceCtrl(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {
  // Two frames in the state strip: frame 0 for known entries and frame 1 for connected ones.
  m_frameCount = 2;
}

void CDeviceCtrl::AddDevice(const std::wstring& name, int a, int b, int type, bool known) {
  // The rectangle starts empty and Layout sets it. Because the list shows nothing while no entry
  // is connected, a new known entry stays invisible until some entry connects.
  m_devices.push_back({name, a, b, type, known ? kKnown : kNotListed, known, CRect()});
  Layout();
}

void CDeviceCtrl::SetDeviceState(int type, int state) {
  // Only the first entry with a matching type is changed; later duplicates keep their state.
  auto it = std::find_if(m_devices.begin(), m_devices.end(), [type](const DeviceEntry& d) { return d.type == type; });
  if (it != m_devices.end()) {
    it->state = state;
    // Setting state 0 leaves the current index where it was.
    if (state != kNotListed) m_current = static_cast<int>(it - m_devices.begin());
  }
  // Layout and the repaint also run when no entry matched.
  Layout();
  UpdateControl(1, 0);
}

void CDeviceCtrl::ResetAllState() {
  // The current index is kept, but with no connected entry GetCurDeviceType then returns 0.
  for (DeviceEntry& d : m_devices) d.state = kNotListed;
  Layout();
  UpdateControl(1, 0);
}

void CDeviceCtrl::ClearList() {
  m_devices.clear();
  // Both indices must be reset here because they would otherwise point past the emptied vector.
  m_hover = m_current = -1;
  Layout();
  UpdateControl(1, 0);
}

int CDeviceCtrl::GetCurDeviceType() const {
  // A current entry may itself be only known; the type is reported whenever at least one entry is
  // connected.
  if (m_current < 0 || m_connected == 0) return 0;
  return m_devices[static_cast<size_t>(m_current)].type;
}

void CDeviceCtrl::Layout() {
  m_connected = static_cast<int>(std::count_if(m_devices.begin(), m_devices.end(), [](const DeviceEntry& d) { return d.state == kConnected; }));
  // Every rectangle is cleared first, so entries that stop being listed can no longer be hit or
  // drawn.
  for (DeviceEntry& d : m_devices) d.rect = CRect();
  // Nothing is listed while nothing is connected, so nothing can be hovered or pressed either.
  if (m_connected == 0) return;
  int top = 0;
  // Two passes keep vector order within each group: for entries [known A, connected B, known C], B
  // gets top 0, A gets 50 and C gets 100, leaving 12-pixel gaps between rows.
  for (int state : {kConnected, kKnown})
    for (DeviceEntry& d : m_devices)
      if (d.state == state) {
        d.rect = CRect(0, top, m_rect.Width(), top + kRowHeight);
        top += kRowPitch;
      }
}

int CDeviceCtrl::EntryAt(CPoint pt) const {
  // Row rectangles are relative to the control, so the point is made relative before testing.
  const CPoint local{pt.x - m_rect.left, pt.y - m_rect.top};
  for (size_t i = 0; i < m_devices.size(); ++i)
    if (m_devices[i].rect.PtInRect(local)) return static_cast<int>(i);
  return -1;
}

int CDeviceCtrl::OnControlMouseMove(UINT flags, CPoint pt) {
  if (!m_enabled) return 0;
  const int hover = m_rect.PtInRect(pt) ? EntryAt(pt) : -1;
  // The hand cursor appears only over a row; OnControlSetCursor applies the cursor just chosen.
  SetCursorEx(hover >= 0 ? CURSOR_HAND : CURSOR_ARROW);
  OnControlSetCursor(flags, pt);
  // A repaint happens only when the hovered entry changes, not on every move.
  if (hover != m_hover) {
    m_hover = hover;
    UpdateControl(1, 0);
  }
  return m_rect.PtInRect(pt) ? 1 : 0;
}

int CDeviceCtrl::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  m_hover = EntryAt(pt);
  // A press in a gap between rows, or below the last row, selects nothing and is not handled.
  if (m_hover < 0) return 0;
  m_current = m_hover;
  UpdateControl(1, 0);
  // wParam is the entry's index in the vector, so it matches GetDevices()[index], not the row's
  // position on screen.
  SendMessageW(NotifyPress, static_cast<UINT>(m_current), 0);
  return 1;
}

void CDeviceCtrl::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  // With no connected entry nothing is drawn at all, matching Layout's empty rectangles.
  if (part.IsRectEmpty() || m_connected == 0) return;
  canvas.Save();
  canvas.ClipRect(part);
  for (const DeviceEntry& d : m_devices) {
    if (d.rect.IsRectEmpty()) continue;
    CRect r = d.rect;
    r.OffsetRect(m_rect.left, m_rect.top);
    const bool connected = d.state == kConnected;
    if (m_image && m_frameWidth > 0)
      MRender::DrawImageFrame(canvas, *m_image, r, connected ? m_frameWidth : 0, 0, m_frameWidth, m_imageHeight, kStripBorder);
    canvas.DrawText(d.name, r, GetFont(), connected ? m_textColor : kKnownText, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  canvas.Restore();
}

}  // namespace kl::vela
