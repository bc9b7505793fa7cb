// The small keyboard-family controls: the key function palette, the layer buttons, the device
// list, the battery gauge, the level bar and the DPI swatch.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/velaui/HeadlessFixture.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/Notify.h"
#include "velaui/keyboard/BatteryCtrl.h"
#include "velaui/keyboard/CDeviceCtrl.h"
#include "velaui/keyboard/DPIControl.h"
#include "velaui/keyboard/KeyFuncControl.h"
#include "velaui/keyboard/KeyLayerButton.h"
#include "velaui/keyboard/MLevelCtrl.h"

namespace kl::test {
namespace {

// One notification as it reached the dialog. The defaulted equality lets the tests compare whole
// vectors of notes.
struct Note {
  UINT id;
  UINT code;
  UINT wParam;
  LPARAM lParam;
  bool operator==(const Note&) const = default;
};

// Every notification that reaches the dialog is recorded in arrival order, and each one answers 0.
class NotedDialog : public vela::MDialog {
 public:
  LRESULT OnMessage(UINT id, UINT code, UINT wParam, LPARAM lParam) override {
    notes.push_back({id, code, wParam, lParam});
    return 0;
  }
  std::vector<Note> notes;
};

// A container control, standing in for a panel, that passes its children's notifications up.
class Container : public RecordingControl {
 public:
  // A null log means the container records no hooks of its own.
  Container(vela::MObject* parent, UINT id, CRect rect) : RecordingControl(parent, id, rect, nullptr) {}
  // Forwards every child notification unchanged to its own parent, so notes from a child in the
  // panel look the same as from a child of the dialog.
  LRESULT OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) override {
    return m_parent->OnBaseMessage(childId, code, wParam, lParam);
  }
};

// A one-colour PNG (premultiplied opaque ARGB).
void WriteSolid(const std::filesystem::path& path, int w, int h, uint32_t argb) {
  // The colour is painted with alpha 1, so the surface is fully opaque.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The parent folders are created first, because the PNG writer does not create them.
  std::filesystem::create_directories(path.parent_path());
  // Written into the scratch skin folder, where SetImage and SetBatteryIcon look up relative
  // names.
  ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

// Each test gets a fresh scratch skin folder and a visible 1000 x 600 dialog at the screen origin.
// Pixel checks compare against 0xFE000000 where nothing was drawn.
class KeyboardFamilyTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    skins = ScratchFolder();
    vela::Manager::SetSkinFolder(Wide(skins));
    ASSERT_NE(dlg.Create(0, L"Family", vela::WS_VISIBLE, 0, CRect(0, 0, 1000, 600)), 0u);
    pm().SetBackColor(0, 0);
  }
  void TearDown() override {
    dlg.DestroyWindow();
    HeadlessTest::TearDown();
  }
  vela::PaintManager& pm() { return dlg.GetPaintManager(); }
  template <class T>
  T* Make(const wchar_t* cls, UINT id, CRect rect, const wchar_t* title = nullptr) {
    // KeyFuncControl and KeyLayerButton are built as panel children, and every other class as a
    // dialog child.
    const vela::ControlContainer where = std::wstring(cls) == L"KeyFuncControl" || std::wstring(cls) == L"KeyLayerButton"
                                             ? vela::ControlContainer::Panel
                                             : vela::ControlContainer::Dialog;
    // Made is null when the factory does not know the class or builds another type. Only a control
    // that was made is added to the paint manager.
    T* made = dynamic_cast<T*>(vela::ControlFactory::Construct(where, &dlg, cls, id, rect, title, 1, 1));
    if (made) pm().AddControl(made, 1);
    return made;
  }
  CPoint At(int x, int y) { return dlg.ClientToScreen(CPoint{x, y}); }

  std::filesystem::path skins;
  NotedDialog dlg;
};

// ---- key function palette ----

