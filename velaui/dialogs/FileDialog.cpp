/*
 * Implements a self-drawn file chooser and the glob matching used for its filters. InitUI lays the
 * controls out from top to bottom and opens the starting folder. OpenFolder lists the folder into
 * m_entries and the list box in the same order, so a list item's data is its index into m_entries.
 * OnMessage sends clicks to folder navigation, fills the name field, or calls Accept. Accept
 * resolves the typed name, adds the extension when saving, and either reports an error, asks
 * before a replace, or records m_chosen and closes with DoOK.
 */
#include "velaui/dialogs/FileDialog.h"

#include <algorithm>
#include <cwctype>

#include "base/Path.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MEdit.h"
#include "velaui/controls/MListBox.h"
#include "velaui/controls/MText.h"
#include "velaui/core/CArea.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {

constexpr int kPadding = 20;
constexpr int kRowHeight = 36;
constexpr int kButtonWidth = 110;
constexpr int kUpWidth = 80;
constexpr int kNameLabelWidth = 100;
constexpr int kGap = 10;
// Buttons and the name field share one height.
constexpr int kControlHeight = kRowHeight - 4;
// The rows carry no icons: the names start a little inside the list, folders marked by kFolderMark.
constexpr int kListTextIndent = 10;
// The name field takes a whole path, as long as the system allows one (PATH_MAX).
constexpr int kPathLimit = 4096;
constexpr ARGB kTextColour = 0xFFE8ECF0;
constexpr ARGB kDimColour = 0xFF9AA3AE;
constexpr ARGB kWarningColour = 0xFFFDA810;
constexpr ARGB kFrameColour = 0xFF343B47;
constexpr UINT kListFrameId = 19;
constexpr wchar_t kFolderMark[] = L"/";  // after a folder's name, as a shell lists it

// Only ASCII letters are lowercased; any other character must match exactly.
wchar_t Fold(wchar_t c) { return c < 0x80 ? static_cast<wchar_t>(std::towlower(c)) : c; }

// "*.xml" against "a.b.xml": the '*' first matches nothing, then after each failed comparison it
// grows by one character, until the run "a.b" lets ".xml" match and the whole pattern is used up.
bool Glob(std::wstring_view name, std::wstring_view pattern) {
  // Iterative matching with one back-track point: the last '*' seen.
  size_t n = 0, p = 0, starP = std::wstring_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      // The star first tries an empty run and records where a longer run can retry from.
      starP = p++;
      starN = n;
    } else if (starP != std::wstring_view::npos) {
      // Backtracking: the last '*' takes one more character and the match resumes just after it.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// "/home/a" gives "/home", while "/home", "/" and a name without any slash give "/".
std::wstring Parent(const std::wstring& folder) {
  const size_t slash = folder.find_last_of(L'/');
  if (slash == std::wstring::npos || slash == 0) return L"/";
  return folder.substr(0, slash);
}

}  // namespace

bool MatchesPattern(const std::wstring& name, const std::wstring& patterns) {
  if (patterns.empty()) return true;
  size_t start = 0;
  // Using <= lets the piece after the last ';' be checked as well; for "*.xml;*.txt" the loop
  // checks "*.xml" and then "*.txt". Empty pieces from ";;" are skipped.
  while (start <= patterns.size()) {
    // find returns npos for the last piece, and min turns that into the string's end.
    const size_t end = std::min(patterns.find(L';', start), patterns.size());
    const std::wstring_view one = std::wstring_view(patterns).substr(start, end - start);
    if (!one.empty() && Glob(name, one)) return true;
    start = end + 1;
  }
  return false;
}

FileDialog::FileDialog(bool save, std::wstring patterns, std::wstring folder, std::wstring suggestedName, FileDialogTexts texts)
    : m_save(save), m_patterns(std::move(patterns)), m_folder(std::move(folder)), m_suggestedName(std::move(suggestedName)), m_texts(std::move(texts)) {}

