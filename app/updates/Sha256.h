// SHA-256 of a file, for checking a downloaded package against the digest the update server
// publishes beside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kl {

class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  // The digest as 64 lower-case hex digits. Ends this hash: call once.
  std::string FinishHex();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> m_state;
  std::array<uint8_t, 64> m_buffer{};
  size_t m_buffered = 0;
  uint64_t m_length = 0;  // bytes
};

// The hex digest of the file at `path` in `hex`; false when the file cannot be read.
bool Sha256OfFile(const std::wstring& path, std::string& hex);

}  // namespace kl
