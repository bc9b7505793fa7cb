/*
 * Lays out a keyboard-lighting page inside a given panel, shows the stored lighting mode through
 * those controls, and turns the controls' notifications into changes on the lighting model, the
 * custom key colours and the music layer. Build creates every control; Reload loads the keyboard's
 * layout and current mode and fills the controls only once Build has run; Shown then re-selects
 * that mode. Changes that must reach the device are queued as host tasks, and the atomic
 * m_applyPending flag keeps at most one apply task waiting, cleared by RunTask or TaskDropped.
 * Live music and screen lighting refresh the key view through at most one waiting window-thread
 * task, guarded by m_viewRefreshPending.
 */
#include "app/pages/lighting/LightPage.h"

#include <algorithm>
#include <string>

#include "app/LanguageTexts.h"
#include "base/Parse.h"
#include "platform/WindowSystem.h"
#include "velaui/controls/CCheckButton.h"
#include "velaui/controls/CColorButton.h"
#include "velaui/controls/CRadioButton.h"
#include "velaui/controls/CirclePalette.h"
#include "velaui/controls/DListBox.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/controls/MEdit.h"
#include "velaui/controls/MPanel.h"
#include "velaui/controls/MScroll.h"
#include "velaui/controls/CScrollVertical.h"
#include "velaui/controls/MSlider.h"
#include "velaui/controls/MText.h"
#include "velaui/core/CArea.h"
#include "velaui/core/Notify.h"
#include "velaui/keyboard/KeyboardCtrl.h"

