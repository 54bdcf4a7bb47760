// Recognition and checking of sound files, on files built here.
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "player/ORV_SoundFile.hpp"
#include "player/sound_file_build.hpp"

using namespace sf;

namespace {

// The table tests drive byte strings through recognition and the check: a Case holds a file with
// either a refusal text or the description below, and Recognise joins the two calls so that one
// string decides the row. Later tests cut files short, convert 80-bit rates, and open real paths
// and standard input. Rows fill these fields by position, so a reordered field changes the meaning
// of each row. In frames and data_end, -1 stands for a length the header does not give; data_end
// is exclusive, as 24 + 16 = 40 in the first Sun row.
struct Expect {
  int data_start, frames, data_end, encoding, bits, channels, rate, little_endian;
};

struct Case {
  const char* name;
  Bytes file;
  const char* reason;  // "" when accepted
  Expect desc;         // checked only when accepted
};

// Short names keep a table row on one line; the rows compare them as plain ints against the
// description.
constexpr int U = ORV_ENC_ULAW, A = ORV_ENC_ALAW, S = ORV_ENC_SIGNED, US = ORV_ENC_UNSIGNED;

// Returns the first refusal met. The check runs only on a description that recognition accepted,
// so a row's text shows which of the two steps turned the file down.
std::string Recognise(const Bytes& file, ORV_SoundDesc* d) {
  std::string r = ORV_RecogniseSound(d, reinterpret_cast<const unsigned char*>(file.data()), file.size());
  return r.empty() ? ORV_CheckSound(*d) : r;
}

// Eight samples make 4 stereo or 8 mono frames, which is where the frame counts in the rows come
// from. The Sun and AIFF rows reuse these little-endian bytes, since no test here looks at sample
// values.
const Bytes kPcm = S16le({1, -1, 2, -2, 300, -300, 0, 0});  // 16 bytes

// A chunk that pushes what follows past the header window.
Bytes Junk(size_t n) { return Chunk("junk", Bytes(n, 'j'), false); }

// Offsets in the rows are sums of header sizes. WAVE samples start at 44: 12 bytes of RIFF header,
// 24 of fmt chunk, 8 of data header. The odd LIST chunk takes 8 + 3 + 1 pad = 12 more, giving 56.
// AIFF samples start at 54: 12 of FORM header, 26 of COMM, 8 of SSND header and 8 for its two
// leading fields; an SSND offset of 4 moves that to 58.
std::vector<Case> Cases() {
  const Bytes r44100 = Extended(44100);
  // Refused rows leave the description empty because it is never compared. A data size of
  // 0xFFFFFFFF, or 0 in a Sun header, must come out as -1 rather than as a length.
  return {
      {"three bytes are headerless u-law", "abc", "", {0, -1, -1, U, 8, 1, 8000, 0}},
      {"text is headerless u-law", "hello, world\n", "", {0, -1, -1, U, 8, 1, 8000, 0}},

      {"sun 16-bit", Sun(24, 16, 3, 22050, 2, kPcm), "", {24, 4, 40, S, 16, 2, 22050, 0}},
      {"sun 24-bit is refused", Sun(24, 12, 4, 8000, 1, Bytes(12, 0)), "Can't handle 24-bit samples", {}},
      {"sun unknown size plays to the end", Sun(32, 0xFFFFFFFF, 1, 8000, 1, "xx"), "", {32, -1, -1, U, 8, 1, 8000, 0}},
      {"sun size 0 is unknown", Sun(24, 0, 2, 8000, 1, "xx"), "", {24, -1, -1, S, 8, 1, 8000, 0}},
      {"sun unknown encoding", Sun(24, 4, 9, 8000, 1), "Unrecognized sound type in Sun .snd file", {}},
      {"sun without channels", Sun(24, 16, 3, 8000, 0, kPcm), "Can't handle data with 0 channels", {}},
      {"sun data offset past int", Sun(0x80000000u, 4, 1, 8000, 1), "Bad Sun .snd file: data offset out of range", {}},
      {"sun truncated header", ".snd" + Be32(24) + Be32(8), "Bad Sun .snd file: header too short", {}},
      {"sun rate 0", Sun(24, 4, 1, 0, 1, "abcd"), "Can't handle a sample rate of 0 Hz", {}},
      {"sun rate past int", Sun(24, 4, 1, 0x90000000u, 1, "abcd"), "Can't handle a sample rate of -1 Hz", {}},

      {"wave 16-bit stereo", Wave(1, 2, 44100, 16, kPcm), "", {44, 4, 60, S, 16, 2, 44100, 1}},
      {"wave 8-bit is unsigned", Wave(1, 1, 11025, 8, "abcdef"), "", {44, 6, 50, US, 8, 1, 11025, 1}},
      {"wave 12-bit rounds up to 16", Wave(1, 1, 8000, 12, kPcm), "", {44, 8, 60, S, 16, 1, 8000, 1}},
      {"wave tag 7 is compressed", Wave(7, 1, 8000, 8, "ab"), "WAVE file not understood (compressed?)", {}},
      {"wave tag 257 is u-law", Wave(257, 1, 8000, 4, "abcd"), "", {44, 4, 48, U, 8, 1, 8000, 1}},
      {"wave tag 258 is a-law", Wave(258, 1, 8000, 8, "abcd"), "", {44, 4, 48, A, 8, 1, 8000, 1}},
      {"wave a-law only at 8 kHz mono", Wave(258, 2, 11025, 8, "abcd"),
       "Sample is ALAW: can only handle that at 8 kHz mono, but got 2 channels at 11025 Hz", {}},
      {"wave 24-bit", Wave(1, 1, 8000, 24, Bytes(6, 0)), "Can't handle 24-bit samples", {}},
      {"wave 3 channels", Wave(1, 3, 8000, 16, Bytes(6, 0)), "Can't handle data with 3 channels", {}},
      {"riff of another type", Riff(Fmt(1, 1, 8000, 8), "AVI "), "RIFF-type file of unknown type AVI ", {}},
      {"wave without data", Riff(Fmt(1, 1, 8000, 8)), "Bad WAVE file: can't find the sound", {}},
      {"wave without fmt", Riff(Chunk("data", "ab", false)), "WAVE file not understood (compressed?)", {}},
      {"wave data past the window", Riff(Fmt(1, 1, 8000, 8) + Junk(4096) + Chunk("data", "ab", false)),
       "Bad WAVE file: can't find the sound", {}},
      {"wave odd chunk is padded", Riff(Chunk("LIST", "odd", false) + Fmt(1, 1, 8000, 8) + Chunk("data", "ab", false)),
       "", {56, 2, 58, US, 8, 1, 8000, 1}},
      {"wave streaming size plays to the end",
       Riff(Fmt(1, 1, 8000, 16) + ChunkWithSize("data", 0xFFFFFFFF, kPcm, false)), "", {44, -1, -1, S, 16, 1, 8000, 1}},
      {"wave huge chunk stops the walk",
       Riff(Fmt(1, 1, 8000, 8) + ChunkWithSize("junk", 0xFFFFFFF0, "", false) + Chunk("data", "ab", false)),
       "Bad WAVE file: can't find the sound", {}},
      {"wave short fmt", Riff(Chunk("fmt ", "abcd", false) + Chunk("data", "ab", false)),
       "Bad WAVE file: fmt chunk too short", {}},
      {"wave fmt cut by the end of file", "RIFF" + Le32(100) + "WAVE" + "fmt " + Le32(16) + Le16(1) + Le16(1),
       "Bad WAVE file: fmt chunk too short", {}},
      {"wave linear fmt without bits", Riff(Chunk("fmt ", Le16(1) + Le16(1) + Le32(8000), false) + Chunk("data", "ab", false)),
       "Bad WAVE file: fmt chunk too short", {}},
      {"wave nested container", Riff(Chunk("RIFF", "WAVE" + Fmt(1, 1, 8000, 8) + Chunk("data", "ab", false), false)),
       "", {56, 2, 58, US, 8, 1, 8000, 1}},
      {"wave nested container forgets the outer fmt",
       Riff(Fmt(1, 1, 8000, 8) + Chunk("RIFF", "WAVE" + Chunk("data", "ab", false), false)),
       "WAVE file not understood (compressed?)", {}},
      {"riff header cut short", "RIFF" + Le32(4), "Bad WAVE file: header too short", {}},

      {"aiff 44100", Form(Comm(2, 4, 16, r44100) + Ssnd(kPcm)), "", {54, 4, 70, S, 16, 2, 44100, 0}},
      {"aiff 12-bit rounds up", Form(Comm(1, 8, 12, Extended(8000)) + Ssnd(kPcm)), "", {54, 8, 70, S, 16, 1, 8000, 0}},
      {"aiff ssnd offset", Form(Comm(1, 8, 16, Extended(8000)) + Ssnd(kPcm, 4)), "", {58, 8, 74, S, 16, 1, 8000, 0}},
      {"aiff ssnd offset past the chunk", Form(Comm(1, 8, 16, Extended(8000)) + Chunk("SSND", Be32(0x7FFFFFF0) + Be32(0), true)),
       "Bad AIFF file: sound data offset out of range", {}},
      {"aiff without comm", Form(Ssnd(kPcm)), "Bad AIFF file: missing COMM chunk", {}},
      {"aiff without ssnd", Form(Comm(1, 8, 16, r44100)), "Bad AIFF file: can't find the sound", {}},
      {"aifc without ssnd", Form(Comm(1, 8, 16, r44100), "AIFC"), "Can't handle compressed AIFF data", {}},
      {"aifc with ssnd plays linear", Form(Comm(1, 8, 16, r44100) + Ssnd(kPcm), "AIFC"), "", {54, 8, 70, S, 16, 1, 44100, 0}},
      {"iff of another type", Form(Comm(1, 8, 16, r44100), "8SVX"), "IFF-type file of unknown type 8SVX", {}},
      {"aiff short comm", Form(Chunk("COMM", Be16(1) + Be32(8), true) + Ssnd(kPcm)), "Bad AIFF file: COMM chunk too short", {}},
      {"aiff infinite rate", Form(Comm(1, 8, 16, Be16(0x7FFF) + Bytes(8, '\0')) + Ssnd(kPcm)),
       "Can't handle a sample rate of 0 Hz", {}},
      {"form header cut short", "FORM" + Be32(4) + "AI", "Bad AIFF file: header too short", {}},
  };
}

TEST(SoundFile, RecognisesAndChecks) {
  // The returned vector lives until the loop ends, so the reference into it stays valid.
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ORV_SoundDesc d;
    // A std::string is compared with the C string by content, and an accepted file must give
    // exactly the empty text.
    EXPECT_EQ(Recognise(c.file, &d), c.reason);
    // A non-empty reason ends the row here: a refused file makes no promise about the
    // description's fields.
    if (*c.reason) continue;
    const Expect& e = c.desc;
    EXPECT_EQ(d.data_start, e.data_start);
    EXPECT_EQ(d.frames, e.frames);
    EXPECT_EQ(d.data_end, e.data_end);
    EXPECT_EQ(d.encoding, e.encoding);
    EXPECT_EQ(d.bits, e.bits);
    EXPECT_EQ(d.channels, e.channels);
    EXPECT_EQ(d.rate, e.rate);
    EXPECT_EQ(d.little_endian, e.little_endian);
  }
}

