// G.711, the sample converter, the device set-up and the playback loop,
// against a simulated OSS device whose clock is real time.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "player/ORV_Audio.hpp"
#include "player/sound_file_build.hpp"

using namespace sf;
using Clock = std::chrono::steady_clock;

namespace {

// The expected values are on the 16-bit scale. A-law has no code for zero: the codes nearest to
// it, 0xD5 and 0x55, decode to 8 and -8.
TEST(G711, KnownCodes) {
  const struct {
    uint8_t code;
    int ulaw, alaw;
  } rows[] = {
      {0x00, -32124, -5504}, {0x80, 32124, 5504}, {0xFF, 0, 848}, {0x7F, 0, -848},
      {0xD5, 716, 8},        {0x55, -716, -8},    {0xAA, 5372, 32256}, {0x2A, -5372, -32256},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.code));
    EXPECT_EQ(ORV_UlawToLinear(r.code), r.ulaw);
    EXPECT_EQ(ORV_AlawToLinear(r.code), r.alaw);
  }
  // Silence must encode to 0xFF and 0xD5. The ends of the range clip to the outermost code: 32767
  // becomes u-law 0x80, which decodes to only 32124.
  EXPECT_EQ(ORV_LinearToUlaw(0), 0xFF);
  EXPECT_EQ(ORV_LinearToUlaw(32767), 0x80);
  EXPECT_EQ(ORV_LinearToUlaw(-32768), 0x00);
  EXPECT_EQ(ORV_LinearToAlaw(0), 0xD5);
  EXPECT_EQ(ORV_LinearToAlaw(32767), 0xAA);
  EXPECT_EQ(ORV_LinearToAlaw(-32768), 0x2A);
}

// Walks all 256 codes. Code 0x7F is left out for u-law because it decodes to 0, and 0 encodes to
// 0xFF, so the trip ends at 255 instead of 127.
TEST(G711, EncodingInvertsDecoding) {
  for (int c = 0; c < 256; c++) {
    EXPECT_EQ(ORV_LinearToAlaw(ORV_AlawToLinear(uint8_t(c))), c);
    // 0x7F is u-law's second zero.
    if (c != 0x7F) {
      EXPECT_EQ(ORV_LinearToUlaw(ORV_UlawToLinear(uint8_t(c))), c);
    }
  }
}

// ---------------------------------------------------------------- converter

void Fill(ORV_SoundInput* in, const Bytes& data) {
  size_t at = 0;
  // The body runs before the test, so empty data still gives one block with filled 0. Data that
  // exactly fills its blocks gets no empty one after them.
  do {
    ORV_InputBlock b;
    b.offset = long(at);
    b.room.reset(new unsigned char[ORV_InputBlock::kRoom]);
    b.filled = std::min(ORV_InputBlock::kRoom, data.size() - at);
    memcpy(b.room.get(), data.data() + at, b.filled);
    in->blocks.push_back(std::move(b));
    at += ORV_InputBlock::kRoom;
  } while (at < data.size());
  // Total and eof together present the input as completely read. The converter then has no reason
  // to wait for more, which Convert relies on when it treats a stall as a failure.
  in->total = long(data.size());
  in->eof = true;
}

// data_end is left for the caller, since it depends on the data: Convert sets it on its own copy.
// The frame count is left alone too, and set-up rows that need one assign it afterwards.
ORV_SoundDesc Desc(int enc, int bits, int channels, int rate, int le = 1) {
  ORV_SoundDesc d;
  d.data_start = 0;
  d.encoding = enc;
  d.bits = bits;
  d.channels = channels;
  d.rate = rate;
  d.little_endian = le;
  return d;
}

// Drains the converter block by block, with a fresh output block each time, and joins what comes
// out. in_desc is taken by value so that data_end can be set here without changing the caller's
// row.
Bytes Convert(ORV_SoundDesc in_desc, const ORV_SoundDesc& out, const Bytes& data) {
  ORV_SoundInput in;
  Fill(&in, data);
  in_desc.data_end = int(data.size());
  ORV_Converter c;
  ORV_InitConverter(&c, in_desc, out);
  Bytes result;
  while (!c.done) {
    ORV_OutBlock b;
    b.size = ORV_OutBlock::kSize;
    if (!ORV_FillBlock(&c, in, in_desc, &b)) ADD_FAILURE() << "stalled on complete input";
    result.append(reinterpret_cast<char*>(b.data), size_t(b.fill));
    // An empty block ends the loop even when done was not raised, so a converter that makes no
    // progress fails the comparison instead of hanging the test.
    if (b.fill == 0) break;
  }
  return result;
}

