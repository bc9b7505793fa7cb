// The light page on the headless backend, driven with the mouse and the keyboard, against the
// virtual keyboard and a store in a scratch folder. The fake window records the tasks the page
// queues; the tests run them on the spot, as the worker would.
#include "app/pages/lighting/LightPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/app/lighting/LightingTestSupport.h"
#include "tests/app/pages/RoutingDialog.h"
#include "tests/velaui/HeadlessFixture.h"
#include "velaui/controls/CCheckButton.h"
#include "velaui/controls/CirclePalette.h"
#include "velaui/controls/DListBox.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/controls/MEdit.h"
#include "velaui/controls/MSlider.h"
#include "velaui/controls/MTabLayout.h"
#include "velaui/core/Notify.h"
#include "velaui/core/MDialog.h"
#include "velaui/keyboard/KeyboardCtrl.h"

namespace kl {
namespace {

using test::RoutingDialog;
using vela::MControl;

constexpr int kModeWave = 3;     // brightness, speed, left/right, second palette
constexpr int kLightA = 59;
constexpr int kLightW = 39;
constexpr int kLightEsc = 0;

class FakeHost : public PageHost {
 public:
  FakeHost(test::LightRig& rig, vela::MDialog& window, int deviceType)
      : m_rig(rig), m_window(window), m_deviceType(deviceType) {}
  void QueueTask(int task, bool showWait) override { queued.push_back({task, showWait}); }
  int ShowMessage(int, int, int) override { return 1; }
  int ShowMessageText(const std::wstring&, int, int) override { return 1; }
  DataStore& Store() override { return m_rig.store; }
  HidDeviceSet& Devices() override { return m_rig.devices; }
  int DeviceType() const override { return m_deviceType; }
  const KeyboardLayout& Layout() const override { return m_rig.layout; }
  vela::MDialog& Window() override { return m_window; }
  bool ChooseFile(const FileRequest&, std::wstring&) override { return false; }

  struct Queued {
    int task;
    bool showWait;
    friend bool operator==(const Queued&, const Queued&) = default;
  };
  std::vector<Queued> queued;

 private:
  test::LightRig& m_rig;
  vela::MDialog& m_window;
  int m_deviceType;
};

// The page over a keyboard of `kDeviceType`.
template <int kDeviceType>
class LightPageFixture : public test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(window.Create(0, L"Keyloft", vela::WS_VISIBLE, 0, CRect(0, 0, 1280, 720)), 0u);
    auto* layout = new vela::MTabLayout(&window, 53, CRect(80, 100, 1279, 719), 1, 1);
    window.GetPaintManager().AddControl(layout, 1);
    page.Build(layout);
    window.page = &page;
    page.Reload();
    m_ws.PumpMessages();
    rig.keyboard.ClearLog();
  }
  void TearDown() override {
    window.page = nullptr;
    window.DestroyWindow();
    HeadlessTest::TearDown();
  }

  template <class T>
  T* Get(UINT id) {
    return dynamic_cast<T*>(window.GetControl(id));
  }
  void Click(CPoint pt) {
    m_ws.AdvanceTime(1000);  // never a double click with the previous click
    m_ws.Click(pt);
    m_ws.PumpMessages();
  }
  void ChooseMode(int mode) {
    auto* list = Get<vela::DListBox>(75);
    const int row = list->FindItemData(mode);
    ASSERT_GE(row, 0);
    // The list scrolls; the rows below its fold are chosen the way the list reports a click.
    list->SetCurSel(row);
    list->SendMessageW(vela::NotifyClick, static_cast<UINT>(row), 0);
    m_ws.PumpMessages();
  }
  void DragSliderTo(UINT id, double fraction) {
    auto* slider = Get<vela::MSlider>(id);
    const CRect thumb = slider->GetThumbRect();
    const CRect r = slider->GetRect();
    m_ws.MouseButton(WM_LBUTTONDOWN, thumb.CenterPoint(), true);
    m_ws.MouseMove({r.left + static_cast<int>(r.Width() * fraction), thumb.CenterPoint().y});
    m_ws.MouseButton(WM_LBUTTONDOWN, {r.left + static_cast<int>(r.Width() * fraction), thumb.CenterPoint().y}, false);
    m_ws.PumpMessages();
  }
  void ClickKey(int keyCode) {
    auto* view = Get<vela::KeyboardCtrl>(76);
    for (const vela::KEY_INFO* key : view->GetKeyItems())
      if (static_cast<int>(key->keyValue) == keyCode) return Click(view->GetKeyScreenRect(*key).CenterPoint());
    FAIL() << "no key " << keyCode;
  }
  // Replaces a field's text by typing, as the user does.
  void TypeInto(UINT id, const char* text) {
    Click(Get<MControl>(id)->GetRect().CenterPoint());
    m_ws.Key(VK_END, true);
    m_ws.Key(VK_END, false);
    for (int i = 0; i < 3; ++i) m_ws.Char(L'\b');
    m_ws.Text(text);
    m_ws.PumpMessages();
  }
  // Runs the queued tasks as the worker does.
  void RunQueued() {
    for (const FakeHost::Queued& q : host.queued) EXPECT_TRUE(page.RunTask(q.task));
    host.queued.clear();
  }
  LightModeRecord Record(int mode) {
    LightModeRecord record;
    EXPECT_TRUE(rig.model.Read(mode, record));
    return record;
  }
  bool Visible(UINT id) { return window.GetControl(id)->IsVisible(); }

