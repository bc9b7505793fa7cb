/*
 * Lays out a row or column of tabs held in m_items and switches which tab's page is visible.
 * RefreshItems recomputes every tab, separator and badge rectangle, then repairs the selection and
 * hover indexes and page visibility; it runs after any change to the items, sizes, pictures or
 * control rect. The mouse handlers track hover, tooltips and badge looks, and a release over the
 * hovered tab calls SetSelectItem. SetSelectItem notifies the parent, swaps the pages and may
 * start a slide timer. Each tick advances m_slideOffset, and DrawSubControls reads it to paint
 * both pages shifted. Keys, wheel input and child messages pass through to the selected page or
 * the parent.
 */
#include "velaui/controls/MTabCtrl.h"

#include <algorithm>

#include "velaui/controls/MButton.h"
#include "velaui/controls/MTabLayout.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr int kDefaultFrames = 3;
// Horizontal tabs draw their picture this far below the tab's top.
constexpr int kPictureDrop = 10;
constexpr UINT kSlideMs = 30;
constexpr int kSlideSteps = 10;
// Vertical title colours indexed by look (normal, hover); the selected tab uses
// kVerticalSelectedText instead.
constexpr ARGB kVerticalText[3] = {0xE1C8C8C8, 0xFF191919, 0xFFCCCCCC};
constexpr ARGB kVerticalSelectedText = 0xFF11A9FD;
// The badge keeps this far from its tab's top-right corner.
constexpr int kBadgeInset = 2;
}  // namespace

