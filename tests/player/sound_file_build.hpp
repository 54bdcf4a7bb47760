// Builds sound files byte by byte for the player tests.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <string>
#include <vector>

namespace sf {

using Bytes = std::string;

// Files are put together from the inside out: the number helpers give fields, Chunk wraps them
// with an id and a size, and Riff or Form wraps the joined chunks. Wave and Sun return whole
// files. Bytes is a std::string used as a buffer, so zero bytes inside it are kept.
inline Bytes Be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline Bytes Be16(unsigned v) { return {char(v >> 8), char(v)}; }
inline Bytes Le32(uint32_t v) {
  return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
inline Bytes Le16(unsigned v) { return {char(v), char(v >> 8)}; }

// A chunk with its header; odd contents get their pad byte.
inline Bytes Chunk(const Bytes& id, const Bytes& contents, bool big_endian) {
  Bytes c = id + (big_endian ? Be32(uint32_t(contents.size())) : Le32(uint32_t(contents.size()))) + contents;
  if (contents.size() % 2) c += '\0';
  return c;
}
// A chunk whose size field says something else than its contents.
inline Bytes ChunkWithSize(const Bytes& id, uint32_t size, const Bytes& contents, bool big_endian) {
  return id + (big_endian ? Be32(size) : Le32(size)) + contents;
}

inline Bytes Riff(const Bytes& chunks, const Bytes& type = "WAVE") {
  // The size counts the 4-byte type and the chunks but not the first 8 bytes: a 60-byte WAVE file
  // stores 52.
  return "RIFF" + Le32(uint32_t(4 + chunks.size())) + type + chunks;
}
inline Bytes Form(const Bytes& chunks, const Bytes& type = "AIFF") {
  return "FORM" + Be32(uint32_t(4 + chunks.size())) + type + chunks;
}

inline Bytes Fmt(unsigned tag, unsigned channels, uint32_t rate, unsigned bits) {
  // Bits are rounded up to whole bytes per sample, so 12-bit stereo gives 2 * 2 = 4.
  const unsigned align = (bits + 7) / 8 * channels;
  return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits), false);
}
inline Bytes Wave(unsigned tag, unsigned channels, uint32_t rate, unsigned bits, const Bytes& samples) {
  return Riff(Fmt(tag, channels, rate, bits) + Chunk("data", samples, false));
}

// The 80-bit extended form of a non-negative whole number.
inline Bytes Extended(double value) {
  // Zero has no leading bit to normalise; the steps below would give it a nonzero exponent field.
  if (value == 0) return Bytes(10, '\0');
  int exp;
  const double frac = std::frexp(value, &exp);  // value = frac * 2^exp, frac in [0.5, 1)
  // As frac is at least 0.5, the top bit is set, which this format stores explicitly; as it is
  // below 1, the result fits in 64 bits.
  const uint64_t mantissa = uint64_t(std::ldexp(frac, 64));
  // The format counts from [1, 2), hence the - 1. For 44100 frexp gives 16, so the field is 16398
  // = 0x400E.
  Bytes b = Be16(unsigned(16383 + exp - 1));
  for (int i = 7; i >= 0; i--) b += char(mantissa >> (i * 8));
  return b;
}
inline Bytes Comm(unsigned channels, uint32_t frames, unsigned bits, const Bytes& rate80) {
  return Chunk("COMM", Be16(channels) + Be32(frames) + Be16(bits) + rate80, true);
}
// The offset is both stored and filled with that many zero bytes, so it points at the samples.
inline Bytes Ssnd(const Bytes& samples, uint32_t offset = 0) {
  return Chunk("SSND", Be32(offset) + Be32(0) + Bytes(offset, '\0') + samples, true);
}

inline Bytes Sun(uint32_t start, uint32_t size, uint32_t code, uint32_t rate, uint32_t channels,
                 const Bytes& samples = "") {
  Bytes h = ".snd" + Be32(start) + Be32(size) + Be32(code) + Be32(rate) + Be32(channels);
  // A start of 32 adds 8 zero bytes after the 24-byte header. Huge starts are stored but not
  // padded, so a row with 0x80000000 allocates nothing of that size.
  if (start > h.size() && start < 1u << 20) h += Bytes(start - h.size(), '\0');
  return h + samples;
}

// Little-endian signed 16-bit samples.
inline Bytes S16le(const std::vector<int>& v) {
  Bytes b;
  for (int s : v) b += Le16(unsigned(s) & 0xFFFF);
  return b;
}

// A temp directory removed with its contents.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/orv-player-XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The stream is a temporary, closed at the end of the statement, so the content is on file when
  // Write returns.
  void Write(const std::string& name, const Bytes& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
  }
  // A missing file reads as empty.
  Bytes Read(const std::string& name) const {
    std::ifstream f(File(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }

 private:
  std::string path_;
};

}  // namespace sf