std::vector<int> S16(const Bytes& b, bool le = true) {
  std::vector<int> v;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    // The byte order only decides which of the pair is the low byte. Little-endian 38 FF gives lo
    // 0x38 and hi 0xFF, so 0xFF38, which the int16_t cast turns into -200.
    const unsigned lo = uint8_t(b[i + (le ? 0 : 1)]), hi = uint8_t(b[i + (le ? 1 : 0)]);
    v.push_back(int16_t(lo | (hi << 8)));
  }
  return v;
}

// At equal rates the output is the input one frame late (interpolation
// starts from silence), and the last bytes closer than 10 to the end stay
// unplayed.
TEST(Converter, SamplesAndChannels) {
  const ORV_SoundDesc s16 = Desc(ORV_ENC_SIGNED, 16, 1, 22050);
  const ORV_SoundDesc s16st = Desc(ORV_ENC_SIGNED, 16, 2, 22050);
  // The number of frames read is (bytes - 10) / frame size + 1. Eight mono 16-bit samples are 16
  // bytes, so 4 frames are read and 4 come out: the leading silence and the first three samples.
  // Filler of 10 bytes lets the values before it be read. Mixing rounds down, so -3 and 0 give -2.
  // A-law is copied without the leading silence.
  const struct {
    const char* name;
    ORV_SoundDesc in, out;
    Bytes data;
    Bytes expect;
  } rows[] = {
      {"16-bit mono unchanged", s16, s16, S16le({100, -200, 300, -400, 500, 600, 700, 800}),
       S16le({0, 100, -200, 300})},
      {"big-endian input", Desc(ORV_ENC_SIGNED, 16, 1, 22050, 0), s16,
       Be16(100) + Be16(0xFF38) + Be16(300) + Bytes(10, 0), S16le({0, 100, -200, 300})},
      {"stereo mixed to mono", s16st, s16,
       S16le({1000, 3000, -3, 0, 7, 9, 20000, 30000, 1, 1, 2, 2}), S16le({0, 2000, -2, 8})},
      {"mono to both channels", s16, s16st, S16le({5, -6, 7, 8, 9, 10, 11}), S16le({0, 0, 5, 5, -6, -6})},
      {"unsigned 8-bit to 16-bit", Desc(ORV_ENC_UNSIGNED, 8, 1, 22050), s16,
       Bytes("\x80\xff\x00", 3) + Bytes(10, '\x80'), S16le({0, 0, 32512, -32768})},
      {"unsigned 8-bit to u-law", Desc(ORV_ENC_UNSIGNED, 8, 1, 8000), Desc(ORV_ENC_ULAW, 8, 1, 8000),
       Bytes("\x80\xff\x00\x81", 4) + Bytes(10, '\x80'), Bytes("\xff\xff\x80\x00\xe7", 5)},
      {"signed 8-bit", Desc(ORV_ENC_SIGNED, 8, 1, 22050), s16, Bytes("\x01\xff", 2) + Bytes(10, 0),
       S16le({0, 256, -256})},
      {"u-law input", Desc(ORV_ENC_ULAW, 8, 1, 8000), Desc(ORV_ENC_SIGNED, 16, 1, 8000),
       Bytes("\x00\x80\xff", 3) + Bytes(10, '\xff'), S16le({0, -32124, 32124, 0})},
      {"to unsigned 16-bit big-endian", s16, Desc(ORV_ENC_UNSIGNED, 16, 1, 22050, 0),
       S16le({-32768, 1}) + Bytes(10, 0), Be16(0x8000) + Be16(0x0000) + Be16(0x8001)},
      {"to signed 8-bit takes the high byte", s16, Desc(ORV_ENC_SIGNED, 8, 1, 22050),
       S16le({0x1234, -0x1234}) + Bytes(10, 0), Bytes("\x00\x12\xed", 3)},
      {"a-law is copied", Desc(ORV_ENC_ALAW, 8, 1, 8000), Desc(ORV_ENC_ALAW, 8, 1, 8000),
       "abcdefghijklmn", "abcde"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Convert(r.in, r.out, r.data), r.expect);
  }
}