MTabCtrl::MTabCtrl(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {
  m_hAlign = 1;
  m_vAlign = 4;
  m_frameCount = kDefaultFrames;
}

void MTabCtrl::SetControlRect(CRect rect) {
  m_rect = rect;
  // Tab positions are absolute window coordinates, so a new rect needs a fresh layout.
  RefreshItems();
}

// Without a minimum, the wanted size always wins. Otherwise the tab takes the smaller of wanted
// and available, but never less than the minimum. With wanted 100 and minimum 60: available 80
// gives 80, 50 gives 60, and 120 gives 100.
int MTabCtrl::FitItem(int wanted, int minimum, int available) {
  if (minimum <= 0) return wanted;
  if (available < minimum) return minimum;
  return available >= wanted ? wanted : available;
}

void MTabCtrl::SetItemWidth(int width, int minWidth, int refresh) {
  m_itemWidth = width;
  m_minItemWidth = minWidth;
  if (refresh) RefreshItems();
}

void MTabCtrl::SetItemHeight(int height, int minHeight, int refresh) {
  m_vItemHeight = height;
  m_minVItemHeight = minHeight;
  if (refresh) RefreshItems();
}

CRect MTabCtrl::Band() const {
  return m_type == TAB_HORIZONTAL ? CRect(m_rect.left, m_rect.top, m_rect.right, m_rect.top + m_itemHeight)
                                  : CRect(m_rect.left, m_rect.top, m_rect.left + m_barWidth, m_rect.bottom);
}

void MTabCtrl::RefreshItems() {
  const int count = GetItemCount();
  // Separators are rebuilt from scratch each pass, one per gap between visible, unpinned tabs.
  m_separators.clear();
  const CSize sep = m_separator ? CSize{m_separator->Width(), m_separator->Height()} : CSize{0, 0};
  // Badge pictures are strips of m_badgeFrames looks, kept at least 1 by SetBadgeImage, so one
  // look is the width divided by that count.
  const CSize badge = m_badge ? CSize{m_badge->Width() / m_badgeFrames, m_badge->Height()} : CSize{0, 0};
  if (count > 0) {
    int x = m_rect.left + m_hPadding, y = m_rect.top + m_vPadding;
    // The shared size divides the space by the count of all tabs, hidden ones included. With 400
    // pixels, no padding, 5 tabs and a minimum of 80, each tab gets 80.
    const int width = FitItem(m_itemWidth, m_minItemWidth, (m_rect.Width() - 2 * m_hPadding) / count);
    const int height = FitItem(m_vItemHeight, m_minVItemHeight, (m_rect.Height() - 2 * m_vPadding) / count);
    bool first = true;
    for (TabItemInfo& tab : m_items) {
      tab.badgeRect = CRect();
      if (!tab.visible) {
        tab.rect = CRect();
        continue;
      }
      if (!first && m_separator && !IsPinned(tab)) {
        // The separator sits in the gap it opens before this tab, centred across the band.
        if (m_type == TAB_HORIZONTAL) {
          m_separators.push_back(CRect(x, y + (m_itemHeight - sep.cy) / 2, x + sep.cx, y + (m_itemHeight + sep.cy) / 2));
          x += sep.cx;
        } else {
          m_separators.push_back(CRect(x + (m_barWidth - sep.cx) / 2, y, x + (m_barWidth + sep.cx) / 2, y + sep.cy));
          y += sep.cy;
        }
      }
      first = false;
      if (m_type == TAB_HORIZONTAL) {
        // A tab's own width is used only when no minimum is set and the tab has one; otherwise
        // every tab takes the shared width.
        const int w = m_minItemWidth > 0 || !tab.width ? width : tab.width;
        tab.rect = CRect(x, y, x + w, y + m_itemHeight);
        x += w;
      } else {
        tab.rect = CRect(x, y, x + m_barWidth, y + height);
        // Vertical tabs leave a one-pixel gap between them.
        y += height + 1;
      }
      // The pinned tab is laid out in the row first, then moved; it is always the last tab, so no
      // later tab depends on x or y.
      PinToEnd(tab);
      if (m_badge) tab.badgeRect = CRect(tab.rect.right - badge.cx - kBadgeInset, tab.rect.top + kBadgeInset, tab.rect.right - kBadgeInset,
                                         tab.rect.top + kBadgeInset + badge.cy);
    }
  }
  // After a deletion past the end, the selection falls to the last visible tab, or to -1 when none
  // is visible.
  if (m_selected >= count) {
    m_selected = -1;
    for (int i = count - 1; i >= 0 && m_selected < 0; --i)
      if (m_items[static_cast<size_t>(i)].visible) m_selected = i;
  }
  if (m_hover >= count) m_hover = -1;
  ShowPages();
  UpdateControl(0, 0);
}

bool MTabCtrl::IsPinned(const TabItemInfo& tab) const {
  // Compares addresses, so only the element stored last in m_items counts, and only while the gap
  // is not negative.
  return m_pinnedEndGap >= 0 && !m_items.empty() && &tab == &m_items.back();
}

void MTabCtrl::PinToEnd(TabItemInfo& tab) const {
  if (!IsPinned(tab)) return;
  if (m_type == TAB_HORIZONTAL) {
    const int right = m_rect.right - m_pinnedEndGap;
    // Keeps the tab's width and moves its right edge to m_pinnedEndGap inside the control's right
    // edge.
    tab.rect = CRect(right - tab.rect.Width(), tab.rect.top, right, tab.rect.bottom);
  } else {
    const int bottom = m_rect.bottom - m_pinnedEndGap;
    tab.rect = CRect(tab.rect.left, bottom - tab.rect.Height(), tab.rect.right, bottom);
  }
}

void MTabCtrl::ShowPages() {
  for (int i = 0; i < GetItemCount(); ++i)
    if (MControl* page = m_items[static_cast<size_t>(i)].page) page->SetVisible(i == m_selected ? 1 : 0);
}

int MTabCtrl::InsertItem(UINT id, const wchar_t* title, const wchar_t* imageFile, MControl* page, int frames, int width) {
  TabItemInfo tab;
  tab.id = id;
  tab.title = title ? title : L"";
  tab.page = page;
  tab.frames = frames < 1 ? kDefaultFrames : frames;  // -1 (or any count below 1) means 3
  tab.image = LoadSkinImage(imageFile);
  if (tab.image) {
    // The frame width is the picture width divided by the frame count, and it stays 0 without a
    // picture. A width of 0 then leaves the tab on the shared width during layout.
    tab.frameWidth = tab.image->Width() / tab.frames;
    tab.imageHeight = tab.image->Height();
  }
  tab.width = width ? width : tab.frameWidth;
  m_items.push_back(std::move(tab));
  RefreshItems();
  return 1;
}

int MTabCtrl::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return 0;
  MControl* page = m_items[static_cast<size_t>(index)].page;
  m_items.erase(m_items.begin() + index);
  // A page that RemoveControl does not take back (it returns false) is deleted here directly.
  if (page && !RemoveControl(page)) delete page;
  // The tab after a deleted selected one takes its place (the last visible one at the end).
  if (m_selected > index) --m_selected;
  // A hover or previous index on the deleted tab is cleared, and one after it shifts down to
  // follow its tab.
  for (int* i : {&m_hover, &m_previous}) {
    if (*i == index) *i = -1;
    else if (*i > index) --*i;
  }
  RefreshItems();
  return 1;
}

