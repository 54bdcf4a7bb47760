// The sound player: plays one sound file and exits.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "player/ORV_Audio.hpp"
#include "player/ORV_SoundFile.hpp"

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets these flags");

int stop_pipe[2] = {-1, -1};
std::atomic<bool> stop_asked{false};
std::atomic<bool> device_held{false};

// Without an open device there is nothing to reset and the process ends
// here, whatever it was doing. With one, the main loop resets it (not safe
// to do here for ALSA): the flag stops every loop that converts or writes,
// the pipe wakes the wait.
void OnTerm(int) {
  stop_asked.store(true);
  if (!device_held.load()) _exit(0);
  const char c = 'T';
  ssize_t r = write(stop_pipe[1], &c, 1);
  (void)r;
}

}  // namespace

int main(int argc, char** argv) {
  if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) < 0) return 0;
  struct sigaction sa = {};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  // The window manager's threads may have it blocked when they fork us.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);

  if (argc != 2) return 0;

  ORV_SoundInput input;
  input.stop = &stop_asked;
  ORV_SoundDesc sound;
  const std::string reason = ORV_OpenSound(argv[1], &input, &sound);
  if (!reason.empty()) {
    fprintf(stderr, "%s\n", reason.c_str());
    return 0;
  }

  ORV_Playback* pb = new (std::nothrow) ORV_Playback;
  if (!pb) {
    perror("Couldn't malloc!");
    return 0;
  }
  pb->input = &input;
  pb->sound = &sound;
  pb->stop = &stop_asked;
  pb->device_held = &device_held;
  // ALSA is the usual device where OSS is gone: its absence is no news.
  const std::vector<ORV_DeviceChoice> devices = {
      {"/dev/dsp", [](std::string* e) { return ORV_OpenOssDevice("/dev/dsp", e); }},
      {"ALSA default", [](std::string* e) { return ORV_OpenAlsaDevice("default", e); }},
  };
  std::string why;
  if (ORV_OpenOutput(pb, devices, &why) == 0) {
    ORV_RunPlayback(pb, stop_pipe[0]);
  } else if (!stop_asked.load()) {
    fprintf(stderr, "%s\n", why.c_str());
  }
  ORV_StopAudio(pb);
  delete pb;
  return 0;
}
