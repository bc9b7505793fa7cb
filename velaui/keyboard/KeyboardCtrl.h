// KeyboardCtrl: the keyboard picture with one clickable rectangle per key, painted by a display
// mode. The program fills it from the layout of the connected keyboard (AddKeyItem), reacts to
// its click notifications and pushes colours and light-mode animation frames into it.
//
// | mode | name       | drawing                                                                 |
// |------|------------|-------------------------------------------------------------------------|
// | 100  | none       | no picture; every key a filled blue box with its label and icon         |
// | 101  | custom     | picture; checked or hovered keys outlined cyan, the selected key on an  |
// |      |            | accent plate with a thicker accent frame; marked keys in a red box      |
// | 102  | light      | picture; every key outlined cyan, alpha = its byte in the current frame |
// | 103  | user light | picture; every key outlined in its own colour; clicks toggle colours,   |
// |      |            | a drag with frame selection enabled colours every key it touches       |
// | 104  | music      | picture; every key outlined in its own colour                           |
// Any other mode draws only what lies beneath the control.
//
// Notifications to the parent, sent on every release (also when nothing changed):
//   left release  NotifyClick (2)       wParam = selected key index, lParam = its key value
//   right release NotifyRightClick (5)  the same
// A release outside the control or over no key sends wParam 0xFFFFFFFF and lParam 0.
//
// Painting keeps two layers: a cache of what lies beneath the control plus the picture (rebuilt
// only when the picture, mode or geometry changes) and the key outlines, drawn over it on every
// paint. A new animation frame therefore repaints only the keys' bounding box, and a change of
// the hovered or selected key repaints only in the custom mode, the one mode that shows them.
//
// Light-mode animation runs on the window's shared tick (AddMTimer in InitControl); the program
// sets the run-timer flag while it shows a preview. The tick, the input and the setters all run on
// the UI thread (worker threads reach the control through the UI thread), so nothing here locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velaui/core/MControlFont.h"
#include "velaui/core/MWindow.h"

namespace kl::vela {

class CKeyboardTips;
class Image;

// One key. The program reads the list through GetKeyItems and may set `marked` there; the keys
// stay owned by the control.
struct KEY_INFO {
  int index = 0;
  DWORD keyValue = 0;  // the key code of the device protocol and the layout files
  std::wstring label;  // drawn on the key
  std::wstring name;   // first line of the hover tip
  std::wstring tipTitle;
  std::wstring tipText;
  CRect rect;  // in picture coordinates
  bool checked = false;
  bool marked = false;  // an extra red frame in custom mode; no operation of the control sets it
  COLORREF color = 0;
  std::shared_ptr<Image> icon;
};

class KeyboardCtrl : public MControlFont {
 public:
  enum Mode : int { ModeNone = 100, ModeCustom = 101, ModeLight = 102, ModeUserLight = 103, ModeMusic = 104 };
  static constexpr COLORREF kDefaultKeyColor = 0xE1FF;
  static constexpr COLORREF kMusicKeyColor = 0xFFFF00;
  static constexpr COLORREF kWhite = 0xFFFFFF;
  static constexpr int kDefaultPictureOffset = 6;

  KeyboardCtrl(MObject* parent, UINT id, CRect rect, int visible, int enabled);
  ~KeyboardCtrl() override;

  const wchar_t* GetClassNameW() const override { return L"KeyboardCtrl"; }
  void InitControl(PaintManager* manager) override;
  void SetControlRect(CRect rect) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override { return OnPress(pt); }
  int OnControlRButtonDown(UINT flags, CPoint pt) override { return OnPress(pt); }
  int OnControlLButtonUp(UINT flags, CPoint pt) override { return OnRelease(pt, false); }
  int OnControlRButtonUp(UINT flags, CPoint pt) override { return OnRelease(pt, true); }
  int OnControlTimer() override;

  // ---- keys ----
  // Appends a key (colour kDefaultKeyColor); the icon is a skin file name, loaded when not empty.
  // Animation frames set before are dropped (they hold one byte per key). Returns the new index.
  int AddKeyItem(const wchar_t* label, const wchar_t* name, DWORD keyValue, CRect rect, const std::wstring& iconFile);
  // Deletes every key and forgets everything that pointed at one: hover, selection, the gesture
  // in progress and the animation frames (they were laid out for the old keys).
  void ClearItem();
  std::vector<KEY_INFO*> GetKeyItems() const;
  int GetKeyCount() const { return static_cast<int>(m_keys.size()); }
  // Label and name of the first key with that value.
  void SetKeyDesc(DWORD keyValue, const std::wstring& desc);
  void SetTipKey(DWORD keyValue, const std::wstring& tipTitle, const std::wstring& tipText);
  void ResetTipKey();

