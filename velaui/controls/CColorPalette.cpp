/*
 * Builds a colour picker panel out of child controls and keeps them in agreement through
 * ShowColor. ShowColor stores the colour in m_color, writes it to every part except the one that
 * caused the change, and notifies the parent when asked to. Child notifications reach
 * OnBaseMessage: NotifyColor from the palette, NotifySpin from a spin box and NotifyClick from a
 * preset each become a ShowColor with notify. Other notifications from the panel's children are
 * consumed there.
 */
#include "velaui/controls/CColorPalette.h"

#include <cwchar>

#include "velaui/controls/CColorButton.h"
#include "velaui/controls/MPalette.h"
#include "velaui/controls/MSpinButton.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr COLORREF kPresets[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
constexpr int kPaletteWidth = 200;
constexpr int kPaletteHeight = 170;
constexpr int kSwatch = 20;
constexpr int kGap = 6;
constexpr int kRowHeight = 36;
constexpr int kLabelWidth = 18;
constexpr int kFieldWidth = 70;
constexpr int kChannelMax = 255;
constexpr int kHexDigits = 6;
}  // namespace

CColorPalette::CColorPalette(MObject* parent, UINT id, CRect rect, int visible, int enabled) : MPanel(parent, id, rect, visible) {
  m_enabled = enabled;
}

void CColorPalette::InitControl(PaintManager* manager) {
  MPanel::InitControl(manager);
  // The palette lookup makes Build run only once, even if InitControl is called again.
  if (!GetControl(kPaletteId)) Build();
}

void CColorPalette::Build() {
  const int left = m_rect.left, top = m_rect.top;
  auto* palette = new MPalette(this, kPaletteId, CRect(left, top, left + kPaletteWidth, top + kPaletteHeight), 1, m_enabled);
  AddControl(palette);
  palette->SetThumbImage(L"img_palette_thumb.png");
  const int swatchTop = top + kPaletteHeight + kGap;
  for (size_t i = 0; i < std::size(kPresets); ++i) {
    // Presets sit every 26 pixels: the last one (i = 6) spans left+156 to left+176, inside the
    // 200-pixel palette width.
    const int x = left + static_cast<int>(i) * (kSwatch + kGap);
    auto* preset = new CColorButton(this, kFirstPresetId + static_cast<UINT>(i), CRect(x, swatchTop, x + kSwatch, swatchTop + kSwatch), 1, m_enabled);
    preset->SetColor(kPresets[i]);
    preset->SetGroupName(L"clr_palette_group");
    AddControl(preset);
  }
  // The right column starts 12 pixels right of the palette; the current swatch spans the label and
  // the field, 88 pixels.
  const int column = left + kPaletteWidth + 2 * kGap;
  auto* current = new CColorButton(this, kCurrentId, CRect(column, top, column + kLabelWidth + kFieldWidth, top + kSwatch), 1, m_enabled);
  current->SetGroupName(L"clr_sel_group");
  current->SetVisibleBorder(true);
  AddControl(current);
  const wchar_t* labels[] = {L"R", L"G", L"B", L"#"};
  for (UINT i = 0; i < 4; ++i) {
    // Rows start at top+26+36i, so the hex row (i = 3) is at top+134; each row's controls are 32
    // tall, leaving a 4-pixel gap.
    const int y = top + kSwatch + kGap + static_cast<int>(i) * kRowHeight;
    CreateControl(L"MText", kFirstLabelId + i, CRect(column, y, column + kLabelWidth, y + kRowHeight - 4), labels[i], 1, 1);
    const CRect field(column + kLabelWidth, y, column + kLabelWidth + kFieldWidth, y + kRowHeight - 4);
    if (i < 3) {
      // kRedId + i gives 654, 655 and 656 in R, G, B order, the same order the channel arrays use
      // in ShowColor and OnBaseMessage.
      auto* spin = new MSpinButton(this, kRedId + i, field, 1, m_enabled);
      spin->SetRange(0, kChannelMax);
      AddControl(spin);
      spin->SetImage(L"img_edit.png", 4);
      spin->SetTextColor(m_textColor);
    } else {
      CreateControl(L"MEdit", kHexId, field, L"", 1, m_enabled);
    }
  }
  // Brings every part to the initial m_color without notifying the parent.
  ShowColor(m_color, 0, false);
}

void CColorPalette::SetSelectColor(COLORREF color) { ShowColor(color, 0, false); }

void CColorPalette::ShowColor(COLORREF color, UINT source, bool notify) {
  m_color = color;
  // Skipping `source` leaves the control the user is working alone; source 0 matches no child, so
  // every part is updated.
  if (auto* palette = dynamic_cast<MPalette*>(GetControl(kPaletteId)); palette && source != kPaletteId) palette->SetSelectColor(color);
  const int channels[] = {GetRValue(color), GetGValue(color), GetBValue(color)};
  for (UINT i = 0; i < 3; ++i)
    if (auto* spin = dynamic_cast<MSpinButton*>(GetControl(kRedId + i)); spin && source != kRedId + i) spin->SetCurValue(channels[i]);
  if (auto* hex = dynamic_cast<MControlFont*>(GetControl(kHexId))) {
    wchar_t text[kHexDigits + 1];
    // The channels range from 0 to 255, so each takes exactly two lowercase hex digits; the six
    // digits plus the terminator fill text.
    std::swprintf(text, std::size(text), L"%02x%02x%02x", channels[0], channels[1], channels[2]);
    hex->SetTitle(text);
  }
  // The current swatch only shows the colour; nothing checks it here.
  if (auto* current = dynamic_cast<CColorButton*>(GetControl(kCurrentId))) current->SetColor(color);
  if (notify) SendMessageW(NotifyColor, 0, static_cast<LPARAM>(m_color));
}

LRESULT CColorPalette::OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) {
  if (childId == kPaletteId && code == NotifyColor) {
    ShowColor(static_cast<COLORREF>(lParam), kPaletteId, true);
    return 1;
  }
  if (childId >= kRedId && childId <= kBlueId && code == NotifySpin) {
    // The colour is rebuilt from all three spins, not only the one that changed; a spin that isn't
    // found counts as 0. Build limits each spin to 0 to 255, so the byte casts keep the values.
    int channels[3] = {};
    for (UINT i = 0; i < 3; ++i)
      if (auto* spin = dynamic_cast<MSpinButton*>(GetControl(kRedId + i))) channels[i] = spin->GetCurValue();
    ShowColor(MakeColorRef(static_cast<uint8_t>(channels[0]), static_cast<uint8_t>(channels[1]), static_cast<uint8_t>(channels[2])), childId, true);
    return 1;
  }
  // With seven presets, this covers IDs 630 to 636.
  if (childId >= kFirstPresetId && childId < kFirstPresetId + std::size(kPresets) && code == NotifyClick) {
    ShowColor(kPresets[childId - kFirstPresetId], childId, true);
    return 1;
  }
  // Everything else from the palette or from IDs 630 to 657 is consumed without effect, including
  // presets' NotifyPress and any notification from the hex edit.
  if (childId == kPaletteId || (childId >= kFirstPresetId && childId <= kHexId)) return 1;
  return MPanel::OnBaseMessage(childId, code, wParam, lParam);
}

}  // namespace kl::vela
