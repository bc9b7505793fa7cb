// ControlTimers: the timers controls run on their window, and the list of controls that the
// window's shared tick drives.
//
// A control timer (control, the control's own ID) runs under a window timer ID handed out in
// turn from 1..239, skipping the IDs the window keeps for itself and IDs still held by another
// control timer. A killed timer keeps its ID for a restart.
#pragma once

#include <vector>

#include "platform/WindowSystem.h"

namespace kl::vela {

class MControl;

class ControlTimers {
 public:
  // `reserved`: window timer IDs the window uses for itself.
  explicit ControlTimers(std::vector<UINT> reserved) : m_reserved(std::move(reserved)) {}
  void Bind(platform::WindowId window) { m_window = window; }

  // 1 when started or restarted; 0 when the timer runs already or no ID or window timer is free.
  int Set(MControl* control, UINT id, UINT ms);
  int Kill(MControl* control, UINT id);  // 1 when found
  void KillAll(MControl* control);       // and forgets them
  void Clear();
  UINT WindowTimerId(MControl* control, UINT id) const;  // 0 when none runs
  // Runs OnTimer of the controls whose timer has this window ID; false when none has.
  bool Fire(UINT windowTimerId);

  // The shared tick: each listed control once.
  bool AddTick(MControl* control);
  bool RemoveTick(MControl* control);
  void ClearTicks() { m_ticks.clear(); }
  // Runs OnTimer of every listed control that runs its timer and is shown.
  void Tick();

 private:
  struct Entry {
    UINT controlTimerId;
    UINT windowTimerId;
    bool killed;
    MControl* control;
  };
  UINT NextWindowTimerId();

  std::vector<UINT> m_reserved;
  platform::WindowId m_window = 0;
  UINT m_counter = 4096;
  std::vector<Entry> m_entries;
  std::vector<MControl*> m_ticks;
};

}  // namespace kl::vela
