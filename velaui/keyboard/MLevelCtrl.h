// MLevelCtrl: a clickable level bar of equal segments; pressing or dragging over it sets the level
// (segments up to the pointer light up), and the release sends NotifyClick (2), wParam 0, lParam 0.
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class MLevelCtrl : public MControlFont {
 public:
  static constexpr int kDefaultLevels = 5;

  MLevelCtrl(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  const wchar_t* GetClassNameW() const override { return L"MLevelCtrl"; }
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;

  // At least one segment; the level is kept within the new count.
  void SetLevelCount(int count);
  int GetLevelCount() const { return m_count; }
  // 0 .. count.
  void SetLevel(int level);
  int GetLevel() const { return m_level; }

 private:
  int LevelAt(CPoint pt) const;

  int m_count = kDefaultLevels;
  int m_level = 0;
  bool m_pressed = false;
};

}  // namespace kl::vela
