// The channel between the running instance and a later start: requests and answers arrive
// whole, a garbled or hostile peer on either side is refused without harm, and an instance
// that does not answer makes the asking side give up instead of hanging.
#include "platform/InstanceChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "tests/TestSupport.h"

namespace kl::platform {
namespace {

constexpr int kAnswerMs = 5000;
// For the cases where no answer may come: the ask gives up after this.
constexpr int kGiveUpMs = 300;

std::string Frame(const std::string& payload) {
  std::string frame = "KLCH";
  const auto size = static_cast<uint32_t>(payload.size());
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>((size >> shift) & 0xFF));
  return frame + payload;
}

int ConnectRaw(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  return fd;
}

// The test's sockets in a folder with a short path: the raw sockets below take paths only as
// long as a socket address holds.
class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/klch-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    m_folder = folder;
    m_path = test::Wide(m_folder / "Keyloft.channel");
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::filesystem::path m_folder;
  std::wstring m_path;
};

// Also at a path longer than a socket address holds (a deep runtime folder).
TEST_F(InstanceChannelTest, RequestsAndAnswersArriveWhole) {
  const std::filesystem::path deep = test::ScratchFolder() / std::string(120, 'd');
  std::filesystem::create_directories(deep);
  const std::wstring path = test::Wide(deep / "Keyloft.channel");
  std::vector<std::string> requests;
  InstanceChannelServer server;
  ASSERT_TRUE(server.Start(path, [&](const std::string& request) -> std::optional<std::string> {
    requests.push_back(request);
    return "answer to " + std::to_string(request.size()) + " bytes";
  }));
  const std::string cases[] = {
      "",
      std::string("nul\0inside", 10),
      "--set-light\nWave",
      std::string(kMaxInstanceMessage, 'x'),  // the largest allowed
  };
  for (const std::string& request : cases) {
    std::string answer;
    EXPECT_EQ(AskInstance(path, request, kAnswerMs, answer), InstanceAnswer::Answered) << request.size();
    EXPECT_EQ(answer, "answer to " + std::to_string(request.size()) + " bytes");
  }
  ASSERT_EQ(requests.size(), std::size(cases));
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i], cases[i]);

  std::string answer = "stale";
  EXPECT_EQ(AskInstance(path, std::string(kMaxInstanceMessage + 1, 'x'), kAnswerMs, answer), InstanceAnswer::Refused);
  EXPECT_EQ(answer, "");
  EXPECT_EQ(requests.size(), std::size(cases)) << "a request larger than allowed is not sent";
}

TEST_F(InstanceChannelTest, NothingListeningIsNoInstance) {
  std::string answer;
  EXPECT_EQ(AskInstance(m_path, "x", kAnswerMs, answer), InstanceAnswer::NoInstance);
  // A socket file left behind by an instance that ended.
  {
    InstanceChannelServer ended;
    ASSERT_TRUE(ended.Start(m_path, [](const std::string&) { return std::optional<std::string>("ok"); }));
  }
  EXPECT_EQ(AskInstance(m_path, "x", kAnswerMs, answer), InstanceAnswer::NoInstance);
  const std::wstring tooLong = test::Wide(m_folder / std::string(120, 'n'));  // the name alone
  EXPECT_EQ(AskInstance(tooLong, "x", kAnswerMs, answer), InstanceAnswer::NoInstance);
  InstanceChannelServer server;
  EXPECT_FALSE(server.Start(tooLong, [](const std::string&) { return std::optional<std::string>("ok"); }));
}

TEST_F(InstanceChannelTest, AStaleSocketFileIsReplacedByTheNextInstance) {
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (m_folder / "Keyloft.channel").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);  // the file stays, nobody listens

  InstanceChannelServer server;
  ASSERT_TRUE(server.Start(m_path, [](const std::string&) { return std::optional<std::string>("fresh"); }));
  std::string answer;
  EXPECT_EQ(AskInstance(m_path, "x", kAnswerMs, answer), InstanceAnswer::Answered);
  EXPECT_EQ(answer, "fresh");
}