TabItemInfo* MTabCtrl::GetItemInfo(int index) {
  return index >= 0 && index < GetItemCount() ? &m_items[static_cast<size_t>(index)] : nullptr;
}

int MTabCtrl::SetSelectItem(int index) {
  if (index == m_selected || index < 0 || index >= GetItemCount()) return m_selected;
  m_previous = m_selected;
  m_selected = index;
  m_hover = -1;
  // Parent notification and page switching happen before the slide begins, so the new page is
  // already visible when the slide is drawn.
  SendMessageW(NotifyClick, static_cast<UINT>(index), 0);
  ShowPages();
  // A slide needs animation enabled, a manager for the timer and an earlier selection to slide
  // out.
  if (m_animate && m_previous >= 0 && m_manager) {
    m_sliding = true;
    m_slideOffset = 0;
    m_manager->SetTimer(this, kSlideTimer, kSlideMs);
  }
  UpdateControl(0, 0);
  return m_previous;
}

int MTabCtrl::OnControlTimer() {
  if (!m_sliding) return 0;
  const int full = m_type == TAB_HORIZONTAL ? m_rect.Width() : m_rect.Height();
  // Each tick moves a tenth of the control's length, at least one pixel. A width of 400 gives 40
  // per tick and stops after 10 ticks; a width of 5 gives 1 per tick and 5 ticks.
  m_slideOffset += std::max(full / kSlideSteps, 1);
  if (m_slideOffset >= full) {
    m_sliding = false;
    if (m_manager) m_manager->KillTimer(this, kSlideTimer);
  }
  UpdateControl(0, 0);
  return 1;
}

int MTabCtrl::SetItemText(int index, const wchar_t* text) {
  TabItemInfo* tab = GetItemInfo(index);
  if (!tab) return 0;
  tab->title = text ? text : L"";
  UpdateControl(0, 0);
  return 1;
}

int MTabCtrl::SetItemVisible(int index, int visible) {
  TabItemInfo* tab = GetItemInfo(index);
  if (!tab) return 0;
  tab->visible = visible ? 1 : 0;
  RefreshItems();
  return 1;
}

int MTabCtrl::GetItemVisible(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].visible : 0;
}

UINT MTabCtrl::GetItemID(int index) const { return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].id : 0; }

MControl* MTabCtrl::CreatePanel(const wchar_t* className, UINT id, CRect rect) {
  if (!className || std::wstring(className) != L"MTabLayout") return nullptr;
  auto* page = new MTabLayout(this, id, rect, 0);
  AddChild(page, 1);
  if (m_manager) {
    page->SetManager(m_manager);
    page->InitControl(m_manager);
  }
  return page;
}

void MTabCtrl::SetTabTooltip(int index, const wchar_t* text) {
  const TabItemInfo* tab = GetItemInfo(index);
  if (!tab || !m_manager) return;
  // A null text shows the tab's title over the tab's rect. The stored control id lets a later move
  // clear only this control's tip.
  m_manager->SetTooltip(text ? text : tab->title.c_str(), tab->rect);
  m_manager->SetTooltipCtrlID(m_id);
  m_lastTooltip = index;
}

bool MTabCtrl::SetSeparatorImage(const wchar_t* file) {
  m_separator = LoadSkinImage(file);
  RefreshItems();
  return m_separator != nullptr;
}

bool MTabCtrl::SetBadgeImage(const wchar_t* file, int frames) {
  m_badge = LoadSkinImage(file);
  m_badgeFrames = std::max(frames, 1);
  RefreshItems();
  return m_badge != nullptr;
}

