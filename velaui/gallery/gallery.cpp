// velaui-gallery: a frameless, skinned dialog that shows the library's pieces (pictures, areas, an
// animation, a menu, a combo drop-down, a balloon, a tooltip, a drop shadow and a modal child with
// a shadow), for looking at them and for the
// end-to-end tests, which drive it with real input and read what it reports on stdout:
//
//   ready <x> <y> <w> <h>            the main window is shown (screen rect)
//   button <id> <x> <y> <w> <h>       where a button is (screen rect), printed after "ready"
//   click <id>                        a button was clicked
//   modal-open <x> <y> <w> <h>       the modal child is shown; its OK and Cancel follow as buttons
//   modal <result>                    ShowModal returned
//   menu-open <x> <y> <w> <h>        the menu window is shown
//   menu <id>                         a menu item was chosen
//   menu-closed                       the menu window is gone
//   combo-open <x> <y> <w> <h>       the combo's drop-down is shown
//   combo <index>                     a row of the drop-down was chosen
//   combo-closed                      the drop-down is gone
//
// The text page (--page text) shows the text controls and reports:
//   edit <id> <x> <y> <w> <h>         where an edit field is (screen rect), printed after "ready"
//   text <id> <utf-8 text>            a field's text changed
//   drop <path>                       a file was dropped on the window (one line per file)
//   drop-text <utf-8 text>            text was dropped
// and the text area that can be dragged onto the window as "button 207 <x> <y> <w> <h>".
//
// Options: --screenshot <png> writes the off-screen render and exits; --render <png> writes it
// and stays; --still keeps the animation still; --exit-after <ms> ends the program;
// --page <name> shows another page instead: text (the text controls), keyboard (the keyboard
// family; see KeyboardPage.h for its reports), buttons | lists | sliders (the standard controls,
// see below).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "base/Encoding.h"
#include "platform/Paths.h"
#include "platform/x11/X11WindowSystem.h"
#include "velaui/controls/CLogonEdit.h"
#include "velaui/controls/CTextArea.h"
#include "velaui/controls/MEdit.h"
#include "velaui/controls/MEditEx.h"
#include "velaui/controls/MRichEdit.h"
#include "velaui/controls/MText.h"
#include "velaui/controls/CCheckButton.h"
#include "velaui/controls/CColorButton.h"
#include "velaui/controls/CColorCombo.h"
#include "velaui/controls/CColorPalette.h"
#include "velaui/controls/CColorSelect.h"
#include "velaui/controls/CHelpButton.h"
#include "velaui/controls/CIconButton.h"
#include "velaui/controls/CImageButton.h"
#include "velaui/controls/CRadioButton.h"
#include "velaui/controls/CSwitchButton.h"
#include "velaui/controls/CTextButton.h"
#include "velaui/controls/CTimerButton.h"
#include "velaui/controls/CirclePalette.h"
#include "velaui/controls/DListBox.h"
#include "velaui/controls/DownloadButton.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/controls/MListBox.h"
#include "velaui/controls/MPanel.h"
#include "velaui/controls/MProgress.h"
#include "velaui/controls/MSlider.h"
#include "velaui/controls/MSpinButton.h"
#include "velaui/controls/MTabCtrl.h"
#include "velaui/controls/UpgradeButton.h"
#include "velaui/core/CArea.h"
#include "velaui/core/CComboBoxWnd.h"
#include "velaui/core/CGifPicture.h"
#include "velaui/core/CPhotoFrame.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/MPicture.h"
#include "velaui/core/MRender.h"
#include "velaui/core/Manager.h"
#include "velaui/core/MShadow.h"
#include "velaui/core/MenuItem.h"
#include "velaui/core/MenuWnd.h"
#include "velaui/core/Notify.h"
#include "velaui/gallery/KeyboardPage.h"

using namespace kl;
using namespace kl::vela;

namespace {

// Each report goes out as one line and is flushed at once, so a test reading stdout through a pipe
// sees it as soon as it is printed rather than when the buffer fills.
void Report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Formats a rect as left, top, width and height separated by spaces; for example CRect(20, 76,
// 940, 384) gives "20 76 920 308". Every rect in the reports is printed this way.
std::string RectText(const CRect& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.Width()) + " " + std::to_string(r.Height());
}

// A line of text; the gallery's own small label (the library's text controls come later).
class Label : public MControlFont {
 public:
  // The base gets fixed arguments; size, colour and the horizontal alignment are set on its fields
  // afterwards, and AlignmentFormat reads m_hAlign when the label is drawn.
  Label(MObject* parent, UINT id, CRect rect, const wchar_t* text, int size, ARGB color, int align = 0)
      : MControlFont(parent, id, rect, text, 1, 1, 0) {
    m_fontSize = size;
    m_textColor = color;
    m_hAlign = align;
  }
  // The clip is the part of the label's rect inside the damaged area, so a long title never paints
  // over its neighbours; it is drawn on one line and ends in an ellipsis when cut. Restore drops
  // the clip again so that later controls draw unclipped.
  void DrawControl(Canvas& canvas, CRect clip) override {
    canvas.Save();
    canvas.ClipRect(CRect::Intersect(m_rect, clip));
    canvas.DrawText(m_title, m_rect, GetFont(), m_textColor, AlignmentFormat() | DT_SINGLELINE | DT_END_ELLIPSIS);
    canvas.Restore();
  }
};

// A skinned push button: the state strip as a frame picture and a centred title.
class Button : public CPhotoFrame {
 public:
  Button(MObject* parent, UINT id, CRect rect, const wchar_t* title) : CPhotoFrame(parent, id, rect, 1, 1) { m_title = title; }
  // The state is read before the base handler runs, because that handler may change it. A click
  // goes out only when the press started on this button (state 2) and the release lands inside its
  // rect, so pressing, dragging off and releasing outside gives no click.
  int OnControlLButtonUp(UINT flags, CPoint pt) override {
    const bool pressed = GetState() == 2;
    CPhotoFrame::OnControlLButtonUp(flags, pt);
    if (pressed && m_rect.PtInRect(pt)) SendMessageW(NotifyClick, 0, 0);
    return 1;
  }
  // The frame picture is drawn first and the title over it. In the pressed state (2) the title
  // moves down and right by one pixel, and a disabled button draws it in grey.
  void DrawControl(Canvas& canvas, CRect clip) override {
    CPhotoFrame::DrawControl(canvas, clip);
    canvas.Save();
    canvas.ClipRect(CRect::Intersect(m_rect, clip));
    CRect text = m_rect;
    if (GetState() == 2) text.OffsetRect(1, 1);
    canvas.DrawText(m_title, text, GetFont(), m_enabled ? 0xFFFFFFFF : 0xFF808080, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    canvas.Restore();
  }
};

// The strip holds four states. A non-zero border draws it as a frame with corners of that width; 0
// stretches it, as the close and minimise icons do. Across this file the second argument of
// AddControl is 0 for backgrounds and 1 for the controls drawn over them.
Button* AddButton(MDialog& dlg, UINT id, CRect rect, const wchar_t* title, const wchar_t* strip = L"btn_apply.png", int border = 8) {
  auto* b = new Button(&dlg, id, rect, title);
  dlg.GetPaintManager().AddControl(b, 1);
  b->SetImage(strip, 4);
  b->SetShowMode(border ? SHOW_MODE_FRAME : SHOW_MODE_STRETCH, border);
  return b;
}

// Ids that have no control on the current window print nothing. The rect is turned from client to
// screen coordinates before it is printed.
void ReportButton(MDialog& dlg, UINT id) {
  if (MControl* c = dlg.GetControl(id)) Report("button " + std::to_string(id) + " " + RectText(dlg.ClientToScreen(c->GetRect())));
}

// Seven effect names, shared by the gallery's combo button and the lists page's MComboBox. A
// chosen row's index is an index into this array.
const wchar_t* const kEffects[] = {L"Wave", L"Breathing", L"Ripple", L"Static", L"Spectrum", L"Reactive", L"Rainbow"};

// The gallery's stand-in for a combo box (the library's own comes with the list controls): a
// button that opens the drop-down under itself and shows the chosen row as its title.
class ComboButton : public Button {
 public:
  // The dialog reference is kept for screen coordinates and for the parent handle of the
  // drop-down. SetChoice(0) gives the button its first title.
  ComboButton(MDialog& dlg, UINT id, CRect rect) : Button(&dlg, id, rect, L""), m_dlg(dlg) { SetChoice(0); }

