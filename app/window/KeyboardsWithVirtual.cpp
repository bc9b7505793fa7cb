/*
 * Joins the system backend's devices with the virtual keyboard's. Enumerate appends the virtual
 * interfaces once AddVirtual has run and records their paths. Open sends a path from that record
 * to the virtual keyboard and any other path to the system backend.
 */
#include "app/window/KeyboardsWithVirtual.h"

namespace kl {

KeyboardsWithVirtual::KeyboardsWithVirtual(std::unique_ptr<IHidBackend> system, vkb::VirtualKeyboard& keyboard)
    : m_system(std::move(system)), m_keyboard(keyboard) {}

void KeyboardsWithVirtual::AddVirtual() {
  {
    std::lock_guard guard(m_lock);
    // A second call does nothing, so the cable is plugged once; Plug runs outside the lock.
    if (m_virtualAdded) return;
    m_virtualAdded = true;
  }
  m_keyboard.Plug(vkb::Port::Cable);
}

std::vector<HidDeviceInfo> KeyboardsWithVirtual::Enumerate() {
  std::vector<HidDeviceInfo> all = m_system ? m_system->Enumerate() : std::vector<HidDeviceInfo>{};
  std::lock_guard guard(m_lock);
  // The record is rebuilt on every enumeration, so Open routes only paths from the last
  // enumeration to the virtual keyboard.
  m_virtualPaths.clear();
  if (!m_virtualAdded) return all;
  for (HidDeviceInfo& info : m_keyboard.Enumerate()) {
    m_virtualPaths.insert(info.path);
    all.push_back(std::move(info));
  }
  return all;
}

HidOpenResult KeyboardsWithVirtual::Open(const std::string& path) {
  bool isVirtual = false;
  {
    std::lock_guard guard(m_lock);
    isVirtual = m_virtualPaths.count(path) != 0;
  }
  if (isVirtual) return m_keyboard.Open(path);
  if (!m_system) return {nullptr, HidOpenError::Failed};
  return m_system->Open(path);
}

}  // namespace kl
