// MEdit: a single- or multi-line text field drawn by VelaUI itself (there is no native edit
// box under X11). While the field has the focus it is "editing": it shows the caret of its
// window's PaintManager, takes typed characters (WM_CHAR code units, input-method commits
// included), keeps a selection made with the mouse or Shift+arrows, and offers the clipboard
// (Ctrl+X/C/V through the window system), one level of undo (Ctrl+Z, again to redo) and
// Ctrl+A. While the text is empty the tip text shows in grey. Caret and selection outlast a
// loss of focus (they show again when editing resumes); text set by the program puts the caret
// at its end.
//
// Notifications to the parent (wParam and lParam 0):
//   press in the field (editing begins)          NotifyPress, then NotifyClick on the release
//   press / release on the action icon           NotifyItemPress / NotifyEditRelease
//   editing begins / ends (also on focus loss)   NotifyEditBegin / NotifyEditEnd
//   the text changed by the user                 NotifyTextChanged (GetEditText has the new text)
//   Space while focused but not editing          NotifyPress, NotifyClick
//
// States (the frame of the state strip): 0 normal, 1 hover, 2 editing, 3 disabled.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class TextLayout;

class MEdit : public MControlFont {
 public:
  static constexpr wchar_t kPasswordChar = 0x25CF;  // BLACK CIRCLE
  static constexpr int kDefaultLimit = 120;
  static constexpr COLORREF kDefaultEditBack = 0x351806;
  static constexpr ARGB kTipColor = 0xFF808080;
  // How far a single-line field's text starts inside its rectangle.
  static constexpr int kSingleLineInsetX = 8;

  // The title becomes the tip text; the edit text starts empty.
  MEdit(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);
  ~MEdit() override;

  const wchar_t* GetClassNameW() const override { return L"MEdit"; }

  // ---- text ----
  // Stores the text without a repaint or notification (null counts as empty).
  void SetEditText(const wchar_t* text);
  std::wstring GetEditText() const { return m_title; }
  // The title without ending the edit.
  std::wstring GetTitleEx() const { return m_title; }
  void SetTipInfo(const wchar_t* tip);
  const std::wstring& GetTipInfo() const { return m_tip; }

  // ---- look ----
  void SetTextRect(CRect rect);
  CRect GetTextRect() const;
  // The action icon at the right end: a skin file split into `frames` (normal, hover, pressed).
  int SetIconImage(const wchar_t* file, int frames);
  void SetEditFont(const std::wstring& face, int size, bool bold, bool underline, bool italic);
  Font GetDefaultFont() const { return GetFont(); }
  void SetEditBKColor(COLORREF color) { m_editBack = color; }
  COLORREF GetEditBKColor() const { return m_editBack; }
  COLORREF GetEditTextColor() const { return ArgbToColorRef(m_textColor); }

  // ---- modes ----
  void EnablePassWord(bool enable);
  bool IsPassWordMode() const { return m_password; }
  void SetPassWordChar(wchar_t ch);
  wchar_t GetPassWordChar() const { return m_passwordChar; }
  void EnableMultiLineMode(bool enable);
  bool IsMultiLineMode() const { return m_multiLine; }
  void SetReadOnly(bool readOnly);
  bool IsReadOnly() const { return m_readOnly; }
  void SetNumberOnly(bool numberOnly) { m_numberOnly = numberOnly; }
  bool IsNumberOnly() const { return m_numberOnly; }
  // With false typed characters are swallowed (keys still work).
  void EnableCharMessage(bool enable) { m_charMessage = enable; }
  bool GetCharMessage() const { return m_charMessage; }
  // Maximum length in characters; below 1 counts as 1.
  void SetLimitText(int limit);
  int GetLimitText() const { return m_limit; }

  // ---- editing ----
  void ShowEdit();
  void HideEdit();
  bool IsEditing() const { return m_editing; }
  // Editing and the window has the keyboard focus.
  bool IsEditFocused() const;
  int GetState() const { return m_state; }
  // Selection as [start, end) plus the caret end; SetSel clamps to the text.
  void SetSel(int anchor, int caret);
  int GetSelStart() const { return std::min(m_anchor, m_caret); }
  int GetSelEnd() const { return std::max(m_anchor, m_caret); }
  int GetCaret() const { return m_caret; }
  std::wstring GetSelText() const;
  // Replaces the selection as typing would (filters, limit, undo, NotifyTextChanged).
  void ReplaceSel(const std::wstring& text);
  void Undo();
  bool CanUndo() const { return m_hasUndo; }
  // True right after an undo: undoing again gives the edit back (a redo).
  bool LastWasUndo() const { return m_lastWasUndo; }
  void Cut();
  void Copy();
  void Paste();
  void SelectAll() { SetSel(0, static_cast<int>(m_title.size())); }

  // ---- MControl ----
  void SetControlTitle(const wchar_t* title) override;
  void SetControlRect(CRect rect) override;
  int SetControlFocus(int focus) override;
  void SetControlEnabled(int enabled) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  int OnControlLButtonDblClk(UINT flags, CPoint pt) override;
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override;
  int OnControlChar(UINT ch, UINT modifier) override;
  void DrawControl(Canvas& canvas, CRect clip) override;

 protected:
  // Tells the parent (wParam and lParam 0).
  virtual void Notify(UINT code) { SendMessageW(code, 0, 0); }

 private:
  struct Snapshot {
    std::wstring text;
    int anchor = 0;
    int caret = 0;
  };
  std::wstring DisplayText() const;
  const TextLayout& Layout();
  void DropLayout();
  CRect IconRect() const;
  CRect ComputedTextRect() const;
  int IndexAt(CPoint pt);
  // Applies an edit made by the user: keeps undo, sends NotifyTextChanged.
  void Commit(std::wstring text, int caret);
  void MoveCaret(int caret, bool extend);
  void ScrollToCaret();
  void PlaceCaret();
  void SetState(int state, int erase);
  std::wstring Filter(std::wstring text) const;
  bool ShiftDown() const;

  std::wstring m_tip;
  bool m_password = false;
  wchar_t m_passwordChar = kPasswordChar;
  bool m_multiLine = false;
  bool m_readOnly = false;
  bool m_numberOnly = false;
  bool m_charMessage = true;
  int m_limit = kDefaultLimit;
  COLORREF m_editBack = kDefaultEditBack;
  int m_state = 0;
  int m_frameBorder = 4;
  const Image* m_icon = nullptr;
  int m_iconFrameWidth = 0;
  int m_iconHeight = 0;
  int m_iconFrames = 0;
  int m_iconState = 0;
  bool m_explicitTextRect = false;
  CRect m_textRect;

  bool m_editing = false;
  bool m_selecting = false;  // a press in the text is extending the selection
  int m_anchor = 0;
  int m_caret = 0;
  CPoint m_scroll;  // text offset inside the text rect
  char16_t m_pendingHigh = 0;
  bool m_hasUndo = false;
  bool m_lastWasUndo = false;
  Snapshot m_undo;
  std::unique_ptr<TextLayout> m_layout;
};

}  // namespace kl::vela