TEST_F(InstanceChannelTest, AnInstanceThatDoesNotAnswerIsGivenUpOn) {
  std::mutex lock;
  std::condition_variable released;
  bool release = false;
  std::vector<std::string> handled;
  InstanceChannelServer server;
  ASSERT_TRUE(server.Start(m_path, [&](const std::string& request) -> std::optional<std::string> {
    {
      std::lock_guard hold(lock);
      handled.push_back(request);
    }
    if (request == "refuse") return std::nullopt;
    std::unique_lock hold(lock);
    released.wait(hold, [&] { return release; });
    return "late";
  }));
  std::string answer;
  EXPECT_EQ(AskInstance(m_path, "refuse", kAnswerMs, answer), InstanceAnswer::Refused) << "closed without an answer";
  EXPECT_EQ(AskInstance(m_path, "hold", kGiveUpMs, answer), InstanceAnswer::TimedOut);
  EXPECT_EQ(answer, "");
  // Sent whole while the instance is held, then given up on: never handled.
  const int gaveUp = ConnectRaw((m_folder / "Keyloft.channel").string());
  const std::string frame = Frame("gave up");
  ASSERT_EQ(::send(gaveUp, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  ::close(gaveUp);
  {
    std::lock_guard hold(lock);
    release = true;
  }
  released.notify_all();
  EXPECT_EQ(AskInstance(m_path, "again", kAnswerMs, answer), InstanceAnswer::Answered) << "the instance lives on";
  EXPECT_EQ(answer, "late");
  std::lock_guard hold(lock);
  EXPECT_EQ(handled, (std::vector<std::string>{"refuse", "hold", "again"}));
}

// What a garbled or hostile client sends before it goes quiet or closes: the handler never
// sees it, and the next well-formed request is answered.
TEST_F(InstanceChannelTest, AGarbledRequestIsRefusedAndTheChannelLivesOn) {
  std::atomic<int> handled{0};
  InstanceChannelServer server;
  constexpr int kShortRequestMs = 200;
  ASSERT_TRUE(server.Start(
      m_path,
      [&](const std::string& request) -> std::optional<std::string> {
        ++handled;
        return request;
      },
      kShortRequestMs));
  struct Case {
    const char* what;
    std::string bytes;
    bool staysOpen;  // goes quiet instead of closing
  };
  const Case cases[] = {
      {"another tag", "HTTP/1.1 GET /\r\n\r\n", false},
      {"a length above the limit", "KLCH\xff\xff\xff\x7f", true},
      {"a payload cut short", Frame("--list").substr(0, 10), false},
      {"a payload that never comes", Frame("--list").substr(0, 8), true},
      {"half a header", "KLC", true},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    const int fd = ConnectRaw((m_folder / "Keyloft.channel").string());
    ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size())) << c.what;
    if (!c.staysOpen) ::shutdown(fd, SHUT_WR);
    // A close with bytes unread reaches this side as a reset.
    const timeval limit{kAnswerMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << c.what << ": the instance closes without an answer, "
                                                               << got << " " << std::strerror(errno);
    ::close(fd);
    std::string answer;
    EXPECT_EQ(AskInstance(m_path, c.what, kAnswerMs, answer), InstanceAnswer::Answered) << c.what;
    EXPECT_EQ(answer, c.what);
  }
  EXPECT_EQ(handled, static_cast<int>(std::size(cases))) << "only the well-formed requests reached the handler";
}

// What a garbled or hostile listener answers: the asking side refuses it.
TEST_F(InstanceChannelTest, AGarbledAnswerIsRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    InstanceAnswer expected;
  };
  const Case cases[] = {
      {"a well-formed answer", Frame("fine"), InstanceAnswer::Answered},
      {"another tag", std::string("XXXX\x04\0\0\0fine", 12), InstanceAnswer::Refused},
      {"a length above the limit", std::string("KLCH\x01\x00\x10\x00", 8), InstanceAnswer::Refused},
      {"an answer cut short", Frame("fine").substr(0, 10), InstanceAnswer::Refused},
      {"nothing", "", InstanceAnswer::Refused},
  };
  for (const Case& c : cases) {
    const std::string path = (m_folder / "fake.channel").string();
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread fake([&] {
      const int fd = ::accept(listener, nullptr, nullptr);
      char header[8];
      ::recv(fd, header, sizeof header, MSG_WAITALL);  // the request's header: enough to answer
      ::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      char rest[64];
      while (::recv(fd, rest, sizeof rest, 0) > 0) {
      }
      ::close(fd);
    });
    std::string answer;
    EXPECT_EQ(AskInstance(test::Wide(path), "ask", kAnswerMs, answer), c.expected) << c.what;
    EXPECT_EQ(answer, c.expected == InstanceAnswer::Answered ? "fine" : "") << c.what;
    fake.join();
    ::close(listener);
  }
}

}  // namespace
}  // namespace kl::platform
