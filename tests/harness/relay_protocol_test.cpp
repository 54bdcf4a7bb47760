// The SHAPE-hiding stream on raw protocol bytes, fed in every chunking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/relay_protocol.hpp"

namespace {

using orvtest::relay::Stream;

// Builds protocol units field by field in one byte order. The methods return the object itself, so
// a chain of calls reads in wire order.
struct Bytes {
  explicit Bytes(bool b) : big(b) {}
  bool big;
  std::string s;
  Bytes& u8(int v) { s.push_back(static_cast<char>(v)); return *this; }
  Bytes& u16(int v) {
    return big ? u8(v >> 8 & 0xff).u8(v & 0xff) : u8(v & 0xff).u8(v >> 8 & 0xff);
  }
  Bytes& u32(uint32_t v) {
    // The shift runs 24, 16, 8, 0 when big and 0, 8, 16, 24 otherwise, so 300 becomes 00 00 01 2c
    // or 2c 01 00 00.
    for (int k = 0; k < 4; k++) u8(static_cast<int>(v >> (big ? 24 - 8 * k : 8 * k) & 0xff));
    return *this;
  }
  Bytes& text(const std::string& t) { s += t; return *this; }
  // Alignment is counted from the start of the buffer, so a unit that needs padding must start on
  // a multiple of four.
  Bytes& pad() { while (s.size() % 4) u8(0); return *this; }
  Bytes& zeros(size_t n) { s.append(n, '\0'); return *this; }
};

std::string ConnSetup(bool big) {
  Bytes b(big);
  b.u8(big ? 'B' : 'l').u8(0).u16(11).u16(0).u16(4).u16(0).u16(0).text("AUTH");  // name "AUTH", no data
  return b.s;
}

std::string ConnSetupReply(bool big) {
  Bytes b(big);
  b.u8(1).u8(0).u16(11).u16(0).u16(2).zeros(8);  // two words of body
  return b.s;
}

std::string QueryExtension(bool big, const std::string& name) {
  Bytes b(big);
  // The length counts four-byte words, header included: "SHAPE" gives 2 + (5 + 3) / 4 = 4 words,
  // the last three bytes being padding.
  b.u8(98).u8(0).u16(static_cast<int>(2 + (name.size() + 3) / 4)).u16(static_cast<int>(name.size())).u16(0).text(name).pad();
  return b.s;
}

std::string QueryReply(bool big, int seq) {
  Bytes b(big);
  // Bytes 8 to 11 are all nonzero, so a cleared field can be told from one left alone.
  b.u8(1).u8(0).u16(seq).u32(0).u8(1).u8(129).u8(64).u8(128).zeros(20);
  return b.s;
}

std::string ListExtensionsReply(bool big, int seq, const std::vector<std::string>& names) {
  // The body is built first because the header carries its padded length in words.
  Bytes body(big);
  for (const auto& n : names) body.u8(static_cast<int>(n.size())).text(n);
  body.pad();
  Bytes b(big);
  b.u8(1).u8(static_cast<int>(names.size())).u16(seq).u32(static_cast<uint32_t>(body.s.size() / 4)).zeros(24).text(body.s);
  return b.s;
}

// Gets no reply but still uses up a sequence number.
std::string NoOperation(bool big) { Bytes b(big); b.u8(127).u8(0).u16(1); return b.s; }

// Feeds `data` in pieces of `chunk` bytes.
void FeedClient(Stream& st, const std::string& data, size_t chunk) {
  // substr shortens the last piece by itself; a chunk of zero would loop for ever.
  for (size_t i = 0; i < data.size(); i += chunk) st.FromClient(std::string_view(data).substr(i, chunk));
}
std::string FeedServer(Stream& st, const std::string& data, size_t chunk) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += chunk) out += st.FromServer(std::string_view(data).substr(i, chunk));
  return out;
}

