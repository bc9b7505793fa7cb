/*
 * Classifies logged reports by their leading bytes into framings, extracts command codes and
 * replies, and saves or loads a log as one text line per entry. DecodeReport feeds Commands300,
 * and WriteLogFile and ReadLogFile share one field order and lowercase hex, so a written log reads
 * back.
 */
#include "vkb/ReportLog.h"

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace kl::vkb {

namespace {

bool Starts(const std::vector<uint8_t>& b, size_t at, std::initializer_list<uint8_t> head) {
  // Fails, rather than reading past the end, when the buffer is too short for the header at that
  // offset.
  if (b.size() < at + head.size()) return false;
  size_t i = at;
  for (uint8_t h : head)
    if (b[i++] != h) return false;
  return true;
}

DecodedReport Make(Framing framing, const std::vector<uint8_t>& b, size_t codeAt) {
  DecodedReport d;
  d.framing = framing;
  d.code = b[codeAt];
  // The payload is every byte after the code and may be empty.
  d.payload.assign(b.begin() + static_cast<std::ptrdiff_t>(codeAt) + 1, b.end());
  return d;
}

}  // namespace

DecodedReport DecodeReport(const LogEntry& entry) {
  const std::vector<uint8_t>& b = entry.bytes;
  // Outgoing reports need a leading zero byte and at least six bytes, so byte 5 exists for the two
  // four-byte headers.
  if (entry.direction == Direction::Out && b.size() >= 6 && b[0] == 0) {
    if (Starts(b, 1, {0xAA, 0x55, 0xCC, 0x33})) return Make(Framing::Series300, b, 5);
    if (Starts(b, 1, {0xBB, 0xAA, 0x99, 0x88})) return Make(Framing::Receiver200, b, 5);
    // This framing takes its code from byte 1, so the header bytes stay at the front of the
    // payload.
    if (Starts(b, 1, {0xFF, 0xFE, 0xAA, 0xFF})) return Make(Framing::Series100, b, 1);
    // Outgoing reports without a header but with byte 1 in this range are treated as the same
    // framing.
    if (b[1] >= 0x88 && b[1] <= 0x8E) return Make(Framing::Series100, b, 1);
  }
  if (entry.direction == Direction::FeatureSet && b.size() >= 2 && b[0] == 0x07) {
    if (b[1] == 0xFF) return Make(Framing::Feature100, b, 1);
    if (b[1] >= 0xF0 && b[1] <= 0xFB) return Make(Framing::Feature200, b, 1);
    if (b[1] == 0x00 && b.size() == 65) return Make(Framing::Feature200, b, 1);  // 0xF1 block continued
  }
  // The slot-table read of the 200 series opens with an 8-byte report AA 55 CC 0F.
  if (entry.direction == Direction::FeatureSet && Starts(b, 0, {0xAA, 0x55, 0xCC, 0x0F}))
    return Make(Framing::Feature200, b, 3);
  // Unrecognised reports return a value-initialised DecodedReport.
  return {};
}

std::vector<int> Commands300(const std::vector<LogEntry>& log, std::optional<Port> port) {
  std::vector<int> codes;
  for (const LogEntry& entry : log) {
    // Without a port every entry is considered.
    if (port && entry.port != *port) continue;
    const DecodedReport d = DecodeReport(entry);
    if (d.framing == Framing::Series300) codes.push_back(d.code);
  }
  return codes;
}

std::optional<Reply300> DecodeReply300(const std::vector<uint8_t>& b) {
  // The three fields follow the four-byte header, so seven bytes are needed.
  if (!Starts(b, 0, {0xAA, 0x55, 0xCC, 0x33}) || b.size() < 7) return std::nullopt;
  return Reply300{b[4], b[5], b[6]};
}

namespace {
constexpr int kLastDirection = static_cast<int>(Direction::FeatureGet);
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr int kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0x0F;
}  // namespace

bool WriteLogFile(const std::vector<LogEntry>& log, const std::filesystem::path& path) {
  std::filesystem::path part = path;
  // Writing to a sibling .part file and renaming it means a failed write never replaces an
  // existing log with a partial one.
  part += ".part";
  {
    std::ofstream out(part, std::ios::trunc);
    for (const LogEntry& e : log) {
      out << (e.port == Port::Cable ? 0 : 1) << ' ' << e.interfaceNumber << ' ' << static_cast<int>(e.direction) << ' '
          << e.timeMs << ' ';
      // Each byte becomes two lowercase digits, high nibble first: 0xA3 is written as a3.
      for (uint8_t b : e.bytes) out << kHexDigits[b >> kNibbleBits] << kHexDigits[b & kNibbleMask];
      out << '\n';
    }
    out.close();
    // Checked after close so that flushing buffered output counts; a failure removes the partial
    // file.
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(part, path, error);
  // A failed rename removes the .part file.
  if (error) std::filesystem::remove(part, error);
  return !error;
}

std::optional<std::vector<LogEntry>> ReadLogFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<LogEntry> log;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int port = -1, direction = -1;
    LogEntry e;
    std::string hex;
    // A line missing any of the four numeric fields, an empty line included, makes the whole read
    // fail.
    if (!(fields >> port >> e.interfaceNumber >> direction >> e.timeMs)) return std::nullopt;
    fields >> hex;  // an empty report has no digits
    // Port and direction must be in range and the hex even in length; one bad line discards the
    // whole log.
    if ((port != 0 && port != 1) || direction < 0 || direction > kLastDirection || hex.size() % 2 != 0) return std::nullopt;
    e.port = port == 0 ? Port::Cable : Port::Receiver;
    e.direction = static_cast<Direction>(direction);
    for (size_t i = 0; i < hex.size(); i += 2) {
      // Only lowercase digits are found, so uppercase hex fails the read.
      const size_t high = std::string_view(kHexDigits).find(hex[i]), low = std::string_view(kHexDigits).find(hex[i + 1]);
      if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
      e.bytes.push_back(static_cast<uint8_t>(high << kNibbleBits | low));
    }
    log.push_back(std::move(e));
  }
  return log;
}

}  // namespace kl::vkb