namespace kl {

using namespace vela;

namespace {

// Control ids of the page. The ranges passed to Show depend on these staying contiguous and in
// this order: for instance, kEditorLabel..kPresetLast covers the caption, frame, wheel, channel
// labels, sliders, edits and presets.
enum : UINT {
  kFrameModes = 74,
  kModeList = 75,
  kView = 76,
  kFrameParameters = 77,
  kBrightnessLabel = 78,
  kBrightnessSlider = 79,
  kSpeedLabel = 80,
  kSpeedSlider = 81,
  kDirectionLabel = 82,
  kLeft = 83,
  kRight = 84,
  kTop = 85,
  kBottom = 86,
  kPaletteLabel = 87,
  // Eight palette buttons take ids 88 to 95. The eight scheme buttons (97 to 104) share their
  // rectangles, one button per index.
  kPaletteFirst = 88,
  kPaletteLast = 95,
  kSchemeLabel = 96,
  kSchemeFirst = 97,
  kSchemeLast = 104,
  kSlotCombo = 105,
  kApplyButton = 106,
  kSwatch = 107,
  kColourfulSwitch = 108,
  kEditorLabel = 109,
  kEditorFrame = 110,
  kWheel = 111,
  // Three consecutive ids each for the R, G and B labels, sliders and edits. Index c of each range
  // is channel c.
  kChannelLabelFirst = 112,
  kChannelSliderFirst = 115,
  kChannelSliderLast = 117,
  kChannelEditFirst = 118,
  kChannelEditLast = 120,
  // Nine preset ids, one for each entry of kPresets, which has nine entries.
  kPresetFirst = 121,
  kPresetLast = 129,
  kForegroundLabel = 130,
  kForegroundCombo = 131,
  kAmplitudeLabel = 132,
  kAmplitudeSlider = 133,
  kBackgroundLabel = 134,
  kBackgroundCombo = 135,
  kBackBrightnessLabel = 136,
  kBackBrightnessSlider = 137,
};

// Language texts.
enum : int {
  kTextBrightness = 82,
  kTextSpeed = 83,
  kTextDirection = 85,
  kTextSlot = 86,
  kTextApply = 87,
  kTextColour = 89,
  kTextColourful = 90,
  kTextCustomColour = 91,
  kTextForeground = 100,
  kTextAmplitude = 102,
  kTextBackground = 104,
  kTextBackBrightness = 105,
};

// Upper end of each colour channel, used for the channel sliders and to clamp typed values.
constexpr int kChannelMax = 255;
// Three digits are enough for any value up to kChannelMax.
constexpr int kChannelDigits = 3;
constexpr int kSlotCount = 3;
constexpr int kFirstSlotItem = 1;  // the list counts slots from 1, the keyboard from 0
// The amplitude slider runs 0..200 and starts at 60. The music layer receives the raw position.
constexpr int kAmplitudeSliderMax = 200;
constexpr int kPercentMax = 100;
constexpr int kAmplitudeSliderStart = 60;
constexpr int kPaletteButtons = 8;
constexpr COLORREF kPresets[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF, 0x000000};

// The music picture's patterns offered in the two lists: pattern number and its text.
struct PatternItem {
  int pattern;
  int text;
};
// Each item pairs a pattern number, which becomes the combo item's data, with a language text id
// for its caption. The two lists hold overlapping pattern sets in different orders.
constexpr PatternItem kForegroundPatterns[] = {{9, 106},  {13, 107}, {14, 108}, {17, 109}, {19, 110}, {1, 111},
                                               {2, 112},  {3, 113},  {4, 114},  {5, 115},  {7, 118}};
constexpr PatternItem kBackgroundPatterns[] = {{0, 117},  {1, 111},  {2, 112},  {3, 113},  {4, 114},  {7, 118},
                                               {5, 115},  {9, 106},  {13, 107}, {14, 108}, {17, 109}, {19, 110}};

// Page geometry, relative to the page's top left corner.
constexpr int kMargin = 10;
constexpr int kViewHeight = 368;
// The lower half starts below the key view plus a margin on each side: 368 + 2 * 10 = 388.
constexpr int kLowerTop = kViewHeight + 2 * kMargin;
constexpr int kModeListWidth = 210;
constexpr int kRowHeight = 40;
constexpr int kLabelWidth = 110;
constexpr int kSliderWidth = 230;
constexpr int kSwatchSize = 36;
constexpr int kSwatchGap = 8;
constexpr int kDirectionSize = 40;
// Column A starts right of the mode list and its margins (210 + 20 = 230). Column B starts after
// column A and one margin: 230 + 430 + 10 = 670.
constexpr int kColumnA = kModeListWidth + 2 * kMargin;
constexpr int kColumnAWidth = 430;
constexpr int kColumnB = kColumnA + kColumnAWidth + kMargin;
constexpr int kWheelSize = 150;
constexpr int kChannelLabelWidth = 20;
constexpr int kEditWidth = 56;
constexpr int kPresetSize = 26;
constexpr int kMusicLabelWidth = 160;
constexpr int kMusicControlWidth = 250;
constexpr ARGB kLabelColour = 0xFFE8ECF0;
constexpr ARGB kFrameColour = 0xFF343B47;

// Returns byte number channel of colour. In a COLORREF, 0x00BBGGRR, channel 0 is red, 1 green and
// 2 blue. For example, Component(0x00FF00, 1) is 0xFF.
uint32_t Component(uint32_t colour, int channel) { return (colour >> (8 * channel)) & 0xFF; }

}  // namespace

// The page's parts share one lighting model and one set of key colours. m_commands, m_custom and
// m_live take references to them rather than keeping copies.
LightPage::LightPage(PageHost& host, Visualizer& music, ScreenLight& screen, LiveLighting::CaptureMaker makeCapture)
    : m_host(host),
      m_model(host.Store()),
      m_commands(host.Devices(), host.Store(), m_model),
      m_custom(host.Store(), m_model, m_keys),
      m_musicLayer(host.Store(), music),
      m_live(m_commands, m_model, m_keys, music, screen, std::move(makeCapture)) {}

LightPage::~LightPage() = default;

// Yields nullptr until Build has stored the panel.
MControl* LightPage::Control(UINT id) const { return m_layout ? m_layout->GetControl(id) : nullptr; }

// Both ends of the id range are included, and ids with no control are skipped.
void LightPage::Show(UINT first, UINT last, bool visible) {
  for (UINT id = first; id <= last; ++id)
    if (MControl* c = Control(id)) c->SetVisible(visible ? 1 : 0);
}

// Creates every control, positioned against the panel's own rectangle. The key view fills the top;
// the mode list and two parameter columns fill the lower part. Several control groups share the
// same place and are told apart by visibility alone. All parameter controls start hidden.
void LightPage::Build(MControl* layout) {
  m_layout = static_cast<MPanel*>(layout);
  const CRect page = layout->GetRect();
  const int x0 = page.left;
  const int y0 = page.top;
  // Adds a control to the panel and returns it with its own type, so the caller can keep
  // configuring it.
  auto put = [&](auto* control) {
    m_layout->AddControl(control);
    return control;
  };
  // A framed, filled background area behind a group of controls.
  auto frame = [&](UINT id, CRect rect) {
    auto* area = put(new CArea(m_layout, id, rect, 1, 1));
    area->SetTransparent(0, 0, MakeColorRef(0x1C, 0x20, 0x27));
    area->SetFrame(1, kFrameColour);
  };
  auto label = [&](UINT id, CRect rect) {
    auto* text = put(new MText(m_layout, id, rect, L"", 1));
    text->SetTextColor(kLabelColour);
    return text;
  };
  auto slider = [&](UINT id, CRect rect, int max) {
    auto* s = put(new MSlider(m_layout, id, rect, 1, 1));
    s->SetImage(L"img_slider_back.png", 1);
    s->SetThumbImage(L"img_thumb.png");
    s->SetMaxProgress(max);
    s->SetShowText(0);
    return s;
  };
  auto combo = [&](UINT id, CRect rect) {
    auto* c = put(new MComboBox(m_layout, id, rect, 1, 1));
    c->SetImage(L"img_combobox.png", 4);
    return c;
  };

  // The bottom of the lower frames, relative to the page's top, one margin above the page's bottom
  // edge.
  const int lowerBottom = page.Height() - kMargin;
  frame(kFrameModes, CRect(x0 + kMargin, y0 + kLowerTop, x0 + kMargin + kModeListWidth, y0 + lowerBottom));
  frame(kFrameParameters, CRect(x0 + kColumnA, y0 + kLowerTop, page.right - kMargin, y0 + lowerBottom));
  m_modes = put(new DListBox(m_layout, kModeList,
                             CRect(x0 + kMargin + 4, y0 + kLowerTop + 4, x0 + kMargin + kModeListWidth - 4, y0 + lowerBottom - 4), 1, 1));
  m_modes->SetImage(L"icon//icon_circle.png", 2);
  m_view = put(new KeyboardCtrl(m_layout, kView, CRect(x0 + kMargin, y0 + kMargin, page.right - kMargin, y0 + kMargin + kViewHeight), 1, 1));
  m_view->SetKeyboardCtrlMode(KeyboardCtrl::ModeLight);
  m_view->EnableFrameSelect(true);

  // Column A: brightness, speed, direction, the palettes, the custom slot and apply button.
  const int ax = x0 + kColumnA + kMargin;
  int y = y0 + kLowerTop + kMargin;
  label(kBrightnessLabel, CRect(ax, y, ax + kLabelWidth, y + kRowHeight - 8));
  // The ranges are provisional; Reload resets them from the model's maxima for the loaded
  // keyboard.
  m_brightness = slider(kBrightnessSlider, CRect(ax + kLabelWidth, y, ax + kLabelWidth + kSliderWidth, y + kRowHeight - 4), KeyboardLayout().brightnessMax);
  y += kRowHeight;
  label(kSpeedLabel, CRect(ax, y, ax + kLabelWidth, y + kRowHeight - 8));
  m_speed = slider(kSpeedSlider, CRect(ax + kLabelWidth, y, ax + kLabelWidth + kSliderWidth, y + kRowHeight - 4), KeyboardLayout().speedMax);
  y += kRowHeight;
  label(kDirectionLabel, CRect(ax, y, ax + kLabelWidth, y + kDirectionSize));
  const wchar_t* directionImages[] = {L"btn_direction_left.png", L"btn_direction_right.png", L"btn_direction_top.png",
                                      L"btn_direction_bottom.png"};
  // Ids kLeft, kRight, kTop and kBottom are made in that order, so i < 2 forms the horizontal
  // group and i >= 2 the vertical one.
  for (UINT i = 0; i < 4; ++i) {
    // Each pair sits in the same place; only one pair shows at a time.
    const int x = ax + kLabelWidth + static_cast<int>(i % 2) * (kDirectionSize + kSwatchGap);
    auto* radio = put(new CRadioButton(m_layout, kLeft + i, CRect(x, y, x + kDirectionSize, y + kDirectionSize), L"", 1, 1));
    radio->SetImage(directionImages[i], 8);
    radio->SetGroupName(i < 2 ? L"IDC_LIGHT_STC_DIRECTION1" : L"IDC_LIGHT_STC_DIRECTION2");
    // Left and top start checked, one in each radio group.
    if (i % 2 == 0) radio->SetCheck(1);
  }
  y += kDirectionSize + kSwatchGap;
  // The two palettes share a row: a mode takes one or the other.
  label(kPaletteLabel, CRect(ax, y, ax + kLabelWidth, y + kSwatchSize));
  label(kSchemeLabel, CRect(ax, y, ax + kLabelWidth, y + kSwatchSize));
  for (int i = 0; i < kPaletteButtons; ++i) {
    const int x = ax + kLabelWidth + i * (kSwatchSize + kSwatchGap);
    const CRect rect(x, y, x + kSwatchSize, y + kSwatchSize);
    auto* colour = put(new CColorButton(m_layout, kPaletteFirst + static_cast<UINT>(i), rect, 1, 1));
    colour->SetGroupName(L"IDC_LIGHT_STC_COLORS");
    // Buttons below kMulticolouredIndex show a fixed colour from kFirstPalette; from that index
    // on, they show an image instead of a colour.
    if (i < kMulticolouredIndex)
      colour->SetColor(static_cast<COLORREF>(kFirstPalette[static_cast<size_t>(i)]));
    else
      colour->SetImage(L"btn_colorful.png", 4);
    auto* scheme = put(new CColorButton(m_layout, kSchemeFirst + static_cast<UINT>(i), rect, 1, 1));
    scheme->SetGroupName(L"IDC_LIGHT_STC_GradientCOLORS");
    // Scheme images are numbered from 1, so button i shows image i + 1.
    scheme->SetImage((L"btn_colorful" + std::to_wstring(i + 1) + L".png").c_str(), 4);
  }
  y += kSwatchSize + kSwatchGap;
  // The slot combo and the apply button share one row. The apply button takes the rest of the
  // slider width after a gap.
  m_slot = combo(kSlotCombo, CRect(ax, y, ax + kLabelWidth + kSliderWidth / 2, y + kRowHeight - 4));
  auto* apply = put(new MButton(m_layout, kApplyButton, CRect(ax + kLabelWidth + kSliderWidth / 2 + kSwatchGap, y, ax + kLabelWidth + kSliderWidth, y + kRowHeight - 4), L"", 1, 1));
  apply->SetImage(L"btn_apply.png", 4);
  apply->SetFrameSize(8);

  // Column B: the single colour, the colour editor, the music controls.
  const int bx = x0 + kColumnB + kMargin;
  y = y0 + kLowerTop + kMargin;
  label(kEditorLabel, CRect(bx, y, bx + kWheelSize, y + kRowHeight - 12));
  frame(kEditorFrame, CRect(bx - 4, y + kRowHeight - 12, page.right - 2 * kMargin, y0 + lowerBottom - kMargin));
  auto* wheel = put(new CirclePalette(m_layout, kWheel, CRect(bx, y + kRowHeight - 6, bx + kWheelSize, y + kRowHeight - 6 + kWheelSize), 1, 1));
  wheel->SetImage(L"img_circlepalette.png", 1);
  const int cx = bx + kWheelSize + 2 * kMargin;
  // The channel sliders stretch to leave room for the edit and a gap at the right edge.
  const int channelSliderRight = page.right - 3 * kMargin - kEditWidth - kSwatchGap;
  const wchar_t* channelNames[] = {L"R", L"G", L"B"};
  for (int c = 0; c < 3; ++c) {
    const int cy = y + kRowHeight + c * kRowHeight;
    label(kChannelLabelFirst + static_cast<UINT>(c), CRect(cx, cy + 6, cx + kChannelLabelWidth, cy + kRowHeight - 8))->SetTitle(channelNames[c]);
    m_channelSliders[c] = slider(kChannelSliderFirst + static_cast<UINT>(c), CRect(cx + kChannelLabelWidth, cy, channelSliderRight, cy + kRowHeight - 4), kChannelMax);
    m_channelEdits[c] = put(new MEdit(m_layout, kChannelEditFirst + static_cast<UINT>(c),
                                      CRect(channelSliderRight + kSwatchGap, cy + 2, channelSliderRight + kSwatchGap + kEditWidth, cy + kRowHeight - 6), L"0", 1, 1));
    m_channelEdits[c]->SetImage(L"img_edit.png", 4);
    m_channelEdits[c]->SetNumberOnly(true);
    m_channelEdits[c]->SetLimitText(kChannelDigits);
    m_channelEdits[c]->SetTextColor(kLabelColour);
  }
  // The presets sit below the three channel rows, which start one row under the caption.
  const int presetsTop = y + kRowHeight + 3 * kRowHeight + 4;
  for (int i = 0; i < static_cast<int>(std::size(kPresets)); ++i) {
    const int x = cx + kChannelLabelWidth + i * (kPresetSize + kSwatchGap);
    auto* preset = put(new CColorButton(m_layout, kPresetFirst + static_cast<UINT>(i), CRect(x, presetsTop, x + kPresetSize, presetsTop + kPresetSize), 1, 1));
    preset->SetColor(kPresets[i]);
    preset->SetVisibleBorder(true);
    preset->SetGroupName(L"IDC_LIGHT_STC_DEFAULTCOLOR");
  }
  // The swatch and the colourful switch sit beside the editor's caption.
  m_swatch = put(new CColorButton(m_layout, kSwatch, CRect(bx + kWheelSize + 2 * kMargin, y, bx + kWheelSize + 2 * kMargin + 2 * kSwatchSize, y + kRowHeight - 14), 1, 1));
  m_swatch->SetGroupName(L"IDC_CUSTOMLIGHT_STC_LIGHTCOLOR");
  m_swatch->SetVisibleBorder(true);
  m_swatch->SetColor(kRed);
  const int switchLeft = bx + kWheelSize + 3 * kMargin + 2 * kSwatchSize;
  m_colourful = put(new CCheckButton(m_layout, kColourfulSwitch, CRect(switchLeft, y, switchLeft + kLabelWidth + kSliderWidth / 2, y + kRowHeight - 14), L"", 1, 1));
  m_colourful->SetImage(L"btn_checkbox.png", 8);

  // Music: in place of brightness and speed (a music mode takes neither).
  y = y0 + kLowerTop + kMargin;
  // The music rows reuse column A's top rows. Labels get a wider column than brightness and speed.
  const int musicSliderLeft = ax + kMusicLabelWidth;
  const int musicRight = musicSliderLeft + kMusicControlWidth;
  const UINT musicLabels[] = {kForegroundLabel, kAmplitudeLabel, kBackgroundLabel, kBackBrightnessLabel};
  for (int row = 0; row < 4; ++row) {
    const int ry = y + row * kRowHeight;
    label(musicLabels[row], CRect(ax, ry + 6, musicSliderLeft - kSwatchGap, ry + kRowHeight - 6));
  }
  m_foreground = combo(kForegroundCombo, CRect(musicSliderLeft, y, musicRight, y + kRowHeight - 4));
  m_amplitude = slider(kAmplitudeSlider, CRect(musicSliderLeft, y + kRowHeight, musicRight, y + 2 * kRowHeight - 4), kAmplitudeSliderMax);
  m_background = combo(kBackgroundCombo, CRect(musicSliderLeft, y + 2 * kRowHeight, musicRight, y + 3 * kRowHeight - 4));
  m_backgroundBrightness = slider(kBackBrightnessSlider, CRect(musicSliderLeft, y + 3 * kRowHeight, musicRight, y + 4 * kRowHeight - 4), kPercentMax);
  m_amplitude->SetProgress(kAmplitudeSliderStart);
  m_backgroundBrightness->SetProgress(kPercentMax);

  // Captions are set before hiding, so the controls already carry texts when a mode shows them.
  ApplyLanguageTexts();
  // Until a keyboard's lighting is loaded no mode is shown, so no parameter control either.
  Show(kBrightnessLabel, kBackBrightnessSlider, false);
}

// Sets every caption from the language texts. It rebuilds the slot combo and the music lists, plus
// the mode list once a keyboard is loaded. Each list keeps its previous selection.
void LightPage::ApplyLanguageTexts() {
  // Before Build there are no controls to caption.
  if (!m_layout) return;
  const std::pair<UINT, int> texts[] = {{kBrightnessLabel, kTextBrightness}, {kSpeedLabel, kTextSpeed},
                                        {kDirectionLabel, kTextDirection},   {kPaletteLabel, kTextColour},
                                        {kSchemeLabel, kTextColour},         {kApplyButton, kTextApply},
                                        {kColourfulSwitch, kTextColourful},  {kEditorLabel, kTextCustomColour},
                                        {kForegroundLabel, kTextForeground}, {kAmplitudeLabel, kTextAmplitude},
                                        {kBackgroundLabel, kTextBackground}, {kBackBrightnessLabel, kTextBackBrightness}};
  for (const auto& [id, text] : texts)
    if (auto* c = dynamic_cast<MControlFont*>(Control(id))) c->SetTitle(GetText(kTextSection, text).c_str());

  // GetCurSel yields a negative value when nothing is selected; max turns that into the first
  // slot.
  const int slot = std::max(0, m_slot->GetCurSel());
  m_slot->DelAllItems();
  const std::wstring slotText = GetText(kTextSection, kTextSlot);
  // Adds slots 1 to 3. Each item's data is its 1-based number, which OnMessage turns back into the
  // keyboard's 0-based slot.
  for (int i = kFirstSlotItem; i < kFirstSlotItem + kSlotCount; ++i)
    m_slot->AddItem((slotText + L" " + std::to_wstring(i)).c_str(), i);
  m_slot->SetCurSel(slot);

  FillMusicLists();
  // The mode texts come from the model, which only has a keyboard after Reload.
  if (m_loaded) {
    const int selected = m_modes->GetCurSel();
    m_modes->DeleteAllItems();
    for (const LightModel::ModeEntry& entry : m_model.ListModes()) m_modes->AddString(entry.text.c_str(), entry.mode, 0);
    m_modes->SetCurSel(selected);
  }
}

// Refills both pattern combos in the current language and keeps each one's selected pattern by its
// data, not its row.
void LightPage::FillMusicLists() {
  auto fill = [](MComboBox* combo, const auto& items) {
    // On the first fill the combo is empty, so the list's first pattern is selected.
    const long selected = combo->GetItemCount() > 0 ? combo->GetCurData() : items[0].pattern;
    combo->DelAllItems();
    for (const PatternItem& item : items) combo->AddItem(GetText(kTextSection, item.text).c_str(), item.pattern);
    combo->SelectData(selected);
  };
  fill(m_foreground, kForegroundPatterns);
  fill(m_background, kBackgroundPatterns);
}

// Rebuilds the view's keys from the host's layout. The picture and its size are only set when the
// layout has one, so otherwise the view keeps its previous picture.
void LightPage::FillKeyboardView() {
  const KeyboardLayout& layout = m_host.Layout();
  m_view->ClearItem();
  if (layout.hasPicture) {
    m_view->SetKeyboardImage(layout.pictureImage);
    m_view->SetWidthAndHeight(layout.pictureWidth, layout.pictureHeight);
  }
  for (const KeyItem& key : layout.keys) m_view->AddKeyItem(key.name.c_str(), key.desc.c_str(), static_cast<DWORD>(key.code), key.rect, L"");
}

// Loads the keyboard's layout and lighting records into the model, key colours, commands and live
// lighting. Then, if the controls exist, it fills them and shows the current mode.
void LightPage::Reload() {
  const KeyboardLayout& layout = m_host.Layout();
  m_model.SetKeyboard(layout, m_host.DeviceType());
  // Presumably creates any missing mode records before the current mode is read.
  m_model.EnsureRecords();
  m_keys.SetKeys(layout.keys);
  m_commands.SetLightIndexMap(layout.lightIndexMap);
  m_live.SetLayout(layout);
  // The stored mode is current from now on, shown or not: live lighting follows it.
  const int current = m_model.LoadCurrentMode();
  if (!m_layout) return;  // no controls yet: the page shows all this at the Reload after Build
  FillKeyboardView();
  // Slider ranges follow the keyboard's maxima before any mode sets a position.
  m_brightness->SetMaxProgress(m_model.BrightnessMax());
  m_speed->SetMaxProgress(m_model.SpeedMax());

  MusicLayerRecord layer;
  // The music controls keep their Build defaults when no stored layer loads.
  if (m_musicLayer.Load(layout.rgbKeyboard, layer)) ShowMusicLayer(layer);

  // Set before the list is filled, so OnMessage stops ignoring parameter controls and
  // ApplyLanguageTexts rebuilds the list from now on.
  m_loaded = true;
  m_modes->DeleteAllItems();
  for (const LightModel::ModeEntry& entry : m_model.ListModes()) m_modes->AddString(entry.text.c_str(), entry.mode, 0);
  // Selects the row whose data is the current mode.
  m_modes->SetCurSel(m_modes->FindItemData(current));
  ScrollToSelectedMode();
  // Mode 0 is treated as no mode, so the parameters stay hidden.
  if (current != 0) ShowMode(current);
}

// The list is shorter than the catalogue: the active mode's row is scrolled into view.
void LightPage::ScrollToSelectedMode() {
  // The bar position is scaled from pixels to the bar's own range.
  MScroll* bar = m_modes->GetScrollVertical();
  const int row = m_modes->GetCurSel();
  const int view = m_modes->GetRect().Height();
  const int hidden = m_modes->GetVirtualHeight() - view;
  // Nothing to scroll without a bar, a selected row, content taller than the list, or a positive
  // bar range.
  if (!bar || row < 0 || hidden <= 0 || bar->GetScrollMaxRange() <= 0) return;
  const int top = row * m_modes->GetItemHeight();
  // Keeps the current offset when the row is already fully visible. Otherwise it moves just enough
  // to show the row. For example, with 30-pixel items, a 300-pixel view and row 10 (top 300), an
  // offset of 0 becomes 300 + 30 - 300 = 30.
  const int offset = std::clamp(m_modes->GetVOffset(), top + m_modes->GetItemHeight() - view, top);
  // With 600 hidden pixels and a bar range of 100, offset 30 gives position 30 * 100 / 600 = 5.
  bar->SetScrollCurrentPos(std::clamp(offset, 0, hidden) * bar->GetScrollMaxRange() / hidden);
  m_modes->UpdateControl(1, 0);
}

// Shows a stored music layer. Patterns are selected by their data, and amplitude is scaled by
// kAmplitudeSliderStep to a slider position.
void LightPage::ShowMusicLayer(const MusicLayerRecord& layer) {
  m_foreground->SelectData(layer.foreMode);
  m_background->SelectData(layer.backMode);
  m_amplitude->SetProgress(layer.foreAmplitude / kAmplitudeSliderStep);
  m_backgroundBrightness->SetProgress(layer.backBrightness);
}

// Shows one mode's stored record. Its configFunc bits decide which control groups are visible, and
// the stored values fill them. The view's mode and colours are set to match. If the model cannot
// select or read the mode, nothing changes.
void LightPage::ShowMode(int mode) {
  LightModeRecord record;
  if (!m_model.SelectMode(mode) || !m_model.Read(mode, record)) return;
  const int mask = record.configFunc;
  const int deviceType = m_model.DeviceType();
  // Reset first; the custom and live branches below override it.
  m_view->SetKeyboardCtrlMode(KeyboardCtrl::ModeLight);

  const bool brightness = (mask & kLightBrightness) != 0;
  Show(kBrightnessLabel, kBrightnessSlider, brightness);
  // Hidden sliders are parked at 0.
  m_brightness->SetProgress(brightness ? record.brightness : 0);
  const bool speed = (mask & kLightSpeed) != 0;
  Show(kSpeedLabel, kSpeedSlider, speed);
  m_speed->SetProgress(speed ? record.speed : 0);
  if (speed) m_view->SetLightSpeed(record.speed);

  const bool horizontal = (mask & kLightHorizontal) != 0;
  // Horizontal wins when both bits are set, so at most one direction pair shows.
  const bool vertical = !horizontal && (mask & kLightVertical) != 0;
  Show(kDirectionLabel, kDirectionLabel, horizontal || vertical);
  Show(kLeft, kRight, horizontal);
  Show(kTop, kBottom, vertical);
  // The device type affects how the stored direction maps to left or right.
  const bool left = ShownHorizontal(deviceType, record.direction) == Horizontal::Left;
  // Both groups get a checked button even when hidden, so switching modes never leaves one stale.
  static_cast<CRadioButton*>(Control(left ? kLeft : kRight))->SetCheck(1);
  const bool top = ShownVertical(record.direction) == Vertical::Top;
  static_cast<CRadioButton*>(Control(top ? kTop : kBottom))->SetCheck(1);

  const bool custom = (mask & kLightCustom) != 0;
  // The switch shows only for single-colour modes; custom modes show the swatch alone.
  const bool single = (mask & kLightColourful) != 0;
  Show(kSwatch, kSwatch, single || custom);
  Show(kColourfulSwitch, kColourfulSwitch, single);
  m_swatch->SetColor(static_cast<COLORREF>(record.colorValue));
  m_colourful->SetCheck(record.colorful == 1 ? 1 : 0);
  if (single) m_view->SetLightModeColor(record.colorful == 1, static_cast<COLORREF>(record.colorValue));

  const bool editor = (mask & kLightFreeColour) != 0 || custom;
  Show(kEditorLabel, kPresetLast, editor);
  // A single-colour mode stored as colourful has no colour to edit, so the editor starts at red.
  // Custom modes always edit their stored colour.
  ShowColourComponents(record.colorful == 1 && !custom ? kRed : static_cast<uint32_t>(record.colorValue));

  const bool palette = (mask & kLightPalette) != 0;
  // As with direction, the palette wins when both bits are set.
  const bool scheme = !palette && (mask & kLightSchemePalette) != 0;
  Show(kPaletteLabel, kPaletteLast, palette);
  Show(kSchemeLabel, kSchemeLast, scheme);
  // An out-of-range stored index falls on the nearest button: 12 checks button 7, and -1 checks
  // button 0.
  const int index = std::clamp(record.colorIndex, 0, kPaletteButtons - 1);
  static_cast<CColorButton*>(Control((palette ? kPaletteFirst : kSchemeFirst) + static_cast<UINT>(index)))->SetCheck(1);

  Show(kSlotCombo, kApplyButton, custom);
  if (custom) {
    m_view->SetKeyboardCtrlMode(KeyboardCtrl::ModeUserLight);
    m_custom.Show();
    // The view takes the slot's key colours held by m_keys.
    ShowKeyColours();
    m_view->SetCustomColor(static_cast<COLORREF>(record.colorValue));
  }

  // Music controls show only for music modes. Screen modes show none, but both switch the view to
  // its live display.
  const bool music = (mask & kLightMusic) != 0;
  Show(kForegroundLabel, kBackBrightnessSlider, music);
  if (music || (mask & kLightScreen) != 0) {
    // Dark until the first live frame: the custom mode's colours must not linger.
    m_view->SetKeyboardCtrlMode(KeyboardCtrl::ModeMusic);
    m_view->SetLightModeColor(false, 0);
  }
  m_layout->UpdateControl(1, 0);
}

// Copies the key colours held by m_keys into the view, setting only keys whose colour differs.
void LightPage::ShowKeyColours() {
  bool changed = false;
  for (const KeyColour& key : m_keys.Snapshot()) {
    const auto keyCode = static_cast<DWORD>(key.keyCode);
    const auto colour = static_cast<COLORREF>(key.colour);
    if (m_view->GetKeyColor(keyCode) == colour) continue;
    m_view->SetKeyColor(keyCode, colour);
    changed = true;
  }
  // The live modes refresh the keys every frame: only the keys are repainted, and only when one
  // of them changed (a still screen or silence repaints nothing).
  if (changed) m_view->RepaintKeys();
}

// Puts channel c of colour into slider c and edit c. For example, 0x0010FF shows R 255, G 16, B 0.
void LightPage::ShowColourComponents(uint32_t colour) {
  for (int c = 0; c < 3; ++c) {
    const int value = static_cast<int>(Component(colour, c));
    m_channelSliders[c]->SetProgress(value);
    m_channelEdits[c]->SetEditText(std::to_wstring(value).c_str());
  }
}

// Builds a COLORREF from the three edits, each clamped to 0..255. For example, edits 255, 16, 0
// give 0x0010FF.
uint32_t LightPage::ColourFromEdits() const {
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c)
    colour |= static_cast<uint32_t>(std::clamp(ParseDecimal(m_channelEdits[c]->GetEditText()), 0, kChannelMax)) << (8 * c);
  return colour;
}

