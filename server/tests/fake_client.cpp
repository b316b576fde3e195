/*
 * Receives a server's byte stream, cuts it into timed messages and sends ballots or raw bytes
 * back. Bytes flow from the socket through ReceiveReady() into buffer_, and TakeMessage() removes
 * one complete message from its front. chunks_ runs parallel to buffer_: its byte counts add up to
 * what is readable there, which lets a message byte be traced to the receive that brought it. The
 * waiting calls turn their time limit into one fixed deadline, so retries and skipped keep-alives
 * do not extend it.
 */
#include "fake_client.h"

#include <algorithm>
#include <thread>

#include "socket_test_ops.h"
#include "wire.h"

namespace {

// The last two bytes, the closing zero unit, are left out of the scrambling; the rest goes through
// ScrambleBytes again to undo it. Units are low byte first: 0x61 0x00 gives 'a'.
std::u16string Unscrambled(std::vector<std::uint8_t> bytes) {
  if (bytes.size() >= 2) ScrambleBytes(bytes.data(), bytes.size() - 2);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
  return units;
}

int MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

FakeClient::~FakeClient() { Close(); }

bool FakeClient::Open(int receiveBuffer) {
  fd_ = sockets::CreateTcp();
  if (fd_ != sockets::kNoSocket && !sockets::StampArrivals(fd_)) Close();
  if (fd_ != sockets::kNoSocket && receiveBuffer > 0) sockets::SetReceiveBuffer(fd_, receiveBuffer);
  return fd_ != sockets::kNoSocket;
}

bool FakeClient::Connect(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  while (Clock::now() < deadline) {
    if (fd_ == sockets::kNoSocket && !Open()) return false;
    // The remainder is cut to whole milliseconds and may have reached 0 since the loop test, hence
    // the floor of 1.
    if (sockets::Connect(fd_, "127.0.0.1", SERVER_PORT,
                         static_cast<unsigned>(std::max(MillisLeft(deadline), 1)))) {
      return true;
    }
    Close();
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::uint16_t FakeClient::LocalPort() const { return sockets::LocalPort(fd_); }

int FakeClient::ReceiveSome(Clock::time_point deadline) {
  std::vector<bool> ready;
  for (;;) {
    const int left = MillisLeft(deadline);
    // A passed deadline gives -1 even if bytes are waiting in the socket.
    if (left <= 0) return -1;
    const auto got = sockets::WaitReadable({&fd_, 1}, ready, left);
    if (got == sockets::WaitResult::Ready) return ReceiveReady();
    if (got != sockets::WaitResult::TimedOut) return -1;
  }
}

int FakeClient::ReceiveReady() {
  std::uint8_t chunk[65536];
  Clock::time_point at;
  const std::ptrdiff_t n = sockets::RecvStamped(fd_, chunk, sizeof chunk, &at);
  // An orderly close and a receive error both count as the end of the connection.
  if (n <= 0) return 0;
  buffer_.Append(chunk, static_cast<std::size_t>(n));
  chunks_.push_back({static_cast<std::size_t>(n), at});
  return 1;
}

// With chunks of 4 and 10 bytes, offset 3 lies in the first; offset 4 becomes 0 after the
// subtraction and lies in the second.
Clock::time_point FakeClient::ArrivalOf(std::size_t offset) const {
  for (const Chunk& chunk : chunks_) {
    if (offset < chunk.bytes) return chunk.at;
    offset -= chunk.bytes;
  }
  return Clock::now();  // not reached: the byte is readable
}

std::optional<ReceivedMessage> FakeClient::TakeMessage() {
  if (buffer_.Readable() < 4) return std::nullopt;
  ReceivedMessage m;
  m.kind = buffer_.PeekInt32();
  std::size_t headerBytes = 4;
  std::size_t payloadBytes = 0;
  if (m.kind == MSG_ITEM_LIST || m.kind == MSG_RESULTS) {
    if (buffer_.Readable() < 8) return std::nullopt;
    m.size = buffer_.PeekInt32(4);
    headerBytes = 8;
    // An item list's size counts two-byte units, a results size counts bytes: a list of size 5 has
    // 10 payload bytes and is 18 long with its header.
    payloadBytes = static_cast<std::size_t>(m.kind == MSG_ITEM_LIST ? 2 * m.size : m.size);
  }
  const std::size_t length = headerBytes + payloadBytes;
  // Nothing has been consumed yet, so an incomplete message is simply parsed afresh after the next
  // receive.
  if (buffer_.Readable() < length) return std::nullopt;
  // Both stamps must be looked up before chunks_ is trimmed below. Without a payload they are
  // equal.
  m.headerAt = ArrivalOf(headerBytes - 1);
  m.payloadAt = ArrivalOf(length - 1);
  const std::uint8_t* payload = buffer_.Peek() + headerBytes;
  m.units = Unscrambled({payload, payload + payloadBytes});
  buffer_.Retrieve(length);
  // Taking 18 bytes from chunks of 8 and 30 drops the first and leaves 20 in the second, its stamp
  // unchanged.
  for (std::size_t left = length; left > 0;) {
    const std::size_t taken = std::min(left, chunks_.front().bytes);
    chunks_.front().bytes -= taken;
    left -= taken;
    if (chunks_.front().bytes == 0) chunks_.pop_front();
  }
  return m;
}

std::optional<ReceivedMessage> FakeClient::Next(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    if (auto m = TakeMessage()) return m;
    if (ReceiveSome(deadline) <= 0) return std::nullopt;
  }
}

std::optional<ReceivedMessage> FakeClient::NextSkippingKeepAlives(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Even with 0 ms left, Next() still hands out a message already buffered.
    auto m = Next(std::max(left, 0ms));
    if (!m || m->kind != MSG_KEEPALIVE) return m;
  }
}

std::vector<std::optional<ReceivedMessage>> FakeClient::NextOfEachSkippingKeepAlives(
    const std::vector<FakeClient*>& clients, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  std::vector<std::optional<ReceivedMessage>> got(clients.size());
  std::vector<bool> ended(clients.size(), false);
  std::vector<bool> ready;
  for (;;) {
    std::vector<sockets::SocketFd> fds;
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      // Stops at the first message that is no keep-alive; later ones stay buffered for the next
      // call.
      while (!got[i]) {
        auto m = clients[i]->TakeMessage();
        if (!m) break;
        if (m->kind != MSG_KEEPALIVE) got[i] = std::move(m);
      }
      if (!got[i] && !ended[i] && clients[i]->fd_ != sockets::kNoSocket) {
        fds.push_back(clients[i]->fd_);
        waiting.push_back(i);
      }
    }
    const int left = MillisLeft(deadline);
    if (fds.empty() || left <= 0) return got;
    const auto result = sockets::WaitReadable(fds, ready, left);
    if (result == sockets::WaitResult::TimedOut) continue;
    if (result != sockets::WaitResult::Ready) return got;
    for (std::size_t k = 0; k < fds.size(); ++k) {
      // An ended socket keeps reporting readable, so polling it again would spin until the
      // deadline.
      if (ready[k] && clients[waiting[k]]->ReceiveReady() == 0) ended[waiting[k]] = true;
    }
  }
}

