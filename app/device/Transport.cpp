// The report transport of HidDeviceSet: each operation holds the set's lock from its first
// write to the read of its reply.
#include <algorithm>

#include "app/device/HidDeviceSet.h"

namespace kl {

namespace {

constexpr int kFeaturePauseMs = 16;
constexpr int kRetryPauseMs = 10;
constexpr int kWriteCommandRetryPauseMs = 32;
constexpr int kReplyWaitMs = 100;
constexpr int kReplyTimeoutMs = 500;
constexpr int kShortReadTimeoutMs = 10;

Report CommandReport(const Command& command) {
  Report report{};
  std::copy(command.begin(), command.end(), report.begin() + 1);
  return report;
}

}  // namespace

// A keyboard may send reports of its own between a command and its reply; only a report with
// the magic can be the reply, so the others are read past until the time-out ends. A flood of
// them makes the exchange fail at its time-out, never take one of them as the reply.
int HidDeviceSet::ReadReply(IHidDevice& device, Report& reply, int timeoutMs) {
  const int64_t end = m_clock.NowMs() + timeoutMs;
  for (;;) {
    const int64_t left = std::max<int64_t>(end - m_clock.NowMs(), 0);
    const int read = device.Read(reply.data(), reply.size(), static_cast<int>(left));
    if (read > 0 && HasMagic300(reply.data(), static_cast<size_t>(read))) return read;
    if (read <= 0 || left == 0) return 0;
  }
}

// Hands back the reply's first 64 bytes: it must never overrun the command it replaces.
bool HidDeviceSet::ReadInto(IHidDevice& device, Command& command, int timeoutMs) {
  Report reply{};
  if (ReadReply(device, reply, timeoutMs) == 0) return false;
  std::copy_n(reply.begin(), command.size(), command.begin());
  return true;
}

int HidDeviceSet::WriteWithRetry(IHidDevice& device, const uint8_t* report, int retryMs) {
  int written = device.Write(report, sizeof(Report));
  if (written < 1) {
    m_clock.SleepMs(retryMs);
    written = device.Write(report, sizeof(Report));
  }
  return std::max(written, 0);
}

bool HidDeviceSet::SendFeatureReport(const Report& report) {
  std::lock_guard guard(m_lock);
  IHidDevice* device = m_opened ? WriteHandleLocked() : nullptr;
  if (!device) return false;
  m_clock.SleepMs(kFeaturePauseMs);
  return device->SendFeatureReport(report.data(), report.size()) > 0;
}

bool HidDeviceSet::ExchangeShortFeature(const ShortFeature& request, ShortFeatureResult& result) {
  std::lock_guard guard(m_lock);
  IHidDevice* device = m_opened ? WriteHandleLocked() : nullptr;
  if (!device) return false;
  bool complete = device->SendFeatureReport(request.data(), request.size()) > 0;
  for (size_t pass = 0; pass < 4; ++pass) {
    ShortFeature scratch{0x07, 0xFB, 0x01};
    m_clock.SleepMs(kFeaturePauseMs);
    if (device->GetFeatureReport(scratch.data(), scratch.size()) > 0)
      std::copy_n(scratch.begin() + 1, 7, result.begin() + static_cast<std::ptrdiff_t>(7 * pass));
    else
      complete = false;
  }
  return complete;
}

bool HidDeviceSet::WriteRawReport(const Report& report) {
  std::lock_guard guard(m_lock);
  IHidDevice* device = m_opened ? WriteHandleLocked() : nullptr;
  if (!device) return false;
  return WriteWithRetry(*device, report.data(), kRetryPauseMs) > 0;
}

bool HidDeviceSet::WriteCommand(const Command& command) {
  std::lock_guard guard(m_lock);
  IHidDevice* device = m_opened ? WriteHandleLocked() : nullptr;
  if (!device) return false;
  const Report report = CommandReport(command);
  return WriteWithRetry(*device, report.data(), kWriteCommandRetryPauseMs) > 0;
}

bool HidDeviceSet::SendCommand(Command& command, bool waitForReply) {
  std::lock_guard guard(m_lock);
  const ExchangeResult result = SendLocked(command, waitForReply);
  return result == ExchangeResult::Replied || (!waitForReply && result == ExchangeResult::NoReply);
}

ExchangeResult HidDeviceSet::ExchangeCommand(Command& command) {
  std::lock_guard guard(m_lock);
  return SendLocked(command, true);
}

// Without `waitForReply` a write that went out counts as NoReply.
ExchangeResult HidDeviceSet::SendLocked(Command& command, bool waitForReply) {
  IHidDevice* device = m_opened ? WriteHandleLocked() : nullptr;
  if (!device) return ExchangeResult::NoKeyboard;
  const Report report = CommandReport(command);
  if (WriteWithRetry(*device, report.data(), kRetryPauseMs) < 1) return ExchangeResult::WriteFailed;
  if (!waitForReply) return ExchangeResult::NoReply;
  m_clock.SleepMs(kReplyWaitMs);
  return ReadInto(*device, command, kReplyTimeoutMs) ? ExchangeResult::Replied : ExchangeResult::NoReply;
}

bool HidDeviceSet::QueryCommand(Command& command) {
  std::lock_guard guard(m_lock);
  IHidDevice* device = m_opened ? WriteHandleLocked() : nullptr;
  if (!device) return false;
  const Report report = CommandReport(command);
  WriteWithRetry(*device, report.data(), kRetryPauseMs);  // the read is tried either way
  return ReadInto(*device, command, kShortReadTimeoutMs);
}

bool HidDeviceSet::PollReply(Report& buffer, int timeoutMs) {
  std::lock_guard guard(m_lock);
  if (!m_opened) return false;
  if (IHidDevice* device = WriteHandleLocked())
    return device->Read(buffer.data(), buffer.size(), timeoutMs) > 0;
  // No keyboard to write to: listen on every listed interface; a status report tells whether
  // a keyboard has appeared behind it.
  for (Entry& entry : m_interfaces) {
    const int read = entry.handle->Read(buffer.data(), buffer.size(), timeoutMs);
    if (read <= 0) continue;
    if (const auto status = ParseStatusReply(buffer.data(), static_cast<size_t>(read)))
      entry.info.online = status->link != 0 ? 1 : 0;
    return true;
  }
  return false;
}

}  // namespace kl