// Output is interpolated between the previous input frame and the current one, starting from
// silence. Doubling the rate gives two values per input frame: 0, 0 between silence and the first
// sample, then 0, 500 on the way to 1000.
TEST(Converter, InterpolatesRates) {
  std::vector<int> ramp;
  for (int i = 0; i < 40; i++) ramp.push_back(i * 1000);
  // 40 samples are 80 bytes, so (80 - 10) / 2 + 1 = 36 frames are read.
  const Bytes up = Convert(Desc(ORV_ENC_SIGNED, 16, 1, 8000), Desc(ORV_ENC_SIGNED, 16, 1, 16000), S16le(ramp));
  const std::vector<int> u = S16(up);
  ASSERT_GE(u.size(), 8u);
  EXPECT_EQ(std::vector<int>(u.begin(), u.begin() + 8), (std::vector<int>{0, 0, 0, 500, 1000, 1500, 2000, 2500}));
  EXPECT_EQ(u.size(), 2 * 36u);  // 36 input frames are read

  // Halving the rate takes every second position of the same delayed signal: the silence, then the
  // samples 1, 3 and 5. The 36 frames read give 18.
  const Bytes down = Convert(Desc(ORV_ENC_SIGNED, 16, 1, 16000), Desc(ORV_ENC_SIGNED, 16, 1, 8000), S16le(ramp));
  const std::vector<int> d = S16(down);
  ASSERT_GE(d.size(), 4u);
  EXPECT_EQ(std::vector<int>(d.begin(), d.begin() + 4), (std::vector<int>{0, 1000, 3000, 5000}));
  EXPECT_EQ(d.size(), 18u);
}

// A frame split between two input blocks is gathered before it is decoded.
TEST(Converter, FramesAcrossInputBlocks) {
  std::vector<int> v;
  for (int i = 0; i < 140000; i++) v.push_back((i * 7) % 30000 - 15000);
  ORV_SoundDesc in = Desc(ORV_ENC_SIGNED, 16, 2, 22050);
  const Bytes data = Bytes(25, 'h') + S16le(v);  // odd start: frames straddle the blocks
  // The 25 filler bytes stand for a header. The converter must start behind them, and no 'h' may
  // show up in the output.
  in.data_start = 25;
  const Bytes out = Convert(in, in, data);
  const std::vector<int> o = S16(out);
  // The comparison below runs only over what came out, so a result cut short would pass it. This
  // line demands more than 262160 bytes first.
  ASSERT_GT(o.size(), 131080u);
  // The first stereo frame is the starting silence, two values wide, hence the shift by 2.
  for (size_t i = 2; i < o.size(); i++) ASSERT_EQ(o[i], v[i - 2]) << i;
}

// Far above the output rate most input frames are skipped, many per output
// frame; a stop is heard in the middle of that.
TEST(Converter, StopHeardWhileSkipping) {
  const Bytes data(8 << 20, '\x10');
  // 1000000000 / 8000 means 125000 input frames for a single output frame, so a stop checked only
  // between output frames would come too late.
  ORV_SoundDesc in = Desc(ORV_ENC_UNSIGNED, 8, 1, 1000000000);
  in.data_end = int(data.size());
  ORV_SoundInput input;
  Fill(&input, data);
  ORV_Converter c;
  ORV_InitConverter(&c, in, Desc(ORV_ENC_SIGNED, 16, 1, 8000));
  // The stop is already raised before the first call, so the converter has to notice it within its
  // first skip.
  const std::atomic<bool> stop{true};
  c.stop = &stop;
  ORV_OutBlock b;
  b.size = ORV_OutBlock::kSize;
  EXPECT_FALSE(ORV_FillBlock(&c, input, in, &b));
  // A stop is not the end of the sound: the call returns false and done stays clear. With one-byte
  // frames, a cursor below 65536 lies within the 125000 frames skipped for the first output frame.
  EXPECT_FALSE(c.done);
  EXPECT_LT(c.cursor, 65536);
}

// ---------------------------------------------------------------- device

// What a simulated device saw; it outlives the device.
struct SimRecord {
  Bytes written;
  int resets = 0, posts = 0;
  bool overfilled = false;
  bool destroyed = false;
};

