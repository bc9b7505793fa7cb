// packgen: writes the packaging files that depend on the keyboards config.xml lists, so that
// a keyboard added there is served without editing anything by hand:
//
//   packgen <data folder> <metainfo template> <output folder>
//
//   <out>/70-keyloft.rules                      udev: the logged-in user may open the keyboards'
//                                               HID interfaces (TAG+="uaccess")
//   <out>/example.keyloft.Keyloft.metainfo.xml  AppStream: the template with one <modalias> per
//                                               USB identity in place of @MODALIASES@
//
// uaccess is turned into an ACL by 73-seat-late.rules: the rules file must sort before it.
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "app/config/Configuration.h"
#include "base/Encoding.h"
#include "platform/Files.h"

namespace {

using UsbIds = std::set<std::pair<int, int>>;

// Every vendor and product id of the configured connection modes, once each.
UsbIds ConfiguredIds(const kl::Configuration& config) {
  UsbIds ids;
  for (const kl::DeviceEntry& mode : config.modes)
    if (mode.vendorId > 0 && mode.productId > 0) ids.insert({mode.vendorId, mode.productId});
  return ids;
}

std::string Hex4(int value, bool upper) {
  char text[8];
  std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value & 0xFFFF);
  return text;
}

std::string UdevRules(const UsbIds& ids) {
  // udev compares sysfs attributes as text: idVendor and idProduct are lower-case hex there.
  std::string rules =
      "# Keyloft: lets the user at the seat open the keyboards' HID interfaces without root.\n"
      "# Generated from config.xml by tools/packgen; do not edit.\n";
  for (const auto& [vendor, product] : ids)
    rules += "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"" + Hex4(vendor, false) + "\", ATTRS{idProduct}==\"" +
             Hex4(product, false) + "\", TAG+=\"uaccess\"\n";
  return rules;
}

std::string Modaliases(const UsbIds& ids) {
  std::string lines;
  for (const auto& [vendor, product] : ids)
    lines += "    <modalias>usb:v" + Hex4(vendor, true) + "p" + Hex4(product, true) + "d*</modalias>\n";
  return lines;
}

bool Write(const std::wstring& path, const std::string& text) {
  const kl::platform::FileError error = kl::platform::WriteFileAtomic(path, text);
  if (error == kl::platform::FileError::None) return true;
  std::fprintf(stderr, "packgen: cannot write %s: %s\n", kl::WideToUtf8(path).c_str(),
               kl::platform::FileErrorText(error));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: packgen <data folder> <metainfo template> <output folder>\n");
    return 2;
  }
  const std::wstring dataFolder = kl::Utf8ToWide(argv[1]);
  const std::wstring out = kl::Utf8ToWide(argv[3]);
  kl::Configuration config;
  if (!kl::LoadConfiguration(dataFolder, config)) {
    std::fprintf(stderr, "packgen: cannot read config.xml in %s\n", argv[1]);
    return 1;
  }
  const UsbIds ids = ConfiguredIds(config);
  if (ids.empty()) {
    std::fprintf(stderr, "packgen: config.xml lists no keyboard\n");
    return 1;
  }
  std::string metainfo;
  const kl::platform::FileError read = kl::platform::ReadWholeFile(kl::Utf8ToWide(argv[2]), metainfo);
  const size_t at = metainfo.find("@MODALIASES@\n");
  if (read != kl::platform::FileError::None || at == std::string::npos) {
    std::fprintf(stderr, "packgen: cannot read the metainfo template %s\n", argv[2]);
    return 1;
  }
  metainfo.replace(at, std::string("@MODALIASES@\n").size(), Modaliases(ids));
  const bool ok = Write(out + L"/70-keyloft.rules", UdevRules(ids)) &&
                  Write(out + L"/example.keyloft.Keyloft.metainfo.xml", metainfo);
  return ok ? 0 : 1;
}