  // The drop rect comes from the button's screen rect, the number of rows and the work area around
  // the button's centre. Assigning a new object to m_drop frees the one from the last opening. If
  // Create fails nothing is shown or reported. Only row 0 is tagged "default", and the current
  // choice is selected before the window is shown.
  void Open() {
    const int count = static_cast<int>(std::size(kEffects));
    platform::WindowSystem* ws = platform::GetWindowSystem();
    const CRect combo = m_dlg.ClientToScreen(m_rect);
    // The last drop-down has closed by now (a press outside closes it): its object can go.
    m_drop = std::make_unique<CComboBoxWnd>(this);
    if (!m_drop->Create(m_dlg.GetSafeHwnd(), CComboBoxWnd::GetDropRect(combo, count, ws->GetWorkArea(combo.CenterPoint())))) return;
    for (int i = 0; i < count; ++i) m_drop->AddItem(kEffects[i], i, i == 0 ? L"default" : L"");
    m_drop->SetCurSel(m_choice);
    m_drop->ShowWindow(SW_SHOW);
    Report("combo-open " + RectText(m_drop->GetWindowRect()));
  }

  // The drop-down tells this button about a choice with NotifyClick, kChoiceMark in lParam and the
  // row in wParam. Choosing row 2 sets the title to "Effect: Ripple ▾" and prints "combo 2". Any
  // other code is ignored here.
  LRESULT OnMessage(UINT, UINT code, UINT wParam, LPARAM lParam) override {
    if (code == NotifyClick && lParam == CComboBoxList::kChoiceMark) {
      SetChoice(static_cast<int>(wParam));
      Report("combo " + std::to_string(wParam));
    } else if (code == NotifyDropClosed) {
      Report("combo-closed");
    }
    return 0;
  }

 private:
  // No range check is made: index must lie in 0..6. It is called only with 0 and with rows of the
  // drop-down, which Open fills from the same array.
  void SetChoice(int index) {
    m_choice = index;
    SetTitle((std::wstring(L"Effect: ") + kEffects[index] + L"  \u25BE").c_str());
  }