bool FakeClient::WaitClosed(std::size_t* bytes, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  int got;
  while ((got = ReceiveSome(deadline)) > 0) {
  }
  *bytes = buffer_.Readable();
  // The count includes bytes buffered before this call, and a passed deadline (-1) yields false.
  return got == 0;
}

void FakeClient::SendBallot(std::u16string_view name) { SendRaw(BuildBallot(name)); }

void FakeClient::SendRaw(const std::vector<std::uint8_t>& bytes) {
  sockets::SendAll(fd_, bytes.data(), bytes.size());
}

void FakeClient::Abort() {
  sockets::CloseWithReset(fd_);
  // Keeps the destructor's Close() from closing a descriptor number that may have been reused.
  fd_ = sockets::kNoSocket;
}

void FakeClient::Close() {
  sockets::Close(fd_);
  fd_ = sockets::kNoSocket;
}

// Each name is followed by '^', the last one too: "ab" and "c" give six units with the zero. No
// names give the zero alone.
std::u16string ItemListUnits(const std::vector<std::u16string>& names) {
  std::u16string units;
  for (const auto& name : names) units += name + u'^';
  units += u'\0';
  return units;
}

testing::AssertionResult PausedFor(Clock::duration gap, std::chrono::milliseconds least) {
#ifdef _WIN32
  (void)gap;
  (void)least;
  return testing::AssertionSuccess();
#else
  if (gap >= least) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "paused " << std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()
         << " ms, less than " << least.count() << " ms";
#endif
}
