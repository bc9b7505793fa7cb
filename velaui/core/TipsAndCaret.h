// TipsAndCaret: the small pointer-side helpers of one window: the tooltip window and which
// control owns it, the balloon window with the tag of its message, and the blinking caret of a
// self-drawn edit (drawn by the window's paint, blinking on window timer kTimerCaret).
#pragma once

#include <memory>

#include "base/Geometry.h"
#include "platform/WindowSystem.h"

namespace kl::vela {

class Canvas;
class MBalloon;
class MControl;
class PaintManager;
class TooltipWnd;

class TipsAndCaret {
 public:
  static constexpr UINT kTimerCaret = 6553;
  static constexpr UINT kCaretBlinkMs = 530;

  explicit TipsAndCaret(PaintManager& manager);
  ~TipsAndCaret();
  void Bind(platform::WindowId window) { m_window = window; }
  // Closes the windows and forgets the caret (the window is going away).
  void Reset();
  // A control being deleted.
  void Forget(MControl* control);

  void SetTooltip(const wchar_t* text);
  void ClearTooltip();
  // Hides the tooltip but keeps its owner, so that it does not come back until the pointer has
  // left the owner (a press on it, an editor opening over it).
  void HideTooltip();
  UINT GetTooltipOwner() const { return m_tooltipOwner; }
  void SetTooltipOwner(UINT id) { m_tooltipOwner = id; }
  TooltipWnd* GetTooltip() const { return m_tooltip.get(); }

  int SetBalloonMsg(const wchar_t* text, CPoint pt, int type, int mode);
  int ShowBalloon(int show, int tag);
  MBalloon* GetBalloon() const { return m_balloon.get(); }

  void CreateCaret(int width, int height);
  void SetCaretPos(MControl* edit, int x, int y);
  void ShowCaret(int show);
  void Blink();
  void DrawCaret(Canvas& canvas, const CRect& clip);
  MControl* GetCaretObject() const { return m_caretObject; }
  CRect GetCaretRect() const { return m_caretRect; }
  bool IsCaretPhaseVisible() const { return m_caretPhase; }

 private:
  PaintManager& m_manager;
  platform::WindowId m_window = 0;
  UINT m_tooltipOwner = 0;
  std::unique_ptr<TooltipWnd> m_tooltip;
  std::unique_ptr<MBalloon> m_balloon;
  int m_balloonTag = 0;
  CRect m_caretRect;
  bool m_caretPhase = false;
  bool m_caretShown = false;
  MControl* m_caretObject = nullptr;
};

}  // namespace kl::vela
