/*
 * Both directions run the same loop: bytes gather in an accumulator until the Need method is
 * satisfied, the Unit method decides on them, and the rest of that unit is only counted off by a
 * skip counter. The client side numbers the requests and notes in pending_ those whose replies
 * must be edited. The server side looks replies up by that number and rewrites the ones noted.
 * Byte order comes from the client's first byte and serves both directions, so client bytes must
 * be fed in before the server bytes that answer them.
 */
#include "relay_protocol.hpp"

#include <algorithm>

namespace orvtest::relay {

namespace {
constexpr uint8_t kQueryExtension = 98;
constexpr uint8_t kListExtensions = 99;
constexpr uint8_t kGenericEvent = 35;
// Only small requests of interest are gathered whole; a longer one cannot name SHAPE.
constexpr size_t kInspectLimit = 4096;

// Rounds up to a multiple of 4, so 5 gives 8 and 8 stays 8.
size_t Pad4(size_t n) { return (n + 3) & ~size_t(3); }
}  // namespace

uint16_t Stream::U16(const std::string& b, size_t at) const {
  const auto x = static_cast<uint8_t>(b[at]), y = static_cast<uint8_t>(b[at + 1]);
  return static_cast<uint16_t>(big_endian_ ? (x << 8 | y) : (y << 8 | x));
}

uint32_t Stream::U32(const std::string& b, size_t at) const {
  uint32_t v = 0;
  for (int k = 0; k < 4; k++) {
    const uint32_t byte = static_cast<uint8_t>(b[at + (big_endian_ ? k : 3 - k)]);
    v = v << 8 | byte;
  }
  return v;
}

// Overwrites four bytes in place; the string must already reach at + 4.
void Stream::Put32(std::string& b, size_t at, uint32_t v) const {
  for (int k = 0; k < 4; k++) {
    const int shift = big_endian_ ? 24 - 8 * k : 8 * k;
    b[at + k] = static_cast<char>((v >> shift) & 0xff);
  }
}

// How many bytes of the current unit must be gathered before deciding on it.
size_t Stream::ClientNeed() const {
  const std::string& a = client_acc_;
  if (client_setup_) {
    if (a.size() < 12) return 12;
    // The two lengths are padded separately: 18 and 16 give 12 + 20 + 16 = 48 bytes.
    return 12 + Pad4(U16(a, 6)) + Pad4(U16(a, 8));
  }
  if (a.size() < 4) return 4;
  size_t header = 4, total = size_t(U16(a, 2)) * 4;
  if (total == 0) {  // BIG-REQUESTS: the length follows as 32 bits
    if (a.size() < 8) return 8;
    header = 8;
    total = size_t(U32(a, 4)) * 4;
  }
  // A stated length shorter than its own header is raised to the header size, or the subtraction
  // that sets client_skip_ would wrap to a huge count.
  total = std::max(total, header);
  const auto op = static_cast<uint8_t>(a[0]);
  if ((op == kQueryExtension || op == kListExtensions) && total <= kInspectLimit) return total;
  return header;
}

void Stream::ClientUnit() {
  const std::string& a = client_acc_;
  size_t total;
  if (client_setup_) {
    total = ClientNeed();
    client_setup_ = false;
  } else {
    size_t header = 4;
    total = size_t(U16(a, 2)) * 4;
    if (total == 0) header = 8, total = size_t(U32(a, 4)) * 4;
    total = std::max(total, header);
    // The setup unit takes no number, so the first request is 1. The counter wraps at 16 bits, as
    // the sequence field in replies does.
    ++sequence_;
    const auto op = static_cast<uint8_t>(a[0]);
    sent_.emplace_back(sequence_, op);
    if (!hide_shape_) {
      // Only counting: nothing to rewrite.
    } else if (op == kQueryExtension && a.size() == total && total >= 8) {
      const size_t n = U16(a, 4);
      if (8 + n <= a.size() && a.compare(8, n, "SHAPE") == 0 && n == 5)
        pending_[sequence_] = Kind::kQueryShape;
    } else if (op == kListExtensions) {
      pending_[sequence_] = Kind::kListExtensions;
    }
  }
  client_skip_ = total - a.size();
  client_acc_.clear();
}

void Stream::FromClient(std::string_view in) {
  size_t i = 0;
  for (;;) {
    if (client_skip_) {
      const size_t k = std::min(client_skip_, in.size() - i);
      i += k, client_skip_ -= k;
      if (client_skip_) return;
      continue;
    }
    if (client_setup_ && client_acc_.empty() && i < in.size()) big_endian_ = in[i] == 'B';
    const size_t need = ClientNeed();
    if (client_acc_.size() < need) {
      const size_t k = std::min(need - client_acc_.size(), in.size() - i);
      // Input is used up; the partial unit waits in client_acc_ for the next call.
      if (k == 0) return;
      client_acc_.append(in.substr(i, k));
      i += k;
      continue;  // the need may grow once the header is known
    }
    ClientUnit();
  }
}

// Drops the requests the server has passed by `sequence` (it answers in
// order) and returns the opcode of the one with that sequence, or 0.
uint8_t Stream::Answered(uint16_t sequence) {
  // The signed 16-bit difference survives wrapping: 65535 against 2 gives -3, so the older request
  // is dropped. A matching entry stays queued, so a further reply to the same request still finds
  // its opcode.
  while (!sent_.empty() && static_cast<int16_t>(sent_.front().first - sequence) < 0)
    sent_.pop_front();
  return !sent_.empty() && sent_.front().first == sequence ? sent_.front().second : 0;
}

size_t Stream::ServerNeed() const {
  const std::string& a = server_acc_;
  if (server_setup_) return 8;
  if (a.size() < 32) return 32;
  // Only a reply that will be edited is gathered whole; the others are decided on their first 32
  // bytes and the rest streams through.
  if (a[0] == 1 && pending_.count(U16(a, 2))) return 32 + size_t(U32(a, 4)) * 4;
  return 32;
}

void Stream::ServerUnit(std::string& out) {
  std::string& a = server_acc_;
  size_t total = a.size();
  if (server_setup_) {
    server_setup_ = false;
    total = 8 + size_t(U16(a, 6)) * 4;
  } else if (a[0] == 1) {
    total = 32 + size_t(U32(a, 4)) * 4;
    replies_++;
    last_reply_opcode_ = Answered(U16(a, 2));
    const auto it = pending_.find(U16(a, 2));
    if (it != pending_.end()) {
      if (it->second == Kind::kQueryShape) {
        a[8] = a[9] = a[10] = a[11] = 0;  // present, major opcode, first event, first error
      } else {
        std::string names;
        size_t at = 32;
        int kept = 0;
        for (int k = 0; k < static_cast<uint8_t>(a[1]) && at < a.size(); k++) {
          const size_t n = static_cast<uint8_t>(a[at]);
          if (at + 1 + n > a.size()) break;
          if (a.compare(at + 1, n, "SHAPE") != 0 || n != 5) {
            names.append(a, at, 1 + n);
            kept++;
          }
          at += 1 + n;
        }
        // Removing SHAPE from a list of SHAPE and SYNC leaves 5 bytes, padded to 8, so the length
        // field becomes 2. Count and length must both match the new body, or the client loses its
        // place in the stream.
        names.resize(Pad4(names.size()), '\0');
        a.resize(32);
        a += names;
        a[1] = static_cast<char>(kept);
        Put32(a, 4, static_cast<uint32_t>(names.size() / 4));
        total = a.size();
      }
      pending_.erase(it);
    }
  } else if (a[0] == 0) {
    pending_.erase(U16(a, 2));
    Answered(U16(a, 2));
  } else if ((static_cast<uint8_t>(a[0]) & 0x7f) == kGenericEvent) {
    total = 32 + size_t(U32(a, 4)) * 4;
  }
  out += a;
  server_skip_ = total > a.size() ? total - a.size() : 0;
  a.clear();
}

std::string Stream::FromServer(std::string_view in) {
  std::string out;
  size_t i = 0;
  for (;;) {
    if (server_skip_) {
      const size_t k = std::min(server_skip_, in.size() - i);
      out.append(in.substr(i, k));
      i += k, server_skip_ -= k;
      if (server_skip_) return out;
      continue;
    }
    const size_t need = ServerNeed();
    if (server_acc_.size() < need) {
      const size_t k = std::min(need - server_acc_.size(), in.size() - i);
      if (k == 0) return out;
      server_acc_.append(in.substr(i, k));
      i += k;
      continue;
    }
    ServerUnit(out);
  }
}

}  // namespace orvtest::relay
