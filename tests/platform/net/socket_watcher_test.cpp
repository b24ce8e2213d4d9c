#include "platform/net/socket_watcher.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

namespace velkin::net {
namespace {

// Runs `body` inside a timer handler of a running event loop, as the scheduler's run loop and
// the editor's Play run: from there the program only pumps with processEvents.
void InsideAHandler(const std::function<void()>& body) {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    body();
    loop.quit();
  });
  loop.exec();
}

class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, fds_), 0); }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
};

TEST_F(SocketPair, RetiredWatchersAreDeletedWhileAHandlerPumps) {
  const int before = SocketWatcher::LiveNotifiers();
  int most = 0;
  InsideAHandler([&] {
    // A socket per sequence played, each closed again.
    for (int i = 0; i < 200; ++i) {
      SocketWatcher w(fds_[0], [] {}, [] {});
      w.SetWriteEnabled(true);
      QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    most = SocketWatcher::LiveNotifiers();
  });
  EXPECT_EQ(most, before);
}

TEST_F(SocketPair, AWatcherDestroyedInItsOwnCallbackGoesAtTheNextSafePoint) {
  const int before = SocketWatcher::LiveNotifiers();
  InsideAHandler([&] {
    for (int round = 0; round < 50; ++round) {
      std::unique_ptr<SocketWatcher> w;
      int calls = 0;
      w = std::make_unique<SocketWatcher>(
          fds_[0],
          [&] {
            char b[8];
            (void)::recv(fds_[0], b, sizeof b, 0);
            ++calls;
            w.reset();  // closed by its own read, as a socket error closes it
          },
          nullptr);
      ASSERT_EQ(::send(fds_[1], "x", 1, 0), 1);
      for (int i = 0; i < 100 && calls == 0; ++i) QCoreApplication::processEvents();
      ASSERT_EQ(calls, 1);
      EXPECT_EQ(w, nullptr);
      // At most the one just retired waits for the next safe point.
      EXPECT_LE(SocketWatcher::LiveNotifiers(), before + 1);
    }
    SocketWatcher next(fds_[0], [] {}, nullptr);
  });
  EXPECT_EQ(SocketWatcher::LiveNotifiers(), before);
}

}  // namespace
}  // namespace velkin::net