TEST_F(KeyboardFamilyTest, PaletteHoldsEveryFunctionAndKeyOnceWithoutOverlap) {
  // The palette's origin is (20, 20), so palette point (x, y) is window point (20 + x, 20 + y).
  auto* palette = Make<vela::KeyFuncControl>(L"KeyFuncControl", 30, CRect(20, 20, 940, 280));
  ASSERT_NE(palette, nullptr);
  palette->InitItemInfo();
  const std::vector<vela::KeyFuncItem>& items = palette->GetItems();
  ASSERT_EQ(items.size(), 122u);
  std::set<int> data;
  // Every pair is checked once, with j starting after i.
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_TRUE(data.insert(items[i].itemData).second) << "item data " << items[i].itemData << " twice";
    for (size_t j = i + 1; j < items.size(); ++j)
      EXPECT_TRUE(CRect::Intersect(items[i].rect, items[j].rect).IsRectEmpty())
          << items[i].itemData << " overlaps " << items[j].itemData;
  }
  struct Case {
    int data;
    const wchar_t* name;
    CRect rect;
  };
  // Sample items in palette coordinates, among them unnamed icon items in the top row and keys
  // from each row below.
  const Case cases[] = {
      {249, L"", CRect(0, 0, 43, 28)},         {247, L"", CRect(850, 0, 893, 28)},
      {41, L"Esc", CRect(0, 38, 36, 66)},      {69, L"F12", CRect(559, 38, 595, 66)},
      {39, L"0", CRect(390, 76, 426, 104)},    {42, L"Back", CRect(507, 76, 595, 104)},
      {87, L"+", CRect(867, 109, 903, 170)},   {52, L"'", CRect(478, 142, 514, 170)},
      {56, L"/?", CRect(455, 175, 491, 203)},  {88, L"Enter", CRect(867, 175, 903, 236)},
      {44, L"Space", CRect(159, 208, 383, 236)}, {99, L".", CRect(789, 208, 864, 236)},
  };
  for (const Case& k : cases) {
    auto it = std::find_if(items.begin(), items.end(), [&](const vela::KeyFuncItem& item) { return item.itemData == k.data; });
    ASSERT_NE(it, items.end()) << k.data;
    EXPECT_EQ(it->name, k.name) << k.data;
    EXPECT_EQ(it->rect, k.rect) << k.data;
    EXPECT_EQ(it->a, 0);
    EXPECT_EQ(it->b, 0);
  }
}

TEST_F(KeyboardFamilyTest, PaletteReleasesNameTheItemAndChecksFollowTheData) {
  auto* palette = Make<vela::KeyFuncControl>(L"KeyFuncControl", 30, CRect(20, 20, 940, 280));
  palette->InitItemInfo();
  // The -5 and "unchanged" values show whether GetCurItemData writes to its outputs when nothing
  // is current.
  int data = -5, a = -5, b = -5;
  std::wstring name = L"unchanged";
  EXPECT_FALSE(palette->GetCurItemData(data, a, b, name));
  EXPECT_EQ(data, -5);
  // Esc is item 18 at (0, 38) within the palette; the gap after it (36 - 78) holds no item.
  m_ws.Click(At(20 + 10, 20 + 50));
  EXPECT_TRUE(palette->GetCurItemData(data, a, b, name));
  EXPECT_EQ(data, 41);
  EXPECT_EQ(name, L"Esc");
  // Palette (50, 50) falls in the gap after Esc, so the release selects nothing.
  m_ws.Click(At(20 + 50, 20 + 50));
  EXPECT_FALSE(palette->GetCurItemData(data, a, b, name)) << "released over the gap";
  // Each release notifies NotifyPress with the item index as wParam: 18 for Esc, and 0xFFFFFFFF
  // for the gap.
  EXPECT_EQ(dlg.notes, (std::vector<Note>{{30, vela::NotifyPress, 18, 0}, {30, vela::NotifyPress, 0xFFFFFFFF, 0}}));

  struct Case {
    int data, a, b;
    int checkedData;  // 0: nothing checked
  };
  // Data 4 with a = 1 checks nothing, so a must match too. Data 0 and data 1000 match no item.
  for (const Case& k : {Case{4, 0, 0, 4}, Case{0, 0, 0, 0}, Case{4, 1, 0, 0}, Case{249, 0, 0, 249}, Case{1000, 0, 0, 0}}) {
    palette->SetItemCheckByItemData(k.data, k.a, k.b);
    const int checked = palette->GetCheckedIndex();
    // A checked index of -1 maps to 0, matching the "nothing checked" value in the cases.
    EXPECT_EQ(checked < 0 ? 0 : palette->GetItems()[static_cast<size_t>(checked)].itemData, k.checkedData) << k.data;
    EXPECT_EQ(palette->GetPressedIndex(), -1);
    if (checked >= 0) {
      // A checked item has state 2. Hover gives 1, as the tooltip test shows.
      EXPECT_EQ(palette->GetItemState(checked), 2);
    }
  }
}

