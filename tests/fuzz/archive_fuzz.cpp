// Fuzzes the update package extraction end to end: the bytes are written as a package file and
// unpacked into a scratch target folder. A hostile archive must never crash the program, and
// whatever it holds may land only inside the target: after every run the scratch folder holds
// nothing but the package and the target, and the target holds no symbolic link and no
// staging folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/updates/PackageExtractor.h"
#include "base/Encoding.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  Scratch() : folder("/tmp/keyloft-archive-fuzz-" + std::to_string(::getpid())) {}
  ~Scratch() {
    std::error_code error;
    fs::remove_all(folder, error);
  }
  fs::path folder;
};

// Small limits keep every run quick; the rules are the same as with the real ones.
kl::ExtractLimits FuzzLimits() {
  kl::ExtractLimits limits;
  limits.maxTotalBytes = 8u << 20;
  limits.ratioFloorBytes = 64u << 10;
  return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  const fs::path package = scratch.folder / "package.zip";
  const fs::path target = scratch.folder / "target";
  std::error_code error;
  fs::remove_all(scratch.folder, error);
  fs::create_directories(target);
  {
    std::ofstream out(package, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  const kl::ExtractResult result =
      kl::ExtractPackage(kl::Utf8ToWide(package.string()), kl::Utf8ToWide(target.string()), [] { return false; }, FuzzLimits());
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.folder))
    if (entry.path() != package && entry.path() != target) std::abort();
  for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink()) std::abort();
    if (it->path().filename() == ".staging") std::abort();
  }
  // A refused archive writes nothing at all.
  if (result != kl::ExtractResult::Ok && !fs::is_empty(target)) std::abort();
  return 0;
}
