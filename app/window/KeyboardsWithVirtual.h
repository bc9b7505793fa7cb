// The system's keyboards, joined by the built-in virtual keyboard (on its cable) once the user
// takes the home page's offer to try the program without a keyboard. Until then it is the
// system's backend and nothing else.
//
// Threads: Enumerate and Open run on the worker (the device set's refresh); AddVirtual on the
// window thread. One small lock guards which paths are the virtual keyboard's.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/IHidBackend.h"
#include "vkb/VirtualKeyboard.h"

namespace kl {

class KeyboardsWithVirtual : public IHidBackend {
 public:
  KeyboardsWithVirtual(std::unique_ptr<IHidBackend> system, vkb::VirtualKeyboard& keyboard);

  // Plugs the virtual keyboard's cable and lists its interfaces from the next refresh on.
  void AddVirtual();

  std::vector<HidDeviceInfo> Enumerate() override;
  HidOpenResult Open(const std::string& path) override;

 private:
  std::unique_ptr<IHidBackend> m_system;
  vkb::VirtualKeyboard& m_keyboard;
  std::mutex m_lock;
  bool m_virtualAdded = false;
  std::set<std::string> m_virtualPaths;  // of the last enumeration
};

}  // namespace kl
