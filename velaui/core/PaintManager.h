// PaintManager: one per VelaUI window. It keeps the window's top-level controls, paints them
// into an off-screen ARGB buffer and puts the dirty part on the screen, routes mouse and key
// input, shows the overlay message with its progress bar and takes drops. Its other jobs are
// done by parts it owns, one job each: the focus chain (FocusChain), control timers and the
// shared tick (ControlTimers), tooltip, balloon and caret (TipsAndCaret), and the image and font
// caches (ResourceCache); its interface passes them through.
//
// Everything here runs on the UI thread (the window system delivers messages, timers and ticks
// there), so a tick never runs while a window paints.
//
// Window timer IDs in use on the managed window:
//   66   overlay message shown; after 3 s it starts the fade
//   88   overlay fade-out, 50 ms steps
//   99   progress animation, 10 ms steps
//   6553 caret blink
//   1..239 (except the three above): control timers, handed out in turn, skipping IDs in use.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/Geometry.h"
#include "platform/DropData.h"
#include "platform/WindowSystem.h"
#include "velaui/core/CIDropTarget.h"
#include "velaui/core/Canvas.h"
#include "velaui/core/ControlTimers.h"
#include "velaui/core/FocusChain.h"
#include "velaui/core/Image.h"
#include "velaui/core/MMediaTimer.h"
#include "velaui/core/ResourceCache.h"
#include "velaui/core/TipsAndCaret.h"

namespace kl::vela {

class MControl;
class MObject;
class MWindow;
class MBalloon;
class TooltipWnd;

enum enumBackMode { BACK_MODE_NORMAL = 0, BACK_MODE_FRAME = 1 };
enum MsgLevel { MSG_INFO = 0, MSG_WARNING = 1, MSG_ERROR = 2 };

class PaintManager : public MMediaTimer, public CIDropTarget {
 public:
  static constexpr UINT kTimerOverlayShow = 66;
  static constexpr UINT kTimerOverlayFade = 88;
  static constexpr UINT kTimerProgress = 99;
  static constexpr UINT kTimerCaret = TipsAndCaret::kTimerCaret;
  static constexpr UINT kCaretBlinkMs = TipsAndCaret::kCaretBlinkMs;

  PaintManager();
  ~PaintManager() override;

  // ---- set-up ----
  void Init(platform::WindowId window, MWindow* owner);
  void DestroyData();
  bool IsInitialized() const { return m_initialized; }
  platform::WindowId GetPaintWnd() const { return m_window; }
  MWindow* GetMDialog() const { return m_owner; }

  // ---- controls ----
  // kind 0: area list, 1: control list, other: in no list (the caller owns it).
  MControl* CreateControl(UINT kind, MObject* parent, const wchar_t* className, UINT id, CRect rect, const wchar_t* title,
                          int a, int b);
  MControl* CreateArea(MObject* parent, const wchar_t* className, UINT id, CRect rect, const wchar_t* title, int a, int b) {
    return CreateControl(0, parent, className, id, rect, title, a, b);
  }
  MControl* CreateControl(MObject* parent, const wchar_t* className, UINT id, CRect rect, const wchar_t* title, int a, int b) {
    return CreateControl(1, parent, className, id, rect, title, a, b);
  }
  // Adds a control made elsewhere (kind 0 area, 1 control list); sets its manager, calls
  // InitControl and takes ownership.
  void AddControl(MControl* control, int kind);
  MControl* GetControl(UINT id);
  std::vector<MControl*>& GetControls() { return m_controls; }
  std::vector<MControl*>& GetAreas() { return m_areas; }
  bool RemoveControl(MControl* control);
  void ClearControls();
  void ClearAreaControls();
  void ClearAllControls();
  // Called by a control's destructor: drops every reference to it (hover, focus, timers, tick
  // list, caret, tooltip owner, list entries).
  void ForgetControl(MControl* control);

