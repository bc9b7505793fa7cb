/*
 * Saves one stored macro to an XML file and imports macro files back into the data store.
 * ExportMacro writes a declaration, then a macro element holding macroinfo attributes and
 * macroitems > item children. ImportMacro calls LoadImportFile to check size, depth,
 * well-formedness and root, which leaves the document inside the root. It then reads macroinfo and
 * macroitems with range clamping and limits, names the macro after the file, and stores the header
 * and steps in one transaction. The first failing status stops the import and is returned
 * unchanged.
 */
#include "app/macros/MacroFile.h"

#include <algorithm>

#include "app/macros/MacroModel.h"
#include "base/Parse.h"
#include "base/Path.h"
#include "platform/Files.h"

namespace kl {

namespace {

constexpr wchar_t kDeclaration[] = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// Profile files nest profile > macroinfo > macroitems > item; nothing we write goes deeper.
constexpr int kMaxImportDepth = 4;

int ReadInt(const XmlDocument& doc, std::wstring_view name) { return ParseDecimal(doc.GetAttribute(name)); }

// A number that a missing attribute leaves at `fallback`.
int ReadIntOr(const XmlDocument& doc, std::wstring_view name, int fallback) {
  const std::wstring text = doc.GetAttribute(name);
  // A missing or empty attribute gives the fallback; any other text goes to ParseDecimal.
  return text.empty() ? fallback : ParseDecimal(text);
}

bool ReadText(const XmlDocument& doc, std::wstring_view name, std::wstring& text) {
  // The text is assigned even when too long; callers only check the result.
  text = doc.GetAttribute(name);
  return text.size() <= static_cast<size_t>(kMaxImportTextLength);
}

}  // namespace

std::wstring ImportedName(const std::wstring& path) {
  std::wstring title = NormalizePath(path);
  // For "dir/My.macro.xml" this gives "My". A name starting with a dot becomes empty, and
  // ImportMacro then uses the untitled name.
  if (const size_t slash = title.rfind(L'/'); slash != std::wstring::npos) title.erase(0, slash + 1);
  if (const size_t dot = title.find(L'.'); dot != std::wstring::npos) title.erase(dot);
  if (title.size() > static_cast<size_t>(kMaxImportedNameLength)) title.resize(kMaxImportedNameLength);
  return title;
}

ImportStatus LoadImportFile(const std::wstring& path, std::wstring_view root, XmlDocument& doc) {
  std::string bytes;
  switch (platform::ReadWholeFile(path, bytes, kMaxImportFileBytes)) {
    case platform::FileError::None: break;
    case platform::FileError::TooLarge: return ImportStatus::TooLarge;
    default: return ImportStatus::CannotRead;
  }
  // The document's own decoding: files saved on other systems arrive as UTF-16 with a
  // byte-order mark or in a declared legacy encoding such as GB2312.
  doc.LoadBytes(bytes);
  // Depth is tested before well-formedness, so a file that is both too deep and malformed reports
  // TooDeep.
  if (doc.MaxDepth() > kMaxImportDepth) return ImportStatus::TooDeep;
  if (!doc.IsWellFormed()) return ImportStatus::NotXml;
  if (!doc.FindElement(root) || !doc.EnterElement()) return ImportStatus::WrongRoot;
  return ImportStatus::Imported;
}

ImportStatus ReadMacroInfo(const XmlDocument& doc, ImportedMacro& macro) {
  if (!ReadText(doc, L"name", macro.header.name)) return ImportStatus::TextTooLong;
  macro.fileId = ReadInt(doc, L"macro_id");
  // An absent count means one play; other counts are forced into the allowed range.
  macro.header.playTimes = std::clamp(ReadIntOr(doc, L"times", 1), kMinPlayTimes, kMaxPlayTimes);
  const int delayType = ReadIntOr(doc, L"type", kDelayMeasured);
  // A type outside measured..fixed falls back to measured instead of failing.
  macro.header.delayType = delayType >= kDelayMeasured && delayType <= kDelayFixed ? delayType : kDelayMeasured;
  macro.header.delayTime = std::clamp(ReadInt(doc, L"delaytime"), 0, kMaxMacroDelay);
  macro.header.linkCount = 0;
  return ImportStatus::Imported;
}

ImportStatus ReadMacroItems(XmlDocument& doc, std::vector<MacroItemRecord>& events) {
  events.clear();
  // An empty macroitems element is not an error: events stay empty.
  if (!doc.EnterElement()) return ImportStatus::Imported;
  ImportStatus status = ImportStatus::Imported;
  while (doc.FindElement(L"item")) {
    // The limit check runs when item kMaxImportEvents + 1 is found, so exactly kMaxImportEvents
    // items are accepted.
    if (static_cast<int>(events.size()) >= kMaxImportEvents) {
      status = ImportStatus::TooManyItems;
      break;
    }
    MacroItemRecord event;
    if (!ReadText(doc, L"desc", event.desc)) {
      status = ImportStatus::TextTooLong;
      break;
    }
    event.type = ReadInt(doc, L"type");
    event.value = ReadInt(doc, L"value");
    event.delayTime = std::clamp(ReadInt(doc, L"delay_time"), 0, kMaxMacroDelay);
    event.recordIndex = static_cast<int>(events.size());
    events.push_back(std::move(event));
  }
  // The element is left on every exit from the loop, including errors, so the caller's position
  // stays balanced.
  doc.LeaveElement();
  return status;
}

void WriteMacroItems(XmlDocument& doc, const std::vector<MacroItemRecord>& events) {
  doc.AddElement(L"macroitems");
  // The macroitems element is still written when there are no events; it is entered and left only
  // when it has children.
  if (events.empty()) return;
  doc.EnterElement();
  for (const MacroItemRecord& event : events) {
    doc.AddElement(L"item");
    doc.SetAttribute(L"desc", event.desc);
    doc.SetAttribute(L"type", event.type);
    doc.SetAttribute(L"value", event.value);
    doc.SetAttribute(L"delay_time", event.delayTime);
  }
  doc.LeaveElement();
}

int StoreImportedMacro(DataStore& store, const ImportedMacro& macro) {
  int id = 0;
  const bool stored = store.RunInTransaction([&] {
    id = store.AddMacro(macro.header);
    if (id <= 0) return false;
    // A copy is taken so the id and a 0-based order can be set without changing the caller's
    // macro; the file's own indices are replaced.
    std::vector<MacroItemRecord> events = macro.events;
    for (size_t i = 0; i < events.size(); ++i) {
      events[i].macroId = id;
      events[i].recordIndex = static_cast<int>(i);
    }
    return store.AddMacroSteps(events);
  });
  // A failed transaction gives 0, which ImportMacro reports as StoreFailed.
  return stored ? id : 0;
}

void StartDocument(XmlDocument& doc) { doc.ParseText(kDeclaration); }

bool ExportMacro(DataStore& store, int macroId, const std::wstring& path) {
  MacroRecord macro;
  if (!store.ReadMacro(macroId, macro)) return false;
  std::vector<MacroItemRecord> events;
  // A macro with no steps still exports, with an empty macroitems element.
  store.ListMacroSteps(macroId, events);
  XmlDocument doc;
  StartDocument(doc);
  doc.AddElement(L"macro");
  doc.EnterElement();
  doc.AddElement(L"macroinfo");
  doc.SetAttribute(L"name", macro.name);
  doc.SetAttribute(L"times", macro.playTimes);
  doc.SetAttribute(L"type", macro.delayType);
  doc.SetAttribute(L"delaytime", macro.delayTime);
  WriteMacroItems(doc, events);
  return doc.SaveFile(path);
}

MacroImport ImportMacro(DataStore& store, const std::wstring& path, const std::wstring& untitledName) {
  MacroImport result;
  XmlDocument doc;
  result.status = LoadImportFile(path, L"macro", doc);
  if (result.status != ImportStatus::Imported) return result;
  ImportedMacro macro;
  // Either section may be absent. The macro then keeps the defaults of ImportedMacro for that
  // part.
  if (doc.FindElement(L"macroinfo")) {
    result.status = ReadMacroInfo(doc, macro);
    if (result.status != ImportStatus::Imported) return result;
  }
  if (doc.FindElement(L"macroitems")) {
    result.status = ReadMacroItems(doc, macro.events);
    if (result.status != ImportStatus::Imported) return result;
  }
  // The name always comes from the file name, never from the file's own "name".
  result.name = ImportedName(path);
  if (result.name.empty()) result.name = untitledName;
  macro.header.name = result.name;
  result.macroId = StoreImportedMacro(store, macro);
  if (result.macroId == 0) result.status = ImportStatus::StoreFailed;
  return result;
}

}  // namespace kl
