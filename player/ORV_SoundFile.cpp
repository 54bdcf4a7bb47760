/*
 * Reads a sound from a path or standard input into a chain of memory blocks, then works out its
 * format from the leading bytes. ORV_OpenSound drives it: it opens the descriptor, has ReadMore
 * collect enough input for the header, and passes that to ORV_RecogniseSound, which picks a reader
 * by the first four bytes. The readers fill an ORV_SoundDesc, and ORV_CheckSound then refuses what
 * cannot be played. Failures travel back as reason strings, with "" for success, while -1 in a
 * frame count or data end means unknown. After opening, ReadMore keeps appending and Copy fetches
 * bytes by file offset.
 */
#include "player/ORV_SoundFile.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes are widened before the shift because a plain byte promotes to int, where 0x80 << 24
// would not fit. These readers check no bounds: the caller must know that the bytes are there.
uint32_t Be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Le32(const unsigned char* p) {
  return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}
unsigned Be16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }
unsigned Le16(const unsigned char* p) { return (unsigned(p[1]) << 8) | p[0]; }

// Rounds up to whole bytes, so 12 bits become 16 and 8 stay 8. 0 stays 0, which the callers read
// as no format found.
int RoundBits(unsigned bits) { return int((bits + 7) / 8 * 8); }

// A file offset or count that must fit the descriptor's ints; -1 otherwise.
int FitOrUnknown(uint64_t v) { return v > uint64_t(INT_MAX) ? -1 : int(v); }

// Longer results are cut to the buffer, which is ample for the four-character ids passed here.
std::string Format(const char* fmt, const char* arg) {
  char buf[128];
  snprintf(buf, sizeof buf, fmt, arg);
  return buf;
}

// Stops at a zero byte, so an id padded with zeros gives a shorter string.
std::string FourChars(const unsigned char* p) {
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 4));
}

// The chunk walk shared by AIFF and WAVE. Every offset read from the file is
// checked against the bytes actually read before it is followed.
class ChunkWalk {
 public:
  ChunkWalk(const unsigned char* data, size_t len, bool wave, ORV_SoundDesc* d)
      : data_(data), len_(len), wave_(wave), d_(d) {}

  // Walks the chunks in [start, end); returns a reason or "".
  std::string Walk(uint64_t start, uint64_t end) {
    // Zero marks "not found yet": after the walk the callers test bits for a usable format chunk
    // and data_start for sound data. A nested form clears both again.
    d_->data_start = 0;
    d_->bits = 0;
    uint64_t pos = start;
    while (pos < end && pos < ORV_CHUNK_WINDOW) {
      // This is no error in itself: what was found so far stands, and the caller decides whether
      // it is enough. The sums are 64-bit, so a 32-bit size from the file cannot wrap pos
      // backwards, and each round advances by at least 8.
      if (pos + 8 > len_) break;  // the file ends before this chunk's header
      const unsigned char* id = data_ + pos;
      const uint32_t size = Size(data_ + pos + 4);
      const uint64_t contents = pos + 8;
      const uint64_t chunk_end = contents + size;
      std::string reason;
      if (memcmp(id, wave_ ? "RIFF" : "FORM", 4) == 0) {
        // A nested form is walked like the outer one, starting after its id, size and type (4
        // bytes each). Each level begins 12 bytes further on, so the window also bounds the
        // recursion.
        reason = Walk(pos + 12, chunk_end + (size & 1));
      } else if (memcmp(id, wave_ ? "fmt " : "COMM", 4) == 0) {
        reason = wave_ ? Fmt(contents, size) : Comm(contents, size);
      } else if (memcmp(id, wave_ ? "data" : "SSND", 4) == 0) {
        reason = wave_ ? Data(contents, size) : Ssnd(contents, size, chunk_end);
      }
      if (!reason.empty()) return reason;
      // Chunks are padded to even length and the size leaves the pad out: contents at 20 with size
      // 5 end at 25, and the next chunk starts at 26.
      pos = chunk_end + (size & 1);
    }
    return "";
  }

 private:
  uint32_t Size(const unsigned char* p) const { return wave_ ? Le32(p) : Be32(p); }
  // Two separate limits: the chunk must claim the bytes, and they must already be in memory. The
  // rest of a long chunk may lie beyond len_, as sound data usually does.
  bool Readable(uint64_t contents, uint32_t size, uint32_t need) const {
    return size >= need && contents + need <= len_;
  }

