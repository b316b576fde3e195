// Runs inside a fresh network namespace where only loopback is up.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host_address.h"
#include "socket_buffers.h"

namespace {

TEST(HostAddress, IsLoopbackWhenTheHostHasNothingElse) {
  EXPECT_EQ(HostAddressString(), "127.0.0.1");
}

TEST(SocketBuffers, SetsBothSizes) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(SetBufferSizes(fd));
  for (int option : {SO_RCVBUF, SO_SNDBUF}) {
    int size = 0;
    socklen_t length = sizeof size;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, option, &size, &length), 0);
    // The kernel may double the value for its bookkeeping.
    EXPECT_GE(size, kSocketBufferBytes);
  }
  close(fd);
  EXPECT_FALSE(SetBufferSizes(fd));
  EXPECT_FALSE(SetBufferSizes(-1));
}

}  // namespace
