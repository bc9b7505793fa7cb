/*
 * Reads and writes a profile file as XML through one XmlDocument cursor, where every EnterElement
 * is paired with a LeaveElement. ExportProfile lists the profile's key assignments from the store
 * and writes them, followed by one macroinfo per macro key. ImportProfile works in two phases.
 * First it loads and checks the whole file and gathers key items and macros into memory, with
 * ReadKeyItems reading the items. Only then does it write them in a single RunInTransaction call,
 * mapping the file's macro ids to store ids. ImportRefusalText turns each ImportStatus into the
 * number of the language text shown for it.
 */
#include "app/keys/ProfileFile.h"

#include <algorithm>
#include <map>

#include "app/keys/KeyCatalog.h"
#include "base/Parse.h"

namespace kl {

namespace {

// Parses the named attribute of the element the cursor stands on, using ParseDecimal.
int ReadInt(const XmlDocument& doc, std::wstring_view name) { return ParseDecimal(doc.GetAttribute(name)); }

// Enters keyitems and reads its item children until one fails a check. The first refusal ends the
// loop and leaves the accepted items in `items`. A keyitems element with no children gives
// Imported and no items.
ImportStatus ReadKeyItems(XmlDocument& doc, std::vector<KeyAssignmentRecord>& items) {
  if (!doc.EnterElement()) return ImportStatus::Imported;
  ImportStatus status = ImportStatus::Imported;
  while (status == ImportStatus::Imported && doc.FindElement(L"item")) {
    // The cap is tested before each item is read. So kMaxImportKeyItems items pass, and one more
    // refuses the whole file.
    if (static_cast<int>(items.size()) >= kMaxImportKeyItems) {
      status = ImportStatus::TooManyItems;
      break;
    }
    KeyAssignmentRecord item;
    item.fnLayer = ReadInt(doc, L"fn_layer");
    item.keyCode = ReadInt(doc, L"key_code");
    item.layoutValue = ReadInt(doc, L"layout_value");
    item.layoutDesc = doc.GetAttribute(L"layout_desc");
    item.macroType = ReadInt(doc, L"macro_type");
    item.macroValue = ReadInt(doc, L"macro_value");
    item.macroValue2 = ReadInt(doc, L"macro_value2");
    item.macroValue3 = ReadInt(doc, L"macro_value3");
    item.macroDesc = doc.GetAttribute(L"macro_desc");
    // Text length is checked before values, so an item that breaks both rules reports TextTooLong.
    // fn_layer must be 0 or 1 and key_code 0..255; for example, key_code 300 gives BadValue.
    if (item.layoutDesc.size() > kMaxImportTextLength || item.macroDesc.size() > kMaxImportTextLength)
      status = ImportStatus::TextTooLong;
    else if ((item.fnLayer != 0 && item.fnLayer != 1) || item.keyCode < 0 || item.keyCode > 255)
      status = ImportStatus::BadValue;
    else
      items.push_back(std::move(item));
  }
  // Runs after a refusal too, so the cursor is back at the profile level for the caller.
  doc.LeaveElement();
  return status;
}

}  // namespace

// Every structural refusal shares one general text. Imported gives 0, so the caller can tell that
// there is nothing to show.
int ImportRefusalText(ImportStatus status) {
  constexpr int kTextNotAProfile = 1473;
  constexpr int kTextCannotRead = 1490;
  constexpr int kTextTooLarge = 1491;
  constexpr int kTextNotXml = 1492;
  constexpr int kTextProfileLimit = 1493;
  constexpr int kTextStoreFailed = 1494;
  switch (status) {
    case ImportStatus::Imported: return 0;
    case ImportStatus::CannotRead: return kTextCannotRead;
    case ImportStatus::TooLarge: return kTextTooLarge;
    case ImportStatus::NotXml: return kTextNotXml;
    case ImportStatus::WrongRoot:
    case ImportStatus::TooDeep:
    case ImportStatus::TooManyItems:
    case ImportStatus::TextTooLong:
    case ImportStatus::BadValue: return kTextNotAProfile;
    case ImportStatus::ProfileLimit: return kTextProfileLimit;
    case ImportStatus::StoreFailed: return kTextStoreFailed;
  }
  // Reached only for a value outside the listed enumerators; it falls back to the general text.
  return kTextNotAProfile;
}

bool ExportProfile(DataStore& store, int profile, const std::wstring& shownName, const std::wstring& path) {
  std::vector<KeyAssignmentRecord> items;
  store.ListProfileAssignments(profile, items);
  XmlDocument doc;
  StartDocument(doc);
  doc.AddElement(L"profile");
  doc.EnterElement();
  doc.AddElement(L"profileinfo");
  doc.SetAttribute(L"name", shownName);
  doc.AddElement(L"keyitems");
  // An empty profile still writes keyitems, but with no children.
  if (!items.empty()) {
    doc.EnterElement();
    for (const KeyAssignmentRecord& item : items) {
      doc.AddElement(L"item");
      doc.SetAttribute(L"fn_layer", item.fnLayer);
      doc.SetAttribute(L"key_code", item.keyCode);
      doc.SetAttribute(L"layout_value", item.layoutValue);
      doc.SetAttribute(L"layout_desc", item.layoutDesc);
      doc.SetAttribute(L"macro_type", item.macroType);
      doc.SetAttribute(L"macro_value", item.macroValue);
      doc.SetAttribute(L"macro_value2", item.macroValue2);
      doc.SetAttribute(L"macro_value3", item.macroValue3);
      doc.SetAttribute(L"macro_desc", item.macroDesc);
    }
    doc.LeaveElement();
  }
  // A second pass, so that every macroinfo follows keyitems at the profile level. Only items of
  // type kAssignMacro produce one, once per key.
  for (const KeyAssignmentRecord& item : items) {
    if (item.macroType != kAssignMacro) continue;
    // A macro that cannot be read is still written, empty, so every macro key has its entry.
    MacroRecord macro;
    // Zeroed so that a macro the store cannot read still writes defined times and type.
    macro.playTimes = macro.delayType = 0;
    std::vector<MacroItemRecord> events;
    // Steps are listed only when the macro header was read; otherwise `events` stays empty.
    if (store.ReadMacro(item.macroValue, macro)) store.ListMacroSteps(item.macroValue, events);
    doc.AddElement(L"macroinfo");
    doc.SetAttribute(L"name", macro.name);
    doc.SetAttribute(L"macro_id", macro.macroId);
    doc.SetAttribute(L"times", macro.playTimes);
    doc.SetAttribute(L"type", macro.delayType);
    doc.SetAttribute(L"delaytime", macro.delayTime);
    doc.EnterElement();
    WriteMacroItems(doc, events);
    doc.LeaveElement();
  }
  // The result is only whether the file was saved. Store reads that found nothing do not make it
  // false.
  return doc.SaveFile(path);
}

ProfileImport ImportProfile(DataStore& store, const std::wstring& path, const std::wstring& untitledName) {
  ProfileImport result;
  XmlDocument doc;
  // Anything but Imported here means the file was refused before any element was read.
  result.status = LoadImportFile(path, L"profile", doc);
  if (result.status != ImportStatus::Imported) return result;

  std::vector<KeyAssignmentRecord> items;
  // A file without keyitems is accepted with no key items.
  if (doc.FindElement(L"keyitems")) result.status = ReadKeyItems(doc, items);
  // <macroinfo> elements may stand before <keyitems> as well as after it.
  doc.RestartLevel();
  std::vector<ImportedMacro> macros;
  while (result.status == ImportStatus::Imported && doc.FindElement(L"macroinfo")) {
    // Like the key items, the macro count is capped before each macroinfo is read.
    if (static_cast<int>(macros.size()) >= kMaxImportMacros) {
      result.status = ImportStatus::TooManyItems;
      break;
    }
    ImportedMacro macro;
    result.status = ReadMacroInfo(doc, macro);
    if (result.status != ImportStatus::Imported) break;
    // A macroinfo with no children keeps an empty step list.
    if (doc.EnterElement()) {
      if (doc.FindElement(L"macroitems")) result.status = ReadMacroItems(doc, macro.events);
      doc.LeaveElement();
    }
    // A macro is pushed even when its steps failed, but the loop then ends and the check below
    // returns before anything is stored.
    macros.push_back(std::move(macro));
  }
  if (result.status != ImportStatus::Imported) return result;

  result.name = ImportedName(path);
  // Example: a title such as ".x.xml" gives an empty name, which is replaced by `untitledName`, a
  // name already made unique.
  if (result.name.empty()) result.name = untitledName;
  const bool stored = store.RunInTransaction([&] {
    std::vector<MacroRecord> existing;
    store.ListMacros(existing);
    std::map<int, int> storeIds;  // file id -> id in this store
    for (const ImportedMacro& macro : macros) {
      // A stored macro counts as the same only when both its id and its name match the file's.
      const bool known = std::any_of(existing.begin(), existing.end(), [&](const MacroRecord& m) {
        return m.macroId == macro.fileId && m.name == macro.header.name;
      });
      if (known) {
        // A known macro maps to its own id, so the keys keep pointing at the stored macro.
        storeIds[macro.fileId] = macro.fileId;
        continue;
      }
      const int id = StoreImportedMacro(store, macro);
      if (id <= 0) return false;
      // When a file id repeats, this later entry overwrites the mapping, and the keys point at the
      // last copy.
      storeIds[macro.fileId] = id;
      result.newMacros.push_back(id);
    }
    ProfileRecord profile;
    profile.name = result.name;
    // The profile is added only after every macro is stored, so the key items can take its id.
    result.profile = store.AddProfile(profile);
    if (result.profile <= 0) return false;
    for (KeyAssignmentRecord& item : items) {
      item.profile = result.profile;
      if (item.macroType == kAssignMacro) {
        // A macro key whose macro the file does not carry would point at nothing, or at an
        // unrelated macro of this store: the key keeps its default function instead.
        const auto found = storeIds.find(item.macroValue);
        if (found == storeIds.end()) {
          ++result.unmappedMacroKeys;
          continue;
        }
        item.macroValue = found->second;
      }
      // A key code of 0, or both macro values 0, writes no row. The new profile simply has no
      // assignment for that key.
      const bool removesOnly = item.keyCode == 0 || (item.macroValue == 0 && item.macroValue2 == 0);
      // A failed write returns false from the lambda, and the whole transaction's result becomes
      // false.
      if (!removesOnly && store.SetKeyAssignment(item) <= 0) return false;
    }
    return true;
  });
  if (!stored) {
    // Ids and counts are cleared so that the caller sees no reference to rows of the failed
    // transaction; the name is kept.
    result.status = ImportStatus::StoreFailed;
    result.profile = 0;
    result.newMacros.clear();
    result.unmappedMacroKeys = 0;
  }
  return result;
}

}  // namespace kl
