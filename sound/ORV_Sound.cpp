#include "sound/ORV_Sound.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <sstream>
#include <thread>

#include "core/ORV_Display.hpp"
#include "core/ORV_Child.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Files.hpp"

extern char** environ;

namespace {

const char* const kKeywords[ORV_SND_COUNT] = {
    "SessionStart", "SessionEnd", "CreateWindow", "DestroyWindow", "ChangeWorkspace",
    "MoveFromVirtual", "SelectFromVirtual", "Iconify", "UnIconify", "ToBar",
    "FromBar", "Resize", "MapMenu", "SelectInMenu", "LaunchIcon",
    "SelectOnBar", "ClickOnBar", "Maximize", "UnMaximize"};

constexpr size_t kMaxLine = 1023;
// How long a player may take to die of SIGTERM before it is killed.
constexpr int kTermGraceMs = 1000;

// The process-wide sound record. It is never destroyed, so the waiter
// thread, which lives as long as the process, touches nothing freed at exit.
struct SoundRecord {
  std::mutex lock;  // guards every field below but the constant descriptor
  std::condition_variable changed;
  unsigned char enabled = 0;
  const char* files[ORV_SND_COUNT] = {};
  // The player running (0: none), and the sound to play once it has ended.
  pid_t player = 0;
  std::optional<std::pair<std::string, std::string>> next;  // player, file
  bool starting = false;     // the waiter is starting `next`
  bool stop_wanted = false;  // end the player now, start nothing
  std::thread waiter;
  // Wakes the waiter at once out of its wait on the player process.
  int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Paths handed out by ORV_SoundEntry are interned and never freed, so a
  // caller holding one while sound is switched off cannot read freed memory.
  std::set<std::string> interned;
};

SoundRecord& Record() {
  static SoundRecord* record = new SoundRecord;
  return *record;
}

// A sound file is only checked here, but a pipe would block a plain open.
bool Readable(const std::string& path, std::string* refusal) {
  const int fd = ORV_OpenRegular(path, refusal);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Nineteen lines of at most 1023 characters, with room for comments.
constexpr size_t kMaxMappingBytes = 1 << 20;

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The player leads its own process group, so a wrapper script stops with
// whatever it started; a player that left its group still gets the signal.
void Signal(pid_t player, int sig) {
  if (kill(-player, sig) < 0) kill(player, sig);
}

void Wake(SoundRecord& s) {
  const uint64_t one = 1;
  (void)!write(s.wake_fd, &one, sizeof one);
}

void DrainWake(SoundRecord& s) {
  uint64_t pending;
  while (read(s.wake_fd, &pending, sizeof pending) > 0) {
  }
}

// True once the player process has ended (and is reaped, unless the window
// manager's children vanish by themselves).
bool Ended(pid_t pid) {
  int status;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == pid || (r < 0 && errno == ECHILD)) return true;
  return kill(pid, 0) < 0 && errno == ESRCH;
}

// Waits until the player ends or timeout_ms passes; without a bound (-1)
// the wake descriptor ends the wait too, so a newer sound is seen at once.
// True when the player has ended.
bool WaitPlayer(SoundRecord& s, pid_t pid, int pidfd, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (Ended(pid)) return true;
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait_ms = static_cast<int>(left.count());
    }
    // Without a pidfd (an old kernel) the process is looked at every 20 ms.
    if (pidfd < 0 && (wait_ms < 0 || wait_ms > 20)) wait_ms = 20;
    // A grace period is not cut short by newer sounds: they only wait.
    struct pollfd fds[2] = {{pidfd, POLLIN, 0}, {timeout_ms < 0 ? s.wake_fd : -1, POLLIN, 0}};
    const int n = poll(fds, 2, wait_ms);
    if (n > 0 && (fds[1].revents & POLLIN)) return Ended(pid);
  }
}

// Starts a player; 0 when it could not be started (logged).
pid_t Spawn(const std::string& player, const std::string& file) {
  ORV_ChildSpec child;
  child.argv = {player, file};
  child.own_group = true;
  pid_t pid = 0;
  const int rc = ORV_StartChild(child, &pid);
  if (rc != 0) {
    char message[1100];
    snprintf(message, sizeof message, "Erreur d'execution de %s", player.c_str());
    fprintf(stderr, "%s: %s\n", message, strerror(rc));
    ORV_Error(nullptr, message);
    return 0;
  }
  return pid;
}