// Playing is computed, not simulated by a thread: each query or write first calls Advance, which
// turns the time since the last call into bytes played. Set-up calls can refuse or grant something
// other than what was asked.
struct SimDevice : ORV_AudioDevice {
  // Configuration.
  int formats = ORV_AFMT_S16_LE | ORV_AFMT_U8;
  bool refuse_stereo = false;
  int grant_rate = 0;  // 0: the rate asked
  int buffer = 8192;
  bool fail_getfmts = false, fail_setfmt = false, fail_speed = false;
  // State.
  int format = ORV_AFMT_U8, channels = 1, rate = 8000;
  // Bytes the clock has consumed so far. It cannot pass the number written, so the difference
  // between the two is what is still queued.
  long played = 0;
  Clock::time_point anchor;
  bool started = false;
  SimRecord own;
  // Tests that look at the record after playback has destroyed the device point this at a
  // SimRecord of their own. That record must outlive the device, because the destructor writes to
  // it.
  SimRecord* rec = &own;
  // Raised once this many bytes were written, as a signal would.
  long stop_after_bytes = -1;
  std::atomic<bool>* stop = nullptr;

  ~SimDevice() override { rec->destroyed = true; }
  // Bytes consumed per second: 22050 Hz mono 16-bit gives 44100.
  long ByteRate() const {
    const int bytes = (format == ORV_AFMT_S16_LE || format == ORV_AFMT_S16_BE || format == ORV_AFMT_U16_LE ||
                       format == ORV_AFMT_U16_BE) ? 2 : 1;
    return long(rate) * bytes * channels;
  }
  // Brings played up to the present. It must run before played is read or room is computed, or the
  // device would look fuller than it is.
  void Advance() {
    const auto now = Clock::now();
    if (started) {
      const double s = std::chrono::duration<double>(now - anchor).count();
      // The cap at what was written means that time spent with an empty buffer is lost, as on a
      // real device, and later data is not counted as played early.
      played = std::min<long>(long(rec->written.size()), played + long(s * double(ByteRate())));
    }
    // The anchor moves even before the first write, so time spent on set-up is not credited as
    // playing time.
    anchor = now;
  }
  int GetFormats(int* mask) override {
    *mask = formats;
    return fail_getfmts ? -1 : 0;
  }
  int SetFormat(int* f) override {
    if (fail_setfmt || !(formats & *f)) return -1;
    format = *f;
    return 0;
  }
  // A refusal of stereo is a successful call that hands back 0. The caller has to read the value
  // again to learn how many channels it got.
  int SetStereo(int* s) override {
    if (refuse_stereo) *s = 0;
    channels = *s ? 2 : 1;
    return 0;
  }
  // The granted rate goes back through the pointer while the call succeeds, so the caller must use
  // the returned value and check that it is usable.
  int SetSpeed(int* r) override {
    if (fail_speed) return -1;
    if (grant_rate) *r = grant_rate;
    rate = *r;
    return 0;
  }
  int GetPlayed(long* bytes) override {
    Advance();
    *bytes = played;
    return 0;
  }
  int GetSpace(int* bytes) override {
    Advance();
    *bytes = buffer - int(long(rec->written.size()) - played);
    return 0;
  }
  // Accepts everything and does not block. Writing more than the free room is only recorded in
  // overfilled, which the playback tests check afterwards. Advance comes first, so room freed up
  // to this moment counts.
  long Write(const unsigned char* data, size_t n) override {
    Advance();
    if (long(rec->written.size()) - played + long(n) > buffer) rec->overfilled = true;
    rec->written.append(reinterpret_cast<const char*>(data), n);
    started = true;
    // Raises the flag from inside the write, on the playback's own path, so the stop lands at a
    // known amount of data and not at a moment that depends on timing.
    if (stop && stop_after_bytes >= 0 && long(rec->written.size()) >= stop_after_bytes) stop->store(true);
    return long(n);
  }
  int Post() override {
    rec->posts++;
    return 0;
  }
  // Only counted: the bytes already written stay in the record for the test to compare.
  int Reset() override {
    rec->resets++;
    return 0;
  }
};

