/*
 * Sets both buffer sizes of a socket; if the second call fails, the first size stays changed.
 */
#include "socket_buffers.h"

#include <sys/socket.h>

bool SetBufferSizes(int socketFd) {
  const int size = kSocketBufferBytes;
  return setsockopt(socketFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0 &&
         setsockopt(socketFd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0;
}