TEST_F(KeyboardFamilyTest, NamedIconItemsShowTheirNameAsTooltip) {
  auto* palette = Make<vela::KeyFuncControl>(L"KeyFuncControl", 30, CRect(20, 20, 940, 280));
  palette->InitItemInfo();
  // Only item 238 gets a name here.
  palette->SetItemDesc(238, L"Play / Pause");  // the fifth icon, x 200 - 243
  // Palette (160, 10), over an item without a name, so the palette offers no tooltip.
  m_ws.MouseMove(At(20 + 160, 20 + 10));      // the fourth icon has no name
  EXPECT_NE(pm().GetTooltipCtrlID(), 30u);
  // Palette (210, 10), inside the named item's x 200 - 243.
  m_ws.MouseMove(At(20 + 210, 20 + 10));
  EXPECT_EQ(palette->GetHoverIndex(), 4);
  EXPECT_EQ(palette->GetItemState(4), 1);
  EXPECT_EQ(pm().GetTooltipCtrlID(), 30u);
  EXPECT_EQ(m_ws.CurrentCursor(dlg.GetSafeHwnd()), platform::Cursor::Hand);
}

// ---- layer buttons ----

TEST_F(KeyboardFamilyTest, LayerButtonsCheckOneOfTheirGroupUnderAnyParent) {
  struct Case {
    const char* what;
    bool inPanel;
    int top;
  };
  // The same four buttons are tried as dialog children at y 10 and as panel children at y 110,
  // inside the panel's (0, 100) - (600, 200).
  for (const Case& k : {Case{"dialog parent", false, 10}, Case{"panel parent", true, 110}}) {
    pm().ClearControls();
    dlg.notes.clear();
    vela::MObject* parent = &dlg;
    Container* panel = nullptr;
    if (k.inPanel) {
      // A Container, so the button notifications still reach the dialog's notes.
      panel = new Container(&dlg, 90, CRect(0, 100, 600, 200));
      pm().AddControl(panel, 1);
      parent = panel;
    }
    std::vector<vela::KeyLayerButton*> b;
    const wchar_t* groups[] = {L"layers", L"layers", L"other", L"layers"};
    for (int i = 0; i < 4; ++i) {
      // Button i spans x 10 + 110i to 110 + 110i: button 1 covers 120 - 220.
      auto* button = new vela::KeyLayerButton(parent, 50 + i, CRect(10 + i * 110, k.top, 110 + i * 110, k.top + 34), L"Layer", 1, 1);
      button->SetGroupName(groups[i]);
      if (panel) {
        panel->AddChild(button, 1);
        button->SetManager(&pm());
      } else {
        pm().AddControl(button, 1);
      }
      b.push_back(button);
    }
    // Buttons 0 and 2 are in different groups, so both can be checked at once.
    b[0]->SetCheck(true);
    b[2]->SetCheck(true);
    // x 180 lies on button 1. Its group is layers, which it shares with buttons 0 and 3.
    m_ws.Click(At(180, k.top + 17));  // button 1
    EXPECT_EQ(dlg.notes, (std::vector<Note>{{51, vela::NotifyClick, 0, 0}})) << k.what;
    EXPECT_FALSE(b[0]->GetCheck()) << k.what;
    EXPECT_TRUE(b[1]->GetCheck()) << k.what;
    EXPECT_TRUE(b[2]->GetCheck()) << k.what << ": another group";
    // The pointer still rests on button 1 after the click, so it shows the checked hover state.
    EXPECT_EQ(b[1]->GetState(), vela::KeyLayerButton::CheckedHover) << k.what;
    EXPECT_EQ(b[0]->GetState(), vela::KeyLayerButton::Normal) << k.what;
    // A check set in code clears the group's other button too.
    b[3]->SetCheck(true);
    EXPECT_FALSE(b[1]->GetCheck()) << k.what;
    b[3]->SetEnabled(0);
    // On the disabled button, SetCheck(false) answers true.
    EXPECT_TRUE(b[3]->SetCheck(false)) << k.what << ": a disabled button keeps its check";
  }
}