  // A reference to the owning dialog, which therefore has to outlive the button.
  MDialog& m_dlg;
  std::unique_ptr<CComboBoxWnd> m_drop;
  int m_choice = 0;
};

// A card with a dialog's drop shadow under it, drawn by the shadow's own painter: a real shadow
// window needs a compositing manager to be seen, this shows the same picture anywhere. The card
// takes the control's rect less the shadow's reach (sharpness 6, offset 5, 5).
class ShadowCard : public MControlFont {
 public:
  ShadowCard(MObject* parent, UINT id, CRect rect, const wchar_t* title) : MControlFont(parent, id, rect, title, 1, 1, 0) {}
  // The shadow is painted into a canvas of the control's own size, with the card moved into that
  // canvas's coordinates. The canvas is then painted at the control's top-left, and the card and
  // its title go on top. A new canvas is made for each paint.
  void DrawControl(Canvas& canvas, CRect clip) override {
    constexpr int kSharpness = 6;
    // The card leaves one pixel at the top and left and eleven at the right and bottom for the
    // shadow. With the rect (300, 540, 452, 592) the card is (301, 541, 441, 581).
    const CRect card(m_rect.left + 1, m_rect.top + 1, m_rect.right - 11, m_rect.bottom - 11);
    Canvas shadow(m_rect.Width(), m_rect.Height());
    CRect inShadow = card;
    // This gives the card's position inside the shadow canvas, whose origin is the control's
    // top-left corner.
    inShadow.OffsetRect(-m_rect.left, -m_rect.top);
    MShadow::PaintSoftShadow(shadow, inShadow, 150, kSharpness, 0);
    canvas.Save();
    canvas.ClipRect(CRect::Intersect(m_rect, clip));
    // The shadow surface is placed at the control's left and top, so its origin matches the offset
    // made above.
    cairo_set_source_surface(canvas.Cr(), shadow.Surface(), m_rect.left, m_rect.top);
    cairo_paint(canvas.Cr());
    canvas.FillRect(card, 0xFF2B3240);
    canvas.DrawText(m_title, card, GetFont(), 0xFFE8ECF0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    canvas.Restore();
  }
};


// ---- pages of the standard controls (--page buttons | lists | sliders) ----
//
// Each page reports, after "ready", where its controls are ("control <id> <x> <y> <w> <h>",
// screen), and every notification a control sends ("notify <id> <code> <wParam> <lParam>").

// A tinted frame behind a group of controls, like the panels of the program's pages.
void AddFrame(MDialog& dlg, UINT id, CRect rect) {
  // The frame goes in layer 0, so it is drawn behind the controls placed on it. It is filled with
  // a dark colour and given a one-pixel border.
  auto* frame = new CArea(&dlg, id, rect, 1, 1);
  dlg.GetPaintManager().AddControl(frame, 0);
  frame->SetTransparent(0, 0, MakeColorRef(0x1C, 0x20, 0x27));
  frame->SetFrame(1, 0xFF343B47);
}

// The title label takes id + 1, which is why the page builders step their section ids by two (90,
// 92, 94 and so on). Both ids stay under 100, so ReportPageControls leaves them out. The title is
// a 22-pixel row, inset 14 pixels at the top of the frame.
void AddSection(MDialog& dlg, UINT id, CRect rect, const wchar_t* title) {
  AddFrame(dlg, id, rect);
  dlg.GetPaintManager().AddControl(new Label(&dlg, id + 1, CRect(rect.left + 14, rect.top + 8, rect.right - 14, rect.top + 30), title, 13, 0xFF9AA3AE), 1);
}

// Puts the control in layer 1 and hands back the same pointer, typed as T, so the caller can go on
// setting it up.
template <class T>
T* Put(MDialog& dlg, T* control) {
  dlg.GetPaintManager().AddControl(control, 1);
  return control;
}

// Section frames and titles use ids below 100, and the controls use ids from 101, so that only the
// controls show up in the "control" reports. Widths that reach the right edge are worked out from
// client.right.
void BuildButtonsPage(MDialog& dlg, CRect client) {
  AddSection(dlg, 90, CRect(20, 76, client.right - 20, 206), L"Push buttons");
  auto* apply = Put(dlg, new MButton(&dlg, 101, CRect(36, 110, 156, 148), L"Apply", 1, 1));
  apply->SetImage(L"btn_apply.png", 4);
  apply->SetFrameSize(8);
  auto* off = Put(dlg, new MButton(&dlg, 102, CRect(166, 110, 286, 148), L"Disabled", 1, 0));
  off->SetImage(L"btn_apply.png", 4);
  off->SetFrameSize(8);
  const wchar_t* icons[] = {L"imgbtn_add.png", L"imgbtn_del.png", L"imgbtn_edit.png", L"imgbtn_import.png"};
  const wchar_t* tips[] = {L"Add a profile", L"Delete the profile", L"Rename the profile", L"Import a profile"};
  // Four icon buttons, 32 pixels wide and 40 apart, with ids 103 to 106. Each tip comes from the
  // same index as its icon.
  for (UINT i = 0; i < 4; ++i) {
    auto* icon = Put(dlg, new CImageButton(&dlg, 103 + i, CRect(306 + i * 40, 113, 338 + i * 40, 145), tips[i], 1, 1));
    icon->SetImage(icons[i], 4);
    icon->SetBalloonMode(BALLOON_RIGHT);
  }
  auto* text = Put(dlg, new CTextButton(&dlg, 107, CRect(476, 110, 636, 148), L"Forgot the password?", 1, 1));
  text->SetAlignment(1, 4);
  auto* upgrade = Put(dlg, new UpgradeButton(&dlg, 108, CRect(646, 110, 766, 148), L"Update", 1, 1));
  upgrade->SetImage(L"btn_apply.png", 4);
  upgrade->SetUpgradeStatus(1);
  auto* download = Put(dlg, new DownloadButton(&dlg, 109, CRect(776, 110, client.right - 36, 148), L"Download", 1, 1));
  download->SetImage(L"btn_download.png", 2);
  download->SetDownloadProgress(60);
  auto* timer = Put(dlg, new CTimerButton(&dlg, 110, CRect(36, 156, 196, 194), L"Reconnect", 1, 1));
  timer->SetImage(L"btn_apply.png", 4);
  timer->SetRun(1);
  auto* help = Put(dlg, new CHelpButton(&dlg, 111, CRect(206, 165, 226, 185), L"The countdown clicks the button by itself", 1, 1));
  help->SetImage(L"img_help.png", 1);

  AddSection(dlg, 92, CRect(20, 216, client.right - 20, 326), L"Choices");
  const wchar_t* checks[] = {L"Lock the Windows key", L"Start with the system", L"Sleep after 10 minutes"};
  for (UINT i = 0; i < 3; ++i) {
    // The three boxes sit 24 pixels apart (tops at 248, 272 and 296). The last argument is 0 only
    // for the third box, and only the second box starts checked.
    auto* box = Put(dlg, new CCheckButton(&dlg, 121 + i, CRect(36, 248 + static_cast<int>(i) * 24, 276, 270 + static_cast<int>(i) * 24), checks[i], 1, i != 2));
    box->SetImage(L"btn_checkbox.png", 8);
    if (i == 1) box->SetCheck(1);
  }
  const wchar_t* links[] = {L"USB cable", L"2.4 GHz receiver", L"Bluetooth"};
  for (UINT i = 0; i < 3; ++i) {
    // All three radios share the group name "link", and the first one starts checked.
    auto* radio = Put(dlg, new CRadioButton(&dlg, 131 + i, CRect(316, 248 + static_cast<int>(i) * 24, 556, 270 + static_cast<int>(i) * 24), links[i], 1, 1));
    radio->SetImage(L"btn_radiobox.png", 8);
    radio->SetGroupName(L"link");
    if (i == 0) radio->SetCheck(1);
  }
  const wchar_t* switches[] = {L"Game mode", L"Light sync"};
  for (UINT i = 0; i < 2; ++i) {
    // The switches sit 32 pixels apart, each with a label at its right. The label ids 143 and 144
    // are at least 100, so the labels are reported as controls too.
    const int y = 248 + static_cast<int>(i) * 32;
    auto* sw = Put(dlg, new CSwitchButton(&dlg, 141 + i, CRect(596, y, 640, y + 24), 1, 1));
    sw->SetImage(L"img_switch_on.png", L"img_switch_off.png", 4);
    sw->SetCheck(i == 0);
    Put(dlg, new Label(&dlg, 143 + i, CRect(652, y, 852, y + 24), switches[i], 14, 0xFFE8ECF0));
  }

  AddSection(dlg, 94, CRect(20, 336, 470, 490), L"Colours");
  // The swatches are children of this panel, not of the dialog, but their rects use dialog
  // coordinates: the first starts at x = 36, the same as the panel. Eight swatches, 36 wide and 44
  // apart, end at 380, inside the panel's 440.
  auto* swatches = Put(dlg, new MPanel(&dlg, 150, CRect(36, 370, 440, 410), 1));
  const COLORREF colours[] = {0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF};
  for (UINT i = 0; i < 8; ++i) {
    auto* c = new CColorButton(swatches, 151 + i, CRect(36 + static_cast<int>(i) * 44, 372, 72 + static_cast<int>(i) * 44, 408), 1, 1);
    swatches->AddControl(c);
    c->SetColor(colours[i]);
    c->SetGroupName(L"swatch");
    if (i == 3) c->SetCheck(1);
  }
  // Bordered swatches straight on the dialog: a group of the window's own controls.
  for (UINT i = 0; i < 4; ++i) {
    auto* c = Put(dlg, new CColorButton(&dlg, 170 + i, CRect(36 + static_cast<int>(i) * 60, 426, 84 + static_cast<int>(i) * 60, 474), 1, 1));
    // The index i * 2 + 1 picks the colours 1, 3, 5 and 7 of the array above.
    c->SetColor(colours[i * 2 + 1]);
    c->SetVisibleBorder(true);
    c->SetGroupName(L"bordered");
  }
  AddSection(dlg, 98, CRect(20, 500, client.right - 20, 600), L"Downloads");
  // The four buttons show the bar empty, part full and full; they are 226 pixels apart, with ids
  // 175 to 178.
  const int progress[] = {0, 35, 70, 100};
  for (UINT i = 0; i < 4; ++i) {
    const int x = 36 + static_cast<int>(i) * 226;
    auto* b = Put(dlg, new DownloadButton(&dlg, 175 + i, CRect(x, 536, x + 200, 574), L"Firmware 1.2", 1, 1));
    b->SetImage(L"btn_download.png", 2);
    b->SetDownloadProgress(progress[i]);
  }
  AddSection(dlg, 96, CRect(480, 336, client.right - 20, 490), L"Icon buttons");
  const wchar_t* names[] = {L"Home", L"Keys", L"Macros", L"Lights"};
  for (UINT i = 0; i < 4; ++i) {
    const int x = 500 + static_cast<int>(i) * 104;
    // The icon buttons are 92 pixels square and 104 apart, in the group "pages"; the first one is
    // checked through SetControlCheck.
    auto* b = Put(dlg, new CIconButton(&dlg, 161 + i, CRect(x, 370, x + 92, 462), names[i], 1, 1));
    b->SetImage(L"img_iconbtn.png", 4);
    b->SetGroupName(L"pages");
    if (i == 0) b->SetControlCheck(1);
  }
}

// Eight profile names for the DListBox; each item's data is its index.
const wchar_t* const kProfiles[] = {L"Office", L"Gaming", L"Streaming", L"Travel", L"Night", L"Demo", L"Typing", L"Spare"};

void BuildListsPage(MDialog& dlg, CRect client) {
  AddSection(dlg, 90, CRect(20, 76, 300, 330), L"Profiles (DListBox)");
  // SetCurSel(1) below selects "Gaming". The rename button (205) opens this list's in-place edit
  // through OnPageMessage.
  auto* profiles = Put(dlg, new DListBox(&dlg, 201, CRect(28, 108, 292, 322), 1, 1));
  profiles->SetImage(L"img_list_icon.png", 2);
  profiles->SetEditImage(L"img_list_edit.png", 4);
  profiles->EnableShowEdit(1);
  for (size_t i = 0; i < std::size(kProfiles); ++i) profiles->AddString(kProfiles[i], static_cast<long>(i), 0);
  profiles->SetCurSel(1);
  AddSection(dlg, 92, CRect(310, 76, 590, 330), L"Macros (MListBox)");
  auto* macros = Put(dlg, new MListBox(&dlg, 202, CRect(318, 108, 582, 322), 1, 1));
  macros->EnableShowEdit(1);
  for (const wchar_t* name : {L"Copy and paste", L"Open the browser", L"Burst fire", L"Volume sweep"}) macros->AddItem(name, 0);

  AddSection(dlg, 94, CRect(600, 76, client.right - 20, 330), L"Combo boxes");
  auto* combo = Put(dlg, new MComboBox(&dlg, 203, CRect(616, 110, client.right - 36, 148), 1, 1));
  combo->SetImage(L"img_combobox.png", 4);
  // Each item's data is its index in kEffects. Only the first item gets the "default" tag; the
  // rest pass nullptr here, where ComboButton passes an empty string.
  for (size_t i = 0; i < std::size(kEffects); ++i) combo->AddItem(kEffects[i], static_cast<long>(i), i == 0 ? L"default" : nullptr);
  combo->SetCurSel(0);
  auto* colour = Put(dlg, new CColorCombo(&dlg, 204, CRect(616, 160, client.right - 36, 198), 1, 1));
  colour->SetImage(L"img_combobox.png", 4);
  colour->SetAreaColor(0xFF10A8FD);
  auto* rename = Put(dlg, new MButton(&dlg, 205, CRect(616, 276, 786, 314), L"Rename profile", 1, 1));
  rename->SetImage(L"btn_apply.png", 4);
  rename->SetFrameSize(8);

  AddFrame(dlg, 96, CRect(20, 340, client.right - 20, 600));
  // The frame with id 96 is added first, so it lies behind the tab control. The tab strip is 56
  // pixels high and each tab is 90 wide.
  auto* tabs = Put(dlg, new MTabCtrl(&dlg, 210, CRect(28, 344, client.right - 28, 592), 1, 1));
  tabs->SetTabCtrlHeight(56);
  tabs->SetItemWidth(90, 0, 0);
  const wchar_t* tabIcons[] = {L"icon/tab_home.png", L"icon/tab_customkey.png", L"icon/tab_macro.png", L"icon/tab_light.png"};
  const wchar_t* tabTitles[] = {L"Home", L"Key assignment", L"Macros", L"Lighting"};
  for (UINT i = 0; i < 4; ++i) {
    // The cast assumes that CreatePanel returns an MPanel for "MTabLayout". Each page starts at y
    // = 404, under the strip, which ends at 344 + 56 = 400. Page ids run 220 to 223, their labels
    // 230 to 233 and 240 to 243, and the tab ids 250 to 253.
    auto* page = static_cast<MPanel*>(tabs->CreatePanel(L"MTabLayout", 220 + i, CRect(28, 404, client.right - 28, 592)));
    page->AddControl(new Label(page, 230 + i, CRect(48, 420, client.right - 48, 450), tabTitles[i], 18, 0xFFE8ECF0));
    page->AddControl(new Label(page, 240 + i, CRect(48, 452, client.right - 48, 476),
                               L"The page of this tab; the other pages are hidden while it shows.", 13, 0xFF9AA3AE));
    tabs->InsertItem(250 + i, tabTitles[i], tabIcons[i], page, 3, 110);
  }
  tabs->SetSeparatorImage(L"img_tab_sep.png");
  // The first tab is selected only after all four have been inserted.
  tabs->SetSelectItem(0);
}

void BuildSlidersPage(MDialog& dlg, CRect client) {
  AddSection(dlg, 90, CRect(20, 76, 360, 330), L"Sliders, progress and spin box");
  const wchar_t* channels[] = {L"R", L"G", L"B"};
  const int values[] = {16, 168, 253};
  for (UINT i = 0; i < 3; ++i) {
    // Three rows 40 pixels apart, one for each of R, G and B. Each slider runs from 0 to 255,
    // starts at 16, 168 or 253, and shows no text.
    const int y = 104 + static_cast<int>(i) * 40;
    Put(dlg, new Label(&dlg, 300 + i, CRect(36, y + 8, 56, y + 30), channels[i], 14, 0xFF9AA3AE));
    auto* slider = Put(dlg, new MSlider(&dlg, 301 + i * 2, CRect(56, y, 347, y + 36), 1, 1));
    slider->SetImage(L"img_slider_back.png", 1);
    slider->SetThumbImage(L"img_thumb.png");
    slider->SetMaxProgress(255);
    slider->SetShowText(0);
    slider->SetProgress(values[i]);
  }
  // Three kinds of bar: a background with a foreground picture (60), a two-state strip (35) and a
  // bar that shows its value as text (80).
  auto* framed = Put(dlg, new MProgress(&dlg, 310, CRect(36, 234, 344, 248), 1, 1));
  framed->SetBackGroundImage(L"img_progress_bk.png");
  framed->SetForeGroundImage(L"img_progress_fg.png");
  framed->SetProgress(60);
  auto* strip = Put(dlg, new MProgress(&dlg, 311, CRect(36, 256, 240, 276), 1, 1));
  strip->SetImage(L"img_progress.png", 2);
  strip->SetProgress(35);
  auto* line = Put(dlg, new MProgress(&dlg, 312, CRect(250, 252, 344, 276), 1, 1));
  line->EnableShowText(1);
  line->SetProgress(80);
  auto* spin = Put(dlg, new MSpinButton(&dlg, 313, CRect(36, 286, 136, 318), 1, 1));
  spin->SetImage(L"img_edit.png", 4);
  spin->SetTextColor(0xFFE8ECF0);
  spin->SetCurValue(50);
  Put(dlg, new Label(&dlg, 314, CRect(146, 290, 344, 316), L"Sleep after (minutes)", 13, 0xFF9AA3AE));

  AddSection(dlg, 92, CRect(370, 76, 600, 330), L"Colour wheel");
  auto* wheel = Put(dlg, new CirclePalette(&dlg, 320, CRect(415, 110, 555, 250), 1, 1));
  wheel->SetImage(L"img_circlepalette.png", 1);
  // The swatch starts with the wheel's current colour; after that, OnPageMessage copies each
  // NotifyColor from the wheel into it.
  auto* chosen = Put(dlg, new CColorButton(&dlg, 321, CRect(415, 270, 555, 300), 1, 1));
  chosen->SetVisibleBorder(true);
  chosen->SetColor(wheel->GetSelectColor());

  AddSection(dlg, 94, CRect(610, 76, client.right - 20, 330), L"Scrolling panel");
  // Twelve rows 46 pixels apart reach y = 110 + 11 * 46 + 38 = 644, far below the panel's bottom
  // at 318, so the panel holds more than it shows. The rows use dialog coordinates, as the panel's
  // own rect does.
  auto* panel = Put(dlg, new MPanel(&dlg, 330, CRect(626, 108, client.right - 36, 318), 1));
  for (UINT i = 0; i < 12; ++i) {
    const int y = 110 + static_cast<int>(i) * 46;
    auto* b = new MButton(panel, 331 + i, CRect(636, y, client.right - 56, y + 38), (L"Profile slot " + std::to_wstring(i + 1)).c_str(), 1, 1);
    panel->AddControl(b);
    b->SetImage(L"btn_apply.png", 4);
    b->SetFrameSize(8);
  }

  AddSection(dlg, 96, CRect(20, 340, client.right - 20, 600), L"Colour picker and swatches");
  Put(dlg, new CColorPalette(&dlg, 350, CRect(36, 372, 520, 592), 1, 1));
  auto* select = Put(dlg, new CColorSelect(&dlg, 360, CRect(560, 372, client.right - 36, 400), 1, 1));
  select->SetColorIndex(2);
}

// Where the page's controls are, for the end-to-end tests.
void ReportPageControls(MDialog& dlg) {
  // A std::function is used so that the lambda can call itself. The walk is depth first: the
  // children of panels and tab pages are reported too, and the walk goes down even through parents
  // whose ids are below 100 and are not printed themselves.
  std::function<void(const std::vector<MControl*>&)> walk = [&](const std::vector<MControl*>& list) {
    for (MControl* c : list) {
      if (c->GetControlID() >= 100) Report("control " + std::to_string(c->GetControlID()) + " " + RectText(dlg.ClientToScreen(c->GetRect())));
      walk(c->GetControls());
    }
  };
  walk(dlg.GetControls());
}

// A page's own reactions: the rename button edits the selected profile, the wheel's colour shows
// in the swatch under it.
void OnPageMessage(MDialog& dlg, UINT id, UINT code, LPARAM lParam) {
  // These ids exist only on the lists page (205, 201) and the sliders page (320, 321). The
  // dynamic_cast makes the call do nothing when the control is missing or of another class. The
  // wheel's colour arrives in lParam.
  if (id == 205 && code == NotifyClick)
    if (auto* list = dynamic_cast<DListBox*>(dlg.GetControl(201))) list->ShowEdit();
  if (id == 320 && code == NotifyColor)
    if (auto* chosen = dynamic_cast<CColorButton*>(dlg.GetControl(321))) chosen->SetColor(static_cast<COLORREF>(lParam));
}

class ConfirmDialog : public MDialog {
 public:
  // The dialog is layered and asks for a shadow. Its background is a frame picture with 30-pixel
  // corners. OK and Cancel, 110 and 100 pixels wide with a 10-pixel gap, sit 20 pixels above the
  // bottom right corner.
  void InitUI(CRect client) override {
    SetLayeredWindow(1);  // the rounded corners of the frame picture are see-through
    CreateShadow(1);      // seen where a compositing manager runs
    LoadBKImage(L"bk_prompt.png");
    SetBackMode(BACK_MODE_FRAME, 30);
    GetPaintManager().AddControl(new Label(this, 10, CRect(24, 20, client.right - 24, 50), L"Apply the new lighting?", 18, 0xFFFFFFFF), 1);
    GetPaintManager().AddControl(
        new Label(this, 11, CRect(24, 54, client.right - 24, 80), L"The keyboard stores it in its current profile.", 14, 0xFF9AA3AE), 1);
    AddButton(*this, IDOK, CRect(client.right - 244, client.bottom - 58, client.right - 134, client.bottom - 20), L"OK");
    AddButton(*this, IDCANCEL, CRect(client.right - 124, client.bottom - 58, client.right - 24, client.bottom - 20), L"Cancel");
  }
  // OK and Cancel end the modal loop through DoOK and DoCancel; OpenModal then reads the result
  // from ShowModal.
  LRESULT OnMessage(UINT id, UINT code, UINT, LPARAM) override {
    if (code != NotifyClick) return 0;
    if (id == IDOK) DoOK();
    if (id == IDCANCEL) DoCancel();
    return 0;
  }
};

class GalleryMenu : public MenuWnd {
 public:
  using MenuWnd::MenuWnd;
  // "menu-closed" is reported from the window's last destroy step, after which the base class
  // finishes its own clean-up.
  int PostNcDestroy() override {
    Report("menu-closed");
    return MenuWnd::PostNcDestroy();
  }
};

// Passed to the menu in Create. OnWindowMessage takes this message as the menu's choice and prints
// its lParam as the item id.
constexpr UINT kMenuMessage = WM_USER + 200;

class GalleryDialog : public MDialog {
 public:
  // main sets still and page before Create. A non-empty page switches both InitUI and OnMessage to
  // the standard-control pages.
  bool still = false;
  std::string page;  // a page of the standard controls instead of the gallery's own content

