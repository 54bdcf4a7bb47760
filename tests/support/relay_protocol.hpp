// The part of the relay that reads X protocol: pure, so it is tested on bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace orvtest::relay {

// Follows one X connection in both directions. Client bytes go to the server
// unchanged; server bytes come back with the SHAPE extension hidden from
// QueryExtension and ListExtensions replies.
class Stream {
 public:
  explicit Stream(bool hide_shape = true) : hide_shape_(hide_shape) {}
  void FromClient(std::string_view bytes);
  std::string FromServer(std::string_view bytes);
  // Replies the server has sent: each is a round trip the client waited for.
  uint64_t Replies() const { return replies_; }
  // The major opcode of the request the last reply answered (0 when unknown).
  uint8_t LastReplyOpcode() const { return last_reply_opcode_; }

 private:
  enum class Kind { kQueryShape, kListExtensions };
  size_t ClientNeed() const;
  void ClientUnit();
  size_t ServerNeed() const;
  void ServerUnit(std::string& out);
  uint16_t U16(const std::string& b, size_t at) const;
  uint32_t U32(const std::string& b, size_t at) const;
  void Put32(std::string& b, size_t at, uint32_t v) const;

  bool hide_shape_ = true;
  uint64_t replies_ = 0;
  bool big_endian_ = false;
  bool client_setup_ = true, server_setup_ = true;
  std::string client_acc_, server_acc_;
  size_t client_skip_ = 0, server_skip_ = 0;
  uint16_t sequence_ = 0;  // of the last request the client sent
  std::map<uint16_t, Kind> pending_;
  // Requests not answered or passed yet, oldest first: (sequence, opcode).
  std::deque<std::pair<uint16_t, uint8_t>> sent_;
  uint8_t last_reply_opcode_ = 0;
  uint8_t Answered(uint16_t sequence);
};

}  // namespace orvtest::relay
