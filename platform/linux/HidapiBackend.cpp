/*
 * Puts the hidapi library behind the platform's HID interfaces. A backend initialises the library
 * for its lifetime, lists the HID interfaces and opens one by path into a device object. Each
 * device owns its hidapi handle and closes it on destruction. Any device call that returns a
 * negative result keeps the library's error text, so ErrorText reports the latest failure. When
 * hid_init fails, the backend still exists: Enumerate returns an empty list and Open reports
 * Failed.
 */
#include "platform/HidapiBackend.h"

#include <errno.h>
#include <hidapi.h>
#include <unistd.h>

namespace kl::platform {

namespace {

class HidapiDevice : public IHidDevice {
 public:
  explicit HidapiDevice(hid_device* device) : m_device(device) {}
  // Copying is deleted below, so the handle taken at construction is closed by one object only.
  ~HidapiDevice() override { hid_close(m_device); }
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  int Write(const uint8_t* data, size_t length) override { return Note(hid_write(m_device, data, length)); }
  int Read(uint8_t* data, size_t length, int timeoutMs) override {
    return Note(hid_read_timeout(m_device, data, length, timeoutMs));
  }
  int SendFeatureReport(const uint8_t* data, size_t length) override {
    return Note(hid_send_feature_report(m_device, data, length));
  }
  int GetFeatureReport(uint8_t* data, size_t length) override {
    return Note(hid_get_feature_report(m_device, data, length));
  }
  std::wstring ErrorText() const override { return m_error; }

 private:
  // Keeps the library's text of a failure, cut at the first line break.
  int Note(int result) {
    // Successful calls leave the previous text in place, so ErrorText keeps describing the last
    // failure.
    if (result < 0) {
      const wchar_t* text = hid_error(m_device);
      m_error = text ? text : L"HID error";
      // With no line break, find_first_of gives npos and substr(0, npos) keeps the whole text.
      m_error = m_error.substr(0, m_error.find_first_of(L"\r\n"));
    }
    return result;
  }

  hid_device* m_device;
  std::wstring m_error;
};

class HidapiBackend : public IHidBackend {
 public:
  HidapiBackend() : m_initialised(hid_init() == 0) {}
  ~HidapiBackend() override {
    // hid_exit is paired only with a hid_init that succeeded.
    if (m_initialised) hid_exit();
  }
  HidapiBackend(const HidapiBackend&) = delete;
  HidapiBackend& operator=(const HidapiBackend&) = delete;

  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> list;
    if (!m_initialised) return list;
    // Zero vendor and product ids ask for every device. Each field is copied out before the list
    // is freed below.
    hid_device_info* all = hid_enumerate(0, 0);
    for (const hid_device_info* d = all; d; d = d->next) {
      HidDeviceInfo info;
      // A missing path becomes an empty string, because a std::string cannot be built from a null
      // pointer.
      info.path = d->path ? d->path : "";
      info.vendorId = d->vendor_id;
      info.productId = d->product_id;
      info.releaseNumber = d->release_number;
      info.interfaceNumber = d->interface_number;
      info.usagePage = d->usage_page;
      info.usage = d->usage;
      list.push_back(std::move(info));
    }
    hid_free_enumeration(all);
    return list;
  }

  HidOpenResult Open(const std::string& path) override {
    if (!m_initialised) return {nullptr, HidOpenError::Failed};
    if (hid_device* device = hid_open_path(path.c_str())) return {std::make_unique<HidapiDevice>(device), HidOpenError::None};
    // hidapi keeps only a text; the node itself tells whether permission was the reason (no
    // udev rule gave this user access to the hidraw node).
    const bool denied = access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
    return {nullptr, denied ? HidOpenError::AccessDenied : HidOpenError::Failed};
  }

 private:
  bool m_initialised;
};

}  // namespace

std::unique_ptr<IHidBackend> CreateHidapiBackend() { return std::make_unique<HidapiBackend>(); }

}  // namespace kl::platform