struct SetupRow {
  const char* name;
  ORV_SoundDesc sound;
  int formats;
  bool refuse_stereo;
  int grant_rate;
  int fail;  // 1 GETFMTS, 2 SETFMT, 3 SPEED
  const char* message;  // "" when set up
  // Compared only when message is empty. The frame count is rescaled to the granted rate: 44100
  // frames at 44100 Hz become 8000 when 8000 Hz is granted. It is -1 for sounds whose count was
  // not set.
  int encoding, bits, channels, rate, frames;
};

TEST(AudioSetup, ChoosesOutput) {
  ORV_SoundDesc s16 = Desc(ORV_ENC_SIGNED, 16, 1, 22050);
  s16.frames = 22050;
  ORV_SoundDesc st = Desc(ORV_ENC_SIGNED, 16, 2, 44100);
  st.frames = 44100;
  ORV_SoundDesc alaw = Desc(ORV_ENC_ALAW, 8, 1, 8000);
  ORV_SoundDesc u8 = Desc(ORV_ENC_UNSIGNED, 8, 1, 11025);
  const int all = ORV_AFMT_S16_LE | ORV_AFMT_S16_BE | ORV_AFMT_U8 | ORV_AFMT_MU_LAW | ORV_AFMT_A_LAW;
  const SetupRow rows[] = {
      {"16-bit little-endian first", s16, all, false, 0, 0, "", ORV_ENC_SIGNED, 16, 1, 22050, 22050},
      {"big-endian before 8-bit", s16, ORV_AFMT_U8 | ORV_AFMT_S16_BE, false, 0, 0, "", ORV_ENC_SIGNED, 16, 1, 22050, 22050},
      {"8-bit unsigned", u8, ORV_AFMT_U8 | ORV_AFMT_S8, false, 0, 0, "", ORV_ENC_UNSIGNED, 8, 1, 11025, -1},
      {"only u-law", u8, ORV_AFMT_MU_LAW, false, 0, 0, "", ORV_ENC_ULAW, 8, 1, 11025, -1},
      {"a-law kept", alaw, all, false, 0, 0, "", ORV_ENC_ALAW, 8, 1, 8000, -1},
      {"a-law refused", alaw, ORV_AFMT_S16_LE, false, 0, 0, "Can't handle ALAW encoding", 0, 0, 0, 0, 0},
      {"stereo refused: mono", st, all, true, 0, 0, "", ORV_ENC_SIGNED, 16, 1, 44100, 44100},
      {"stereo kept", st, all, false, 0, 0, "", ORV_ENC_SIGNED, 16, 2, 44100, 44100},
      {"higher rate granted", s16, all, false, 44100, 0, "", ORV_ENC_SIGNED, 16, 1, 44100, 44100},
      {"lower rate granted", st, all, false, 8000, 0, "", ORV_ENC_SIGNED, 16, 2, 8000, 8000},
      {"no formats", s16, all, false, 0, 1, "Can't get sound formats", 0, 0, 0, 0, 0},
      {"format refused", s16, all, false, 0, 2, "Can't set format 16", 0, 0, 0, 0, 0},
      {"speed refused", s16, all, false, 0, 3, "Can't set speed 22050", 0, 0, 0, 0, 0},
      {"rate 0 granted", s16, all, false, -1, 0, "Can't set speed 22050", 0, 0, 0, 0, 0},
  };
  for (const SetupRow& r : rows) {
    SCOPED_TRACE(r.name);
    // The device must be configured before it is moved into ORV_StartAudio, which takes ownership
    // of it.
    auto dev = std::make_unique<SimDevice>();
    dev->formats = r.formats;
    dev->refuse_stereo = r.refuse_stereo;
    // A value of 0 here means the rate asked, so the row for an unusable rate has the device
    // answer -1 instead.
    dev->grant_rate = r.grant_rate;
    dev->fail_getfmts = r.fail == 1;
    dev->fail_setfmt = r.fail == 2;
    dev->fail_speed = r.fail == 3;
    ORV_SoundInput in;
    Fill(&in, Bytes(100, 0));
    ORV_SoundDesc sound = r.sound;
    ORV_Playback pb;
    pb.input = &in;
    pb.sound = &sound;
    std::string why;
    testing::internal::CaptureStderr();
    const int rc = ORV_StartAudio(&pb, std::move(dev), &why);
    // The caller decides what to say: another device may yet play it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(why, r.message);
    EXPECT_EQ(rc, *r.message ? -1 : 0);
    // After a refusal there is no chosen output to compare.
    if (rc < 0) continue;
    EXPECT_EQ(pb.conv.out.encoding, r.encoding);
    EXPECT_EQ(pb.conv.out.bits, r.bits);
    EXPECT_EQ(pb.conv.out.channels, r.channels);
    EXPECT_EQ(pb.conv.out.rate, r.rate);
    EXPECT_EQ(pb.conv.out.frames, r.frames);
  }
}

