// Fuzzes the hand-over messages a later start and the running window exchange over the
// instance channel: whatever arrives, decoding either refuses it and leaves nothing behind, or
// accepts exactly one well-formed message within the limits, which encodes back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "base/Encoding.h"

namespace {

constexpr int kMaxExitCode = 255;

void CheckRequest(const std::string& payload) {
  std::vector<std::string> args = {"left over"};
  if (!kl::DecodeCommandRequest(payload, args)) {
    if (!args.empty()) std::abort();
    return;
  }
  if (args.size() > kl::kMaxCommandArguments) std::abort();
  for (const std::string& arg : args)
    if (arg.size() > kl::kMaxCommandText) std::abort();
  // Lengths and count are fixed-width: an accepted request has exactly one encoding.
  if (kl::EncodeCommandRequest(args) != payload) std::abort();
}

void CheckAnswer(const std::string& payload) {
  kl::CommandAnswer answer;
  if (!kl::DecodeCommandAnswer(payload, answer)) return;
  if (answer.code < 0 || answer.code > kMaxExitCode) std::abort();
  // The window passes on what it was given: the answer survives another trip unchanged,
  // except a text cut to the limit by the encoder.
  kl::CommandAnswer again;
  if (!kl::DecodeCommandAnswer(kl::EncodeCommandAnswer(answer), again)) std::abort();
  if (again.code != answer.code) std::abort();
  if (kl::WideToUtf8(answer.out).size() <= kl::kMaxCommandText && again.out != answer.out) std::abort();
  if (kl::WideToUtf8(answer.err).size() <= kl::kMaxCommandText && again.err != answer.err) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string payload(reinterpret_cast<const char*>(data), size);
  CheckRequest(payload);
  CheckAnswer(payload);
  return 0;
}