  // The queued tasks dropped unrun, as the worker does while no keyboard is connected.
  void DropQueued() {
    for (const FakeHost::Queued& q : host.queued) page.TaskDropped(q.task);
    host.queued.clear();
  }
  int QueuedApplies() const {
    return static_cast<int>(std::count(host.queued.begin(), host.queued.end(), FakeHost::Queued{kTaskApplyLight, false}) +
                            std::count(host.queued.begin(), host.queued.end(), FakeHost::Queued{kTaskApplyLight, true}));
  }

  test::LightRig rig{kDeviceType};
  RoutingDialog window;
  FakeHost host{rig, window, kDeviceType};
  Visualizer music;
  ScreenLight screen{nullptr, [] {}};
  LightPage page{host, music, screen, {}};  // no sound capture: the picture shows its background
};

using LightPageTest = LightPageFixture<301>;
using LightPage100Test = LightPageFixture<150>;

TEST_F(LightPageTest, ModeAndBrightnessSliderReachTheKeyboard) {
  ChooseMode(kModeWave);
  EXPECT_EQ(host.queued, (std::vector<FakeHost::Queued>{{9, true}}));
  RunQueued();
  EXPECT_EQ(rig.keyboard.State().lightMode, kModeWave - 1);

  // A drag to the middle and one to the end: the second waits behind the first apply.
  DragSliderTo(79, 0.5);
  DragSliderTo(79, 1.0);
  EXPECT_EQ(host.queued, (std::vector<FakeHost::Queued>{{9, true}}));
  EXPECT_EQ(Record(kModeWave).brightness, 4);
  RunQueued();
  const std::vector<std::vector<uint8_t>> received = rig.Received();
  ASSERT_FALSE(received.empty());
  // Mode 3 as index 2, brightness 4 as 3, the default speed 2 as 1, left, the record's scheme 7.
  EXPECT_EQ(received.back(), test::Wire({0x00, 0xAA, 0x55, 0xCC, 0x33, 0x07, 0x02, 0x03, 0x01, 0x00, 0x07}));

  // After the apply has run, the next move queues a new one.
  DragSliderTo(79, 0.0);
  EXPECT_EQ(host.queued, (std::vector<FakeHost::Queued>{{9, true}}));
  EXPECT_EQ(Record(kModeWave).brightness, 0);

  // Coming back to the page sends the mode again, with the wait dialog.
  RunQueued();
  page.Shown();
  EXPECT_EQ(host.queued, (std::vector<FakeHost::Queued>{{9, true}}));
}

