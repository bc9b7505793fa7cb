/*
 * Builds the fixed-size command and report buffers of each keyboard series and reads the
 * 300-series status reply. Each builder starts from a zeroed array, writes its series header and
 * then hands the parameters to Put, which skips bytes past the array's end, so an over-long list
 * is cut short instead of overrunning. SeriesOf maps device-type ranges to a series, and
 * ParseStatusReply with LinkToMode turns a received report into battery, link and connection mode.
 */
#include "app/device/Protocol.h"

#include <algorithm>

namespace kl {

namespace {

constexpr uint8_t kMagic300[4] = {0xAA, 0x55, 0xCC, 0x33};
constexpr uint8_t kMagicReceiver200[4] = {0xBB, 0xAA, 0x99, 0x88};

// Writes `bytes` from index `at` on and skips any that would land at N or beyond; for a Command (N
// 64) given three bytes at 63, only the first is kept.
template <size_t N>
void Put(std::array<uint8_t, N>& buffer, size_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes)
    if (at < N) buffer[at++] = b;
}

}  // namespace

// Ranges are tested in ascending order, so 0 and negative types also give S100; 200 gives S100,
// 201 gives S200, 400 gives None.
Series SeriesOf(int deviceType) {
  if (deviceType <= 200) return Series::S100;
  if (deviceType <= 299) return Series::S200;
  if (deviceType <= 399) return Series::S300;
  return Series::None;
}

// A Command holds no report ID, so index 0 here is wire byte 1: the code at index 4 is wire byte
// 5.
Command MakeCommand300(uint8_t code, std::initializer_list<uint8_t> params) {
  Command c{};
  std::copy(std::begin(kMagic300), std::end(kMagic300), c.begin());
  c[4] = code;
  Put(c, 5, params);
  return c;
}

Command MakeReceiverCommand200(uint8_t subCode, std::initializer_list<uint8_t> params) {
  Command c{};
  std::copy(std::begin(kMagicReceiver200), std::end(kMagicReceiver200), c.begin());
  c[4] = subCode;
  Put(c, 5, params);
  return c;
}

Report MakeFeature200(uint8_t code, std::initializer_list<uint8_t> params) {
  Report r{};
  r[0] = 0x07;
  r[1] = code;
  Put(r, 2, params);
  return r;
}

// Index 0 stays 0 as the report ID.
Report MakeReport100(uint8_t code, std::initializer_list<uint8_t> params) {
  Report r{};
  r[1] = code;
  Put(r, 2, params);
  return r;
}

Report MakeReset100() {
  Report r{};
  Put(r, 1, {0xFF, 0xFE, 0xAA, 0xFF});
  return r;
}

bool HasMagic300(const uint8_t* data, size_t length) {
  return data && length >= 4 && std::equal(std::begin(kMagic300), std::end(kMagic300), data);
}

std::optional<StatusReply> ParseStatusReply(const uint8_t* data, size_t length) {
  constexpr size_t kStatusLength = 7;       // magic, code, battery, link
  constexpr uint8_t kFrameStartCode = 0x09;  // its reply carries no status
  // HasMagic300 ensures four bytes and the length test ensures seven before data[4] to data[6] are
  // read; || stops at the first failing test.
  if (!HasMagic300(data, length) || length < kStatusLength || data[4] == kFrameStartCode) return std::nullopt;
  return StatusReply{data[5], data[6]};
}

// Link 0 keeps the current mode, e.g. LinkToMode(0, 2) returns 2.
int LinkToMode(int link, int current) {
  if (link == 3) return 0;
  if (link == 1) return 2;
  return current;
}

}  // namespace kl
