/*
 * Hub for painting and input in one window. It owns that window's controls in two lists, areas
 * drawn first and controls on top. It paints them into an off-screen Canvas that is then presented
 * to the window, and it routes the window's messages to them. Mouse input passes through the hover
 * pointer m_hover, which the move, press and leave handlers keep in step with the capture and
 * m_pressedInControl, while keys and characters go to the focus chain first. The window's timer
 * ids are shared between a few reserved ids and the control timers kept in m_timers. Init needs an
 * existing window. DestroyData, called on WM_NCDESTROY and from the destructor, frees everything
 * the object owns. The object also drives a fading message overlay with an optional progress bar,
 * and it serves as both a drop target and a drag source.
 */
#include "velaui/core/PaintManager.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/DropData.h"
#include "velaui/core/CIDataObject.h"
#include "velaui/core/CIDropSource.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/DragLoop.h"
#include "velaui/core/MControl.h"
#include "velaui/core/MControlFont.h"
#include "velaui/core/MRender.h"
#include "velaui/core/MWindow.h"
#include "velaui/core/Manager.h"

namespace kl::vela {

namespace {
// The overlay message: a light box with dark text, and the progress bar in yellow on a grey line.
// The pointer's tracking: a hover after this long at rest; after it, the leave alone (a hover
// that never comes), so that tips still go when the pointer leaves without moving first.
constexpr int kHoverMs = 400;
// INT_MAX as the hover time means the hover never fires, so the tracking reports only the leave.
constexpr int kLeaveOnlyMs = std::numeric_limits<int>::max();
constexpr ARGB kOverlayFrame = 0xFFE6E6E6;
constexpr ARGB kOverlayFill = 0xFFFEFEFE;
constexpr ARGB kOverlayText = 0xFF050505;
constexpr ARGB kProgressTrack = 0xC8C8C8C8;
constexpr ARGB kProgressBar = 0xFEFFE100;
constexpr int kOverlayFontSize = 12;
// A press on a drag-enabled control becomes a drag once the pointer is this far away.
constexpr int kDragSlop = 2;
// Library resources of the scroll bar strips.
constexpr UINT kScrollBarVerticalResId = 102;
constexpr UINT kScrollBarHorizontalResId = 101;
}  // namespace

// The overlay face is read from Manager once, at construction.
PaintManager::PaintManager() : m_msgFace(Manager::GetFontName()) {}

PaintManager::~PaintManager() { DestroyData(); }

platform::WindowSystem* PaintManager::WS() const { return platform::GetWindowSystem(); }

void PaintManager::Init(platform::WindowId window, MWindow* owner) {
  platform::WindowSystem* ws = WS();
  // Does nothing without a window system or for an unknown window, leaving m_initialized false.
  if (!ws || !ws->IsWindow(window)) return;
  m_window = window;
  m_owner = owner;
  m_timers.Bind(window);
  m_tips.Bind(window);
  m_scrollVId = kScrollBarVerticalResId;
  m_scrollHId = kScrollBarHorizontalResId;
  InitDragDrop();
  if (const std::wstring fontFile = Manager::GetFontFile(); !fontFile.empty())
    AddTempFont(Manager::GetFontName(), fontFile);
  m_initialized = true;
}

void PaintManager::DeleteOwnedLists() {
  std::vector<MControl*> areas;
  std::vector<MControl*> controls;
  // The lists are swapped out first because each control's destructor calls ForgetControl, which
  // erases from these lists; deleting while iterating them would break the loop.
  areas.swap(m_areas);
  controls.swap(m_controls);
  for (MControl* c : areas) delete c;
  for (MControl* c : controls) delete c;
}

void PaintManager::DestroyData() {
  // The drag target is unregistered before anything is freed, so no drop reaches this object while
  // it is torn down.
  if (m_window) RegisterDragTarget(m_window, nullptr);
  m_dragControl = nullptr;
  MMediaTimer::KillTimer();
  m_tick = 0;
  ClearTimers();
  DeleteOwnedLists();
  m_timers.ClearTicks();
  m_hover = nullptr;
  // Forgets whichever control currently has the focus.
  m_focusChain.Forget(m_focusChain.Get());
  m_tips.Reset();
  m_bkImage.reset();
  m_buffer.reset();
  ClearImgResInfo();
  ClearTempFont();
  m_initialized = false;
}

// ---- controls ----

MControl* PaintManager::CreateControl(UINT kind, MObject* parent, const wchar_t* className, UINT id, CRect rect,
                                      const wchar_t* title, int a, int b) {
  MControl* control = ControlFactory::Construct(ControlContainer::Dialog, parent, className, id, rect, title, a, b);
  if (!control) return nullptr;
  control->SetManager(this);
  control->InitControl(this);
  // Kind 0 is an area and kind 1 a control; any other kind leaves the new control in neither list.
  if (kind == 0) m_areas.push_back(control);
  else if (kind == 1) m_controls.push_back(control);
  if (control->IsVisible()) InvalidateRect(control->GetRect(), 1);
  return control;
}

void PaintManager::AddControl(MControl* control, int kind) {
  if (!control) return;
  control->SetManager(this);
  control->InitControl(this);
  (kind == 0 ? m_areas : m_controls).push_back(control);
  if (control->IsVisible()) InvalidateRect(control->GetRect(), 1);
}

MControl* PaintManager::GetControl(UINT id) {
  // Controls are searched before areas, and each checks its own id before its children, so the
  // first match in that order wins.
  for (auto* list : {&m_controls, &m_areas})
    for (MControl* c : *list) {
      if (c->GetControlID() == id) return c;
      if (MControl* found = c->GetControl(id)) return found;
    }
  return nullptr;
}

bool PaintManager::RemoveControl(MControl* control) {
  const bool listed = std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end() ||
                      std::find(m_areas.begin(), m_areas.end(), control) != m_areas.end();
  if (!control || !listed) return false;
  // The focus is cleared explicitly before the control is deleted.
  if (m_focusChain.Get() == control) m_focusChain.Set(nullptr);
  // The rect is read before the delete so that the vacated area can be repainted.
  const CRect rect = control->GetRect();
  delete control;  // ~MControl calls ForgetControl
  InvalidateRect(rect, 1);
  return true;
}

void PaintManager::ClearControls() {
  std::vector<MControl*> controls;
  // Swapped out for the same reason as in DeleteOwnedLists.
  controls.swap(m_controls);
  for (MControl* c : controls) delete c;
}

void PaintManager::ClearAreaControls() {
  std::vector<MControl*> areas;
  areas.swap(m_areas);
  for (MControl* c : areas) delete c;
}

void PaintManager::ClearAllControls() {
  ClearAreaControls();
  ClearControls();
}

void PaintManager::ForgetControl(MControl* control) {
  std::erase(m_controls, control);
  std::erase(m_areas, control);
  if (m_hover == control) m_hover = nullptr;
  m_focusChain.Forget(control);
  if (m_dragControl == control) m_dragControl = nullptr;
  m_tips.Forget(control);
  m_timers.KillAll(control);
  // With no hover left, the press flag is cleared as well.
  if (m_hover == nullptr) m_pressedInControl = false;
}

// ---- painting ----

void PaintManager::Invalidate() {
  if (WS() && m_window) WS()->Invalidate(m_window, nullptr);
}

void PaintManager::InvalidateRect(const CRect& rect, int erase) {
  if (!WS() || !m_window) return;
  // A layered window repaints whole because its alpha shapes the window; the erase flag is
  // ignored.
  if (m_layered) WS()->Invalidate(m_window, nullptr);
  else WS()->Invalidate(m_window, &rect);
}

LRESULT PaintManager::OnControlUpdate(CRect dirty, int erase, MControl* control) {
  if (!control) return 0;
  // Erasing resets the requesting control's cache against the fill colour.
  if (erase) control->SetUpdate(0, m_fill);
  if (m_initialized) {
    // Controls drawn after the requester lie above it: the ones that meet the dirty rect redraw too.
    bool after = false;
    for (auto* list : {&m_areas, &m_controls})
      for (MControl* c : *list) {
        if (c == control) {
          after = true;
          continue;
        }
        if (after && c->IsVisible() && !CRect::Intersect(c->GetRect(), dirty).IsRectEmpty()) {
          c->SetUpdate(0, m_fill);
          // Dirty grows to cover each control that is redrawn, so later controls are tested
          // against the larger rect: if A overlaps dirty and B overlaps only A, both redraw.
          dirty = CRect::Union(dirty, c->GetRect());
        }
      }
  }
  InvalidateRect(dirty, erase);
  return 1;
}

bool PaintManager::LoadBKImage(const std::wstring& file) {
  // Loaded as one frame through the resource cache, whose entry m_bkImage shares.
  const ImgResInfo* info = AddImgResInfo(file.c_str(), 1);
  if (!info) return false;
  m_bkImage = info->image;
  Invalidate();
  return true;
}

void PaintManager::SetBackMode(enumBackMode mode, int frameWidth) {
  m_backMode = mode;
  m_backFrame = frameWidth;
  Invalidate();
}

void PaintManager::SetBackColor(COLORREF fill, COLORREF border) {
  m_fill = fill;
  m_border = border;
  Invalidate();
}

void PaintManager::DrawBackground(Canvas& canvas) {
  const CRect client = canvas.Bounds();
  if (m_bkImage) {
    const CRect src(0, 0, m_bkImage->Width(), m_bkImage->Height());
    // Frame mode stretches the image over the client by its frame border; otherwise it is drawn at
    // natural size at the top-left.
    if (m_backMode == BACK_MODE_FRAME)
      MRender::DrawImageFrame(canvas, *m_bkImage, client, 0, 0, src.Width(), src.Height(), m_backFrame);
    else
      canvas.DrawImage(*m_bkImage, src, src);
    return;
  }
  // Without an image, the border colour fills everything and the fill colour then overwrites the
  // inside 1 px in. The SOURCE operator replaces rather than blends, so the border does not show
  // through the fill. Both colours use alpha 0xFE.
  canvas.FillRect(client, ColorRefToArgb(m_border, 0xFE));
  CRect inner = client;
  inner.DeflateRect(1, 1);
  canvas.Save();
  cairo_set_operator(canvas.Cr(), CAIRO_OPERATOR_SOURCE);
  canvas.FillRect(inner, ColorRefToArgb(m_fill, 0xFE));
  canvas.Restore();
}

void PaintManager::DrawControl(Canvas& canvas, CRect clip) {
  // Indexed loops over the two lists, areas before controls.
  for (size_t i = 0; i < m_areas.size(); ++i) m_areas[i]->Draw(canvas, clip);
  for (size_t i = 0; i < m_controls.size(); ++i) m_controls[i]->Draw(canvas, clip);
}

void PaintManager::DrawOverlay(Canvas& canvas) {
  // At alpha 10 or below the overlay is treated as gone.
  if (m_msgAlpha <= 10 || m_msgText.empty()) return;
  const auto alpha = static_cast<uint8_t>(std::clamp(m_msgAlpha, 0, 255));
  // A colour's own alpha scaled by the overlay's, so that the whole overlay fades together.
  const auto faded = [alpha](ARGB c) { return (static_cast<ARGB>(ArgbAlpha(c) * alpha / 255) << 24) | (c & 0xFFFFFF); };
  const CRect& r = m_msgRect;
  canvas.FillRect(r, faded(kOverlayFrame));
  CRect inner = r;
  inner.DeflateRect(2, 2);
  canvas.FillRect(inner, faded(kOverlayFill));
  const Font font{FindTempFont(m_msgFace), kOverlayFontSize, FontStyleRegular};
  // Without progress, the text wraps in a fixed 190x50 box at the rect's corner; with progress it
  // is one centred line above the bar.
  if (m_progressShown <= 0) {
    canvas.DrawText(m_msgText, CRect(r.left + 5, r.top + 5, r.left + 195, r.top + 55), font, faded(kOverlayText), DT_LEFT | DT_VCENTER | DT_WORDBREAK);
    return;
  }
  canvas.DrawText(m_msgText, CRect(r.left + 5, r.top + 5, r.right - 5, r.top + 35), font, faded(kOverlayText), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  canvas.DrawLine(r.left + 10, r.bottom - 15, r.right - 20, r.bottom - 15, faded(kProgressTrack));
  // The bar's width is the percentage of the rect width less 20: 50% of a 220-px rect gives 100
  // px, and values over 100 are capped.
  const int width = std::min(m_progressShown, 100) * (r.Width() - 20) / 100;
  canvas.FillRect(CRect(r.left + 10, r.bottom - 16, r.left + 10 + width, r.bottom - 13), faded(kProgressBar));
}

// Draws in order: clear, background, controls, caret, and the overlay on top of everything.
void PaintManager::PaintInto(Canvas& canvas, const CRect& clip) {
  canvas.Save();
  canvas.ClipRect(clip);
  canvas.ClearRect(clip);
  DrawBackground(canvas);
  DrawControl(canvas, clip);
  DrawCaret(canvas, clip);
  DrawOverlay(canvas);
  canvas.Restore();
}

int PaintManager::OnPaint() {
  platform::WindowSystem* ws = WS();
  if (!ws || !m_window) return 0;
  // BeginPaint reports the dirty rect; an empty one means there is nothing to paint.
  const CRect dirty = ws->BeginPaint(m_window);
  if (dirty.IsRectEmpty()) return 0;
  const CRect client = GetClientRect();
  if (client.IsRectEmpty()) return 0;
  // The buffer is recreated whenever the client size changes.
  if (!m_buffer || m_buffer->Width() != client.Width() || m_buffer->Height() != client.Height()) {
    m_buffer = std::make_unique<Canvas>(client.Width(), client.Height());
    for (auto* list : {&m_areas, &m_controls})
      for (MControl* c : *list) c->SetUpdate(0, m_fill);  // caches were made over the old buffer
  }
  // A layered window is presented whole (its alpha shapes the window).
  const CRect clip = m_layered ? client : dirty;
  PaintInto(*m_buffer, clip);
  ws->Present(m_window, m_buffer->View(), clip);
  ++m_paintCount;
  return 1;
}

// Renders the whole client into a new canvas and leaves m_buffer untouched; the control caches are
// reset before and after, so neither canvas keeps backgrounds from the other.
std::unique_ptr<Canvas> PaintManager::RenderToCanvas() {
  const CRect client = GetClientRect();
  if (client.IsRectEmpty()) return nullptr;
  auto canvas = std::make_unique<Canvas>(client.Width(), client.Height());
  for (auto* list : {&m_areas, &m_controls})
    for (MControl* c : *list) c->SetUpdate(0, m_fill);
  PaintInto(*canvas, client);
  for (auto* list : {&m_areas, &m_controls})
    for (MControl* c : *list) c->SetUpdate(0, m_fill);  // the caches now hold the other buffer's background
  return canvas;
}

ARGB PaintManager::GetPaintedPixel(CPoint pt) const {
  // Gives 0 outside the buffer or before the first paint; otherwise the last painted pixel in
  // straight alpha.
  if (!m_buffer || pt.x < 0 || pt.y < 0 || pt.x >= m_buffer->Width() || pt.y >= m_buffer->Height()) return 0;
  return UnpremultiplyArgb(m_buffer->PixelAt(pt.x, pt.y));
}

void PaintManager::SetMessage(const std::wstring& text, CRect rect, MsgLevel level) {
  if (!WS() || !m_window) return;
  // A new message restarts the overlay: pending timers are cancelled, alpha is full and progress
  // resets. After 3 s the show timer starts the fade.
  WS()->KillTimer(m_window, kTimerOverlayShow);
  WS()->KillTimer(m_window, kTimerOverlayFade);
  m_msgAlpha = 255;
  m_msgText = text;
  m_msgLevel = level;
  m_msgRect = rect;
  m_progressShown = 0;
  m_progressTarget = 0;
  InvalidateRect(rect, 1);
  WS()->SetTimer(m_window, kTimerOverlayShow, 3000);
}

void PaintManager::SetProgress(int percent, const std::wstring& text, CRect rect) {
  // Repeating the current target percentage does nothing.
  if (!WS() || !m_window || percent == m_progressTarget) return;
  // Below 5% a running fade is cancelled, so a restarted progress stays visible.
  if (percent < 5) WS()->KillTimer(m_window, kTimerOverlayFade);
  m_msgAlpha = 255;
  m_msgText = text;
  m_progressTarget = percent;
  if (rect.IsRectEmpty()) {
    const CRect client = GetClientRect();
    // By default a 58-px strip along the bottom of the client, 2 px above its edge.
    rect = CRect(client.left, client.bottom - 60, client.right, client.bottom - 2);
  }
  m_msgRect = rect;
  // Small steps jump straight to the target, and larger ones animate. For example, 10 to 40
  // advances by 2 every 10 ms. Reaching 100 starts the fade.
  if (m_progressTarget - m_progressShown < 6) {
    m_progressShown = m_progressTarget;
    InvalidateRect(m_msgRect, 1);
    if (m_progressShown > 99) WS()->SetTimer(m_window, kTimerOverlayFade, 50);
  } else {
    WS()->SetTimer(m_window, kTimerProgress, 10);
  }
}

// ---- window ----

CRect PaintManager::GetClientRect() const {
  if (!WS() || !m_window) return {};
  const CRect b = WS()->GetWindowBounds(m_window);
  return CRect(0, 0, b.Width(), b.Height());
}

CRect PaintManager::GetWindowRect() const { return WS() && m_window ? WS()->GetWindowBounds(m_window) : CRect(); }

void PaintManager::GetClientSize(int& cx, int& cy) const {
  const CRect c = GetClientRect();
  cx = c.Width();
  cy = c.Height();
}

void PaintManager::SetCapture() {
  // m_captured is set only when the platform grants the capture.
  if (WS() && m_window && WS()->SetCapture(m_window)) m_captured = true;
}

void PaintManager::ReleaseCapture() {
  // Released only while this window still holds the capture; the flag is cleared either way.
  if (m_captured && WS() && WS()->GetCapture() == m_window) WS()->ReleaseCapture();
  m_captured = false;
}

// ---- input ----

UINT PaintManager::CurrentModifier() const {
  platform::WindowSystem* ws = WS();
  if (!ws) return 0;
  return ModifierCode(ws->IsKeyDown(VK_MENU), ws->IsKeyDown(VK_SHIFT), ws->IsKeyDown(VK_CONTROL));
}

LRESULT PaintManager::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Each control gets a first look at raw messages, and one that returns nonzero consumes the
  // message.
  for (size_t i = 0; i < m_controls.size(); ++i)
    if (m_controls[i]->OnWindowMessage(msg, wParam, lParam)) return 0;
  const CPoint pt{PointParamX(lParam), PointParamY(lParam)};
  const UINT flags = static_cast<UINT>(wParam);
  int r = 0;
  switch (msg) {
    case WM_PAINT:
      r = OnPaint();
      break;
    case WM_CREATE:
    case WM_DESTROY:
    case WM_SIZE:
      // Reported as handled with no further work.
      return 1;
    case WM_MOUSEHOVER:
      // The hover ended the tracking request; the leave is still wanted.
      if (platform::WindowSystem* ws = WS()) m_tracking = ws->TrackMouse(m_window, kLeaveOnlyMs);
      return 1;
    case WM_CHAR:
      r = OnChar(static_cast<UINT>(wParam));
      break;
    case WM_DROPFILES:
      // lParam carries a pointer to the platform's DropData.
      if (lParam) OnPlatformDrop(*reinterpret_cast<const platform::DropData*>(lParam));
      return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      OnWindowFocus(msg == WM_SETFOCUS);
      return 0;
    case WM_NCDESTROY:
      // All owned data is freed here, as the window is going away.
      DestroyData();
      return 1;
    case WM_NCACTIVATE:
      r = OnNcActivate(static_cast<int>(wParam));
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      r = OnKeyDown(static_cast<UINT>(wParam), lParam);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Key releases are not routed to the controls.
      r = 0;
      break;
    case WM_TIMER:
      OnTimer(static_cast<UINT>(wParam));
      return 0;
    case WM_MOUSEMOVE:
      r = OnMouseMove(flags, pt);
      break;
    case WM_LBUTTONDOWN:
      r = OnLButtonDown(flags, pt);
      break;
    case WM_LBUTTONUP:
      r = OnLButtonUp(flags, pt);
      break;
    case WM_LBUTTONDBLCLK:
      r = OnLButtonDblClk(flags, pt);
      break;
    case WM_RBUTTONDOWN:
      r = OnRButtonDown(flags, pt);
      break;
    case WM_RBUTTONUP:
      r = OnRButtonUp(flags, pt);
      break;
    case WM_RBUTTONDBLCLK:
      r = OnRButtonDblClk(flags, pt);
      break;
    case WM_MOUSEWHEEL:
      // The low word of wParam holds the key flags and the high word the signed wheel delta;
      // lParam is a screen point here.
      r = OnMouseWheel(static_cast<UINT>(wParam & 0xFFFF), static_cast<int16_t>((wParam >> 16) & 0xFFFF), pt);
      break;
    case WM_MOUSELEAVE:
      r = OnMouseLeave();
      break;
    default:
      break;
  }
  return r ? 1 : 0;
}

int PaintManager::PreTranslateMessage(UINT msg, WPARAM wParam, LPARAM) {
  if ((msg != WM_KEYDOWN && msg != WM_SYSKEYDOWN) || wParam != VK_TAB) return 0;
  const UINT modifier = CurrentModifier();
  // Plain Tab moves forward and modifier code 16 moves back; any other modifier does nothing.
  MControl* next = modifier == 0 ? GetNextFocusableControl() : modifier == 16 ? GetPrevFocusableControl() : nullptr;
  // Returning 0 lets Tab through when the focus would not move.
  if (!next || next == m_focusChain.Get()) return 0;
  SetFocusControl(next);
  return 1;
}

int PaintManager::OnMouseMove(UINT flags, CPoint pt) {
  platform::WindowSystem* ws = WS();
  if (m_dragControl && (flags & MK_LBUTTON)) {
    // Within 2 px on both axes the press stays a press: moving from (10,10) to (12,11) does
    // nothing, while (13,10) starts the drag.
    if (std::abs(pt.x - m_dragFrom.x) <= kDragSlop && std::abs(pt.y - m_dragFrom.y) <= kDragSlop) return 1;
    StartControlDrag();
    return 1;
  }
  // Tracking is re-armed after a leave or hover has reset it.
  if (!m_tracking && ws) m_tracking = ws->TrackMouse(m_window, kHoverMs);
  // Fast path: the current hover keeps the move while the pointer stays on it and tracking is
  // armed.
  if (MControl* hover = m_hover; hover && hover->PtInRect(pt) && hover->OnCheckMouseResponse(flags, pt) && m_tracking) {
    hover->OnMouseMove(flags, pt);
    return 1;
  }
  ClearTooltip();
  if (m_pressedInControl && m_hover) {
    // The pressed control keeps the gesture until the release, wherever the pointer goes.
    m_hover->OnMouseMove(flags, pt);
    return 1;
  }
  MControl* found = nullptr;
  for (size_t i = 0; i < m_controls.size(); ++i) {
    MControl* c = m_controls[i];
    // Every control sees the move. The last one becomes hover if it claims the move, still sits at
    // index i after its handler, contains the point and responds.
    if (c->OnMouseMove(flags, pt) && i < m_controls.size() && m_controls[i] == c && c->PtInRect(pt) && c->GetResponse()) found = c;
  }
  m_hover = found;
  return 1;
}

int PaintManager::OnMouseLeave() {
  ClearTooltip();
  m_tracking = false;
  // A pressed control keeps the hover through the leave so that its release still reaches it;
  // otherwise the hover gets a move at (-1,-1), outside every control.
  if (!m_pressedInControl && m_hover) {
    MControl* hover = m_hover;
    m_hover = nullptr;
    hover->OnMouseMove(0, {-1, -1});
  }
  return 1;
}

MControl* PaintManager::HitForPress(UINT flags, CPoint pt) {
  // The press hits the control under the pointer even when no move came first.
  if (!m_hover || !m_hover->PtInRect(pt))
    for (MControl* c : m_controls)
      if (c->PtInRect(pt) && c->GetResponse()) m_hover = c;
  MControl* hover = m_hover;
  // A control that declines the press through OnCheckMouseResponse is treated as a miss.
  if (hover && hover->IsVisible() && hover->GetResponse() && hover->PtInRect(pt) && hover->OnCheckMouseResponse(flags, pt)) return hover;
  return nullptr;
}

int PaintManager::OnLButtonDown(UINT flags, CPoint pt) {
  HideTooltip();  // a press acts on the control: its tip would only cover what the press opens
  MControl* hover = HitForPress(flags, pt);
  // The control that takes the press (the deepest one under the point) takes the focus on its
  // way down; a press on the focused control leaves the focus where it is.
  if (!hover) SetFocusControl(nullptr);
  if (hover) {
    m_pressedInControl = true;
    // Arms a drag, which OnMouseMove starts once the pointer passes kDragSlop.
    if (hover->IsDragDrop() && hover->IsEnabled()) {
      m_dragControl = hover;
      m_dragFrom = pt;
    }
    // Read before the control runs, since its handler may take or release the capture.
    const bool wasCaptured = m_captured;
    const int handled = hover->OnLButtonDown(flags, pt);
    // A first press in an uncaptured window takes the capture, so the release arrives here even
    // off the window; the press ends here whether handled or not.
    if (!wasCaptured) {
      if (m_hover == hover && hover->PtInRect(pt)) SetCapture();
      return 1;
    }
    if (handled) return 1;
  }
  // Without window dragging, an unclaimed press ends here.
  if (!m_wndDrag) return 1;
  ReleaseCapture();
  m_pressedInControl = false;
  if (WS() && m_window) {
    const CRect b = GetWindowRect();
    // The caption press carries screen coordinates, so MWindow's default handler starts a move
    // drag.
    WS()->Send(m_window, WM_NCLBUTTONDOWN, HTCAPTION, MakePointParam(pt.x + b.left, pt.y + b.top));
  }
  return 1;
}

int PaintManager::OnLButtonUp(UINT flags, CPoint pt) {
  // Any release disarms a pending drag.
  m_dragControl = nullptr;
  ReleaseCapture();
  m_pressedInControl = false;
  MControl* hover = m_hover;
  if (hover && hover->IsVisible() && hover->GetResponse()) {
    hover->OnLButtonUp(flags, pt);
    // The hover is cleared when the release lands outside it, so the next move searches afresh.
    if (m_hover == hover && !hover->PtInRect(pt)) m_hover = nullptr;
  }
  return 1;
}

int PaintManager::OnLButtonDblClk(UINT flags, CPoint pt) {
  MControl* hover = m_hover;
  if (hover && hover->IsVisible() && hover->GetResponse()) {
    m_pressedInControl = true;
    hover->OnLButtonDblClk(flags, pt);
    if (m_hover == hover && !hover->PtInRect(pt)) m_hover = nullptr;
  }
  return 1;
}

int PaintManager::OnRButtonDown(UINT flags, CPoint pt) {
  // Like the left press (focus and capture), but no drag arming and no window move.
  HideTooltip();
  MControl* hover = HitForPress(flags, pt);
  if (!hover) {
    SetFocusControl(nullptr);
    return 1;
  }
  m_rightPressed = true;
  const bool wasCaptured = m_captured;
  hover->OnRButtonDown(flags, pt);
  if (!wasCaptured && m_hover == hover && hover->PtInRect(pt)) SetCapture();
  return 1;
}

int PaintManager::OnRButtonUp(UINT flags, CPoint pt) {
  ReleaseCapture();
  m_rightPressed = false;
  MControl* hover = m_hover;
  if (hover && hover->IsVisible() && hover->GetResponse()) {
    hover->OnRButtonUp(flags, pt);
    if (m_hover == hover && !hover->PtInRect(pt)) m_hover = nullptr;
  }
  return 1;
}

int PaintManager::OnRButtonDblClk(UINT flags, CPoint pt) {
  MControl* hover = m_hover;
  if (hover && hover->IsVisible() && hover->GetResponse()) {
    hover->OnRButtonDblClk(flags, pt);
    if (m_hover == hover && !hover->PtInRect(pt)) m_hover = nullptr;
  }
  return 1;
}

int PaintManager::OnMouseWheel(UINT, int delta, CPoint screen) {
  const CRect b = GetWindowRect();
  const CPoint pt{screen.x - b.left, screen.y - b.top};
  // A delta of 240 gives 2 notches up (down=0) and -120 gives 1 down; a delta smaller than 120 in
  // size gives none.
  const int notches = std::abs(delta / WHEEL_DELTA);
  const UINT down = delta / WHEEL_DELTA <= 0 ? 1 : 0;
  int handled = 0;
  for (int n = 0; n < notches; ++n) {
    // Each notch goes first to the hover control and, when declined, to the first control that
    // takes it.
    if (m_hover && m_hover->OnScroll(1, down, pt)) {
      handled = 1;
      continue;
    }
    for (size_t i = 0; i < m_controls.size(); ++i)
      if (m_controls[i]->OnScroll(1, down, pt)) {
        handled = 1;
        break;
      }
  }
  return handled;
}

int PaintManager::OnKeyDown(UINT vk, LPARAM) {
  OfferKey(vk);
  return 1;
}

bool PaintManager::OfferKey(UINT vk) {
  const UINT modifier = CurrentModifier();
  // The focused control comes first, then the hover, then each control in list order.
  if (m_focusChain.OfferKey(vk, modifier)) return true;
  if (m_hover && m_hover->OnKeyDown(vk, 1, modifier)) return true;
  for (size_t i = 0; i < m_controls.size(); ++i)
    if (m_controls[i]->OnKeyDown(vk, 1, modifier)) return true;
  return false;
}

int PaintManager::OnChar(UINT ch) { return m_focusChain.OfferChar(ch, CurrentModifier()) ? 1 : 0; }

void PaintManager::OnWindowFocus(bool focused) { m_focusChain.OnWindowFocus(focused); }

int PaintManager::OnNcActivate(int active) {
  // Deactivation ends any gesture: tracking, capture and press flags reset, and the hover gets a
  // release or a move at (-1,-1) so that it returns to rest.
  if (!active) {
    m_tracking = false;
    ReleaseCapture();
    const bool pressed = m_pressedInControl;
    m_pressedInControl = false;
    m_rightPressed = false;
    if (MControl* hover = m_hover) {
      m_hover = nullptr;
      if (pressed) hover->OnLButtonUp(0, {-1, -1});
      else hover->OnMouseMove(0, {-1, -1});
    }
  }
  Invalidate();
  return 0;
}

void PaintManager::SetFocusControl(MControl* control) { m_focusChain.Set(control); }

MControl* PaintManager::GetNextFocusableControl() { return m_focusChain.Next(m_controls); }

MControl* PaintManager::GetPrevFocusableControl() { return m_focusChain.Prev(m_controls); }

// ---- timers ----

int PaintManager::SetTimer(MControl* control, UINT id, UINT ms) { return m_timers.Set(control, id, ms); }

int PaintManager::KillTimer(MControl* control, UINT id) { return m_timers.Kill(control, id); }

void PaintManager::KillTimer(MControl* control) { m_timers.KillAll(control); }

void PaintManager::ClearTimers() { m_timers.Clear(); }

UINT PaintManager::GetWindowTimerId(MControl* control, UINT id) const { return m_timers.WindowTimerId(control, id); }

void PaintManager::OnTimer(UINT windowTimerId) {
  platform::WindowSystem* ws = WS();
  if (!ws) return;
  // Control timers never take the IDs below, so the two kinds cannot be confused.
  switch (windowTimerId) {
    case kTimerCaret:
      m_tips.Blink();
      return;
    case kTimerOverlayShow:
      ws->KillTimer(m_window, kTimerOverlayShow);
      // The show timer fires once and hands over to the 50-ms fade timer.
      ws->SetTimer(m_window, kTimerOverlayFade, 50);
      return;
    case kTimerOverlayFade:
      // From 255, steps of 10 fall below 20 after 24 ticks, at 15, about 1.2 s.
      m_msgAlpha -= 10;
      if (m_msgAlpha < 20) {
        m_msgAlpha = 0;
        m_progressShown = 0;
        m_progressTarget = 0;
        ws->KillTimer(m_window, kTimerOverlayFade);
      }
      InvalidateRect(m_msgRect, 1);
      return;
    case kTimerProgress:
      // Each 10-ms tick advances the bar 2 points until it reaches the target.
      m_progressShown += 2;
      if (m_progressShown >= m_progressTarget) {
        m_progressShown = m_progressTarget;
        ws->KillTimer(m_window, kTimerProgress);
      }
      InvalidateRect(m_msgRect, 1);
      // Reaching 100 starts the fade.
      if (m_progressShown >= 100) ws->SetTimer(m_window, kTimerOverlayFade, 50);
      return;
    default:
      break;
  }
  // Any other id belongs to a control timer.
  m_timers.Fire(windowTimerId);
}

UINT PaintManager::SetMTimer(UINT ms) {
  // Only one media timer exists at a time; a new period replaces the old one.
  if (m_tick) MMediaTimer::KillTimer(m_tick);
  m_tick = MMediaTimer::SetTimer(ms, L"", false);
  return m_tick;
}

int PaintManager::AddMTimer(MControl* control) { return m_timers.AddTick(control) ? 1 : 0; }

int PaintManager::DeleteMTimer(MControl* control) { return m_timers.RemoveTick(control) ? 1 : 0; }

void PaintManager::OnMTimer(UINT id) {
  // Ticks from any other media timer id are ignored.
  if (id == m_tick) m_timers.Tick();
}

// ---- tips, caret, resources ----

void PaintManager::SetTooltip(const wchar_t* text, CRect) { m_tips.SetTooltip(text); }
void PaintManager::ClearTooltip() { m_tips.ClearTooltip(); }
void PaintManager::HideTooltip() { m_tips.HideTooltip(); }
int PaintManager::SetBalloonMsg(const wchar_t* text, CPoint pt, int type, int mode) { return m_tips.SetBalloonMsg(text, pt, type, mode); }
int PaintManager::ShowBalloon(int show, int tag) { return m_tips.ShowBalloon(show, tag); }
void PaintManager::CreateCaret(int width, int height) { m_tips.CreateCaret(width, height); }
void PaintManager::SetCaretPos(MControl* edit, int x, int y) { m_tips.SetCaretPos(edit, x, y); }
void PaintManager::ShowCaret(int show) { m_tips.ShowCaret(show); }
void PaintManager::DrawCaret(Canvas& canvas, const CRect& clip) { m_tips.DrawCaret(canvas, clip); }
const ImgResInfo* PaintManager::AddImgResInfo(const wchar_t* file, int frames) { return m_resources.Image(file, frames); }
// The last argument is ignored.
const ImgResInfo* PaintManager::AddImgResInfo(UINT resId, const std::wstring& resType, int frames, int) {
  return m_resources.Image(resId, resType, frames);
}
void PaintManager::ClearImgResInfo() { m_resources.ClearImages(); }
bool PaintManager::AddTempFont(const std::wstring& face, const std::wstring& path) { return m_resources.AddFont(face, path); }
std::wstring PaintManager::FindTempFont(const std::wstring& face) const { return m_resources.FindFont(face); }
void PaintManager::ClearTempFont() { m_resources.ClearFonts(); }

bool PaintManager::InitDragDrop() {
  if (!WS() || !m_window) return false;
  SetTargetWnd(m_window);
  // Files, Unicode text and bitmaps are the three formats OnDrop reads.
  AddSupportedFormat(FORMATETC{CF_HDROP, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
  AddSupportedFormat(FORMATETC{CF_UNICODETEXT, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
  AddSupportedFormat(FORMATETC{CF_BITMAP, DVASPECT_CONTENT, -1, TYMED_GDI});
  RegisterDragTarget(m_window, this);
  return WS()->RegisterDropTarget(m_window);
}

void PaintManager::OnPlatformDrop(const platform::DropData& drop) {
  // An external drop is wrapped as a data object so that it reaches OnDrop through the same
  // DragEnter and Drop calls.
  auto* data = new CIDataObject();
  // Held by this reference until the Release at the end.
  data->AddRef();
  if (!drop.files.empty()) {
    FORMATETC f{CF_HDROP, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m = MakeFileDropMedium(drop.files);
    data->SetData(&f, &m, true);
  }
  if (!drop.text.empty()) {
    FORMATETC f{CF_UNICODETEXT, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m = MakeTextMedium(drop.text);
    data->SetData(&f, &m, true);
  }
  const CRect b = GetWindowRect();
  const CPoint screen(drop.point.x + b.left, drop.point.y + b.top);
  // Other programs offer a copy.
  DWORD effect = DROPEFFECT_COPY;
  DragEnter(data, 0, screen, &effect);
  // Reset because DragEnter may have changed it.
  effect = DROPEFFECT_COPY;
  Drop(data, 0, screen, &effect);
  data->Release();
}

bool PaintManager::OnDrop(const FORMATETC* format, STGMEDIUM& medium, DWORD*, CPoint screen) {
  if (!format || !m_owner) return false;
  const CRect b = GetWindowRect();
  DropInfo info;
  info.x = screen.x - b.left;
  info.y = screen.y - b.top;
  // A drag that began in this window ends its press here.
  if (m_pressedInControl && WS()) WS()->Send(m_window, WM_LBUTTONUP, 0, MakePointParam(info.x, info.y));
  // Only the three registered formats are read; any other returns false.
  switch (format->cfFormat) {
    case CF_HDROP: info.files = ReadFileDropMedium(medium); break;
    case CF_UNICODETEXT: info.text = ReadTextMedium(medium); break;
    case CF_BITMAP: info.bitmap = medium.bitmap; break;
    default: return false;
  }
  return m_owner->OnDropData(info);
}

void PaintManager::StartControlDrag() {
  MControl* control = m_dragControl;
  // Cleared first, so a drag starts at most once per press.
  m_dragControl = nullptr;
  if (!control || !m_buffer) return;
  // The picture is what the window shows of the control.
  const CRect r = CRect::Intersect(control->GetRect(), m_buffer->Bounds());
  auto picture = std::make_shared<Canvas>(std::max(r.Width(), 1), std::max(r.Height(), 1));
  picture->BitBlt(picture->Bounds(), *m_buffer, r.TopLeft());
  auto* source = new CIDropSource();
  auto* data = new CIDataObject(source);
  // Each object is held by this function until the Releases after the drag.
  source->AddRef();
  data->AddRef();
  FORMATETC bitmap{CF_BITMAP, DVASPECT_CONTENT, -1, TYMED_GDI};
  STGMEDIUM medium{TYMED_GDI, nullptr, {}, picture};
  data->SetData(&bitmap, &medium, true);
  if (auto* titled = dynamic_cast<MControlFont*>(control); titled && !titled->GetTitle().empty()) {
    FORMATETC text{CF_UNICODETEXT, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM t = MakeTextMedium(titled->GetTitle());
    data->SetData(&text, &t, true);
  }
  // The capture is released before the drag loop starts.
  ReleaseCapture();
  DWORD effect = DROPEFFECT_NONE;
  DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  // The press ends with the drag.
  m_pressedInControl = false;
  data->Release();
  source->Release();
}

}  // namespace kl::vela
