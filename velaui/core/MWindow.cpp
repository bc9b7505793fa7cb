/*
 * Wraps one window of the platform window system and routes that window's messages to overridable
 * handlers. Create fills the platform's creation parameters from the style bits and registers the
 * object with Manager. The window system then feeds every message back through OnPlatformMessage,
 * which learns the window id on WM_CREATE and offers key and mouse input to PreTranslateMessage.
 * Everything else goes to OnWindowMessage. The id in m_hWnd is the shared state: it is set during
 * creation and cleared on WM_NCDESTROY, and the wrappers forward to the window system only while
 * IsWindow holds. ShowModal nests a message loop that lasts as long as the window exists.
 */
#include "velaui/core/MWindow.h"

#include <algorithm>

#include "velaui/core/Canvas.h"
#include "velaui/core/Image.h"
#include "velaui/core/Manager.h"

namespace kl::vela {

namespace {
// Fetched anew on each call; most wrappers below reach it through IsWindow, which also fails when
// it is null.
platform::WindowSystem* WS() { return platform::GetWindowSystem(); }
}  // namespace

MWindow::~MWindow() {
  // The object goes before its window: the window must not call into a dead object.
  if (m_hWnd && WS()) WS()->DestroyWindow(m_hWnd);
  // Runs whether or not the window was ever created; erasing a pointer that is absent from the set
  // does nothing.
  Manager::DeleteWnd(this);
}

platform::WindowId MWindow::Create(platform::WindowId parent, const wchar_t* title, DWORD style, DWORD exStyle, CRect rect) {
  // A second Create returns the existing window unchanged and ignores the new parent, title and
  // styles.
  if (m_hWnd) return m_hWnd;
  platform::WindowSystem* ws = WS();
  if (!ws) return 0;
  m_parent = parent;
  platform::WindowParams params;
  // A popup wins over everything else. Otherwise a tool-window style or any owner makes a Tool
  // window, so a dialog created with a parent and exStyle 0 is still Tool. Only parentless windows
  // without WS_EX_TOOLWINDOW become TopLevel.
  params.kind = m_popupKind ? platform::WindowKind::Popup
                            : ((exStyle & WS_EX_TOOLWINDOW) || parent) ? platform::WindowKind::Tool : platform::WindowKind::TopLevel;
  params.owner = parent;
  // Virtual, so a subclass override decides the class name the window is created with.
  params.className = GetWindowClassName();
  params.title = title ? title : L"";
  params.bounds = rect;
  params.topmost = (exStyle & WS_EX_TOPMOST) != 0;
  params.layered = (exStyle & WS_EX_LAYERED) != 0;
  params.noActivate = (exStyle & WS_EX_NOACTIVATE) != 0;
  params.clickThrough = (exStyle & WS_EX_TRANSPARENT) != 0;
  // WM_CREATE arrives inside CreateWindow and sets m_hWnd.
  if (!ws->CreateWindow(params, this)) return 0;
  // Registered only once the platform window exists, so a failed creation leaves nothing in
  // Manager's set.
  Manager::AddWnd(this);
  // Runs before the window is shown, so controls it creates are in place for the first paint; its
  // return value is ignored.
  OnInitDialog();
  // m_hWnd is checked again because OnInitDialog may have destroyed the window; with
  // WS_EX_NOACTIVATE the show does not take the focus.
  if (m_hWnd && (style & WS_VISIBLE)) ShowWindow(params.noActivate ? SW_SHOWNOACTIVATE : SW_SHOW);
  return m_hWnd;
}

LRESULT MWindow::OnPlatformMessage(platform::WindowId window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The id is learned here because CreateWindow delivers WM_CREATE before it returns.
  if (msg == WM_CREATE) m_hWnd = window;
  // Messages for any other window id, or any that arrive before WM_CREATE, are dropped with 0.
  if (window != m_hWnd) return 0;
  // Input means the key range WM_KEYDOWN..WM_SYSKEYUP or the mouse range
  // WM_MOUSEMOVE..WM_MOUSEWHEEL; a nonzero PreTranslateMessage swallows it before OnWindowMessage.
  const bool input = (msg >= WM_KEYDOWN && msg <= WM_SYSKEYUP) || (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL);
  if (input && PreTranslateMessage(msg, wParam, lParam)) return 0;
  // Recorded before OnWindowMessage, whose default destroys the window and so ends ShowModal's
  // loop, which then returns this value.
  if (msg == WM_CLOSE && m_inModal) m_modalResult = static_cast<UINT>(wParam);
  const LRESULT result = OnWindowMessage(msg, wParam, lParam);
  // Cleanup follows the handler, so OnWindowMessage still sees a live id during WM_NCDESTROY;
  // OnDestroyMessage gets the old id because m_hWnd is already 0.
  if (msg == WM_NCDESTROY) {
    m_hWnd = 0;
    Manager::DeleteWnd(this);
    OnDestroyMessage(window);
  }
  return result;
}

LRESULT MWindow::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    DestroyWindow();
    return 0;
  }
  // A press on the caption starts a window-system move drag at the screen point packed in lParam;
  // PaintManager sends exactly this for windows that drag by their body.
  if (msg == WM_NCLBUTTONDOWN && wParam == HTCAPTION && m_hWnd)
    WS()->StartMoveDrag(m_hWnd, {PointParamX(lParam), PointParamY(lParam)});
  return 0;
}