// Ends the player: SIGTERM, SIGKILL after a grace period, and a player that
// not even that ends is given up. Runs on the waiter only.
void StopPlayer(SoundRecord& s, pid_t pid, int pidfd) {
  Signal(pid, SIGTERM);
  if (WaitPlayer(s, pid, pidfd, kTermGraceMs)) return;
  Signal(pid, SIGKILL);
  if (WaitPlayer(s, pid, pidfd, kTermGraceMs)) return;
  ORV_ErrorF(nullptr, "Sound player %d does not stop", int(pid));
}

}  // namespace

// Body of the waiter: starts each requested player once the previous one has
// ended, stopping the previous one when a newer sound is asked for. Every
// wait of the sound machinery happens here, never on a display thread.
void ORV_WaitSound() {
  SoundRecord& s = Record();
  std::unique_lock<std::mutex> lk(s.lock);
  for (;;) {
    s.changed.wait(lk, [&] { return s.player != 0 || s.next || s.stop_wanted; });
    if (s.player == 0) {
      s.stop_wanted = false;
      if (!s.next) {
        s.changed.notify_all();
        continue;
      }
      const auto [player, file] = *s.next;
      s.next.reset();
      s.starting = true;
      lk.unlock();
      const pid_t pid = Spawn(player, file);
      lk.lock();
      s.starting = false;
      s.player = pid;
      s.changed.notify_all();
      continue;
    }
    const pid_t pid = s.player;
    lk.unlock();
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
      DrainWake(s);
      bool stop;
      {
        std::lock_guard<std::mutex> hold(s.lock);
        stop = s.next.has_value() || s.stop_wanted;
      }
      if (stop) {
        StopPlayer(s, pid, pidfd);
        break;
      }
      if (WaitPlayer(s, pid, pidfd, -1)) break;
    }
    if (pidfd >= 0) close(pidfd);
    lk.lock();
    if (s.player == pid) s.player = 0;
    s.changed.notify_all();
  }
}

namespace {
}  // namespace

const char* ORV_SoundKeyword(ORV_SoundEvent event) {
  return event >= 0 && event < ORV_SND_COUNT ? kKeywords[event] : "";
}

ORV_SoundMapping ORV_ParseSoundMapping(std::string_view text, const std::string& dir,
                                       const std::function<bool(const std::string&)>& readable) {
  ORV_SoundMapping m;
  size_t at = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;  // a last line without a newline is not read
    std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLine) {
      m.messages.push_back("'" + std::string(line.substr(0, 40)) + "...' : line too long");
      continue;
    }
    if (line.empty() || line[0] == '!') continue;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      m.messages.push_back("'" + std::string(line) + "' : not a regular keyword");
      continue;
    }
    const std::string keyword(line.substr(0, colon));
    size_t v = colon + 1;
    while (v < line.size() && Blank(line[v])) v++;
    if (v == line.size()) {
      m.messages.push_back("not a regular value for the keyword '" + keyword + "'");
      continue;
    }
    std::string value(line.substr(v));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    int event = -1;
    for (int i = 0; i < ORV_SND_COUNT; i++)
      if (keyword == kKeywords[i]) event = i;
    if (value == "None") {
      if (event >= 0) m.files[size_t(event)].clear();
      continue;
    }
    const std::string path = value[0] == '/' ? value : dir + "/" + value;
    if (!readable(path)) {
      m.messages.push_back("Can't open " + path);
      continue;
    }
    if (event < 0) {
      m.messages.push_back("Keyword '" + keyword + "' unknown");
      continue;
    }
    m.files[size_t(event)] = path;
  }
  return m;
}

void ORV_InitSoundMutex() {
  SoundRecord& s = Record();
  std::lock_guard<std::mutex> lk(s.lock);
  s.enabled = 0;
}