// Neither button gets a group name, yet checking one unchecks the other.
TEST_F(KeyboardFamilyTest, SpaceOrTheHotkeyChecksTheFocusedLayerButton) {
  auto* first = Make<vela::KeyLayerButton>(L"KeyLayerButton", 60, CRect(10, 10, 110, 44), L"Base");
  auto* second = Make<vela::KeyLayerButton>(L"KeyLayerButton", 61, CRect(120, 10, 220, 44), L"Fn");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetTitle(), L"Base");
  first->SetCheck(true);
  // The pointer is moved off both buttons, so only the focus and the hotkey act on them.
  m_ws.MouseMove(At(500, 300));
  dlg.SetFocusControl(second);
  m_ws.Key(VK_SPACE, true);
  m_ws.Key(VK_SPACE, false);
  EXPECT_TRUE(second->GetCheck());
  EXPECT_FALSE(first->GetCheck());
  // The hotkey below is pressed with VK_MENU held, and this modifier code matches that.
  first->SetHotKey('1', vela::ModifierCode(true, false, false));
  m_ws.Key(VK_MENU, true);
  m_ws.Key('1', true);
  m_ws.Key('1', false);
  m_ws.Key(VK_MENU, false);
  EXPECT_TRUE(first->GetCheck());
  EXPECT_FALSE(second->GetCheck());
  // Only the two key-driven checks notify, each with lParam 1. The SetCheck call in code and the
  // unchecks send nothing.
  EXPECT_EQ(dlg.notes, (std::vector<Note>{{61, vela::NotifyCheck, 0, 1}, {60, vela::NotifyCheck, 0, 1}}));
}

// ---- device list ----