TEST_F(LightPageTest, MusicModeStreamsLiveFramesAndTheViewFollowsWhileShown) {
  page.Shown();  // the tab strip selected the page: its mode goes out again
  RunQueued();
  ChooseMode(test::kModeMusic);
  EXPECT_TRUE(host.queued.empty());
  // A white background under silence: every key of the picture is white.
  auto* background = Get<vela::MComboBox>(135);
  background->SetCurSel(background->FindData(1));
  background->SendMessageW(vela::NotifyClick, static_cast<UINT>(background->GetCurSel()), 0);
  music.RenderFrame();
  m_ws.PumpMessages();
  ASSERT_TRUE(page.FollowLiveLighting(true));
  m_ws.PumpMessages();
  // The view's refresh repaints the keys, not the picture around them.
  auto* view = Get<vela::KeyboardCtrl>(76);
  CRect keys;
  for (const vela::KEY_INFO* key : view->GetKeyItems()) keys = CRect::Union(keys, view->GetKeyScreenRect(*key));
  const CRect repainted = m_ws.LastPresentRect(window.GetSafeHwnd());
  EXPECT_EQ(CRect::Union(repainted, keys), keys) << "repainted beyond the keys";
  EXPECT_FALSE(repainted.IsRectEmpty());
  // The same colours again: sent, but nothing to repaint.
  const int presents = m_ws.PresentCount(window.GetSafeHwnd());
  ASSERT_TRUE(page.FollowLiveLighting(true));
  m_ws.PumpMessages();
  EXPECT_EQ(m_ws.PresentCount(window.GetSafeHwnd()), presents);

  const vkb::FirmwareState state = rig.keyboard.State();
  EXPECT_EQ(state.frameStarts, 1);
  EXPECT_EQ(state.liveFrames, 2);
  // White as the picture draws it: each channel scaled by 255 / 256 twice.
  EXPECT_EQ(vkb::FrameColour(state.liveFrame, kLightA), 0xFDFDFD);
  EXPECT_EQ(Get<vela::KeyboardCtrl>(76)->GetKeyColor(test::kKeyA), 0xFDFDFDu);
  EXPECT_EQ(music.Background(), 1);

  // Another page shows: the keys keep streaming, the hidden view draws nothing.
  page.Hidden();
  background->SetCurSel(background->FindData(2));  // red
  background->SendMessageW(vela::NotifyClick, static_cast<UINT>(background->GetCurSel()), 0);
  music.RenderFrame();
  m_ws.PumpMessages();
  const int hiddenPresents = m_ws.PresentCount(window.GetSafeHwnd());
  ASSERT_TRUE(page.FollowLiveLighting(true));
  m_ws.PumpMessages();
  EXPECT_EQ(rig.keyboard.State().liveFrames, 3);
  EXPECT_EQ(vkb::FrameColour(rig.keyboard.State().liveFrame, kLightA), 0x0000FD);
  EXPECT_EQ(m_ws.PresentCount(window.GetSafeHwnd()), hiddenPresents);

  // No keyboard, or another mode, stops the stream.
  EXPECT_FALSE(page.FollowLiveLighting(false));
  ChooseMode(kModeWave);
  EXPECT_FALSE(page.FollowLiveLighting(true));
  EXPECT_EQ(rig.keyboard.State().liveFrames, 3);
}

