/*
 * Runs per-control timers on one bound window, and keeps a list of controls that a shared tick
 * drives. Each control timer is an entry that maps (control, control ID) to a window timer ID no
 * other entry holds, so Fire can map a window timer event back to the control that owns it.
 * Killing a timer keeps its entry, so a restart reuses the same ID; KillAll and Clear remove
 * entries. Bind must be called before Set can start anything.
 */
#include "velaui/core/ControlTimers.h"

#include <algorithm>

#include "velaui/core/MControl.h"

namespace kl::vela {

namespace {
constexpr UINT kTimerIdCycle = 240;
platform::WindowSystem* WS() { return platform::GetWindowSystem(); }
}  // namespace

// m_counter starts at 4096, so the first ID tried is 4097 % 240 = 17. At most 240 candidates are
// tried, and 0, reserved IDs and IDs held by any entry, killed or not, are skipped.
UINT ControlTimers::NextWindowTimerId() {
  for (UINT tries = 0; tries < kTimerIdCycle; ++tries) {
    ++m_counter;
    const UINT id = m_counter % kTimerIdCycle;
    const bool live = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& t) { return t.windowTimerId == id; });
    const bool reserved = std::find(m_reserved.begin(), m_reserved.end(), id) != m_reserved.end();
    if (id != 0 && !reserved && !live) return id;
  }
  return 0;  // every ID of the cycle belongs to a timer (killed ones keep theirs for a restart)
}

int ControlTimers::Set(MControl* control, UINT id, UINT ms) {
  platform::WindowSystem* ws = WS();
  if (!control || !ws || !m_window) return 0;
  for (Entry& t : m_entries)
    if (t.control == control && t.controlTimerId == id) {
      // A timer that is already running gives 0. A killed timer restarts under its old window ID,
      // and stays killed if the window system refuses.
      if (!t.killed || !ws->SetTimer(m_window, t.windowTimerId, ms)) return 0;
      t.killed = false;
      return 1;
    }
  const UINT windowId = NextWindowTimerId();
  // The entry is added only after the window timer has started, so a failed start leaves no entry
  // behind.
  if (windowId == 0 || !ws->SetTimer(m_window, windowId, ms)) return 0;
  m_entries.push_back({id, windowId, false, control});
  return 1;
}

int ControlTimers::Kill(MControl* control, UINT id) {
  for (Entry& t : m_entries)
    if (t.control == control && t.controlTimerId == id) {
      if (WS() && m_window) WS()->KillTimer(m_window, t.windowTimerId);
      // The timer is marked killed even when there is no window to stop it on, and an already
      // killed timer also returns 1.
      t.killed = true;
      return 1;
    }
  return 0;
}

void ControlTimers::KillAll(MControl* control) {
  std::erase_if(m_entries, [&](const Entry& t) {
    if (t.control != control) return false;
    if (WS() && m_window) WS()->KillTimer(m_window, t.windowTimerId);
    return true;
  });
  // The control also leaves the tick list, so no later Tick reaches it.
  std::erase(m_ticks, control);
}

// Unlike KillAll, this leaves the tick list unchanged.
void ControlTimers::Clear() {
  for (const Entry& t : m_entries)
    if (WS() && m_window) WS()->KillTimer(m_window, t.windowTimerId);
  m_entries.clear();
}

UINT ControlTimers::WindowTimerId(MControl* control, UINT id) const {
  for (const Entry& t : m_entries)
    if (t.control == control && t.controlTimerId == id && !t.killed) return t.windowTimerId;
  return 0;
}

bool ControlTimers::Fire(UINT windowTimerId) {
  // A control's OnTimer may remove controls (and so timer entries): collect first.
  std::vector<MControl*> due;
  // Window IDs are unique across entries, so this collects at most one control.
  for (const Entry& t : m_entries)
    if (t.windowTimerId == windowTimerId && !t.killed) due.push_back(t.control);
  for (MControl* c : due) {
    const bool alive = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& t) { return t.control == c; });
    if (alive) c->OnTimer();
  }
  // Returns true whenever an entry matched, even if its control was removed before OnTimer could
  // run.
  return !due.empty();
}

bool ControlTimers::AddTick(MControl* control) {
  if (!control) return false;
  // One entry per control: a control registered twice would tick twice as fast.
  if (std::find(m_ticks.begin(), m_ticks.end(), control) == m_ticks.end()) m_ticks.push_back(control);
  return true;
}

bool ControlTimers::RemoveTick(MControl* control) {
  auto it = std::find(m_ticks.begin(), m_ticks.end(), control);
  if (it == m_ticks.end()) return false;
  m_ticks.erase(it);
  return true;
}

void ControlTimers::Tick() {
  // Iterates over a copy, so handlers can add or remove ticks during the loop.
  const std::vector<MControl*> listed = m_ticks;
  for (MControl* c : listed) {
    // A tick handler may remove controls: act only on ones still listed.
    if (std::find(m_ticks.begin(), m_ticks.end(), c) == m_ticks.end()) continue;
    if (c->IsRunTimer() && c->IsVisible() && c->IsParentVisible()) c->OnTimer();
  }
}

}  // namespace kl::vela