// OSS first, ALSA when OSS cannot play: nothing is said while one of them
// plays, and one line when neither can.
TEST(AudioSetup, FirstDeviceThatPlays) {
  const struct {
    const char* name;
    int oss, alsa;  // 0 plays, 1 does not open, 2 refuses the set-up
    int rc;
    const char* used;
    const char* error;
  } rows[] = {
      {"oss plays", 0, 0, 0, "oss", ""},
      {"no oss device", 1, 0, 0, "alsa", ""},
      {"oss refuses the set-up", 2, 0, 0, "alsa", ""},
      {"neither opens", 1, 1, -1, "",
       "/dev/dsp: No such file or directory; ALSA default: No such file or directory"},
      {"oss refuses, alsa does not open", 2, 1, -1, "",
       "/dev/dsp: Can't get sound formats; ALSA default: No such file or directory"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each opener that is called adds its id here, also when it then fails, so the last entry
    // shows where the search ended.
    std::vector<std::string> opened;
    std::string used;
    auto choice = [&](const char* name, const char* id, int how) {
      // The name is what the error line shows, the id is what the test checks. opened and used are
      // captured by reference and must live until ORV_OpenOutput has returned.
      return ORV_DeviceChoice{name, [&opened, &used, id, how](std::string* e) -> std::unique_ptr<ORV_AudioDevice> {
                                opened.push_back(id);
                                if (how == 1) {
                                  *e = "No such file or directory";
                                  return nullptr;
                                }
                                auto d = std::make_unique<SimDevice>();
                                // With how 2 the device opens but fails its first set-up query, so
                                // the refusal comes from ORV_StartAudio's checks and not from the
                                // opener.
                                d->fail_getfmts = how == 2;
                                // Also set for a device that opens and then refuses. The next
                                // opener overwrites it, so "oss" becomes "alsa" in the third row.
                                used = id;
                                return d;
                              }};
    };
    ORV_SoundInput in;
    Fill(&in, Bytes(100, 0));
    ORV_SoundDesc sound = Desc(ORV_ENC_SIGNED, 16, 1, 22050);
    ORV_Playback pb;
    pb.input = &in;
    pb.sound = &sound;
    std::atomic<bool> held{false};
    pb.device_held = &held;
    std::string why;
    testing::internal::CaptureStderr();
    const int rc = ORV_OpenOutput(&pb, {choice("/dev/dsp", "oss", r.oss), choice("ALSA default", "alsa", r.alsa)}, &why);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rc, r.rc);
    EXPECT_EQ(why, r.error);
    // The flag must be up exactly when a device is kept: a failed search leaves it down, and
    // ORV_StopAudio lowers it again.
    EXPECT_EQ(held.load(), rc == 0);
    if (rc == 0) {
      EXPECT_EQ(used, r.used);
      EXPECT_EQ(opened.back(), r.used);  // nothing tried after the one that plays
      ORV_StopAudio(&pb);
      EXPECT_FALSE(held.load());
    }
  }
}

// ---------------------------------------------------------------- playback

struct Played {
  SimRecord rec;
  double seconds = 0;
  int rc = -1;
};

