// Per-key custom colours: the custom mode (mask 0x100) gives every key its own colour, painted
// on the keyboard view, kept in the store as the rows of light id 128 and sent as a custom
// frame (worker task 10). The rows are shared by all profiles; a later row for a key wins. The
// default set (W A S D and the arrows white) is made with the profiles.
//
// Threads: window thread; the upload reads the store on the worker through the store's lock.
#pragma once

#include <vector>

#include "app/lighting/KeyColourModel.h"
#include "app/lighting/LightModel.h"
#include "app/store/DataStore.h"

namespace kl {

std::vector<KeyColour> ToKeyColours(const std::vector<KeyLightRecord>& rows);

class CustomColours {
 public:
  CustomColours(DataStore& store, LightModel& model, KeyColourModel& keys);

  // Every key dark, then the stored colours; the paint colour is the custom record's colour.
  void Show();
  // Replaces the stored set by one row per key of the model (dark keys as 0), in one
  // transaction. The caller then queues task 10. False when the store refused it (the old
  // rows stay).
  bool Save();
  // Stores `colour` as the custom mode's colour and paints with it from now on; recolours no
  // key and sends nothing.
  bool SetPaintColour(uint32_t colour);

 private:
  DataStore& m_store;
  LightModel& m_model;
  KeyColourModel& m_keys;
};

}  // namespace kl