  void OnEscape() override {}  // a main window: only its close button ends it

  // The caption, logo, title, close button (41) and minimise button (42) are built on every page.
  // A standard page returns right after them, so m_status and m_combo stay null there; OnMessage
  // returns before it reaches them whenever page is set.
  void InitUI(CRect client) override {
    PaintManager& pm = GetPaintManager();
    LoadBKImage(L"main_bkg.png");
    auto* caption = new MPicture(this, 2, CRect(0, 0, client.right, 60), 1, 1);
    pm.AddControl(caption, 0);
    caption->SetImage(L"pic_caption.png", 1);
    auto* logo = new MPicture(this, 3, CRect(16, 5, 145, 55), 1, 1);
    pm.AddControl(logo, 1);
    logo->SetImage(L"logo\\logo.png", 1);
    logo->SetShowMode(SHOW_MODE_NORMAL);
    pm.AddControl(new Label(this, 4, CRect(160, 16, 600, 44), L"VelaUI Gallery", 16, 0xFF9AA3AE), 1);
    auto* close = AddButton(*this, 41, CRect(client.right - 46, 15, client.right - 16, 45), L"", L"main_sysbtn_close.png", 0);
    close->SetTooltip(L"Close the gallery");
    AddButton(*this, 42, CRect(client.right - 86, 15, client.right - 56, 45), L"", L"main_sysbtn_min.png", 0)->SetTooltip(L"Minimise");
    // Returning a void call is allowed and simply ends InitUI once that page's builder has run.
    if (page == "buttons") return BuildButtonsPage(*this, client);
    if (page == "lists") return BuildListsPage(*this, client);
    if (page == "sliders") return BuildSlidersPage(*this, client);

    // A translucent panel with the keyboard picture.
    auto* panel = static_cast<CArea*>(CreateArea(L"CArea", 20, CRect(20, 76, client.right - 20, 384), nullptr, 1, 1));
    panel->SetTransparent(88, 94, MakeColorRef(0x60, 0x70, 0x88));
    // The height keeps the picture's 1090 : 355 ratio. With client.right = 960 the width is 880,
    // and the height is 880 * 355 / 1090 = 286, so the picture spans y 88 to 374, inside the
    // panel, which ends at 384.
    auto* keyboard = new MPicture(this, 21, CRect(40, 88, client.right - 40, 88 + (client.right - 80) * 355 / 1090), 1, 1);
    pm.AddControl(keyboard, 1);
    keyboard->SetImage(L"keyboard/TR640.png", 1);

    // Pictures in the show modes, and the animation.
    pm.AddControl(new Label(this, 30, CRect(24, 396, 400, 418), L"Show modes", 14, 0xFF9AA3AE), 1);
    const wchar_t* names[] = {L"Own size", L"Tiled", L"Stretched", L"Frame"};
    // The loop index is passed to SetShowMode as the mode, in the order of the names. The fourth
    // cell uses a one-state background picture with 20-pixel corners, and the others use the
    // four-state icon strip. Cells are 110 pixels apart.
    for (int i = 0; i < 4; ++i) {
      auto* frame = new CArea(this, 31 + i, CRect(24 + i * 110, 422, 124 + i * 110, 502), 1, 1);
      pm.AddControl(frame, 0);
      frame->SetTransparent(0, 0, MakeColorRef(0x1C, 0x20, 0x27));
      frame->SetFrame(1, 0xFF343B47);
      auto* pic = new MPicture(this, 35 + i, CRect(30 + i * 110, 428, 118 + i * 110, 496), 1, 1);
      pm.AddControl(pic, 1);
      pic->SetImage(i == 3 ? L"bk_prompt.png" : L"imgbtn_add.png", i == 3 ? 1 : 4);
      pic->SetAlignment(1, 4);
      pic->SetShowMode(i, 20);
      pm.AddControl(new Label(this, 60 + i, CRect(24 + i * 110, 504, 124 + i * 110, 524), names[i], 12, 0xFF6A717C, 1), 1);
    }
    auto* gif = new CGifPicture(this, 50, CRect(480, 412, 580, 512), 1, 1);
    pm.AddControl(gif, 1);
    gif->SetImage(L"loading\\loading.gif", 1);
    // The animation runs only when the window is not still; --still and --screenshot both keep it
    // still, so the picture stays the same from run to run.
    if (!still) {
      gif->SetRunState(1, 0);
      gif->AddMTimer();
      SetMTimer(10);
    }
    pm.AddControl(new Label(this, 51, CRect(480, 514, 580, 534), L"Animation", 12, 0xFF6A717C, 1), 1);

    // Buttons for the windows.
    AddButton(*this, 101, CRect(620, 412, 760, 450), L"Click me")->SetTooltip(L"A skinned button in a frameless window");
    AddButton(*this, 102, CRect(620, 460, 760, 498), L"Open dialog");
    AddButton(*this, 103, CRect(620, 508, 760, 546), L"Menu");
    AddButton(*this, 104, CRect(770, 412, client.right - 24, 450), L"Balloon");
    AddButton(*this, 105, CRect(770, 460, client.right - 24, 498), L"Progress");
    auto* disabled = AddButton(*this, 106, CRect(770, 508, client.right - 24, 546), L"Disabled");
    disabled->SetEnabled(0);
    // Built by hand rather than with AddButton because it is its own class, but it gets the same
    // strip and 8-pixel frame. The pointer is kept so that a click on 107 can open its drop-down.
    m_combo = new ComboButton(*this, 107, CRect(24, 546, 244, 580));
    pm.AddControl(m_combo, 1);
    m_combo->SetImage(L"btn_apply.png", 4);
    m_combo->SetShowMode(SHOW_MODE_FRAME, 8);
    pm.AddControl(new ShadowCard(this, 108, CRect(300, 540, 452, 592), L"Drop shadow"), 1);
    m_status = new Label(this, 110, CRect(24, client.bottom - 34, client.right - 24, client.bottom - 12), L"Ready", 13, 0xFF9AA3AE);
    pm.AddControl(m_status, 1);
  }

