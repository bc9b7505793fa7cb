// Capture of the sound the computer plays: the default output's monitor, recorded as 32-bit
// float frames at the output's own rate and channel count, in small fragments (about 10 ms).
//
// The Linux implementation talks to the PulseAudio server (or PipeWire's PulseAudio server)
// through the asynchronous API on a thread of its own. It follows the default output: when the
// user picks another output, capture reopens on the new one's monitor. With no sound server,
// or when the server goes away or the stream fails, it says nothing and tries again every
// second; the program's music lighting simply shows its background until sound comes.
//
// Threads: Start and Stop from one controlling thread (never from the sink). The sink runs on
// the capture thread. The queries are safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace kl::platform {

class AudioCapture {
 public:
  // `frames` interleaved frames of `channels` floats each. Called on the capture thread; it
  // must not block for long (the server drops what is not read in time).
  using Sink = std::function<void(const float* data, size_t frames, int channels)>;

  virtual ~AudioCapture() = default;
  // Starts the capture thread (the first connection attempt runs on it). False only when the
  // thread could not be made; a missing server is not a failure. Once per object.
  virtual bool Start(Sink sink) = 0;
  // Ends capture and the thread; the sink is not called after it returns. Idempotent.
  virtual void Stop() = 0;
  // True while a stream delivers frames.
  virtual bool IsCapturing() const = 0;
  // The output whose monitor is recorded now (empty when none), and its format.
  virtual std::string OutputName() const = 0;
  virtual int Rate() const = 0;
  virtual int Channels() const = 0;
};

// The PulseAudio capture. `applicationName` is what the sound server lists the program as.
std::unique_ptr<AudioCapture> CreateAudioCapture(const std::string& applicationName);

}  // namespace kl::platform
