// A scratch folder of one fuzzing process under /tmp, removed when the process ends, and the
// one way a target puts its input there as a file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kl::fuzz {

struct FuzzFolder {
  explicit FuzzFolder(const std::string& target)
      : path("/tmp/keyloft-" + target + "-fuzz-" + std::to_string(::getpid())) {
    std::filesystem::create_directories(path);
  }
  ~FuzzFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  // Writes the input as `name` inside the folder; false when it could not be written whole.
  bool Write(const std::string& name, const uint8_t* data, size_t size) const {
    FILE* f = std::fopen((path + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && whole;
  }
  std::string path;
};

}  // namespace kl::fuzz