  // On a standard page every notification is printed as "notify" and passed to the page's
  // reactions, and a click on 41 quits. On the main page only clicks are handled, each printed
  // before it is dispatched; the disabled button 106 has no case.
  LRESULT OnMessage(UINT id, UINT code, UINT wParam, LPARAM lParam) override {
    if (!page.empty()) {
      Report("notify " + std::to_string(id) + " " + std::to_string(code) + " " + std::to_string(static_cast<int>(wParam)) + " " +
             std::to_string(lParam));
      OnPageMessage(*this, id, code, lParam);
      if (id == 41 && code == NotifyClick) platform::GetWindowSystem()->PostQuit(0);
      return 0;
    }
    if (code != NotifyClick) return 0;
    Report("click " + std::to_string(id));
    switch (id) {
      case 41:
        platform::GetWindowSystem()->PostQuit(0);
        break;
      case 42:
        OnMinimize();
        break;
      case 101:
        m_status->SetTitle(L"Clicked");
        break;
      case 102:
        OpenModal();
        break;
      case 103:
        OpenMenu();
        break;
      case 104:
        SetBalloonMsg(L"Settings saved to the keyboard", GetBalloonPoint(GetControl(104), 1), 1);
        break;
      case 107:
        m_combo->Open();
        break;
      case 105:
        // m_progress starts at 0 and goes 30, 60, 90, 120, then back to 10, and after that 40, 70,
        // 100 and 10 again: any value of 100 or more starts the cycle over at 10.
        SetProgress(m_progress = m_progress >= 100 ? 10 : m_progress + 30, L"Uploading lighting", CRect());
        break;
      default:
        break;
    }
    return 0;
  }

