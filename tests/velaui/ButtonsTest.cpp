// The button family: looks and notifications for each gesture, keyboard activation, groups,
// the countdown, and the pictures the progress and badge states draw.
#include <gtest/gtest.h>

#include <memory>

#include "base/Encoding.h"
#include "tests/TestSupport.h"
#include "tests/velaui/ControlsFixture.h"
#include "tests/velaui/SkinFiles.h"
#include "velaui/controls/CCheckButton.h"
#include "velaui/controls/CColorButton.h"
#include "velaui/controls/CHelpButton.h"
#include "velaui/controls/CIconButton.h"
#include "velaui/controls/CImageButton.h"
#include "velaui/controls/CRadioButton.h"
#include "velaui/controls/CSwitchButton.h"
#include "velaui/controls/CTimerButton.h"
#include "velaui/controls/DownloadButton.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MPanel.h"
#include "velaui/controls/UpgradeButton.h"
#include "velaui/core/CKeyboardTips.h"
#include "velaui/core/MBalloon.h"
#include "velaui/core/PaintManager.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/Notify.h"

namespace kl::test {
namespace {

using namespace vela;

// Key codes handed to Tap and SetHotKey. kAltKey matches the code vela::ModifierCode returns for
// Alt alone in ControlModelTest, which is why SetHotKey can take it as the modifier.
constexpr UINT kSpace = 32;
constexpr UINT kAltKey = 18;

// Takes the dialog, the Add/Take helpers and the mouse and key drivers from ControlsTest
// unchanged, so each test here drives gestures on real button controls.
class ButtonsTest : public ControlsTest {};

// A gesture at a point inside (20, 20) or outside (300, 300) of a button at (10, 10, 110, 40).
enum class Act { MoveIn, MoveOut, PressIn, ReleaseIn, ReleaseOut };

// Each case replays a gesture sequence on a new push button and checks two things: the look left
// at the end and the notification codes sent on the way. A press sends NotifyPress at once.
// NotifyClick needs the release inside. Dragging out and releasing outside leaves only the press.
TEST_F(ButtonsTest, PushButtonLooksAndNotificationsFollowTheGesture) {
  // acts are replayed in order, state is the expected GetState afterwards, and codes lists the
  // notification codes in the order Take returns them.
  struct Case {
    const char* name;
    std::vector<Act> acts;
    int state;
    std::vector<UINT> codes;
  };
  const Case cases[] = {
      {"hover", {Act::MoveIn}, BUTTON_HOVER, {}},
      {"hover and leave", {Act::MoveIn, Act::MoveOut}, BUTTON_NORMAL, {}},
      {"press", {Act::MoveIn, Act::PressIn}, BUTTON_PRESSED, {NotifyPress}},
      {"click", {Act::MoveIn, Act::PressIn, Act::ReleaseIn}, BUTTON_HOVER, {NotifyPress, NotifyClick}},
      {"press dragged out", {Act::MoveIn, Act::PressIn, Act::MoveOut, Act::ReleaseOut}, BUTTON_NORMAL, {NotifyPress}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new button per case keeps hover and press state from leaking between cases. It always uses
    // ID 7, so every note is checked against that ID.
    auto* button = Add(new MButton(&dlg, 7, CRect(10, 10, 110, 40), L"OK", 1, 1));
    // Drains notes left by earlier cases so only this case's gesture is compared.
    Take();
    for (Act a : c.acts) {
      switch (a) {
        case Act::MoveIn: Move(20, 20); break;
        case Act::MoveOut: Move(300, 300); break;
        case Act::PressIn: Press(20, 20); break;
        case Act::ReleaseIn: Release(20, 20); break;
        case Act::ReleaseOut: Release(300, 300); break;
      }
    }
    EXPECT_EQ(button->GetState(), c.state);
    std::vector<UINT> codes;
    // Push-button notes always carry wParam 0; only the code sequence differs between cases.
    for (const Note& n : Take()) {
      EXPECT_EQ(n.id, 7u);
      EXPECT_EQ(n.wParam, 0u);
      codes.push_back(n.code);
    }
    EXPECT_EQ(codes, c.codes);
    // Removing the button and releasing far outside resets the fixture's pointer. Without the
    // release, the "press" case would leave the mouse held down for the next button.
    dlg.GetPaintManager().RemoveControl(button);
    Release(300, 300);
  }
}

// Disabling sets BUTTON_DISABLED directly. Hover and click neither change that look nor send
// notes, and re-enabling returns to BUTTON_NORMAL rather than any remembered state.
TEST_F(ButtonsTest, DisabledPushButtonShowsItsLookAndIgnoresTheMouse) {
  auto* button = Add(new MButton(&dlg, 7, CRect(10, 10, 110, 40), L"OK", 1, 1));
  button->SetEnabled(0);
  EXPECT_EQ(button->GetState(), BUTTON_DISABLED);
  Move(20, 20);
  Click(20, 20);
  EXPECT_EQ(button->GetState(), BUTTON_DISABLED);
  EXPECT_TRUE(Take().empty());
  button->SetEnabled(1);
  EXPECT_EQ(button->GetState(), BUTTON_NORMAL);
}

// Enter produces the same NotifyPress and NotifyClick pair as a mouse click. It does so only when
// the button has the dialog's focus, is enabled and the key is VK_RETURN; any one condition
// missing sends nothing.
TEST_F(ButtonsTest, EnterClicksThePushButtonOnlyWhenItHasTheFocusAndIsEnabled) {
  struct Case {
    const char* name;
    bool focused, enabled;
    UINT vk;
    std::vector<UINT> codes;
  };
  const Case cases[] = {
      {"focused", true, true, VK_RETURN, {NotifyPress, NotifyClick}},
      {"without the focus", false, true, VK_RETURN, {}},
      {"disabled", true, false, VK_RETURN, {}},
      {"another key", true, true, 'A', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* button = Add(new MButton(&dlg, 7, CRect(10, 10, 110, 40), L"OK", 1, 1));
    button->SetEnabled(c.enabled ? 1 : 0);
    // Passing nullptr clears the focus, which is how the "without the focus" case is built.
    dlg.SetFocusControl(c.focused ? button : nullptr);
    Take();
    Tap(c.vk);
    std::vector<UINT> codes;
    for (const Note& n : Take()) codes.push_back(n.code);
    EXPECT_EQ(codes, c.codes);
    // Clearing the focus before removal keeps the dialog from pointing at a removed button in the
    // next case.
    dlg.SetFocusControl(nullptr);
    dlg.GetPaintManager().RemoveControl(button);
  }
}

TEST_F(ButtonsTest, CheckBoxTogglesByClickAndBySpaceOnlyWithTheFocus) {
  auto* box = Add(new CCheckButton(&dlg, 8, CRect(10, 10, 150, 40), L"Lock", 1, 1));
  Click(20, 20);
  EXPECT_EQ(box->GetCheck(), 1);
  EXPECT_EQ(box->GetState(), 5);  // checked, hovered
  // A mouse toggle reports NotifyClick with 0 in the last field, unlike the Space toggle below.
  EXPECT_EQ(Take(), (std::vector<Note>{{8, NotifyClick, 0, 0}}));

  // Space is only routed to the focused control, so with no focus the check stays at 1 and no note
  // appears.
  dlg.SetFocusControl(nullptr);
  Tap(kSpace);
  EXPECT_EQ(box->GetCheck(), 1) << "Space without the focus";
  EXPECT_TRUE(Take().empty());

  dlg.SetFocusControl(box);
  Tap(kSpace);
  EXPECT_EQ(box->GetCheck(), 0);
  // A keyboard toggle sends NotifyCheck instead, and the last field carries the new check: 0 here
  // after unchecking, 1 after the next Space.
  EXPECT_EQ(Take(), (std::vector<Note>{{8, NotifyCheck, 0, 0}}));
  Tap(kSpace);
  EXPECT_EQ(Take(), (std::vector<Note>{{8, NotifyCheck, 0, 1}}));
}

// SetCheck on a disabled check box, radio or colour button returns 0 and leaves the check at 0.
// The check box still reports BUTTON_DISABLED rather than a checked look.
TEST_F(ButtonsTest, CheckingIsRefusedWhileDisabled) {
  auto* check = Add(new CCheckButton(&dlg, 1, CRect(0, 0, 50, 20), L"", 1, 1));
  auto* radio = Add(new CRadioButton(&dlg, 2, CRect(0, 30, 50, 50), L"", 1, 1));
  auto* color = Add(new CColorButton(&dlg, 3, CRect(0, 60, 50, 80), 1, 1));
  check->SetEnabled(0);
  radio->SetEnabled(0);
  color->SetEnabled(0);
  EXPECT_EQ(check->SetCheck(1), 0);
  EXPECT_EQ(radio->SetCheck(1), 0);
  EXPECT_EQ(color->SetCheck(1), 0);
  EXPECT_EQ(check->GetCheck() + radio->GetCheck() + color->GetCheck(), 0);
  EXPECT_EQ(check->GetState(), BUTTON_DISABLED);
}

// Group membership compares names exactly, so "mode" and "Mode" are separate groups. Clicking an
// already checked radio keeps it checked, yet it still sends NotifyClick.
TEST_F(ButtonsTest, RadioGroupsAreExactNamesAndAClickNeverUnchecks) {
  auto* a = Add(new CRadioButton(&dlg, 1, CRect(0, 0, 100, 20), L"A", 1, 1));
  auto* b = Add(new CRadioButton(&dlg, 2, CRect(0, 30, 100, 50), L"B", 1, 1));
  auto* other = Add(new CRadioButton(&dlg, 3, CRect(0, 60, 100, 80), L"C", 1, 1));
  a->SetGroupName(L"mode");
  b->SetGroupName(L"mode");
  other->SetGroupName(L"Mode");
  // Checking "Mode" first shows that the later clicks in "mode" never uncheck it.
  other->SetCheck(1);
  Click(10, 10);
  EXPECT_EQ(a->GetCheck(), 1);
  Click(10, 40);
  EXPECT_EQ(b->GetCheck(), 1);
  EXPECT_EQ(a->GetCheck(), 0) << "same group";
  EXPECT_EQ(other->GetCheck(), 1) << "a name differing in case is another group";
  Take();
  Click(10, 40);
  EXPECT_EQ(b->GetCheck(), 1);
  EXPECT_EQ(Take(), (std::vector<Note>{{2, NotifyClick, 0, 0}}));
  // A null group name is stored as an empty string.
  a->SetGroupName(nullptr);
  EXPECT_EQ(a->GetGroupName(), L"");
}

// Colour buttons placed straight on a dialog form their group among the dialog's controls.
TEST_F(ButtonsTest, ColourButtonGroupOnADialogUnchecksItsActiveSiblings) {
  CColorButton* buttons[4];
  for (int i = 0; i < 4; ++i) {
    buttons[i] = Add(new CColorButton(&dlg, 20 + i, CRect(10 + i * 40, 10, 40 + i * 40, 40), 1, 1));
    buttons[i]->SetGroupName(L"colours");
    // SetControlCheck sets all four checks at once without the group unchecking the others. This
    // gives the click below three siblings to clear.
    buttons[i]->SetControlCheck(1);
  }
  buttons[3]->SetEnabled(0);  // a disabled member keeps its check
  // Pressing and releasing on the first button checks it. Its enabled siblings are unchecked, and
  // the notes are the usual press then click pair with the button's own ID.
  Press(20, 20);
  Release(20, 20);
  EXPECT_EQ(buttons[0]->GetCheck(), 1);
  EXPECT_EQ(buttons[1]->GetCheck(), 0);
  EXPECT_EQ(buttons[2]->GetCheck(), 0);
  EXPECT_EQ(buttons[3]->GetCheck(), 1);
  EXPECT_EQ(Take(), (std::vector<Note>{{20, NotifyPress, 0, 0}, {20, NotifyClick, 0, 0}}));
}

// No group name is set, yet the two panel members behave as one group. Checking b after a leaves
// only b checked, and a click on a moves the check back.
TEST_F(ButtonsTest, ColourButtonGroupInsideAPanel) {
  auto* panel = Add(new MPanel(&dlg, 30, CRect(0, 0, 300, 100), 1));
  // The buttons are parented to the panel and added through panel->AddControl, not the fixture's
  // Add, so the dialog reaches them only through the panel.
  auto* a = new CColorButton(panel, 31, CRect(10, 10, 40, 40), 1, 1);
  auto* b = new CColorButton(panel, 32, CRect(50, 10, 80, 40), 1, 1);
  panel->AddControl(a);
  panel->AddControl(b);
  a->SetCheck(1);
  b->SetCheck(1);
  EXPECT_EQ(a->GetCheck(), 0);
  EXPECT_EQ(b->GetCheck(), 1);
  Click(20, 20);
  EXPECT_EQ(a->GetCheck(), 1);
  EXPECT_EQ(b->GetCheck(), 0);
  // The notes still reach the dialog's queue with the buttons' own IDs, which shows the panel
  // forwards them.
  EXPECT_EQ(Take(), (std::vector<Note>{{31, NotifyPress, 0, 0}, {31, NotifyClick, 0, 0}})) << "the panel passes them on";
}

TEST_F(ButtonsTest, SwitchReportsItsNewCheckAndTakesNoKeys) {
  auto* sw = Add(new CSwitchButton(&dlg, 9, CRect(10, 10, 70, 40), 1, 1));
  Click(20, 20);
  Click(20, 20);
  // Each click flips the switch and sends NotifyClick with the new check in the last field: 1
  // after the first click, 0 after the second.
  EXPECT_EQ(Take(), (std::vector<Note>{{9, NotifyClick, 0, 1}, {9, NotifyClick, 0, 0}}));
  dlg.SetFocusControl(sw);
  // Even with the focus, Space neither toggles the switch nor sends a note.
  Tap(kSpace);
  EXPECT_EQ(sw->GetCheck(), 0);
  EXPECT_TRUE(Take().empty());
}

// A click selects an icon button and deselects the other one. SetCheck is tracked apart from
// selection: checking b clears its selection while GetCheck reports 1.
TEST_F(ButtonsTest, IconButtonsKeepOneSelectedPerGroup) {
  auto* a = Add(new CIconButton(&dlg, 1, CRect(0, 0, 60, 60), L"A", 1, 1));
  auto* b = Add(new CIconButton(&dlg, 2, CRect(70, 0, 130, 60), L"B", 1, 1));
  Click(10, 10);
  EXPECT_TRUE(a->IsSelected());
  Click(80, 10);
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  b->SetCheck(1);
  EXPECT_FALSE(b->IsSelected());
  EXPECT_EQ(b->GetCheck(), 1);
  // Passing null for every string must be accepted without crashing.
  a->SetTips(nullptr, nullptr, nullptr);  // null strings are empty strings
}

// Holding Left Alt while tapping 'L' toggles the check box without it having the focus. The hotkey
// reports like a keyboard toggle, with NotifyCheck and the new check of 1.
TEST_F(ButtonsTest, HotkeyActivatesACheckBoxWithoutTheFocus) {
  auto* box = Add(new CCheckButton(&dlg, 8, CRect(10, 10, 150, 40), L"Lock", 1, 1));
  box->SetHotKey('L', kAltKey);
  m_ws.Key(VK_LMENU, true);
  Tap('L');
  m_ws.Key(VK_LMENU, false);
  EXPECT_EQ(box->GetCheck(), 1);
  EXPECT_EQ(Take(), (std::vector<Note>{{8, NotifyCheck, 0, 1}}));
}

// The countdown starts at 10 seconds and rounds the remainder up: after 4.5 s, 5.5 s remain and 6
// is shown. At 10.2 s it has stopped and sent exactly one NotifyClick. A further 11 s adds
// nothing, so the click does not repeat.
TEST_F(ButtonsTest, CountdownClicksByItselfAfterTenSecondsAndStops) {
  auto* button = Add(new CTimerButton(&dlg, 11, CRect(10, 10, 150, 40), L"Retry", 1, 1));
  button->SetRun(1);
  EXPECT_EQ(button->SecondsLeft(), 10);
  m_ws.AdvanceTime(4500);
  EXPECT_EQ(button->SecondsLeft(), 6);
  EXPECT_TRUE(Take().empty());
  m_ws.AdvanceTime(5700);
  EXPECT_FALSE(button->IsRunning());
  EXPECT_EQ(Take(), (std::vector<Note>{{11, NotifyClick, 0, 0}}));
  m_ws.AdvanceTime(11000);
  EXPECT_TRUE(Take().empty());
}

// Frame 1 (green) covers the share of the 200-pixel width given by the percentage, and frame 0
// (red) covers the rest. At 50% the sample at x=50 is green and at x=150 is red. Values over 100
// act as 100.
TEST_F(ButtonsTest, DownloadProgressCoversItsShareOfTheWidth) {
  const auto skins = ScratchFolder();
  Manager::SetSkinFolder(Wide(skins));
  WriteStrip(skins / "dl.png", 40, 20, {0xFFFF0000, 0xFF00FF00});  // frame 0 red, frame 1 green
  auto* button = Add(new DownloadButton(&dlg, 12, CRect(0, 0, 200, 20), L"", 1, 1));
  // The second argument splits the 40-pixel strip into 2 frames, each 20 pixels wide.
  button->SetImage(L"dl.png", 2);
  struct Case {
    int percent;
    uint32_t at50, at150;
  };
  // The 130% case comes last, so the final GetDownloadProgress check shows the stored value is
  // capped at 100.
  for (const Case& c : {Case{100, 0xFF00FF00, 0xFF00FF00}, Case{50, 0xFF00FF00, 0xFFFF0000}, Case{130, 0xFF00FF00, 0xFF00FF00}}) {
    button->SetDownloadProgress(c.percent);
    auto canvas = dlg.GetPaintManager().RenderToCanvas();
    // ORing in 0xFF000000 ignores alpha, so only the colour channels are compared.
    EXPECT_EQ(canvas->PixelAt(50, 10) | 0xFF000000, c.at50) << c.percent;
    EXPECT_EQ(canvas->PixelAt(150, 10) | 0xFF000000, c.at150) << c.percent;
  }
  EXPECT_EQ(button->GetDownloadProgress(), 100);
}

// Each name is built in the container it is listed for, and the result must answer IsClass to the
// given name. Most answer only to "MControl", while radio, colour and icon buttons answer to their
// own class names.
TEST_F(ButtonsTest, FactoryMakesTheStandardControlsByName) {
  struct Case {
    const wchar_t* name;
    ControlContainer container;
    const wchar_t* className;  // what IsClass answers to
  };
  const Case cases[] = {
      {L"MButton", ControlContainer::Dialog, L"MControl"},       {L"CImageButton", ControlContainer::Dialog, L"MControl"},
      {L"CTextButton", ControlContainer::Dialog, L"MControl"},   {L"CCheckButton", ControlContainer::Dialog, L"MControl"},
      {L"CRadioButton", ControlContainer::Dialog, L"RadioButton"}, {L"CColorButton", ControlContainer::Dialog, L"ColorButton"},
      {L"CSwitchButton", ControlContainer::Dialog, L"MControl"}, {L"CIconButton", ControlContainer::Dialog, L"IconButton"},
      {L"CTimerButton", ControlContainer::Dialog, L"MControl"},  {L"CHelpButton", ControlContainer::Dialog, L"MControl"},
      {L"UpgradeButton", ControlContainer::Panel, L"MControl"},  {L"DownloadButton", ControlContainer::Panel, L"MControl"},
      {L"MSlider", ControlContainer::Dialog, L"MControl"},       {L"MProgress", ControlContainer::Dialog, L"MControl"},
      {L"MSpinButton", ControlContainer::Dialog, L"MControl"},   {L"CSpinButton", ControlContainer::Dialog, L"MControl"},
      {L"CirclePalette", ControlContainer::Dialog, L"MControl"},
      {L"MPalette", ControlContainer::Dialog, L"MControl"},      {L"CColorSelect", ControlContainer::Dialog, L"MControl"},
      {L"CColorPalette", ControlContainer::Dialog, L"MControl"}, {L"CSliderPicture", ControlContainer::Dialog, L"MControl"},
      {L"MComboBox", ControlContainer::Dialog, L"MControl"},     {L"MTabCtrl", ControlContainer::Dialog, L"MControl"},
      {L"MTabLayout", ControlContainer::Dialog, L"MControl"},    {L"MListBox", ControlContainer::Dialog, L"MControl"},
      {L"DListBox", ControlContainer::Panel, L"MControl"},
  };
  for (const Case& c : cases) {
    // Construct does not add the control to the dialog, so the unique_ptr owns it and deletes it
    // at the end of each iteration.
    std::unique_ptr<MControl> control(ControlFactory::Construct(c.container, &dlg, c.name, 50, CRect(0, 0, 40, 20), L"Title", 1, 1));
    ASSERT_NE(control, nullptr) << WideToUtf8(c.name);
    EXPECT_EQ(control->IsClass(c.className), 1) << WideToUtf8(c.name);
  }
  // Made by a dialog, a control joins it.
  MControl* made = dlg.CreateControl(L"CCheckButton", 51, CRect(0, 0, 40, 20), L"Title", 1, 1);
  // Unlike Construct, the dialog's CreateControl also adds the control to the dialog, so
  // GetControl finds it by ID.
  EXPECT_EQ(made, dlg.GetControl(51));
  EXPECT_EQ(static_cast<CCheckButton*>(dlg.GetControl(51))->GetTitle(), L"Title");
}


// Resting the pointer shows a tip, and moving away hides it. The image and help buttons share the
// paint manager's single balloon, swapping its text. The icon button with SetShowTips uses its own
// tips window instead.
TEST_F(ButtonsTest, HoverTipsShowWhileThePointerRests) {
  auto* image = Add(new CImageButton(&dlg, 13, CRect(10, 10, 42, 42), L"Add a profile", 1, 1));
  // The balloon reports this mode while it shows the image button's tip.
  image->SetBalloonMode(BALLOON_RIGHT);
  Add(new CHelpButton(&dlg, 14, CRect(100, 10, 120, 30), L"What this does", 1, 1));
  auto* icon = Add(new CIconButton(&dlg, 15, CRect(200, 10, 280, 90), L"Keys", 1, 1));
  icon->SetShowTips(true);
  icon->SetTips(L"Esc", L"Escape", nullptr);

  Move(20, 20);
  // The balloon belongs to the paint manager, so the same object is checked for both the image and
  // the help button.
  MBalloon* balloon = dlg.GetPaintManager().GetBalloon();
  ASSERT_NE(balloon, nullptr);
  EXPECT_TRUE(balloon->IsWindowVisible());
  EXPECT_EQ(balloon->GetText(), L"Add a profile");
  EXPECT_EQ(balloon->GetMode(), BALLOON_RIGHT);
  Move(400, 300);
  EXPECT_FALSE(balloon->IsWindowVisible());

  Move(110, 20);
  EXPECT_TRUE(balloon->IsWindowVisible());
  EXPECT_EQ(balloon->GetText(), L"What this does");
  Move(400, 300);
  EXPECT_FALSE(balloon->IsWindowVisible());

  // The icon button's window shows the first SetTips string as its title.
  Move(240, 50);
  ASSERT_NE(icon->GetTipsWindow(), nullptr);
  EXPECT_TRUE(icon->GetTipsWindow()->IsWindowVisible());
  EXPECT_EQ(icon->GetTipsWindow()->GetTitle(), L"Esc");
  Move(400, 300);
  EXPECT_FALSE(icon->GetTipsWindow()->IsWindowVisible());
}

// A red mark appears near the top-right corner only after SetUpgradeStatus(1).
TEST_F(ButtonsTest, UpgradeBadgeSitsAtTheTopRightWhileAnUpgradeWaits) {
  auto* button = Add(new UpgradeButton(&dlg, 16, CRect(0, 0, 120, 38), L"", 1, 1));
  // Renders the whole dialog and samples (112, 2), 8 pixels in from the right edge of the 120-wide
  // button. The pixel counts as red when its red byte is above 0xC0 and its green byte is below
  // 0x40.
  const auto red = [&] {
    auto canvas = dlg.GetPaintManager().RenderToCanvas();
    const uint32_t p = canvas->PixelAt(112, 2);
    return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40;
  };
  EXPECT_FALSE(red());
  button->SetUpgradeStatus(1);
  EXPECT_TRUE(red());
  EXPECT_EQ(button->GetUpgradeStatus(), 1);
}

}  // namespace
}  // namespace kl::test