  // ---- painting ----
  void Invalidate();
  void InvalidateRect(const CRect& rect, int erase);
  LRESULT OnControlUpdate(CRect dirty, int erase, MControl* control);
  bool LoadBKImage(const std::wstring& file);
  void SetBackMode(enumBackMode mode, int frameWidth);
  void SetBackColor(COLORREF fill, COLORREF border);
  void SetLayeredWindow(int layered) { m_layered = layered; }
  bool IsLayered() const { return m_layered != 0; }
  void SetMessage(const std::wstring& text, CRect rect, MsgLevel level);
  void SetProgress(int percent, const std::wstring& text, CRect rect);
  int GetOverlayAlpha() const { return m_msgAlpha; }
  int GetShownProgress() const { return m_progressShown; }
  void DrawControl(Canvas& canvas, CRect clip);
  // Renders the whole client area into a new canvas as a paint would (screenshots, tests).
  std::unique_ptr<Canvas> RenderToCanvas();
  // The colour last painted at a client point, read back from the window's own paint buffer
  // (straight alpha); 0 before the first paint or outside the client area. The screen is never
  // read: what lies above the window does not matter.
  ARGB GetPaintedPixel(CPoint pt) const;

  // ---- window ----
  CRect GetClientRect() const;
  CRect GetWindowRect() const;
  void GetClientSize(int& cx, int& cy) const;
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const { return m_captured; }
  void EnableWndDrag(int enable) { m_wndDrag = enable; }

  // ---- input ----
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Tab and Shift+Tab move the focus; 1 when the focus changed (the key is then consumed).
  int PreTranslateMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Offers a key to the focused control and its parents, then the hovered control, then every
  // control; false when none took it.
  bool OfferKey(UINT vk);
  int OnMouseMove(UINT flags, CPoint pt);
  int OnMouseLeave();
  int OnMouseWheel(UINT keys, int delta, CPoint screen);
  int OnLButtonDown(UINT flags, CPoint pt);
  int OnLButtonUp(UINT flags, CPoint pt);
  int OnLButtonDblClk(UINT flags, CPoint pt);
  int OnRButtonDown(UINT flags, CPoint pt);
  int OnRButtonUp(UINT flags, CPoint pt);
  int OnRButtonDblClk(UINT flags, CPoint pt);
  int OnKeyDown(UINT vk, LPARAM lParam);
  // A WM_CHAR code unit: the focused control, then its parents; 1 when one took it.
  int OnChar(UINT ch);
  // The window lost or got the keyboard focus: the focused control loses it too (its caret
  // stops) and gets it back when the window has the focus again.
  void OnWindowFocus(bool focused);
  int OnNcActivate(int active);
  int OnPaint();
  void OnTimer(UINT windowTimerId);
  UINT CurrentModifier() const;
  MControl* GetHoverControl() const { return m_hover; }
  MControl* GetFocusControl() const { return m_focusChain.Get(); }
  void SetFocusControl(MControl* control);
  MControl* GetNextFocusableControl();
  MControl* GetPrevFocusableControl();

  // ---- timers ----
  int SetTimer(MControl* control, UINT id, UINT ms);
  int KillTimer(MControl* control, UINT id);
  void KillTimer(MControl* control);
  void ClearTimers();
  // The window timer ID a control timer runs under (0 when none); for diagnostics and tests.
  UINT GetWindowTimerId(MControl* control, UINT id) const;
  UINT SetMTimer(UINT ms);
  void KillMTimer(UINT id) { MMediaTimer::KillTimer(id); }
  void KillMTimer() { MMediaTimer::KillTimer(); }
  int AddMTimer(MControl* control);
  int DeleteMTimer(MControl* control);
  void OnMTimer(UINT id) override;

  // ---- tips ----
  void SetTooltip(const wchar_t* text, CRect rect);
  void ClearTooltip();
  // Hides the tip until the pointer leaves the control that owns it (see TipsAndCaret).
  void HideTooltip();
  UINT GetTooltipCtrlID() const { return m_tips.GetTooltipOwner(); }
  void SetTooltipCtrlID(UINT id) { m_tips.SetTooltipOwner(id); }
  TooltipWnd* GetTooltipWindow() const { return m_tips.GetTooltip(); }
  int SetBalloonMsg(const wchar_t* text, CPoint pt, int type, int mode);
  int ShowBalloon(int show, int tag);
  MBalloon* GetBalloon() const { return m_tips.GetBalloon(); }

