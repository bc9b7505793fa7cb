/*
 * Implements the program's window system on Xlib: it opens the display, keeps a record for each
 * window under a small integer WindowId, and turns X events into Windows-style messages delivered
 * to each window's WindowListener. The shared state lives in Impl; its mutex guards the window
 * records, the posted queue and the quit state so that read-only queries, Post, PostTask,
 * Invalidate and PostQuit may run on any thread, while the methods that first check IsUiThread
 * fail elsewhere. RunMessageLoop drives everything on the UI thread. It handles one X event at a
 * time; when none is pending it dispatches a posted item, then a due timer or hover, then one
 * paint. It sleeps in poll on the X connection, an eventfd written by Wake, and a timerfd armed
 * for the next due time. Open must succeed first; the destructor destroys the remaining windows
 * before closing the input method and the display.
 */
#include "platform/x11/X11WindowSystem.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/Encoding.h"
#include "platform/ButtonRouter.h"
#include "platform/DropData.h"
#include "platform/TextInput.h"
#include "platform/TimerList.h"
#include "platform/x11/X11SingleInstance.h"

// The process environment, handed to posix_spawnp so xdg-open runs with the same variables as this
// program.
extern char** environ;

namespace kl::platform {

namespace {

// The last X error, recorded instead of ending the process (Xlib's default).
std::atomic<int> g_lastXError{0};
// Installed by Open as the process-wide Xlib error handler. Callers set g_lastXError to 0, make
// the request, call XSync so that any error reply has been processed, then test it; the return
// value is ignored by Xlib.
int RecordXError(Display*, XErrorEvent* e) {
  g_lastXError = e->error_code;
  return 0;
}

// Monotonic milliseconds, so timers, hover delays and the clipboard timeout are unaffected by
// changes to the wall clock.
uint64_t SteadyMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Motif hints: flags (2 = decorations given), functions, decorations (0 = none), input mode, status.
struct MotifHints {
  // Sent as five format-32 items in CreateWindow. Xlib takes format-32 property data as longs,
  // which is why every field is a long and the count passed is 5; the field order must stay as
  // declared.
  unsigned long flags, functions, decorations;
  long inputMode;
  unsigned long status;
};

// XDND, as spoken with other programs dropping on our windows:
//   source -> us  XdndEnter (types, or "more in XdndTypeList"), XdndPosition (root point),
//                 XdndLeave, XdndDrop
//   us -> source  XdndStatus (accept + copy, or refuse) after each position; XdndFinished
//                 after the drop once the data has been read (or refused)
// The data is fetched with a selection conversion of XdndSelection to the chosen type.
constexpr long kXdndVersion = 5;

// An input context for a window. Over-the-spot pre-edit lets the candidate window sit at the
// caret; input methods that do not offer it (or refuse the context) get the root style, where
// the candidate window goes wherever the input method puts it. `spot` tells which one it is.
XIC CreateInputContext(XIM xim, ::Window xid, bool* spot) {
  // Filled by XGetIMValues and freed with XFree once the supported styles have been scanned.
  XIMStyles* styles = nullptr;
  bool position = false;
  // XGetIMValues returns NULL on success, hence the negation.
  if (!XGetIMValues(xim, XNQueryInputStyle, &styles, nullptr) && styles) {
    for (unsigned short i = 0; i < styles->count_styles; ++i)
      if (styles->supported_styles[i] == (XIMPreeditPosition | XIMStatusNothing)) position = true;
    XFree(styles);
  }
  // Over-the-spot is taken only when the input method lists exactly position pre-edit with no
  // status area; any other combination falls through to the root style.
  if (position) {
    XPoint origin{0, 0};
    // The spot starts at the window's origin; SetImeCaret moves it to the caret later.
    XVaNestedList attrs = XVaCreateNestedList(0, XNSpotLocation, &origin, nullptr);
    XIC xic = XCreateIC(xim, XNInputStyle, XIMPreeditPosition | XIMStatusNothing, XNClientWindow, xid, XNFocusWindow, xid,
                        XNPreeditAttributes, attrs, nullptr);
    XFree(attrs);
    // The input method may still refuse the context it advertised, so a null result falls back to
    // the root style below.
    if (xic) {
      *spot = true;
      return xic;
    }
  }
  *spot = false;
  // May return null; the window then keeps a null xic and its key text comes from XLookupString in
  // Handle.
  return XCreateIC(xim, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xid, XNFocusWindow, xid, nullptr);
}

}  // namespace

// The state behind X11WindowSystem, shared by the public methods, the helpers and the Loop. Fields
// under `lock` may be read from any thread; the atomics may be read without it; the rest is
// touched only on the UI thread.
struct X11WindowSystem::Impl {
  // One window's record, stored by value in `windows`. Pointers to it stay valid until that window
  // is erased, because std::map does not move its elements.
  struct Win {
    WindowParams params;
    WindowListener* listener = nullptr;
    ::Window xid = 0;
    Visual* visual = nullptr;
    // Replaced in CreateWindow by the screen's default depth, or by 32 for an ARGB visual.
    int depth = 24;
    // Nonzero only for an ARGB window, which needs its own colormap; DestroyWindow frees it.
    Colormap colormap = 0;
    // True only when CreateWindow obtained a 32-bit TrueColor visual; without it, a layered window
    // is shaped from its alpha in Present.
    bool argb = false;
    // Popups and noActivate windows are override-redirect. No window manager places, minimizes or
    // activates them, so ShowWindow re-places them, MinimizeWindow refuses them and ActivateWindow
    // skips the _NET_ACTIVE_WINDOW request.
    bool override = false;
    bool visible = false;
    bool minimized = false;
    bool enabled = true;
    // Set on the first show; that show is the one that also sends WM_SIZE.
    bool shownOnce = false;
    // The area to repaint, in client coordinates. Invalidate, Expose and resizes grow it;
    // BeginPaint takes it, and PaintOne clears it after WM_PAINT.
    CRect dirty;
    // -1 means hover tracking is off. TrackMouse sets a delay of 0 or more; it goes back to -1
    // once WM_MOUSEHOVER or WM_MOUSELEAVE is delivered, so each report needs a new TrackMouse.
    int trackHoverMs = -1;
    // When false, key text skips the input context and comes from XLookupString.
    bool ime = true;
    // Null when there is no input method or the input method refused both styles.
    XIC xic = nullptr;
    bool dropTarget = false;
    bool imeSpot = false;  // the context follows the caret (over-the-spot pre-edit)
    // Kept even for the root style so GetImeCaret can report it.
    CRect imeCaret;
    // Presenting: an XImage over our own buffer or a shared-memory segment.
    XImage* image = nullptr;
    // Meaningful only while useShm is true; FreeImage detaches it.
    XShmSegmentInfo shm{};
    bool useShm = false;
  };
  // A posted entry: a message to `window`, or a task when `task` is non-empty. DestroyWindow uses
  // the empty task to tell the two apart.
  struct Item {
    WindowId window = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> task;
  };

  Display* dpy = nullptr;
  int screen = 0;
  // Read by CreateWindow, so SetProgramClass affects only windows created after it.
  std::string programInstance = "velaui";  // WM_CLASS of every window
  std::string programClass = "VelaUI";
  ::Window root = 0;
  XIM xim = nullptr;
  int eventFd = -1;
  int timerFd = -1;
  bool shmAvailable = false;
  bool shapeAvailable = false;
  // Never held while a listener is called, so listeners may call back into any method that takes
  // it.
  mutable std::mutex lock;  // windows' records for [any] readers, the queue, the quit state
  // Kept in step with byXid: CreateWindow inserts into both under the lock, and DestroyWindow
  // erases from both.
  std::map<WindowId, Win> windows;
  // Maps X window ids back to our ids for event routing; ids not found here, such as the root or
  // the clipboard window, map to 0.
  std::map<::Window, WindowId> byXid;
  // Starts at 1 because 0 means "no window" in every API here.
  WindowId nextId = 1;
  // Filled by Post and PostTask from any thread; DispatchOne drains it one item per loop pass.
  std::deque<Item> queue;
  bool quit = false;
  int quitCode = 0;
  // Window timers and ticks, keyed by due time in SteadyMs milliseconds.
  TimerList timers;
  // Read from any thread, written on the UI thread.
  std::atomic<WindowId> active{0};
  // The window that receives key messages; it differs from `active` only after SetFocus.
  std::atomic<WindowId> focus{0};
  // Nonzero while one window receives all pointer input; mouse moves, clicks and wheel go to it.
  std::atomic<WindowId> capture{0};
  // The window the pointer was last over; a change sends WM_MOUSELEAVE to the old window if it
  // tracked hover, and FireDue measures hover only for this window.
  WindowId pointerWindow = 0;
  // Time of the last pointer motion; hover fires once the pointer has rested trackHoverMs past it.
  uint64_t lastMoveMs = 0;
  // The window being moved by us when no window manager runs; 0 otherwise.
  WindowId moveDrag = 0;
  // The pointer's offset from the window's top-left at the start of the drag. A press at (510,320)
  // on a window at (500,300) gives (10,20), so motion to (610,420) puts the window at (600,400).
  CPoint moveDragOffset;
  // Down state per virtual key, learned only from our own events, so presses made while another
  // program has the focus are not seen.
  bool keys[256] = {};
  // Decides, for each press and release, which window gets it and whether it activates or closes a
  // popup.
  ButtonRouter buttons;
  // The text offered to other programs while clipboardOwner holds CLIPBOARD.
  std::wstring clipboard;
  ::Window clipboardOwner = 0;
  // The drag another program is making over one of our windows (XDND).
  struct Xdnd {
    ::Window source = 0;
    // Our window the drag is over; a SelectionNotify for any other window is ignored.
    WindowId target = 0;
    Atom type = 0;  // the data type we asked for; 0 when nothing acceptable is offered
    // The last pointer position the source reported, in root coordinates; the drop point is
    // derived from it.
    CPoint root;
  } xdnd;
  // Atom cache filled by A(); each name costs one server round trip at most once.
  std::map<std::string, Atom> atoms;

