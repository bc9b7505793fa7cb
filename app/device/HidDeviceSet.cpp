/*
 * Keeps the open HID interfaces of the configured keyboards, found through a backend. OpenAll
 * enumerates, keeps vendor collections that match a mode filter, opens them, records refusals,
 * sets interface 3 apart and probes the rest for an answering keyboard. Later queries pick among
 * the entries by selected device type and mode. The write interface is picked lazily, cable before
 * receiver, and kept until OpenAll, CloseAll or SelectDeviceType clears it. One mutex guards the
 * set, and filters must be added before any thread uses it.
 */
#include "app/device/HidDeviceSet.h"

#include <algorithm>

#include "base/Encoding.h"

namespace kl {

namespace {

// What the keyboard needs before its reply to the probe can be read.
constexpr int kProbeReplyWaitMs = 10;
constexpr int kProbeReadTimeoutMs = 10;
constexpr int kAuxiliaryInterfaceNumber = 3;  // "&MI_03" in a Windows interface path

// Other collections of a matching device are skipped, so only these two vendor usage pairs are
// ever opened.
bool IsVendorCollection(const HidDeviceInfo& info) {
  return (info.usagePage == 0xFF02 && info.usage == 2) || (info.usagePage == 0xFF01 && info.usage == 1);
}

}  // namespace

HidDeviceSet::HidDeviceSet(IHidBackend& backend, const Clock& clock) : m_backend(backend), m_clock(clock) {}

HidDeviceSet::~HidDeviceSet() { CloseAll(); }

void HidDeviceSet::OpenAll() {
  std::lock_guard guard(m_lock);
  // Every call starts over: earlier handles are closed and the refusal and candidate lists are
  // emptied.
  CloseAllLocked();
  for (const HidDeviceInfo& info : m_backend.Enumerate()) {
    if (!IsCandidate(info)) continue;
    // The path is kept even when opening fails, so InterfacesChanged compares against every
    // candidate, not only the opened ones.
    m_candidatePaths.push_back(info.path);
    HidOpenResult opened = m_backend.Open(info.path);
    // One pair is added per refused interface, so a device with two refused collections appears
    // twice.
    if (opened.error == HidOpenError::AccessDenied) m_denied.emplace_back(info.vendorId, info.productId);
    std::unique_ptr<IHidDevice> device = std::move(opened.device);
    if (!device) continue;
    // Interface 3 stays open but outside the list, so it is never probed, listed or written to.
    if (info.interfaceNumber == kAuxiliaryInterfaceNumber) {
      m_auxiliaryInterface = std::move(device);
      continue;
    }
    Entry entry;
    // The index is the entry's position in the list, which FindOnlineInterface and FindLocked also
    // return.
    entry.info.index = static_cast<int>(m_interfaces.size());
    entry.info.vendorId = info.vendorId;
    entry.info.productId = info.productId;
    entry.info.path = info.path.substr(0, 1024);
    entry.info.releaseNumber = info.releaseNumber;
    entry.info.deviceType = LookupDeviceType(info.vendorId, info.productId);
    entry.info.mode = LookupMode(info.vendorId, info.productId);
    // Online reflects the probe made at opening time; KeyboardAppeared can raise it later.
    entry.info.online = Probe(*device) ? 1 : 0;
    entry.handle = std::move(device);
    m_interfaces.push_back(std::move(entry));
  }
  // Sorted so that InterfacesChanged can compare it with a fresh enumeration whatever order the
  // backend returns.
  std::sort(m_candidatePaths.begin(), m_candidatePaths.end());
  m_opened = true;
  m_selectedDeviceType = 0;
  m_writeInterface = -1;
}

bool HidDeviceSet::IsCandidate(const HidDeviceInfo& info) const {
  // String descriptors are never read, so every interface has an empty product string.
  return IsKnownInterface(info.vendorId, info.productId, std::wstring()) && IsVendorCollection(info);
}

bool HidDeviceSet::InterfacesChanged() const {
  std::vector<std::string> now;
  for (const HidDeviceInfo& info : m_backend.Enumerate())
    if (IsCandidate(info)) now.push_back(info.path);
  std::sort(now.begin(), now.end());
  // Enumeration runs without the lock; only the comparison with the stored paths holds it.
  std::lock_guard guard(m_lock);
  return now != m_candidatePaths;
}

bool HidDeviceSet::KeyboardAppeared() {
  std::lock_guard guard(m_lock);
  if (!m_opened) return false;
  bool appeared = false;
  for (Entry& entry : m_interfaces) {
    // Only offline entries are probed again; nothing here sets an online entry back to offline.
    if (entry.info.online == 1 || !Probe(*entry.handle)) continue;
    entry.info.online = 1;
    appeared = true;
  }
  return appeared;
}

// Online means a keyboard answered the status query with a non-zero link. Only a status
// reply counts: a stray or garbled report is not an answer.
bool HidDeviceSet::Probe(IHidDevice& device) {
  Report report{};
  const Command query = MakeCommand300(0x0E);
  // The command starts at byte 1 of the report; byte 0 stays zero.
  std::copy(query.begin(), query.end(), report.begin() + 1);
  // Writing fewer than 2 bytes counts as no keyboard.
  if (device.Write(report.data(), report.size()) < 2) return false;
  m_clock.SleepMs(kProbeReplyWaitMs);
  Report reply{};
  const int read = ReadReply(device, reply, kProbeReadTimeoutMs);
  if (read == 0) return false;
  const auto status = ParseStatusReply(reply.data(), static_cast<size_t>(read));
  return status && status->link != 0;
}

void HidDeviceSet::CloseAll() {
  std::lock_guard guard(m_lock);
  CloseAllLocked();
}

void HidDeviceSet::CloseAllLocked() {
  m_opened = false;
  // Each handle is closed when its owning entry is destroyed.
  m_interfaces.clear();  // each handle closes with its record
  m_denied.clear();
  m_candidatePaths.clear();
  m_auxiliaryInterface.reset();
  m_writeInterface = -1;
}

std::vector<std::pair<uint16_t, uint16_t>> HidDeviceSet::DeniedInterfaces() const {
  std::lock_guard guard(m_lock);
  return m_denied;
}

bool HidDeviceSet::IsOpened() const {
  std::lock_guard guard(m_lock);
  return m_opened;
}

void HidDeviceSet::AddModeFilter(const ModeFilter& filter) {
  std::lock_guard guard(m_lock);
  m_modeFilters.push_back(filter);
}

// The filters are only appended while config.xml is read, before any thread uses the set;
// the look-ups below are also called from inside OpenAll with the lock held.
bool HidDeviceSet::IsKnownInterface(int vendorId, int productId, const std::wstring& productString) const {
  // A named filter matches only an equal product string; IsCandidate passes an empty one, so named
  // filters never admit an interface there.
  for (const ModeFilter& f : m_modeFilters)
    if (f.vendorId == vendorId && f.productId == productId && (f.name.empty() || f.name == productString))
      return true;
  return false;
}

int HidDeviceSet::LookupDeviceType(int vendorId, int productId) const {
  // The first filter with the same identity decides; 0 when none matches, as in LookupMode.
  for (const ModeFilter& f : m_modeFilters)
    if (f.vendorId == vendorId && f.productId == productId) return f.deviceType;
  return 0;
}

int HidDeviceSet::LookupMode(int vendorId, int productId) const {
  for (const ModeFilter& f : m_modeFilters)
    if (f.vendorId == vendorId && f.productId == productId) return f.mode;
  return 0;
}

bool HidDeviceSet::ListInterfaces(std::vector<DeviceInterface>& out) const {
  std::lock_guard guard(m_lock);
  // An empty set gives false; otherwise true even when the selection lists nothing, and `out` is
  // appended to, not cleared.
  if (m_interfaces.empty()) return false;
  for (const Entry& e : m_interfaces)
    if (Matches(e)) out.push_back(e.info);
  return true;
}

// Ignores the selected device type and returns an index into the full list.
int HidDeviceSet::FindOnlineInterface(int vendorId, int productId, const std::wstring& productName, int mode) const {
  std::lock_guard guard(m_lock);
  for (size_t i = 0; i < m_interfaces.size(); ++i) {
    const DeviceInterface& d = m_interfaces[i].info;
    if (d.vendorId == vendorId && d.productId == productId && d.mode == mode && d.online == 1 &&
        (productName.empty() || d.productString == productName))
      return static_cast<int>(i);
  }
  return -1;
}

void HidDeviceSet::SelectDeviceType(int deviceType) {
  std::lock_guard guard(m_lock);
  m_selectedDeviceType = deviceType;
  // A new selection forgets the write interface, so the next write picks again among that type's
  // interfaces.
  m_writeInterface = -1;
}

int HidDeviceSet::SelectedDeviceType() const {
  std::lock_guard guard(m_lock);
  return m_selectedDeviceType;
}

bool HidDeviceSet::Matches(const Entry& entry) const {
  // Selection 0 lists every interface here, while FindLocked compares the type exactly.
  return m_selectedDeviceType == 0 || entry.info.deviceType == m_selectedDeviceType;
}

int HidDeviceSet::FindLocked(int mode, bool needOnline) const {
  for (size_t i = 0; i < m_interfaces.size(); ++i) {
    const DeviceInterface& d = m_interfaces[i].info;
    if (d.deviceType == m_selectedDeviceType && d.mode == mode && (!needOnline || d.online == 1))
      return static_cast<int>(i);
  }
  return -1;
}

IHidDevice* HidDeviceSet::WriteHandleLocked() {
  if (m_writeInterface < 0) {
    // Mode 0 is tried before mode 2 and mode 1 is never written to; with a cable entry at 1 and a
    // receiver at 0, both online, index 1 is chosen.
    m_writeInterface = FindLocked(0, true);
    if (m_writeInterface < 0) m_writeInterface = FindLocked(2, true);
  }
  // No online interface of the selected type gives a null handle and leaves -1 to be searched
  // again next time.
  return m_writeInterface < 0 ? nullptr : m_interfaces[static_cast<size_t>(m_writeInterface)].handle.get();
}

int HidDeviceSet::GetWriteInterface() {
  std::lock_guard guard(m_lock);
  WriteHandleLocked();
  return m_writeInterface;
}

int HidDeviceSet::GetConnectionMode() const {
  std::lock_guard guard(m_lock);
  // Cable before receiver, as for the write interface; -1 when no interface of the selected type
  // is online.
  if (FindLocked(0, true) >= 0) return 0;
  if (FindLocked(2, true) >= 0) return 2;
  return -1;
}

bool HidDeviceSet::GetFirmwareRelease(int& release) const {
  std::lock_guard guard(m_lock);
  // The first interface of the selected type in mode order 0, 1, 2 gives the release, whether it
  // answered or not.
  for (int mode : {0, 1, 2}) {
    const int i = FindLocked(mode, false);
    if (i >= 0) {
      release = m_interfaces[static_cast<size_t>(i)].info.releaseNumber;
      return true;
    }
  }
  return false;
}

bool HidDeviceSet::GetReceiverRelease(int& release) const {
  std::lock_guard guard(m_lock);
  // The receiver's release is found only through a mode-2 interface, online or not.
  const int i = FindLocked(2, false);
  if (i < 0) return false;
  release = m_interfaces[static_cast<size_t>(i)].info.releaseNumber;
  return true;
}

}  // namespace kl