  // The menu's choice is taken here, before the base handling; every other message goes on to
  // MDialog.
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kMenuMessage) {
      Report("menu " + std::to_string(lParam));
      return 0;
    }
    return MDialog::OnWindowMessage(msg, wParam, lParam);
  }

 private:
  // The child lives on the stack, and ShowModal does not return until OK or Cancel ends it, so the
  // object lasts as long as the window. Any result other than IDOK shows as Cancel in the status
  // line.
  void OpenModal() {
    ConfirmDialog child;
    if (!child.Create(GetSafeHwnd(), L"MessageBox", 0, WS_EX_TOOLWINDOW, CRect(0, 0, 420, 190))) return;
    child.CenterWindow(this);
    Report("modal-open " + RectText(child.GetWindowRect()));
    ReportButton(child, IDOK);
    ReportButton(child, IDCANCEL);
    const UINT result = child.ShowModal();
    Report("modal " + std::to_string(result));
    m_status->SetTitle(result == IDOK ? L"Dialog: OK" : L"Dialog: Cancel");
  }

  // The menu opens 2 pixels under the bottom-left corner of button 103, in screen coordinates. It
  // is deleted here only when Create fails; after a successful Create this function keeps no
  // pointer to it.
  void OpenMenu() {
    MControl* button = GetControl(103);
    const CPoint at = ClientToScreen(CPoint{button->GetRect().left, button->GetRect().bottom + 2});
    auto* menu = new GalleryMenu(this);
    if (!menu->Create(GetSafeHwnd(), at, kMenuMessage, L"", 0, 180)) {
      delete menu;
      return;
    }
    menu->AddMenu(L"Import profile", 501, L"icon/icon_home.png");
    menu->AddMenu(L"Export profile", 502);
    menu->AddSeparator(503);
    // Item 503 is taken by the separator. The lock item can be checked and starts checked.
    MenuItem* lock = menu->AddMenu(L"Lock the Windows key", 504);
    lock->SetCheckable(1);
    lock->SetCheck(1);
    menu->AddMenu(L"Restore factory settings", 505);
    menu->ShowWindow(SW_SHOW);
    Report("menu-open " + RectText(menu->GetWindowRect()));
  }