TEST(RelayStream, HidesShapeOnlyInItsOwnReply) {
  for (bool big : {false, true}) {
    for (size_t chunk : {size_t(1), size_t(3), size_t(7), size_t(4096)}) {
      SCOPED_TRACE(testing::Message() << "big " << big << " chunk " << chunk);
      Stream st;
      // seq 1: XTEST, seq 2: NoOperation, seq 3: SHAPE.
      FeedClient(st, ConnSetup(big) + QueryExtension(big, "XTEST") + NoOperation(big) + QueryExtension(big, "SHAPE"), chunk);
      // Nothing answers seq 2, so the second reply belongs to the third request: replies must be
      // matched by number, not by counting them.
      const std::string server = ConnSetupReply(big) + QueryReply(big, 1) + QueryReply(big, 3);
      const std::string out = FeedServer(st, server, chunk);
      // Stops here on a short result, since substr below throws past the end. The layout is 16
      // bytes of setup, then two replies of 32.
      ASSERT_EQ(out.size(), server.size());
      const std::string xtest = out.substr(16, 32), shape = out.substr(48, 32);
      EXPECT_EQ(xtest, QueryReply(big, 1)) << "other extensions pass untouched";
      EXPECT_EQ(shape.substr(0, 8), QueryReply(big, 3).substr(0, 8));
      EXPECT_EQ(shape.substr(8, 4), std::string(4, '\0')) << "present, opcode, event, error cleared";
    }
  }
}

TEST(RelayStream, ListExtensionsLosesShape) {
  struct Row { std::vector<std::string> in, out; } rows[] = {
      {{"BIG-REQUESTS", "SHAPE", "XTEST"}, {"BIG-REQUESTS", "XTEST"}},
      {{"SHAPE"}, {}},
      {{"SHAPES", "XFIXES"}, {"SHAPES", "XFIXES"}},  // only the exact name
  };
  for (const Row& r : rows) {
    for (size_t chunk : {size_t(1), size_t(4096)}) {
      Stream st;
      Bytes req(false);
      req.u8(99).u8(0).u16(1);
      FeedClient(st, ConnSetup(false) + req.s, chunk);
      const std::string out = FeedServer(st, ConnSetupReply(false) + ListExtensionsReply(false, 1, r.in), chunk);
      // The expected reply is built afresh from the shorter list, so name count, length and
      // padding must all be right. For the first row the body shrinks from 28 bytes (7 words) to
      // 20 (5 words).
      EXPECT_EQ(out, ConnSetupReply(false) + ListExtensionsReply(false, 1, r.out)) << r.in.size();
    }
  }
}

TEST(RelayStream, LongUnitsAreSkippedWhole) {
  // A big request (32-bit length) and a GenericEvent whose payload looks like
  // a reply to the SHAPE query must not shift the parsing.
  Stream st;
  Bytes big_req(false);
  // The zero in the 16-bit field says that a 32-bit length follows. The 300 words include these
  // first 8 bytes.
  big_req.u8(18).u8(0).u16(0).u32(300).zeros(300 * 4 - 8);  // ChangeProperty, 1200 bytes
  FeedClient(st, ConnSetup(false) + big_req.s + QueryExtension(false, "SHAPE"), 5);
  Bytes ge(false);
  // 32 bytes of event plus 8 words of payload make 64 bytes, and the payload carries the awaited
  // number 2.
  ge.u8(35).u8(0).u16(1).u32(8).zeros(24).text(QueryReply(false, 2));
  const std::string server = ConnSetupReply(false) + ge.s + QueryReply(false, 2);
  const std::string out = FeedServer(st, server, 5);
  ASSERT_EQ(out.size(), server.size());
  EXPECT_EQ(out.substr(0, 16 + 64), server.substr(0, 16 + 64)) << "the event's payload is left alone";
  EXPECT_EQ(out[16 + 64 + 8], 0) << "the real reply is rewritten";
}

TEST(RelayStream, ErrorEndsTheWait) {
  // An error answers the query; a later reply with the same 16-bit number
  // (after a wrap) belongs to another request and stays as it is.
  Stream st;
  FeedClient(st, ConnSetup(false) + QueryExtension(false, "SHAPE"), 4096);
  Bytes err(false);
  err.u8(0).u8(8).u16(1).zeros(28);
  const std::string out = FeedServer(st, ConnSetupReply(false) + err.s + QueryReply(false, 1), 4096);
  // Offset 56 is the first byte that would be cleared in a SHAPE reply: 16 of setup, 32 of error,
  // then 8.
  EXPECT_EQ(out.substr(16 + 32 + 8, 1), std::string(1, '\1'));
}

}  // namespace
