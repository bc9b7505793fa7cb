// MRichEdit: a multi-line text box with inner padding, built on the self-drawn edit. It keeps
// plain text (no character formats) and offers the text operations the program may ask for.
// A right click opens its context menu:
//   Undo(&U) 101, Redo(&R) 107, -, Cut(&X) 102, Copy(&C) 103, Paste(&V) 104, Clear(&L) 105, -,
//   SelectAll(&A) 106
// Undo and Redo are offered when there is something to undo or redo; Cut and Clear need a
// selection and a writable box, Copy a selection, Paste a writable box.
#pragma once

#include "velaui/controls/MEdit.h"

namespace kl::vela {

class MenuWnd;

class MRichEdit : public MEdit {
 public:
  enum Command : UINT { kUndo = 101, kCut = 102, kCopy = 103, kPaste = 104, kClear = 105, kSelectAll = 106, kRedo = 107 };

  static constexpr ARGB kTextColor = 0xFF141414;
  static constexpr int kLimit = 256;
  static constexpr int kPadding = 5;

  MRichEdit(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);

  const wchar_t* GetClassNameW() const override { return L"MRichEdit"; }

  void SetTextPadding(CRect padding);
  CRect GetTextPadding() const { return m_padding; }
  int GetTextLength() const { return static_cast<int>(GetEditText().size()); }
  int GetLineCount() const;
  // Adds text at the end as the user would (limit, undo, notification).
  void AppendText(const std::wstring& text);
  void SetControlRect(CRect rect) override;
  int OnControlRButtonUp(UINT flags, CPoint pt) override;
  ~MRichEdit() override;

  // Whether a menu command can run now, and running it (nothing when it cannot).
  bool CanRun(UINT command) const;
  void Run(UINT command);
  // The open context menu (null when none).
  MenuWnd* GetContextMenu() const { return m_menu; }

 private:
  class ContextMenu;
  CRect m_padding{kPadding, kPadding, kPadding, kPadding};
  MenuWnd* m_menu = nullptr;
};

}  // namespace kl::vela