TEST_F(KeyboardFamilyTest, DeviceListShowsConnectedEntriesFirstAndOnlyWhileOneIsConnected) {
  // The state image is 80 x 46 and is split into 2 parts. The third device is added with false;
  // the first two with true.
  WriteSolid(skins / "img_device_state.png", 80, 46, 0xFF2060A0);
  auto* list = Make<vela::CDeviceCtrl>(L"CDeviceCtrl", 70, CRect(100, 100, 340, 300));
  ASSERT_NE(list, nullptr);
  list->SetImage(L"img_device_state.png", 2);
  list->AddDevice(L"TR640", 0, 0, 301, true);
  list->AddDevice(L"TR650", 0, 0, 302, true);
  list->AddDevice(L"Mouse", 0, 0, 500, false);
  m_ws.PumpMessages();
  // While no device is connected, the current device type is 0 and a click notifies nothing.
  EXPECT_EQ(list->GetCurDeviceType(), 0);
  EXPECT_EQ(m_ws.PixelAt(dlg.GetSafeHwnd(), 200, 120), 0xFE000000u) << "nothing drawn while nothing is connected";
  m_ws.Click(At(200, 120));
  EXPECT_TRUE(dlg.notes.empty());

  // Connecting device 302 makes it current and moves it to the first row.
  list->SetDeviceState(302, vela::CDeviceCtrl::kConnected);
  EXPECT_EQ(list->GetConnectCount(), 1);
  EXPECT_EQ(list->GetCurDeviceType(), 302);
  // Rows are 38 high and start every 50 pixels.
  EXPECT_EQ(list->GetDevices()[1].rect, CRect(0, 0, 240, 38)) << "connected first";
  EXPECT_EQ(list->GetDevices()[0].rect, CRect(0, 50, 240, 88));
  // The entry added with false gets an empty rectangle.
  EXPECT_TRUE(list->GetDevices()[2].rect.IsRectEmpty()) << "not listed";
  m_ws.PumpMessages();
  EXPECT_NE(m_ws.PixelAt(dlg.GetSafeHwnd(), 105, 120), 0xFE000000u);

  // Window (200, 170) is list point (100, 70), inside the second row (50 - 88): entry 0, TR640.
  // The notification carries that index as wParam.
  m_ws.Click(At(200, 170));
  EXPECT_EQ(dlg.notes, (std::vector<Note>{{70, vela::NotifyPress, 0, 0}}));
  EXPECT_EQ(list->GetCurIndex(), 0);
  EXPECT_EQ(list->GetCurDeviceType(), 301);

  // With nothing connected, the current type drops to 0.
  list->SetDeviceState(302, vela::CDeviceCtrl::kNotListed);
  EXPECT_EQ(list->GetConnectCount(), 0);
  EXPECT_EQ(list->GetCurDeviceType(), 0);
  list->SetDeviceState(301, vela::CDeviceCtrl::kConnected);
  list->SetDeviceState(301, vela::CDeviceCtrl::kNotListed);
  // Connecting and then unlisting 301 leaves the current index at 0, while the type reads 0.
  EXPECT_EQ(list->GetCurIndex(), 0) << "the current entry stays current";
  EXPECT_EQ(list->GetCurDeviceType(), 0);
  // Clearing empties the list and resets the current index to -1.
  list->ClearList();
  EXPECT_EQ(list->GetCurIndex(), -1);
  EXPECT_TRUE(list->GetDevices().empty());
}

// ---- battery ----

TEST_F(KeyboardFamilyTest, BatteryShowsBarsByLevelAndRepaintsOnlyOnChange) {
  // The outline is 30 x 16, a level bar image 22 x 10 and the charging symbol 12 x 16, each in its
  // own colour.
  WriteSolid(skins / "icon" / "outline.png", 30, 16, 0xFF303030);
  WriteSolid(skins / "icon" / "level.png", 22, 10, 0xFF00FF00);
  WriteSolid(skins / "icon" / "charge.png", 12, 16, 0xFFFFCC00);
  auto* battery = Make<vela::BatteryCtrl>(L"BatteryCtrl", 80, CRect(100, 100, 160, 120));
  ASSERT_NE(battery, nullptr);
  battery->SetImage(L"icon/outline.png", 1);
  // SetBatteryIcon answers 1 when both images load, and 0 when one is missing from the skin
  // folder.
  EXPECT_EQ(battery->SetBatteryIcon(L"icon/level.png", L"icon/charge.png"), 1);
  EXPECT_EQ(battery->SetBatteryIcon(L"icon/level.png", L"icon/none.png"), 0);
  // Set again with the good pair, so the loop draws with both images.
  battery->SetBatteryIcon(L"icon/level.png", L"icon/charge.png");
  const platform::WindowId w = dlg.GetSafeHwnd();
  // Bars are 4 pixels wide at x 3, 8, 13 and 18, from y 3; the red block is at (4, 4).
  struct Case {
    int level;
    int bars;
    uint32_t fourthBar;
    uint32_t lowBlock;
  };
  const uint32_t green = 0xFF00FF00, grey = 0xFF303030, red = 0xFFFF0000;
  // Levels 75 and up show 4 bars, 50 - 74 show 3, 25 - 49 show 2 and below 25 none. Then the low
  // block turns red.
  for (const Case& k : {Case{100, 4, green, green}, Case{75, 4, green, green}, Case{74, 3, grey, green}, Case{50, 3, grey, green},
                        Case{49, 2, grey, green}, Case{25, 2, grey, green}, Case{24, 0, grey, red}, Case{0, 0, grey, red}}) {
    battery->SetBatteryInfo(k.level, false);
    m_ws.PumpMessages();
    EXPECT_EQ(battery->GetBarCount(), k.bars) << k.level;
    // Control point (19, 6) lies in the fourth bar (x 18 - 21). It shows green when that bar is on
    // and the outline's grey when it is off.
    EXPECT_EQ(m_ws.PixelAt(w, 100 + 19, 100 + 6), k.fourthBar) << k.level;
    // Control point (5, 8) lies in the low block at (4, 4).
    EXPECT_EQ(m_ws.PixelAt(w, 100 + 5, 100 + 8), k.lowBlock) << k.level;
  }
  battery->SetBatteryInfo(60, true);
  m_ws.PumpMessages();
  // x 30 + 5 + 6 = 41 from the control's left: 5 pixels past the 30-pixel outline and 6 into the
  // symbol.
  EXPECT_EQ(m_ws.PixelAt(w, 100 + 30 + 5 + 6, 110), 0xFFFFCC00u) << "the charging symbol right of the outline";
  const int presents = m_ws.PresentCount(w);
  // Repeating the same level and charging state presents nothing new.
  battery->SetBatteryInfo(60, true);
  m_ws.PumpMessages();
  EXPECT_EQ(m_ws.PresentCount(w), presents);
}