void LightPage::QueueApply(bool showWait) {
  // exchange returns the previous value, so only the first request in a row queues a task. Later
  // ones ride on it until RunTask or TaskDropped clears the flag.
  if (!m_applyPending.exchange(true)) m_host.QueueTask(kTaskApplyLight, showWait);
}

// Makes colour the swatch's colour. In a custom mode it only becomes the view's paint colour and
// nothing is sent; otherwise it goes to the view and into the mode record as R, G, B.
void LightPage::SetColour(uint32_t colour) {
  m_swatch->SetColor(static_cast<COLORREF>(colour));
  // CurrentMask is the current mode's configFunc bits.
  if ((m_model.CurrentMask() & kLightCustom) != 0) {
    if (m_custom.SetPaintColour(colour)) m_view->SetCustomColor(static_cast<COLORREF>(colour));
    return;
  }
  m_view->SetLightModeColor(false, static_cast<COLORREF>(colour));
  if (m_model.SetColour(static_cast<int>(Component(colour, 0)), static_cast<int>(Component(colour, 1)),
                        static_cast<int>(Component(colour, 2))) == LightChange::Apply)
    QueueApply(false);
}

// After a colour was set: the switch goes off and the editor keeps showing that colour, which
// is the stored one by now.
void LightPage::SwitchColourfulOffByColour() {
  // Only acts when the switch is on, so a colour edit in a non-colourful mode does not rewrite the
  // record.
  if (m_colourful->GetCheck() == 0) return;
  m_colourful->SetCheck(0);
  OnColourful(false);
}