void FileDialog::InitUI(CRect client) {
  SetLayeredWindow(1);
  LoadBKImage(L"bk_prompt.png");
  SetBackMode(BACK_MODE_FRAME, 30);
  PaintManager& pm = GetPaintManager();
  // Each helper adds the new control to the paint manager before styling it.
  auto text = [&](UINT id, CRect rect, const std::wstring& title, ARGB colour) {
    auto* t = new MText(this, id, rect, title.c_str(), 1);
    pm.AddControl(t, 1);
    t->SetTextColor(colour);
    return t;
  };
  auto button = [&](UINT id, CRect rect, const std::wstring& title) {
    auto* b = new MButton(this, id, rect, title.c_str(), 1, 1);
    pm.AddControl(b, 1);
    b->SetImage(L"btn_apply.png", 4);
    b->SetFrameSize(8);
  };
  const int right = client.right - kPadding;
  int y = kPadding;
  text(kTitleId, CRect(kPadding, y, right, y + kRowHeight - 8), m_texts.title, kTextColour);
  y += kRowHeight;
  m_path = text(kFolderId, CRect(kPadding, y, right - kUpWidth - kGap, y + kRowHeight - 8), L"", kDimColour);
  button(kUpId, CRect(right - kUpWidth, y - 4, right, y - 4 + kControlHeight), m_texts.up);
  y += kRowHeight;
  // The space below the list holds three rows: the name field, a gap, and the band for the buttons
  // and status line.
  const int listBottom = client.bottom - kPadding - 3 * kRowHeight;
  auto* frame = new CArea(this, kListFrameId, CRect(kPadding, y, right, listBottom), 1, 1);
  pm.AddControl(frame, 0);
  frame->SetTransparent(0, 0, MakeColorRef(0x1C, 0x20, 0x27));
  frame->SetFrame(1, kFrameColour);
  m_list = new MListBox(this, kListId, CRect(kPadding + 2, y + 2, right - 2, listBottom - 2), 1, 1);
  pm.AddControl(m_list, 1);
  m_list->EnableShowEdit(0);
  m_list->SetIconColumn(kListTextIndent);
  y = listBottom + kGap;
  text(kNameLabelId, CRect(kPadding, y + 6, kPadding + kNameLabelWidth, y + kRowHeight - 6), m_texts.nameLabel, kTextColour);
  m_name = new MEdit(this, kNameId, CRect(kPadding + kNameLabelWidth, y, right, y + kControlHeight), L"", 1, 1);
  pm.AddControl(m_name, 1);
  m_name->SetLimitText(kPathLimit);
  m_name->SetEditText(m_suggestedName.c_str());
  m_name->SetImage(L"img_edit.png", 4);
  m_name->SetTextColor(kTextColour);
  y += kRowHeight;
  // The buttons sit on the bottom padding; the status line shares their band.
  const int buttonsTop = client.bottom - kPadding - kControlHeight;
  m_status = text(kStatusId, CRect(kPadding, buttonsTop, right - 2 * (kButtonWidth + kGap), client.bottom - kPadding), L"", kWarningColour);
  button(kOkId, CRect(right - 2 * kButtonWidth - kGap, buttonsTop, right - kButtonWidth - kGap, client.bottom - kPadding), m_texts.accept);
  button(kCancelId, CRect(right - kButtonWidth, buttonsTop, right, client.bottom - kPadding), m_texts.cancel);
  // With no folder given, the dialog starts in the home folder.
  OpenFolder(m_folder.empty() ? platform::HomeFolder() : m_folder);
}

void FileDialog::Status(const std::wstring& text) {
  m_status->SetTitle(text.c_str());
  m_status->UpdateControl(1, 0);
}