  // ---- selection ----
  // -1 .. count - 1 (anything else is ignored).
  void SetSelectItem(int index);
  int GetSelectItem() const { return m_selected; }
  // The selected key's value; 0 when no key is selected.
  DWORD GetSelectKeyValue() const { return m_selected >= 0 ? m_keys[static_cast<size_t>(m_selected)]->keyValue : 0; }
  int GetHoverItem() const { return m_hover; }
  // The first key with that value; no repaint.
  void SetKeyCheck(DWORD keyValue, bool check);
  // Sets every key's check, clears the selected key and repaints.
  void ResetAllItemCheck(bool check = false);
  int GetCheckItemCount() const;
  // The key value of the key last released over.
  DWORD GetCurrentKeyValue() const { return m_currentKeyValue; }
  void EnableFrameSelect(bool enable) { m_frameSelectEnabled = enable; }
  bool IsFrameSelecting() const { return m_band.selecting; }

  // ---- colours (COLORREF) ----
  void SetKeyColor(DWORD keyValue, COLORREF color);  // no repaint
  COLORREF GetKeyColor(DWORD keyValue) const;        // 0 when no key has the value
  void ResetAllItemsColor(COLORREF color);
  // Checked keys and the selected key.
  void SetAllSelectColor(COLORREF color);
  void SetLightModeColor(bool white, COLORREF color);
  // The colour clicks and frame selection give in user light mode.
  void SetCustomColor(COLORREF color) { m_customColor = color; }
  // A new value turns every key kMusicKeyColor; the same value again changes nothing.
  void SetMusicBrightness(int brightness);

  // ---- picture and animation ----
  bool SetKeyboardImage(const std::wstring& file);
  // The picture's size; with a control rect it is centred horizontally at the top.
  void SetWidthAndHeight(int width, int height);
  CPoint GetPictureOffset() const { return {m_xOffset, m_yOffset}; }
  // Another mode also drops the animation frames of the mode before.
  void SetKeyboardCtrlMode(int mode);
  int GetKeyboardCtrlMode() const { return m_mode; }
  // Frames of one brightness byte per key: frame f of key i is data[keyCount * f + i]. Without
  // keys or data there are no frames and every key is drawn at full brightness.
  void SetLightModeData(const uint8_t* data, int length);
  // Speed 0, 1, 2, 3 show a frame every 5, 4, 3, 2 ticks; any other speed every tick.
  void SetLightSpeed(int speed);
  int GetFrameIndex() const { return m_frame; }
  int GetFrameCount() const { return m_frameCount; }
  // The brightness key `index` is drawn with now (255 without frames).
  uint8_t GetKeyBrightness(int index) const;

  // ---- tips ----
  void EnableKBTips(bool enable) { m_tipsEnabled = enable; }
  // Shows the tip of `key` above the middle of `keyRect` (window coordinates) or hides it.
  void SetTips(const KEY_INFO* key, CRect keyRect, bool show);
  CKeyboardTips* GetTipsWindow() const { return m_tips.get(); }

  // A key's rectangle in window coordinates.
  CRect GetKeyScreenRect(const KEY_INFO& key) const;
  // Repaints the keys only (the picture under them comes from the cache): for colours that
  // change many times a second, as the live modes' do.
  void RepaintKeys();

 private:
  // The rubber band of a drag: the press point and the last point it was recalculated at.
  struct Band {
    bool pressed = false;
    bool selecting = false;
    CPoint press;
    CPoint last;
  };

  int KeyAt(CPoint pt) const;
  KEY_INFO* FindKey(DWORD keyValue) const;
  CRect KeysBounds() const;
  void RebuildCache(Canvas& canvas);
  void DrawKeys(Canvas& canvas);
  void DrawKeyFace(Canvas& canvas, const KEY_INFO& key, const CRect& r);
  void CalFrameSelect();
  int OnPress(CPoint pt);
  int OnRelease(CPoint pt, bool right);
  void DropAnimation();
  // After the hovered or selected key changed: only the custom mode draws them.
  void RepaintPointed();
  void RepaintAll() { UpdateControl(1, 0); }

  std::vector<std::unique_ptr<KEY_INFO>> m_keys;
  int m_hover = -1;
  int m_selected = -1;
  int m_mode = ModeNone;
  int m_xOffset = kDefaultPictureOffset;
  int m_yOffset = kDefaultPictureOffset;
  int m_pictureWidth = 0;
  int m_pictureHeight = 0;
  std::unique_ptr<Image> m_picture;
  std::vector<uint8_t> m_frames;
  int m_frame = 0;
  int m_frameCount = 0;
  int m_musicBrightness = 255;
  COLORREF m_customColor = 255;
  int m_tickCount = 0;
  int m_ticksPerFrame = 0;
  DWORD m_currentKeyValue = 0;
  Band m_band;
  bool m_frameSelectEnabled = false;
  bool m_tipsEnabled = false;
  std::unique_ptr<CKeyboardTips> m_tips;
};

}  // namespace kl::vela