// Stores the switch's state for the current mode. When the switch goes off, the editor and swatch
// show red after a direct click, or otherwise the record's colour. The view follows the record,
// except in custom modes.
void LightPage::OnColourful(bool clickedDirectly) {
  LightModeRecord record;
  // With no readable record for the current mode, nothing is changed.
  if (!m_model.Read(m_model.CurrentMode(), record)) return;
  const bool on = m_colourful->GetCheck() != 0;
  const LightChange change = m_model.SetColourful(on, clickedDirectly);
  if (!on) {
    const uint32_t colour = clickedDirectly ? kRed : static_cast<uint32_t>(record.colorValue);
    ShowColourComponents(colour);
    m_swatch->SetColor(static_cast<COLORREF>(colour));
  }
  // Read again because SetColourful may have changed the stored colorful flag and colour.
  if (m_model.Read(m_model.CurrentMode(), record) && (m_model.CurrentMask() & kLightCustom) == 0)
    m_view->SetLightModeColor(record.colorful == 1, static_cast<COLORREF>(record.colorValue));
  if (change == LightChange::Apply) QueueApply(false);
}

// The slider is the source: its position is written to the edit, and the colour is then read back
// from all three edits.
void LightPage::OnSlider(int channel) {
  m_channelEdits[channel]->SetEditText(std::to_wstring(m_channelSliders[channel]->GetProgress()).c_str());
  SetColour(ColourFromEdits());
  SwitchColourfulOffByColour();
}

