/*
 * Scroll bar logic shared by both orientations. The position m_pos stays in 0 .. m_range, and
 * Layout derives the thumb's length and start from range, page and track length. SetRange maps the
 * position over the whole range; the Ex variants map it over range minus view length, and later
 * relayouts reuse the last mode. Pointer handling moves the thumb through MoveRange, which
 * converts the thumb back into a position and sends NotifyScroll. ScrollRow moves by steps and
 * only repaints.
 */
#include "velaui/controls/MScroll.h"

#include <algorithm>

#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
// A thumb shorter than this grows to it while the track leaves 50 pixels beside it.
constexpr int kMinThumb = 100;
constexpr int kTrackSpare = 50;
// The shortest thumb on a very short track.
constexpr int kSmallestThumb = 10;
// With more than ten views of content the automatic page is a tenth of the range.
constexpr int kAutoPageViews = 10;
}  // namespace

MScroll::MScroll(MObject* parent, UINT id, CRect rect, int visible, int enabled, bool vertical)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1), m_vertical(vertical) {}

void MScroll::SetControlRect(CRect rect) {
  m_rect = rect;
  Layout(m_pixelPositions);
}

// A hidden bar takes no pointer hits.
int MScroll::PtInRect(CPoint pt) { return m_shown && MControlFont::PtInRect(pt) ? 1 : 0; }

int MScroll::GetTrackLength() const { return std::max(ViewLength() - 2 * m_arrow, 0); }

CRect MScroll::GetThumbRect() const {
  return m_vertical ? CRect(m_rect.left, m_thumbStart, m_rect.right, m_thumbStart + m_thumbLen)
                    : CRect(m_thumbStart, m_rect.top, m_thumbStart + m_thumbLen, m_rect.bottom);
}

void MScroll::SetRange() {
  const int view = ViewLength();
  if (m_page == 0 || m_autoPage) {
    // Automatic page: with view 200 and range 3000, 2000 < 3000 gives page 300; with range 1500
    // the page is the view, 200. Automatic mode lasts until a nonzero page is set.
    m_page = static_cast<long long>(view) * kAutoPageViews < m_range ? m_range / kAutoPageViews : view;
    m_autoPage = true;
  }
  Layout(false);
}

void MScroll::SetRangeEx() { Layout(true); }

void MScroll::Layout(bool pixelPositions) {
  m_pixelPositions = pixelPositions;
  const int track = GetTrackLength();
  const int first = Start() + m_arrow;
  // The bar shows only when a page is smaller than the range.
  m_shown = m_page < m_range && m_range > 0;
  // With no range or no track, the thumb fills the track and the position resets to 0.
  if (m_range <= 0 || track <= 0) {
    m_pos = 0;
    m_thumbLen = track;
    m_thumbStart = first;
    return;
  }
  int len = std::max(m_arrow / 2, static_cast<int>(static_cast<long long>(m_page) * track / m_range));
  // Example: track 400, page 200, range 1000 gives 80; that is below 100, and 400 - 50 > 100, so
  // the thumb becomes 100. With track 120 the thumb becomes 70, keeping 50 pixels beside it.
  if (len < kMinThumb) len = track - kTrackSpare <= kMinThumb ? track - kTrackSpare : kMinThumb;
  m_thumbLen = std::clamp(len, std::min(track, kSmallestThumb), track);
  const int free = track - m_thumbLen;
  m_pos = std::clamp(m_pos, 0, m_range);
  long long offset = 0;
  if (pixelPositions) {
    const int content = m_range - ViewLength();
    // Pixel mode: range 1000, view 200, free 300, position 400 gives 400 * 300 / 800 = 150.
    offset = content > 0 ? static_cast<long long>(std::min(m_pos, content)) * free / content : 0;
  } else {
    // Proportional mode with the same numbers gives 400 * 300 / 1000 = 120.
    offset = static_cast<long long>(m_pos) * free / m_range;
  }
  m_thumbStart = first + static_cast<int>(offset);
}

