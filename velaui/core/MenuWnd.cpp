/*
 * Builds a popup menu window. Create makes a tool window at the given point with the menu's
 * colours and an optional background. AddMenu and AddSeparator add MenuItem controls, and each
 * call reruns SetMenuPoint, which stacks the visible items from top to bottom and resizes the
 * window to fit them. The width only grows, enough to fit the widest title. Notifications from the
 * items come back through OnMessage, which posts the owner's notify message with the item's id and
 * closes the menu after a click.
 */
#include "velaui/core/MenuWnd.h"

#include "velaui/core/MenuItem.h"
#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr int kTextGap = 4;  // right of the widest text
}  // namespace

MenuWnd::MenuWnd(MObject* parent) : MPopupWnd(parent) {}

bool MenuWnd::Create(platform::WindowId owner, CPoint pt, UINT notifyMsg, const std::wstring& bkImage, int frameWidth,
                     int menuWidth, enumBackMode mode) {
  m_owner = owner;
  m_notifyMsg = notifyMsg;
  // Zero or a negative width keeps the current one.
  m_width = menuWidth > 0 ? menuWidth : m_width;
  // The height starts equal to the width; SetMenuPoint sets the real height below.
  const CRect rect(pt.x, pt.y, pt.x + m_width, pt.y + m_width);
  if (!MWindow::Create(owner, L"Menu Window", 0, WS_EX_TOOLWINDOW, rect)) return false;
  PaintManager& pm = GetPaintManager();
  pm.SetBackColor(MakeColorRef(0x1B, 0x1F, 0x26), MakeColorRef(0x33, 0x3A, 0x46));
  if (!bkImage.empty() && pm.LoadBKImage(bkImage)) pm.SetBackMode(mode, frameWidth);
  // Fixes the height at once; with no items yet, only the top and bottom spacing remains.
  SetMenuPoint();
  return true;
}

MenuItem* MenuWnd::AddMenu(const std::wstring& text, UINT id, const std::wstring& iconFile) {
  if (!IsWindow()) return nullptr;
  const Font font{Manager::GetFontName(), Manager::GetFontWidth(), 0};
  const int textWidth = Canvas::MeasureText(text, font).cx;
  // The width grows to the text past the indent plus a small gap at the right.
  if (m_width - m_leftMargin - kTextGap < textWidth) m_width = textWidth + m_leftMargin + kTextGap;
  // Created with an empty rect; SetMenuPoint below gives it its place.
  auto* item = static_cast<MenuItem*>(CreateControl(L"MenuItem", id, CRect(), text.c_str(), 1, 1));
  if (!item) return nullptr;
  item->SetFont(font.face, font.pixelSize, font.style);
  if (!iconFile.empty()) item->SetImage(iconFile.c_str(), 4);
  SetMenuPoint();
  return item;
}

MenuItem* MenuWnd::AddSeparator(UINT id) {
  auto* item = static_cast<MenuItem*>(CreateControl(L"MenuItem", id, CRect(), L"", 1, 1));
  if (!item) return nullptr;
  item->SetSeparator(1);
  SetMenuPoint();
  return item;
}

MenuItem* MenuWnd::GetItem(UINT id) { return dynamic_cast<MenuItem*>(GetControl(id)); }

void MenuWnd::SetMenuPoint() {
  // A spacing of 0 falls back to 2 px, and the same holds for the bottom spacing.
  int y = m_topSpacing ? m_topSpacing : 2;
  for (MControl* c : GetControls()) {
    auto* item = dynamic_cast<MenuItem*>(c);
    if (!item) continue;
    if (!item->IsVisible()) {
      // Hidden items get an empty rect and take no vertical room.
      item->SetControlRect(CRect());
      continue;
    }
    if (item->IsSeparator()) {
      // A separator is a 2-px strip in a 4-px slot, starting past the left margin.
      item->SetControlRect(CRect(m_leftMargin + 1, y + 1, m_width - 1, y + 3));
      y += 4;
    } else {
      // Items are inset 2 px on each side and get the menu's indent and hover colour on every
      // layout.
      item->SetControlRect(CRect(2, y, m_width - 2, y + m_itemHeight));
      y += m_itemHeight;
      item->SetTextIndent(m_leftMargin);
      item->SetHoverColor(m_hoverColor);
    }
    item->UpdateControl(1, 0);
  }
  const CRect b = GetWindowRect();
  // Only the size changes and the origin is kept: two 30-px items and a separator with default
  // spacing give 2+30+30+4+2=68 px.
  MoveWindow(CRect(b.left, b.top, b.left + m_width, b.top + y + (m_bottomSpacing ? m_bottomSpacing : 2)));
}

LRESULT MenuWnd::OnMessage(UINT id, UINT code, UINT wParam, LPARAM) {
  // Every notification is forwarded, not only clicks; wParam passes through and lParam carries the
  // control id.
  if (platform::WindowSystem* ws = platform::GetWindowSystem(); ws && m_owner && m_notifyMsg)
    ws->Post(m_owner, m_notifyMsg, wParam, static_cast<LPARAM>(id));
  // Only a click closes the menu; check notifications leave it open.
  if (code == NotifyClick) CloseWindow();
  return 0;
}

int MenuWnd::PostNcDestroy() {
  // The object deletes itself here, so nothing may use it after this call.
  if (m_deleteOnClose) delete this;
  return 0;
}

}  // namespace kl::vela