// ---- level bar and DPI swatch ----

TEST_F(KeyboardFamilyTest, LevelBarFollowsThePressAndDragAndReportsTheRelease) {
  // The bar is 250 pixels wide in five segments of 50.
  auto* level = Make<vela::MLevelCtrl>(L"MLevelCtrl", 90, CRect(100, 100, 350, 120));
  ASSERT_NE(level, nullptr);
  // Window x 260 is control x 160, in segment index 3 (150 - 200), which gives level 4.
  m_ws.MouseButton(WM_LBUTTONDOWN, At(260, 110), true);  // in the fourth of five segments
  EXPECT_EQ(level->GetLevel(), 4);
  // A drag left of the control drops the level to 0.
  m_ws.MouseMove(At(50, 110));
  EXPECT_EQ(level->GetLevel(), 0);
  m_ws.MouseMove(At(140, 110));
  // Control x 40 is in the first segment, so the level is 1. The whole press, drag and release
  // produces one click notification.
  m_ws.MouseButton(WM_LBUTTONDOWN, At(140, 110), false);
  EXPECT_EQ(level->GetLevel(), 1);
  EXPECT_EQ(dlg.notes, (std::vector<Note>{{90, vela::NotifyClick, 0, 0}}));
  // A count of 0 is raised to 1, and the level of 1 is kept.
  level->SetLevelCount(0);
  EXPECT_EQ(level->GetLevelCount(), 1);
  EXPECT_EQ(level->GetLevel(), 1);
}

TEST_F(KeyboardFamilyTest, DpiSwatchIsMadeDirectlyAndCheckedByAClick) {
  // The factory does not build DPIControl, so the test constructs it directly.
  EXPECT_EQ(vela::ControlFactory::Construct(vela::ControlContainer::Dialog, &dlg, L"DPIControl", 1, CRect(), nullptr, 1, 1), nullptr);
  auto* swatch = new vela::DPIControl(&dlg, 95, CRect(100, 100, 160, 170), L"1600", 1, 1);
  pm().AddControl(swatch, 1);
  // The COLORREF 0x0000FF reads back as opaque red in the buffer.
  swatch->SetColor(0x0000FF);
  m_ws.PumpMessages();
  EXPECT_EQ(m_ws.PixelAt(dlg.GetSafeHwnd(), 130, 125), 0xFFFF0000u);
  // A click on the swatch checks it and sends one click notification.
  m_ws.Click(At(130, 125));
  EXPECT_TRUE(swatch->GetCheck());
  EXPECT_EQ(dlg.notes, (std::vector<Note>{{95, vela::NotifyClick, 0, 0}}));
}

}  // namespace
}  // namespace kl::test