  // ---- caret ----
  void CreateCaret(int width, int height);
  void SetCaretPos(MControl* edit, int x, int y);
  void ShowCaret(int show);
  void DrawCaret(Canvas& canvas, const CRect& clip);
  MControl* GetCurrentCaretObject() const { return m_tips.GetCaretObject(); }
  CRect GetCaretRect() const { return m_tips.GetCaretRect(); }
  bool IsCaretPhaseVisible() const { return m_tips.IsCaretPhaseVisible(); }

  // ---- resources ----
  // The cached image of a skin file split into `frames` (below 1 counts as 1); null on failure.
  const ImgResInfo* AddImgResInfo(const wchar_t* file, int frames);
  // Library and program resources are files under <skins>/resources named "<id>.<type>".
  const ImgResInfo* AddImgResInfo(UINT resId, const std::wstring& resType, int frames, int fromApplication);
  void ClearImgResInfo();
  // Adds a font file and lets `face` name the family inside it. False when the file is unusable.
  bool AddTempFont(const std::wstring& face, const std::wstring& path);
  // The family to draw `face` with: the family added under that face, else `face` itself.
  std::wstring FindTempFont(const std::wstring& face) const;
  void ClearTempFont();
  // Takes drops on the window: files, text and dragged control pictures from this program, files
  // and text from others where the desktop offers it (false when it does not).
  bool InitDragDrop();
  // Image resource IDs of the vertical and horizontal scroll bars made in this window.
  void SetScrollResID(UINT vertical, UINT horizontal) {
    m_scrollVId = vertical;
    m_scrollHId = horizontal;
  }
  UINT GetScrollVID() const { return m_scrollVId; }
  UINT GetScrollHID() const { return m_scrollHId; }

  COLORREF GetDefaultEnabledColor() const { return m_disabledText; }
  void SetDefaultEnabledColor(COLORREF c) { m_disabledText = c; }
  int GetPaintCount() const { return m_paintCount; }

 private:
  platform::WindowSystem* WS() const;
  void PaintInto(Canvas& canvas, const CRect& clip);
  void DrawBackground(Canvas& canvas);
  void DrawOverlay(Canvas& canvas);
  void DeleteOwnedLists();
  // Another program dropped files or text (WM_DROPFILES from the window system).
  void OnPlatformDrop(const platform::DropData& drop);
  bool OnDrop(const FORMATETC* format, STGMEDIUM& medium, DWORD* effect, CPoint screen) override;
  // A drag-enabled control was pressed and the pointer moved off: drag its picture (and title).
  void StartControlDrag();
  // The control under a client point that takes the press: the hover control when it still
  // holds the point, else the last responding control of the list under it.
  MControl* HitForPress(UINT flags, CPoint pt);

  MWindow* m_owner = nullptr;
  bool m_initialized = false;
  platform::WindowId m_window = 0;
  COLORREF m_fill = 0x130D09;
  COLORREF m_border = 0xFDA810;
  int m_layered = 0;
  std::shared_ptr<Image> m_bkImage;
  enumBackMode m_backMode = BACK_MODE_NORMAL;
  int m_backFrame = 0;
  std::unique_ptr<Canvas> m_buffer;
  // overlay message
  std::wstring m_msgText;
  MsgLevel m_msgLevel = MSG_INFO;
  int m_msgAlpha = 0;
  int m_progressShown = 0;
  int m_progressTarget = 0;
  CRect m_msgRect;
  std::wstring m_msgFace;
  // shared tick and timers
  UINT m_tick = 0;
  ControlTimers m_timers{{kTimerOverlayShow, kTimerOverlayFade, kTimerProgress}};
  // mouse
  bool m_tracking = false;
  bool m_pressedInControl = false;
  bool m_rightPressed = false;
  // drag of a control: armed by the press, started by the move
  MControl* m_dragControl = nullptr;
  CPoint m_dragFrom;
  bool m_captured = false;
  int m_wndDrag = 1;
  COLORREF m_disabledText = 0x808080;
  MControl* m_hover = nullptr;
  FocusChain m_focusChain;
  TipsAndCaret m_tips{*this};
  std::vector<MControl*> m_areas;
  std::vector<MControl*> m_controls;
  ResourceCache m_resources;
  int m_paintCount = 0;
  UINT m_scrollVId = 0;
  UINT m_scrollHId = 0;
};

}  // namespace kl::vela
