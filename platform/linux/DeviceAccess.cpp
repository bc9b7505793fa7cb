/*
 * Works out where a udev rules file named `rulesName` lives and which shell command makes it take
 * effect. The system rule folders are searched in order, and a hit means the rules are installed
 * and only the reload and trigger are needed. Otherwise a copy beside the module, or one in a
 * packaging folder under the module folder's parent, is chosen, and the command first copies it
 * into /etc/udev/rules.d.
 */
#include "platform/DeviceAccess.h"

#include <filesystem>
#include <system_error>

#include "base/Encoding.h"
#include "base/Path.h"
#include "platform/Paths.h"

namespace kl::platform {

namespace {

constexpr const wchar_t* kRuleFolders[] = {L"/etc/udev/rules.d", L"/usr/lib/udev/rules.d", L"/lib/udev/rules.d"};
// udev looks again at the keyboards that are plugged in, so that nobody has to re-plug.
constexpr const wchar_t* kApply = L"sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";

bool Exists(const std::wstring& path) {
  std::error_code error;
  // The error_code overload makes a failed check return false instead of throwing.
  return std::filesystem::is_regular_file(WideToUtf8(path), error);
}

}  // namespace

DeviceAccessFix FindDeviceAccessFix(const std::wstring& rulesName) {
  DeviceAccessFix fix;
  for (const wchar_t* folder : kRuleFolders) {
    const std::wstring path = JoinPath(folder, rulesName);
    if (!Exists(path)) continue;
    fix.rulesFile = path;
    fix.installed = true;
    fix.command = kApply;
    return fix;
  }
  const std::wstring beside = JoinPath(ModuleFolder(), rulesName);
  const std::filesystem::path moduleParent = std::filesystem::path(WideToUtf8(ModuleFolder())).parent_path();
  const std::wstring buildTree = JoinPath(Utf8ToWide((moduleParent / "packaging").string()), rulesName);
  // The copy beside the module wins; the packaging path is taken only when it exists and the
  // beside copy does not, so with neither present the command names the beside path.
  fix.rulesFile = Exists(beside) || !Exists(buildTree) ? beside : buildTree;
  fix.command = L"sudo install -m 0644 '" + fix.rulesFile + L"' /etc/udev/rules.d/ && " + kApply;
  return fix;
}

}  // namespace kl::platform
