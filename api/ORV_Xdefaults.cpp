/*
 * Rewrites one setting in a user's resource file by moving the old file aside and building its
 * successor from the moved copy. The content is computed purely in memory; the file work around it
 * runs under one process-wide lock, from the rename to the last write. The move must come first,
 * because the new file is only created where nothing exists.
 */
#include "api/ORV_Xdefaults.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "core/ORV_Files.hpp"
#include "notify/ORV_Status.hpp"

namespace {

// A resource file larger than this is not a user's settings; it is left alone.
constexpr size_t kMaxXdefaults = 16u << 20;

// Screens save from their own threads; ~/.Xdefaults is the process's.
std::mutex& SaveLock() {
  // Never deleted, so a thread still saving while the process exits finds a live mutex.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t k = write(fd, text.data() + done, text.size() - done);
    if (k < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure; retrying it could loop forever.
    if (k <= 0) return false;
    done += static_cast<size_t>(k);
  }
  return true;
}

// Creates path, which must not exist (nor be a link), with the text; mode
// -1 leaves the permissions to the umask. False leaves no file behind.
bool CreateWith(const std::string& path, const std::string& text, int mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
  // The umask cuts the mode given to open, so an exact mode has to be set afterwards.
  if (ok && mode >= 0) ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
  // A delayed write error may surface only at close, so its result counts too.
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(path.c_str());
  return ok;
}

}  // namespace

std::string ORV_XdefaultsContent(std::string_view old_content, std::string_view key,
                                 std::string_view value) {
  std::string line;
  line.reserve(key.size() + value.size() + 3);
  line.append(key).append(":\t").append(value).append("\n");
  std::string out;
  out.reserve(old_content.size() + line.size() + 1);
  bool matched = false;
  size_t at = 0;
  while (at < old_content.size()) {
    size_t end = old_content.find('\n', at);
    const bool complete = end != std::string_view::npos;
    if (!complete) end = old_content.size();
    const std::string_view text = old_content.substr(at, end - at);
    // The colon must follow at once: key "Foo" matches "Foo:1" but not "Foo.bar:1". Duplicate
    // lines are all replaced.
    if (text.size() > key.size() && text.compare(0, key.size(), key) == 0 && text[key.size()] == ':') {
      out += line;
      matched = true;
    } else {
      out.append(text);
      if (complete) out += '\n';
    }
    // After a last line without a break this is size + 1, which ends the loop.
    at = end + 1;
  }
  if (!matched) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += line;
  }
  return out;
}

int ORV_UpdateXdefaultsIn(const std::string& home, const std::string& key,
                          const std::string& value) {
  std::lock_guard<std::mutex> hold(SaveLock());
  const std::string path = home + "/.Xdefaults";
  const std::string backup = home + "/.Xdefaults.OvSave";
  if (rename(path.c_str(), backup.c_str()) != 0) {
    std::string refusal;
    // A regular file that opens here means the rename failed for another reason, so nothing is
    // written.
    if (const int fd = ORV_OpenRegular(path, &refusal); fd >= 0) {
      close(fd);
      return -1;
    }
    // No file: one holding the new line. Anything else in its place stays.
    return CreateWith(path, ORV_XdefaultsContent("", key, value), -1) ? 0 : -1;
  }
  std::string old, refusal;
  struct stat st;
  const bool read = ORV_ReadRegularFile(backup, kMaxXdefaults, &old, &refusal) == 0 &&
                    stat(backup.c_str(), &st) == 0;
  // st is read only when the stat succeeded. The old permission bits carry over: a 0600 file stays
  // 0600.
  if (!read || !CreateWith(path, ORV_XdefaultsContent(old, key, value),
                           static_cast<int>(st.st_mode & 07777))) {
    rename(backup.c_str(), path.c_str());
    return -1;
  }
  return 0;
}

int ORV_UpdateXdefaults(ORV_Display* d, const std::string& key, const std::string& value) {
  ORV_StatusMessageTimed(d, "Moving .Xdefaults to .Xdefaults.OvSave", 1);
  const char* home = getenv("HOME");
  return ORV_UpdateXdefaultsIn(home ? home : "", key, value);
}
