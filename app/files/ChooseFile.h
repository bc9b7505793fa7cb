// Choosing a file to import or export, and opening a web address: the desktop's own file chooser where an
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
// The folder of the last choice is where the next dialog of this run starts.
bool ChooseFile(vela::MDialog& owner, const FileRequest& request, std::wstring& path);

// [ui] Shows a web address: through the desktop portal where one runs, else with the system's
// opener (xdg-open). False when neither could start.
bool OpenAddress(const std::wstring& url);

}  // namespace kl