// Every prefix of valid files must be handled without reading past it (the
// sanitizer tree catches any overread).
TEST(SoundFile, TruncatedFilesStayInBounds) {
  // One file of each container format, of 60, 70 and 40 bytes, so that each header parser meets a
  // cut at each of its fields.
  const Bytes files[] = {Wave(1, 2, 44100, 16, kPcm), Form(Comm(2, 4, 16, Extended(44100)) + Ssnd(kPcm)),
                         Sun(24, 16, 3, 22050, 2, kPcm)};
  // Every prefix is read within its own bytes (an exact-size copy, so the
  // sanitizer tree catches a read past it) and either refused or described
  // with its samples starting inside what was given.
  for (const Bytes& f : files) {
    // Both ends are included: 0 tries an input with no bytes, and f.size() the complete file.
    for (size_t n = 0; n <= f.size(); n++) {
      SCOPED_TRACE(n);
      // A view into f would not do, as the bytes after the prefix would still be readable there
      // and hide an overread. For n = 0 the vector may hand out a null pointer along with size 0.
      std::vector<unsigned char> copy(f.begin(), f.begin() + long(n));
      ORV_SoundDesc d;
      // ORV_CheckSound is left out: the bounds below concern only what the header reader derived
      // from the bytes.
      const std::string reason = ORV_RecogniseSound(&d, copy.data(), copy.size());
      if (!reason.empty()) continue;
      EXPECT_GE(d.data_start, 0);
      // Equality is allowed, because a file may be cut exactly where its samples would begin, such
      // as a WAVE file of 44 bytes.
      EXPECT_LE(static_cast<size_t>(d.data_start), n);
      // The end is compared with the start and not with n: a header can announce more samples than
      // the prefix still holds.
      if (d.data_end != -1) {
        EXPECT_GE(d.data_end, d.data_start);
      }
    }
    // Without this part the loop above would also pass for a reader that refuses everything.
    ORV_SoundDesc whole;
    EXPECT_EQ(ORV_RecogniseSound(&whole, reinterpret_cast<const unsigned char*>(f.data()), f.size()), "")
        << "the whole file is understood";
    EXPECT_LT(static_cast<size_t>(whole.data_start), f.size());
  }
}