  std::string Comm(uint64_t at, uint32_t size) {
    // The 18 bytes are channels (2), frames (4), bits (2) and the rate as a 10-byte extended
    // float.
    if (!Readable(at, size, 18)) return "Bad AIFF file: COMM chunk too short";
    const unsigned char* p = data_ + at;
    d_->channels = int(Be16(p));
    d_->frames = FitOrUnknown(Be32(p + 2));
    d_->bits = RoundBits(Be16(p + 6));
    d_->rate = ORV_ExtendedToInt(p + 8);
    d_->encoding = ORV_ENC_SIGNED;
    d_->little_endian = 0;
    return "";
  }

  std::string Ssnd(uint64_t at, uint32_t size, uint64_t chunk_end) {
    if (!Readable(at, size, 8)) return "Bad AIFF file: SSND chunk too short";
    // The chunk opens with an offset and a block size, 4 bytes each, and the samples start that
    // offset after them: contents at 46 with offset 0 give 54. A start equal to chunk_end passes
    // and means an empty sound.
    const uint64_t start = at + 8 + Be32(data_ + at);
    if (start > chunk_end || start > uint64_t(INT_MAX))
      return "Bad AIFF file: sound data offset out of range";
    d_->data_start = int(start);
    d_->data_end = FitOrUnknown(chunk_end);
    return "";
  }

  std::string Fmt(uint64_t at, uint32_t size) {
    if (!Readable(at, size, 8)) return "Bad WAVE file: fmt chunk too short";
    const unsigned char* p = data_ + at;
    const unsigned tag = Le16(p);
    d_->channels = int(Le16(p + 2));
    d_->rate = FitOrUnknown(Le32(p + 4));
    // Only this tag reads the bit depth at p + 14, hence the longer check. A tag without a branch
    // leaves bits at 0, which ReadWave reports as not understood.
    if (tag == 1) {
      if (!Readable(at, size, 16)) return "Bad WAVE file: fmt chunk too short";
      d_->bits = RoundBits(Le16(p + 14));
      // WAVE stores samples of up to 8 bits unsigned and wider ones signed. The test uses the
      // rounded depth, so 4 bits count as 8.
      d_->encoding = d_->bits == 8 ? ORV_ENC_UNSIGNED : ORV_ENC_SIGNED;
    } else if (tag == 0x0101) {
      d_->bits = 8;
      d_->encoding = ORV_ENC_ULAW;
    } else if (tag == 0x0102) {
      d_->bits = 8;
      d_->encoding = ORV_ENC_ALAW;
    }
    return "";
  }

  std::string Data(uint64_t at, uint32_t size) {
    if (at > uint64_t(INT_MAX)) return "Bad WAVE file: can't find the sound";
    d_->data_start = int(at);
    // Streaming writers leave the size at its maximum: play to the end.
    d_->data_end = FitOrUnknown(at + size);
    // Uses the depth and channels of a fmt chunk met earlier in the walk. 1000 bytes of 16-bit
    // stereo give a divisor of 4 and 250 frames; without a depth or channels the divisor becomes 1
    // to avoid dividing by zero.
    uint64_t divisor = uint64_t(d_->bits / 8) * uint64_t(d_->channels > 0 ? d_->channels : 0);
    if (divisor == 0) divisor = 1;
    d_->frames = d_->data_end < 0 ? -1 : FitOrUnknown(size / divisor);
    return "";
  }

  const unsigned char* data_;
  size_t len_;
  bool wave_;
  ORV_SoundDesc* d_;
};

std::string ReadAiff(ORV_SoundDesc* d, const unsigned char* data, size_t len) {
  if (len < 12) return "Bad AIFF file: header too short";
  const bool aifc = memcmp(data + 8, "AIFC", 4) == 0;
  if (!aifc && memcmp(data + 8, "AIFF", 4) != 0)
    return Format("IFF-type file of unknown type %s", FourChars(data + 8).c_str());
  const uint32_t size = Be32(data + 4);
  ChunkWalk walk(data, len, false, d);
  // The size field counts from byte 8, so the form ends at 8 + size plus any pad byte, and its
  // chunks start at 12, after the type.
  std::string reason = walk.Walk(12, uint64_t(8) + size + (size & 1));
  if (!reason.empty()) return reason;
  if (d->bits == 0) return "Bad AIFF file: missing COMM chunk";
  if (d->data_start != 0) return "";
  return aifc ? "Can't handle compressed AIFF data" : "Bad AIFF file: can't find the sound";
}

