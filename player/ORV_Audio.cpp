/*
 * Converts a sound to a format the device accepts and feeds it out through two alternating blocks,
 * while the input may still be arriving. ORV_OpenOutput picks a device and ORV_StartAudio settles
 * format, channels and rate and sets up the converter. ORV_RunPlayback then loops: read input,
 * fill the waiting block, write the current one, sleep in poll. The shared state is ORV_Playback,
 * where stalled means that no finished block is ready and drained that the end of the sound has
 * been reached. OSS and ALSA sit behind the same ORV_AudioDevice calls.
 */
#include "player/ORV_Audio.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/soundcard.h>
#include <new>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <alsa/asoundlib.h>

// ---------------------------------------------------------------- G.711

namespace {

constexpr int kUlawBias = 0x84;
// This is 32767 less the bias, so the biased value still fits in 15 bits.
constexpr int kUlawClip = 32635;

// The exponent is the place of the highest set bit after biasing, the mantissa the four bits below
// it. 1000 becomes 1132, giving exponent 3 and mantissa 1, so the byte is 0x31 inverted, 0xCE;
// DecodeUlaw turns that into 988.
uint8_t EncodeUlaw(int pcm) {
  const int sign = pcm < 0 ? 0x80 : 0;
  if (pcm < 0) pcm = -pcm;
  if (pcm > kUlawClip) pcm = kUlawClip;
  pcm += kUlawBias;
  int exponent = 7;
  for (int mask = 0x4000; (pcm & mask) == 0 && exponent > 0; exponent--, mask >>= 1) {
  }
  const int mantissa = (pcm >> (exponent + 3)) & 0x0F;
  return uint8_t(~(sign | (exponent << 4) | mantissa));
}

int DecodeUlaw(uint8_t u) {
  u = uint8_t(~u);
  int t = ((u & 0x0F) << 3) + kUlawBias;
  t <<= (u & 0x70) >> 4;
  return (u & 0x80) ? kUlawBias - t : t - kUlawBias;
}

// 1000 becomes 125 after the shift, which falls in segment 2 with low bits 15; 0x2F xor 0xD5 gives
// 0xFA, and DecodeAlaw turns that into 1008.
uint8_t EncodeAlaw(int pcm) {
  static const int seg_end[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
  int mask;
  pcm >>= 3;
  if (pcm >= 0) {
    mask = 0xD5;
  } else {
    mask = 0x55;
    // The extra 1 maps -1 to 0 and -4096 to 4095, so the lowest sample still fits the last
    // segment.
    pcm = -pcm - 1;
  }
  int seg = 0;
  while (seg < 8 && pcm > seg_end[seg]) seg++;
  if (seg >= 8) return uint8_t(0x7F ^ mask);
  int aval = seg << 4;
  aval |= seg < 2 ? (pcm >> 1) & 0x0F : (pcm >> seg) & 0x0F;
  return uint8_t(aval ^ mask);
}

int DecodeAlaw(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  const int seg = (a & 0x70) >> 4;
  // Segment 0 has no implied leading bit; the added 8 puts the result in the middle of its step of
  // 16.
  if (seg == 0) {
    t += 8;
  } else {
    t += 0x108;
    if (seg > 1) t <<= seg - 1;
  }
  return (a & 0x80) ? t : -t;
}

struct G711Tables {
  std::array<int16_t, 256> ulaw_decode, alaw_decode;
  std::array<uint8_t, 65536> ulaw_encode, alaw_encode;  // indexed by sample + 32768
  G711Tables() {
    for (int i = 0; i < 256; i++) {
      ulaw_decode[i] = int16_t(DecodeUlaw(uint8_t(i)));
      alaw_decode[i] = int16_t(DecodeAlaw(uint8_t(i)));
    }
    // The counter is an int because 32768, which ends the loop, does not fit in int16_t. Sample
    // -32768 lands at index 0.
    for (int s = -32768; s < 32768; s++) {
      ulaw_encode[s + 32768] = EncodeUlaw(s);
      alaw_encode[s + 32768] = EncodeAlaw(s);
    }
  }
};

const G711Tables& Tables() {
  // Built on the first call; the language makes that initialisation happen once even when threads
  // race for it.
  static const G711Tables tables;
  return tables;
}

// A null pointer means that nobody can ask for a stop.
bool StopAsked(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

long NowMs() {
  using namespace std::chrono;
  // The steady clock keeps a change of the system time from looking like a stuck device.
  return long(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

int16_t ORV_UlawToLinear(uint8_t u) { return Tables().ulaw_decode[u]; }
uint8_t ORV_LinearToUlaw(int16_t s) { return Tables().ulaw_encode[s + 32768]; }
int16_t ORV_AlawToLinear(uint8_t a) { return Tables().alaw_decode[a]; }
uint8_t ORV_LinearToAlaw(int16_t s) { return Tables().alaw_encode[s + 32768]; }

// ---------------------------------------------------------------- converter

int ORV_BytesPerFrame(const ORV_SoundDesc& d) { return d.bits / 8 * d.channels; }

int ORV_FormatOf(const ORV_SoundDesc& out) {
  switch (out.encoding) {
    case ORV_ENC_ALAW: return ORV_AFMT_A_LAW;
    case ORV_ENC_ULAW: return ORV_AFMT_MU_LAW;
    case ORV_ENC_SIGNED:
      if (out.bits == 8) return ORV_AFMT_S8;
      return out.little_endian ? ORV_AFMT_S16_LE : ORV_AFMT_S16_BE;
    case ORV_ENC_UNSIGNED:
      if (out.bits == 8) return ORV_AFMT_U8;
      return out.little_endian ? ORV_AFMT_U16_LE : ORV_AFMT_U16_BE;
  }
  return -1;
}

void ORV_InitConverter(ORV_Converter* c, const ORV_SoundDesc& in, const ORV_SoundDesc& out) {
  *c = ORV_Converter{};
  c->in = in;
  c->out = out;
  // Length of one frame in nanoseconds, 125000 at 8000 Hz. Both rates must be non-zero.
  c->ns_in = 1e9 / in.rate;
  c->ns_out = 1e9 / out.rate;
  c->cursor = in.data_start;
}

namespace {

enum class Next { kFrame, kStall, kEnd };

// Whether one more input frame can be read at the cursor. The last few bytes
// before the data end (fewer than 10) are not played.
Next Available(const ORV_Converter& c, const ORV_SoundInput& in, const ORV_SoundDesc& snd) {
  // A stall means that more input may help, an end that it will not. With the data end at 1000 and
  // the cursor at 991, 9 bytes are left and the sound ends. After eof the end is held to what was
  // read, so the 10 bytes required cover a whole frame.
  const long fs = ORV_BytesPerFrame(c.in);
  if (snd.data_end >= 0 || in.eof) {
    long end = snd.data_end >= 0 ? long(snd.data_end) : in.total;
    if (in.eof) end = std::min(end, in.total);
    if (end - c.cursor < 10) return Next::kEnd;
  } else if (in.total - c.cursor < 10) {
    return Next::kStall;
  }
  return c.cursor + fs <= in.total ? Next::kFrame : Next::kStall;
}

int DecodeSample(const ORV_SoundDesc& d, const unsigned char* p) {
  int v;
  if (d.encoding == ORV_ENC_ULAW) return ORV_UlawToLinear(p[0]);
  if (d.encoding == ORV_ENC_ALAW) return ORV_AlawToLinear(p[0]);
  if (d.bits == 8) {
    // 8-bit samples are scaled to the 16-bit range; an unsigned 0x80 becomes 0x8000 and, after the
    // subtraction below, 0.
    v = d.encoding == ORV_ENC_UNSIGNED ? int(p[0]) << 8 : int(int8_t(p[0])) * 256;
  } else {
    const unsigned raw = d.little_endian ? (unsigned(p[1]) << 8) | p[0] : (unsigned(p[0]) << 8) | p[1];
    v = d.encoding == ORV_ENC_UNSIGNED ? int(raw) : int(int16_t(raw));
  }
  if (d.encoding == ORV_ENC_UNSIGNED) v -= 0x8000;
  return v;
}

// Call this only after Available returned kFrame, since it copies without checking. Mono input
// fills both sides; stereo for a mono device is averaged, so 100 and 50 give 75 on both.
void ReadFrame(ORV_Converter* c, const ORV_SoundInput& in, int* left, int* right) {
  unsigned char frame[8];
  const int fs = ORV_BytesPerFrame(c->in);
  in.Copy(c->cursor, size_t(fs), frame);
  c->cursor += fs;
  const int bps = c->in.bits / 8;
  const int l = DecodeSample(c->in, frame);
  const int r = c->in.channels == 2 ? DecodeSample(c->in, frame + bps) : l;
  if (c->out.channels == 1 && c->in.channels == 2) {
    *left = *right = (l + r) >> 1;
  } else {
    *left = l;
    *right = r;
  }
}

void EncodeSample(const ORV_SoundDesc& o, int v, unsigned char* p) {
  const int16_t s = int16_t(std::clamp(v, -32768, 32767));
  if (o.encoding == ORV_ENC_ULAW) {
    p[0] = ORV_LinearToUlaw(s);
    return;
  }
  if (o.encoding == ORV_ENC_ALAW) {
    p[0] = ORV_LinearToAlaw(s);
    return;
  }
  uint16_t u = uint16_t(s);
  // Moves the zero point to the middle of the range: -32768 becomes 0 and 0 becomes 0x8000. An
  // 8-bit output then keeps just the high byte.
  if (o.encoding == ORV_ENC_UNSIGNED) u = uint16_t(u + 0x8000);
  if (o.bits == 8) {
    p[0] = uint8_t(u >> 8);
  } else if (o.little_endian) {
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
  } else {
    p[0] = uint8_t(u >> 8);
    p[1] = uint8_t(u);
  }
}

// Interpolates between two neighbouring input frames, with t the time since the earlier one. At
// 8000 Hz input and t 62500, f is 0.5, so 100 and 200 give 150. The caller has checked that the
// block has room for a frame.
void Emit(ORV_Converter* c, ORV_OutBlock* b) {
  const double f = c->t / c->ns_in;
  const int l = int(c->prev_left + f * (c->cur_left - c->prev_left));
  const int r = int(c->prev_right + f * (c->cur_right - c->prev_right));
  const int bps = c->out.bits / 8;
  EncodeSample(c->out, l, b->data + b->fill);
  if (c->out.channels == 2) EncodeSample(c->out, r, b->data + b->fill + bps);
  b->fill += bps * c->out.channels;
  c->out_frames++;
}

}  // namespace

// Returns true when the block is full or the data has ended, false when input is short or a stop
// was asked for. Cursor, t and the partly filled block keep their values then, so a later call
// carries on from the same place.
bool ORV_FillBlock(ORV_Converter* c, const ORV_SoundInput& in, const ORV_SoundDesc& snd,
                   ORV_OutBlock* b) {
  const int obpf = ORV_BytesPerFrame(c->out);
  const bool copy = c->in.encoding == ORV_ENC_ALAW && c->out.encoding == ORV_ENC_ALAW &&
                    c->out.rate == 8000 && c->out.channels == 1;
  // Cutting the size to the fill makes a short last block count as complete. If nothing was put
  // in, the size is 0, which ORV_WriteAudio takes as the end of the sound.
  auto close_block = [&] {
    c->done = true;
    b->size = b->fill;
    return true;
  };
  if (c->done) return close_block();
  while (b->fill + obpf <= b->size) {
    if (copy) {
      const Next n = Available(*c, in, snd);
      if (n == Next::kStall) return false;
      if (n == Next::kEnd) return close_block();
      in.Copy(c->cursor, 1, b->data + b->fill);
      c->cursor++;
      b->fill++;
      c->out_frames++;
      continue;
    }
    if (!c->pending) {
      // A device slower than the input passes over frames it will not use. From 44100 to 8000 Hz,
      // t goes from 0 to 125000 and, after one input frame, about 102324; three frames are skipped
      // here and one is read as the earlier neighbour, leaving t near 11621.
      for (unsigned skipped = 0; c->t > 2 * c->ns_in; skipped++) {
        if (skipped % 4096 == 4095 && StopAsked(c->stop)) return false;
        const Next n = Available(*c, in, snd);
        if (n == Next::kStall) return false;
        if (n == Next::kEnd) return close_block();
        c->cursor += ORV_BytesPerFrame(c->in);
        c->t -= c->ns_in;
      }
      if (c->t > c->ns_in) {
        const Next n = Available(*c, in, snd);
        if (n == Next::kStall) return false;
        if (n == Next::kEnd) return close_block();
        ReadFrame(c, in, &c->prev_left, &c->prev_right);
        c->t -= c->ns_in;
      }
      const Next n = Available(*c, in, snd);
      if (n == Next::kStall) return false;
      if (n == Next::kEnd) return close_block();
      ReadFrame(c, in, &c->cur_left, &c->cur_right);
      // Marks the later neighbour as loaded, so that a call resuming with a new block does not
      // read another frame in its place.
      c->pending = true;
    }
    // A faster device gets several output frames from one pair: from 8000 to 16000 Hz, those at t
    // 0 and 62500. If the block fills up midway, the pair stays pending for the next block.
    while (c->t < c->ns_in && b->fill + obpf <= b->size) {
      Emit(c, b);
      c->t += c->ns_out;
    }
    if (c->t >= c->ns_in) {
      c->prev_left = c->cur_left;
      c->prev_right = c->cur_right;
      c->t -= c->ns_in;
      c->pending = false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- writer

namespace {

void Prepare(ORV_OutBlock* b, long start) {
  b->size = ORV_OutBlock::kSize;
  b->written = 0;
  b->fill = 0;
  b->start = start;
}

// Also true for an empty block of size 0, the end marker.
bool Complete(const ORV_OutBlock& b) { return b.fill == b.size; }

ORV_OutBlock& Current(ORV_Playback* pb) { return pb->blocks[pb->current]; }
ORV_OutBlock& Waiting(ORV_Playback* pb) { return pb->blocks[1 - pb->current]; }

void FillWaiting(ORV_Playback* pb) {
  ORV_FillBlock(&pb->conv, *pb->input, *pb->sound, &Waiting(pb));
}

// The old current block is reset for refilling, so it must have been written out completely. The
// new waiting block starts at the frame after the last one in the current block.
void Swap(ORV_Playback* pb) {
  pb->current = 1 - pb->current;
  const ORV_OutBlock& c = Current(pb);
  Prepare(&Waiting(pb), c.start + c.size / ORV_BytesPerFrame(pb->conv.out));
}

// Writes what the device takes of the current block.
void WriteSome(ORV_Playback* pb) {
  ORV_OutBlock& c = Current(pb);
  int space = 0;
  if (pb->device->GetSpace(&space) < 0 || space <= 0) return;
  const int obpf = ORV_BytesPerFrame(pb->conv.out);
  int n = std::min(space, c.size - c.written);
  // Whole frames only: with room for 10 bytes and frames of 4, 8 are offered. What the device
  // leaves is written on a later call from c.written on.
  n -= n % obpf;
  if (n <= 0) return;
  const long w = pb->device->Write(c.data + c.written, size_t(n));
  if (w <= 0) return;
  c.written += int(w);
  pb->bytes_written += w;
}

}  // namespace

// Works in two passes: the first finds a format and sets up the converter, the second applies
// exactly that and commits. On an error return pb has not taken the device, so the unique_ptr
// closes it.
int ORV_StartAudio(ORV_Playback* pb, std::unique_ptr<ORV_AudioDevice> device, std::string* error) {
  ORV_AudioDevice* dev = device.get();
  const ORV_SoundDesc& snd = *pb->sound;
  if (!pb->format_chosen) {
    int mask = 0;
    if (dev->GetFormats(&mask) < 0) {
      *error = "Can't get sound formats";
      return -1;
    }
    ORV_SoundDesc out = snd;
    int format;
    // A-law sound is not converted to another encoding here, so a device without A-law is refused.
    if (snd.encoding == ORV_ENC_ALAW) {
      if (!(mask & ORV_AFMT_A_LAW)) {
        *error = "Can't handle ALAW encoding";
        return -1;
      }
      format = ORV_AFMT_A_LAW;
    } else {
      static const int order[] = {ORV_AFMT_S16_LE, ORV_AFMT_S16_BE, ORV_AFMT_U16_LE,
                                  ORV_AFMT_U16_BE, ORV_AFMT_U8, ORV_AFMT_S8};
      // Stays the choice if the mask has none of the listed formats; SetFormat then decides
      // whether the device takes it.
      format = ORV_AFMT_MU_LAW;
      for (int f : order) {
        if (mask & f) {
          format = f;
          break;
        }
      }
    }
    switch (format) {
      case ORV_AFMT_A_LAW: out.encoding = ORV_ENC_ALAW; out.bits = 8; out.little_endian = 1; break;
      case ORV_AFMT_MU_LAW: out.encoding = ORV_ENC_ULAW; out.bits = 8; out.little_endian = 1; break;
      case ORV_AFMT_S16_LE: out.encoding = ORV_ENC_SIGNED; out.bits = 16; out.little_endian = 1; break;
      case ORV_AFMT_S16_BE: out.encoding = ORV_ENC_SIGNED; out.bits = 16; out.little_endian = 0; break;
      case ORV_AFMT_U16_LE: out.encoding = ORV_ENC_UNSIGNED; out.bits = 16; out.little_endian = 1; break;
      case ORV_AFMT_U16_BE: out.encoding = ORV_ENC_UNSIGNED; out.bits = 16; out.little_endian = 0; break;
      case ORV_AFMT_U8: out.encoding = ORV_ENC_UNSIGNED; out.bits = 8; out.little_endian = 1; break;
      case ORV_AFMT_S8: out.encoding = ORV_ENC_SIGNED; out.bits = 8; out.little_endian = 1; break;
    }
    int f = format;
    if (dev->SetFormat(&f) < 0) {
      *error = "Can't set format " + std::to_string(format);
      return -1;
    }
    int stereo = snd.channels == 2 ? 1 : 0;
    if (dev->SetStereo(&stereo) < 0) {
      *error = "Can't set stereo/mono";
      return -1;
    }
    // The device's answer counts, not the request: a stereo sound on a mono device gets one output
    // channel and ReadFrame mixes the two sides.
    out.channels = stereo == 1 ? 2 : 1;
    int rate = snd.rate;
    // A rate of 0 would divide time by zero in the converter.
    if (dev->SetSpeed(&rate) < 0 || rate <= 0) {
      *error = "Can't set speed " + std::to_string(snd.rate);
      return -1;
    }
    out.rate = rate;
    // Multiplying first: the ratio of the rates is below 1 when the device
    // grants a higher rate.
    out.frames = snd.frames < 0 ? -1 : int(std::min<long long>(
                                               INT_MAX, (long long)snd.frames * rate / snd.rate));
    ORV_InitConverter(&pb->conv, snd, out);
    // ORV_InitConverter resets the whole converter, so the stop flag has to be attached after it.
    pb->conv.stop = pb->stop;
    pb->format_chosen = true;
  }
  const ORV_SoundDesc& out = pb->conv.out;
  int stereo = out.channels == 2 ? 1 : 0;
  if (dev->SetStereo(&stereo) < 0) {
    *error = "Can't set stereo/mono";
    return -1;
  }
  const int format = ORV_FormatOf(out);
  if (format < 0) {
    *error = "Bogus encoding in start_audio.";
    return -1;
  }
  int f = format;
  // The converter already produces this format, so a device that substitutes another must be
  // turned down; the same goes for the rate below.
  if (dev->SetFormat(&f) < 0 || f != format) {
    *error = "Can't set audio format " + std::to_string(f);
    return -1;
  }
  int rate = out.rate;
  if (dev->SetSpeed(&rate) < 0 || rate != out.rate) {
    *error = "Can't set speed " + std::to_string(out.rate);
    return -1;
  }
  if (dev->Commit() < 0) {
    *error = "Can't start the audio device";
    return -1;
  }
  pb->device = std::move(device);
  pb->start_offset = 0;
  pb->bytes_written = 0;
  pb->device_count = 0;
  pb->last_played = -1;
  pb->drained = false;

  pb->conv.cursor = snd.data_start;
  // 0xFF decodes to zero in u-law, and 0x80 is the midpoint of unsigned 8-bit sound.
  const unsigned char fill = out.encoding == ORV_ENC_ULAW ? 0xFF
                             : (out.encoding == ORV_ENC_UNSIGNED && out.bits == 8) ? 0x80
                                                                                  : 0;
  memset(pb->silence, fill, sizeof pb->silence);
  // The midpoint is 0x8000, whose high byte comes second in little-endian order and first
  // otherwise, so a plain memset cannot write it.
  if (out.encoding == ORV_ENC_UNSIGNED && out.bits == 16) {
    for (int i = 0; i < ORV_OutBlock::kSize; i += 2) {
      pb->silence[i + (out.little_endian ? 1 : 0)] = 0x80;
      pb->silence[i + (out.little_endian ? 0 : 1)] = 0x00;
    }
  }
  // Playback begins as a stall with an empty current block. ORV_KickAudio ends it as soon as the
  // waiting block is complete, now or on a later ORV_UpdateAudio.
  pb->stalled = true;
  pb->current = 0;
  Prepare(&Current(pb), 0);
  Current(pb).size = 0;
  Prepare(&Waiting(pb), 0);
  ORV_KickAudio(pb);
  return 0;
}

// Takes the first device that opens and starts. If none does, the error lists each one tried as
// "name: reason", joined by semicolons; a stop ends the search early with -1.
int ORV_OpenOutput(ORV_Playback* pb, const std::vector<ORV_DeviceChoice>& choices, std::string* error) {
  std::string reasons;
  for (const ORV_DeviceChoice& choice : choices) {
    if (StopAsked(pb->stop)) break;
    std::string why;
    std::unique_ptr<ORV_AudioDevice> device = choice.open(&why);
    if (device) {
      if (pb->device_held) pb->device_held->store(true);
      // Each device gets its own choice of format.
      pb->format_chosen = false;
      if (ORV_StartAudio(pb, std::move(device), &why) == 0) return 0;
      if (pb->device_held) pb->device_held->store(false);
    }
    reasons += (reasons.empty() ? "" : "; ") + choice.name + ": " + why;
  }
  *error = reasons;
  return -1;
}

void ORV_StopAudio(ORV_Playback* pb) {
  if (pb->device) {
    // Drops what is still queued, so that the close which follows has no sound left to play out.
    pb->device->Reset();
    pb->device.reset();
    if (pb->device_held) pb->device_held->store(false);
  }
  pb->drained = false;
}

void ORV_KickAudio(ORV_Playback* pb) {
  if (!pb->device) return;
  FillWaiting(pb);
  if (!Complete(Waiting(pb))) return;
  Swap(pb);
  pb->stalled = false;
  long played = 0;
  // Bytes the device counted beyond those written are set aside as an offset. With 5000 reported
  // and 4096 written, device_count becomes 904 and the played position 4096.
  if (pb->device->GetPlayed(&played) == 0 && played - pb->device_count > pb->bytes_written)
    pb->device_count = played - pb->bytes_written;
  ORV_WriteAudio(pb);
}

void ORV_WriteAudio(ORV_Playback* pb) {
  if (!pb->device) return;
  // After the end the device is fed silence. It is not added to bytes_written, so it does not
  // count as queued sound.
  if (pb->drained) {
    int space = 0;
    if (pb->device->GetSpace(&space) == 0 && space > 0)
      pb->device->Write(pb->silence, size_t(std::min(space, ORV_OutBlock::kSize)));
    return;
  }
  if (Current(pb).size == 0) {
    pb->device->Post();
    pb->drained = true;
    return;
  }
  if (Current(pb).written < Current(pb).size) {
    WriteSome(pb);
    FillWaiting(pb);
  }
  // A device that takes all it is given keeps this loop converting: it
  // gives way to a stop between two blocks.
  while (Current(pb).written >= Current(pb).size && !StopAsked(pb->stop)) {
    for (int tries = 0; tries < 10 && !Complete(Waiting(pb)); tries++) FillWaiting(pb);
    if (!Complete(Waiting(pb))) {
      // No full block is ready, so the device is told to play what it already holds while the
      // input catches up.
      pb->device->Post();
      pb->stalled = true;
      return;
    }
    Swap(pb);
    if (Current(pb).size == 0) {
      pb->device->Post();
      pb->drained = true;
      return;
    }
    // If the device takes just part of the block, written stays below size and the loop ends until
    // the next call.
    WriteSome(pb);
  }
}

void ORV_UpdateAudio(ORV_Playback* pb) {
  ORV_SoundInput& in = *pb->input;
  if (!in.eof) {
    try {
      in.ReadMore();
    } catch (const std::bad_alloc&) {
      in.eof = true;  // play what fits in memory
    }
  }
  if (in.too_large) return;  // refused: nothing more is played
  if (in.eof) {
    ORV_SoundDesc& snd = *pb->sound;
    // Playback stops at the bytes that really came: with 5000 announced and 3000 read, the end
    // becomes 3000. An unknown end is settled here too.
    if (snd.data_end < 0 || snd.data_end > in.total) snd.data_end = int(std::min<long>(in.total, INT_MAX));
  }
  if (!pb->device) return;
  if (pb->stalled) {
    ORV_KickAudio(pb);
  } else if (!pb->drained) {
    ORV_WriteAudio(pb);
  }
  // Once the data has ended, what was produced is what will be played,
  // whatever the header announced.
  if (pb->conv.done) pb->conv.out.frames = int(std::min<long>(pb->conv.out_frames, INT_MAX));
}

bool ORV_PlaybackOver(ORV_Playback* pb) {
  if (!pb->device) return true;
  // A stalled sound still has data to come, even if the device has played everything so far.
  if (pb->stalled) return false;
  long played = 0;
  if (pb->device->GetPlayed(&played) < 0) played = pb->last_played < 0 ? 0 : pb->last_played;
  const long now = NowMs();
  // last_played starts at -1, so the first call sets the progress time and the stuck check has a
  // valid start.
  if (played != pb->last_played) {
    pb->last_played = played;
    pb->last_progress_ms = now;
  }
  const int obpf = ORV_BytesPerFrame(pb->conv.out);
  // For 16-bit stereo, 40000 bytes played are 10000 frames. An unknown length, below 0, cannot
  // match until the converter is done and ORV_UpdateAudio fills it in.
  const long frames = (played - pb->device_count) / obpf + pb->start_offset;
  if (pb->conv.out.frames >= 0 && frames >= pb->conv.out.frames) return true;
  // A device that holds data but has not played any of it for long is stuck.
  const long queued = pb->bytes_written - (played - pb->device_count);
  return queued > 0 && now - pb->last_progress_ms > 5000;
}

int ORV_PlaybackWaitMs(ORV_Playback* pb) {
  if (!pb->device) return 0;
  // Only more input ends a stall, and the loop watches the input for it.
  if (pb->stalled && !pb->input->eof) return 1000;
  long played = 0;
  if (pb->device->GetPlayed(&played) < 0) played = pb->device_count + pb->bytes_written;
  const long queued = std::max(0L, pb->bytes_written - (played - pb->device_count));
  // At 44100 Hz in 16-bit stereo this is 176400 bytes a second, so 88200 queued bytes last 500 ms
  // and the wait is 250, or 502 once drained.
  const long byte_rate = long(pb->conv.out.rate) * ORV_BytesPerFrame(pb->conv.out);
  const long queued_ms = byte_rate > 0 ? queued * 1000 / byte_rate : 0;
  // Come back when half of what is queued has played, so the device never
  // runs dry; once everything is written, when the last of it has played.
  long ms = pb->drained ? queued_ms + 2 : queued_ms / 2;
  // Some devices report their position ahead of the room they free (a
  // sound server playing in bursts): do not poll a full device too often.
  int space = 0;
  if (!pb->drained && pb->device->GetSpace(&space) == 0 && space < ORV_BytesPerFrame(pb->conv.out))
    ms = std::max(ms, 20L);
  return int(std::clamp(ms, 5L, 1000L));
}

// Returns 0 when the sound ended or was refused as too large, 1 when it was stopped or poll
// failed. The device is released on each of these paths.
int ORV_RunPlayback(ORV_Playback* pb, int stop_fd) {
  for (;;) {
    ORV_UpdateAudio(pb);
    if (pb->input->too_large) {
      fprintf(stderr, "%s\n", pb->input->TooLarge().c_str());
      ORV_StopAudio(pb);
      return 0;
    }
    if (StopAsked(pb->stop)) {
      ORV_StopAudio(pb);
      return 1;
    }
    if (ORV_PlaybackOver(pb)) {
      ORV_StopAudio(pb);
      return 0;
    }
    struct pollfd fds[2] = {{stop_fd, POLLIN, 0}, {pb->input->fd, POLLIN, 0}};
    // The input is watched just during a stall; at other times readable data would end each poll
    // at once and keep the loop spinning.
    const int n = (pb->stalled && !pb->input->eof && pb->input->fd >= 0) ? 2 : 1;
    if (poll(fds, nfds_t(n), ORV_PlaybackWaitMs(pb)) < 0 && errno != EINTR) {
      ORV_StopAudio(pb);
      return 1;
    }
    // Checked again because the flag may have been set during the sleep.
    if (fds[0].revents || StopAsked(pb->stop)) {
      ORV_StopAudio(pb);
      return 1;
    }
  }
}

// ---------------------------------------------------------------- OSS

namespace {

class OssDevice : public ORV_AudioDevice {
 public:
  explicit OssDevice(int fd) : fd_(fd) {}
  ~OssDevice() override { close(fd_); }
  int GetFormats(int* mask) override { return Ioctl(SNDCTL_DSP_GETFMTS, mask); }
  int SetFormat(int* format) override { return Ioctl(SNDCTL_DSP_SETFMT, format); }
  int SetStereo(int* stereo) override { return Ioctl(SNDCTL_DSP_STEREO, stereo); }
  int SetSpeed(int* rate) override { return Ioctl(SNDCTL_DSP_SPEED, rate); }
  int GetPlayed(long* bytes) override {
    count_info ci{};
    if (ioctl(fd_, SNDCTL_DSP_GETOPTR, &ci) < 0) return -1;
    *bytes = ci.bytes;
    return 0;
  }
  int GetSpace(int* bytes) override {
    audio_buf_info bi{};
    if (ioctl(fd_, SNDCTL_DSP_GETOSPACE, &bi) < 0) return -1;
    *bytes = bi.bytes;
    return 0;
  }
  long Write(const unsigned char* data, size_t n) override {
    const ssize_t w = write(fd_, data, n);
    // The descriptor is non-blocking, so a full device fails with EAGAIN. That and other errors
    // count as nothing written, and the caller tries again later.
    return w < 0 ? 0 : long(w);
  }
  int Post() override { return ioctl(fd_, SNDCTL_DSP_POST, 0) < 0 ? -1 : 0; }
  int Reset() override { return ioctl(fd_, SNDCTL_DSP_RESET, 0) < 0 ? -1 : 0; }

 private:
  int Ioctl(unsigned long request, int* value) { return ioctl(fd_, request, value) < 0 ? -1 : 0; }
  int fd_;
};

// ---------------------------------------------------------------- ALSA

snd_pcm_format_t AlsaFormat(int oss) {
  switch (oss) {
    case ORV_AFMT_MU_LAW: return SND_PCM_FORMAT_MU_LAW;
    case ORV_AFMT_A_LAW: return SND_PCM_FORMAT_A_LAW;
    case ORV_AFMT_U8: return SND_PCM_FORMAT_U8;
    case ORV_AFMT_S8: return SND_PCM_FORMAT_S8;
    case ORV_AFMT_S16_LE: return SND_PCM_FORMAT_S16_LE;
    case ORV_AFMT_S16_BE: return SND_PCM_FORMAT_S16_BE;
    case ORV_AFMT_U16_LE: return SND_PCM_FORMAT_U16_LE;
    case ORV_AFMT_U16_BE: return SND_PCM_FORMAT_U16_BE;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The OSS requests over an ALSA PCM: the set-up requests narrow one set of
// hardware parameters, installed by Commit; the played position is what was
// written less the delay.
class AlsaDevice : public ORV_AudioDevice {
 public:
  // Takes over both handles; the destructor closes the one and frees the other.
  AlsaDevice(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw) : pcm_(pcm), hw_(hw) {}
  ~AlsaDevice() override {
    snd_pcm_close(pcm_);
    snd_pcm_hw_params_free(hw_);
  }
  int GetFormats(int* mask) override {
    static const int all[] = {ORV_AFMT_MU_LAW, ORV_AFMT_A_LAW, ORV_AFMT_U8, ORV_AFMT_S8,
                              ORV_AFMT_S16_LE, ORV_AFMT_S16_BE, ORV_AFMT_U16_LE, ORV_AFMT_U16_BE};
    *mask = 0;
    for (int f : all)
      if (snd_pcm_hw_params_test_format(pcm_, hw_, AlsaFormat(f)) == 0) *mask |= f;
    return 0;
  }
  int SetFormat(int* format) override {
    // After Commit the set-up calls change nothing and report what is installed.
    if (committed_) {
      *format = format_;
      return 0;
    }
    const snd_pcm_format_t f = AlsaFormat(*format);
    if (f == SND_PCM_FORMAT_UNKNOWN || snd_pcm_hw_params_set_format(pcm_, hw_, f) < 0) return -1;
    format_ = *format;
    frame_bytes_ = (snd_pcm_format_physical_width(f) / 8) * int(channels_);
    return 0;
  }
  int SetStereo(int* stereo) override {
    if (!committed_) {
      unsigned c = *stereo ? 2 : 1;
      // ALSA may settle on another count; more than two is refused because the converter writes
      // one or two channels.
      if (snd_pcm_hw_params_set_channels_near(pcm_, hw_, &c) < 0 || c < 1 || c > 2) return -1;
      channels_ = c;
    }
    *stereo = channels_ == 2 ? 1 : 0;
    return 0;
  }
  int SetSpeed(int* rate) override {
    if (!committed_) {
      unsigned r = unsigned(*rate);
      int dir = 0;
      if (snd_pcm_hw_params_set_rate_near(pcm_, hw_, &r, &dir) < 0) return -1;
      rate_ = r;
    }
    *rate = int(rate_);
    return 0;
  }
  int Commit() override {
    // Asks for half a second of buffer. The result is not checked, since a different length does
    // not prevent playing.
    unsigned buffer_us = 500000;
    int dir = 0;
    snd_pcm_hw_params_set_buffer_time_near(pcm_, hw_, &buffer_us, &dir);
    if (snd_pcm_hw_params(pcm_, hw_) < 0) return -1;
    // Computed again because the channel count may have been set after the format.
    frame_bytes_ = (snd_pcm_format_physical_width(AlsaFormat(format_)) / 8) * int(channels_);
    if (frame_bytes_ <= 0) return -1;
    snd_pcm_uframes_t size = 0;
    snd_pcm_hw_params_get_buffer_size(hw_, &size);
    buffer_frames_ = long(size);
    committed_ = true;
    return 0;
  }
  // With 8000 bytes written and a delay of 500 frames of 4 bytes, 6000 have been played. In states
  // other than running or prepared all that was written counts as played.
  int GetPlayed(long* bytes) override {
    snd_pcm_sframes_t delay = 0;
    long played = written_;
    const snd_pcm_state_t st = snd_pcm_state(pcm_);
    if ((st == SND_PCM_STATE_RUNNING || st == SND_PCM_STATE_PREPARED) &&
        snd_pcm_delay(pcm_, &delay) == 0 && delay > 0)
      played = written_ - long(delay) * frame_bytes_;
    // Keeps the position from moving backwards or past what was written when the reported delay
    // jumps.
    played = std::clamp(played, played_, written_);
    played_ = played;
    *bytes = played;
    return 0;
  }
  int GetSpace(int* bytes) override {
    snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
    if (avail < 0) {
      // A negative value is an error such as an underrun; recovering makes the stream usable
      // again, and the room is then asked for once more.
      if (snd_pcm_recover(pcm_, int(avail), 1) < 0) return -1;
      avail = snd_pcm_avail(pcm_);
      if (avail < 0) return -1;
    }
    *bytes = int(std::min<long>(long(avail) * frame_bytes_, INT_MAX));
    return 0;
  }
  long Write(const unsigned char* data, size_t n) override {
    const snd_pcm_uframes_t frames = n / size_t(frame_bytes_);
    if (frames == 0) return 0;
    snd_pcm_sframes_t w = snd_pcm_writei(pcm_, data, frames);
    // -EPIPE is an underrun and -ESTRPIPE a suspended stream; both get one recovery and one retry.
    // Other errors, such as -EAGAIN from a full buffer, return 0.
    if (w == -EPIPE || w == -ESTRPIPE) {
      // An underrun: everything written before has been played.
      played_ = written_;
      if (snd_pcm_recover(pcm_, int(w), 1) < 0) return 0;
      w = snd_pcm_writei(pcm_, data, frames);
    }
    if (w <= 0) return 0;
    written_ += long(w) * frame_bytes_;
    return long(w) * frame_bytes_;
  }
  int Post() override {
    // A stream that has data but is only prepared would stay silent, so it is started by hand.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED && written_ > 0) snd_pcm_start(pcm_);
    return 0;
  }
  int Reset() override { return snd_pcm_drop(pcm_) < 0 ? -1 : 0; }

 private:
  snd_pcm_t* pcm_;
  snd_pcm_hw_params_t* hw_;
  bool committed_ = false;
  int format_ = ORV_AFMT_S16_LE;
  unsigned channels_ = 1;
  unsigned rate_ = 8000;
  int frame_bytes_ = 2;
  long buffer_frames_ = 0;
  // Bytes ALSA has accepted since the device was opened, including silence; played_ is the last
  // position reported and stays at or below it.
  long written_ = 0;
  long played_ = 0;
};

}  // namespace

std::unique_ptr<ORV_AudioDevice> ORV_OpenOssDevice(const char* path, std::string* error) {
  // O_NONBLOCK makes a write return when the device is full, so that the playback loop can still
  // notice a stop.
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = strerror(errno);
    return nullptr;
  }
  return std::make_unique<OssDevice>(fd);
}

std::unique_ptr<ORV_AudioDevice> ORV_OpenAlsaDevice(const char* name, std::string* error) {
  // The library's own diagnostics would add lines to the player's output.
  snd_lib_error_set_handler(QuietAlsa);
  snd_pcm_t* pcm = nullptr;
  int r = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (r < 0) {
    *error = snd_strerror(r);
    return nullptr;
  }
  snd_pcm_hw_params_t* hw = nullptr;
  // Interleaved access matches the converter's blocks, where left and right alternate. On failure
  // hw may still be null, hence the check before freeing it.
  if ((r = snd_pcm_hw_params_malloc(&hw)) < 0 || (r = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
      (r = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
    *error = snd_strerror(r);
    if (hw) snd_pcm_hw_params_free(hw);
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaDevice>(pcm, hw);
}