// Setting only the width leaves the encoding at its default, which this refusal shows to count as
// nonlinear. The second half names A-law explicitly.
TEST(SoundFile, CheckRefusesNonlinear16Bit) {
  ORV_SoundDesc d;
  d.bits = 16;
  EXPECT_EQ(ORV_CheckSound(d), "Can't handle 16-bit nonlinear data");
  d.encoding = ORV_ENC_ALAW;
  // 8000 Hz is the rate the A-law rule asks for, so the refusal must come from the 16 bits and not
  // from the rate.
  d.rate = 8000;
  EXPECT_EQ(ORV_CheckSound(d), "Can't handle 16-bit nonlinear data");
}

// The sign is the top bit of the first byte in the big-endian extended form: for 44100 the byte
// 0x40 becomes 0xC0. The argument is taken by value, so the caller's bytes stay as they were; it
// must not be empty.
Bytes Negative(Bytes b) {
  b[0] = char(b[0] | 0x80);
  return b;
}

TEST(SoundFile, ExtendedRate) {
  // A fraction is cut off, and a value with no int equivalent gives 0, which the check then
  // refuses as a rate. The row for 1e12 lies far above 2147483647, the largest 32-bit int.
  const struct {
    Bytes bytes;
    int hz;
  } rows[] = {
      {Extended(44100), 44100},
      {Extended(8000), 8000},
      {Extended(22050.75), 22050},                       // truncated
      {Extended(0), 0},
      {Negative(Extended(44100)), -44100},
      {Be16(0x7FFF) + Bytes(8, '\xff'), 0},              // not a number
      {Extended(1e12), 0},                               // does not fit
      {Be16(0x0001) + Bytes(8, '\x80'), 0},              // tiny
  };
  // The function takes no length, so each row has to supply the full ten bytes.
  for (const auto& r : rows) {
    EXPECT_EQ(ORV_ExtendedToInt(reinterpret_cast<const unsigned char*>(r.bytes.data())), r.hz);
  }
}