  std::mutex atomLock;  // A() is used from [any] operations too
  // XInternAtom is called with only_if_exists False, so a name not yet known to the server is
  // created rather than returned as None.
  Atom A(const char* name) {
    std::lock_guard guard(atomLock);
    auto it = atoms.find(name);
    if (it != atoms.end()) return it->second;
    return atoms[name] = XInternAtom(dpy, name, False);
  }
  // Callers that may run off the UI thread hold `lock` around it; the UI-thread methods call it
  // without the lock.
  Win* Find(WindowId id) {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : &it->second;
  }
  const Win* Find(WindowId id) const {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : &it->second;
  }
  // Moves our record of the keyboard focus: WM_KILLFOCUS to the old window, WM_SETFOCUS to the new.
  void MoveFocus(WindowId to) {
    // `focus` is updated before either message, so a listener calling GetFocus while handling them
    // sees the new window.
    const WindowId old = focus;
    if (old == to) return;
    focus = to;
    // A window id of 0, or one already destroyed, finds no record, so that side is skipped.
    if (Win* o = Find(old); o && o->listener) o->listener->OnPlatformMessage(old, WM_KILLFOCUS, to, 0);
    if (Win* n = Find(to); n && n->listener) n->listener->OnPlatformMessage(to, WM_SETFOCUS, old, 0);
  }
  // Returns 0 for X windows that are not ours.
  WindowId ByXid(::Window xid) const {
    auto it = byXid.find(xid);
    return it == byXid.end() ? 0 : it->second;
  }
  // Adds 1 to the eventfd counter, which makes poll in Wait return; Wait reads the counter back to
  // zero. Several wakes before a read collapse into one.
  void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(eventFd, &one, sizeof one);
  }
};

std::unique_ptr<X11WindowSystem> X11WindowSystem::Open(const char* display) {
  // Must be the first Xlib call, so that other threads may make Xlib calls on the shared display.
  XInitThreads();
  Display* dpy = XOpenDisplay(display);
  // No display means no window system: the caller gets null.
  if (!dpy) return nullptr;
  // From here on X errors are recorded in g_lastXError instead of ending the process.
  XSetErrorHandler(RecordXError);
  auto impl = std::make_unique<Impl>();
  impl->dpy = dpy;
  impl->screen = DefaultScreen(dpy);
  impl->root = RootWindow(dpy, impl->screen);
  // Written by Wake from any thread to interrupt the loop's poll.
  impl->eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Armed by Wait for the next timer or hover deadline.
  impl->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  // Either descriptor failing undoes everything opened so far, so no half-built system is
  // returned.
  if (impl->eventFd < 0 || impl->timerFd < 0) {
    if (impl->eventFd >= 0) close(impl->eventFd);
    if (impl->timerFd >= 0) close(impl->timerFd);
    XCloseDisplay(dpy);
    return nullptr;
  }
  // Shared memory only helps a local server; a remote one cannot attach the segment.
  const char* name = DisplayString(dpy);
  // A display name starting with ':' names a local server, for example ":0".
  impl->shmAvailable = XShmQueryExtension(dpy) && name && name[0] == ':';
  int eventBase = 0, errorBase = 0;
  impl->shapeAvailable = XShapeQueryExtension(dpy, &eventBase, &errorBase);
  // An empty string takes the input-method modifiers from the XMODIFIERS environment variable.
  XSetLocaleModifiers("");
  // May be null; windows then get no input context.
  impl->xim = XOpenIM(dpy, nullptr, nullptr, nullptr);
  // The constructor is private, so Open is the only way to build one.
  return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(std::move(impl)));
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

X11WindowSystem::~X11WindowSystem() {
  // The ids are copied first because DestroyWindow erases from `windows`, which would break an
  // iteration over it.
  std::vector<WindowId> ids;
  for (auto& [id, w] : m->windows) ids.push_back(id);
  for (WindowId id : ids) DestroyWindow(id);
  // Windows, and their input contexts, go before the input method, and the display closes last.
  if (m->xim) XCloseIM(m->xim);
  close(m->eventFd);
  close(m->timerFd);
  XCloseDisplay(m->dpy);
}

// ---- windows ----

