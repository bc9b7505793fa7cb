/*
 * Lets the user pick a file to open or save, trying the desktop portal's chooser first and the
 * program's own FileDialog after it. ChooseFile asks the portal only when it runs; any answer
 * other than Unavailable ends there, true only for Chosen, so the own dialog opens just when the
 * portal cannot answer. Both paths update g_lastFolder, the starting folder of the own dialog for
 * the rest of the run. OpenAddress likewise tries the portal before the window system.
 */
#include "app/files/ChooseFile.h"

#include <atomic>
#include <thread>

#include "app/LanguageTexts.h"
#include "base/Encoding.h"
#include "base/Path.h"
#include "platform/FileChooserPortal.h"
#include "platform/WindowSystem.h"
#include "velaui/dialogs/FileDialog.h"

namespace kl {

namespace {

enum : int {
  kTextOpen = 8601,
  kTextSave = 8602,
  kTextCancel = 8603,
  kTextUp = 8604,
  kTextFileName = 8605,
  kTextReplace = 8606,
  kTextNoSuchFile = 8607,
  kTextUnreadableFolder = 8608,
};

constexpr int kDialogWidth = 640;
constexpr int kDialogHeight = 480;

// The folder of the last file chosen (or the last folder the own dialog showed), for the next
// dialog of this run.
std::wstring g_lastFolder;

// Keeps everything before the last slash: "/home/a.txt" gives "/home", while "/a.txt" (slash at 0)
// and "a.txt" (no slash) both give "/".
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos || slash == 0 ? L"/" : path.substr(0, slash);
}

// The portal's chooser on a helper thread while the window thread goes on painting; the
// owner takes no input meanwhile, as under a modal dialog.
platform::PortalAnswer AskPortal(vela::MDialog& owner, const FileRequest& request, std::wstring& path) {
  // The portal takes UTF-8; the chosen path comes back as UTF-8 and is widened only on Chosen.
  platform::PortalFileRequest portal{request.save, WideToUtf8(request.title), WideToUtf8(request.patternName),
                                     WideToUtf8(request.pattern), WideToUtf8(request.suggestedName)};
  platform::WindowSystem* ws = platform::GetWindowSystem();
  std::string chosen;
  platform::PortalAnswer answer = platform::PortalAnswer::Unavailable;
  // Atomic because the helper thread sets it while the window thread's loop condition reads it;
  // answer and chosen are read only after join.
  std::atomic<bool> done{false};
  std::thread asker([&] {
    answer = platform::ChooseFileThroughPortal(portal, chosen);
    done = true;
    // Posted after done is set, so the loop wakes to test its condition again instead of waiting
    // for an unrelated event.
    ws->PostTask([] {});  // wakes the loop below
  });
  const platform::WindowId window = owner.GetSafeHwnd();
  // Disabled only when the owner has a window, and re-enabled below under the same check.
  if (window) ws->EnableWindow(window, false);
  ws->RunMessageLoop([&] { return !done; });
  // The thread captures these locals by reference, so it must end before they go out of scope and
  // before answer is read.
  asker.join();
  // The owner's window may have been destroyed while the loop ran; only a window that still exists
  // is re-enabled.
  if (window && ws->IsWindow(window)) ws->EnableWindow(window, true);
  if (answer == platform::PortalAnswer::Chosen) path = Utf8ToWide(chosen);
  return answer;
}

bool AskOwnDialog(vela::MDialog& owner, const FileRequest& request, std::wstring& path) {
  vela::FileDialogTexts texts{request.title,
                              GetText(kTextSection, request.save ? kTextSave : kTextOpen),
                              GetText(kTextSection, kTextCancel),
                              GetText(kTextSection, kTextUp),
                              GetText(kTextSection, kTextFileName),
                              GetText(kTextSection, kTextReplace),
                              GetText(kTextSection, kTextNoSuchFile),
                              GetText(kTextSection, kTextUnreadableFolder)};
  // Opens in g_lastFolder; a save dialog starts with the suggested name, an open dialog with an
  // empty one.
  vela::FileDialog dialog(request.save, request.pattern, g_lastFolder, request.save ? request.suggestedName : L"", texts);
  // A failed Create returns false like a cancel, and `path` is left untouched.
  if (!dialog.Create(owner.GetSafeHwnd(), L"FileDialog", 0, vela::WS_EX_TOOLWINDOW, CRect(0, 0, kDialogWidth, kDialogHeight))) return false;
  dialog.CenterWindow(&owner);
  const UINT result = dialog.ShowModal();
  // Stored before the result is checked, so even a cancelled dialog moves the next one's starting
  // folder.
  g_lastFolder = dialog.Folder();
  if (result != IDOK) return false;
  path = dialog.ChosenPath();
  return true;
}

}  // namespace

bool ChooseFile(vela::MDialog& owner, const FileRequest& request, std::wstring& path) {
  if (platform::PortalRuns()) {
    const platform::PortalAnswer answer = AskPortal(owner, request, path);
    // The portal reports no folder, so it is derived from the chosen path.
    if (answer == platform::PortalAnswer::Chosen) g_lastFolder = FolderOf(path);
    if (answer != platform::PortalAnswer::Unavailable) return answer == platform::PortalAnswer::Chosen;
  }
  return AskOwnDialog(owner, request, path);
}

bool OpenAddress(const std::wstring& url) {
  // The window system is asked only when the portal call returns false.
  return platform::OpenUriThroughPortal(WideToUtf8(url)) || platform::GetWindowSystem()->OpenUrl(url);
}

}  // namespace kl