void FileDialog::OpenFolder(const std::wstring& folder) {
  std::vector<platform::FolderEntry> found;
  if (!platform::ListFolder(folder, found)) {
    // The folder shown stays; a folder that never opened (a remembered one that is gone)
    // gives way to the home folder.
    Status(m_texts.unreadableFolder);
    // The recursion stops because it runs only while nothing has been listed and only for a folder
    // other than home; if home also fails, only the status message remains.
    if (m_entries.empty() && folder != platform::HomeFolder()) OpenFolder(platform::HomeFolder());
    return;
  }
  m_folder = folder;
  m_entries.clear();
  for (const platform::FolderEntry& e : found)
    if (e.name[0] != L'.' && (e.folder || MatchesPattern(e.name, m_patterns))) m_entries.push_back({e.name, e.folder});
  std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
    // Folders come first, and within each group names sort by code unit, so uppercase sorts before
    // lowercase.
    return a.folder != b.folder ? a.folder : a.name < b.name;
  });
  m_list->DeleteAllItems();
  for (size_t i = 0; i < m_entries.size(); ++i)
    m_list->AddItem((m_entries[i].name + (m_entries[i].folder ? kFolderMark : L"")).c_str(), static_cast<long>(i));
  m_path->SetTitle(m_folder.c_str());
  // A replace question asked in the previous folder no longer applies.
  m_confirmedName.clear();
  Status(L"");
  GetPaintManager().Invalidate();
}

// A saved name that matches none of the patterns takes the first pattern's extension
// ("mine" becomes "mine.xml" for "*.xml"), so the file can be found again by the same filter.
std::wstring FileDialog::WithExtension(const std::wstring& name) const {
  const std::wstring first = m_patterns.substr(0, m_patterns.find(L';'));
  // "*.xml" counts as a plain extension. "*.x?l", "*.*" and "*" do not, so no extension is added
  // for them.
  const bool plainExtension = first.size() > 2 && first.compare(0, 2, L"*.") == 0 && first.find_first_of(L"*?", 1) == std::wstring::npos;
  if (!m_save || !plainExtension || MatchesPattern(name, m_patterns)) return name;
  // For "*.xml", first.substr(1) is ".xml", so "/home/mine" becomes "/home/mine.xml".
  return name + first.substr(1);
}

void FileDialog::Accept() {
  const std::wstring typed = m_name->GetEditText();
  if (typed.empty()) return;
  // A leading '/' makes the typed name absolute; otherwise it is joined to the folder shown.
  const std::wstring typedPath = typed[0] == L'/' ? typed : JoinPath(m_folder, typed);
  // The folder check runs before the extension is added, so typing "docs" opens the folder "docs"
  // rather than saving "docs.xml".
  if (platform::GetPathKind(typedPath) == platform::PathKind::Folder) {
    m_name->SetEditText(L"");
    OpenFolder(typedPath);
    return;
  }
  const std::wstring path = WithExtension(typedPath);
  const platform::PathKind kind = platform::GetPathKind(path);
  const bool exists = kind != platform::PathKind::Missing;
  if (!m_save && !exists) {
    Status(m_texts.noSuchFile);
    return;
  }
  // The first OK on an existing file only remembers the path and asks. A second OK with the same
  // path goes on to replace it, and editing the name clears the remembered path.
  if (m_save && exists && m_confirmedName != path) {
    m_confirmedName = path;
    Status(m_texts.replaceQuestion);
    return;
  }
  m_chosen = path;
  DoOK();
}

LRESULT FileDialog::OnMessage(UINT id, UINT code, UINT wParam, LPARAM) {
  if (id == kOkId && code == NotifyClick) Accept();
  if (id == kCancelId && code == NotifyClick) DoCancel();
  if (id == kUpId && code == NotifyClick) OpenFolder(Parent(m_folder));
  if (id == kNameId && code == NotifyTextChanged) {
    m_confirmedName.clear();
    Status(L"");
  }
  // wParam is the item's index; the bound check ignores clicks that are not on an item.
  if (id == kListId && (code == NotifyClick || code == NotifyDblClick) && wParam < m_entries.size()) {
    // The entry is copied because OpenFolder rebuilds m_entries.
    const Entry entry = m_entries[wParam];
    // A single click on a folder does nothing, and a double click opens it.
    if (code == NotifyDblClick && entry.folder) {
      OpenFolder(JoinPath(m_folder, entry.name));
    } else if (!entry.folder) {
      m_name->SetEditText(entry.name.c_str());
      m_confirmedName.clear();
      Status(L"");
      if (code == NotifyDblClick) Accept();
    }
  }
  return 0;
}

}  // namespace kl::vela
