// FileDialog: the library's own dialog for choosing a file to open or to save, for systems
// without a desktop file chooser. It shows one folder: its path, an "up" button, the
// sub-folders and the files that match the pattern (folders first, both sorted), and a name
// field. A click on a file puts its name in the field; a double click on a folder opens it, on
// a file accepts it. OK accepts the name in the field: a folder's name opens that folder; for
// an open the file must exist; a save of an existing file asks first (the status line asks,
// a second OK with the same name replaces), and a saved name without the pattern's extension
// gets it.
//
// | id  | control          | id  | control                       |
// |-----|------------------|-----|-------------------------------|
// | 10  | title            | 15  | name field                    |
// | 11  | folder path      | 16  | status line (errors, question)|
// | 12  | up button        | 17  | OK (open / save)              |
// | 13  | folder contents  | 18  | Cancel                        |
// | 14  | name label       |     |                               |
//
// Threads: UI thread only.
#pragma once

#include <string>
#include <vector>

#include "velaui/core/MDialog.h"

namespace kl::vela {

class MEdit;
class MListBox;
class MText;

struct FileDialogTexts {
  std::wstring title;
  std::wstring accept;     // "Open" or "Save"
  std::wstring cancel;
  std::wstring up;
  std::wstring nameLabel;
  std::wstring replaceQuestion;  // the file exists: a second OK replaces it
  std::wstring noSuchFile;
  std::wstring unreadableFolder;
};

// True when `name` matches one of the ';'-separated glob patterns ('*' any run, '?' one
// character; ASCII letters match either case). An empty pattern list matches everything.
bool MatchesPattern(const std::wstring& name, const std::wstring& patterns);

class FileDialog : public MDialog {
 public:
  static constexpr UINT kTitleId = 10;
  static constexpr UINT kFolderId = 11;
  static constexpr UINT kUpId = 12;
  static constexpr UINT kListId = 13;
  static constexpr UINT kNameLabelId = 14;
  static constexpr UINT kNameId = 15;
  static constexpr UINT kStatusId = 16;
  // Not IDOK and IDCANCEL: the list's scroll bars take ids 1 and 2.
  static constexpr UINT kOkId = 17;
  static constexpr UINT kCancelId = 18;

  FileDialog(bool save, std::wstring patterns, std::wstring folder, std::wstring suggestedName, FileDialogTexts texts);

  void InitUI(CRect client) override;
  LRESULT OnMessage(UINT id, UINT code, UINT wParam, LPARAM lParam) override;

  // After ShowModal returned IDOK: the chosen file.
  const std::wstring& ChosenPath() const { return m_chosen; }
  // The folder shown last (the caller remembers it for the next dialog).
  const std::wstring& Folder() const { return m_folder; }

 private:
  struct Entry {
    std::wstring name;
    bool folder = false;
  };
  void OpenFolder(const std::wstring& folder);
  void Accept();
  std::wstring WithExtension(const std::wstring& name) const;
  void Status(const std::wstring& text);

  bool m_save;
  std::wstring m_patterns;
  std::wstring m_folder;
  std::wstring m_suggestedName;
  FileDialogTexts m_texts;
  std::vector<Entry> m_entries;  // in list order
  std::wstring m_confirmedName;  // the existing file the status line asked about
  std::wstring m_chosen;
  MText* m_path = nullptr;
  MListBox* m_list = nullptr;
  MEdit* m_name = nullptr;
  MText* m_status = nullptr;
};

}  // namespace kl::vela
