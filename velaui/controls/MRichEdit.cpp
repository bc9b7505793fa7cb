/*
 * Extends MEdit with padding, a command set and a context menu. CanRun decides which commands are
 * possible from selection, undo state, read-only and password flags. Run checks CanRun again
 * before calling the matching edit operation, so the menu and any other caller pass the same gate.
 * The menu and the box point at each other: the menu clears m_menu when its window is destroyed,
 * and the box's destructor detaches and closes an open menu.
 */
#include "velaui/controls/MRichEdit.h"

#include <algorithm>

#include "velaui/core/MenuItem.h"
#include "velaui/core/MenuWnd.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr int kMenuWidth = 160;
constexpr UINT kSeparatorIds = 110;
}  // namespace

MRichEdit::MRichEdit(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MEdit(parent, id, rect, title, visible, enabled) {
  EnableMultiLineMode(true);
  SetLimitText(kLimit);
  SetTextColor(kTextColor);
  // Applies the default 5-pixel padding to the text rect.
  SetTextPadding(m_padding);
}

// The context menu runs the chosen command on its box; the box and the menu forget each other
// when either goes first.
class MRichEdit::ContextMenu : public MenuWnd {
 public:
  explicit ContextMenu(MRichEdit* edit) : MenuWnd(nullptr), m_edit(edit) {}
  void Detach() { m_edit = nullptr; }
  LRESULT OnMessage(UINT id, UINT code, UINT wParam, LPARAM lParam) override {
    // Menu item ids are the command ids, so a click goes straight to Run, which re-checks CanRun
    // at click time.
    if (code == NotifyClick && m_edit) m_edit->Run(id);
    return MenuWnd::OnMessage(id, code, wParam, lParam);
  }
  int PostNcDestroy() override {
    // Clearing the owner's pointer lets the next right click open a new menu.
    if (m_edit) m_edit->m_menu = nullptr;
    return MenuWnd::PostNcDestroy();
  }

 private:
  MRichEdit* m_edit;
};

MRichEdit::~MRichEdit() {
  if (m_menu) {
    // Detaching first keeps the closing menu from writing into the box that is being destroyed.
    static_cast<ContextMenu*>(m_menu)->Detach();
    m_menu->CloseWindow();
  }
}

bool MRichEdit::CanRun(UINT command) const {
  const bool selection = GetSelStart() != GetSelEnd();
  switch (command) {
    // Undo and Redo both call Undo(). LastWasUndo decides which one is offered: right after an
    // undo only Redo is enabled.
    case kUndo: return CanUndo() && !LastWasUndo() && !IsReadOnly();
    case kRedo: return CanUndo() && LastWasUndo() && !IsReadOnly();
    case kCut:
    case kClear: return selection && !IsReadOnly();
    // Copy is allowed in a read-only box but refused in password mode.
    case kCopy: return selection && !IsPassWordMode();
    case kPaste: return !IsReadOnly();
    case kSelectAll: return true;
    default: return false;
  }
}

void MRichEdit::Run(UINT command) {
  if (!CanRun(command)) return;
  switch (command) {
    case kUndo:
    case kRedo: Undo(); break;
    case kCut: Cut(); break;
    case kCopy: Copy(); break;
    case kPaste: Paste(); break;
    case kClear: ReplaceSel(L""); break;
    case kSelectAll: SelectAll(); break;
    default: break;
  }
}

int MRichEdit::OnControlRButtonUp(UINT, CPoint pt) {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  // Only one menu at a time, and only for clicks inside the box.
  if (!m_rect.PtInRect(pt) || !m_manager || !ws || m_menu) return 0;
  auto* menu = new ContextMenu(this);
  const CRect window = ws->GetWindowBounds(m_manager->GetPaintWnd());
  // The click point is offset by the window bounds' top-left to place the menu.
  if (!menu->Create(m_manager->GetPaintWnd(), CPoint(window.left + pt.x, window.top + pt.y), 0, L"", 0, kMenuWidth)) {
    delete menu;
    return 0;
  }
  static const struct {
    UINT id;
    const wchar_t* text;
  } kItems[] = {{kUndo, L"Undo(&U)"}, {kRedo, L"Redo(&R)"},  {0, nullptr},           {kCut, L"Cut(&X)"},           {kCopy, L"Copy(&C)"},
                {kPaste, L"Paste(&V)"}, {kClear, L"Clear(&L)"}, {0, nullptr}, {kSelectAll, L"SelectAll(&A)"}};
  // Separators get ids 110, 111, which stay clear of the command ids 101 .. 107.
  UINT separator = kSeparatorIds;
  for (const auto& item : kItems) {
    if (!item.text) {
      menu->AddSeparator(separator++);
      continue;
    }
    // Items are greyed by CanRun at the moment the menu opens; their state is not refreshed while
    // the menu stays open.
    if (MenuItem* added = menu->AddMenu(item.text, item.id); added && !CanRun(item.id)) added->SetEnabled(0);
  }
  m_menu = menu;
  menu->ShowWindow(SW_SHOW);
  return 1;
}

void MRichEdit::SetTextPadding(CRect padding) {
  m_padding = padding;
  // The text rect is the control rect shrunk by the padding: rect (0,0,200,100) with padding 5
  // gives (5,5,195,95).
  SetTextRect(CRect(m_rect.left + padding.left, m_rect.top + padding.top, m_rect.right - padding.right, m_rect.bottom - padding.bottom));
}

void MRichEdit::SetControlRect(CRect rect) {
  MEdit::SetControlRect(rect);
  // The base call comes first, so the padding is applied to the new m_rect.
  SetTextPadding(m_padding);
}

int MRichEdit::GetLineCount() const {
  const std::wstring text = GetEditText();
  // Counts newlines plus one: empty text gives 1, and a trailing newline adds an empty last line.
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), L'\n'));
}

void MRichEdit::AppendText(const std::wstring& text) {
  const int end = GetTextLength();
  // Collapsing the selection to the end turns ReplaceSel into an insert there; any selection the
  // user had is lost.
  SetSel(end, end);
  ReplaceSel(text);
}

}  // namespace kl::vela
