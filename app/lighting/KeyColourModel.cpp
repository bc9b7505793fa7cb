/*
 * Holds one colour per layout key and a paint colour, all guarded by one mutex. Every public
 * method takes the lock for its whole run, so readers such as Snapshot never see a half-applied
 * change. SetLocked is the shared inner step that expects the lock to be held already. SetKeys
 * must run first, because the other methods only change keys already in the table.
 */
#include "app/lighting/KeyColourModel.h"

namespace kl {

void KeyColourModel::SetKeys(const std::vector<KeyItem>& keys) {
  std::lock_guard guard(m_lock);
  m_keys.clear();
  // Every key starts dark (0), in the order of the given layout keys.
  for (const KeyItem& key : keys) m_keys.push_back({key.code, 0});
}

// The caller must already hold m_lock. The whole table is walked because a code may appear on more
// than one key.
bool KeyColourModel::SetLocked(int keyCode, uint32_t colour) {
  bool found = false;
  for (KeyColour& key : m_keys) {
    if (key.keyCode != keyCode) continue;
    key.colour = colour;
    found = true;
  }
  return found;
}

bool KeyColourModel::SetKeyColour(int keyCode, uint32_t colour) {
  std::lock_guard guard(m_lock);
  return SetLocked(keyCode, colour);
}

void KeyColourModel::SetAll(uint32_t colour) {
  std::lock_guard guard(m_lock);
  for (KeyColour& key : m_keys) key.colour = colour;
}

void KeyColourModel::SetColours(const std::vector<KeyColour>& colours) {
  std::lock_guard guard(m_lock);
  for (const KeyColour& c : colours) SetLocked(c.keyCode, c.colour);
}

void KeyColourModel::ShowOnly(const std::vector<KeyColour>& colours) {
  std::lock_guard guard(m_lock);
  for (KeyColour& key : m_keys) key.colour = 0;
  // Entries run in order, so a later entry for the same key overwrites an earlier one.
  for (const KeyColour& c : colours) SetLocked(c.keyCode, c.colour);
}

uint32_t KeyColourModel::Colour(int keyCode) const {
  std::lock_guard guard(m_lock);
  for (const KeyColour& key : m_keys)
    if (key.keyCode == keyCode) return key.colour;
  // A code the table does not hold reads as dark.
  return 0;
}

std::vector<KeyColour> KeyColourModel::Snapshot() const {
  std::lock_guard guard(m_lock);
  // The copy is made under the lock, so the caller can walk it without holding the lock.
  return m_keys;
}

void KeyColourModel::SetPaintColour(uint32_t colour) {
  std::lock_guard guard(m_lock);
  m_paintColour = colour;
}

uint32_t KeyColourModel::PaintColour() const {
  std::lock_guard guard(m_lock);
  return m_paintColour;
}

void KeyColourModel::ToggleKey(int keyCode) {
  std::lock_guard guard(m_lock);
  for (KeyColour& key : m_keys)
    if (key.keyCode == keyCode) key.colour = key.colour != 0 ? 0 : m_paintColour;
}

void KeyColourModel::PaintKeys(const std::vector<int>& keyCodes) {
  std::lock_guard guard(m_lock);
  // Codes missing from the layout are skipped, because SetLocked finds no key for them.
  for (int code : keyCodes) SetLocked(code, m_paintColour);
}

}  // namespace kl
