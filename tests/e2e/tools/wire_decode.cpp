// Reads a packet capture of loopback TCP traffic to port 8888 and prints every
// Tessel message of every connection, decoded from the wire format alone (this
// tool shares no code with the programs it checks):
//
//   conn <n> <client address>:<port>
//   <seconds> S>C KEEPALIVE | ITEM_LIST_EMPTY | VOTE_START
//   <seconds> S>C ITEM_LIST n=<units> key=<hex> text=<utf-8>
//   <seconds> S>C RESULTS l=<bytes> key=<hex> text=<utf-8>
//   <seconds> C>S BALLOT bytes=<n> key=<hex> text=<utf-8>
//   <seconds> S>C BAD <why>          (decoding of that direction stops)
//   <seconds> S>C PARTIAL <bytes>    (capture ended inside a message)
//   <seconds> S>C FIN | C>S FIN
//
// The scrambling key is not assumed: a server text always ends with '^' and a
// zero unit, so the key follows from its last scrambled unit and is checked
// against every byte that must be zero. Ballots are decoded with the key the
// server used on the same connection. Lines of a connection are in capture order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::uint16_t kServerPort = 8888;

struct Segment {
  double time;
  std::uint32_t seq;
  std::vector<std::uint8_t> data;
  bool syn;
  bool fin;
};

// One direction of one connection, in capture order.
struct Direction {
  std::vector<Segment> segments;
};

struct Connection {
  std::uint32_t clientAddress = 0;
  std::uint16_t clientPort = 0;
  double firstTime = 0;
  Direction toClient;
  Direction toServer;
};

// Contiguous bytes of one direction with the capture time of each byte.
struct Stream {
  std::vector<std::uint8_t> bytes;
  std::vector<double> times;
  std::optional<double> finTime;
  std::string gap;  // non-empty when bytes are missing from the capture
};

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