std::string ReadWave(ORV_SoundDesc* d, const unsigned char* data, size_t len) {
  if (len < 12) return "Bad WAVE file: header too short";
  if (memcmp(data + 8, "WAVE", 4) != 0)
    return Format("RIFF-type file of unknown type %s", FourChars(data + 8).c_str());
  const uint32_t size = Le32(data + 4);
  ChunkWalk walk(data, len, true, d);
  std::string reason = walk.Walk(12, uint64_t(8) + size + (size & 1));
  if (!reason.empty()) return reason;
  if (d->bits == 0) return "WAVE file not understood (compressed?)";
  if (d->data_start == 0) return "Bad WAVE file: can't find the sound";
  // Set here because the chunk handlers for WAVE leave the byte order alone.
  d->little_endian = 1;
  return "";
}

std::string ReadSun(ORV_SoundDesc* d, const unsigned char* data, size_t len) {
  if (len < 24) return "Bad Sun .snd file: header too short";
  const uint32_t start = Be32(data + 4);
  const uint32_t size = Be32(data + 8);
  const uint32_t code = Be32(data + 12);
  if (start > uint32_t(INT_MAX)) return "Bad Sun .snd file: data offset out of range";
  switch (code) {
    case 1: d->encoding = ORV_ENC_ULAW; d->bits = 8; break;
    case 2: d->encoding = ORV_ENC_SIGNED; d->bits = 8; break;
    // The 24-bit and 32-bit codes below are recognised too, so that ORV_CheckSound can refuse them
    // by naming their depth.
    case 3: d->encoding = ORV_ENC_SIGNED; d->bits = 16; break;
    case 4: d->encoding = ORV_ENC_SIGNED; d->bits = 24; break;
    case 5: d->encoding = ORV_ENC_SIGNED; d->bits = 32; break;
    default: return "Unrecognized sound type in Sun .snd file";
  }
  d->data_start = int(start);
  d->rate = FitOrUnknown(Be32(data + 16));
  const uint32_t channels = Be32(data + 20);
  // Clamped instead of wrapped, so that an absurd count stays positive and ORV_CheckSound refuses
  // it.
  d->channels = channels > uint32_t(INT_MAX) ? INT_MAX : int(channels);
  d->little_endian = 0;
  // A size of 0 or one beyond int counts as unknown, and the sound then runs to the end of the
  // input.
  if (size == 0 || size > uint32_t(INT_MAX)) {
    d->frames = -1;
    d->data_end = -1;
  } else {
    // Dividing in two steps avoids a product that could overflow: 8000 bytes of 16-bit stereo give
    // 4000 samples, then 2000 frames.
    d->frames = channels == 0 ? -1 : int(size / uint32_t(d->bits / 8) / channels);
    d->data_end = FitOrUnknown(uint64_t(start) + size);
  }
  return "";
}

}  // namespace

// Decodes an 80-bit extended float: sign, 15-bit exponent biased by 16383, and a 64-bit mantissa
// whose top bit is the integer part. For 44100 the exponent field is 0x400E, or 15 after the bias,
// and the mantissa is 44100 * 2^48; scaling by 2^(15 - 63) gives 44100 back. Fractions are
// dropped, and what has no int value becomes 0, which ORV_CheckSound refuses as a rate.
int ORV_ExtendedToInt(const unsigned char* p) {
  const int sign_exp = int(Be16(p));
  const int exponent = sign_exp & 0x7FFF;
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; i++) mantissa = (mantissa << 8) | p[2 + i];
  if (exponent == 0x7FFF) return 0;  // infinity or NaN
  double v = std::ldexp(double(mantissa), exponent - 16383 - 63);
  if (sign_exp & 0x8000) v = -v;
  // Converting an out-of-range double to int is undefined, so the range is tested first. The
  // limits lie one beyond int's because truncation brings a value such as INT_MAX + 0.5 back into
  // range.
  if (!(v > double(INT_MIN) - 1.0 && v < double(INT_MAX) + 1.0)) return 0;
  return int(v);
}