// Plays a file (or what arrives on input_fd) through the playback loop;
// the loop is stopped after stop_after_ms when that is not negative.
Played Play(const Bytes& file, SimDevice* dev, int stop_after_ms = -1, int input_fd = -1) {
  ORV_SoundInput in;
  ORV_SoundDesc sound;
  if (input_fd >= 0) {
    in.fd = input_fd;
    // An empty pipe must make a read return at once. A blocking read would hold up the playback
    // loop while the device runs dry.
    fcntl(input_fd, F_SETFL, O_NONBLOCK);
  } else {
    Fill(&in, file);
    // Only a file has its header parsed. With input_fd the description keeps its defaults, which
    // the callers use as headerless u-law.
    EXPECT_EQ(ORV_RecogniseSound(&sound, in.Head(), in.HeadSize()), "");
  }
  int stop[2];
  EXPECT_EQ(pipe(stop), 0);
  std::atomic<bool> stop_flag{false};
  Played p;
  // The record lives in the result, not in the device, because the device is gone when the checks
  // below read it.
  dev->rec = &p.rec;
  dev->stop = &stop_flag;
  ORV_Playback pb;
  pb.input = &in;
  pb.sound = &sound;
  pb.stop = &stop_flag;
  const auto t0 = Clock::now();
  std::string why;
  // From here the playback owns dev, so callers must not touch or delete the pointer they passed
  // in.
  EXPECT_EQ(ORV_StartAudio(&pb, std::unique_ptr<SimDevice>(dev), &why), 0);
  std::thread stopper;
  if (stop_after_ms >= 0)
    stopper = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(stop_after_ms));
      // The flag is set before the byte is written, so a loop woken by the pipe already finds it
      // raised.
      stop_flag.store(true);
      ssize_t w = write(stop[1], "x", 1);
      (void)w;
    });
  p.rc = ORV_RunPlayback(&pb, stop[0]);
  p.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  // The thread uses stop_flag and the pipe, so it has to finish before either goes away.
  if (stopper.joinable()) stopper.join();
  close(stop[0]);
  close(stop[1]);
  // The descriptor belongs to the caller, which closes it itself.
  in.fd = -1;
  // pb still exists here, so it is the playback loop that released the device, not pb's
  // destructor. That and the single reset hold whether the sound was played out or stopped.
  EXPECT_TRUE(p.rec.destroyed);
  EXPECT_EQ(p.rec.resets, 1);
  EXPECT_FALSE(p.rec.overfilled);
  return p;
}

Bytes Ramp(int frames) {
  std::vector<int> v;
  for (int i = 0; i < frames; i++) v.push_back((i * 37) % 20000 - 10000);
  return S16le(v);
}

// What the device must receive for 16-bit mono at its own rate.
Bytes Expected(const Bytes& samples) {
  // For 13230 samples, 26460 bytes, this gives 13226 frames read. The output is one silent frame
  // and the first 13225 samples, 26452 bytes in all.
  const size_t read = (samples.size() - 10) / 2 + 1;  // frames before the last 10 bytes
  return S16le({0}) + samples.substr(0, (read - 1) * 2);
}

TEST(Playback, LongSoundOutlastsTheDeviceBuffer) {
  const Bytes samples = Ramp(13230);  // 0.6 s
  auto* dev = new SimDevice;
  // At 44100 bytes a second this holds about 0.14 s, so the 0.6 s sound needs several refills.
  dev->buffer = 6000;
  const Played p = Play(Wave(1, 1, 22050, 16, samples), dev);
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.rec.written, Expected(samples));
  // Ends once played: not before, and not a second later.
  EXPECT_GE(p.seconds, 0.55);
  EXPECT_LT(p.seconds, 1.2);
}

TEST(Playback, UnknownLengthEndsWhenPlayed) {
  Bytes samples = Ramp(11025);  // 0.5 s
  auto* dev = new SimDevice;
  // The size field gives no length, so the end has to come from the end of the input. The samples
  // played are zeros: only the amount and the time are compared.
  const Played p = Play(Sun(24, 0xFFFFFFFF, 3, 22050, 1, Bytes(samples.size(), 0)), dev);
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.rec.written.size(), Expected(samples).size());
  EXPECT_GE(p.seconds, 0.45);
  EXPECT_LT(p.seconds, 1.2);
}

TEST(Playback, StopDiscardsAtOnce) {
  auto* dev = new SimDevice;
  const Played p = Play(Wave(1, 1, 22050, 16, Ramp(22050 * 5)), dev, 200);
  // 1 reports a stop, 0 a sound that played to its end.
  EXPECT_EQ(p.rc, 1);
  EXPECT_LT(p.seconds, 0.4);
  // In 0.2 s about 8820 bytes are played and at most 8192 more are queued, so some 17000 are
  // expected out of 220500.
  EXPECT_LT(p.rec.written.size(), 30000u);
}

