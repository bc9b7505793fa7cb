/*
 * Keeps VelaUI's process-wide settings in one function-local static: font face and size, an
 * optional font file, the device name and a skin-folder override. It also keeps the set of live
 * MWindow objects. Every accessor holds the struct's mutex while it reads or writes. Windows enter
 * the set through AddWnd when created and leave it through DeleteWnd, and IsWnd consults the set
 * to tell whether a pointer still names a registered window. MessageLoop runs the window system's
 * loop with no stop condition and returns its quit code.
 */
#include "velaui/core/Manager.h"

#include <mutex>

#include "base/Path.h"
#include "platform/Paths.h"
#include "platform/WindowSystem.h"

namespace kl::vela {

namespace {

struct Settings {
  std::mutex lock;
  std::wstring fontName = L"SourceHanSansCN-Regular";
  int fontSize = 14;
  std::wstring deviceName;  // the program names itself
  std::wstring fontFile;
  std::wstring skinFolder;
  std::set<MWindow*> windows;
};

Settings& S() {
  // A function-local static is built on first use, so it is ready for any caller regardless of
  // static-initialisation order between files.
  static Settings settings;
  return settings;
}

}  // namespace

void Manager::SetFontName(const std::wstring& face) {
  std::lock_guard lock(S().lock);
  S().fontName = face;
}

void Manager::SetFont(const std::wstring& face, int size) {
  std::lock_guard lock(S().lock);
  S().fontName = face;
  S().fontSize = size;
}

std::wstring Manager::GetFontName() {
  std::lock_guard lock(S().lock);
  return S().fontName;
}

// Returns the size stored by SetFont, 14 by default.
int Manager::GetFontWidth() {
  std::lock_guard lock(S().lock);
  return S().fontSize;
}

void Manager::SetFontFile(const std::wstring& path) {
  std::lock_guard lock(S().lock);
  S().fontFile = path;
}

std::wstring Manager::GetFontFile() {
  std::lock_guard lock(S().lock);
  return S().fontFile;
}

void Manager::SetDeviceName(const std::wstring& name) {
  std::lock_guard lock(S().lock);
  S().deviceName = name;
}

std::wstring Manager::GetDeviceName() {
  std::lock_guard lock(S().lock);
  return S().deviceName;
}

std::wstring Manager::GetSkinFolder() {
  {
    std::lock_guard lock(S().lock);
    // A copy is returned under the lock; the empty default means no override.
    if (!S().skinFolder.empty()) return S().skinFolder;
  }
  // Computed outside the lock as <module folder>/skins/<theme>.
  return JoinPath(JoinPath(platform::ModuleFolder(), L"skins"), GetTheme());
}

void Manager::SetSkinFolder(const std::wstring& folder) {
  std::lock_guard lock(S().lock);
  S().skinFolder = folder;
}

std::wstring Manager::SkinPath(const std::wstring& file) { return JoinPath(GetSkinFolder(), file); }

void Manager::AddWnd(MWindow* window) {
  std::lock_guard lock(S().lock);
  S().windows.insert(window);
}

void Manager::DeleteWnd(MWindow* window) {
  std::lock_guard lock(S().lock);
  S().windows.erase(window);
}

bool Manager::IsWnd(MWindow* window) {
  std::lock_guard lock(S().lock);
  return S().windows.count(window) != 0;
}

int Manager::MessageLoop() {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  // -1 without a window system.
  if (!ws) return -1;
  // nullptr gives no stop condition, so the loop runs until a quit is posted.
  ws->RunMessageLoop(nullptr);
  return ws->QuitCode();
}

}  // namespace kl::vela