int MWindow::ShowWindow(int nCmdShow) {
  if (!IsWindow()) return 0;
  // Minimising is its own platform call; every other command, including SW_RESTORE and
  // SW_SHOWNOACTIVATE, means visible unless it is SW_HIDE.
  if (nCmdShow == SW_MINIMIZE) return WS()->MinimizeWindow(m_hWnd) ? 1 : 0;
  // Showing a minimised window (SW_RESTORE, SW_SHOW) gives it back.
  return WS()->ShowWindow(m_hWnd, nCmdShow != SW_HIDE) ? 1 : 0;
}

bool MWindow::IsIconic() const { return IsWindow() && WS()->IsMinimized(m_hWnd); }

UINT MWindow::ShowModal(int nCmdShow) {
  // (UINT)-1 tells "no window" apart from a dialog closed with a wParam of 0.
  if (!IsWindow()) return static_cast<UINT>(-1);
  platform::WindowSystem* ws = WS();
  const platform::WindowId self = m_hWnd;
  // Read up front so the owner can be re-enabled after this window, and its m_hWnd, are gone.
  const platform::WindowId owner = ws->GetOwner(self);
  m_inModal = true;
  m_modalResult = 0;
  ShowWindow(nCmdShow);
  if (owner) ws->EnableWindow(owner, false);
  // Loops until the window system no longer knows the captured id; m_hWnd cannot serve because
  // WM_NCDESTROY sets it to 0.
  ws->RunMessageLoop([&] { return ws->IsWindow(self); });
  m_inModal = false;
  // The owner may itself have been destroyed during the loop, so it is checked before being
  // re-enabled and activated.
  if (owner && ws->IsWindow(owner)) {
    ws->EnableWindow(owner, true);
    if (ws->IsWindowVisible(owner)) ws->ActivateWindow(owner);
  }
  return m_modalResult;
}

void MWindow::CenterWindow(MWindow* over) {
  if (!IsWindow()) return;
  platform::WindowSystem* ws = WS();
  const CRect me = GetWindowRect();
  platform::WindowId reference = over ? over->GetSafeHwnd() : ws->GetOwner(m_hWnd);
  // An invisible reference is dropped, and the window then centres on the work area instead.
  if (reference && !ws->IsWindowVisible(reference)) reference = 0;
  const CRect refRect = reference ? ws->GetWindowBounds(reference) : CRect();
  // The work area taken is the one containing the reference's centre, or this window's centre
  // without a reference.
  const CRect work = ws->GetWorkArea(reference ? refRect.CenterPoint() : me.CenterPoint());
  const CRect basis = reference ? refRect : work;
  int left = basis.CenterPoint().x - me.Width() / 2;
  int top = basis.CenterPoint().y - me.Height() / 2;
  // The window is clamped into the work area, and the left or top edge wins when it is too large.
  // With a work area of 0..1920, a width of 400 and a centre at x 1900, left is 1700 and is
  // clamped to 1920-400=1520.
  left = std::max(std::min(left, work.right - me.Width()), work.left);
  top = std::max(std::min(top, work.bottom - me.Height()), work.top);
  MoveWindow(CRect(left, top, left + me.Width(), top + me.Height()));
}

void MWindow::BringToTop() {
  if (!IsWindow()) return;
  WS()->ShowWindow(m_hWnd, true);
  WS()->ActivateWindow(m_hWnd);
}

bool MWindow::DestroyWindow() { return IsWindow() && WS()->DestroyWindow(m_hWnd); }

