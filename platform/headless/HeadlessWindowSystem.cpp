/*
 * Simulates a desktop window system in memory, so UI code can run and be tested without a display.
 * Each window lives in m_windows under its id with its params, pixel surface, dirty rect and
 * flags, all guarded by m_lock. A separate bottom-to-top z-order vector and the active, focus,
 * capture and pointer ids decide which window gets input. Listener messages go through Deliver,
 * which calls the listener only after the lock is released. Time is fake: m_now moves only through
 * AdvanceTime, RunMessageLoop or timers firing. Injected input delivers its messages and then
 * drains the queue and pending paints with PumpMessages.
 */
#include "platform/headless/HeadlessWindowSystem.h"

#include <algorithm>
#include <chrono>

namespace kl::platform {

namespace {

// Packs only the width and height, as the x and y parts, into a WM_SIZE lParam; the position is
// dropped, so a 640x480 rect at (100,50) gives 640 and 480.
LPARAM SizeParam(const CRect& r) { return MakePointParam(r.Width(), r.Height()); }

// Lets button routing tell popups apart from ordinary windows.
bool IsPopup(const WindowParams& p) { return p.kind == WindowKind::Popup; }

}  // namespace

HeadlessWindowSystem::HeadlessWindowSystem() = default;
HeadlessWindowSystem::~HeadlessWindowSystem() = default;

// Callers hold m_lock; the pointer is into the map, so every method here finds the window again
// after it drops and retakes the lock.
HeadlessWindowSystem::Window* HeadlessWindowSystem::Find(WindowId window) {
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

const HeadlessWindowSystem::Window* HeadlessWindowSystem::Find(WindowId window) const {
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

// Returns 0 for an unknown window or a window with no listener. The listener pointer is copied
// under the lock and called after releasing it, so the listener may call back into methods that
// take m_lock.
LRESULT HeadlessWindowSystem::Deliver(WindowId window, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowListener* listener = nullptr;
  {
    std::lock_guard lock(m_lock);
    const Window* w = Find(window);
    if (!w) return 0;
    listener = w->listener;
  }
  return listener ? listener->OnPlatformMessage(window, msg, wParam, lParam) : 0;
}

// Fails with id 0 off the UI thread or for an empty or negative size, so 0 is never a valid id.
// The surface holds width*height zeroed pixels, e.g. 100x50 gives 5000. The new window goes to the
// end of m_zOrder but stays hidden and inactive until ShowWindow.
WindowId HeadlessWindowSystem::CreateWindow(const WindowParams& params, WindowListener* listener) {
  if (!IsUiThread() || params.bounds.Width() <= 0 || params.bounds.Height() <= 0) return 0;
  WindowId id = 0;
  {
    std::lock_guard lock(m_lock);
    id = m_nextId++;
    Window& w = m_windows[id];
    w.params = params;
    w.listener = listener;
    w.surface.assign(static_cast<size_t>(params.bounds.Width()) * params.bounds.Height(), 0);
    m_zOrder.push_back(id);
  }
  // WM_CREATE is sent after the lock is released, once the window can already be found.
  Deliver(id, WM_CREATE, 0, 0);
  return id;
}

// Owned windows are collected under the lock but destroyed after releasing it, because
// DestroyWindow takes the lock itself and recurses through each level of ownership.
bool HeadlessWindowSystem::DestroyWindow(WindowId window) {
  if (!IsUiThread() || !IsWindow(window)) return false;
  // Owned windows go first, as on every desktop.
  std::vector<WindowId> owned;
  {
    std::lock_guard lock(m_lock);
    for (auto& [id, w] : m_windows)
      if (w.params.owner == window) owned.push_back(id);
  }
  for (WindowId child : owned) DestroyWindow(child);
  // Capture is released before WM_DESTROY, so the window still exists when it gets
  // WM_CAPTURECHANGED.
  if (m_capture == window) ReleaseCapture();
  Deliver(window, WM_DESTROY, 0, 0);
  Deliver(window, WM_NCDESTROY, 0, 0);
  // The owner must be read before the erase below; afterwards GetOwner returns 0.
  const WindowId owner = GetOwner(window);
  // A popup or dialog going away while it had the focus hands it back to its owner.
  const bool handBack = m_active == window || m_focus == window;
  {
    std::lock_guard lock(m_lock);
    m_windows.erase(window);
    std::erase(m_zOrder, window);
    m_timers.RemoveWindow(window);
    // Only messages posted to this window are dropped; tasks carry window 0 and stay queued.
    std::erase_if(m_queue, [&](const Item& i) { return !i.task && i.window == window; });
    if (m_active == window) m_active = 0;
    if (m_focus == window) m_focus = 0;
    if (m_pointerWindow == window) m_pointerWindow = 0;
    if (m_moveDrag == window) m_moveDrag = 0;
  }
  // A hidden owner is not activated; activation then stays empty.
  if (handBack && owner && IsWindowVisible(owner)) ActivateWindow(owner);
  return true;
}

bool HeadlessWindowSystem::IsWindow(WindowId window) const {
  std::lock_guard lock(m_lock);
  return Find(window) != nullptr;
}

// Showing a window that is already in the requested state returns true and sends nothing. Showing
// a visible but minimized window only activates it, since ActivateWindow restores it. Otherwise
// visibility flips and the listener gets WM_SHOWWINDOW.
bool HeadlessWindowSystem::ShowWindow(WindowId window, bool show) {
  if (!IsUiThread()) return false;
  bool firstShow = false;
  bool restore = false;
  CRect bounds;
  {
    std::lock_guard lock(m_lock);
    Window* w = Find(window);
    if (!w) return false;
    restore = show && w->visible && w->minimized;
    if (w->visible == show && !restore) return true;
  }
  if (restore) return ActivateWindow(window);  // activating restores it
  {
    std::lock_guard lock(m_lock);
    // Found again because the lock was dropped between the two blocks.
    Window* w = Find(window);
    w->visible = show;
    // shownOnce makes WM_SIZE go out only on the first show: show, hide, show sends it once.
    firstShow = show && !w->shownOnce;
    w->shownOnce = w->shownOnce || show;
    // Showing marks the whole client dirty so PaintOne repaints it.
    if (show) w->dirty = CRect(0, 0, w->params.bounds.Width(), w->params.bounds.Height());
    bounds = w->params.bounds;
  }
  Deliver(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
  if (firstShow) Deliver(window, WM_SIZE, SIZE_RESTORED, SizeParam(bounds));
  if (show) {
    // Popups too take activation (from their owner), so that losing it closes them.
    Raise(window);
    bool activate = false;
    {
      std::lock_guard lock(m_lock);
      const Window* w = Find(window);
      // A noActivate window is raised but takes neither activation nor focus.
      activate = w && !w->params.noActivate;
    }
    if (activate) ActivateWindow(window);
  } else if (m_active == window) {
    m_active = 0;
    Deliver(window, WM_NCACTIVATE, 0, 0);
    if (m_focus == window) MoveFocus(0);
    const WindowId owner = GetOwner(window);
    if (owner && IsWindowVisible(owner)) ActivateWindow(owner);
  }
  // A hidden window cannot keep the capture.
  if (!show && m_capture == window) ReleaseCapture();
  PosChanged(window);
  return true;
}

bool HeadlessWindowSystem::MinimizeWindow(WindowId window) {
  if (!IsUiThread()) return false;
  CRect bounds;
  {
    std::lock_guard lock(m_lock);
    Window* w = Find(window);
    // An already minimized window returns true; an unknown or hidden one returns false.
    if (!w || !w->visible || w->minimized) return w && w->minimized;
    w->minimized = true;
    bounds = w->params.bounds;
  }
  // Only the active window loses activation; the owner is not activated in its place.
  if (m_active == window) {
    m_active = 0;
    Deliver(window, WM_NCACTIVATE, 0, 0);
    if (m_focus == window) MoveFocus(0);
  }
  Deliver(window, WM_SIZE, SIZE_MINIMIZED, 0);
  PosChanged(window);
  return true;
}

bool HeadlessWindowSystem::IsMinimized(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w && w->minimized;
}

// Does nothing unless the window is minimized; it repaints the whole client and reports the size
// again. ActivateWindow calls it on every activation.
void HeadlessWindowSystem::Restore(WindowId window) {
  CRect bounds;
  {
    std::lock_guard lock(m_lock);
    Window* w = Find(window);
    if (!w || !w->minimized) return;
    w->minimized = false;
    bounds = w->params.bounds;
    w->dirty = CRect(0, 0, bounds.Width(), bounds.Height());
  }
  Deliver(window, WM_SIZE, SIZE_RESTORED, SizeParam(bounds));
  PosChanged(window);
}

bool HeadlessWindowSystem::IsWindowVisible(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w && w->visible;
}

// Bounds are in screen coordinates; the client size is their width and height. Moving
// (0,0,100,100) to (10,0,110,100) sends only WM_MOVE and keeps the pixels and the dirty rect.
bool HeadlessWindowSystem::SetWindowBounds(WindowId window, const CRect& screen) {
  if (!IsUiThread() || screen.Width() <= 0 || screen.Height() <= 0) return false;
  bool moved = false;
  bool resized = false;
  {
    std::lock_guard lock(m_lock);
    Window* w = Find(window);
    if (!w) return false;
    const CRect old = w->params.bounds;
    moved = old.TopLeft() != screen.TopLeft();
    resized = old.Size() != screen.Size();
    w->params.bounds = screen;
    // A resize reallocates the surface zeroed, so the old pixels are lost and the whole client
    // must be repainted.
    if (resized) {
      w->surface.assign(static_cast<size_t>(screen.Width()) * screen.Height(), 0);
      w->dirty = CRect(0, 0, screen.Width(), screen.Height());
    }
  }
  // WM_MOVE carries the new screen top-left, not a client point.
  if (moved) Deliver(window, WM_MOVE, 0, MakePointParam(screen.left, screen.top));
  if (resized) Deliver(window, WM_SIZE, SIZE_RESTORED, SizeParam(screen));
  if (moved || resized) PosChanged(window);
  return true;
}

CRect HeadlessWindowSystem::GetWindowBounds(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w ? w->params.bounds : CRect();
}

bool HeadlessWindowSystem::SetWindowTitle(WindowId window, const std::wstring& title) {
  if (!IsUiThread()) return false;
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return false;
  w->params.title = title;
  return true;
}

std::wstring HeadlessWindowSystem::GetWindowTitle(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w ? w->params.title : std::wstring();
}

WindowId HeadlessWindowSystem::GetOwner(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w ? w->params.owner : 0;
}

bool HeadlessWindowSystem::SetTopmost(WindowId window, bool topmost) {
  if (!IsUiThread()) return false;
  {
    std::lock_guard lock(m_lock);
    Window* w = Find(window);
    if (!w) return false;
    w->params.topmost = topmost;
  }
  // Raise applies the new flag, moving the window to the top of its topmost or non-topmost band.
  Raise(window);
  PosChanged(window);
  return true;
}

// m_zOrder runs bottom to top, so inserting before `above` puts the window directly below it:
// [A,B,C] with PlaceBehind(C,B) becomes [A,C,B]. The topmost bands are not reapplied here.
bool HeadlessWindowSystem::PlaceBehind(WindowId window, WindowId above) {
  if (!IsUiThread() || window == above) return false;
  {
    std::lock_guard lock(m_lock);
    if (!Find(window) || !Find(above)) return false;
    std::erase(m_zOrder, window);
    m_zOrder.insert(std::find(m_zOrder.begin(), m_zOrder.end(), above), window);
  }
  PosChanged(window);
  return true;
}

// Returns a copy, bottom window first.
std::vector<WindowId> HeadlessWindowSystem::StackingOrder() const {
  std::lock_guard lock(m_lock);
  return m_zOrder;
}

bool HeadlessWindowSystem::EnableWindow(WindowId window, bool enable) {
  if (!IsUiThread()) return false;
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return false;
  w->enabled = enable;
  return true;
}

bool HeadlessWindowSystem::IsWindowEnabled(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w && w->enabled;
}

bool HeadlessWindowSystem::SetLayered(WindowId window, bool layered) {
  if (!IsUiThread()) return false;
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return false;
  w->params.layered = layered;
  return true;
}

bool HeadlessWindowSystem::SetIcon(WindowId window, int width, int height, const std::vector<uint32_t>& argb) {
  // The pixel count must match the size, e.g. 16x16 needs exactly 256 values; the icon is not
  // stored, and the result only says whether the window exists.
  if (!IsUiThread() || width <= 0 || height <= 0 || argb.size() != static_cast<size_t>(width) * height) return false;
  return IsWindow(window);
}

bool HeadlessWindowSystem::ActivateWindow(WindowId window) {
  if (!IsUiThread() || !IsWindow(window)) return false;
  // Restore runs first, so activating a minimized window restores it even when it is already
  // active.
  Restore(window);
  const WindowId old = m_active;
  if (old == window) return true;
  m_active = window;
  // The old window loses activation before the new one gains it, then focus moves and the window
  // is raised.
  if (old) Deliver(old, WM_NCACTIVATE, 0, 0);
  Deliver(window, WM_NCACTIVATE, 1, 0);
  MoveFocus(window);
  Raise(window);
  PosChanged(window);
  return true;
}

WindowId HeadlessWindowSystem::GetActiveWindow() const { return m_active; }

std::vector<WindowId> HeadlessWindowSystem::FindWindows(const std::wstring& className, const std::wstring& title) const {
  std::lock_guard lock(m_lock);
  std::vector<WindowId> found;
  for (const auto& [id, w] : m_windows)
    if (w.params.className == className && (title.empty() || w.params.title == title)) found.push_back(id);
  return found;
}

// The point is ignored: there is one work area for the whole screen.
CRect HeadlessWindowSystem::GetWorkArea(CPoint) const { return m_workArea; }

// Takes no UI-thread check, so any thread may call it. A null rect dirties the whole client;
// otherwise the rect is clipped to the client, so (50,50,200,200) on a 100x100 client adds
// (50,50,100,100) to the existing dirty rect.
bool HeadlessWindowSystem::Invalidate(WindowId window, const CRect* rect) {
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return false;
  const CRect client(0, 0, w->params.bounds.Width(), w->params.bounds.Height());
  w->dirty = CRect::Union(w->dirty, rect ? CRect::Intersect(*rect, client) : client);
  m_posted.notify_all();
  return true;
}

// Hands the accumulated dirty rect to the painter and clears it; an unknown window gives an empty
// rect.
CRect HeadlessWindowSystem::BeginPaint(WindowId window) {
  if (!IsUiThread()) return {};
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return {};
  const CRect dirty = w->dirty;
  w->dirty = CRect();
  return dirty;
}

bool HeadlessWindowSystem::Present(WindowId window, const PixelView& buffer, const CRect& dirty) {
  if (!IsUiThread() || !buffer.pixels) return false;
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return false;
  const int cw = w->params.bounds.Width();
  const int ch = w->params.bounds.Height();
  // Only the part of `dirty` inside both the client and the buffer is copied: a 100x80 window, a
  // 120x60 buffer and dirty (0,0,200,200) give (0,0,100,60).
  const CRect r = CRect::Intersect(dirty, CRect(0, 0, std::min(cw, buffer.width), std::min(ch, buffer.height)));
  // Each row starts at y*stride+left in the buffer and y*width+left in the surface.
  for (int y = r.top; y < r.bottom; ++y)
    std::copy_n(buffer.pixels + static_cast<size_t>(y) * buffer.stride + r.left, r.Width(),
                w->surface.begin() + static_cast<ptrdiff_t>(y) * cw + r.left);
  // presents and lastPresent are what PresentCount and LastPresentRect report.
  ++w->presents;
  w->lastPresent = r;
  return true;
}

bool HeadlessWindowSystem::SetCapture(WindowId window) {
  if (!IsUiThread() || !IsWindow(window)) return false;
  // Setting the same window again sends nothing.
  if (m_capture && m_capture != window) Deliver(m_capture, WM_CAPTURECHANGED, 0, 0);
  m_capture = window;
  return true;
}

bool HeadlessWindowSystem::ReleaseCapture() {
  if (!IsUiThread()) return false;
  const WindowId old = m_capture;
  // Cleared before the message, so the old owner sees GetCapture() return 0; with no capture it
  // still returns true.
  m_capture = 0;
  if (old) Deliver(old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

WindowId HeadlessWindowSystem::GetCapture() const { return m_capture; }

bool HeadlessWindowSystem::TrackMouse(WindowId window, int hoverMs) {
  if (!IsUiThread()) return false;
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return false;
  // -1 elsewhere means not tracking; a negative hoverMs is stored as 0, arming hover at once.
  w->trackHoverMs = std::max(hoverMs, 0);
  return true;
}

bool HeadlessWindowSystem::StartMoveDrag(WindowId window, CPoint screenPoint) {
  // Only allowed while the left button is down. With bounds at (100,50) and a press at (130,60),
  // the offset is (30,10); a later MouseMove to (200,100) places the window at (170,90). Releasing
  // the button ends the drag.
  if (!IsUiThread() || !IsWindow(window) || !m_keys[VK_LBUTTON]) return false;
  const CRect b = GetWindowBounds(window);
  m_moveDrag = window;
  m_moveDragOffset = {screenPoint.x - b.left, screenPoint.y - b.top};
  return true;
}

bool HeadlessWindowSystem::SetCursor(WindowId window, Cursor cursor) {
  if (!IsUiThread()) return false;
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return false;
  w->cursor = cursor;
  return true;
}

bool HeadlessWindowSystem::SetFocus(WindowId window) {
  if (!IsUiThread() || !IsWindow(window)) return false;
  MoveFocus(window);
  return true;
}

// Each message carries the other window as wParam; moving to 0 sends only WM_KILLFOCUS.
void HeadlessWindowSystem::MoveFocus(WindowId to) {
  const WindowId old = m_focus;
  if (old == to) return;
  m_focus = to;
  if (old) Deliver(old, WM_KILLFOCUS, to, 0);
  if (to) Deliver(to, WM_SETFOCUS, old, 0);
}

// Clears activation and focus without activating any other window, then delivers whatever those
// messages queued.
void HeadlessWindowSystem::DeactivateApp() {
  if (!IsUiThread()) return;
  if (const WindowId old = m_active) {
    m_active = 0;
    Deliver(old, WM_NCACTIVATE, 0, 0);
  }
  MoveFocus(0);
  PumpMessages();
}

WindowId HeadlessWindowSystem::GetFocus() const { return m_focus; }

bool HeadlessWindowSystem::SetImeEnabled(WindowId window, bool enabled) {
  if (!IsUiThread()) return false;
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return false;
  w->ime = enabled;
  return true;
}

bool HeadlessWindowSystem::SetImeCaret(WindowId window, const CRect& caret) {
  if (!IsUiThread()) return false;
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return false;
  w->imeCaret = caret;
  return true;
}

CRect HeadlessWindowSystem::GetImeCaret(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w ? w->imeCaret : CRect();
}

// m_keys has 256 entries; larger codes are reported as up.
bool HeadlessWindowSystem::IsKeyDown(UINT vk) const { return vk < 256 && m_keys[vk]; }

CPoint HeadlessWindowSystem::GetCursorPos() const { return m_pointer; }

// Any thread may post; the message waits in m_queue until DispatchOne delivers it on the UI
// thread, in posting order together with tasks.
bool HeadlessWindowSystem::Post(WindowId window, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(m_lock);
  if (!Find(window)) return false;
  m_queue.push_back({window, msg, wParam, lParam, {}});
  m_posted.notify_all();
  return true;
}

// Unlike Post, runs the listener at once and returns its result, and only on the UI thread.
LRESULT HeadlessWindowSystem::Send(WindowId window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsUiThread()) return 0;
  return Deliver(window, msg, wParam, lParam);
}

// Empty tasks are dropped; tasks share the queue with messages, so their order relative to posted
// messages is kept.
void HeadlessWindowSystem::PostTask(std::function<void()> task) {
  if (!task) return;
  std::lock_guard lock(m_lock);
  m_queue.push_back({0, 0, 0, 0, std::move(task)});
  m_posted.notify_all();
}

// The item is popped under the lock and run without it, so a task or listener may post more items.
// Returns whether an item was taken.
bool HeadlessWindowSystem::DispatchOne() {
  Item item;
  {
    std::lock_guard lock(m_lock);
    if (m_queue.empty()) return false;
    item = std::move(m_queue.front());
    m_queue.pop_front();
  }
  if (item.task) {
    try {
      item.task();
    } catch (...) {
      // A task's failure is its own; the loop goes on.
    }
  } else {
    Deliver(item.window, item.msg, item.wParam, item.lParam);
  }
  return true;
}

// Picks the first visible, non-minimized window with a dirty rect, in m_windows iteration order,
// and repaints one window per call.
bool HeadlessWindowSystem::PaintOne() {
  WindowId target = 0;
  {
    std::lock_guard lock(m_lock);
    for (auto& [id, w] : m_windows)
      if (w.visible && !w.minimized && !w.dirty.IsRectEmpty()) {
        target = id;
        break;
      }
  }
  if (!target) return false;
  Deliver(target, WM_PAINT, 0, 0);
  // A listener that does not paint must not make the loop spin.
  std::lock_guard lock(m_lock);
  if (Window* w = Find(target)) w->dirty = CRect();
  return true;
}

void HeadlessWindowSystem::PumpMessages() {
  if (!IsUiThread()) return;
  // Queued items always go before painting; the loop ends only when the queue is empty and no
  // window needs paint.
  while (DispatchOne() || PaintOne()) {
  }
}

bool HeadlessWindowSystem::FireNextTimer(uint64_t limit) {
  // The earliest due timer or hover not later than `limit`.
  uint64_t due = m_timers.NextDue();
  WindowId hoverWindow = 0;
  {
    std::lock_guard lock(m_lock);
    // Hover competes with timers only while the window under the pointer is tracking; it becomes
    // due trackHoverMs after the last move, e.g. a move at 1000 with 400 gives 1400.
    if (Window* w = Find(m_pointerWindow); w && w->trackHoverMs >= 0) {
      const uint64_t hoverDue = m_lastMoveMs + static_cast<uint64_t>(w->trackHoverMs);
      // Strictly less, so a timer due at the same moment fires before the hover.
      if (hoverDue < due) {
        due = hoverDue;
        hoverWindow = m_pointerWindow;
      }
    }
  }
  if (due > limit) return false;
  // max keeps fake time from going backwards when an overdue item fires.
  m_now = std::max(m_now, due);
  if (hoverWindow) {
    {
      std::lock_guard lock(m_lock);
      // Hover is one-shot: it is disarmed before WM_MOUSEHOVER, so it fires once per TrackMouse.
      Find(hoverWindow)->trackHoverMs = -1;
    }
    const CRect b = GetWindowBounds(hoverWindow);
    Deliver(hoverWindow, WM_MOUSEHOVER, KeyFlags(), MakePointParam(m_pointer.x - b.left, m_pointer.y - b.top));
    return true;
  }
  const std::optional<TimerList::Timer> fired = m_timers.TakeDue(due, m_now);
  // Window timers become WM_TIMER; timers without a window are ticks and call their callback with
  // their id.
  if (fired->window) Deliver(fired->window, WM_TIMER, fired->id, 0);
  else if (fired->tick) fired->tick(fired->id);
  return true;
}

// The target is fixed first. Due items fire one at a time up to it, with the queue drained after
// each, so timers that handlers set inside the span fire too. Then m_now lands on the target: from
// 0 with a timer due at 30, AdvanceTime(100) fires it at 30 and ends at 100.
void HeadlessWindowSystem::AdvanceTime(uint64_t ms) {
  if (!IsUiThread()) return;
  const uint64_t target = m_now + ms;
  PumpMessages();
  while (FireNextTimer(target)) PumpMessages();
  m_now = target;
  PumpMessages();
}

// Returns false when a quit is pending and true when keepRunning says stop or the loop goes idle.
bool HeadlessWindowSystem::RunMessageLoop(const std::function<bool()>& keepRunning) {
  if (!IsUiThread()) return false;
  const uint64_t start = m_now;
  for (;;) {
    if (IsQuitPending()) return false;
    if (keepRunning && !keepRunning()) return true;
    if (DispatchOne() || PaintOne()) continue;
    // Fake time may run at most kMaxLoopFakeMs past the start, so repeating timers cannot keep the
    // loop alive forever.
    if (m_now - start < kMaxLoopFakeMs && FireNextTimer(start + kMaxLoopFakeMs)) continue;
    std::unique_lock lock(m_lock);
    // Waits real time for another thread's Post, PostTask or PostQuit; a timeout with nothing
    // queued ends the loop.
    if (!m_posted.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs), [&] { return !m_queue.empty() || m_quit; }))
      return true;  // nothing can happen any more: end instead of hanging
  }
}

// Any thread may call it; it wakes a waiting RunMessageLoop, and the flag stays set.
void HeadlessWindowSystem::PostQuit(int exitCode) {
  std::lock_guard lock(m_lock);
  m_quit = true;
  m_quitCode = exitCode;
  m_posted.notify_all();
}

bool HeadlessWindowSystem::IsQuitPending() const {
  std::lock_guard lock(m_lock);
  return m_quit;
}

int HeadlessWindowSystem::QuitCode() const {
  std::lock_guard lock(m_lock);
  return m_quitCode;
}

bool HeadlessWindowSystem::SetTimer(WindowId window, UINT id, UINT ms) {
  if (!IsUiThread() || !IsWindow(window)) return false;
  // Due times are counted from the fake clock m_now.
  m_timers.Set(window, id, ms, m_now);
  return true;
}

bool HeadlessWindowSystem::KillTimer(WindowId window, UINT id) { return IsUiThread() && m_timers.Kill(window, id); }

TickId HeadlessWindowSystem::StartTick(UINT ms, std::function<void(TickId)> callback) {
  if (!IsUiThread() || !callback) return 0;
  return m_timers.StartTick(ms, std::move(callback), m_now);
}

bool HeadlessWindowSystem::StopTick(TickId tick) { return IsUiThread() && m_timers.StopTick(tick); }

uint64_t HeadlessWindowSystem::NowMs() const { return m_now; }

// Only records the URL, in order, for tests; any thread may call it.
bool HeadlessWindowSystem::OpenUrl(const std::wstring& url) {
  if (url.empty()) return false;
  std::lock_guard lock(m_lock);
  m_openedUrls.push_back(url);
  return true;
}

// The clipboard is an in-memory string; reading it off the UI thread gives an empty string.
bool HeadlessWindowSystem::SetClipboardText(const std::wstring& text) {
  if (!IsUiThread()) return false;
  m_clipboard = text;
  return true;
}

std::wstring HeadlessWindowSystem::GetClipboardText() { return IsUiThread() ? m_clipboard : std::wstring(); }

// Only the topmost window under the point, and only if registered as a drop target, gets the drop.
bool HeadlessWindowSystem::Drop(CPoint screen, const std::vector<std::wstring>& files, const std::wstring& text) {
  if (!IsUiThread()) return false;
  const WindowId target = WindowAt(screen);
  CRect bounds;
  {
    std::lock_guard lock(m_lock);
    const Window* w = Find(target);
    if (!w || !w->dropTarget) return false;
    bounds = w->params.bounds;
  }
  // DropData lives on this stack frame, so the pointer in lParam is valid only during the Deliver
  // call; the point is made client-relative.
  DropData drop{CPoint(screen.x - bounds.left, screen.y - bounds.top), files, text};
  Deliver(target, WM_DROPFILES, 0, reinterpret_cast<LPARAM>(&drop));
  PumpMessages();
  return true;
}

bool HeadlessWindowSystem::RegisterDropTarget(WindowId window) {
  // m_dropAvailable gates registration for the whole system.
  if (!IsUiThread() || !m_dropAvailable) return false;
  std::lock_guard lock(m_lock);
  Window* w = Find(window);
  if (!w) return false;
  w->dropTarget = true;
  return true;
}

// ---- injected input ----

WindowId HeadlessWindowSystem::WindowAt(CPoint screen) const {
  std::lock_guard lock(m_lock);
  // Walks from the end of m_zOrder, the top, and skips hidden, minimized and click-through
  // windows.
  for (auto it = m_zOrder.rbegin(); it != m_zOrder.rend(); ++it) {
    const Window* w = Find(*it);
    if (w && w->visible && !w->minimized && !w->params.clickThrough && w->params.bounds.PtInRect(screen)) return *it;
  }
  return 0;
}

// Moves the window to the end, then stable_partition moves topmost windows above the rest and
// keeps the order inside each group: [A,T,B] with T topmost and Raise(A) gives [B,A,T].
void HeadlessWindowSystem::Raise(WindowId window) {
  std::lock_guard lock(m_lock);
  std::erase(m_zOrder, window);
  m_zOrder.push_back(window);
  // Topmost windows stay above the others.
  std::stable_partition(m_zOrder.begin(), m_zOrder.end(), [&](WindowId id) {
    const Window* w = Find(id);
    return w && !w->params.topmost;
  });
}

// Builds the MK_ flags of mouse messages from m_keys; Alt is not among them.
UINT HeadlessWindowSystem::KeyFlags() const {
  UINT flags = 0;
  if (m_keys[VK_LBUTTON]) flags |= MK_LBUTTON;
  if (m_keys[VK_RBUTTON]) flags |= MK_RBUTTON;
  if (m_keys[VK_MBUTTON]) flags |= MK_MBUTTON;
  if (m_keys[VK_SHIFT]) flags |= MK_SHIFT;
  if (m_keys[VK_CONTROL]) flags |= MK_CONTROL;
  return flags;
}

// Only the window the pointer leaves, and only if it was tracking, gets WM_MOUSELEAVE, and its
// tracking is disarmed.
void HeadlessWindowSystem::MovePointerTo(WindowId target) {
  if (target == m_pointerWindow) return;
  const WindowId old = m_pointerWindow;
  m_pointerWindow = target;
  bool tracked = false;
  {
    std::lock_guard lock(m_lock);
    if (Window* w = Find(old); w && w->trackHoverMs >= 0) {
      w->trackHoverMs = -1;
      tracked = true;
    }
  }
  if (tracked) Deliver(old, WM_MOUSELEAVE, 0, 0);
}

void HeadlessWindowSystem::MouseMove(CPoint screen) {
  if (!IsUiThread()) return;
  m_pointer = screen;
  // Each move restarts the hover wait.
  m_lastMoveMs = m_now;
  // During a move drag the window follows the pointer at the stored offset and no mouse message is
  // sent.
  if (m_moveDrag) {
    const CRect b = GetWindowBounds(m_moveDrag);
    SetWindowBounds(m_moveDrag, CRect(screen.x - m_moveDragOffset.x, screen.y - m_moveDragOffset.y,
                                      screen.x - m_moveDragOffset.x + b.Width(), screen.y - m_moveDragOffset.y + b.Height()));
    PumpMessages();
    return;
  }
  const WindowId under = WindowAt(screen);
  MovePointerTo(under);
  // Capture takes the message even outside the window; coordinates are relative to the target's
  // bounds and can be negative. Disabled windows get nothing.
  const WindowId target = m_capture ? m_capture.load() : under;
  if (target && IsWindowEnabled(target)) {
    const CRect b = GetWindowBounds(target);
    Deliver(target, WM_MOUSEMOVE, KeyFlags(), MakePointParam(screen.x - b.left, screen.y - b.top));
  }
  PumpMessages();
}

void HeadlessWindowSystem::MouseButton(UINT downMsg, CPoint screen, bool down) {
  if (!IsUiThread()) return;
  // Any message other than a left or right button-down counts as the middle button.
  const int button = downMsg == WM_LBUTTONDOWN ? 0 : downMsg == WM_RBUTTONDOWN ? 1 : 2;
  const UINT vk = button == 0 ? VK_LBUTTON : button == 1 ? VK_RBUTTON : VK_MBUTTON;
  // Moving first sends the leave and move messages before the button.
  if (m_pointer != screen) MouseMove(screen);
  // Key state changes before routing, so a release already reports the button as up in KeyFlags.
  m_keys[vk] = down;
  if (!down && m_moveDrag) {
    m_moveDrag = 0;
    PumpMessages();
    return;
  }
  // m_buttons decides the outcome from the button, the window under the point, capture, activation
  // and the fake time, reading each window through the lambda under the lock.
  const ButtonOutcome out = m_buttons.Route(button, down, screen, WindowAt(screen), m_capture, m_active, m_now, [this](WindowId id) {
    std::lock_guard lock(m_lock);
    const Window* w = Find(id);
    return w ? ButtonWindow{true, w->visible, w->enabled, IsPopup(w->params), w->params.noActivate, w->params.bounds} : ButtonWindow{};
  });
  // A DeactivatePopup outcome only clears activation; focus is left as it is.
  if (out.action == ButtonOutcome::Action::DeactivatePopup) {
    m_active = 0;
    Deliver(out.window, WM_NCACTIVATE, 0, 0);
  } else if (out.action == ButtonOutcome::Action::Deliver) {
    // The window is activated before it gets the button message.
    if (out.activate) ActivateWindow(out.window);
    Deliver(out.window, out.msg, KeyFlags(), MakePointParam(out.client.x, out.client.y));
  }
  PumpMessages();
}

// A press and a release at the same point.
void HeadlessWindowSystem::Click(CPoint screen) {
  MouseButton(WM_LBUTTONDOWN, screen, true);
  MouseButton(WM_LBUTTONDOWN, screen, false);
}

void HeadlessWindowSystem::Wheel(CPoint screen, int delta) {
  if (!IsUiThread()) return;
  if (m_pointer != screen) MouseMove(screen);
  const WindowId target = m_capture ? m_capture.load() : WindowAt(screen);
  if (target && IsWindowEnabled(target))
    Deliver(target, WM_MOUSEWHEEL, (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | KeyFlags(),
            MakePointParam(screen.x, screen.y));
  PumpMessages();
}

void HeadlessWindowSystem::Key(UINT vk, bool down) {
  if (!IsUiThread() || vk >= 256) return;
  // A press while the key is already down counts as a repeat.
  const bool repeat = down && m_keys[vk];
  m_keys[vk] = down;
  // Left and right variants also drive the side-less entry that KeyFlags and the Alt test read.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) m_keys[VK_SHIFT] = down;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) m_keys[VK_CONTROL] = down;
  if (vk == VK_LMENU || vk == VK_RMENU) m_keys[VK_MENU] = down;
  if (m_focus && IsWindowEnabled(m_focus)) {
    // Alt held, or Alt itself, makes it a system key: holding Alt and pressing 'F' sends
    // WM_SYSKEYDOWN.
    const bool sys = m_keys[VK_MENU] || vk == VK_MENU;
    // Messages carry the side-less codes for Shift, Ctrl and Alt, as on Windows.
    const UINT sent = vk == VK_LSHIFT || vk == VK_RSHIFT        ? VK_SHIFT
                      : vk == VK_LCONTROL || vk == VK_RCONTROL  ? VK_CONTROL
                      : vk == VK_LMENU || vk == VK_RMENU        ? VK_MENU
                                                                : vk;
    const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // lParam: repeat count 1, bit 30 = the key was already down, bit 31 = release.
    const LPARAM l = 1 | (repeat ? (1 << 30) : 0) | (down ? 0 : static_cast<LPARAM>(1u << 31));
    Deliver(m_focus, msg, sent, l);
  }
  PumpMessages();
}

// Goes through Text so single characters and strings take the same path.
void HeadlessWindowSystem::Char(wchar_t ch) { Text(WideToUtf8(std::wstring(1, ch))); }

void HeadlessWindowSystem::Text(std::string_view utf8) {
  if (!IsUiThread()) return;
  if (m_focus && IsWindowEnabled(m_focus))
    for (char16_t unit : CharUnitsFromUtf8(utf8)) Deliver(m_focus, WM_CHAR, unit, 1);
  PumpMessages();
}

uint32_t HeadlessWindowSystem::PixelAt(WindowId window, int x, int y) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  // Out-of-range points and unknown windows give 0, the same value as an unpainted pixel.
  if (!w || x < 0 || y < 0 || x >= w->params.bounds.Width() || y >= w->params.bounds.Height()) return 0;
  // Row-major: with width 100, (3,2) reads index 203.
  return w->surface[static_cast<size_t>(y) * w->params.bounds.Width() + x];
}

std::vector<uint32_t> HeadlessWindowSystem::Pixels(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w ? w->surface : std::vector<uint32_t>();
}

int HeadlessWindowSystem::PresentCount(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w ? w->presents : 0;
}

CRect HeadlessWindowSystem::LastPresentRect(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w ? w->lastPresent : CRect();
}

Cursor HeadlessWindowSystem::CurrentCursor(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  // Unknown windows report the arrow cursor.
  return w ? w->cursor : Cursor::Arrow;
}

bool HeadlessWindowSystem::IsLayered(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w && w->params.layered;
}

bool HeadlessWindowSystem::IsTopmost(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w && w->params.topmost;
}

bool HeadlessWindowSystem::IsImeEnabled(WindowId window) const {
  std::lock_guard lock(m_lock);
  const Window* w = Find(window);
  return w && w->ime;
}

}  // namespace kl::platform
