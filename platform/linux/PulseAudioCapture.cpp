// PulseAudio capture of the default output's monitor (see AudioCapture.h).
//
// Everything below runs on the threaded main loop's thread, in its callbacks, except Start and
// Stop, which take the loop's lock. The chain of a connection:
//
//   context READY -> subscribe to server changes -> server info (default sink name)
//     -> sink info (rate, channels, monitor source) -> record stream on the monitor
//   server change event -> server info again; a new default sink reopens the stream
//   context failed / stream failed -> retry timer (1 s) -> connect or reopen
#include <pulse/pulseaudio.h>

#include <atomic>
#include <mutex>

#include "platform/AudioCapture.h"

namespace kl::platform {

namespace {

// Asks the server for about 10 ms of audio per fragment, which sets how often OnRead is called.
constexpr pa_usec_t kFragmentUsec = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRetryUsec = PA_USEC_PER_SEC;

class PulseAudioCapture : public AudioCapture {
 public:
  explicit PulseAudioCapture(std::string name) : m_name(std::move(name)) {}
  ~PulseAudioCapture() override { Stop(); }

  bool Start(Sink sink) override {
    // Refused while a loop exists.
    if (m_loop) return false;
    m_sink = std::move(sink);
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) return false;
    m_api = pa_threaded_mainloop_get_api(m_loop);
    pa_threaded_mainloop_lock(m_loop);
    // Connect runs under the loop lock before the loop thread starts, so no callback can run
    // before the context and its callbacks are set up.
    Connect();
    const bool started = pa_threaded_mainloop_start(m_loop) >= 0;
    pa_threaded_mainloop_unlock(m_loop);
    if (!started) {
      Teardown();
      pa_threaded_mainloop_free(m_loop);
      m_loop = nullptr;
    }
    return started;
  }

  void Stop() override {
    if (!m_loop) return;
    // Teardown runs under the lock, so no callback runs at the same time. The lock is released
    // before stopping because stopping waits for the loop thread, which needs the lock.
    pa_threaded_mainloop_lock(m_loop);
    Teardown();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
  }

  bool IsCapturing() const override { return m_capturing; }
  std::string OutputName() const override {
    std::lock_guard guard(m_infoLock);
    return m_output;
  }
  int Rate() const override { return m_rate; }
  int Channels() const override { return m_channels; }

 private:
  // ---- connection ----
  void Connect() {
    m_context = pa_context_new(m_api, m_name.c_str());
    if (!m_context) {
      ScheduleRetry();
      return;
    }
    pa_context_set_state_callback(m_context, &PulseAudioCapture::OnContextState, this);
    pa_context_set_subscribe_callback(m_context, &PulseAudioCapture::OnSubscription, this);
    // PA_CONTEXT_NOAUTOSPAWN means no server is started on demand. A failed connect drops the
    // context and schedules a retry.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) DropContext();
  }

  void DropContext() {
    CloseStream();
    if (m_context) {
      // The callbacks are cleared before disconnecting, so the context cannot call back while it
      // is being released.
      pa_context_set_state_callback(m_context, nullptr, nullptr);
      pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
      pa_context_disconnect(m_context);
      pa_context_unref(m_context);
      m_context = nullptr;
    }
    ScheduleRetry();
  }

  void Teardown() {
    // Set first, so the ScheduleRetry at the end of DropContext does nothing and no timer outlives
    // the loop.
    m_stopping = true;
    if (m_retry) {
      m_api->time_free(m_retry);
      m_retry = nullptr;
    }
    DropContext();
  }

