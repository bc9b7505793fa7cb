/*
 * Links the store's custom colour rows with the KeyColourModel that the view paints. Show copies
 * the rows into the model. Save writes the model back as rows in one transaction. SetPaintColour
 * stores the colour in the current light mode's record first, and passes it to the model only once
 * that write succeeded.
 */
#include "app/lighting/CustomColours.h"

namespace kl {

std::vector<KeyColour> ToKeyColours(const std::vector<KeyLightRecord>& rows) {
  std::vector<KeyColour> colours;
  // Row order is kept, so in ShowOnly a later row for the same key wins.
  for (const KeyLightRecord& row : rows) colours.push_back({row.keyCode, static_cast<uint32_t>(row.keyRgb)});
  return colours;
}

CustomColours::CustomColours(DataStore& store, LightModel& model, KeyColourModel& keys)
    : m_store(store), m_model(model), m_keys(keys) {}

void CustomColours::Show() {
  std::vector<KeyLightRecord> rows;
  m_store.ListKeyColours(kCustomKeyLightId, rows);
  m_keys.ShowOnly(ToKeyColours(rows));
  LightModeRecord record;
  // The paint colour changes only when the current mode's record could be read.
  if (m_model.Read(m_model.CurrentMode(), record)) m_keys.SetPaintColour(static_cast<uint32_t>(record.colorValue));
}

bool CustomColours::Save() {
  std::vector<KeyLightRecord> rows;
  for (const KeyColour& key : m_keys.Snapshot())
    rows.push_back({0, kLightProfile, kCustomKeyLightId, key.keyCode, static_cast<int>(key.colour)});
  return m_store.RunInTransaction([&] {
    // The add must report one row per key. A shorter count fails the transaction like a failed
    // clear.
    return m_store.ClearCustomKeyColours() && m_store.AddKeyColours(rows) == static_cast<int>(rows.size());
  });
}

bool CustomColours::SetPaintColour(uint32_t colour) {
  LightModeRecord record;
  const int mode = m_model.CurrentMode();
  if (!m_model.Read(mode, record)) return false;
  record.colorValue = static_cast<int>(colour);
  // The model's paint colour follows only a successful store update, so both agree.
  if (!m_model.Update(mode, record)) return false;
  m_keys.SetPaintColour(colour);
  return true;
}

}  // namespace kl