// Input without a known magic is not an error: it falls through to raw u-law played from byte 0.
// Here a data_start of 0 is a real position, unlike in the chunk walk.
std::string ORV_RecogniseSound(ORV_SoundDesc* desc, const unsigned char* data, size_t len) {
  if (len >= 4 && memcmp(data, "FORM", 4) == 0) return ReadAiff(desc, data, len);
  if (len >= 4 && memcmp(data, ".snd", 4) == 0) return ReadSun(desc, data, len);
  if (len >= 4 && memcmp(data, "RIFF", 4) == 0) return ReadWave(desc, data, len);
  *desc = ORV_SoundDesc{};  // headerless u-law at 8000 Hz
  desc->data_start = 0;
  return "";
}

// The common gate behind all the readers, which may leave a rate of 0 or -1 or an odd channel
// count for it to refuse.
std::string ORV_CheckSound(const ORV_SoundDesc& d) {
  char buf[160];
  if (d.bits != 8 && d.bits != 16) {
    snprintf(buf, sizeof buf, "Can't handle %d-bit samples", d.bits);
    return buf;
  }
  if (d.channels != 1 && d.channels != 2) {
    snprintf(buf, sizeof buf, "Can't handle data with %d channels", d.channels);
    return buf;
  }
  if (d.encoding == ORV_ENC_ALAW && (d.channels != 1 || d.rate != 8000)) {
    snprintf(buf, sizeof buf,
             "Sample is ALAW: can only handle that at 8 kHz mono, but got %d channels at %d Hz",
             d.channels, d.rate);
    return buf;
  }
  if (d.bits == 16 && (d.encoding == ORV_ENC_ULAW || d.encoding == ORV_ENC_ALAW))
    return "Can't handle 16-bit nonlinear data";
  // The rate divides time in the converter.
  if (d.rate < 1) {
    snprintf(buf, sizeof buf, "Can't handle a sample rate of %d Hz", d.rate);
    return buf;
  }
  return "";
}

ORV_SoundInput::~ORV_SoundInput() {
  // Standard input is borrowed, so own_fd keeps it open.
  if (own_fd && fd >= 0) close(fd);
}

// Reads until the input ends, would block, or the stop flag is raised, and returns 0 for all
// three; callers tell them apart by eof. A failed read returns -1 once and sets eof, so later
// calls do not retry, and the bytes already read are kept.
int ORV_SoundInput::ReadMore() {
  while (!eof && !(stop && stop->load(std::memory_order_relaxed))) {
    if (total >= cap) {
      // One byte more tells a stream that ends at the cap from one that is
      // too long; nothing past the cap is kept.
      unsigned char probe;
      const ssize_t r = read(fd, &probe, 1);
      if (r >= 0) {
        too_large = r > 0;
        eof = true;
      } else if (errno != EINTR) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        read_error = errno;
        eof = true;
        return -1;
      }
      continue;
    }
    if (blocks.empty() || blocks.back().filled == ORV_InputBlock::kRoom) {
      ORV_InputBlock b;
      // A block is added only when the last one is full, so every block but the last holds kRoom
      // bytes. Copy relies on this to find a block by division.
      b.offset = blocks.empty() ? 0 : blocks.back().offset + long(ORV_InputBlock::kRoom);
      b.room.reset(new unsigned char[ORV_InputBlock::kRoom]);
      blocks.push_back(std::move(b));
    }
    ORV_InputBlock& b = blocks.back();
    // Limited by the room left and by the cap, so total reaches the cap exactly and the probe
    // above takes over.
    const size_t want = std::min(ORV_InputBlock::kRoom - b.filled, size_t(cap - total));
    const ssize_t r = read(fd, b.room.get() + b.filled, want);
    if (r > 0) {
      b.filled += size_t(r);
      total += r;
    } else if (r == 0) {
      eof = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else {
      read_error = errno;
      eof = true;
      return -1;
    }
  }
  return 0;
}

