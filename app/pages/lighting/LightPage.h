// The light page: the keyboard's light modes, the controls the selected mode's parameter mask
// asks for, the keyboard view for previews, custom painting and the music and screen modes.
// Every change is stored in the light record at once and sent by worker task 9; painted
// custom colours are stored and sent by task 10.
//
// Control ids (the window routes their notifications here):
//
// | ids       | what                               | ids       | what                           |
// |-----------|------------------------------------|-----------|--------------------------------|
// | 75        | mode list                          | 105, 106  | custom slot, apply button      |
// | 76        | keyboard view                      | 107, 108  | colour swatch, colourful switch|
// | 78..81    | brightness and speed               | 109..129  | colour editor and presets      |
// | 82..86    | direction label and radio pairs    | 130..137  | music patterns and sliders     |
// | 87..104   | the two palettes with their labels |           |                                |
//
// Apply rule: every change queues task 9 only while no apply waits in the queue; the apply
// reads the record when it runs, so changes stored in the meantime (a slider or colour wheel
// drag) ride on it. An apply that runs or is dropped (no keyboard) lets the next change queue
// again.
//
// Music and screen modes stream through the page's live lighting whatever page shows; the
// view previews the streamed colours while the page is on screen.
//
// Threads: everything on the window thread except RunTask, TaskDropped and FollowLiveLighting
// (worker).
#pragma once

#include <atomic>
#include <memory>

#include "app/lighting/CustomColours.h"
#include "app/lighting/KeyColourModel.h"
#include "app/lighting/LightCommands.h"
#include "app/lighting/LightModel.h"
#include "app/lighting/LiveLighting.h"
#include "app/lighting/MusicLayer.h"
#include "app/pages/PageHost.h"

namespace kl {

namespace vela {
class CColorButton;
class CCheckButton;
class CRadioButton;
class DListBox;
class KeyboardCtrl;
class MButton;
class MComboBox;
class MEdit;
class MPanel;
class MSlider;
}  // namespace vela

constexpr int kLightPageIndex = 3;

class LightPage : public Page, public LiveLight {
 public:
  // `music` and `screen` are the window's music picture and screen sampler (their threads and
  // platform parts belong to the window); `makeCapture` makes the sound capture that music
  // modes run.
  LightPage(PageHost& host, Visualizer& music, ScreenLight& screen, LiveLighting::CaptureMaker makeCapture);
  ~LightPage() override;

  void Build(vela::MControl* layout) override;
  bool OnMessage(UINT controlId, UINT code, WPARAM param, LPARAM lParam) override;
  void ApplyLanguageTexts() override;
  // The page load: records, mode list, music layer and the keyboard view from the layout.
  void Reload() override;
  bool RunTask(int task) override;
  void TaskDropped(int task) override;

  // [worker] The worker's idle step: live lighting follows the stored mode; the view shows the
  // streamed colours while the page is on screen.
  bool FollowLiveLighting(bool connected) override;
  // The tab strip selected this page: the selected mode is sent again, as when it is chosen
  // in the list (the wait dialog for an ordinary or custom mode, a fresh frame start for
  // music and screen), and the view previews live colours.
  void Shown() override;
  // The page was left: the view stops previewing; the keys keep streaming.
  void Hidden() override { m_shown = false; }

  LightModel& Model() { return m_model; }
  // The light reports, for the window's factory restore (task 12).
  LightCommands& Commands() { return m_commands; }
  KeyColourModel& KeyColours() { return m_keys; }

 private:
  void ShowMode(int mode);
  void OnModeChosen();
  void ScrollToSelectedMode();
  void OnCustomPainted();
  void QueueApply(bool showWait);
  void SetColour(uint32_t colour);
  void ShowColourComponents(uint32_t colour);
  uint32_t ColourFromEdits() const;
  void SwitchColourfulOffByColour();
  void OnColourful(bool clickedDirectly);
  void OnEditChanged(int channel);
  void OnSlider(int channel);
  void ShowKeyColours();
  void FillKeyboardView();
  void FillMusicLists();
  void ShowMusicLayer(const MusicLayerRecord& layer);
  void Show(UINT first, UINT last, bool visible);
  vela::MControl* Control(UINT id) const;

  PageHost& m_host;
  LightModel m_model;
  LightCommands m_commands;
  KeyColourModel m_keys;
  CustomColours m_custom;
  MusicLayer m_musicLayer;
  LiveLighting m_live;
  std::atomic<bool> m_applyPending{false};  // an apply waits in the queue
  std::atomic<bool> m_viewRefreshPending{false};
  std::atomic<bool> m_shown{false};
  bool m_loaded = false;

  vela::MPanel* m_layout = nullptr;
  vela::DListBox* m_modes = nullptr;
  vela::KeyboardCtrl* m_view = nullptr;
  vela::MSlider* m_brightness = nullptr;
  vela::MSlider* m_speed = nullptr;
  vela::MComboBox* m_slot = nullptr;
  vela::CColorButton* m_swatch = nullptr;
  vela::CCheckButton* m_colourful = nullptr;
  vela::MSlider* m_channelSliders[3] = {};
  vela::MEdit* m_channelEdits[3] = {};
  vela::MComboBox* m_foreground = nullptr;
  vela::MSlider* m_amplitude = nullptr;
  vela::MComboBox* m_background = nullptr;
  vela::MSlider* m_backgroundBrightness = nullptr;
};

}  // namespace kl