void ORV_InitSound(ORV_Display* d) {
  SoundRecord& s = Record();
  if (!d || !d->threads_enabled) {
    if (d) {
      std::lock_guard<std::mutex> lk(s.lock);
      s.enabled = 0;
    }
    return;
  }
  const int enable = d->settings.sound_enable;
  const std::string dir = d->settings.sounds_path;
  {
    std::lock_guard<std::mutex> lk(s.lock);
    if (s.enabled) return;
    if (!((enable == 1 && d->is_local) || enable == 4)) {
      s.enabled = 0;
      return;
    }
    s.enabled = 1;
    // A player still running from before a switch-off stays recorded, so
    // the next sound still stops it.
    for (const char*& f : s.files) f = nullptr;
  }
  const std::string name = dir + "/SoundMapping";
  std::string text, refusal;
  if (ORV_ReadRegularFile(name, kMaxMappingBytes, &text, &refusal) < 0) {
    ORV_Error(nullptr, ORV_WithRefusal("Can't open " + name, refusal).c_str());
    return;
  }
  // A refused sound file's "Can't open" line says why.
  std::map<std::string, std::string> refusals;
  const ORV_SoundMapping m = ORV_ParseSoundMapping(text, dir, [&](const std::string& path) {
    std::string why;
    if (Readable(path, &why)) return true;
    if (!why.empty()) refusals["Can't open " + path] = why;
    return false;
  });
  for (const std::string& msg : m.messages) {
    const auto refused = refusals.find(msg);
    ORV_Error(nullptr, refused == refusals.end() ? msg.c_str()
                                                 : ORV_WithRefusal(msg, refused->second).c_str());
  }
  std::lock_guard<std::mutex> lk(s.lock);
  if (!s.enabled) return;  // switched off while the file was read
  for (int i = 0; i < ORV_SND_COUNT; i++)
    s.files[i] = m.files[size_t(i)].empty() ? nullptr : s.interned.insert(m.files[size_t(i)]).first->c_str();
}

void ORV_ShutdownSound() {
  SoundRecord& s = Record();
  std::lock_guard<std::mutex> lk(s.lock);
  for (const char*& f : s.files) f = nullptr;
  s.enabled = 0;
}

int ORV_IsSoundEnabled(ORV_Display* d) {
  if (!d || !d->threads_enabled) return 0;
  SoundRecord& s = Record();
  std::lock_guard<std::mutex> lk(s.lock);
  return s.enabled;
}

const char* ORV_SoundEntry(ORV_SoundEvent event) {
  if (event < 0 || event >= ORV_SND_COUNT) return nullptr;
  SoundRecord& s = Record();
  std::lock_guard<std::mutex> lk(s.lock);
  return s.files[event];
}

void ORV_PlaySound(ORV_Display* d, const char* sound_file) {
  if (!d || !sound_file) return;
  SoundRecord& s = Record();
  std::lock_guard<std::mutex> lk(s.lock);
  if (!s.enabled) return;
  // A newer sound replaces one that waits for the previous player to end.
  s.next.emplace(d->settings.sound_player, sound_file);
  if (!s.waiter.joinable()) {
    try {
      s.waiter = std::thread(ORV_WaitSound);
    } catch (const std::system_error&) {
      // Played, but nobody waits for it: the next sound cannot stop it.
      ORV_Error(nullptr, "Cannot createsound waiter thread");
      const auto [player, file] = *s.next;
      s.next.reset();
      Spawn(player, file);
      return;
    }
  }
  Wake(s);
  s.changed.notify_all();
}

void ORV_WaitSoundEnd(int timeout_ms) {
  SoundRecord& s = Record();
  std::unique_lock<std::mutex> lk(s.lock);
  if (!s.waiter.joinable()) return;
  auto quiet = [&] { return s.player == 0 && !s.next && !s.starting; };
  if (s.changed.wait_for(lk, std::chrono::milliseconds(timeout_ms), quiet)) return;
  s.next.reset();
  s.stop_wanted = true;
  Wake(s);
  s.changed.notify_all();
  // Bounded by the waiter's two grace periods.
  s.changed.wait_for(lk, std::chrono::milliseconds(3 * kTermGraceMs), quiet);
}