void LightPage::OnEditChanged(int channel) {
  MEdit* edit = m_channelEdits[channel];
  const std::wstring text = edit->GetEditText();
  // Typed values are clamped, for example 300 becomes 255. Text that differs from the clamped
  // number, such as "007", is rewritten as "7".
  const int value = std::clamp(ParseDecimal(text), 0, kChannelMax);
  // An empty field stays empty while the user types; it counts as 0.
  if (!text.empty() && std::to_wstring(value) != text) edit->SetEditText(std::to_wstring(value).c_str());
  m_channelSliders[channel]->SetProgress(value);
  SetColour(ColourFromEdits());
  SwitchColourfulOffByColour();
}

// Shows the selected mode and makes it the one the keyboard runs. A regular mode is sent by an
// apply task that also shows the wait indicator.
void LightPage::OnModeChosen() {
  const int row = m_modes->GetCurSel();
  if (row < 0) return;
  const int mode = static_cast<int>(m_modes->GetItemData(row));
  ShowMode(mode);
  // ShowMode returns without selecting when the record cannot be read, so the current mode stays
  // the old one.
  if (m_model.CurrentMode() != mode) return;  // no record: nothing changes, nothing is sent
  if ((m_model.CurrentMask() & (kLightMusic | kLightScreen)) != 0) {
    // Nothing to apply: the live lighting streams the mode, from a fresh frame start.
    m_commands.MarkFrameStart();
    return;
  }
  // Presumably makes the next apply send the mode itself again, not just its parameters.
  m_commands.ClearModeSent();
  QueueApply(true);
}