TEST(SoundFile, OpenReasons) {
  TempDir home;
  home.Write("empty.au", "");
  // The content matches no known magic and so counts as headerless u-law. The same 1001 bytes
  // serve one row just over its cap and one exactly at it.
  home.Write("small.au", Bytes(1001, 'x'));
  // With no writer at the other end, a plain blocking open for reading would hang on this pipe, so
  // the refusal has to come without waiting.
  ASSERT_EQ(mkfifo(home.File("fifo").c_str(), 0600), 0);
  mkdir(home.File("dir").c_str(), 0700);
  const int over = open(home.File("over.au").c_str(), O_WRONLY | O_CREAT, 0600);
  // Extending by ftruncate gives the file its size of 268435457 bytes without writing them, one
  // more than the cap.
  ASSERT_EQ(ftruncate(over, ORV_MAX_INPUT + 1), 0);  // sparse
  close(over);
  const struct {
    const char* name;
    std::string path;
    long cap;
    std::string reason;
  } rows[] = {
      {"missing", home.File("missing.wav"), ORV_MAX_INPUT, home.File("missing.wav") + ": No such file or directory"},
      {"empty", home.File("empty.au"), ORV_MAX_INPUT, "Input file was empty"},
      {"directory", home.File("dir"), ORV_MAX_INPUT, home.File("dir") + ": is a directory, not a regular file"},
      {"fifo", home.File("fifo"), ORV_MAX_INPUT, home.File("fifo") + ": is a named pipe, not a regular file"},
      {"device", "/dev/null", ORV_MAX_INPUT, "/dev/null: is a character device, not a regular file"},
      {"over the cap", home.File("over.au"), ORV_MAX_INPUT,
       home.File("over.au") + ": too large to play (268435457 bytes; at most 268435456)"},
      {"over a smaller cap", home.File("small.au"), 1000, home.File("small.au") + ": too large to play (1001 bytes; at most 1000)"},
      {"at the cap", home.File("small.au"), 1001, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Input and description are new for each row, so nothing read for one path can carry over to
    // the next.
    ORV_SoundInput in;
    // The cap has to be in place before the open, which compares the file size with it.
    in.cap = r.cap;
    ORV_SoundDesc d;
    EXPECT_EQ(ORV_OpenSound(r.path.c_str(), &in, &d), r.reason);
    if (r.reason.empty()) {
      // This holds because the one accepted row has a cap equal to its file size, 1001 bytes.
      EXPECT_EQ(in.total, r.cap);
    }
  }
}

// A file larger than one block of the input buffer is read whole at once.
TEST(SoundFile, OpenReadsAcrossBlocks) {
  TempDir home;
  // The 44 header bytes bring the file to 600044, more than one block holds. All sample bytes are
  // 1, so a copy from anywhere past the header has a known result.
  home.Write("big.wav", Wave(1, 1, 8000, 16, Bytes(600000, '\x01')));
  ORV_SoundInput in;
  ORV_SoundDesc d;
  EXPECT_EQ(ORV_OpenSound(home.File("big.wav").c_str(), &in, &d), "");
  // End of file is already seen when the open returns, so no later read is needed.
  EXPECT_TRUE(in.eof);
  EXPECT_EQ(in.total, 600044);
  ASSERT_EQ(in.blocks.size(), 2u);
  unsigned char across[4];
  // Starting two bytes before the block boundary takes two bytes from the first block and two from
  // the second.
  in.Copy(long(ORV_InputBlock::kRoom) - 2, 4, across);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(across), 4), "\x01\x01\x01\x01");
}

