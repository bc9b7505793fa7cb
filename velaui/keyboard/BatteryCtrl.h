// BatteryCtrl: the battery gauge of a wireless keyboard with an optional charging symbol.
//
// The outline image sits at the control's top-left corner. The level image is cut into four bars
// (each (level width - 6) / 4 wide, from x = 3, one pixel apart) shown over the outline:
//   level >= 75: four bars   50-74: three   25-49: two   below 25: one red block at (4, 4)
// While charging, the charging image follows 5 pixels right of the outline, centred vertically.
#pragma once

#include <memory>

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class Image;

class BatteryCtrl : public MControlFont {
 public:
  static constexpr int kFontSize = 14;

  BatteryCtrl(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  const wchar_t* GetClassNameW() const override { return L"BatteryCtrl"; }
  void DrawControl(Canvas& canvas, CRect clip) override;

  // The level and charging images (skin files); 1 when both loaded.
  int SetBatteryIcon(const wchar_t* levelFile, const wchar_t* chargingFile);
  // Repaints only when a value changed.
  void SetBatteryInfo(int level, bool charging);
  int GetLevel() const { return m_level; }
  bool IsCharging() const { return m_charging; }
  // How many level bars show (0 when the red block shows instead).
  int GetBarCount() const;

 private:
  std::unique_ptr<Image> m_levelImage;
  std::unique_ptr<Image> m_chargingImage;
  int m_level = 100;
  bool m_charging = false;
};

}  // namespace kl::vela
