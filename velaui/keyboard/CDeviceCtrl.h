// CDeviceCtrl: the list of keyboards the program knows, connected ones first; the user picks the
// active one. Rows are 38 pixels high, 50 apart, as wide as the control: connected entries
// (state 1) with frame 1 of the state strip (a frame picture, border 12) and the name in the text
// colour, then known but unconnected ones (state 2) with frame 0 and a grey name. Entries of
// state 0 are not listed. While no entry is connected the list shows nothing.
//
// Notification: a left press on a listed entry makes it current and sends NotifyPress (1) with
// wParam = the entry's index, lParam 0.
#pragma once

#include <string>
#include <vector>

#include "velaui/core/MControlFont.h"

namespace kl::vela {

struct DeviceEntry {
  std::wstring name;
  int a = 0;  // two values the program stores with the entry
  int b = 0;
  int type = 0;   // the value the program identifies the kind of device by
  int state = 0;  // 0 not listed, 1 connected, 2 known but not connected
  bool known = false;
  CRect rect;  // relative to the control; empty while not listed
};

class CDeviceCtrl : public MControlFont {
 public:
  static constexpr int kNotListed = 0;
  static constexpr int kConnected = 1;
  static constexpr int kKnown = 2;

  CDeviceCtrl(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  const wchar_t* GetClassNameW() const override { return L"CDeviceCtrl"; }
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;

  // Appends an entry, listed as known (state 2) when `known`, else not listed; no repaint.
  void AddDevice(const std::wstring& name, int a, int b, int type, bool known);
  // The first entry of that type takes the state; a non-zero state also makes it current.
  void SetDeviceState(int type, int state);
  void ResetAllState();
  void ClearList();
  // The current entry's type; 0 without a current entry or while nothing is connected.
  int GetCurDeviceType() const;
  int GetConnectCount() const { return m_connected; }
  int GetCurIndex() const { return m_current; }
  int GetHoverIndex() const { return m_hover; }
  const std::vector<DeviceEntry>& GetDevices() const { return m_devices; }

 private:
  // Places the listed entries' rows and counts the connected ones.
  void Layout();
  int EntryAt(CPoint pt) const;

  std::vector<DeviceEntry> m_devices;
  int m_connected = 0;
  int m_hover = -1;
  int m_current = -1;
};

}  // namespace kl::vela
