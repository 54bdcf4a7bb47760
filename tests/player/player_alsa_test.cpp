// The real ORV_PlaySound, with ALSA's default device routed to a file by a
// private HOME's .asoundrc: the bytes it writes are the conversion's.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "player/sound_file_build.hpp"
#include "support/orvtest.hpp"

using namespace sf;

namespace {

struct Outcome {
  int status = -1;  // exit status, or -1 when it did not exit by itself
  Bytes err;
};

// Runs the player with HOME set; feed_fd, when given, becomes its standard input.
pid_t Start(const TempDir& home, const std::vector<std::string>& args, int feed_fd = -1) {
  const std::string err = home.File("stderr.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.Path().c_str(), 1);
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    if (feed_fd >= 0) dup2(feed_fd, 0);
    std::vector<char*> argv{const_cast<char*>(ORV_BIN_DIR "/ORV_PlaySound")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

Outcome Wait(const TempDir& home, pid_t pid, int timeout_ms = 10000) {
  Outcome r;
  int st = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      ADD_FAILURE() << "player did not end";
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = home.Read("stderr.txt");
  return r;
}

// A default device that writes raw samples to out.raw; mono_only puts a
// one-channel binding in front of it.
void RouteToFile(const TempDir& home, bool mono_only = false) {
  const std::string file = "pcm.sink { type file slave.pcm \"null\" file \"" + home.File("out.raw") +
                           "\" format \"raw\" }\n";
  home.Write(".asoundrc", file + (mono_only ? "pcm.!default { type multi slaves.a { pcm \"sink\" channels 1 } "
                                              "bindings.0 { slave a channel 0 } }\n"
                                            : "pcm.!default \"sink\"\n"));
}

Bytes Ramp(int values, int step) {
  std::vector<int> v;
  for (int i = 0; i < values; i++) v.push_back((i * step) % 30000 - 15000);
  return S16le(v);
}

// At the device's own rate the output is the input one frame late, without
// the bytes closer than 10 to the data end.
Bytes Expected16(const std::vector<int>& frames_mono, size_t data_bytes, size_t frame_bytes) {
  const size_t read = (data_bytes - 10) / frame_bytes + 1;
  std::vector<int> out{0};
  for (size_t i = 0; i + 1 < read; i++) out.push_back(frames_mono[i]);
  return S16le(out);
}

TEST(PlayerAlsa, WritesTheConversion) {
  const Bytes mono = Ramp(22050, 13);
  std::vector<int> mono_v;
  for (size_t i = 0; i < mono.size(); i += 2) mono_v.push_back(int16_t(uint8_t(mono[i]) | uint8_t(mono[i + 1]) << 8));

  const Bytes stereo = Ramp(2 * 11025, 29);
  std::vector<int> mixed;
  for (size_t i = 0; i < stereo.size(); i += 4) {
    const int l = int16_t(uint8_t(stereo[i]) | uint8_t(stereo[i + 1]) << 8);
    const int r = int16_t(uint8_t(stereo[i + 2]) | uint8_t(stereo[i + 3]) << 8);
    mixed.push_back((l + r) >> 1);
  }

  Bytes u8;
  std::vector<int> u8_v;
  for (int i = 0; i < 8000; i++) {
    u8 += char(i % 256);
    u8_v.push_back(((i % 256) << 8) - 0x8000);
  }

  const struct {
    const char* name;
    Bytes file;
    bool mono_only;
    Bytes expect;
  } rows[] = {
      {"22050 Hz mono 16-bit keeps its rate", Wave(1, 1, 22050, 16, mono), false, Expected16(mono_v, mono.size(), 2)},
      {"stereo on a mono device is mixed down", Wave(1, 2, 22050, 16, stereo), true,
       Expected16(mixed, stereo.size(), 4)},
      {"8-bit unsigned becomes signed 16-bit", Wave(1, 1, 8000, 8, u8), false, Expected16(u8_v, u8.size(), 1)},
      {"aiff big-endian", Form(Comm(1, 22050, 16, Extended(22050)) + Ssnd([&] {
                            Bytes be;
                            for (size_t i = 0; i < mono.size(); i += 2) be += Bytes{mono[i + 1], mono[i]};
                            return be;
                          }())),
       false, Expected16(mono_v, mono.size(), 2)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir home;
    RouteToFile(home, r.mono_only);
    home.Write("sound", r.file);
    const Outcome run = Wait(home, Start(home, {home.File("sound")}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const Bytes out = home.Read("out.raw");
    EXPECT_EQ(out.size(), r.expect.size());
    EXPECT_TRUE(out == r.expect);
  }
}

TEST(PlayerAlsa, CommandLineAndRefusals) {
  TempDir home;
  RouteToFile(home);
  home.Write("24bit.au", Sun(24, 6, 4, 8000, 1, Bytes(6, 0)));
  home.Write("no-device", "");
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool route;
    Bytes err;
  } rows[] = {
      {"no argument", {}, true, ""},
      {"two arguments", {"a", "b"}, true, ""},
      {"refused file", {home.File("24bit.au")}, true, "Can't handle 24-bit samples\n"},
      {"missing file", {home.File("none.wav")}, true, home.File("none.wav") + ": No such file or directory\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Outcome run = Wait(home, Start(home, r.args));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, r.err);
    EXPECT_FALSE(std::ifstream(home.File("out.raw")).good());
  }
}

TEST(PlayerAlsa, OneLineWhenNoDeviceOpens) {
  TempDir home;
  home.Write(".asoundrc", "pcm.!default { type hw card 99 }\n");
  home.Write("s.wav", Wave(1, 1, 8000, 8, Bytes(100, 'a')));
  const Outcome run = Wait(home, Start(home, {home.File("s.wav")}));
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.rfind("/dev/dsp: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("; ALSA default: "), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// Input that never ends keeps the player waiting; SIGTERM ends it at once.
TEST(PlayerAlsa, TermStopsAtOnce) {
  TempDir home;
  RouteToFile(home);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const Bytes raw(5000, '\x20');
  ASSERT_EQ(write(p[1], raw.data(), raw.size()), ssize_t(raw.size()));
  const pid_t pid = Start(home, {"-"}, p[0]);
  // The pipe empties once the player has read all there is.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int queued = 1;
  while (ioctl(p[0], FIONREAD, &queued) == 0 && queued > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(queued, 0);
  close(p[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int st = 0;
  EXPECT_EQ(waitpid(pid, &st, WNOHANG), 0) << "ended while its input was open";
  const auto t0 = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  const Outcome run = Wait(home, pid, 2000);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  close(p[1]);
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(s, 0.5);
  EXPECT_EQ(run.err, "");
}

// A sparse file: it reads as zeros and costs no disk.
void Sparse(const std::string& path, long size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
  close(fd);
}

// Whether the process catches SIGTERM yet: before its handler is in place
// the signal would simply kill it.
bool CatchesTerm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

// Bytes the process has read so far.
long BytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);)
    if (line.rfind("rchar:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// What cannot be a sound is refused with its own reason before anything is
// read, and without waiting for a writer or the end of a device.
TEST(PlayerAlsa, RefusesWhatIsNotASoundFile) {
  TempDir home;
  // No device: a file taken for a sound would end in the device's error.
  home.Write(".asoundrc", "pcm.!default { type hw card 99 }\n");
  ASSERT_EQ(mkfifo(home.File("fifo").c_str(), 0600), 0);
  Sparse(home.File("3gb.au"), 3000000000L);
  const int zero = open("/dev/zero", O_RDONLY);
  ASSERT_GE(zero, 0);
  const struct {
    const char* name;
    std::string arg;
    int stdin_fd;
    Bytes err;
    double within_s;
  } rows[] = {
      {"endless device", "/dev/zero", -1, "/dev/zero: is a character device, not a regular file\n", 1},
      {"fifo nobody writes", home.File("fifo"), -1, home.File("fifo") + ": is a named pipe, not a regular file\n", 1},
      {"3 GB", home.File("3gb.au"), -1, home.File("3gb.au") + ": too large to play (3000000000 bytes; at most 268435456)\n", 1},
      // Its size is known only once the cap has been read.
      {"endless standard input", "-", zero, "standard input: too large to play (more than 268435456 bytes)\n", 20},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome run = Wait(home, Start(home, {r.arg}, r.stdin_fd), int(r.within_s * 2000));
    EXPECT_LT(Since(t0), r.within_s);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, r.err);
  }
  close(zero);
}

// SIGTERM ends the player at once whatever it is doing: reading, waiting
// for input, converting for a device that takes all it gets, writing.
TEST(PlayerAlsa, TermActsAtOnceAtEveryStage) {
  TempDir home;
  // Takes everything at once: the player converts as fast as it can.
  home.Write(".asoundrc", "pcm.!default { type null }\n");
  const long size = 200L * 1024 * 1024;  // headerless, 7 hours
  Sparse(home.File("long.au"), size);
  const int zero = open("/dev/zero", O_RDONLY);
  ASSERT_GE(zero, 0);
  int quiet[2];
  ASSERT_EQ(pipe(quiet), 0);
  const struct {
    const char* name;
    std::string arg;
    int stdin_fd;
    bool read_whole;  // the delay counts from the end of reading
    int term_after_ms;
  } rows[] = {
      {"reading a long file", home.File("long.au"), -1, false, 0},
      {"opening the device", home.File("long.au"), -1, true, 0},
      {"converting", home.File("long.au"), -1, true, 100},
      {"converting later", home.File("long.au"), -1, true, 1000},
      {"reading endless input", "-", zero, false, 30},
      {"waiting for input", "-", quiet[0], false, 100},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const pid_t pid = Start(home, {r.arg}, r.stdin_fd);
    const bool ready = orvtest::WaitFor([&] { return CatchesTerm(pid); }, orvtest::Ms(5000)) &&
                       (!r.read_whole || orvtest::WaitFor([&] { return BytesRead(pid) >= size; }, orvtest::Ms(20000)));
    std::this_thread::sleep_for(std::chrono::milliseconds(r.term_after_ms));
    int st = 0;
    if (!ready || waitpid(pid, &st, WNOHANG) != 0) {
      ADD_FAILURE() << (ready ? "ended before SIGTERM: " : "not ready: ") << home.Read("stderr.txt");
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      continue;
    }
    const auto t0 = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    const Outcome run = Wait(home, pid, 30000);
    EXPECT_LT(Since(t0), 1.0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }
  close(zero);
  close(quiet[0]);
  close(quiet[1]);
}

// A clocked device: a private sound server with a null sink behind ALSA's
// pulse plugin. Timing is what the file device cannot show.
class PlayerPulse : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/pulseaudio", X_OK) != 0) GTEST_SKIP() << "no pulseaudio";
    const std::string socket = home_.File("native");
    std::filesystem::create_directories(home_.File("run"));
    server_ = fork();
    if (server_ == 0) {
      setenv("HOME", home_.Path().c_str(), 1);
      setenv("XDG_RUNTIME_DIR", home_.File("run").c_str(), 1);
      const int fd = open(home_.File("pulse.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
      execl("/usr/bin/pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
            "-L", "module-null-sink", "-L", native.c_str(), "--log-target=stderr", nullptr);
      _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (access(socket.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(access(socket.c_str(), F_OK), 0) << home_.Read("pulse.log");
    home_.Write(".asoundrc", "pcm.!default { type pulse server \"unix:" + socket + "\" }\n");
  }
  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }
  double Play(const Bytes& file, int* status, int term_after_ms = -1) {
    home_.Write("s.wav", file);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = Start(home_, {home_.File("s.wav")});
    if (term_after_ms >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(term_after_ms));
      kill(pid, SIGTERM);
    }
    const Outcome r = Wait(home_, pid, 15000);
    *status = r.status;
    EXPECT_EQ(r.err, "");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

  TempDir home_;
  pid_t server_ = -1;
};

// Longer than the device's half-second buffer: the player must keep
// feeding it, and ends once all of it has played.
TEST_F(PlayerPulse, PlaysALongSoundWholeAndEnds) {
  int status = -1;
  const double s = Play(Wave(1, 1, 22050, 16, Ramp(22050 * 3 / 2, 7)), &status);
  EXPECT_EQ(status, 0);
  EXPECT_GE(s, 1.4);
  EXPECT_LT(s, 5.0);
}

TEST_F(PlayerPulse, TermStopsPlayback) {
  int status = -1;
  const double s = Play(Wave(1, 1, 22050, 16, Ramp(22050 * 10, 7)), &status, 300);
  EXPECT_EQ(status, 0);
  EXPECT_LT(s, 1.5);
}

}  // namespace