// For input whose excess shows only while reading, so it cannot give the real size as RefuseKind
// does.
std::string ORV_SoundInput::TooLarge() const {
  return name + ": too large to play (more than " + std::to_string(cap) + " bytes)";
}

// Copies across block borders. Bytes not read yet are left untouched in out: with 100 bytes in the
// last block, asking for 30 from 90 copies 10. pos must not be negative.
void ORV_SoundInput::Copy(long pos, size_t n, unsigned char* out) const {
  size_t i = size_t(pos / long(ORV_InputBlock::kRoom));
  size_t at = size_t(pos % long(ORV_InputBlock::kRoom));
  while (n > 0 && i < blocks.size()) {
    // The inner min keeps the subtraction from wrapping when the start lies beyond what is filled;
    // take is then 0.
    const size_t take = std::min(n, blocks[i].filled - std::min(at, blocks[i].filled));
    memcpy(out, blocks[i].room.get() + at, take);
    out += take;
    n -= take;
    at = 0;
    i++;
  }
}

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// Why what the descriptor refers to cannot be read as a sound, or "". A
// path must name a regular file: anything else may never end or never
// start. Standard input streams, so only a directory is refused there.
std::string RefuseKind(const ORV_SoundInput& in, bool stdin_stream) {
  struct stat st;
  // Asks about the open descriptor and not the path, so the answer holds for the very file that
  // will be read.
  if (fstat(in.fd, &st) < 0) return in.name + ": " + strerror(errno);
  if (stdin_stream ? S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
    return in.name + ": is " + KindOf(st.st_mode) + ", not a regular file";
  if (S_ISREG(st.st_mode) && st.st_size > in.cap)
    return in.name + ": too large to play (" + std::to_string(st.st_size) + " bytes; at most " +
           std::to_string(in.cap) + ")";
  return "";
}

}  // namespace

std::string ORV_OpenSound(const char* path, ORV_SoundInput* in, ORV_SoundDesc* desc) {
  const bool stdin_stream = strcmp(path, "-") == 0;
  if (stdin_stream) {
    in->fd = 0;
    in->own_fd = false;
  } else {
    // Non-blocking: a FIFO without a writer must not hold the open.
    in->fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in->fd < 0) {
      // Saved first, because building the string may change errno.
      const int err = errno;
      try {
        return std::string(path) + ": " + strerror(err);
      } catch (const std::bad_alloc&) {
        fprintf(stderr, "%s: %s\n", path, strerror(err));
        fputs("And out of memory besides!\n", stderr);
        exit(1);
      }
    }
    // From here the ORV_SoundInput's destructor closes the descriptor, so the early returns below
    // need no close.
    in->own_fd = true;
  }
  try {
    in->name = stdin_stream ? "standard input" : path;
    std::string reason = RefuseKind(*in, stdin_stream);
    if (!reason.empty()) return reason;
    // Standard input arrives with whatever mode it was given. ReadMore needs non-blocking reads to
    // return when a pipe is momentarily empty.
    int flags = fcntl(in->fd, F_GETFL);
    if (flags >= 0) fcntl(in->fd, F_SETFL, flags | O_NONBLOCK);
    // The result can be ignored, since a failure is kept in read_error and eof. The loop after it
    // gathers ORV_CHUNK_WINDOW bytes, as the chunk walk looks for headers that start below that
    // offset.
    in->ReadMore();
    // A pipe may deliver the header in pieces.
    while (!in->eof && in->total < long(ORV_CHUNK_WINDOW) &&
           !(in->stop && in->stop->load(std::memory_order_relaxed))) {
      struct pollfd p = {in->fd, POLLIN, 0};
      // An interrupted wait goes on to ReadMore and the loop's test, where a raised stop flag ends
      // it.
      if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
      in->ReadMore();
    }
    if (in->too_large) return in->TooLarge();
    // A read error is fatal only when nothing arrived; otherwise the sound is judged by the bytes
    // in hand.
    if (in->total == 0 && in->read_error) return in->name + ": " + strerror(in->read_error);
  } catch (const std::bad_alloc&) {
    return "Couldn't malloc!";
  }
  if (in->total == 0) return "Input file was empty";
  std::string reason = ORV_RecogniseSound(desc, in->Head(), in->HeadSize());
  if (!reason.empty()) return reason;
  return ORV_CheckSound(*desc);
}
