/*
 * Keeps a value between m_min and m_max and mirrors it as the thumb rectangle m_thumb. Every
 * setter and SetControlRect clamps the value, then PlaceThumb recomputes m_thumb from ThumbOffset.
 * Both the hit tests and the drawing read m_thumb, so it must be refreshed after any change to the
 * value, the rect or the thumb size. Presses and drags go through MoveThumbPos, which maps the
 * pointer's x to a value and notifies the parent only on a change.
 */
#include "velaui/controls/MSlider.h"

#include <algorithm>

#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr int kThumbLooks = 4;
// Where the track rows sit inside the control.
constexpr int kTrackLeft = 12;
constexpr int kTrackTop = 15;
constexpr int kTrackRightPad = 20;  // the empty track is this much narrower than the control
constexpr int kFilledLeft = 10;
constexpr int kTextHeight = 20;
}  // namespace

MSlider::MSlider(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {
  m_textColor = 0xFF050505;
  m_hAlign = 1;
  m_vAlign = 4;
  // Places m_thumb at the default 36x36 size before the first hit test can read it.
  PlaceThumb();
}

void MSlider::SetControlRect(CRect rect) {
  m_rect = rect;
  PlaceThumb();
}

int MSlider::SetImage(const wchar_t* file, int frames) {
  // One picture of two rows, not a strip of frames.
  return MControlFont::SetImage(file, std::max(frames, 1));
}

int MSlider::SetThumbImage(const wchar_t* file) {
  if (!m_manager || !file) return 0;
  // The result is stored before the null check, so a failed load drops the old strip and stops
  // thumb drawing, while m_thumbSize keeps its old size.
  m_thumbStrip = m_manager->AddImgResInfo(file, kThumbLooks);
  if (!m_thumbStrip) return 0;
  m_thumbSize = CSize{m_thumbStrip->frameWidth, m_thumbStrip->height};
  PlaceThumb();
  UpdateControl(1, 0);
  return 1;
}

// The room is the width beside the thumb, shared in proportion to the value. With width 236, thumb
// 36, range 0..10 and value 5, this gives 200 * 5 / 10 = 100. The product is taken in long long,
// so a large range cannot overflow int.
int MSlider::ThumbOffset() const {
  const int room = std::max(m_rect.Width() - m_thumbSize.cx, 0);
  if (m_max <= m_min) return 0;
  const long long offset = static_cast<long long>(room) * (m_value - m_min) / (m_max - m_min);
  return std::clamp(static_cast<int>(offset), 0, room);
}

void MSlider::PlaceThumb() {
  const int x = m_rect.left + ThumbOffset();
  m_thumb = CRect(x, m_rect.top, x + m_thumbSize.cx, m_rect.top + m_thumbSize.cy);
}

void MSlider::SetMinProgress(int v) {
  m_min = v;
  m_value = std::max(m_value, m_min);
  PlaceThumb();
  UpdateControl(1, 0);
}

void MSlider::SetMaxProgress(int v) {
  m_max = v;
  m_value = std::min(m_value, std::max(m_max, m_min));
  PlaceThumb();
  UpdateControl(1, 0);
}

int MSlider::SetProgress(int v) {
  if (v < 0) return m_value;
  // The upper bound is never below the lower one, as std::clamp requires; with min 5 and max 3,
  // every value becomes 5.
  v = std::clamp(v, m_min, std::max(m_max, m_min));
  if (v == m_value) return m_value;
  m_value = v;
  PlaceThumb();
  UpdateControl(1, 0);
  return m_value;
}

int MSlider::MoveThumbPos(CPoint pt) {
  const int room = m_rect.Width() - m_thumbSize.cx;
  int value = m_min;
  // Maps the pointer onto (max - min + 1) buckets of the room. With room 200 and range 0..10, an
  // offset of 100 gives 100 * 11 / 200 = 5, and an offset of 200 gives 11, which the clamp cuts to
  // 10. A pointer left of the control clamps to the minimum.
  if (room > 0 && m_max > m_min)
    value = m_min + static_cast<int>(static_cast<long long>(pt.x - m_rect.left) * (m_max - m_min + 1) / room);
  value = std::clamp(value, m_min, std::max(m_max, m_min));
  // An unchanged value neither repaints nor sends NotifyScroll.
  if (value == m_value) return 0;
  m_value = value;
  PlaceThumb();
  UpdateControl(0, 0);
  SendMessageW(NotifyScroll, static_cast<UINT>(m_value), 0);
  return 1;
}

int MSlider::OnControlMouseMove(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  // While dragging, every move re-maps the value. Otherwise only the hover look is tracked (1 over
  // the thumb, 0 off it), with a repaint on change.
  if (m_state == 2) return MoveThumbPos(pt);
  const int state = m_thumb.PtInRect(pt) ? 1 : 0;
  if (state == m_state) return 0;
  m_state = state;
  UpdateControl(0, 0);
  return 1;
}

int MSlider::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  if (m_thumb.PtInRect(pt)) {
    m_state = 2;
    MoveThumbPos(pt);
  } else {
    // MoveThumbPos has already re-placed m_thumb, so this test sees the thumb at its new place.
    MoveThumbPos(pt);
    if (m_thumb.PtInRect(pt)) m_state = 2;
  }
  UpdateControl(0, 0);
  return 1;
}

int MSlider::OnControlLButtonUp(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  // Ends any drag. NotifyClick goes out on every enabled release, even when the value did not
  // change.
  m_state = m_thumb.PtInRect(pt) ? 1 : 0;
  UpdateControl(0, 0);
  SendMessageW(NotifyClick, 0, 0);
  return 1;
}

void MSlider::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  const int offset = ThumbOffset();
  if (m_image) {
    const int row = m_imageHeight / 2;
    const int iw = m_image->Width();
    // The bottom row of the track picture, the empty track, is stretched over the track area,
    // which is kTrackRightPad narrower than the control.
    canvas.DrawImage(*m_image, CRect(m_rect.left + kTrackLeft, m_rect.top + kTrackTop, m_rect.left + kTrackLeft + m_rect.Width() - kTrackRightPad, m_rect.top + kTrackTop + row),
                     CRect(0, row, iw, 2 * row));
    if (m_thumbStrip && m_min < m_max) {
      // The filled part grows with the thumb offset but is cut at the image width. It is copied
      // unstretched from the top row, and only when a thumb strip is loaded and the range is not
      // empty.
      const int filled = std::min(offset + kFilledLeft, iw);
      canvas.DrawImage(*m_image,
                       CRect(m_rect.left + kFilledLeft, m_rect.top + kTrackTop, m_rect.left + kFilledLeft + filled, m_rect.top + kTrackTop + row),
                       CRect(0, 0, filled, row));
    }
  }
  if (m_thumbStrip && m_thumbStrip->image) {
    const int look = m_state != 0 ? 1 : 0;
    const int fw = m_thumbStrip->frameWidth;
    canvas.DrawImage(*m_thumbStrip->image, m_thumb, CRect(look * fw, 0, (look + 1) * fw, m_thumbStrip->height));
  }
  if (m_showText)
    canvas.DrawText(m_title + std::to_wstring(m_value), CRect(m_rect.left, m_rect.bottom - kTextHeight, m_rect.right, m_rect.bottom),
                    GetFont(), m_textColor, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  canvas.Restore();
}

}  // namespace kl::vela
