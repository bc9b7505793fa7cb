// MProgress: a progress bar, value 0 .. maximum. Drawn from background and foreground frame
// pictures when both are set, else from a two-look strip, else as a thin line with a bar. While
// running it advances by itself on the window's tick (one step every third tick), wrapping at
// the maximum. A maximum of 0 or less draws an empty bar.
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

struct ImgResInfo;

class MProgress : public MControlFont {
 public:
  MProgress(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlTimer() override;

  void SetMaxProgress(int max);
  int GetMaxProgress() const { return m_max; }
  // Enabled only; above the maximum counts as the maximum, negative values are ignored.
  int SetProgress(int v);
  int GetProgress() const { return m_value; }
  // Enabled only: starts or stops the run and, when 0 <= v <= maximum, sets the value.
  void SetRun(int run, int v);
  int IsRun() const { return m_run; }
  void EnableShowText(int show) { m_showText = show; }
  int SetBackGroundImage(const wchar_t* file);
  int SetForeGroundImage(const wchar_t* file);
  int SetBackGroundImage(UINT resId);
  int SetForeGroundImage(UINT resId);

 private:
  // Pixels of `width` the value covers.
  int Filled(int width) const;

  const ImgResInfo* m_back = nullptr;
  const ImgResInfo* m_fore = nullptr;
  int m_value = 0;
  int m_max = 100;
  int m_run = 0;
  int m_ticks = 0;
  int m_showText = 0;
  ARGB m_lineColor = 0x64050505;
  ARGB m_barColor = 0xFF000000;
};

}  // namespace kl::vela