  void ScheduleRetry() {
    // At most one retry timer is pending at a time.
    if (m_stopping || m_retry) return;
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), kRetryUsec);
    m_retry = m_api->time_new(m_api, &when, &PulseAudioCapture::OnRetry, this);
  }

  static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self) {
    auto* me = static_cast<PulseAudioCapture*>(self);
    api->time_free(event);
    me->m_retry = nullptr;
    // With a context still present, the retry asks for the default output again. This is how a
    // failed stream or a missing output is recovered without reconnecting.
    if (!me->m_context) me->Connect();
    else me->FollowDefaultOutput();
  }

  static void OnContextState(pa_context* context, void* self) {
    auto* me = static_cast<PulseAudioCapture*>(self);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        // The subscribe operation is released at once, because its completion is not awaited.
        pa_operation_unref(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
        me->FollowDefaultOutput();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        me->DropContext();
        break;
      default:
        break;
    }
  }

  static void OnSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
    // A server change is, among others, a change of the default output.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
      static_cast<PulseAudioCapture*>(self)->FollowDefaultOutput();
  }

  // ---- the default output ----
  void FollowDefaultOutput() {
    if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY) return;
    if (pa_operation* op = pa_context_get_server_info(m_context, &PulseAudioCapture::OnServerInfo, this))
      pa_operation_unref(op);
  }

  static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self) {
    auto* me = static_cast<PulseAudioCapture*>(self);
    if (!info || !info->default_sink_name) {
      me->CloseStream();  // no output at all: wait for one
      me->ScheduleRetry();
      return;
    }
    // When the stream already records the same output, repeated server events do not reopen it.
    if (me->m_stream && me->m_streamOutput == info->default_sink_name) return;
    if (pa_operation* op = pa_context_get_sink_info_by_name(context, info->default_sink_name,
                                                            &PulseAudioCapture::OnSinkInfo, self))
      pa_operation_unref(op);
  }

  static void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* me = static_cast<PulseAudioCapture*>(self);
    // A negative eol reports an error from the lookup.
    if (eol < 0) {  // the sink went away meanwhile
      me->ScheduleRetry();
      return;
    }
    // A positive eol only marks the end of the list.
    if (eol > 0 || !info) return;
    me->OpenStream(info->name, info->monitor_source_name, info->sample_spec);
  }

  // ---- the record stream ----
  void OpenStream(const std::string& output, const char* monitor, const pa_sample_spec& outputFormat) {
    CloseStream();
    pa_sample_spec format;
    // The format is always 32-bit float in native byte order, so OnRead can treat the data as
    // floats. Only rate and channels follow the output.
    format.format = PA_SAMPLE_FLOAT32NE;
    format.rate = outputFormat.rate;
    format.channels = outputFormat.channels;
    // An output without a monitor, or with a rate or channel count that cannot form a valid
    // format, leaves no stream and schedules no retry.
    if (!monitor || !pa_sample_spec_valid(&format)) return;
    m_stream = pa_stream_new(m_context, "Keyloft music lighting", &format, nullptr);
    if (!m_stream) {
      ScheduleRetry();
      return;
    }
    m_streamOutput = output;
    m_streamChannels = format.channels;
    pa_stream_set_read_callback(m_stream, &PulseAudioCapture::OnRead, this);
    pa_stream_set_state_callback(m_stream, &PulseAudioCapture::OnStreamState, this);
    pa_buffer_attr attr;
    // The value -1 leaves each of these lengths to the server.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    // At 48000 Hz in stereo float, 10 ms is 480 frames of 8 bytes each, which is 3840 bytes.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUsec, &format));
    // Not moved by the server: when the output goes, the stream fails and is reopened on
    // whatever is the default then.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream, monitor, &attr, flags) < 0) {
      CloseStream();
      ScheduleRetry();
      return;
    }
    // Rate and channels are published once the connect request is accepted, before the stream
    // reaches READY.
    m_rate = static_cast<int>(format.rate);
    m_channels = format.channels;
  }

  void CloseStream() {
    // Capture state and the output name are cleared even without a stream, so readers never see a
    // stale output.
    m_capturing = false;
    {
      std::lock_guard guard(m_infoLock);
      m_output.clear();
    }
    if (!m_stream) return;
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_streamOutput.clear();
  }

  static void OnStreamState(pa_stream* stream, void* self) {
    auto* me = static_cast<PulseAudioCapture*>(self);
    switch (pa_stream_get_state(stream)) {
      case PA_STREAM_READY: {
        me->m_capturing = true;
        std::lock_guard guard(me->m_infoLock);
        // The output name is published only when the stream is ready, so OutputName stays empty
        // while a stream is still connecting.
        me->m_output = me->m_streamOutput;
        break;
      }
      case PA_STREAM_FAILED:
      case PA_STREAM_TERMINATED:
        me->CloseStream();
        me->ScheduleRetry();
        break;
      default:
        break;
    }
  }

  static void OnRead(pa_stream* stream, size_t, void* self) {
    auto* me = static_cast<PulseAudioCapture*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    // Drains every fragment that has arrived, since one callback may find several.
    while (pa_stream_readable_size(stream) > 0) {
      if (pa_stream_peek(stream, &data, &bytes) < 0) return;
      // Zero bytes means nothing more is buffered.
      if (bytes == 0) return;
      // A hole (no data for a span) is skipped; whole frames only.
      const size_t frameBytes = sizeof(float) * me->m_streamChannels;
      // A null pointer marks a hole, and it is still dropped below so reading moves past it. The
      // integer division discards a trailing partial frame.
      if (data && me->m_sink)
        me->m_sink(static_cast<const float*>(data), bytes / frameBytes, static_cast<int>(me->m_streamChannels));
      pa_stream_drop(stream);
    }
  }

  std::string m_name;
  Sink m_sink;
  pa_threaded_mainloop* m_loop = nullptr;
  pa_mainloop_api* m_api = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
  pa_time_event* m_retry = nullptr;
  bool m_stopping = false;
  std::string m_streamOutput;
  uint8_t m_streamChannels = 0;

  mutable std::mutex m_infoLock;
  std::string m_output;
  std::atomic<bool> m_capturing{false};
  std::atomic<int> m_rate{0};
  std::atomic<int> m_channels{0};
};

}  // namespace

std::unique_ptr<AudioCapture> CreateAudioCapture(const std::string& applicationName) {
  return std::make_unique<PulseAudioCapture>(applicationName);
}

}  // namespace kl::platform