  Label* m_status = nullptr;
  ComboButton* m_combo = nullptr;
  int m_progress = 0;
};

// The text controls: labels with a mark and a shadow, fields in their modes, a multi-line box,
// the two styled rich fields and a framed text area. The window takes dropped files and text.
class TextPageDialog : public MDialog {
 public:
  // The ids of the six fields, which main reports as "edit" lines after "ready".
  static constexpr UINT kFieldIds[] = {201, 202, 203, 204, 205, 206};
  static constexpr UINT kDragBox = 207;

  void OnEscape() override {}  // a main window: only its close button ends it

  // This page has only the close button (41) in its caption. The loop below makes fields 201 to
  // 203 as MEdit rows 52 pixels apart, each with its label at its left.
  void InitUI(CRect client) override {
    PaintManager& pm = GetPaintManager();
    LoadBKImage(L"main_bkg.png");
    auto* caption = new MPicture(this, 2, CRect(0, 0, client.right, 60), 1, 1);
    pm.AddControl(caption, 0);
    caption->SetImage(L"pic_caption.png", 1);
    auto* title = new MText(this, 3, CRect(24, 16, 600, 44), L"VelaUI Gallery \u2014 text", 1);
    title->SetFont(Manager::GetFontName(), 16, 0);
    title->SetTextColor(0xFF9AA3AE);
    pm.AddControl(title, 1);
    AddButton(*this, 41, CRect(client.right - 46, 15, client.right - 16, 45), L"", L"main_sysbtn_close.png", 0);

    auto* marked = new MText(this, 10, CRect(24, 76, 600, 100), L"Battery low: 15% left, charge soon", 1);
    marked->SetMarkText(L"15%", 0xFFED801B, 0);
    pm.AddControl(marked, 1);
    auto* shadowed = new MText(this, 11, CRect(24, 102, 600, 126), L"Shadowed label \u00B7 \u4E2D\u6587\u6807\u7B7E", 1);
    shadowed->EnableShadow(true);
    pm.AddControl(shadowed, 1);

    const struct {
      UINT id;
      const wchar_t* label;
      const wchar_t* tip;
    } fields[] = {{201, L"Name", L"Type a profile name"}, {202, L"Password", L"Password"}, {203, L"Red (0-255)", L"0"}};
    for (int i = 0; i < 3; ++i) {
      const int y = 150 + i * 52;
      auto* label = new MText(this, 20 + i, CRect(24, y, 150, y + 36), fields[i].label, 1);
      label->SetTextColor(0xFF9AA3AE);
      pm.AddControl(label, 1);
      auto* edit = new MEdit(this, fields[i].id, CRect(160, y, 480, y + 36), fields[i].tip, 1, 1);
      pm.AddControl(edit, 1);
      edit->SetImage(L"img_edit.png", 4);
    }
    // The loop above has just created 202 and 203 as MEdit, so these casts hold.
    static_cast<MEdit*>(GetControl(202))->EnablePassWord(true);
    static_cast<MEdit*>(GetControl(202))->SetEditText(L"secret");
    auto* number = static_cast<MEdit*>(GetControl(203));
    number->SetNumberOnly(true);
    number->SetLimitText(3);

    auto* notes = new MRichEdit(this, 204, CRect(500, 150, client.right - 24, 306), L"Notes", 1, 1);
    pm.AddControl(notes, 1);
    notes->SetTextColor(0xFFE8ECF0);
    notes->SetEditBKColor(MakeColorRef(0x1C, 0x20, 0x27));
    notes->SetEditText(L"Several lines wrap inside the box.\nCtrl+Z undoes the last edit; \u4E2D\u6587 and e\u0301 edit as whole characters.");
    auto* styled = new MEditEx(this, 205, CRect(160, 316, 480, 352), L"MEditEx: one line", 1, 1);
    pm.AddControl(styled, 1);
    styled->SetImage(L"img_edit.png", 4);
    styled->SetTextColor(0xFFFFFFFF);
    pm.AddControl(new CLogonEdit(this, 206, CRect(500, 316, client.right - 24, 366), L"Account", 1, 1), 1);
    // With drag and drop turned on, dragging the box onto the window brings its text back through
    // OnDropData. main reports the box as "button 207".
    auto* area = new CTextArea(this, kDragBox, CRect(24, 380, client.right - 24, 460),
                               L"CTextArea: a framed box for longer text. Drop a file or some text anywhere on this window "
                               L"and its path shows in the status line; drag this box to drop its own text.", 1, 1);
    area->SetTransparent(0, 0, MakeColorRef(0x1C, 0x20, 0x27));
    area->SetFrame(true, 0xFF343B47);
    area->SetTextColor(0xFFE8ECF0);
    area->SetDragDrop(1);  // drag it onto the window: its title comes back as dropped text
    pm.AddControl(area, 1);
    m_status = new MText(this, 110, CRect(24, client.bottom - 34, client.right - 24, client.bottom - 12), L"Ready", 1);
    m_status->SetTextColor(0xFF9AA3AE);
    pm.AddControl(m_status, 1);
  }

