// Every sound the default theme maps, through the real ORV_PlaySound with
// ALSA's default device routed to a file: each plays whole and ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "player/sound_file_build.hpp"

using namespace sf;

namespace {

// The shipped sounds are checked end to end. Mapped turns the mapping into event and file pairs,
// one player process is forked for each with its own home directory, and that home's ALSA setup
// writes the samples to out.raw. ReadShape then derives from the sound's header how many bytes
// should have arrived. All players are started before the first is waited for, so they share one
// time limit.
const std::string kSounds = ORV_SOURCE_DIR "/themes/default/ORV_Sounds";

// A file that cannot be opened reads as empty, which shows later as an empty run list or an
// unknown header.
Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The checked at() throws past the end, so a cut header fails the test instead of yielding stray
// numbers. The uint8_t cast keeps bytes above 0x7F from being sign-extended; 0x56 0x22 gives
// 22050.
uint32_t Be(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | uint8_t(b.at(at + i));
  return v;
}
uint32_t Le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = v << 8 | uint8_t(b.at(at + i));
  return v;
}

// What a header announces, read here on its own so a reader fault in the
// player cannot hide in the expectation.
struct Shape {
  double frames = 0;
  unsigned channels = 0;
  double rate = 0;
};

std::optional<Shape> ReadShape(const Bytes& f) {
  Shape s;
  if (f.compare(0, 4, "RIFF") == 0) {
    // Zero means no fmt chunk has been seen, and it also guards the division: a data chunk met
    // first is passed over.
    unsigned align = 0;
    // The step is the 8-byte chunk header plus the size rounded up to even: a size of 3 advances
    // by 12, a size of 16 by 24.
    for (size_t at = 12; at + 8 <= f.size(); at += 8 + ((Le(f, at + 4, 4) + 1) & ~1u)) {
      const std::string id = f.substr(at, 4);
      if (id == "fmt ") {
        s.channels = Le(f, at + 10, 2);
        s.rate = Le(f, at + 12, 4);
        align = Le(f, at + 20, 2);
      } else if (id == "data" && align) {
        s.frames = double(Le(f, at + 4, 4) / align);
        return s;
      }
    }
  } else if (f.compare(0, 4, "FORM") == 0) {
    // COMM alone carries the frames, channels and rate, so the walk ends there and never looks at
    // the samples.
    for (size_t at = 12; at + 8 <= f.size(); at += 8 + ((Be(f, at + 4, 4) + 1) & ~1u)) {
      if (f.compare(at, 4, "COMM") != 0) continue;
      s.channels = Be(f, at + 8, 2);
      s.frames = Be(f, at + 10, 4);
      // The mask drops the sign, 16383 is the exponent bias, and 63 makes the 64-bit mantissa
      // count as a whole number. For 44100 the field is 0x400E = 16398, giving -48, and 0xAC44
      // shifted up by 48 bits scales back to 44100.
      const int exponent = int(Be(f, at + 16, 2) & 0x7fff) - 16383 - 63;
      const double mantissa = double(Be(f, at + 18, 4)) * 4294967296.0 + Be(f, at + 22, 4);
      s.rate = std::ldexp(mantissa, exponent);
      return s;
    }
  } else if (f.compare(0, 4, ".snd") == 0) {
    const uint32_t encoding = Be(f, 12, 4);
    const unsigned bytes = encoding == 1 || encoding == 2 ? 1 : encoding == 3 ? 2 : 0;
    s.rate = Be(f, 16, 4);
    s.channels = Be(f, 20, 4);
    // An unhandled encoding or zero channels must leave before the division below.
    if (!bytes || !s.channels) return std::nullopt;
    s.frames = double(Be(f, 8, 4) / (bytes * s.channels));
    return s;
  }
  return std::nullopt;
}

// The files a mapping names, in its order; "None" is silence.
std::vector<std::pair<std::string, std::string>> Mapped(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!') continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    // For an all-blank value the search gives npos, and npos + 1 wraps to 0, so the erase is valid
    // on the emptied string.
    value.erase(value.find_last_not_of(' ') + 1);
    if (value != "None") out.emplace_back(line.substr(0, colon), value);
  }
  return out;
}

// TempDir cannot be copied, so it is held by pointer to let the vector move its elements. Each
// directory lasts until the vector goes.
struct Playback {
  std::string event, file;
  std::unique_ptr<TempDir> home;
  pid_t pid = -1;
};

TEST(PlayerTheme, EveryMappedSoundPlaysWhole) {
  const std::string mapping = ReadAll(kSounds + "/SoundMapping");
  std::vector<Playback> runs;
  for (const auto& [event, file] : Mapped(mapping)) runs.push_back({event, kSounds + "/" + file, nullptr});
  ASSERT_FALSE(runs.empty()) << mapping;

  // Each player waits for its device to drain, up to a second: all at once.
  for (Playback& r : runs) {
    r.home = std::make_unique<TempDir>();
    r.home->Write(".asoundrc", "pcm.!default { type file slave.pcm \"null\" file \"" + r.home->File("out.raw") +
                                   "\" format \"raw\" }\n");
    const std::string err = r.home->File("stderr.txt");
    r.pid = fork();
    // The child changes only its own environment and descriptors before it becomes the player.
    if (r.pid == 0) {
      setenv("HOME", r.home->Path().c_str(), 1);
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      execl(ORV_BIN_DIR "/ORV_PlaySound", ORV_BIN_DIR "/ORV_PlaySound", r.file.c_str(), nullptr);
      // Reached only if the exec failed. 127 fails the status check below, and _exit keeps the
      // child from running the test program's own cleanup.
      _exit(127);
    }
    ASSERT_GT(r.pid, 0);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (Playback& r : runs) {
    SCOPED_TRACE(r.event + " " + r.file);
    int st = 0;
    while (waitpid(r.pid, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(r.pid, SIGKILL);
        // The killed child still has to be reaped; its status then reports a signal, so the exit
        // check fails as well.
        waitpid(r.pid, &st, 0);
        ADD_FAILURE() << "player did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_EQ(r.home->Read("stderr.txt"), "");

    const std::optional<Shape> shape = ReadShape(ReadAll(r.file));
    if (!shape) {
      ADD_FAILURE() << "unknown header";
      continue;
    }
    const double seconds = shape->frames / shape->rate;
    EXPECT_GT(seconds, 0.02);
    EXPECT_LT(seconds, 2.0);
    // A device that takes every rate and channel count is fed 16-bit
    // samples at the sound's own rate.
    const double frame_bytes = 2.0 * shape->channels;
    const double expect = seconds * shape->rate * frame_bytes;
    const double got = double(r.home->Read("out.raw").size());
    // The larger tolerance wins: for 1000 mono frames 2000 bytes are expected, 1% is 20 and 16
    // frames are 32, so 32 bytes are allowed.
    EXPECT_NEAR(got, expect, std::max(0.01 * expect, 16 * frame_bytes)) << seconds << " s at " << shape->rate << " Hz";
  }
}

}  // namespace
