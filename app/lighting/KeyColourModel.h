// The colour every key shows: the state the keyboard view displays and the worker reads for
// live frames (the worker never reads a control). Keys are the layout's, in layout order;
// colours have red in bits 0..7, green 8..15, blue 16..23, and 0 is a dark key.
//
// Threads: any; one lock guards the table and the paint colour.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "app/config/Layout.h"

namespace kl {

struct KeyColour {
  int keyCode = 0;
  uint32_t colour = 0;
};

class KeyColourModel {
 public:
  // The layout's keys, every one dark.
  void SetKeys(const std::vector<KeyItem>& keys);
  // Sets the colour of every key with this code; false when the layout has no such key.
  bool SetKeyColour(int keyCode, uint32_t colour);
  void SetAll(uint32_t colour);
  // Several keys at once, under one lock, so a reader never sees half of a frame.
  void SetColours(const std::vector<KeyColour>& colours);
  // Every key dark except these (a later entry for a key wins), under one lock.
  void ShowOnly(const std::vector<KeyColour>& colours);
  // The key's colour, 0 for a key the layout does not have.
  uint32_t Colour(int keyCode) const;
  std::vector<KeyColour> Snapshot() const;

  // The colour a click or a drag paints with in the custom mode.
  void SetPaintColour(uint32_t colour);
  uint32_t PaintColour() const;
  // A click: a dark key takes the paint colour, a lit one goes dark.
  void ToggleKey(int keyCode);
  void PaintKeys(const std::vector<int>& keyCodes);

 private:
  bool SetLocked(int keyCode, uint32_t colour);

  mutable std::mutex m_lock;
  std::vector<KeyColour> m_keys;
  uint32_t m_paintColour = 0;
};

}  // namespace kl
