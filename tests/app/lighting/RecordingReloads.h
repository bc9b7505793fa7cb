// The pages' reloads of a factory restore, as a test sees them: each noted with the number of
// factory resets the keyboard had taken by then ("profile1": the profile reloaded after it).
#pragma once

#include <string>
#include <vector>

#include "app/lighting/LightCommands.h"
#include "vkb/VirtualKeyboard.h"

namespace kl::test {

class RecordingReloads : public IFactoryReloads {
 public:
  explicit RecordingReloads(const vkb::VirtualKeyboard& keyboard) : m_keyboard(keyboard) {}
  void ReloadMacroList() override { Add("macros"); }
  void ReloadProfile() override { Add("profile"); }
  void ReloadLightPage() override { Add("light"); }
  void ResendKeySettings() override { Add("keys"); }
  void Add(const std::string& what) { events.push_back(what + std::to_string(m_keyboard.State().factoryResets)); }
  std::vector<std::string> events;

 private:
  const vkb::VirtualKeyboard& m_keyboard;
};

}  // namespace kl::test
