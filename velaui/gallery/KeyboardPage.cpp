/*
 * Builds a gallery page of keyboard-device controls filled with demo data. The key layout comes
 * from an XML file, and key clicks, edited macro delays and on-screen rectangles are reported
 * through the report callback as text lines. InitUI creates m_keyboard and m_status before
 * LoadLayout, which fills the keyboard and writes its errors to the status line. ShowMode switches
 * the keyboard's display mode and supplies that mode's data. Report gives macro rows only once
 * they have been drawn.
 */
#include "velaui/gallery/KeyboardPage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Encoding.h"
#include "base/Parse.h"
#include "platform/Files.h"
#include "velaui/core/CArea.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/MPicture.h"
#include "velaui/core/Notify.h"
#include "velaui/keyboard/BatteryCtrl.h"
#include "velaui/keyboard/CDeviceCtrl.h"
#include "velaui/keyboard/CRecordList.h"
#include "velaui/keyboard/DPIControl.h"
#include "velaui/keyboard/KeyFuncControl.h"
#include "velaui/keyboard/KeyLayerButton.h"
#include "velaui/keyboard/KeyboardCtrl.h"
#include "velaui/keyboard/MLevelCtrl.h"

namespace kl::vela {

namespace {

// Mode buttons use kModeFirstId + (mode - kFirstMode), giving ids 310 to 314 for the five modes.
// The DPI controls take 350 to 353.
enum : UINT {
  kKeyboardId = 300,
  kModeFirstId = 310,  // one layer button per display mode, 100 .. 104
  kPaletteId = 320,
  kRecordsId = 330,
  kDevicesId = 340,
  kBatteryId = 341,
  kLevelId = 342,
  kDpiFirstId = 350,
  kStatusId = 360,
};

// ShowMode and OnMessage both turn a mode into a button id and back using this offset.
constexpr int kFirstMode = KeyboardCtrl::ModeNone;
constexpr int kModeCount = 5;
// Button i carries kModeNames[i] and selects mode kFirstMode + i.
const wchar_t* const kModeNames[kModeCount] = {L"Keys", L"Assign", L"Light preview", L"Own colours", L"Music"};
constexpr int kPreviewFrames = 48;
// Keys the end-to-end test clicks and drags over (indexes in the layout's key list).
constexpr int kReportedKeys[] = {0, 59, 60, 61, 62};

// A line of text on the page.
class PageText : public MControlFont {
 public:
  PageText(MObject* parent, UINT id, CRect rect, const wchar_t* text, int size, ARGB color)
      : MControlFont(parent, id, rect, text, 1, 1, 0) {
    m_fontSize = size;
    m_textColor = color;
  }
  void DrawControl(Canvas& canvas, CRect clip) override {
    // Save and Restore keep the clip from reaching later drawing.
    canvas.Save();
    canvas.ClipRect(CRect::Intersect(m_rect, clip));
    canvas.DrawText(m_title, m_rect, GetFont(), m_textColor, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    canvas.Restore();
  }
};

// The value of attribute `name` inside one element's text; empty when it is absent.
std::string_view Attribute(std::string_view element, std::string_view name) {
  // The key includes the leading space and '="', so asking for "name" does not match "rename=".
  // With name="Esc", the result is "Esc".
  const std::string key = " " + std::string(name) + "=\"";
  const size_t at = element.find(key);
  if (at == std::string_view::npos) return {};
  const size_t start = at + key.size();
  // A value without its closing quote gives an empty view.
  const size_t end = element.find('"', start);
  return end == std::string_view::npos ? std::string_view{} : element.substr(start, end - start);
}

std::string RectText(const CRect& r) {
  // Formats the rectangle as "left top width height", for example "10 20 40 40".
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.Width()) + " " + std::to_string(r.Height());
}

// A wave of light running from left to right over the keys: one brightness byte per key and frame.
std::vector<uint8_t> WaveFrames(const KeyboardCtrl& keyboard) {
  // Frames are stored frame by frame: frame f's byte for key k sits at f * keys.size() + k.
  const std::vector<KEY_INFO*> keys = keyboard.GetKeyItems();
  std::vector<uint8_t> frames;
  frames.reserve(keys.size() * kPreviewFrames);
  for (int f = 0; f < kPreviewFrames; ++f)
    for (const KEY_INFO* key : keys) {
      // Each frame moves the phase back by 2π/48, so 48 frames make one full cycle, and a key 180
      // px further right is 1 rad ahead. Brightness runs from 40 to 255; where sin is 0 it is 40 +
      // 107.5, truncated to 147.
      const double phase = key->rect.left / 180.0 - f * 2 * std::numbers::pi / kPreviewFrames;
      frames.push_back(static_cast<uint8_t>(40 + 215 * (0.5 + 0.5 * std::sin(phase))));
    }
  return frames;
}

// A control only panels may make (the page stands in for the panel it would sit in).
template <class T>
T* MakePanelControl(MDialog& page, const wchar_t* className, UINT id, CRect rect, const wchar_t* title = nullptr) {
  // The static_cast relies on the factory building a T for className.
  auto* control = static_cast<T*>(ControlFactory::Construct(ControlContainer::Panel, &page, className, id, rect, title, 1, 1));
  page.GetPaintManager().AddControl(control, 1);
  return control;
}

// A fully saturated colour of hue `h` (0 .. 1) as COLORREF.
COLORREF Hue(double h) {
  // Each channel is clamp(|fmod(x+offset, 6) - 3| - 1, 0, 1). At h = 0, red is 255 and green and
  // blue are 0; at h = 1/3 (x = 2), only green is 255.
  const double x = h * 6;
  auto channel = [x](double offset) {
    const double d = std::fabs(std::fmod(x + offset, 6.0) - 3.0);
    return static_cast<uint8_t>(255 * std::clamp(d - 1.0, 0.0, 1.0));
  };
  return MakeColorRef(channel(0), channel(4), channel(2));
}

}  // namespace

KeyboardPage::KeyboardPage(std::function<void(const std::string&)> report, std::wstring layoutFile, bool still)
    : m_report(std::move(report)), m_layoutFile(std::move(layoutFile)), m_still(still) {}

void KeyboardPage::LoadLayout() {
  std::string text;
  // When the file cannot be read, the keyboard stays without keys and the status line shows the
  // path.
  if (platform::ReadWholeFile(m_layoutFile, text) != platform::FileError::None) {
    m_status->SetTitle((L"Cannot read the layout " + m_layoutFile).c_str());
    return;
  }
  const std::string_view xml = text;
  if (const size_t board = xml.find("<Keyboard "); board != std::string_view::npos) {
    // The element text runs from the tag's start up to its first '>'.
    const std::string_view element = xml.substr(board, xml.find('>', board) - board);
    m_keyboard->SetKeyboardImage(L"keyboard/" + Utf8ToWide(std::string(Attribute(element, "image"))));
    m_keyboard->SetWidthAndHeight(ParseDecimal(Utf8ToWide(std::string(Attribute(element, "width")))),
                                  ParseDecimal(Utf8ToWide(std::string(Attribute(element, "height")))));
  }
  // Each search resumes one character after the last match, so every "<key " element is visited
  // once, in file order.
  for (size_t at = xml.find("<key "); at != std::string_view::npos; at = xml.find("<key ", at + 1)) {
    const std::string_view element = xml.substr(at, xml.find('>', at) - at);
    const std::wstring name = Utf8ToWide(std::string(Attribute(element, "name")));
    const std::wstring desc = Utf8ToWide(std::string(Attribute(element, "desc")));
    // rect is "x#y#w#h": "10#20#40#40" gives CRect(10, 20, 50, 60).
    int part[4] = {};
    std::string_view rect = Attribute(element, "rect");
    for (int& p : part) {
      const size_t hash = rect.find('#');
      p = ParseDecimal(Utf8ToWide(std::string(rect.substr(0, hash))));
      rect = hash == std::string_view::npos ? std::string_view{} : rect.substr(hash + 1);
    }
    // The key code is read as hexadecimal.
    const DWORD code = ParseHex(Utf8ToWide(std::string(Attribute(element, "code"))));
    const int index = m_keyboard->AddKeyItem(name.c_str(), name.c_str(), code, CRect(part[0], part[1], part[0] + part[2], part[1] + part[3]), L"");
    // The tip shows desc and a 1-based label, so the key at index 0 is "Key 1".
    m_keyboard->SetTipKey(code, desc, L"Key " + std::to_wstring(index + 1));
  }
}

void KeyboardPage::InitUI(CRect client) {
  PaintManager& pm = GetPaintManager();
  LoadBKImage(L"main_bkg.png");
  SetBackMode(BACK_MODE_FRAME, 30);
  auto* caption = new MPicture(this, 2, CRect(0, 0, client.right, 60), 1, 1);
  pm.AddControl(caption, 0);
  caption->SetImage(L"pic_caption.png", 1);
  auto* logo = new MPicture(this, 3, CRect(16, 5, 145, 55), 1, 1);
  pm.AddControl(logo, 1);
  logo->SetImage(L"logo\\logo.png", 1);
  logo->SetShowMode(SHOW_MODE_NORMAL);
  pm.AddControl(new PageText(this, 4, CRect(160, 16, 600, 44), L"VelaUI Gallery \u2014 keyboard controls", 16, 0xFF9AA3AE), 1);

  // The device list and the battery sit in the caption's right part, as in the main window.
  auto* battery = static_cast<BatteryCtrl*>(CreateControl(L"BatteryCtrl", kBatteryId, CRect(client.right - 80, 22, client.right - 20, 40), nullptr, 1, 1));
  battery->SetImage(L"icon/icon_battery_bkg.png", 1);
  battery->SetBatteryIcon(L"icon/icon_batteryvalue.png", L"icon/icon_charge.png");
  battery->SetBatteryInfo(62, true);

  // m_status is created before LoadLayout because LoadLayout writes its failure message there.
  m_keyboard = static_cast<KeyboardCtrl*>(CreateControl(L"KeyboardCtrl", kKeyboardId, CRect(160, 72, 1250, 432), nullptr, 1, 1));
  m_status = new PageText(this, kStatusId, CRect(24, client.bottom - 34, client.right - 24, client.bottom - 12), L"Ready", 13, 0xFF9AA3AE);
  pm.AddControl(m_status, 1);
  LoadLayout();
  m_keyboard->SetCustomColor(MakeColorRef(0x10, 0xA8, 0xFD));
  m_keyboard->EnableFrameSelect(true);
  m_keyboard->EnableKBTips(true);
  m_keyboard->SetLightSpeed(3);
  m_keyboard->AddMTimer();
  // The page timer runs every 16 ms unless the page was built still.
  if (!m_still) SetMTimer(16);

  for (int i = 0; i < kModeCount; ++i) {
    // Buttons are 140 px wide, placed every 150 px.
    const CRect r(160 + i * 150, 440, 300 + i * 150, 474);
    auto* button = MakePanelControl<KeyLayerButton>(*this, L"KeyLayerButton", kModeFirstId + i, r, kModeNames[i]);
    button->SetGroupName(L"mode");
  }

  pm.AddControl(new PageText(this, 5, CRect(24, 486, 600, 508), L"Key functions", 14, 0xFF9AA3AE), 1);
  auto* palette = MakePanelControl<KeyFuncControl>(*this, L"KeyFuncControl", kPaletteId, CRect(24, 514, 927, 750));
  palette->SetImage(L"img_customkey.png", 4);
  palette->SetFontWidth(13);
  palette->InitItemInfo();
  palette->SetItemDesc(238, L"Play / Pause");
  palette->SetItemCheckByItemData(4, 0, 0);

  pm.AddControl(new PageText(this, 6, CRect(950, 486, 1390, 508), L"Macro steps", 14, 0xFF9AA3AE), 1);
  auto* frame = new CArea(this, 7, CRect(946, 512, 1390, 722), 1, 1);
  pm.AddControl(frame, 0);
  frame->SetTransparent(0, 0, MakeColorRef(0x1C, 0x20, 0x27));
  frame->SetFrame(1, 0xFF343B47);
  m_records = MakePanelControl<CRecordList>(*this, L"CRecordList", kRecordsId, CRect(948, 514, 1388, 720));
  const std::pair<const wchar_t*, int> steps[] = {{L"Left Ctrl", 2}, {L"C", 2}, {L"C", 3}, {L"Left Ctrl", 3}, {L"Wait", 1}, {L"V", 2}, {L"V", 3}};
  // Delays grow by 15 from 10, giving 10, 25, … 100 for the seven steps.
  for (size_t i = 0; i < std::size(steps); ++i) m_records->AddString(steps[i].first, steps[i].second, 0, 10 + 15 * static_cast<int>(i));

  auto* devices = static_cast<CDeviceCtrl*>(CreateControl(L"CDeviceCtrl", kDevicesId, CRect(950, 736, 1190, 836), nullptr, 1, 1));
  devices->SetImage(L"img_device_state.png", 2);
  devices->AddDevice(L"TR640 keyboard", 0, 0, 301, true);
  devices->AddDevice(L"TR640 receiver", 0, 0, 302, true);
  devices->SetDeviceState(301, CDeviceCtrl::kConnected);

  pm.AddControl(new PageText(this, 8, CRect(24, 762, 300, 784), L"Level and DPI", 14, 0xFF9AA3AE), 1);
  auto* level = static_cast<MLevelCtrl*>(CreateControl(L"MLevelCtrl", kLevelId, CRect(24, 792, 274, 810), nullptr, 1, 1));
  level->SetLevel(3);
  const COLORREF dpiColors[] = {MakeColorRef(0xFF, 0x45, 0x3A), MakeColorRef(0x34, 0xC7, 0x59), MakeColorRef(0x10, 0xA8, 0xFD),
                                MakeColorRef(0xFF, 0xCC, 0x00)};
  const wchar_t* dpiNames[] = {L"800", L"1600", L"3200", L"6400"};
  for (int i = 0; i < 4; ++i) {
    auto* dpi = new DPIControl(this, kDpiFirstId + i, CRect(320 + i * 76, 760, 384 + i * 76, 836), dpiNames[i], 1, 1);
    pm.AddControl(dpi, 1);
    dpi->SetColor(dpiColors[i]);
    // Only the second DPI control, "1600", starts checked.
    dpi->SetCheck(i == 1);
  }
  // The page opens in user-light mode, which also checks that mode's button.
  ShowMode(KeyboardCtrl::ModeUserLight);
}

void KeyboardPage::ShowMode(int mode) {
  // When no control has that id, the dynamic_cast yields null and the check is skipped.
  if (auto* button = dynamic_cast<KeyLayerButton*>(GetControl(kModeFirstId + static_cast<UINT>(mode - kFirstMode)))) button->SetCheck(true);
  m_keyboard->SetKeyboardCtrlMode(mode);
  // Only light mode runs the keyboard's timer.
  m_keyboard->SetRunTimer(mode == KeyboardCtrl::ModeLight ? 1 : 0);
  if (mode == KeyboardCtrl::ModeLight) {
    // The wave is recomputed from the current key rectangles each time light mode is entered.
    const std::vector<uint8_t> frames = WaveFrames(*m_keyboard);
    m_keyboard->SetLightModeData(frames.data(), static_cast<int>(frames.size()));
  } else if (mode == KeyboardCtrl::ModeMusic) {
    m_keyboard->SetMusicBrightness(128);
  } else if (mode == KeyboardCtrl::ModeUserLight) {
    // A rainbow across the board, as a user might have painted it.
    for (const KEY_INFO* key : m_keyboard->GetKeyItems()) m_keyboard->SetKeyColor(key->keyValue, Hue(key->rect.left / 1090.0));
    m_keyboard->UpdateControl(1, 0);
  }
}

LRESULT KeyboardPage::OnMessage(UINT id, UINT code, UINT wParam, LPARAM lParam) {
  if (id == kKeyboardId && (code == NotifyClick || code == NotifyRightClick)) {
    const int index = static_cast<int>(wParam);
    // Reports "key-click <index> <lParam> <checked key count>".
    m_report("key-click " + std::to_string(index) + " " + std::to_string(lParam) + " " + std::to_string(m_keyboard->GetCheckItemCount()));
    // A negative index shows "No key"; otherwise the status line shows the key's name.
    m_status->SetTitle(index < 0 ? L"No key" : (L"Key " + m_keyboard->GetKeyItems()[static_cast<size_t>(index)]->name).c_str());
  } else if (id == kRecordsId && code == NotifyEditEnd) {
    const int row = static_cast<int>(lParam);
    // lParam carries the edited row, and its delay is read back after the edit.
    const int delay = m_records->GetRecordItems()[static_cast<size_t>(row)]->delay;
    m_report("record-delay " + std::to_string(row) + " " + std::to_string(delay));
    m_status->SetTitle((L"Delay of step " + std::to_wstring(row + 1) + L": " + std::to_wstring(delay) + L" ms").c_str());
  } else if (id >= kModeFirstId && id < kModeFirstId + kModeCount && code == NotifyClick) {
    ShowMode(kFirstMode + static_cast<int>(id - kModeFirstId));
  } else if (id == kPaletteId && code == NotifyPress) {
    int data = 0, a = 0, b = 0;
    std::wstring name;
    // When GetCurItemData returns false, the status line is left unchanged. A function without a
    // name is shown by its number.
    if (static_cast<KeyFuncControl*>(GetControl(kPaletteId))->GetCurItemData(data, a, b, name))
      m_status->SetTitle((L"Function " + (name.empty() ? std::to_wstring(data) : name)).c_str());
  }
  return 0;
}

void KeyboardPage::Report() {
  const std::vector<KEY_INFO*> keys = m_keyboard->GetKeyItems();
  // Indexes beyond the loaded layout are skipped.
  for (int index : kReportedKeys)
    if (index < static_cast<int>(keys.size()))
      m_report("key " + std::to_string(index) + " " + RectText(ClientToScreen(m_keyboard->GetKeyScreenRect(*keys[static_cast<size_t>(index)]))));
  // Rows have their rects once drawn: the rows in view.
  const std::vector<RecordItem*> rows = m_records->GetRecordItems();
  for (size_t i = 0; i < rows.size(); ++i) {
    const CRect& r = rows[i]->rect;
    // Undrawn rows, and rows reaching outside the list's rectangle, are skipped, so only fully
    // visible rows are reported.
    if (r.IsRectEmpty() || r.top < m_records->GetRect().top || r.bottom > m_records->GetRect().bottom) continue;
    // The delay cell spans kDelayLeft to kDelayRight measured from the row's left edge, at the
    // row's full height.
    const CRect cell(r.left + CRecordList::kDelayLeft, r.top, r.left + CRecordList::kDelayRight, r.bottom);
    m_report("delay " + std::to_string(i) + " " + RectText(ClientToScreen(cell)));
  }
}

}  // namespace kl::vela