// Standard input is a stream: its size shows only as it is read. Nothing
// past the cap is kept, and a stream that ends exactly there is whole.
TEST(SoundFile, OpenStandardInputUpToTheCap) {
  const struct {
    const char* name;
    size_t bytes;
    std::string reason;
  } rows[] = {
      {"ends at the cap", 5000, ""},
      {"one byte more", 5001, "standard input: too large to play (more than 5000 bytes)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const Bytes data(r.bytes, 'x');
    // The whole content is written before anything reads it, which works only while it fits in the
    // pipe's buffer; a much larger row would block here for good.
    ASSERT_EQ(write(p[1], data.data(), data.size()), ssize_t(data.size()));
    // With the only write end closed, the reader sees end of file after the last byte instead of
    // waiting for more.
    close(p[1]);
    // The real standard input is kept aside while descriptor 0 stands for the pipe, and put back
    // before the checks.
    const int saved = dup(0);
    dup2(p[0], 0);
    close(p[0]);
    ORV_SoundInput in;
    in.cap = 5000;
    ORV_SoundDesc d;
    const std::string reason = ORV_OpenSound("-", &in, &d);
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(reason, r.reason);
    // Both rows expect the same total: the extra byte of the second is noticed but not counted.
    EXPECT_EQ(in.total, 5000);
  }
}

TEST(SoundFile, OpenReadsStandardInputInPieces) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int saved = dup(0);
  dup2(p[0], 0);
  close(p[0]);
  const Bytes file = Wave(1, 1, 8000, 8, Bytes(5000, 'x'));
  // The header arrives in two writes; the reader must wait for the second.
  ASSERT_EQ(write(p[1], file.data(), 10), 10);
  // The thread uses p and file by reference, so it must be joined before they go out of scope. Ten
  // bytes are less than the 12-byte RIFF header, and the pause makes it likely that the reader
  // finds only those first.
  std::thread late([&] {
    usleep(50000);
    ssize_t w = write(p[1], file.data() + 10, file.size() - 10);
    (void)w;
    // Closing here, after the last write, is what gives the stream its end.
    close(p[1]);
  });
  ORV_SoundInput in;
  ORV_SoundDesc d;
  const std::string reason = ORV_OpenSound("-", &in, &d);
  // Joining comes before standard input is restored: descriptor 0 is the last read end, and a
  // write after it closed would raise SIGPIPE. Bytes the reader left behind fit in the pipe, so
  // the thread can finish.
  late.join();
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(reason, "");
  EXPECT_EQ(d.data_start, 44);
  // Only a lower bound is checked, as the open may return before all 5044 bytes have been read.
  EXPECT_GE(in.total, 4096);
}

}  // namespace
