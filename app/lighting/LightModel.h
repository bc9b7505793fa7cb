// The user's light settings: one record per light mode of the keyboard's catalogue (from the
// layout's "light" element), all under light profile 1, so every user profile sees the same
// lighting. The page edits the current mode's record through the setters below; the worker
// reads the current mode's parameter mask to decide whether it streams key colours.
//
// Parameter mask (config_func), one bit per thing the mode takes:
//
// | bit   | meaning                                  | bit   | meaning                        |
// |-------|------------------------------------------|-------|--------------------------------|
// | 0x001 | brightness                               | 0x040 | colour from the first palette  |
// | 0x002 | speed                                    | 0x080 | scheme from the second palette |
// | 0x004 | direction, left / right                  | 0x100 | per-key custom colours         |
// | 0x008 | direction, top / bottom                  | 0x200 | music: the program drives keys |
// | 0x010 | free colour (red, green, blue)           | 0x400 | screen: the program drives keys|
// | 0x020 | single colour with a colourful switch    |       |                                |
//
// Direction values as stored:
//
// | series (device type) | left | right | a record shows "left" when |
// |----------------------|------|-------|----------------------------|
// | 100 (below 200)      | 0    | 1     | direction is 0             |
// | 200 (200..299)       | 1    | 2     | direction is 1             |
// | 300 (300..399)       | 0    | 1     | direction is 0             |
//
// The vertical pair shows "top" when direction is 2 and "bottom" otherwise; choosing one of
// its buttons stores nothing.
//
// Threads: the setters, Ensure and Select run on the window thread; CurrentMask is read by the
// worker. Store failures leave the record as it was and make the setter report no change.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "app/config/Layout.h"
#include "app/store/DataStore.h"

namespace kl {

enum LightFunction : int {
  kLightBrightness = 0x001,
  kLightSpeed = 0x002,
  kLightHorizontal = 0x004,
  kLightVertical = 0x008,
  kLightFreeColour = 0x010,
  kLightColourful = 0x020,
  kLightPalette = 0x040,
  kLightSchemePalette = 0x080,
  kLightCustom = 0x100,
  kLightMusic = 0x200,
  kLightScreen = 0x400,
};

constexpr int kLightProfile = 1;
constexpr int kPaletteSize = 8;
constexpr int kMulticolouredIndex = 7;  // the last button of the first palette
constexpr int kRed = 0x0000FF;
// The first palette's colours (red in the low byte); index 7 is the multicoloured effect.
constexpr std::array<int, kMulticolouredIndex> kFirstPalette = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                                                 0xFF00FF, 0xFFFF00, 0xFFFFFF};

enum class Horizontal { Left, Right };
enum class Vertical { Top, Bottom };

// Which direction values the keyboard's series uses (see the table above).
int DirectionValue(int deviceType, Horizontal choice);
Horizontal ShownHorizontal(int deviceType, int direction);
Vertical ShownVertical(int direction);

// A setter's outcome: nothing written, written only (a colour of the custom mode), or written
// and to be applied to the keyboard (worker task 9).
enum class LightChange { None, Stored, Apply };

class LightModel {
 public:
  explicit LightModel(DataStore& store);

  // The catalogue and the series of the selected keyboard; replaced with every layout load.
  void SetKeyboard(const KeyboardLayout& layout, int deviceType);
  int DeviceType() const { return m_deviceType; }
  int BrightnessMax() const { return m_layout.brightnessMax; }
  int SpeedMax() const { return m_layout.speedMax; }

  // Creates one record per catalogue entry when the store has none, with the layout's
  // default brightness and speed, and makes the default mode the current one.
  bool EnsureRecords();

  struct ModeEntry {
    std::wstring text;  // the mode's display text
    int mode = 0;
  };
  std::vector<ModeEntry> ListModes();
  // The stored current mode (0 when no record is current); also remembered with its mask.
  int LoadCurrentMode();
  // Makes `mode` the only current record and remembers it with its mask; false (and nothing
  // changed) when the mode has no record.
  bool SelectMode(int mode);
  int CurrentMode() const { return m_currentMode; }
  int CurrentMask() const { return m_currentMask; }

  bool Read(int mode, LightModeRecord& record);
  bool Update(int mode, const LightModeRecord& record);

  // Setters on the current mode's record.
  LightChange SetBrightness(int position);
  LightChange SetSpeed(int position);
  LightChange SetDirection(Horizontal choice);
  // `button` of a palette whose first button is `firstButton`; 0..7 are kept.
  LightChange SetColorIndex(int button, int firstButton);
  // Switching off by a click on the switch itself goes back to red.
  LightChange SetColourful(bool on, bool clickedDirectly);
  // Components are clamped to 0..255.
  LightChange SetColour(int red, int green, int blue);

 private:
  template <typename Change>
  LightChange Edit(Change change, bool applies = true);

  DataStore& m_store;
  KeyboardLayout m_layout;
  std::atomic<int> m_deviceType{0};  // read by the worker when it applies
  std::atomic<int> m_currentMode{0};
  std::atomic<int> m_currentMask{0};
};

}  // namespace kl