TEST_F(LightPageTest, ControlsFollowTheModesMask) {
  struct Case {
    int mode;
    bool brightness, speed, direction, palette, scheme, editor, colourful, music;
  };
  const Case cases[] = {
      {kModeWave, true, true, true, false, true, false, false, false},
      {1, true, false, false, true, false, false, false, false},
      {test::kModeStatic, false, false, false, false, false, false, false, false},
      {test::kModeCustom, true, false, false, false, false, true, false, false},
      {test::kModeMusic, false, false, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ChooseMode(c.mode);
    EXPECT_EQ(Visible(79), c.brightness);
    EXPECT_EQ(Visible(81), c.speed);
    EXPECT_EQ(Visible(82), c.direction);
    EXPECT_EQ(Visible(83), c.direction);
    EXPECT_EQ(Visible(88), c.palette);
    EXPECT_EQ(Visible(97), c.scheme);
    EXPECT_EQ(Visible(111), c.editor);
    EXPECT_EQ(Visible(108), c.colourful);
    EXPECT_EQ(Visible(131), c.music);
    EXPECT_EQ(Visible(106), c.mode == test::kModeCustom);
  }
  // A mode without parameters is still sent; music is not (the live frames carry it).
  RunQueued();
  ChooseMode(test::kModeStatic);
  ChooseMode(test::kModeMusic);
  EXPECT_EQ(host.queued, (std::vector<FakeHost::Queued>{{9, true}}));
}

TEST_F(LightPageTest, PaintedKeysMakeTheCustomFrame) {
  ChooseMode(test::kModeCustom);
  RunQueued();
  // Three keys, each with another colour: two presets, then white with red typed past its
  // limit and green typed.
  Click(Get<MControl>(123)->GetRect().CenterPoint());  // green preset
  ClickKey(test::kKeyA);
  Click(Get<MControl>(128)->GetRect().CenterPoint());  // white preset
  ClickKey(test::kKeyW);
  TypeInto(118, "999");
  TypeInto(119, "16");
  EXPECT_EQ(Get<vela::MEdit>(118)->GetEditText(), L"255");
  ClickKey(test::kKeyEsc);
  ASSERT_FALSE(host.queued.empty());
  EXPECT_EQ(host.queued.back(), (FakeHost::Queued{10, true}));
  rig.keyboard.ClearLog();
  RunQueued();

  const vkb::FirmwareState state = rig.keyboard.State();
  EXPECT_EQ(vkb::FrameColour(state.customFrame, kLightA), 0x00FF00);
  EXPECT_EQ(vkb::FrameColour(state.customFrame, kLightW), 0xFFFFFF);
  EXPECT_EQ(vkb::FrameColour(state.customFrame, kLightEsc), 0xFF10FF);
  int lit = 0;
  for (int i = 0; i < vkb::kFrameBytes / 3; ++i) lit += vkb::FrameColour(state.customFrame, i) != 0;
  EXPECT_EQ(lit, 3);
  // The paint colour is the custom mode's stored colour; the keys are in the store.
  EXPECT_EQ(Record(test::kModeCustom).colorValue, 0xFF10FF);

  // A click on a lit key with its own colour takes the colour away again.
  ClickKey(test::kKeyEsc);
  RunQueued();
  EXPECT_EQ(vkb::FrameColour(rig.keyboard.State().customFrame, kLightEsc), 0);
}

TEST_F(LightPageTest, ColourEditorClampsAndSwitchesColourfulOff) {
  ChooseMode(1);  // first palette only: give the record a free colour and a colourful switch
  rig.Edit(1, [](LightModeRecord& r) {
    r.configFunc = kLightFreeColour | kLightColourful;
    r.colorful = 1;
    r.colorValue = 0x00FF00;
  });
  ChooseMode(test::kModeStatic);
  ChooseMode(1);
  ASSERT_TRUE(Visible(108));
  EXPECT_EQ(Get<vela::CCheckButton>(108)->GetCheck(), 1);
  RunQueued();

  // The editor shows red while the switch is on; the typed colour replaces the stored green.
  EXPECT_EQ(Get<vela::MEdit>(118)->GetEditText(), L"255");
  TypeInto(119, "999");
  EXPECT_EQ(Get<vela::MEdit>(119)->GetEditText(), L"255");
  EXPECT_EQ(Get<vela::MSlider>(116)->GetProgress(), 255);
  TypeInto(119, "128");
  const LightModeRecord typed = Record(1);
  EXPECT_EQ(typed.colorful, 0);
  EXPECT_EQ(typed.colorValue, 0x0080FF);
  EXPECT_EQ(Get<vela::MEdit>(119)->GetEditText(), L"128");

  // A preset stores its colour and is sent without the wait dialog.
  RunQueued();
  Click(Get<MControl>(124)->GetRect().CenterPoint());  // 0xFF0000: blue
  EXPECT_EQ(Record(1).colorValue, 0xFF0000);
  EXPECT_EQ(host.queued, (std::vector<FakeHost::Queued>{{9, false}}));
  EXPECT_EQ(Get<vela::MEdit>(120)->GetEditText(), L"255");
  EXPECT_EQ(Get<vela::MEdit>(118)->GetEditText(), L"0");
}

// An apply dropped unrun (no keyboard when the worker came to it) does not hold back the next
// change: that one is queued and sent.
TEST_F(LightPageTest, AfterADroppedApplyTheNextChangeIsSent) {
  ChooseMode(kModeWave);
  RunQueued();
  DragSliderTo(79, 0.5);
  EXPECT_EQ(host.queued, (std::vector<FakeHost::Queued>{{9, true}}));
  DropQueued();
  rig.keyboard.ClearLog();

  DragSliderTo(79, 1.0);
  EXPECT_EQ(host.queued, (std::vector<FakeHost::Queued>{{9, true}})) << "the change after the drop is never sent";
  RunQueued();
  const std::vector<std::vector<uint8_t>> received = rig.Received();
  ASSERT_FALSE(received.empty());
  // Mode 3 as index 2, brightness 4 as 3, the default speed 2 as 1, left, the record's scheme 7.
  EXPECT_EQ(received.back(), test::Wire({0x00, 0xAA, 0x55, 0xCC, 0x33, 0x07, 0x02, 0x03, 0x01, 0x00, 0x07}));
}

// The custom-slot list shows slots 1..3; the keyboard's report carries them as 0..2.
TEST_F(LightPage100Test, CustomSlotListSendsTheKeyboardsSlotNumber) {
  ChooseMode(test::kModeCustom);
  RunQueued();
  const LightModeRecord custom = Record(test::kModeCustom);
  auto* slots = Get<vela::MComboBox>(105);
  for (int row : {2, 0, 1}) {
    rig.keyboard.ClearLog();
    slots->SetCurSel(row);
    slots->SendMessageW(vela::NotifyClick, static_cast<UINT>(row), 0);
    m_ws.PumpMessages();
    EXPECT_EQ(rig.Received(),
              (std::vector<std::vector<uint8_t>>{test::Wire({0x07, 0xFF, 0xFF, test::kModeCustom - 1,
                                                             static_cast<uint8_t>(custom.brightness),
                                                             static_cast<uint8_t>(custom.speed), 0x00,
                                                             static_cast<uint8_t>(row)})}))
        << "list row " << row;
  }
}

// A drag across the colour wheel stores every colour it passes but keeps at most one apply
// waiting; that apply sends the colour the drag ended on.
TEST_F(LightPage100Test, ColourWheelDragQueuesOneApplyThatSendsTheNewestColour) {
  rig.Edit(1, [](LightModeRecord& r) {
    r.configFunc = kLightFreeColour | kLightBrightness;
    r.colorful = 0;
    r.colorValue = 0x000000;
  });
  ChooseMode(test::kModeStatic);
  ChooseMode(1);
  RunQueued();
  rig.keyboard.ClearLog();

  auto* wheel = Get<vela::CirclePalette>(111);
  ASSERT_TRUE(wheel->IsVisible());
  const CRect r = wheel->GetRect();
  const CPoint centre = r.CenterPoint();
  m_ws.MouseButton(WM_LBUTTONDOWN, wheel->GetThumbRect().CenterPoint(), true);
  constexpr int kMoves = 50;
  int most = 0;
  for (int i = 1; i <= kMoves; ++i) {
    // Around the wheel, half way out: every move another hue.
    const double angle = 2 * 3.14159265 * i / kMoves;
    const CPoint at(centre.x + static_cast<int>(r.Width() / 4 * std::cos(angle)),
                    centre.y + static_cast<int>(r.Height() / 4 * std::sin(angle)));
    m_ws.MouseMove(at);
    m_ws.PumpMessages();
    most = std::max(most, QueuedApplies());
  }
  m_ws.MouseButton(WM_LBUTTONDOWN, centre, false);
  m_ws.PumpMessages();
  EXPECT_LE(most, 1) << "one apply per move";
  EXPECT_EQ(QueuedApplies(), 1);

  const int stored = Record(1).colorValue;
  EXPECT_NE(stored, 0) << "the drag set no colour";
  RunQueued();
  const std::vector<std::vector<uint8_t>> received = rig.Received();
  ASSERT_EQ(received.size(), 1u);
  const std::vector<uint8_t>& sent = received.back();
  EXPECT_EQ(sent[1], 0x89);
  EXPECT_EQ(sent[4], stored & 0xFF);
  EXPECT_EQ(sent[5], (stored >> 8) & 0xFF);
  EXPECT_EQ(sent[6], (stored >> 16) & 0xFF);
  // The page shows the colour the keyboard got.
  EXPECT_EQ(Get<vela::MEdit>(118)->GetEditText(), std::to_wstring(stored & 0xFF));
}

}  // namespace
}  // namespace kl