bool MTabCtrl::TrackBadges(CPoint pt, bool pressed) {
  bool changed = false;
  for (TabItemInfo& tab : m_items) {
    // Off the badge the look is 0. On it the look is 2 if pressed, or if already 2, so a held
    // press survives moves over the badge; otherwise it is 1.
    const int state = !PtInTabButton(pt, tab) ? 0 : pressed || tab.badgeState == 2 ? 2 : 1;
    if (state == tab.badgeState) continue;
    tab.badgeState = state;
    changed = true;
  }
  return changed;
}

int MTabCtrl::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  for (int i = 0; i < GetItemCount(); ++i) {
    TabItemInfo& tab = m_items[static_cast<size_t>(i)];
    // Only a badge press is handled on the way down; tab selection waits for the release.
    if (!tab.visible || !PtInTabButton(pt, tab)) continue;
    tab.badgeState = 2;
    UpdateControl(0, 0);
    SendMessageW(NotifyItemPress, static_cast<UINT>(i), 0);
    return 1;
  }
  return 0;
}

int MTabCtrl::TabAt(CPoint pt) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    const TabItemInfo& tab = m_items[static_cast<size_t>(i)];
    if (tab.visible && tab.rect.PtInRect(pt)) return i;
  }
  return -1;
}

// Answers 0 only for points inside the tab band that hit no visible tab, such as gaps and the
// space after the last tab.
int MTabCtrl::OnCheckMouseResponse(UINT, CPoint pt) { return !Band().PtInRect(pt) || TabAt(pt) >= 0 ? 1 : 0; }

int MTabCtrl::OnControlMouseMove(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  const int tab = m_rect.PtInRect(pt) ? TabAt(pt) : -1;
  if (TrackBadges(pt, false)) UpdateControl(0, 0);
  // Same tab as before: the hover and tooltip stay as they are, and no repaint is made beyond a
  // badge change.
  if (tab == m_hover) return tab >= 0 ? 1 : 0;
  m_hover = tab;
  if (m_manager) {
    if (tab >= 0 && m_tooltips) SetTabTooltip(tab, nullptr);
    else if (m_lastTooltip >= 0) {
      // Only our own tip: the control the pointer went to may have shown its tip already.
      if (m_manager->GetTooltipCtrlID() == m_id) m_manager->ClearTooltip();
      m_lastTooltip = -1;
    }
  }
  UpdateControl(0, 0);
  return tab >= 0 ? 1 : 0;
}

int MTabCtrl::OnControlLButtonUp(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  bool onBadge = false;
  for (TabItemInfo& tab : m_items) {
    // Every badge goes back to hover or normal before the press is judged.
    onBadge = onBadge || tab.badgeState == 2;
    tab.badgeState = PtInTabButton(pt, tab) ? 1 : 0;
  }
  if (onBadge) {
    UpdateControl(0, 0);
    return 1;  // the press belonged to the badge
  }
  if (pt.x <= 0 || pt.y <= 0) return 0;
  const int tab = TabAt(pt);
  // The release must land on the tab the last move hovered.
  if (tab < 0 || tab != m_hover) return 0;
  SetSelectItem(tab);
  return 1;
}

int MTabCtrl::OnControlScroll(int bar, UINT down, CPoint pt) {
  const TabItemInfo* tab = GetItemInfo(m_selected);
  // The wheel is forwarded only when the pointer is over the selected tab's own rectangle, not its
  // page.
  if (!tab || !tab->page || !tab->rect.PtInRect(pt)) return 0;
  return tab->page->OnScroll(bar, down, pt);
}

int MTabCtrl::OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) {
  const TabItemInfo* tab = GetItemInfo(m_selected);
  return tab && tab->page ? tab->page->OnKeyDown(vk, repeat, modifier) : 0;
}

LRESULT MTabCtrl::OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) {
  // Messages from pages and other children bypass this control and reach the parent with the
  // child's id unchanged.
  return m_parent ? m_parent->OnBaseMessage(childId, code, wParam, lParam) : 0;
}

