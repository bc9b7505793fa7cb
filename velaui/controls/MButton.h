// MButton: the plain push button, and the base of CImageButton.
//
// The state strip holds four looks side by side; the state picks the one shown:
//   | state | look     | reached by                                   |
//   |-------|----------|----------------------------------------------|
//   | 0     | normal   | pointer outside, enabling, release outside   |
//   | 1     | hover    | pointer inside, release inside               |
//   | 2     | pressed  | press inside (moves are ignored until release)|
//   | 3     | disabled | disabling                                    |
// A press inside sends NotifyPress at once; the release inside after it sends NotifyClick (both
// wParam 0, lParam 0). A press dragged outside ends without a click. A press takes the focus; Enter
// on the focused button clicks it the same way.
#pragma once

#include <memory>

#include "velaui/core/Image.h"
#include "velaui/core/MControlFont.h"

namespace kl::vela {

enum ButtonState : int { BUTTON_NORMAL = 0, BUTTON_HOVER = 1, BUTTON_PRESSED = 2, BUTTON_DISABLED = 3 };

// Title colour of the disabled look, shared by the whole button family.
constexpr ARGB kDisabledTextColor = 0xFF808080;

class MButton : public MControlFont {
 public:
  MButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);

  void DrawControl(Canvas& canvas, CRect clip) override;
  void SetControlEnabled(int enabled) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  // Enter on the focused button presses it: NotifyPress, then NotifyClick.
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override;

  // Loads a skin file as the icon strip of `frames` frames; 0 (and no icon) when it does not load.
  int SetIconImage(const wchar_t* file, int frames);
  void SetFrameSize(int border) { m_frameBorder = border; }
  // Where the title goes inside the control (relative to it); empty means the whole control.
  void SetTextRect(CRect rect) { m_textRect = rect; }
  int GetState() const { return m_state; }

 protected:
  // A state change: stores it and repaints the control without erasing (only the look changes).
  void ChangeState(int state);
  // The title's rectangle for the given look (the pressed look sits one pixel lower right).
  CRect TitleRect(int state) const;
  // The state strip's frame `frame` as a frame picture over `dest`.
  void DrawStripFrame(Canvas& canvas, const CRect& dest, int frame) const;
  // Runs after every state change, before the repaint (CImageButton follows with its balloon).
  virtual void OnStateChanged() {}

  int m_state = BUTTON_NORMAL;
  std::unique_ptr<Image> m_icon;
  int m_iconWidth = 0;
  int m_iconHeight = 0;
  int m_iconFrames = 4;
  int m_frameBorder = 10;
  CRect m_textRect;
  // Hand cursor over the button; UpgradeButton and its kin keep the arrow.
  bool m_handCursor = true;
};

// Loads a skin file into an owned image; null when it does not load.
std::unique_ptr<Image> LoadSkinImage(const wchar_t* file);

}  // namespace kl::vela
