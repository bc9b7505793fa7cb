// Choosing a file to import or export: the desktop's own file chooser where an
// xdg-desktop-portal runs, the program's own VelaUI file dialog otherwise.
#pragma once

#include <string>

namespace kl {

namespace vela {
class MDialog;
}

struct FileRequest {
  bool save = false;            // export: a new or existing file to write
  std::wstring title;           // in the user's language
  std::wstring patternName;     // "Profile files"
  std::wstring pattern;         // "*.xml"
  std::wstring suggestedName;   // the name a save proposes
};

// [ui] Runs the chooser modally over `owner`. True with the chosen path; false when the user
// cancelled or nothing could be shown.
bool ChooseFile(vela::MDialog& owner, const FileRequest& request, std::wstring& path);

}  // namespace kl