// Takes the colours the user painted in the view and stores them as the custom mode's colours. An
// upload task is queued only if saving succeeds.
void LightPage::OnCustomPainted() {
  if ((m_model.CurrentMask() & kLightCustom) == 0) return;
  // The view painted the keys itself; the colour model takes its state and the store follows.
  std::vector<KeyColour> colours;
  for (const KEY_INFO* key : m_view->GetKeyItems()) colours.push_back({static_cast<int>(key->keyValue), key->color});
  m_keys.ShowOnly(colours);
  if (!m_custom.Save()) return;
  m_host.QueueTask(kTaskCustomColours, true);
}

// Re-selects the listed mode each time the page is shown, which also queues its apply or restarts
// live frames.
void LightPage::Shown() {
  m_shown = true;
  OnModeChosen();
}

// Routes a control notification by id. Returns true for any id of this page, acted on or not, and
// false for ids outside the page's range.
bool LightPage::OnMessage(UINT id, UINT code, WPARAM, LPARAM lParam) {
  constexpr UINT kViewRepaint = 24;  // the view's own "keys changed" code, treated like a click
  const bool click = code == NotifyClick;
  if (id == kModeList) {
    if (click) OnModeChosen();
    return true;
  }
  if (id == kView) {
    if (click || code == NotifyRightClick || code == kViewRepaint) OnCustomPainted();
    return true;
  }
  // Before a keyboard is loaded the model has no records, so every parameter control from the
  // brightness slider up is ignored.
  if (!m_loaded && id >= kBrightnessSlider && id <= kBackBrightnessSlider) return true;
  if (id == kBrightnessSlider || id == kSpeedSlider) {
    // Positions are taken on click only, not on every move.
    if (!click) return true;
    const int position = (id == kBrightnessSlider ? m_brightness : m_speed)->GetProgress();
    if (id == kSpeedSlider) m_view->SetLightSpeed(position);
    const LightChange change = id == kBrightnessSlider ? m_model.SetBrightness(position) : m_model.SetSpeed(position);
    if (change == LightChange::Apply) QueueApply(true);
    return true;
  }
  if (id == kLeft || id == kRight) {
    if (click && m_model.SetDirection(id == kLeft ? Horizontal::Left : Horizontal::Right) == LightChange::Apply) QueueApply(true);
    return true;
  }
  if (id == kTop || id == kBottom) return true;  // shown only; the keyboard takes no vertical choice
  if (id >= kPaletteFirst && id <= kPaletteLast) {
    // The model receives the id together with the range's first id, presumably to get the button
    // index.
    if (click && m_model.SetColorIndex(static_cast<int>(id), kPaletteFirst) == LightChange::Apply) QueueApply(true);
    return true;
  }
  if (id >= kSchemeFirst && id <= kSchemeLast) {
    if (click && m_model.SetColorIndex(static_cast<int>(id), kSchemeFirst) == LightChange::Apply) QueueApply(true);
    return true;
  }
  if (id == kSlotCombo) {
    // The combo's data is 1-based and the keyboard's slot 0-based, so data 2 selects slot 1. The
    // view is refreshed only if the slot was selected.
    if (click && m_commands.SelectCustomSlot(static_cast<int>(m_slot->GetCurData()) - kFirstSlotItem, m_keys))
      ShowKeyColours();
    return true;
  }
  if (id == kApplyButton) {
    if (click) m_commands.PressApplyButton();
    return true;
  }
  if (id == kColourfulSwitch) {
    if (click) OnColourful(true);
    return true;
  }
  if (id == kWheel) {
    // The wheel reports its colour in lParam with the NotifyColor code; other codes are ignored.
    if (code == NotifyColor) {
      const auto colour = static_cast<uint32_t>(lParam);
      ShowColourComponents(colour);
      SetColour(colour);
      SwitchColourfulOffByColour();
    }
    return true;
  }
  if (id >= kChannelSliderFirst && id <= kChannelSliderLast) {
    if (click) OnSlider(static_cast<int>(id - kChannelSliderFirst));
    return true;
  }
  if (id >= kChannelEditFirst && id <= kChannelEditLast) {
    if (code == NotifyTextChanged) OnEditChanged(static_cast<int>(id - kChannelEditFirst));
    return true;
  }
  if (id >= kPresetFirst && id <= kPresetLast) {
    if (click) {
      // The preset's index is its id minus kPresetFirst, within kPresets' nine entries.
      const auto colour = static_cast<uint32_t>(kPresets[id - kPresetFirst]);
      ShowColourComponents(colour);
      SetColour(colour);
      SwitchColourfulOffByColour();
    }
    return true;
  }
  if (id == kForegroundCombo || id == kBackgroundCombo) {
    if (click) {
      // The combo's data is the pattern number from the pattern tables.
      const int pattern = static_cast<int>((id == kForegroundCombo ? m_foreground : m_background)->GetCurData());
      if (id == kForegroundCombo)
        m_musicLayer.SetForeground(pattern);
      else
        m_musicLayer.SetBackground(pattern);
    }
    return true;
  }
  if (id == kAmplitudeSlider) {
    if (click) m_musicLayer.SetAmplitudeSlider(m_amplitude->GetProgress());
    return true;
  }
  if (id == kBackBrightnessSlider) {
    if (click) m_musicLayer.SetBackgroundBrightness(m_backgroundBrightness->GetProgress());
    return true;
  }
  // Also claims ids, such as frames and labels, that have no action.
  return id >= kFrameModes && id <= kBackBrightnessSlider;
}

