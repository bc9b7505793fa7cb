// Fuzzes the keyboard's replies as the program reads them: whatever a report holds, the status
// is taken only from a 300-series report long enough to carry it, and then exactly from its
// battery and link bytes; a link state changes the connection mode only for cable or receiver.
#include <cstdint>
#include <cstdlib>

#include "app/device/Protocol.h"

namespace {

constexpr size_t kBatteryAt = 5;
constexpr size_t kLinkAt = 6;
constexpr int kCableMode = 0;
constexpr int kReceiverMode = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto status = kl::ParseStatusReply(data, size);
  if (!status) return 0;
  if (!kl::HasMagic300(data, size) || size <= kLinkAt) std::abort();
  if (status->battery != data[kBatteryAt] || status->link != data[kLinkAt]) std::abort();
  for (int current : {kCableMode, kReceiverMode, -1}) {
    const int mode = kl::LinkToMode(status->link, current);
    if (mode != kCableMode && mode != kReceiverMode && mode != current) std::abort();
  }
  return 0;
}