  // A text change is reported only for a control that is an MEdit or derives from it; any other
  // control gives no line.
  LRESULT OnMessage(UINT id, UINT code, UINT, LPARAM) override {
    if (code == NotifyClick && id == 41) platform::GetWindowSystem()->PostQuit(0);
    if (code == NotifyTextChanged)
      if (auto* edit = dynamic_cast<MEdit*>(GetControl(id))) Report("text " + std::to_string(id) + " " + WideToUtf8(edit->GetEditText()));
    return 0;
  }

  // One "drop" line is printed per file, then a "drop-text" line when text came along. The status
  // line shows the first file, or the text when there are no files. Returning true accepts the
  // drop.
  bool OnDropData(const DropInfo& drop) override {
    for (const std::wstring& file : drop.files) Report("drop " + WideToUtf8(file));
    if (!drop.text.empty()) Report("drop-text " + WideToUtf8(drop.text));
    m_status->SetTitle((L"Dropped: " + (drop.files.empty() ? drop.text : drop.files.front())).c_str());
    return true;
  }

 private:
  MText* m_status = nullptr;
};

}  // namespace

// Unknown arguments are skipped, and an option that needs a value but comes last is ignored. A
// non-number after --exit-after gives 0 from atoi, which sets no timer.
int main(int argc, char** argv) {
  std::string screenshot, render, page;
  int exitAfter = 0;
  bool still = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) screenshot = argv[++i];
    else if (!std::strcmp(argv[i], "--render") && i + 1 < argc) render = argv[++i];
    else if (!std::strcmp(argv[i], "--exit-after") && i + 1 < argc) exitAfter = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--still")) still = true;
    else if (!std::strcmp(argv[i], "--page") && i + 1 < argc) page = argv[++i];
  }
  // The window system is installed before any dialog is created, and it is cleared only after the
  // block below has destroyed the dialogs.
  auto ws = platform::X11WindowSystem::Open();
  if (!ws) {
    std::fprintf(stderr, "velaui-gallery: cannot open the display\n");
    return 1;
  }
  platform::SetWindowSystem(ws.get());
  int code = 0;
  {
    GalleryDialog gallery;
    // A screenshot forces the still mode, so the saved picture does not depend on the animation
    // frame.
    gallery.still = still || !screenshot.empty();
    gallery.page = page;
    const bool keyboardPage = page == "keyboard";
    // All three page objects are built, but only the one picked for dlg is created as a window.
    // The keyboard layout file is taken from the program's own folder.
    KeyboardPage keyboard(Report, platform::ModuleFolder() + L"/layouts/TR640.xml", gallery.still);
    TextPageDialog textPage;
    MDialog& dlg = keyboardPage ? static_cast<MDialog&>(keyboard) : page == "text" ? static_cast<MDialog&>(textPage) : gallery;
    const CRect work = ws->GetWorkArea({0, 0});
    const int w = keyboardPage ? KeyboardPage::kWidth : 960, h = keyboardPage ? KeyboardPage::kHeight : 620;
    // The window is centred in the work area around the origin. For a work area of 1920 × 1040,
    // the 960 × 620 window lands at x = 480, y = 210.
    const int x = work.left + (work.Width() - w) / 2, y = work.top + (work.Height() - h) / 2;
    if (!dlg.Create(0, L"VelaUI Gallery", 0, 0, CRect(x, y, x + w, y + h))) {
      std::fprintf(stderr, "velaui-gallery: cannot create the window\n");
      return 1;
    }
    dlg.SetIcon(L"Keyloft.ico");
    dlg.ShowWindow(SW_SHOW);
    // Let the first paint happen before anyone looks.
    bool settled = false;
    // A 300 ms tick sets the flag, and the loop runs until then so that the first paint has
    // happened. The tick is then stopped, so it cannot fire again.
    const platform::TickId settle = ws->StartTick(300, [&](platform::TickId) { settled = true; });
    ws->RunMessageLoop([&] { return !settled; });
    ws->StopTick(settle);
    // The screenshot path and the render path are each written from a fresh off-screen render; an
    // empty path is skipped. A failed write sets the exit code to 1 but does not stop the program.
    // Invalidate makes the window paint again afterwards.
    for (const std::string& path : {screenshot, render}) {
      if (path.empty()) continue;
      auto canvas = dlg.GetPaintManager().RenderToCanvas();
      if (!canvas || !MRender::SavePng(*canvas, Utf8ToWide(path))) {
        std::fprintf(stderr, "velaui-gallery: cannot write %s\n", path.c_str());
        code = 1;
      }
      dlg.GetPaintManager().Invalidate();
    }
    // With --screenshot the program ends here, before "ready" is printed.
    if (!screenshot.empty()) return code;
    Report("ready " + RectText(dlg.GetWindowRect()));
    if (keyboardPage) {
      keyboard.Report();
    } else {
      // The same ids are tried on every page except the keyboard page. An id the page lacks prints
      // nothing, and a standard page's own controls with these ids are printed as "button" lines
      // too.
      for (UINT id : {41u, 42u, 101u, 102u, 103u, 104u, 107u}) ReportButton(dlg, id);
    }
    if (page == "text") {
      // The text page also reports where its six fields are, and its drag box as a button.
      for (UINT id : TextPageDialog::kFieldIds)
        if (MControl* c = dlg.GetControl(id)) Report("edit " + std::to_string(id) + " " + RectText(dlg.ClientToScreen(c->GetRect())));
      ReportButton(dlg, TextPageDialog::kDragBox);
    } else if (!page.empty() && !keyboardPage) {
      // Only the standard pages get here, and on them dlg is the gallery.
      ReportPageControls(gallery);
    }
    if (exitAfter > 0) {
      // The deadline is checked every 100 ms, so the quit comes at most about 100 ms after it. The
      // lambda keeps copies of the system pointer and the deadline.
      const uint64_t end = ws->NowMs() + static_cast<uint64_t>(exitAfter);
      platform::WindowSystem* system = ws.get();
      ws->StartTick(100, [system, end](platform::TickId) {
        if (system->NowMs() >= end) system->PostQuit(0);
      });
    }
    // Runs until PostQuit is called, by the close button or by the exit timer.
    ws->RunMessageLoop(nullptr);
  }
  platform::SetWindowSystem(nullptr);
  return code;
}