bool MWindow::IsWindow() const { return m_hWnd && WS() && WS()->IsWindow(m_hWnd); }

CRect MWindow::GetClientRect() const {
  if (!IsWindow()) return {};
  const CRect b = WS()->GetWindowBounds(m_hWnd);
  // The origin is 0,0 and the size equals the whole window bounds; no frame is subtracted.
  return CRect(0, 0, b.Width(), b.Height());
}

CRect MWindow::GetWindowRect() const { return IsWindow() ? WS()->GetWindowBounds(m_hWnd) : CRect(); }

bool MWindow::SetWindowTextW(const std::wstring& text) { return IsWindow() && WS()->SetWindowTitle(m_hWnd, text); }
std::wstring MWindow::GetWindowTextW() const { return IsWindow() ? WS()->GetWindowTitle(m_hWnd) : std::wstring(); }
bool MWindow::EnableWindow(bool enable) { return IsWindow() && WS()->EnableWindow(m_hWnd, enable); }
bool MWindow::IsWindowEnabled() const { return IsWindow() && WS()->IsWindowEnabled(m_hWnd); }
bool MWindow::IsWindowVisible() const { return IsWindow() && WS()->IsWindowVisible(m_hWnd); }
bool MWindow::InvalidateRect(const CRect* rect) { return IsWindow() && WS()->Invalidate(m_hWnd, rect); }
bool MWindow::SetCapture() { return IsWindow() && WS()->SetCapture(m_hWnd); }
// Releases only when this window holds the capture, so another window's capture is never released.
bool MWindow::ReleaseCapture() { return WS() && WS()->GetCapture() == m_hWnd && m_hWnd && WS()->ReleaseCapture(); }
bool MWindow::SetFocus() { return IsWindow() && WS()->SetFocus(m_hWnd); }
bool MWindow::SetTimer(UINT id, UINT ms) { return IsWindow() && WS()->SetTimer(m_hWnd, id, ms); }
bool MWindow::KillTimer(UINT id) { return IsWindow() && WS()->KillTimer(m_hWnd, id); }
bool MWindow::MoveWindow(const CRect& screen) { return IsWindow() && WS()->SetWindowBounds(m_hWnd, screen); }
bool MWindow::SetTopmost(bool topmost) { return IsWindow() && WS()->SetTopmost(m_hWnd, topmost); }

// Client points are offsets from the window's screen origin: with bounds at (100,50), the point
// (10,10) maps to (110,60).
CPoint MWindow::ClientToScreen(CPoint pt) const {
  const CRect b = GetWindowRect();
  return {pt.x + b.left, pt.y + b.top};
}

CPoint MWindow::ScreenToClient(CPoint pt) const {
  const CRect b = GetWindowRect();
  return {pt.x - b.left, pt.y - b.top};
}

CRect MWindow::ClientToScreen(CRect rect) const {
  const CRect b = GetWindowRect();
  rect.OffsetRect(b.left, b.top);
  return rect;
}

LRESULT MWindow::SendMessageW(UINT msg, WPARAM wParam, LPARAM lParam) {
  return IsWindow() ? WS()->Send(m_hWnd, msg, wParam, lParam) : 0;
}

bool MWindow::PostMessageW(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Unlike SendMessageW, posting needs only a nonzero id and not IsWindow.
  return m_hWnd && WS() && WS()->Post(m_hWnd, msg, wParam, lParam);
}

bool MWindow::SetIcon(const std::wstring& skinFile) {
  if (!IsWindow()) return false;
  // The skin name is resolved against Manager's skin folder.
  std::unique_ptr<Image> image = Image::LoadFromFile(Manager::SkinPath(skinFile));
  if (!image) return false;
  // The window system takes straight alpha; our frames are premultiplied.
  cairo_surface_t* s = image->Frame(0);
  // Cairo requires a flush before the surface memory is read directly.
  cairo_surface_flush(s);
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
  // Cairo's stride is in bytes; dividing by 4 gives it in 32-bit pixels, and it may exceed Width
  // because of row padding.
  const int stride = cairo_image_surface_get_stride(s) / 4;
  std::vector<uint32_t> argb;
  argb.reserve(static_cast<size_t>(image->Width()) * image->Height());
  for (int y = 0; y < image->Height(); ++y)
    for (int x = 0; x < image->Width(); ++x) argb.push_back(UnpremultiplyArgb(px[y * stride + x]));
  return WS()->SetIcon(m_hWnd, image->Width(), image->Height(), argb);
}

}  // namespace kl::vela