// A device that takes all it is given: the writer converts as fast as it
// can, and a stop arriving meanwhile ends it after the block at hand.
TEST(Playback, StopHeardWhileConverting) {
  auto* dev = new SimDevice;
  // There is always room, so the loop has no reason to wait, and no byte is sent on the stop pipe
  // in this test. The flag alone must end it.
  dev->buffer = 1 << 30;
  dev->stop_after_bytes = 3 * ORV_OutBlock::kSize;
  const Played p = Play(Wave(1, 1, 22050, 16, Ramp(22050 * 10)), dev);
  EXPECT_EQ(p.rc, 1);
  // Three blocks raise the stop, and the margin covers work already in hand.
  EXPECT_LE(p.rec.written.size(), 5u * ORV_OutBlock::kSize);
}

// Input that arrives slowly: the writer stalls, then goes on as it comes.
TEST(Playback, FeedsAsInputArrives) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const Bytes data(6000, '\x10');  // headerless u-law, 0.75 s
  std::thread feeder([&] {
    // 600 bytes are 75 ms of sound and come every 40 ms, so after the start the input stays ahead
    // of the device.
    for (size_t at = 0; at < data.size(); at += 600) {
      ssize_t w = write(p[1], data.data() + at, 600);
      (void)w;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    // Closing the write end is what tells the player that the input is over.
    close(p[1]);
  });
  auto* dev = new SimDevice;
  dev->formats = ORV_AFMT_MU_LAW;
  const Played r = Play("", dev, -1, p[0]);
  // Joined before the read end is closed, since writing to a pipe without a reader raises SIGPIPE.
  feeder.join();
  close(p[0]);
  EXPECT_EQ(r.rc, 0);
  // u-law through the linear value and back, one frame late.
  Bytes expect = "\xff" + data.substr(0, data.size() - 10);
  // The leading 0xFF is the silence and is left as it is. 0x10 survives the round trip, so the
  // loop matters only for a code such as 0x7F.
  for (size_t i = 1; i < expect.size(); i++) expect[i] = char(ORV_LinearToUlaw(ORV_UlawToLinear(uint8_t(expect[i]))));
  EXPECT_EQ(r.rec.written, expect);
  EXPECT_GE(r.seconds, 0.7);
}

}  // namespace

namespace {

// A stream that passes its cap while it plays is refused, not cut: the
// device is reset at once and the reason printed.
TEST(Playback, StreamPastItsCapIsRefused) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(fcntl(p[0], F_SETFL, O_NONBLOCK), 0);
  ORV_SoundInput in;
  in.fd = p[0];
  in.name = "standard input";
  in.cap = 100000;
  ORV_SoundDesc sound;  // headerless u-law, 8000 Hz
  const Bytes first(6000, '\x10');
  ASSERT_EQ(write(p[1], first.data(), first.size()), ssize_t(first.size()));
  // Takes in the first 6000 bytes so that input is at hand before the device is set up.
  in.ReadMore();
  SimRecord rec;
  auto* dev = new SimDevice;
  dev->formats = ORV_AFMT_MU_LAW;
  dev->rec = &rec;
  ORV_Playback pb;
  pb.input = &in;
  pb.sound = &sound;
  std::string why;
  ASSERT_EQ(ORV_StartAudio(&pb, std::unique_ptr<SimDevice>(dev), &why), 0);
  std::thread feeder([&] {
    const Bytes more(4096, '\x10');
    // Sends 25 pieces of 4096, 102400 bytes. That passes the cap of 100000 even without the 6000
    // already sent.
    for (long sent = 0; sent <= in.cap; sent += long(more.size()))
      if (write(p[1], more.data(), more.size()) < 0) break;
    close(p[1]);
  });
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  testing::internal::CaptureStderr();
  const auto t0 = Clock::now();
  const int rc = ORV_RunPlayback(&pb, stop[0]);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "standard input: too large to play (more than 100000 bytes)\n");
  // The read end stays open until the feeder is done, or its last writes would raise SIGPIPE.
  feeder.join();
  close(p[0]);
  close(stop[0]);
  close(stop[1]);
  in.fd = -1;
  // A refusal is not reported as a stop: the result is 0, as for a sound that played out, and only
  // the printed line tells them apart.
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(rec.destroyed);
  EXPECT_EQ(rec.resets, 1);
  EXPECT_LT(seconds, 2.0);  // 12 s of sound: not played out
  // The excess is detected without being counted in, so total stays within the cap.
  EXPECT_LE(in.total, in.cap);
}

}  // namespace
