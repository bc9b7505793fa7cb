// DownloadButton: a push button (arrow cursor) that turns into a progress bar with its percentage
// while a download runs (progress above 0).
#pragma once

#include "velaui/controls/MButton.h"

namespace kl::vela {

class DownloadButton : public MButton {
 public:
  DownloadButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);

  void DrawControl(Canvas& canvas, CRect clip) override;
  // Percent done, clamped to 0 .. 100; 0 shows the plain button.
  void SetDownloadProgress(int percent);
  int GetDownloadProgress() const { return m_progress; }

 private:
  int m_progress = 0;
};

}  // namespace kl::vela
