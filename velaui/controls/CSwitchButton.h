// CSwitchButton: an on/off switch drawn from one of two strips (on while checked, off while
// not), four looks each (normal, hover, -, disabled). A click toggles it and sends NotifyClick
// with lParam = the new check. It takes no keys.
#pragma once

#include <memory>

#include "velaui/core/Image.h"
#include "velaui/core/MControlFont.h"

namespace kl::vela {

class CSwitchButton : public MControlFont {
 public:
  CSwitchButton(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void DrawControl(Canvas& canvas, CRect clip) override;
  void SetControlEnabled(int enabled) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;

  using MControlFont::SetImage;
  // Loads both strips from the skin folder; 0 when either does not load.
  int SetImage(const wchar_t* onFile, const wchar_t* offFile, int frames);
  int GetCheck() const { return m_check; }
  int SetCheck(int check);
  int GetState() const { return m_state; }

 private:
  std::unique_ptr<Image> m_on;
  std::unique_ptr<Image> m_off;
  int m_frames = 4;
  int m_check = 0;
  int m_state = 0;
  bool m_pressing = false;
};

}  // namespace kl::vela