std::string Dotted(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Orders the segments by sequence number from the SYN on, dropping repeats.
Stream Reassemble(const Direction& direction) {
  Stream stream;
  std::optional<std::uint32_t> next;
  for (const Segment& s : direction.segments) {
    if (s.syn) next = s.seq + 1;
  }
  if (!next) {
    if (!direction.segments.empty()) stream.gap = "no SYN captured";
    return stream;
  }
  std::map<std::uint32_t, const Segment*> pending;  // by offset from the first byte
  const std::uint32_t start = *next;
  for (const Segment& s : direction.segments) {
    if (!s.data.empty() && !pending.contains(s.seq - start)) pending[s.seq - start] = &s;
    if (s.fin && !stream.finTime) stream.finTime = s.time;
  }
  for (const auto& [offset, s] : pending) {
    const std::size_t have = stream.bytes.size();
    if (offset > have) {
      stream.gap = "missing bytes at offset " + std::to_string(have);
      break;
    }
    for (std::size_t i = have - offset; i < s->data.size(); ++i) {
      stream.bytes.push_back(s->data[i]);
      stream.times.push_back(s->time);
    }
  }
  return stream;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16LE to UTF-8; a control character or lone surrogate shows as \uXXXX.
std::string Utf8(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u < 0x20 || (u >= 0xD800 && u < 0xE000)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", u);
      out += escaped;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::uint8_t Unscramble(std::uint8_t b, std::uint8_t key) {
  return static_cast<std::uint8_t>(~b - key);
}

// Decodes a server text payload; the text excludes the final zero unit.
struct Text {
  std::optional<std::uint8_t> key;
  std::string text;
  std::string error;
};

Text DecodeServerText(const std::uint8_t* p, std::size_t size) {
  Text result;
  if (size < 4 || size % 2 != 0) {
    result.error = "payload of " + std::to_string(size) + " bytes";
    return result;
  }
  if (p[size - 2] != 0 || p[size - 1] != 0) {
    result.error = "payload does not end with an unscrambled zero unit";
    return result;
  }
  const std::uint8_t key = static_cast<std::uint8_t>(~p[size - 4] - 0x5E);
  if (Unscramble(p[size - 3], key) != 0) {
    result.error = "last unit before the zero unit is not '^'";
    return result;
  }
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i + 2 < size; i += 2) {
    units.push_back(
        static_cast<std::uint16_t>(Unscramble(p[i], key) | Unscramble(p[i + 1], key) << 8));
  }
  if (std::find(units.begin(), units.end(), 0) != units.end()) {
    result.error = "zero unit inside the text";
    return result;
  }
  result.key = key;
  result.text = Utf8(units);
  return result;
}

std::string Hex(std::uint8_t b) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

struct Line {
  double time;
  int order;  // keeps lines of equal time in the order they were made
  std::string text;
};

// Server to client: the five message kinds, framed by their sizes.
void DecodeServerStream(const Stream& s, std::vector<Line>& lines,
                        std::optional<std::uint8_t>& key) {
  std::size_t at = 0;
  auto add = [&](double t, const std::string& text) {
    lines.push_back({t, static_cast<int>(lines.size()), "S>C " + text});
  };
  while (at < s.bytes.size()) {
    const double t = s.times[at];
    const std::size_t left = s.bytes.size() - at;
    if (left < 4) {
      add(t, "PARTIAL " + std::to_string(left));
      break;
    }
    const std::uint32_t kind = Le32(&s.bytes[at]);
    if (kind == 0x7000 || kind == 0x4222 || kind == 0x4260) {
      add(t, kind == 0x7000 ? "KEEPALIVE" : kind == 0x4222 ? "ITEM_LIST_EMPTY" : "VOTE_START");
      at += 4;
      continue;
    }
    if (kind != 0x5000 && kind != 0x6666) {
      add(t, "BAD kind " + std::to_string(kind));
      return;
    }
    if (left < 8) {
      add(t, "PARTIAL " + std::to_string(left));
      break;
    }
    const std::uint32_t field = Le32(&s.bytes[at + 4]);
    const std::size_t size = kind == 0x5000 ? std::size_t{field} * 2 : field;
    if (size > (1u << 24)) {
      add(t, "BAD size " + std::to_string(field));
      return;
    }
    if (left < 8 + size) {
      add(t, "PARTIAL " + std::to_string(left));
      break;
    }
    const Text text = DecodeServerText(&s.bytes[at + 8], size);
    const std::string name = kind == 0x5000 ? "ITEM_LIST n=" : "RESULTS l=";
    if (!text.key) {
      add(t, "BAD " + name + std::to_string(field) + ": " + text.error);
      return;
    }
    if (!key) key = text.key;
    add(t, name + std::to_string(field) + " key=" + Hex(*text.key) + " text=" + text.text);
    at += 8 + size;
  }
  if (!s.gap.empty()) add(s.times.empty() ? 0 : s.times.back(), "BAD " + s.gap);
  if (s.finTime) add(*s.finTime, "FIN");
}

// Client to server: ballots, each a scrambled name ending with a zero unit.
void DecodeClientStream(const Stream& s, std::vector<Line>& lines,
                        std::optional<std::uint8_t> key) {
  auto add = [&](double t, const std::string& text) {
    lines.push_back({t, static_cast<int>(lines.size()), "C>S " + text});
  };
  std::size_t start = 0;
  for (std::size_t at = 0; at + 1 < s.bytes.size(); at += 2) {
    if (s.bytes[at] != 0 || s.bytes[at + 1] != 0) continue;
    const std::size_t bytes = at + 2 - start;
    if (!key) {
      add(s.times[start], "BALLOT bytes=" + std::to_string(bytes) + " key=? text=?");
    } else {
      std::vector<std::uint16_t> units;
      for (std::size_t i = start; i < at; i += 2) {
        units.push_back(static_cast<std::uint16_t>(Unscramble(s.bytes[i], *key) |
                                                   Unscramble(s.bytes[i + 1], *key) << 8));
      }
      add(s.times[start],
          "BALLOT bytes=" + std::to_string(bytes) + " key=" + Hex(*key) + " text=" + Utf8(units));
    }
    start = at + 2;
  }
  if (start < s.bytes.size())
    add(s.times[start], "PARTIAL " + std::to_string(s.bytes.size() - start));
  if (!s.gap.empty()) add(s.times.empty() ? 0 : s.times.back(), "BAD " + s.gap);
  if (s.finTime) add(*s.finTime, "FIN");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <capture.pcap>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  if (file.size() < 24) {
    std::fprintf(stderr, "%s: not a capture file\n", argv[1]);
    return 2;
  }
  const std::uint32_t magic = Le32(file.data());
  if (magic != 0xA1B2C3D4 && magic != 0xA1B23C4D) {
    std::fprintf(stderr, "%s: not a little-endian pcap file\n", argv[1]);
    return 2;
  }
  const double fraction = magic == 0xA1B2C3D4 ? 1e-6 : 1e-9;
  const std::uint32_t linkType = Le32(&file[20]);
  std::size_t linkHeader = 0;
  if (linkType == 1) {
    linkHeader = 14;  // Ethernet, as the loopback device reports itself
  } else if (linkType == 113) {
    linkHeader = 16;  // Linux cooked capture
  } else {
    std::fprintf(stderr, "%s: link type %u not supported\n", argv[1], linkType);
    return 2;
  }

  // Keyed by the client's address and port; the server side is port 8888.
  std::map<std::tuple<std::uint32_t, std::uint16_t>, Connection> connections;
  std::optional<double> firstTime;
  for (std::size_t at = 24; at + 16 <= file.size();) {
    const double time = Le32(&file[at]) + Le32(&file[at + 4]) * fraction;
    const std::uint32_t captured = Le32(&file[at + 8]);
    const std::uint32_t original = Le32(&file[at + 12]);
    at += 16;
    if (at + captured > file.size()) break;
    const std::uint8_t* frame = &file[at];
    at += captured;
    if (captured != original) {
      std::fprintf(stderr, "%s: packet cut short by the capture\n", argv[1]);
      return 2;
    }
    if (captured < linkHeader + 20) continue;
    if (Be16(frame + linkHeader - 2) != 0x0800) continue;  // IPv4 only
    const std::uint8_t* ip = frame + linkHeader;
    const std::size_t ipHeader = (ip[0] & 0x0F) * 4u;
    const std::size_t ipTotal = Be16(ip + 2);
    if (ip[9] != 6 || ipTotal > captured - linkHeader || ipTotal < ipHeader + 20) continue;
    const std::uint8_t* tcp = ip + ipHeader;
    const std::size_t tcpHeader = (tcp[12] >> 4) * 4u;
    if (ipTotal < ipHeader + tcpHeader) continue;
    const std::uint16_t sport = Be16(tcp);
    const std::uint16_t dport = Be16(tcp + 2);
    const bool toServer = dport == kServerPort;
    if (!toServer && sport != kServerPort) continue;
    if (!firstTime) firstTime = time;
    const std::uint32_t clientAddress = toServer ? Be32(ip + 12) : Be32(ip + 16);
    const std::uint16_t clientPort = toServer ? sport : dport;
    auto [it, added] = connections.try_emplace({clientAddress, clientPort});
    Connection& c = it->second;
    if (added) {
      c.clientAddress = clientAddress;
      c.clientPort = clientPort;
      c.firstTime = time;
    }
    Segment segment{time - *firstTime, Be32(tcp + 4),
                    std::vector<std::uint8_t>(tcp + tcpHeader, ip + ipTotal), (tcp[13] & 0x02) != 0,
                    (tcp[13] & 0x01) != 0};
    (toServer ? c.toServer : c.toClient).segments.push_back(std::move(segment));
  }

  std::vector<const Connection*> ordered;
  for (const auto& entry : connections) ordered.push_back(&entry.second);
  std::stable_sort(ordered.begin(), ordered.end(), [](const Connection* a, const Connection* b) {
    return a->firstTime < b->firstTime;
  });
  int number = 0;
  for (const Connection* c : ordered) {
    std::printf("conn %d %s:%u\n", ++number, Dotted(c->clientAddress).c_str(), c->clientPort);
    std::vector<Line> lines;
    std::optional<std::uint8_t> key;
    DecodeServerStream(Reassemble(c->toClient), lines, key);
    DecodeClientStream(Reassemble(c->toServer), lines, key);
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
      return std::tie(a.time, a.order) < std::tie(b.time, b.order);
    });
    for (const Line& line : lines) std::printf("%.3f %s\n", line.time, line.text.c_str());
  }
  return 0;
}
