#pragma once

inline constexpr int kSocketBufferBytes = 10000;

// Sets SO_RCVBUF and then SO_SNDBUF to 10000 bytes; false as soon as one fails.
bool SetBufferSizes(int socketFd);