// Runs a queued task and returns whether it was one of this page's.
bool LightPage::RunTask(int task) {
  if (task == kTaskApplyLight) {
    // Cleared before the apply reads the record: a change stored from now on queues a new one.
    m_applyPending = false;
    m_commands.ApplyLight();
    return true;
  }
  if (task == kTaskCustomColours) {
    m_commands.UploadCustomColours();
    return true;
  }
  return false;
}

void LightPage::TaskDropped(int task) {
  // The record keeps the change; the next one queues an apply that sends it.
  if (task == kTaskApplyLight) m_applyPending = false;
}

// Lets live lighting follow the connection state and returns whether it is streaming. While
// streaming with the page shown, it schedules a key view refresh on the window thread.
bool LightPage::FollowLiveLighting(bool connected) {
  const bool streaming = m_live.Follow(connected);
  // One view refresh at a time waits on the window thread; it shows the newest colours.
  if (streaming && m_shown && !m_viewRefreshPending.exchange(true)) {
    // The posted task reads m_keys when it runs, so however many frames arrived meanwhile, the
    // newest colours are drawn.
    platform::GetWindowSystem()->PostTask([this] {
      // Cleared first, so a frame arriving during this refresh posts another one.
      m_viewRefreshPending = false;
      // Checked again because the page may have been hidden or the mode changed since posting.
      if (m_shown && (m_model.CurrentMask() & (kLightMusic | kLightScreen)) != 0) ShowKeyColours();
    });
  }
  return streaming;
}

}  // namespace kl
