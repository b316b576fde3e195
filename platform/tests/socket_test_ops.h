// Socket calls that only the tests' fake peers need, beside the layer's own
// (socket_ops.h), with one implementation per platform.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "socket_ops.h"

namespace sockets {

// SO_RCVBUF of `bytes`: a peer whose receive window fills up quickly.
bool SetReceiveBuffer(SocketFd fd, int bytes);
// The local port the socket is bound to; 0 when it has none.
std::uint16_t LocalPort(SocketFd fd);
// Closes so that the peer sees a reset (SO_LINGER 0): its next send fails.
void CloseWithReset(SocketFd fd);

// Arrival stamps for receives on `fd`: on Linux the kernel's (SO_TIMESTAMPNS),
// so that a reader that wakes late cannot shorten a gap between two
// arrivals; Windows has none, and a receive is stamped when it returns.
bool StampArrivals(SocketFd fd);
// One receive, as Recv; `at` gets the arrival time of the newest bytes read.
std::ptrdiff_t RecvStamped(SocketFd fd, void* data, std::size_t length,
                           std::chrono::steady_clock::time_point* at);

// Fault injection (library tessel_wait_faults): from now on every readiness
// wait (WaitReadable) that watches a socket whose peer has port `port` fails,
// as when the system refuses the wait; 0 ends it. It takes the system call
// such a wait makes in this executable (poll on POSIX, WSAEventSelect on
// Windows), so the code under test is the programs' own. False when it
// cannot be put in place.
bool FailWaitsOnPeerPort(std::uint16_t port);

}  // namespace sockets