namespace {

// Format 8, so the length is the UTF-8 byte count, not the character count.
void SetUtf8Property(Display* dpy, ::Window w, Atom property, Atom utf8, const std::string& text) {
  XChangeProperty(dpy, w, property, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

}  // namespace

WindowId X11WindowSystem::CreateWindow(const WindowParams& params, WindowListener* listener) {
  // Empty or inverted bounds cannot become an X window; 0 is the failure id.
  if (!IsUiThread() || params.bounds.Width() <= 0 || params.bounds.Height() <= 0) return 0;
  Display* dpy = m->dpy;
  Impl::Win w;
  w.params = params;
  w.listener = listener;
  // Popups and windows that must not take activation are left outside the window manager.
  w.override = params.kind == WindowKind::Popup || params.noActivate;
  w.visual = DefaultVisual(dpy, m->screen);
  w.depth = DefaultDepth(dpy, m->screen);
  XSetWindowAttributes attrs{};
  // A background of None keeps the server from clearing exposed areas, so nothing is drawn before
  // Present copies our pixels.
  unsigned long mask = CWEventMask | CWOverrideRedirect | CWBackPixmap;
  attrs.background_pixmap = None;
  attrs.override_redirect = w.override ? True : False;
  attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
  XVisualInfo info{};
  // The 32-bit visual is taken only with a running compositor, which alone blends the alpha. A
  // visual other than the parent's needs its own colormap and an explicit border pixel, or window
  // creation fails with BadMatch.
  if (params.layered && HasCompositor() && XMatchVisualInfo(dpy, m->screen, 32, TrueColor, &info)) {
    w.argb = true;
    w.visual = info.visual;
    w.depth = 32;
    w.colormap = XCreateColormap(dpy, m->root, info.visual, AllocNone);
    attrs.colormap = w.colormap;
    attrs.border_pixel = 0;
    attrs.background_pixel = 0;
    mask |= CWColormap | CWBorderPixel | CWBackPixel;
  }
  // XSync makes any creation error arrive before the check on the next lines.
  g_lastXError = 0;
  w.xid = XCreateWindow(dpy, m->root, params.bounds.left, params.bounds.top, static_cast<unsigned>(params.bounds.Width()),
                        static_cast<unsigned>(params.bounds.Height()), 0, w.depth, InputOutput, w.visual, mask, &attrs);
  XSync(dpy, False);
  if (!w.xid || g_lastXError) return 0;

  // Frameless, typed, with our class and title.
  MotifHints hints{2, 0, 0, 0, 0};
  // Five format-32 items, matching MotifHints.
  XChangeProperty(dpy, w.xid, m->A("_MOTIF_WM_HINTS"), m->A("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
  // Popup wins over noActivate, which wins over Tool, so a popup that is also noActivate is typed
  // as a popup menu.
  const char* type = params.kind == WindowKind::Popup ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                     : params.noActivate              ? "_NET_WM_WINDOW_TYPE_TOOLTIP"
                     : params.kind == WindowKind::Tool ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                                       : "_NET_WM_WINDOW_TYPE_NORMAL";
  Atom typeAtom = m->A(type);
  XChangeProperty(dpy, w.xid, m->A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&typeAtom), 1);
  std::vector<Atom> states;
  // Only TopLevel windows appear in the taskbar.
  if (params.kind != WindowKind::TopLevel) states.push_back(m->A("_NET_WM_STATE_SKIP_TASKBAR"));
  if (params.topmost) states.push_back(m->A("_NET_WM_STATE_ABOVE"));
  if (!states.empty())
    XChangeProperty(dpy, w.xid, m->A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
  // The window system's own class (params.className) finds windows among ours; WM_CLASS names
  // the program to the desktop.
  XClassHint classHint{m->programInstance.data(), m->programClass.data()};
  // The class hint strings are copied by the server during the call, so pointing into our
  // std::strings is enough.
  XSetClassHint(dpy, w.xid, &classHint);
  XWMHints wmHints{};
  wmHints.flags = InputHint;
  // With input False, a window manager does not give the keyboard focus to noActivate or
  // click-through windows.
  wmHints.input = params.noActivate || params.clickThrough ? False : True;
  XSetWMHints(dpy, w.xid, &wmHints);
  const std::string title = WideToUtf8(params.title);
  XStoreName(dpy, w.xid, title.c_str());
  SetUtf8Property(dpy, w.xid, m->A("_NET_WM_NAME"), m->A("UTF8_STRING"), title);
  // WM_DELETE_WINDOW makes the close button send WM_CLOSE instead of killing the connection;
  // _NET_WM_PING is answered in Handle so the window manager does not mark us unresponsive.
  Atom protocols[] = {m->A("WM_DELETE_WINDOW"), m->A("_NET_WM_PING")};
  XSetWMProtocols(dpy, w.xid, protocols, 2);
  // An unknown owner id is skipped, and the window is created without a transient-for hint.
  if (params.owner)
    if (const Impl::Win* owner = m->Find(params.owner)) XSetTransientForHint(dpy, w.xid, owner->xid);
  // Window managers place new windows themselves unless told the position came from the program.
  XSizeHints size{};
  // USPosition is required because some window managers ignore PPosition alone.
  size.flags = PPosition | USPosition;
  size.x = params.bounds.left;
  size.y = params.bounds.top;
  XSetWMNormalHints(dpy, w.xid, &size);
  // An empty input shape makes every pointer event pass through to whatever lies below.
  if (params.clickThrough && m->shapeAvailable)
    XShapeCombineRectangles(dpy, w.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  if (m->xim) w.xic = CreateInputContext(m->xim, w.xid, &w.imeSpot);

  // The id and both maps are updated together under the lock; `w` is moved into the map, so only
  // `id` is used afterwards.
  WindowId id = 0;
  {
    std::lock_guard lock(m->lock);
    id = m->nextId++;
    m->byXid[w.xid] = id;
    m->windows.emplace(id, std::move(w));
  }
  // Sent after registration, so the listener may already call other methods with `id`.
  if (listener) listener->OnPlatformMessage(id, WM_CREATE, 0, 0);
  return id;
}

namespace {
// Order for shared memory: the server detaches first, then the XImage goes, then our mapping.
// Resets the record so EnsureImage builds a new image.
void FreeImage(Display* dpy, X11WindowSystem::Impl::Win& w) {
  if (!w.image) return;
  if (w.useShm) {
    XShmDetach(dpy, &w.shm);
    XDestroyImage(w.image);
    shmdt(w.shm.shmaddr);
  } else {
    XDestroyImage(w.image);  // frees our buffer too
  }
  w.image = nullptr;
  w.useShm = false;
}
}  // namespace

bool X11WindowSystem::DestroyWindow(WindowId window) {
  if (!IsUiThread() || !IsWindow(window)) return false;
  // Owned windows are collected under the lock but destroyed after it is released, since each
  // DestroyWindow call takes the lock itself.
  std::vector<WindowId> owned;
  {
    std::lock_guard lock(m->lock);
    for (auto& [id, w] : m->windows)
      if (w.params.owner == window) owned.push_back(id);
  }
  // Recursion destroys a whole chain of owned windows before the owner.
  for (WindowId child : owned) DestroyWindow(child);
  // ReleaseCapture notifies the window with WM_CAPTURECHANGED while it still exists.
  if (m->capture == window) ReleaseCapture();
  // Both messages arrive while the record still exists, so the listener may still query the
  // window.
  if (WindowListener* l = m->Find(window)->listener) {
    l->OnPlatformMessage(window, WM_DESTROY, 0, 0);
    l->OnPlatformMessage(window, WM_NCDESTROY, 0, 0);
  }
  // Read before the record is erased.
  const WindowId owner = GetOwner(window);
  // A popup or dialog going away while it had the focus hands it back to its owner.
  const bool handBack = m->active == window || m->focus == window;
  {
    std::lock_guard lock(m->lock);
    Impl::Win* w = m->Find(window);
    // A listener may have destroyed the window during WM_DESTROY; then the work is done.
    if (!w) return true;
    FreeImage(m->dpy, *w);
    if (w->xic) XDestroyIC(w->xic);
    XDestroyWindow(m->dpy, w->xid);
    if (w->colormap) XFreeColormap(m->dpy, w->colormap);
    m->byXid.erase(w->xid);
    m->windows.erase(window);
    m->timers.RemoveWindow(window);
    // Messages posted to the window are dropped, and tasks stay queued.
    std::erase_if(m->queue, [&](const Impl::Item& i) { return !i.task && i.window == window; });
    if (m->active == window) m->active = 0;
    if (m->focus == window) m->focus = 0;
    if (m->pointerWindow == window) m->pointerWindow = 0;
    if (m->moveDrag == window) m->moveDrag = 0;
  }
  // The owner is activated only if it is still visible.
  if (handBack && owner && IsWindowVisible(owner)) ActivateWindow(owner);
  XFlush(m->dpy);
  return true;
}

bool X11WindowSystem::IsWindow(WindowId window) const {
  std::lock_guard lock(m->lock);
  return m->Find(window) != nullptr;
}

bool X11WindowSystem::ShowWindow(WindowId window, bool show) {
  if (!IsUiThread()) return false;
  Impl::Win* w = nullptr;
  bool firstShow = false;
  {
    std::lock_guard lock(m->lock);
    w = m->Find(window);
    if (!w) return false;
    // Repeating the current state does nothing, except that showing a minimized window restores
    // it.
    if (w->visible == show && !(show && w->minimized)) return true;
    w->visible = show;
    // True only for the first show in the window's lifetime.
    firstShow = show && !w->shownOnce;
    w->shownOnce = w->shownOnce || show;
    // A newly shown window has no valid contents, so all of it is dirty.
    if (show) w->dirty = CRect(0, 0, w->params.bounds.Width(), w->params.bounds.Height());
  }
  // Copied now because ActivateWindow and the listener below may change the record.
  WindowListener* l = w->listener;
  const ::Window xid = w->xid;
  // Computed before the flag is cleared just below.
  const bool restoring = show && w->minimized;
  const bool noActivate = w->params.noActivate;
  const bool popup = w->params.kind == WindowKind::Popup;
  if (show && w->minimized) {
    std::lock_guard lock(m->lock);
    w->minimized = false;
    w->dirty = CRect(0, 0, w->params.bounds.Width(), w->params.bounds.Height());
  }
  if (show) {
    // Mapping raises the window too, so a shown window comes up on top.
    XMapRaised(m->dpy, xid);
    // Override-redirect windows are not moved by anyone: place them again now.
    XMoveWindow(m->dpy, xid, w->params.bounds.left, w->params.bounds.top);
  } else {
    XUnmapWindow(m->dpy, xid);
  }
  XFlush(m->dpy);
  if (l) l->OnPlatformMessage(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
  // The first show and a restore report the size, so the listener lays out before the first paint.
  if ((firstShow || restoring) && l)
    l->OnPlatformMessage(window, WM_SIZE, SIZE_RESTORED, MakePointParam(w->params.bounds.Width(), w->params.bounds.Height()));
  // Activation and the popup grab happen only after the listener has seen WM_SHOWWINDOW.
  if (show && !noActivate) {
    ActivateWindow(window);
    // A popup sees every press, so that a press outside it can close it.
    if (popup)
      XGrabPointer(m->dpy, xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None, None,
                   CurrentTime);
  } else if (!show) {
    if (popup) XUngrabPointer(m->dpy, CurrentTime);
    // Hiding the active window deactivates it and passes activation to a visible owner.
    if (m->active == window) {
      m->active = 0;
      if (l) l->OnPlatformMessage(window, WM_NCACTIVATE, 0, 0);
      const WindowId owner = GetOwner(window);
      if (owner && IsWindowVisible(owner)) ActivateWindow(owner);
    }
    if (m->capture == window) ReleaseCapture();
  }
  XFlush(m->dpy);
  if (l) l->OnPlatformMessage(window, WM_WINDOWPOSCHANGED, 0, 0);
  return true;
}

bool X11WindowSystem::MinimizeWindow(WindowId window) {
  if (!IsUiThread()) return false;
  Impl::Win* w = nullptr;
  {
    std::lock_guard lock(m->lock);
    w = m->Find(window);
    // Hidden and override-redirect windows cannot be minimized.
    if (!w || !w->visible || w->override) return false;
    // Already minimized is a success with no messages.
    if (w->minimized) return true;
    w->minimized = true;
  }
  // With a window manager the window goes to the taskbar; without one it simply disappears.
  const bool haveWm = XGetSelectionOwner(m->dpy, m->A(("WM_S" + std::to_string(m->screen)).c_str())) != None;
  if (haveWm) XIconifyWindow(m->dpy, w->xid, m->screen);
  else XUnmapWindow(m->dpy, w->xid);
  XFlush(m->dpy);
  // A minimized window loses activation; the focus field is left as it was.
  if (m->active == window) {
    m->active = 0;
    if (w->listener) w->listener->OnPlatformMessage(window, WM_NCACTIVATE, 0, 0);
  }
  if (w->listener) w->listener->OnPlatformMessage(window, WM_SIZE, SIZE_MINIMIZED, 0);
  if (w->listener) w->listener->OnPlatformMessage(window, WM_WINDOWPOSCHANGED, 0, 0);
  return true;
}

bool X11WindowSystem::IsMinimized(WindowId window) const {
  std::lock_guard lock(m->lock);
  const Impl::Win* w = m->Find(window);
  return w && w->minimized;
}

bool X11WindowSystem::IsWindowVisible(WindowId window) const {
  std::lock_guard lock(m->lock);
  const Impl::Win* w = m->Find(window);
  return w && w->visible;
}

bool X11WindowSystem::SetWindowBounds(WindowId window, const CRect& screen) {
  if (!IsUiThread() || screen.Width() <= 0 || screen.Height() <= 0) return false;
  Impl::Win* w = nullptr;
  bool moved = false, resized = false;
  {
    std::lock_guard lock(m->lock);
    w = m->Find(window);
    if (!w) return false;
    // Both comparisons are made before the stored bounds are replaced.
    moved = w->params.bounds.TopLeft() != screen.TopLeft();
    resized = w->params.bounds.Size() != screen.Size();
    w->params.bounds = screen;
    if (resized) {
      // The image has the old size; Present makes a new one on its next call.
      FreeImage(m->dpy, *w);
      w->dirty = CRect(0, 0, screen.Width(), screen.Height());
    }
  }
  // The ConfigureNotify this causes finds the bounds already stored and sends nothing again.
  XMoveResizeWindow(m->dpy, w->xid, screen.left, screen.top, static_cast<unsigned>(screen.Width()), static_cast<unsigned>(screen.Height()));
  XFlush(m->dpy);
  // WM_MOVE carries the new screen position, and WM_SIZE the new client size.
  if (moved && w->listener) w->listener->OnPlatformMessage(window, WM_MOVE, 0, MakePointParam(screen.left, screen.top));
  if (resized && w->listener)
    w->listener->OnPlatformMessage(window, WM_SIZE, SIZE_RESTORED, MakePointParam(screen.Width(), screen.Height()));
  if ((moved || resized) && w->listener) w->listener->OnPlatformMessage(window, WM_WINDOWPOSCHANGED, 0, 0);
  return true;
}

CRect X11WindowSystem::GetWindowBounds(WindowId window) const {
  std::lock_guard lock(m->lock);
  const Impl::Win* w = m->Find(window);
  return w ? w->params.bounds : CRect();
}

bool X11WindowSystem::SetWindowTitle(WindowId window, const std::wstring& title) {
  if (!IsUiThread()) return false;
  // The lock is held through the X calls, so a concurrent GetWindowTitle sees the new title.
  std::lock_guard lock(m->lock);
  Impl::Win* w = m->Find(window);
  if (!w) return false;
  w->params.title = title;
  const std::string utf8 = WideToUtf8(title);
  XStoreName(m->dpy, w->xid, utf8.c_str());
  SetUtf8Property(m->dpy, w->xid, m->A("_NET_WM_NAME"), m->A("UTF8_STRING"), utf8);
  XFlush(m->dpy);
  return true;
}

std::wstring X11WindowSystem::GetWindowTitle(WindowId window) const {
  std::lock_guard lock(m->lock);
  const Impl::Win* w = m->Find(window);
  return w ? w->params.title : std::wstring();
}

WindowId X11WindowSystem::GetOwner(WindowId window) const {
  std::lock_guard lock(m->lock);
  const Impl::Win* w = m->Find(window);
  return w ? w->params.owner : 0;
}

bool X11WindowSystem::SetTopmost(WindowId window, bool topmost) {
  if (!IsUiThread()) return false;
  Impl::Win* w = nullptr;
  {
    std::lock_guard lock(m->lock);
    w = m->Find(window);
    if (!w) return false;
    // Stored first, so IsTopmost reflects the request even when no window manager acts on it.
    w->params.topmost = topmost;
  }
  // _NET_WM_STATE change request: action 1 add / 0 remove, the state, source 1 (application).
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w->xid;
  e.xclient.message_type = m->A("_NET_WM_STATE");
  e.xclient.format = 32;
  // Slot 2, a second state to change, stays 0 and so names none.
  e.xclient.data.l[0] = topmost ? 1 : 0;
  e.xclient.data.l[1] = static_cast<long>(m->A("_NET_WM_STATE_ABOVE"));
  e.xclient.data.l[3] = 1;
  XSendEvent(m->dpy, m->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  // A window manager that honours the request does the raise itself; raising here also covers
  // servers without one.
  if (topmost) XRaiseWindow(m->dpy, w->xid);
  XFlush(m->dpy);
  if (w->listener) w->listener->OnPlatformMessage(window, WM_WINDOWPOSCHANGED, 0, 0);
  return true;
}

namespace {
// The child of the root that holds `xid`: the window itself, or the frame a window manager put
// around it. Stacking is decided among those.
::Window TopLevelOf(Display* dpy, ::Window xid) {
  // Walks up the parents until the parent is the root, freeing each child list that XQueryTree
  // allocates. If a query fails, the window reached so far is returned.
  for (;;) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, xid, &root, &parent, &children, &count)) return xid;
    if (children) XFree(children);
    if (!parent || parent == root) return xid;
    xid = parent;
  }
}
}  // namespace

bool X11WindowSystem::IsTopmost(WindowId window) const {
  std::lock_guard lock(m->lock);
  const Impl::Win* w = m->Find(window);
  return w && w->params.topmost;
}

bool X11WindowSystem::PlaceBehind(WindowId window, WindowId above) {
  // A window cannot go behind itself.
  if (!IsUiThread() || window == above) return false;
  Impl::Win* w = m->Find(window);
  const Impl::Win* a = m->Find(above);
  if (!w || !a) return false;
  XWindowChanges changes{};
  // Restacking against a sibling requires both windows to share a parent, which is why both sides
  // use TopLevelOf.
  changes.sibling = TopLevelOf(m->dpy, a->xid);
  changes.stack_mode = Below;
  // A failed restack shows up as an error after XSync; then false is returned and no message is
  // sent.
  g_lastXError = 0;
  XConfigureWindow(m->dpy, TopLevelOf(m->dpy, w->xid), CWSibling | CWStackMode, &changes);
  XSync(m->dpy, False);
  if (g_lastXError) return false;
  if (w->listener) w->listener->OnPlatformMessage(window, WM_WINDOWPOSCHANGED, 0, 0);
  return true;
}

bool X11WindowSystem::EnableWindow(WindowId window, bool enable) {
  if (!IsUiThread()) return false;
  std::lock_guard lock(m->lock);
  Impl::Win* w = m->Find(window);
  if (!w) return false;
  // Consulted only when routing input: a disabled window gets no mouse moves, wheel, keys or drops
  // and refuses XDND drags.
  w->enabled = enable;
  return true;
}

bool X11WindowSystem::IsWindowEnabled(WindowId window) const {
  std::lock_guard lock(m->lock);
  const Impl::Win* w = m->Find(window);
  return w && w->enabled;
}

bool X11WindowSystem::SetLayered(WindowId window, bool layered) {
  if (!IsUiThread()) return false;
  std::lock_guard lock(m->lock);
  Impl::Win* w = m->Find(window);
  if (!w) return false;
  // The visual is fixed at creation: without the ARGB visual the alpha shapes the window instead.
  w->params.layered = layered;
  // A mask of None removes the shape, so the window is a plain rectangle again; ARGB windows were
  // never shaped.
  if (!layered && !w->argb && m->shapeAvailable) XShapeCombineMask(m->dpy, w->xid, ShapeBounding, 0, 0, None, ShapeSet);
  return true;
}

bool X11WindowSystem::SetIcon(WindowId window, int width, int height, const std::vector<uint32_t>& argb) {
  // The pixel count must be exactly width times height; 16x16 needs 256 values.
  if (!IsUiThread() || width <= 0 || height <= 0 || argb.size() != static_cast<size_t>(width) * height) return false;
  const Impl::Win* w = m->Find(window);
  if (!w) return false;
  // _NET_WM_ICON: width, height, then the pixels, each as a CARDINAL (a long in Xlib's format 32).
  std::vector<unsigned long> data;
  data.reserve(argb.size() + 2);
  data.push_back(static_cast<unsigned long>(width));
  data.push_back(static_cast<unsigned long>(height));
  for (uint32_t p : argb) data.push_back(p);
  XChangeProperty(m->dpy, w->xid, m->A("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
  XFlush(m->dpy);
  return true;
}

bool X11WindowSystem::ActivateWindow(WindowId window) {
  if (!IsUiThread()) return false;
  Impl::Win* w = m->Find(window);
  if (!w || !w->visible) return false;
  // ShowWindow clears the minimized flag and then calls back here, unless the window is
  // noActivate.
  if (w->minimized) return ShowWindow(window, true);  // restores, then activates
  const WindowId old = m->active;
  // The window manager never manages override-redirect windows, so no activation request is sent
  // for them.
  if (!w->override) {
    // Ask the window manager (source 1 = application), then take the focus ourselves too for
    // servers without one.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w->xid;
    e.xclient.message_type = m->A("_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;
    XSendEvent(m->dpy, m->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }
  // The window is raised and WM_WINDOWPOSCHANGED is sent even when it was already active; only the
  // activation messages below depend on a change.
  XRaiseWindow(m->dpy, w->xid);
  g_lastXError = 0;
  XSetInputFocus(m->dpy, w->xid, RevertToParent, CurrentTime);
  XFlush(m->dpy);
  if (w->listener) w->listener->OnPlatformMessage(window, WM_WINDOWPOSCHANGED, 0, 0);  // raised
  if (old == window) return true;
  // The old window hears of its deactivation before the new one hears of its activation, and the
  // focus follows last.
  m->active = window;
  if (Impl::Win* o = m->Find(old); o && o->listener) o->listener->OnPlatformMessage(old, WM_NCACTIVATE, 0, 0);
  if (w->listener) w->listener->OnPlatformMessage(window, WM_NCACTIVATE, 1, 0);
  m->MoveFocus(window);
  return true;
}

WindowId X11WindowSystem::GetActiveWindow() const { return m->active; }

// Windows created before this call keep the class they were given.
void X11WindowSystem::SetProgramClass(std::string instance, std::string className) {
  m->programInstance = std::move(instance);
  m->programClass = std::move(className);
}

std::vector<WindowId> X11WindowSystem::FindWindows(const std::wstring& className, const std::wstring& title) const {
  std::lock_guard lock(m->lock);
  std::vector<WindowId> found;
  for (const auto& [id, w] : m->windows)
    if (w.params.className == className && (title.empty() || w.params.title == title)) found.push_back(id);
  return found;
}

// The point is ignored, and the first desktop's work area is returned.
CRect X11WindowSystem::GetWorkArea(CPoint) const {
  std::lock_guard lock(m->lock);
  const CRect screen(0, 0, DisplayWidth(m->dpy, m->screen), DisplayHeight(m->dpy, m->screen));
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  CRect area = screen;
  // Requests 4 longs: x, y, width and height of desktop 0.
  if (XGetWindowProperty(m->dpy, m->root, m->A("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32 && count >= 4) {
    const auto* v = reinterpret_cast<const long*>(data);
    // Width and height become right and bottom: 0,32,1920,1048 gives the rectangle
    // (0,32)-(1920,1080).
    const CRect work(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[0] + v[2]), static_cast<int>(v[1] + v[3]));
    // An empty work area leaves the whole screen as the result.
    if (!work.IsRectEmpty()) area = work;
  }
  if (data) XFree(data);
  return area;
}

// ---- painting ----

bool X11WindowSystem::Invalidate(WindowId window, const CRect* rect) {
  {
    std::lock_guard lock(m->lock);
    Impl::Win* w = m->Find(window);
    if (!w) return false;
    const CRect client(0, 0, w->params.bounds.Width(), w->params.bounds.Height());
    // A null rect means the whole client area; a given rect is clipped to it first, and the result
    // is merged into the existing dirty area.
    w->dirty = CRect::Union(w->dirty, rect ? CRect::Intersect(*rect, client) : client);
  }
  // On the UI thread the loop reaches PaintOne before it waits again, so no wake is needed.
  if (!IsUiThread()) m->Wake();
  return true;
}

// Hands the dirty area to the painter and empties it; a call off the UI thread or for an unknown
// window returns an empty rect.
CRect X11WindowSystem::BeginPaint(WindowId window) {
  if (!IsUiThread()) return {};
  std::lock_guard lock(m->lock);
  Impl::Win* w = m->Find(window);
  if (!w) return {};
  const CRect dirty = w->dirty;
  w->dirty = CRect();
  return dirty;
}

namespace {

// Creates the window's XImage (shared memory when possible) of its size.
bool EnsureImage(X11WindowSystem::Impl* m, X11WindowSystem::Impl::Win& w) {
  const int width = w.params.bounds.Width();
  const int height = w.params.bounds.Height();
  // An image of the current size is reused; any other size is freed and rebuilt.
  if (w.image && w.image->width == width && w.image->height == height) return true;
  FreeImage(m->dpy, w);
  if (m->shmAvailable) {
    XImage* img = XShmCreateImage(m->dpy, w.visual, static_cast<unsigned>(w.depth), ZPixmap, nullptr, &w.shm,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (img) {
      // The segment must hold the server's row pitch times the height, not width times 4.
      w.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * height, IPC_CREAT | 0600);
      if (w.shm.shmid >= 0) {
        // shmat reports failure as (void*)-1, which is tested before attaching.
        w.shm.shmaddr = img->data = static_cast<char*>(shmat(w.shm.shmid, nullptr, 0));
        w.shm.readOnly = False;
        g_lastXError = 0;
        const bool attached = img->data != reinterpret_cast<char*>(-1) && XShmAttach(m->dpy, &w.shm);
        // XSync makes a refused attach arrive as an error before `attached` is trusted.
        XSync(m->dpy, False);
        // Marking the segment for removal right away means it cannot outlive the process if we
        // exit without cleanup.
        shmctl(w.shm.shmid, IPC_RMID, nullptr);  // freed once both sides detach
        if (attached && !g_lastXError) {
          w.image = img;
          w.useShm = true;
          return true;
        }
        if (img->data != reinterpret_cast<char*>(-1)) shmdt(img->data);
      }
      // The data pointer is cleared so XDestroyImage does not free memory it did not allocate.
      img->data = nullptr;
      XDestroyImage(img);
    }
    m->shmAvailable = false;  // the server refused it: use XPutImage from now on
  }
  // Rows of width*4 bytes, zeroed, so unwritten areas are transparent black; the XImage owns the
  // buffer from here on.
  auto* data = static_cast<char*>(calloc(static_cast<size_t>(width) * height, 4));
  if (!data) return false;
  w.image = XCreateImage(m->dpy, w.visual, static_cast<unsigned>(w.depth), ZPixmap, 0, data, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, width * 4);
  if (!w.image) {
    free(data);
    return false;
  }
  return true;
}

// The opaque part of a layered window without a compositor: one rectangle per run of pixels
// with alpha in each row.
void ShapeFromAlpha(X11WindowSystem::Impl* m, X11WindowSystem::Impl::Win& w, const PixelView& buffer) {
  // Alpha of 0x80 or more counts as opaque. A row with alphas 0,255,255,0,200 gives the runs x=1
  // width 2 and x=4 width 1.
  std::vector<XRectangle> runs;
  for (int y = 0; y < buffer.height; ++y) {
    const uint32_t* row = buffer.pixels + static_cast<size_t>(y) * buffer.stride;
    int x = 0;
    while (x < buffer.width) {
      while (x < buffer.width && (row[x] >> 24) < 0x80) ++x;
      const int start = x;
      while (x < buffer.width && (row[x] >> 24) >= 0x80) ++x;
      if (x > start)
        runs.push_back({static_cast<short>(start), static_cast<short>(y), static_cast<unsigned short>(x - start), 1});
    }
  }
  // ShapeSet replaces the whole bounding shape, so it is rebuilt from the full buffer on every
  // Present, not just from the dirty area.
  XShapeCombineRectangles(m->dpy, w.xid, ShapeBounding, 0, 0, runs.data(), static_cast<int>(runs.size()), ShapeSet, Unsorted);
}

}  // namespace

bool X11WindowSystem::Present(WindowId window, const PixelView& buffer, const CRect& dirty) {
  // Only on the UI thread, and only with pixels to copy.
  if (!IsUiThread() || !buffer.pixels) return false;
  Impl::Win* w = m->Find(window);
  if (!w || !EnsureImage(m.get(), *w)) return false;
  // Dirty is clipped to both image and buffer: dirty (0,0,800,600) with a 640x480 image and an
  // 800x600 buffer copies (0,0,640,480).
  const CRect r = CRect::Intersect(dirty, CRect(0, 0, std::min(w->image->width, buffer.width), std::min(w->image->height, buffer.height)));
  if (r.IsRectEmpty()) return true;
  // Cairo's ARGB32 is the ZPixmap layout of 24- and 32-bit TrueColor visuals (0xAARRGGBB words).
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(w->image->data + static_cast<ptrdiff_t>(y) * w->image->bytes_per_line + r.left * 4,
                buffer.pixels + static_cast<size_t>(y) * buffer.stride + r.left, static_cast<size_t>(r.Width()) * 4);
  if (w->params.layered && !w->argb && m->shapeAvailable) ShapeFromAlpha(m.get(), *w, buffer);
  GC gc = DefaultGC(m->dpy, m->screen);
  GC own = nullptr;
  // A GC must match its drawable's depth, and the default GC has the root's, so a 32-bit window
  // needs its own.
  if (w->depth != DefaultDepth(m->dpy, m->screen)) gc = own = XCreateGC(m->dpy, w->xid, 0, nullptr);
  if (w->useShm)
    XShmPutImage(m->dpy, w->xid, gc, w->image, r.left, r.top, r.left, r.top, static_cast<unsigned>(r.Width()),
                 static_cast<unsigned>(r.Height()), False);
  else
    XPutImage(m->dpy, w->xid, gc, w->image, r.left, r.top, r.left, r.top, static_cast<unsigned>(r.Width()), static_cast<unsigned>(r.Height()));
  if (own) XFreeGC(m->dpy, own);
  // The buffer is rewritten by the next paint: the server must be done with the segment first.
  if (w->useShm) XSync(m->dpy, False);
  else XFlush(m->dpy);
  return true;
}

// ---- input ----

bool X11WindowSystem::SetCapture(WindowId window) {
  // Taking capture while another window holds it notifies that window first.
  if (!IsUiThread()) return false;
  Impl::Win* w = m->Find(window);
  if (!w) return false;
  // Re-capturing the same window sends nothing.
  if (m->capture && m->capture != window)
    if (Impl::Win* old = m->Find(m->capture); old && old->listener) old->listener->OnPlatformMessage(m->capture, WM_CAPTURECHANGED, 0, 0);
  // With owner_events False every pointer event reports to this window, wherever the pointer is.
  XGrabPointer(m->dpy, w->xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None, None,
               CurrentTime);
  XFlush(m->dpy);
  m->capture = window;
  return true;
}

bool X11WindowSystem::ReleaseCapture() {
  if (!IsUiThread()) return false;
  const WindowId old = m->capture;
  // Cleared before the popup check, so the grab decision below no longer sees the capture.
  m->capture = 0;
  // An open popup keeps its own grab.
  WindowId popup = 0;
  // If the active window is a visible popup, its own grab is restored instead of ungrabbing.
  if (Impl::Win* a = m->Find(m->active); a && a->visible && a->params.kind == WindowKind::Popup) popup = m->active;
  if (popup)
    XGrabPointer(m->dpy, m->Find(popup)->xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                 None, None, CurrentTime);
  else
    XUngrabPointer(m->dpy, CurrentTime);
  XFlush(m->dpy);
  // When nothing was captured, `old` is 0, Find fails and no message is sent.
  if (Impl::Win* w = m->Find(old); w && w->listener) w->listener->OnPlatformMessage(old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

WindowId X11WindowSystem::GetCapture() const { return m->capture; }

bool X11WindowSystem::TrackMouse(WindowId window, int hoverMs) {
  if (!IsUiThread()) return false;
  Impl::Win* w = m->Find(window);
  if (!w) return false;
  // Negative delays become 0, so hover fires on the next FireDue after the pointer stops.
  w->trackHoverMs = std::max(hoverMs, 0);
  return true;
}

bool X11WindowSystem::StartMoveDrag(WindowId window, CPoint screenPoint) {
  if (!IsUiThread()) return false;
  Impl::Win* w = m->Find(window);
  // A move drag must start from a left press we have seen.
  if (!w || !m->keys[VK_LBUTTON]) return false;
  const bool haveWm = XGetSelectionOwner(m->dpy, m->A(("WM_S" + std::to_string(m->screen)).c_str())) != None;
  // Our grab must end, or the window manager could not grab the pointer for the move.
  XUngrabPointer(m->dpy, CurrentTime);
  if (haveWm && !w->override) {
    // _NET_WM_MOVERESIZE: x, y, direction 8 (move), button 1, source 1.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w->xid;
    e.xclient.message_type = m->A("_NET_WM_MOVERESIZE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = screenPoint.x;
    e.xclient.data.l[1] = screenPoint.y;
    e.xclient.data.l[2] = 8;
    e.xclient.data.l[3] = 1;
    e.xclient.data.l[4] = 1;
    XSendEvent(m->dpy, m->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(m->dpy);
    // The window manager owns the gesture now; our button state ends with it.
    m->keys[VK_LBUTTON] = false;
    return true;
  }
  // Without a window manager we move the window ourselves until the button goes up.
  m->moveDrag = window;
  m->moveDragOffset = {screenPoint.x - w->params.bounds.left, screenPoint.y - w->params.bounds.top};
  // The grab keeps motion and the release coming to us when the pointer leaves the window.
  XGrabPointer(m->dpy, w->xid, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  XFlush(m->dpy);
  return true;
}

bool X11WindowSystem::SetCursor(WindowId window, Cursor cursor) {
  if (!IsUiThread()) return false;
  Impl::Win* w = m->Find(window);
  if (!w) return false;
  // Indexed by the Cursor enum's value, so the table order must follow the enum's order.
  static const unsigned kShapes[] = {XC_left_ptr, XC_watch, XC_crosshair, XC_sb_h_double_arrow, XC_sb_v_double_arrow, XC_hand2, XC_question_arrow};
  static std::map<Cursor, ::Cursor> loaded;
  ::Cursor& c = loaded[cursor];
  if (!c) c = XCreateFontCursor(m->dpy, kShapes[static_cast<int>(cursor)]);
  XDefineCursor(m->dpy, w->xid, c);
  XFlush(m->dpy);
  return true;
}

bool X11WindowSystem::SetFocus(WindowId window) {
  if (!IsUiThread()) return false;
  Impl::Win* w = m->Find(window);
  if (!w || !w->visible) return false;
  // Moves the keyboard focus without changing the active window.
  XSetInputFocus(m->dpy, w->xid, RevertToParent, CurrentTime);
  XFlush(m->dpy);
  m->MoveFocus(window);
  return true;
}

WindowId X11WindowSystem::GetFocus() const { return m->focus; }

bool X11WindowSystem::SetImeEnabled(WindowId window, bool enabled) {
  if (!IsUiThread()) return false;
  Impl::Win* w = m->Find(window);
  if (!w) return false;
  w->ime = enabled;
  if (w->xic) {
    // The input context's focus follows the flag, so the input method stops composing while
    // disabled.
    if (enabled) XSetICFocus(w->xic);
    else XUnsetICFocus(w->xic);
  }
  return true;
}

bool X11WindowSystem::SetImeCaret(WindowId window, const CRect& caret) {
  if (!IsUiThread()) return false;
  Impl::Win* w = m->Find(window);
  if (!w) return false;
  w->imeCaret = caret;
  // The caret is still recorded so GetImeCaret reports it.
  if (!w->xic || !w->imeSpot) return true;  // the root style has no spot to move
  // The spot is the caret's bottom-left in client coordinates, where over-the-spot pre-edit draws
  // its baseline: a caret (100,20)-(102,38) gives (100,38).
  XPoint spot{static_cast<short>(caret.left), static_cast<short>(caret.bottom)};
  XVaNestedList attrs = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XSetICValues(w->xic, XNPreeditAttributes, attrs, nullptr);
  XFree(attrs);
  return true;
}

CRect X11WindowSystem::GetImeCaret(WindowId window) const {
  std::lock_guard lock(m->lock);
  const Impl::Win* w = m->Find(window);
  return w ? w->imeCaret : CRect();
}

// Codes at or above 256 are outside the table and read as up.
bool X11WindowSystem::IsKeyDown(UINT vk) const { return vk < 256 && m->keys[vk]; }

CPoint X11WindowSystem::GetCursorPos() const {
  ::Window rootRet = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  std::lock_guard lock(m->lock);
  // XQueryPointer fails when the pointer is on another screen, and then (0,0) is returned.
  if (!XQueryPointer(m->dpy, m->root, &rootRet, &child, &rx, &ry, &wx, &wy, &mask)) return {};
  // Root coordinates, which are screen coordinates here.
  return {rx, ry};
}

// ---- messages ----

bool X11WindowSystem::Post(WindowId window, UINT msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(m->lock);
    // Posting to an unknown window fails at once, rather than being dropped later.
    if (!m->Find(window)) return false;
    m->queue.push_back({window, msg, wParam, lParam, {}});
  }
  m->Wake();
  return true;
}

LRESULT X11WindowSystem::Send(WindowId window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Delivered synchronously, so only on the UI thread; elsewhere, or with no listener, the result
  // is 0.
  if (!IsUiThread()) return 0;
  Impl::Win* w = m->Find(window);
  return w && w->listener ? w->listener->OnPlatformMessage(window, msg, wParam, lParam) : 0;
}

void X11WindowSystem::PostTask(std::function<void()> task) {
  // An empty task would be taken for a message by DispatchOne, so it is refused.
  if (!task) return;
  {
    std::lock_guard lock(m->lock);
    m->queue.push_back({0, 0, 0, 0, std::move(task)});
  }
  m->Wake();
}

void X11WindowSystem::PostQuit(int exitCode) {
  {
    std::lock_guard lock(m->lock);
    // The loop sees the flag at the top of its next pass and returns false.
    m->quit = true;
    m->quitCode = exitCode;
  }
  m->Wake();
}

bool X11WindowSystem::IsQuitPending() const {
  std::lock_guard lock(m->lock);
  return m->quit;
}

int X11WindowSystem::QuitCode() const {
  std::lock_guard lock(m->lock);
  return m->quitCode;
}

// ---- timers ----

bool X11WindowSystem::SetTimer(WindowId window, UINT id, UINT ms) {
  if (!IsUiThread() || !IsWindow(window)) return false;
  // Due times are counted from SteadyMs at the moment of the call.
  m->timers.Set(window, id, ms, SteadyMs());
  return true;
}

// Fails off the UI thread, or when TimerList has no such timer.
bool X11WindowSystem::KillTimer(WindowId window, UINT id) { return IsUiThread() && m->timers.Kill(window, id); }

TickId X11WindowSystem::StartTick(UINT ms, std::function<void(TickId)> callback) {
  if (!IsUiThread() || !callback) return 0;
  // 0 is the failure id.
  return m->timers.StartTick(ms, std::move(callback), SteadyMs());
}

bool X11WindowSystem::StopTick(TickId tick) { return IsUiThread() && m->timers.StopTick(tick); }

uint64_t X11WindowSystem::NowMs() const { return SteadyMs(); }

// ---- shell ----

bool X11WindowSystem::OpenUrl(const std::wstring& url) {
  if (url.empty()) return false;
  const std::string target = WideToUtf8(url);
  // A writable array, because argv takes non-const char pointers.
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH for xdg-open; a spawn error returns false.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // Reap the opener without blocking the UI thread.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool X11WindowSystem::SetClipboardText(const std::wstring& text) {
  if (!IsUiThread()) return false;
  // An unmapped 1x1 window, created on first use, serves both as the selection owner and as the
  // requestor for conversions.
  if (!m->clipboardOwner) m->clipboardOwner = XCreateSimpleWindow(m->dpy, m->root, -10, -10, 1, 1, 0, 0, 0);
  m->clipboard = text;
  XSetSelectionOwner(m->dpy, m->A("CLIPBOARD"), m->clipboardOwner, CurrentTime);
  XFlush(m->dpy);
  // True only if the server actually gave us the selection.
  return XGetSelectionOwner(m->dpy, m->A("CLIPBOARD")) == m->clipboardOwner;
}

std::wstring X11WindowSystem::GetClipboardText() {
  if (!IsUiThread()) return {};
  if (!m->clipboardOwner) m->clipboardOwner = XCreateSimpleWindow(m->dpy, m->root, -10, -10, 1, 1, 0, 0, 0);
  // Our own text is returned directly. The conversion would need this same thread to answer our
  // own SelectionRequest while it waits.
  if (XGetSelectionOwner(m->dpy, m->A("CLIPBOARD")) == m->clipboardOwner) return m->clipboard;
  const Atom property = m->A("KL_CLIPBOARD");
  // The owner is asked to write UTF-8 text into KL_CLIPBOARD on our hidden window.
  XConvertSelection(m->dpy, m->A("CLIPBOARD"), m->A("UTF8_STRING"), property, m->clipboardOwner, CurrentTime);
  XFlush(m->dpy);
  // Wait a bounded time for the owner's answer.
  const uint64_t until = SteadyMs() + 500;
  XEvent e{};
  // Takes only the SelectionNotify for our window and leaves every other event queued for the
  // loop.
  while (!XCheckTypedWindowEvent(m->dpy, m->clipboardOwner, SelectionNotify, &e)) {
    if (SteadyMs() >= until) return {};
    pollfd p{ConnectionNumber(m->dpy), POLLIN, 0};
    // Sleeps in 20 ms slices until the connection has input or the 500 ms deadline passes.
    poll(&p, 1, 20);
  }
  // A property of None means the owner refused the conversion.
  if (e.xselection.property == None) return {};
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::wstring text;
  // The length is in 32-bit units, so up to 4 MiB is read; delete True removes the property once
  // it has been read.
  if (XGetWindowProperty(m->dpy, m->clipboardOwner, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 8)
    text = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), count));
  if (data) XFree(data);
  return text;
}

bool X11WindowSystem::RegisterDropTarget(WindowId window) {
  if (!IsUiThread()) return false;
  Impl::Win* w = m->Find(window);
  if (!w) return false;
  // Drag sources look for XdndAware (the protocol version we speak) on the window under the pointer.
  const Atom version = kXdndVersion;
  XChangeProperty(m->dpy, w->xid, m->A("XdndAware"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
  XFlush(m->dpy);
  // Handle passes XDND messages only to windows that set this flag.
  w->dropTarget = true;
  return true;
}

bool X11WindowSystem::HasCompositor() const {
  // A running compositing manager owns _NET_WM_CM_S<screen>.
  return XGetSelectionOwner(m->dpy, XInternAtom(m->dpy, ("_NET_WM_CM_S" + std::to_string(m->screen)).c_str(), False)) != None;
}

_XDisplay* X11WindowSystem::NativeDisplay() const { return m->dpy; }

unsigned long X11WindowSystem::NativeWindow(WindowId window) const {
  std::lock_guard lock(m->lock);
  const Impl::Win* w = m->Find(window);
  // 0 for an unknown window.
  return w ? w->xid : 0;
}

// ---- the loop ----

namespace {

UINT ButtonFlags(unsigned state) {
  UINT flags = 0;
  // X numbers the buttons left 1, middle 2 and right 3, hence Button3 for the right button.
  if (state & Button1Mask) flags |= MK_LBUTTON;
  if (state & Button3Mask) flags |= MK_RBUTTON;
  if (state & Button2Mask) flags |= MK_MBUTTON;
  if (state & ShiftMask) flags |= MK_SHIFT;
  if (state & ControlMask) flags |= MK_CONTROL;
  return flags;
}

}  // namespace

namespace {

// Runs entirely on the UI thread for one RunMessageLoop call; it reads Impl's UI-thread fields
// without the lock and takes it only where other threads may read.
struct Loop {
  X11WindowSystem* self;
  X11WindowSystem::Impl* m;

  void Deliver(WindowId id, UINT msg, WPARAM w, LPARAM l) {
    X11WindowSystem::Impl::Win* win = m->Find(id);
    // Messages for a window destroyed meanwhile, or for one without a listener, are dropped.
    if (win && win->listener) win->listener->OnPlatformMessage(id, msg, w, l);
  }

  void SetActive(WindowId id) {
    if (m->active == id) return;
    const WindowId old = m->active;
    m->active = id;
    // The old window is deactivated before the new one is activated; an id of 0 means none of
    // ours.
    if (old) Deliver(old, WM_NCACTIVATE, 0, 0);
    if (id) Deliver(id, WM_NCACTIVATE, 1, 0);
    // Activation carries the keyboard focus; another program taking it leaves us without.
    m->MoveFocus(id);
  }

  // ---- drops from other programs (XDND) ----

  void XdndSend(::Window to, const char* type, const long (&data)[5]) {
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.window = to;
    reply.xclient.message_type = m->A(type);
    reply.xclient.format = 32;
    for (int i = 0; i < 5; ++i) reply.xclient.data.l[i] = data[i];
    // With an empty event mask the event goes to the client that created the window, which is the
    // drag source.
    XSendEvent(m->dpy, to, False, NoEventMask, &reply);
    XFlush(m->dpy);
  }

  // The type we take from what the source offers: a URI list first, then UTF-8 text.
  Atom XdndChooseType(const XClientMessageEvent& enter) {
    std::vector<Atom> offered;
    // Bit 0 of the flags means the source has more than three types and lists them in XdndTypeList
    // on its window.
    if (enter.data.l[1] & 1) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      // Reads up to 1024 atoms.
      if (XGetWindowProperty(m->dpy, static_cast<::Window>(enter.data.l[0]), m->A("XdndTypeList"), 0, 1024, False, XA_ATOM, &type, &format,
                             &count, &after, &data) == Success &&
          data && format == 32)
        offered.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
      if (data) XFree(data);
    } else {
      // Otherwise slots 2 to 4 hold up to three types; zero marks an empty slot.
      for (int i = 2; i <= 4; ++i)
        if (enter.data.l[i]) offered.push_back(static_cast<Atom>(enter.data.l[i]));
    }
    // The first wanted type offered wins, in this order; none found gives 0, and the drag is
    // refused.
    for (const char* wanted : {"text/uri-list", "UTF8_STRING", "text/plain;charset=utf-8"})
      if (std::find(offered.begin(), offered.end(), m->A(wanted)) != offered.end()) return m->A(wanted);
    return 0;
  }

  void XdndMessage(WindowId id, X11WindowSystem::Impl::Win& w, const XClientMessageEvent& c) {
    auto& d = m->xdnd;
    const auto source = static_cast<::Window>(c.data.l[0]);
    if (c.message_type == m->A("XdndEnter")) {
      // Enter starts a new drag state from this source over this window; the point stays empty
      // until a position arrives.
      d = {source, id, XdndChooseType(c), {}};
    } else if (c.message_type == m->A("XdndPosition")) {
      // Messages from any other source than the one that entered are ignored.
      if (source != d.source) return;
      // Slot 2 packs x in the high 16 bits and y in the low: 0x01F4012C gives (500,300).
      d.root = CPoint(static_cast<int>((c.data.l[2] >> 16) & 0xFFFF), static_cast<int>(c.data.l[2] & 0xFFFF));
      // A disabled window refuses, although the type may be acceptable.
      const bool accept = d.type && w.enabled;
      // Bit 0: we accept; bit 1: keep sending positions (the whole window takes drops).
      XdndSend(source, "XdndStatus", {static_cast<long>(w.xid), accept ? 3L : 2L, 0, 0, accept ? static_cast<long>(m->A("XdndActionCopy")) : 0L});
    } else if (c.message_type == m->A("XdndLeave")) {
      if (source == d.source) d = {};
    } else if (c.message_type == m->A("XdndDrop")) {
      if (source != d.source) return;
      // A refused drop still gets XdndFinished, so the source can end its drag.
      if (!d.type || !w.enabled) {
        XdndSend(source, "XdndFinished", {static_cast<long>(w.xid), 0, 0, 0, 0});
        d = {};
        return;
      }
      // The data arrives as a SelectionNotify to this window, in the KL_XDND property, using the
      // drop's timestamp; the state stays until XdndData handles it.
      XConvertSelection(m->dpy, m->A("XdndSelection"), d.type, m->A("KL_XDND"), w.xid, static_cast<Time>(c.data.l[2]));
      XFlush(m->dpy);
    }
  }

  void XdndData(WindowId id, X11WindowSystem::Impl::Win& w, const XSelectionEvent& sel) {
    auto& d = m->xdnd;
    // A reply after Leave or a new Enter, or one for another window, is ignored.
    if (!d.source || d.target != id) return;
    bool taken = false;
    if (sel.property != None) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      // Up to 1<<24 32-bit units; delete True removes the property after reading.
      if (XGetWindowProperty(m->dpy, w.xid, sel.property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after, &data) ==
              Success &&
          data && format == 8) {
        const std::string_view body(reinterpret_cast<const char*>(data), count);
        DropData drop;
        // The root point becomes client coordinates by subtracting the window's stored position.
        drop.point = CPoint(d.root.x - w.params.bounds.left, d.root.y - w.params.bounds.top);
        if (d.type == m->A("text/uri-list")) ParseUriList(body, drop);
        else drop.text = Utf8ToWide(body);
        if (!drop.files.empty() || !drop.text.empty()) {
          // `drop` lives on this stack frame, so the listener may use the pointer only during the
          // call.
          Deliver(id, WM_DROPFILES, 0, reinterpret_cast<LPARAM>(&drop));
          taken = true;
        }
      }
      if (data) XFree(data);
    }
    // Always sent, and reports success with the copy action only when the listener received data.
    XdndSend(d.source, "XdndFinished",
             {static_cast<long>(w.xid), taken ? 1L : 0L, taken ? static_cast<long>(m->A("XdndActionCopy")) : 0L, 0, 0});
    d = {};
  }

  void Pointer(WindowId under) {
    // Nothing happens while the pointer stays over the same window.
    if (under == m->pointerWindow) return;
    const WindowId old = m->pointerWindow;
    m->pointerWindow = under;
    // WM_MOUSELEAVE goes only to a window that asked for tracking, and its tracking ends with it.
    if (X11WindowSystem::Impl::Win* w = m->Find(old); w && w->trackHoverMs >= 0) {
      w->trackHoverMs = -1;
      Deliver(old, WM_MOUSELEAVE, 0, 0);
    }
  }

  // Which of our windows is under a screen point (topmost by the server's stacking).
  WindowId WindowAtRoot(const XEvent& e, CPoint screen) {
    ::Window child = 0;
    int x = 0, y = 0;
    // Translating root to root yields the root's child under the point, which is our window or a
    // frame around it; a frame is not in byXid.
    XTranslateCoordinates(m->dpy, m->root, m->root, screen.x, screen.y, &x, &y, &child);
    WindowId id = m->ByXid(child);
    // Click-through windows never count as being under the pointer.
    if (const X11WindowSystem::Impl::Win* w = m->Find(id); w && w->params.clickThrough) id = 0;
    // With nothing of ours found, the window the event came to is used.
    if (!id) id = m->ByXid(e.xany.window);
    return id;
  }

  void Handle(XEvent& e) {
    // The input method sees events first and may consume key presses while composing.
    if (XFilterEvent(&e, None)) return;
    const WindowId id = m->ByXid(e.xany.window);
    X11WindowSystem::Impl::Win* w = m->Find(id);
    switch (e.type) {
      case Expose:
        if (w) {
          std::lock_guard lock(m->lock);
          // Merged under the lock, because Invalidate may touch the same field from another
          // thread.
          w->dirty = CRect::Union(w->dirty, CRect(e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height));
        }
        break;
      case ConfigureNotify: {
        if (!w) break;
        // Managed windows report positions relative to the frame: ask for the root position.
        int rx = 0, ry = 0;
        ::Window child = 0;
        // The event's own x and y may be relative to a window manager's frame, so the root
        // position is queried instead.
        XTranslateCoordinates(m->dpy, w->xid, m->root, 0, 0, &rx, &ry, &child);
        const CRect now(rx, ry, rx + e.xconfigure.width, ry + e.xconfigure.height);
        const CRect old = w->params.bounds;
        // Changes we made ourselves through SetWindowBounds are already stored, so they end here
        // without repeat messages.
        if (now == old) break;
        {
          std::lock_guard lock(m->lock);
          w->params.bounds = now;
          // Only a size change dirties the whole window; a move keeps the contents.
          if (now.Size() != old.Size()) w->dirty = CRect(0, 0, now.Width(), now.Height());
        }
        if (now.TopLeft() != old.TopLeft()) Deliver(id, WM_MOVE, 0, MakePointParam(now.left, now.top));
        if (now.Size() != old.Size()) Deliver(id, WM_SIZE, SIZE_RESTORED, MakePointParam(now.Width(), now.Height()));
        Deliver(id, WM_WINDOWPOSCHANGED, 0, 0);
        break;
      }
      case MapNotify:
        // The window manager gave an iconified window back (taskbar, pager).
        if (w && w->minimized) {
          {
            std::lock_guard lock(m->lock);
            w->minimized = false;
            w->dirty = CRect(0, 0, w->params.bounds.Width(), w->params.bounds.Height());
          }
          Deliver(id, WM_SIZE, SIZE_RESTORED, MakePointParam(w->params.bounds.Width(), w->params.bounds.Height()));
          Deliver(id, WM_WINDOWPOSCHANGED, 0, 0);
        }
        break;
      case ClientMessage:
        if (!w) break;
        // The single-instance message type, used to raise the window on request.
        if (e.xclient.message_type == m->A(kInstanceRaiseMessageType)) {
          Deliver(id, WM_INSTANCE_RAISE, 0, 0);  // a later start asks for the window
          break;
        }
        if (e.xclient.message_type == m->A("XdndEnter") || e.xclient.message_type == m->A("XdndPosition") ||
            e.xclient.message_type == m->A("XdndLeave") || e.xclient.message_type == m->A("XdndDrop")) {
          if (w->dropTarget) XdndMessage(id, *w, e.xclient);
        } else if (static_cast<Atom>(e.xclient.data.l[0]) == m->A("WM_DELETE_WINDOW")) {
          Deliver(id, WM_CLOSE, 0, 0);
        } else if (static_cast<Atom>(e.xclient.data.l[0]) == m->A("_NET_WM_PING")) {
          // A ping is answered by sending the same event back to the root.
          e.xclient.window = m->root;
          XSendEvent(m->dpy, m->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        }
        break;
      case FocusIn:
        // Only normal focus changes count; focus events caused by grabs, such as a popup's, are
        // ignored, as are override windows.
        if (w && e.xfocus.mode == NotifyNormal && !w->override) SetActive(id);
        break;
      case FocusOut:
        // Focus leaving to another program deactivates us; moves between our windows arrive as FocusIn.
        if (w && e.xfocus.mode == NotifyNormal && m->active == id && e.xfocus.detail != NotifyInferior) {
          ::Window focused = 0;
          int revert = 0;
          XGetInputFocus(m->dpy, &focused, &revert);
          // Deactivates only when the focus went to a window that is not ours.
          if (!m->ByXid(focused)) SetActive(0);
        }
        break;
      case MotionNotify: {
        const CPoint screen{e.xmotion.x_root, e.xmotion.y_root};
        // Each motion restarts the hover delay.
        m->lastMoveMs = SteadyMs();
        if (m->moveDrag) {
          // A move drag keeps the window's size and places its top-left at pointer minus offset.
          const CRect b = self->GetWindowBounds(m->moveDrag);
          self->SetWindowBounds(m->moveDrag, CRect(screen.x - m->moveDragOffset.x, screen.y - m->moveDragOffset.y,
                                                   screen.x - m->moveDragOffset.x + b.Width(), screen.y - m->moveDragOffset.y + b.Height()));
          break;
        }
        // While grabbed, events report to the grabbing window even over others, so a point outside
        // its bounds is looked up by position.
        const WindowId under = w && w->params.bounds.PtInRect(screen) ? id : WindowAtRoot(e, screen);
        Pointer(under);
        // Capture wins, then the window under the pointer, then the window the event arrived on.
        const WindowId target = m->capture ? m->capture.load() : (under ? under : id);
        X11WindowSystem::Impl::Win* t = m->Find(target);
        if (!t || !t->enabled) break;
        // A popup's grab reports moves over other windows to it; only the window under the
        // pointer (or the capture) gets them.
        if (!m->capture && !t->params.bounds.PtInRect(screen)) break;
        // Client coordinates are the screen point minus the target's stored position.
        Deliver(target, WM_MOUSEMOVE, ButtonFlags(e.xmotion.state),
                MakePointParam(screen.x - t->params.bounds.left, screen.y - t->params.bounds.top));
        break;
      }
      case LeaveNotify:
        // Crossings caused by grabs, or happening during capture, do not count as leaving.
        if (w && !m->capture && e.xcrossing.mode == NotifyNormal) Pointer(0);
        break;
      case ButtonPress:
      case ButtonRelease: {
        const bool down = e.type == ButtonPress;
        const CPoint screen{e.xbutton.x_root, e.xbutton.y_root};
        const unsigned button = e.xbutton.button;
        // The left release ends our own move drag and is not delivered.
        if (!down && m->moveDrag && button == Button1) {
          m->moveDrag = 0;
          m->keys[VK_LBUTTON] = false;
          XUngrabPointer(m->dpy, CurrentTime);
          break;
        }
        const WindowId under = w && w->params.bounds.PtInRect(screen) ? id : WindowAtRoot(e, screen);
        // Buttons 4 and 5 are the wheel. Only presses count, one notch each; releases are dropped.
        if (button == Button4 || button == Button5) {
          const WindowId target = m->capture ? m->capture.load() : under;
          X11WindowSystem::Impl::Win* t = m->Find(target);
          if (down && t && t->enabled) {
            const int delta = button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
            // The signed delta goes as 16 bits into the high word, above the key flags; the point
            // stays in screen coordinates.
            Deliver(target, WM_MOUSEWHEEL, (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | ButtonFlags(e.xbutton.state),
                    MakePointParam(screen.x, screen.y));
          }
          break;
        }
        // Buttons above 5 are ignored.
        if (button > Button3) break;
        const UINT vk = button == Button1 ? VK_LBUTTON : button == Button3 ? VK_RBUTTON : VK_MBUTTON;
        m->keys[vk] = down;
        // ButtonRouter's index: 0 left, 1 right, 2 middle.
        const int index = button == Button1 ? 0 : button == Button3 ? 1 : 2;
        // The lambda reports, for any window id, whether it exists, is visible, enabled, a popup
        // or noActivate, plus its bounds.
        const ButtonOutcome out = m->buttons.Route(index, down, screen, under, m->capture, m->active, SteadyMs(), [this](WindowId wid) {
          const X11WindowSystem::Impl::Win* x = m->Find(wid);
          return x ? ButtonWindow{true, x->visible, x->enabled, x->params.kind == WindowKind::Popup, x->params.noActivate, x->params.bounds}
                   : ButtonWindow{};
        });
        // A press outside an open popup drops the grab and deactivates it, and the press itself
        // goes nowhere.
        if (out.action == ButtonOutcome::Action::DeactivatePopup) {
          XUngrabPointer(m->dpy, CurrentTime);
          m->active = 0;
          Deliver(out.window, WM_NCACTIVATE, 0, 0);
          break;
        }
        if (out.action != ButtonOutcome::Action::Deliver) break;
        if (out.activate) self->ActivateWindow(out.window);
        UINT flags = ButtonFlags(e.xbutton.state);
        // The state mask holds the buttons before this event.
        const UINT bit = vk == VK_LBUTTON ? MK_LBUTTON : vk == VK_RBUTTON ? MK_RBUTTON : MK_MBUTTON;
        // The X state predates the event, so the changed button's bit is set or cleared here: a
        // left press with no buttons held gives MK_LBUTTON.
        flags = down ? flags | bit : flags & ~bit;
        Deliver(out.window, out.msg, flags, MakePointParam(out.client.x, out.client.y));
        break;
      }
      case KeyPress:
      case KeyRelease: {
        const bool down = e.type == KeyPress;
        // Index 0 is the unshifted keysym, so a key maps to the same virtual key whatever
        // modifiers are held.
        const KeySym sym = XLookupKeysym(&e.xkey, 0);
        const UINT vk = KeysymToVirtualKey(sym);
        // A press of a key already down is an auto-repeat.
        const bool repeat = down && vk && m->keys[vk];
        if (vk) {
          m->keys[vk] = down;
          // The generic Shift, Control and Alt entries are down while either side's key is down.
          if (vk == VK_LSHIFT || vk == VK_RSHIFT) m->keys[VK_SHIFT] = m->keys[VK_LSHIFT] || m->keys[VK_RSHIFT];
          if (vk == VK_LCONTROL || vk == VK_RCONTROL) m->keys[VK_CONTROL] = m->keys[VK_LCONTROL] || m->keys[VK_RCONTROL];
          if (vk == VK_LMENU || vk == VK_RMENU) m->keys[VK_MENU] = m->keys[VK_LMENU] || m->keys[VK_RMENU];
        }
        // Keys go to the focus window, or to the event's window when nothing of ours has the
        // focus.
        const WindowId target = m->focus ? m->focus.load() : id;
        X11WindowSystem::Impl::Win* t = m->Find(target);
        if (!t || !t->enabled) break;
        if (vk) {
          // Left and right modifier keys are reported as the generic key.
          const UINT sent = vk == VK_LSHIFT || vk == VK_RSHIFT ? VK_SHIFT : vk == VK_LCONTROL || vk == VK_RCONTROL ? VK_CONTROL
                            : vk == VK_LMENU || vk == VK_RMENU                                                  ? VK_MENU
                                                                                                                 : vk;
          // With Alt held, the system key messages are used.
          const bool sys = m->keys[VK_MENU];
          const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
          // Repeat count 1, bit 30 for a repeat, bit 31 for a release: a release gives 0x80000001.
          Deliver(target, msg, sent, 1 | (repeat ? (1 << 30) : 0) | (down ? 0 : static_cast<LPARAM>(1u << 31)));
        }
        // Control held produces no character, so shortcuts such as Ctrl+C do not also type text.
        if (down && !(e.xkey.state & ControlMask)) {
          // Input-method commits arrive here too (as key presses without a key code), and may
          // be longer than one key's text.
          std::string text(64, '\0');
          KeySym ignored = 0;
          Status status = 0;
          int n = 0;
          if (t->ime && t->xic) {
            n = Xutf8LookupString(t->xic, &e.xkey, text.data(), static_cast<int>(text.size()), &ignored, &status);
            if (status == XBufferOverflow) {
              // On overflow, n is the needed length; the buffer grows to it and the lookup runs
              // again.
              text.resize(static_cast<size_t>(n));
              n = Xutf8LookupString(t->xic, &e.xkey, text.data(), static_cast<int>(text.size()), &ignored, &status);
            }
            // Statuses without characters, such as a bare keysym, yield no text.
            if (status != XLookupChars && status != XLookupBoth) n = 0;
          } else {
            // Used when there is no input context or the IME is disabled for the window.
            n = XLookupString(&e.xkey, text.data(), static_cast<int>(text.size()), &ignored, nullptr);
          }
          if (n > 0)
            for (char16_t unit : CharUnitsFromUtf8(std::string_view(text.data(), static_cast<size_t>(n)))) Deliver(target, WM_CHAR, unit, 1);
        }
        break;
      }
      case SelectionNotify:
        // Only drag data is handled here; clipboard replies are taken directly by
        // GetClipboardText.
        if (w && e.xselection.selection == m->A("XdndSelection")) XdndData(id, *w, e.xselection);
        break;
      case SelectionRequest: {
        // Another program asks for our clipboard text.
        XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // Property None in the reply means refusal, and stays so unless a known target is served
        // below.
        reply.xselection.property = None;
        const Atom utf8 = m->A("UTF8_STRING");
        if (r.selection != m->A("CLIPBOARD")) {
          // Other selections we own (the single-instance one) carry no data: refuse.
        } else if (r.target == m->A("TARGETS")) {
          // TARGETS lists the three targets we answer.
          Atom targets[] = {m->A("TARGETS"), utf8, XA_STRING};
          XChangeProperty(m->dpy, r.requestor, r.property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(targets), 3);
          reply.xselection.property = r.property;
        } else if (r.target == utf8 || r.target == XA_STRING) {
          const std::string text = WideToUtf8(m->clipboard);
          XChangeProperty(m->dpy, r.requestor, r.property, r.target, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
          reply.xselection.property = r.property;
        }
        // Every request gets a reply, even a refusal, so the requestor does not wait.
        XSendEvent(m->dpy, r.requestor, False, 0, &reply);
        break;
      }
      default:
        break;
    }
  }

  bool DispatchOne() {
    X11WindowSystem::Impl::Item item;
    {
      // The item is taken under the lock and run after it is released, so a task or listener may
      // post again or call locked methods.
      std::lock_guard lock(m->lock);
      if (m->queue.empty()) return false;
      item = std::move(m->queue.front());
      m->queue.pop_front();
    }
    if (item.task) {
      try {
        // Exceptions from a task are swallowed here and do not stop the loop.
        item.task();
      } catch (...) {
        // A task's failure is its own; the loop goes on.
      }
    } else {
      Deliver(item.window, item.msg, item.wParam, item.lParam);
    }
    return true;
  }

  bool PaintOne() {
    WindowId target = 0;
    {
      std::lock_guard lock(m->lock);
      // The first dirty, visible, unminimized window in id order is painted, one per pass.
      for (auto& [id, w] : m->windows)
        if (w.visible && !w.minimized && !w.dirty.IsRectEmpty()) {
          target = id;
          break;
        }
    }
    if (!target) return false;
    Deliver(target, WM_PAINT, 0, 0);
    std::lock_guard lock(m->lock);
    // Cleared after WM_PAINT whether or not the listener called BeginPaint; the window may have
    // been destroyed during the paint.
    if (X11WindowSystem::Impl::Win* w = m->Find(target)) w->dirty = CRect();
    return true;
  }

  // Fires one due timer, tick or hover; false when none is due.
  bool FireDue() {
    const uint64_t now = SteadyMs();
    // Hover is checked before timers; only the window under the pointer can hover.
    for (auto& [id, w] : m->windows)
      if (id == m->pointerWindow && w.trackHoverMs >= 0 && now >= m->lastMoveMs + static_cast<uint64_t>(w.trackHoverMs)) {
        w.trackHoverMs = -1;
        // The hover point comes from a fresh pointer query, converted to client coordinates.
        const CPoint p = self->GetCursorPos();
        Deliver(id, WM_MOUSEHOVER, 0, MakePointParam(p.x - w.params.bounds.left, p.y - w.params.bounds.top));
        return true;
      }
    const std::optional<TimerList::Timer> fired = m->timers.TakeDue(now, now);
    if (!fired) return false;
    // Window timers become WM_TIMER messages; ticks call their callback with the tick's id.
    if (fired->window) Deliver(fired->window, WM_TIMER, fired->id, 0);
    else if (fired->tick) fired->tick(fired->id);
    return true;
  }

  // Arms the timerfd for the next timer or hover, and waits for X, a post or the timer.
  void Wait() {
    // UINT64_MAX means no timer is due.
    uint64_t next = m->timers.NextDue();
    if (X11WindowSystem::Impl::Win* w = m->Find(m->pointerWindow); w && w->trackHoverMs >= 0)
      next = std::min(next, m->lastMoveMs + static_cast<uint64_t>(w->trackHoverMs));
    itimerspec when{};
    if (next != UINT64_MAX) {
      const uint64_t now = SteadyMs();
      // An overdue deadline waits 1 ms, because an all-zero time would disarm the timerfd instead
      // of firing it.
      const uint64_t delay = next > now ? next - now : 1;
      when.it_value.tv_sec = static_cast<time_t>(delay / 1000);
      when.it_value.tv_nsec = static_cast<long>((delay % 1000) * 1000000);
    }
    // With nothing due, `when` stays zero and the timerfd is disarmed.
    timerfd_settime(m->timerFd, 0, &when, nullptr);
    // Requests are flushed before sleeping, so the server acts on them while we wait.
    XFlush(m->dpy);
    // Events already read into Xlib's queue would not wake poll, so the loop returns to handle
    // them.
    if (XPending(m->dpy)) return;
    pollfd fds[3] = {{ConnectionNumber(m->dpy), POLLIN, 0}, {m->eventFd, POLLIN, 0}, {m->timerFd, POLLIN, 0}};
    // Sleeps until X input, a Wake or the timer; there is no other timeout.
    poll(fds, 3, -1);
    uint64_t drain = 0;
    // Both counters are read back to zero, or poll would return at once on every later pass.
    if (fds[1].revents & POLLIN) [[maybe_unused]] ssize_t a = read(m->eventFd, &drain, sizeof drain);
    if (fds[2].revents & POLLIN) [[maybe_unused]] ssize_t b = read(m->timerFd, &drain, sizeof drain);
  }
};

}  // namespace

bool X11WindowSystem::RunMessageLoop(const std::function<bool()>& keepRunning) {
  if (!IsUiThread()) return false;
  Loop loop{this, m.get()};
  for (;;) {
    // A pending quit ends the loop with false; a false from keepRunning ends it with true.
    if (IsQuitPending()) return false;
    if (keepRunning && !keepRunning()) return true;
    // X events come first, one per pass, so input is never starved by posts or paints.
    if (XPending(m->dpy)) {
      XEvent e;
      XNextEvent(m->dpy, &e);
      loop.Handle(e);
      continue;
    }
    // Then one posted item, one due timer or hover, or one paint, in that order; only when none is
    // ready does the loop wait.
    if (loop.DispatchOne() || loop.FireDue() || loop.PaintOne()) continue;
    loop.Wait();
  }
}

}  // namespace kl::platform