int MScroll::PositionFromThumb() const {
  const int free = GetTrackLength() - m_thumbLen;
  if (free <= 0) return 0;
  // Inverts the proportional mapping, whichever mode laid the thumb out.
  return static_cast<int>(static_cast<long long>(m_thumbStart - Start() - m_arrow) * m_range / free);
}

void MScroll::SetScrollSize(int page, int step) {
  m_page = page;
  m_autoPage = page == 0;
  m_step = step;
  SetRange();
}

void MScroll::SetScrollInfo(int range, int pos, int page, int step) {
  m_range = range;
  m_pos = pos;
  if (page) {
    m_page = page;
    m_autoPage = false;
  }
  if (step) m_step = step;
  SetRange();
}

void MScroll::SetScrollCurrentPos(int pos) {
  m_pos = pos;
  SetRange();
}

void MScroll::SetScrollCurrentPosEx(int pos) {
  m_pos = pos;
  SetRangeEx();
}

int MScroll::ScrollRow(int n) {
  // Clamped to the range; returns 0 at either end, and sends no NotifyScroll.
  const int pos = std::clamp(m_pos + n * m_step, 0, std::max(m_range, 0));
  if (pos == m_pos) return 0;
  m_pos = pos;
  Layout(m_pixelPositions);
  UpdateControl(0, 0);
  return 1;
}

void MScroll::SetScrollFinalPos() {
  m_pos = std::max(m_range, 0);
  Layout(m_pixelPositions);
}

int MScroll::MoveRange(int delta) {
  if (delta == 0) return 0;
  const int lo = Start() + m_arrow;
  // hi is never below lo, so a thumb that fills the track cannot move.
  const int hi = std::max(lo, Start() + ViewLength() - m_arrow - m_thumbLen);
  const int target = std::clamp(m_thumbStart + delta, lo, hi);
  const int moved = target - m_thumbStart;
  if (moved == 0) return 0;
  m_thumbStart = target;
  // m_changing stays 1 for the repaint and the NotifyScroll, whose wParam carries the new
  // position.
  m_changing = 1;
  m_pos = PositionFromThumb();
  UpdateControl(0, 0);
  SendMessageW(NotifyScroll, static_cast<UINT>(m_pos), 0);
  m_changing = 0;
  return moved;
}

void MScroll::SetState(int state) {
  if (state == m_state) return;
  m_state = state;
  UpdateControl(0, 0);
}

int MScroll::OnControlMouseMove(UINT, CPoint pt) {
  if (!m_shown || !m_enabled) return 0;
  if (m_state == SCROLL_DRAGGING) {
    // The anchor advances only by what the thumb actually moved. If the pointer overshoots an end,
    // the thumb follows again as soon as the pointer turns back.
    m_anchor += MoveRange(Along(pt) - m_anchor);
    return 1;
  }
  const bool inside = m_rect.PtInRect(pt);
  const bool changed = inside != m_inside;
  m_inside = inside;
  const int before = m_state;
  SetState(GetThumbRect().PtInRect(pt) ? SCROLL_OVER_THUMB : SCROLL_NORMAL);
  // Repaints on entering or leaving even when the state is unchanged; SetState already repaints
  // when it changes.
  if (changed && before == m_state) UpdateControl(0, 0);
  return inside ? 1 : 0;
}

int MScroll::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_shown || !m_enabled || !m_rect.PtInRect(pt)) return 0;
  if (GetThumbRect().PtInRect(pt)) {
    m_anchor = Along(pt);
    SetState(SCROLL_DRAGGING);
    return 1;
  }
  // A track click moves the thumb by the page's share of the track: track 400, page 200, range
  // 1000 gives 80 pixels toward the click.
  const int page = m_range > 0 ? static_cast<int>(static_cast<long long>(GetTrackLength()) * m_page / m_range) : 0;
  MoveRange(Along(pt) < m_thumbStart ? -page : page);
  return 1;
}

int MScroll::OnControlLButtonUp(UINT, CPoint pt) {
  // Ends any drag, even when the bar is hidden.
  m_anchor = -1;
  if (!m_shown) return 0;
  SetState(GetThumbRect().PtInRect(pt) ? SCROLL_OVER_THUMB : SCROLL_NORMAL);
  return 1;
}

}  // namespace kl::vela