LRESULT MTabCtrl::OnControlUpdate(CRect dirty, int erase, MControl* from) {
  // The sender's update flag is cleared when an erase is asked for. The dirty rect then goes up
  // with erase 0 and this control as the source, and only while it is visible.
  if (erase && from) from->SetUpdate(0);
  return m_parent && m_visible ? m_parent->OnControlUpdate(dirty, 0, this) : 0;
}

void MTabCtrl::DrawControl(Canvas& canvas, CRect clip) {
  // Drawing stays inside the tab band; the pages draw themselves as sub-controls.
  const CRect band = CRect::Intersect(Band(), clip);
  if (band.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(band);
  for (int i = 0; i < GetItemCount(); ++i) {
    const TabItemInfo& tab = m_items[static_cast<size_t>(i)];
    if (!tab.visible) continue;
    const int look = i == m_selected ? 2 : i == m_hover ? 1 : 0;
    if (tab.image) {
      // The frame index is capped at the strip's last frame, so a one-frame picture shows the same
      // look for every state.
      const int f = std::min(look, tab.frames - 1);
      const CRect src(f * tab.frameWidth, 0, (f + 1) * tab.frameWidth, tab.imageHeight);
      if (m_type == TAB_HORIZONTAL) {
        // Horizontal tabs centre their picture at its natural size, kPictureDrop below the top;
        // vertical tabs stretch it over the whole tab.
        const int x = tab.rect.left + (tab.rect.Width() - tab.frameWidth) / 2, y = tab.rect.top + kPictureDrop;
        canvas.DrawImage(*tab.image, CRect(x, y, x + tab.frameWidth, y + tab.imageHeight), src);
      } else {
        canvas.DrawImage(*tab.image, tab.rect, src);
      }
    }
    if (m_type == TAB_VERTICAL)
      canvas.DrawText(tab.title, tab.rect, GetFont(), i == m_selected ? kVerticalSelectedText : kVerticalText[look],
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (m_badge && !tab.badgeRect.IsRectEmpty()) {
      const int bw = m_badge->Width() / m_badgeFrames;
      const int f = std::min(tab.badgeState, m_badgeFrames - 1);
      canvas.DrawImage(*m_badge, tab.badgeRect, CRect(f * bw, 0, (f + 1) * bw, m_badge->Height()));
    }
  }
  // Separators are drawn after all tabs, so they lie on top where they overlap.
  if (m_separator)
    for (const CRect& r : m_separators) canvas.DrawImage(*m_separator, r, CRect(0, 0, m_separator->Width(), m_separator->Height()));
  canvas.Restore();
}

int MTabCtrl::DrawSubControls(Canvas& canvas, CRect clip) {
  const TabItemInfo* now = GetItemInfo(m_selected);
  const TabItemInfo* before = GetItemInfo(m_previous);
  if (!m_sliding || !now || !now->page || !before || !before->page) return MControlFont::DrawSubControls(canvas, clip);
  // The old page slides out and the new one in, towards the side of the new tab.
  const int full = m_type == TAB_HORIZONTAL ? m_rect.Width() : m_rect.Height();
  // A new tab with a higher index slides the old page towards the start (left or up) and brings
  // the new one in from the far side. With width 400 and offset 40, the old page shifts by -40 and
  // the new one by +360; at offset 400 the new page rests at 0.
  const int dir = m_selected > m_previous ? 1 : -1;
  const int out = -dir * m_slideOffset;
  const int in = dir * (full - m_slideOffset);
  // Both pages are clipped to the union of their rectangles, so neither shows outside the page
  // area while shifted.
  const CRect pageArea = CRect::Union(now->page->GetRect(), before->page->GetRect());
  for (const auto& [page, shift] : {std::pair{before->page, out}, std::pair{now->page, in}}) {
    canvas.Save();
    canvas.ClipRect(CRect::Intersect(pageArea, clip));
    // The cairo translation is undone by Restore, which also drops the clip before the next page.
    if (m_type == TAB_HORIZONTAL) cairo_translate(canvas.Cr(), shift, 0);
    else cairo_translate(canvas.Cr(), 0, shift);
    page->DrawControl(canvas, page->GetRect());
    page->DrawSubControls(canvas, page->GetRect());
    canvas.Restore();
  }
  return 1;
}

}  // namespace kl::vela
