// The socket waits of both implementations, over real loopback sockets in the
// test's own namespace: what they report, and what wakes them.
#include <gtest/gtest.h>

#include <cstdint>

#include "app.h"
#include "socket_ops.h"
#include "thread.h"

namespace {

// A listener on port 8888 and one connection to it, both ends.
struct Pair {
  sockets::SocketFd listener = sockets::kNoSocket;
  sockets::SocketFd client = sockets::kNoSocket;
  sockets::SocketFd server = sockets::kNoSocket;

  Pair() {
    if (!NetworkStartup()) return;
    listener = sockets::CreateTcp();
    client = sockets::CreateTcp();
    sockets::Peer peer;
    if (sockets::Bind(listener, "127.0.0.1", 8888) && sockets::Listen(listener, 4) &&
        sockets::Connect(client, "127.0.0.1", 8888, 5000)) {
      server = sockets::Accept(listener, &peer);
    }
  }
  ~Pair() {
    for (auto fd : {listener, client, server}) sockets::Close(fd);
  }
};

TEST(WaitReadable, ReportsEverySocketAndTheEndOfAConnection) {
  Pair pair;
  ASSERT_NE(pair.server, sockets::kNoSocket);
  const sockets::SocketFd fds[] = {pair.client, pair.server};
  std::vector<bool> ready{true};
  // Nothing sent: a time-out, still with one entry per socket.
  EXPECT_EQ(sockets::WaitReadable(fds, ready, 50), sockets::WaitResult::TimedOut);
  EXPECT_EQ(ready, (std::vector<bool>{false, false}));

  ASSERT_TRUE(sockets::SendAll(pair.client, "x", 1));
  ASSERT_EQ(sockets::WaitReadable(fds, ready, 10'000), sockets::WaitResult::Ready);
  EXPECT_EQ(ready, (std::vector<bool>{false, true}));
  char byte = 0;
  EXPECT_EQ(sockets::Recv(pair.server, &byte, 1), 1);
  EXPECT_EQ(sockets::Recv(pair.server, &byte, 1, true), -1);
  EXPECT_TRUE(sockets::WouldBlock());

  // The peer's close counts as readable: the next receive reads its end.
  sockets::ShutdownBoth(pair.client);
  ASSERT_EQ(sockets::WaitReadable({&pair.server, 1}, ready, 10'000), sockets::WaitResult::Ready);
  EXPECT_EQ(sockets::Recv(pair.server, &byte, 1), 0);
}

// A worker blocked in a wait (or an accept) with no time limit: a stop
// request, or shutting its socket down here, ends the wait.
struct Blocked {
  sockets::SocketFd fd;
  bool accept;
  sockets::WaitResult result = sockets::WaitResult::Failed;
  sockets::SocketFd accepted = 0;
};

unsigned WaitProc(void* param) {
  auto& blocked = *static_cast<Blocked*>(param);
  if (blocked.accept) {
    sockets::Peer peer;
    blocked.accepted = sockets::Accept(blocked.fd, &peer);
  } else {
    std::vector<bool> ready;
    blocked.result = sockets::WaitReadable({&blocked.fd, 1}, ready, -1);
  }
  return 0;
}

TEST(WaitReadable, EndsForAStopRequestOrALocalShutdown) {
  Pair pair;
  ASSERT_NE(pair.server, sockets::kNoSocket);
  {
    Blocked blocked{pair.server, false};
    WorkerThread worker;
    ASSERT_TRUE(worker.Start(&WaitProc, &blocked));
    worker.Stop();
    EXPECT_EQ(blocked.result, sockets::WaitResult::Stopped);
  }
  {
    Blocked blocked{pair.listener, true};
    WorkerThread worker;
    ASSERT_TRUE(worker.Start(&WaitProc, &blocked));
    worker.Stop([&] { sockets::ShutdownBoth(pair.listener); });
    EXPECT_EQ(blocked.accepted, sockets::kNoSocket) << "the accept ended without a caller";
  }
  {
    // Nobody asks the worker to stop: only the shutdown can end its wait.
    Blocked blocked{pair.server, false};
    WorkerThread worker;
    ASSERT_TRUE(worker.Start(&WaitProc, &blocked));
    sockets::ShutdownBoth(pair.server);
    worker.Join();
    EXPECT_EQ(blocked.result, sockets::WaitResult::Ready);
  }
}

// Room to send: none once the peer stops reading and the buffers are full,
// room again once it reads; a stop request ends a wait without limit.

// Sends until a send finds no room; returns what went.
std::size_t Fill(sockets::SocketFd fd) {
  std::vector<char> chunk(4096, 'x');
  std::size_t queued = 0;
  for (std::ptrdiff_t n = 0; (n = sockets::Send(fd, chunk.data(), chunk.size(), true)) > 0;) {
    queued += static_cast<std::size_t>(n);
  }
  return queued;
}

struct FullBuffer {
  sockets::SocketFd fd;
  std::size_t queued = 0;
  sockets::WaitResult result = sockets::WaitResult::Failed;
};

unsigned WaitWritableProc(void* param) {
  auto& full = *static_cast<FullBuffer*>(param);
  std::vector<bool> ready;
  // The kernel may still find a little room now and then (a window opened
  // by a late acknowledgement): filled again, the wait goes on.
  while ((full.result = sockets::WaitWritable({&full.fd, 1}, ready, -1)) ==
         sockets::WaitResult::Ready) {
    full.queued += Fill(full.fd);
  }
  return 0;
}

TEST(WaitWritable, ReportsRoomAndEndsForAStopRequest) {
  Pair pair;
  ASSERT_NE(pair.server, sockets::kNoSocket);
  std::vector<bool> ready;
  ASSERT_EQ(sockets::WaitWritable({&pair.server, 1}, ready, 10'000), sockets::WaitResult::Ready);
  EXPECT_EQ(ready, std::vector<bool>{true});

  // Filled until a wait right after a send that found no room times out:
  // buffers that grow (and Wine's sockets) may make room again a moment
  // after such a send, and later still.
  std::size_t queued = 0;
  sockets::WaitResult result = sockets::WaitResult::Ready;
  for (int fills = 0; fills < 100 && result == sockets::WaitResult::Ready; ++fills) {
    queued += Fill(pair.server);
    ASSERT_TRUE(sockets::WouldBlock());
    result = sockets::WaitWritable({&pair.server, 1}, ready, 50);
  }
  EXPECT_EQ(result, sockets::WaitResult::TimedOut);
  EXPECT_EQ(ready, std::vector<bool>{false});
  {
    FullBuffer full{pair.server};
    WorkerThread worker;
    ASSERT_TRUE(worker.Start(&WaitWritableProc, &full));
    worker.Stop();
    EXPECT_EQ(full.result, sockets::WaitResult::Stopped);
    queued += full.queued;
  }

  // The peer reads it all: room again.
  std::vector<char> chunk(4096);
  for (std::size_t read = 0; read < queued;) {
    const std::ptrdiff_t n = sockets::Recv(pair.client, chunk.data(), chunk.size());
    ASSERT_GT(n, 0);
    read += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(sockets::WaitWritable({&pair.server, 1}, ready, 10'000), sockets::WaitResult::Ready);
}

}  // namespace
