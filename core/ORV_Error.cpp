/*
 * Writes error messages to a log file in the home directory, falling back to standard output when
 * that file cannot be opened as a regular one. Ordinary messages pass through the repeat folder
 * and the line formatter under log_mutex, and reach the registered sink after the lock is
 * released. The crash path shares only the raw open and write helpers and the first-error flag: it
 * takes no lock, allocates nothing and formats its own stamp. ORV_PrepareCrashLog has to run
 * first; until then crash lines go to standard output, stamped in UTC.
 */
#include "core/ORV_Error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>


namespace {
// Set by the first error from either logging path, so the notice is printed once per process.
std::atomic<bool> is_an_error{false};
std::atomic<ORV_ErrorSink> error_sink{nullptr};
std::mutex log_mutex;  // keeps lines of concurrent threads whole
ORV_LogFolder folder;  // under log_mutex

constexpr char kNotice[] = "Errors occured; check the ~/.Orvane-errors file !\n";

// Fixed before any crash can happen; the handler only reads them.
char crash_log_path[4096];
bool crash_log_path_ok = false;
long crash_utc_offset = 0;

// Direct system calls, for the crash handler too: a sanitizer's wrappers of
// open(), write() or clock_gettime() take the sanitizer's own locks, which
// the interrupted thread may be holding.
void WriteAll(int fd, const char* text, size_t n) {
  // A short write resumes where it stopped and an interrupted one is retried; on another failure
  // the rest of the text is dropped, since there is nowhere left to report it.
  while (n > 0) {
    const long w = syscall(SYS_write, fd, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

// The log for appending, or -1. A pipe or device in its place must not
// block every message.
int OpenLog(const char* path) {
  const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path,
                                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                                          0666));
  if (fd < 0) return -1;
  struct stat st;
  // Checked on the open descriptor rather than the path, so the file examined is the one written
  // to.
  if (syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    syscall(SYS_close, fd);
    return -1;
  }
  return fd;
}

// Appends src at *at in a buffer ending at end; stops at the end.
void Append(char** at, char* end, const char* src) {
  while (*src && *at < end) *(*at)++ = *src++;
}
}  // namespace

// The cut comes before the newline is removed, and a null message gives an empty text. The cast to
// unsigned char keeps bytes from 0x80 up, such as UTF-8 text, from counting as control characters.
std::string ORV_FormatErrorLine(const char* message, time_t when) {
  std::string text(message ? message : "");
  if (text.size() > 1023) text.resize(1023);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // One message, one line: text from a client (a window's name) must not
  // forge lines of its own.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = '?';
  char stamp[32];
  struct tm tm;
  localtime_r(&when, &tm);
  strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S", &tm);
  return std::string("ORV_ERROR ") + stamp + " : " + text + "\n";
}

std::vector<std::string> ORV_LogFolder::Take(const std::string& message, time_t now) {
  std::vector<std::string> out;
  // written_ is not moved by a repeat, so a steady stream still surfaces every 30 seconds: written
  // at 100, folded at 110 and 129, then at 130 the count of 2 and the message go out. A clock set
  // back ends the folding.
  if (message == last_ && now >= written_ && now - written_ < kSeconds) {
    repeats_++;
    return out;
  }
  if (repeats_ > 0)
    out.push_back("last message repeated " + std::to_string(repeats_) + " times");
  out.push_back(message);
  last_ = message;
  written_ = now;
  repeats_ = 0;
  return out;
}

void ORV_Error(ORV_Display* d, const char* message) {
  const time_t now = time(nullptr);
  std::string text(message ? message : "");
  if (text.size() > 1023) text.resize(1023);
  {
    // Covers folding and writing together, so a repeat count stays next to its message. The scope
    // ends before the sink is called: a sink that logs would otherwise wait on a mutex its own
    // thread holds.
    std::lock_guard<std::mutex> lock(log_mutex);
    const std::vector<std::string> lines = folder.Take(text, now);
    // A folded repeat is neither written nor shown again.
    if (lines.empty()) return;
    std::string block;
    for (const std::string& l : lines) block += ORV_FormatErrorLine(l.c_str(), now);
    const char* home = getenv("HOME");
    std::string path = std::string(home ? home : "") + "/.Orvane-errors";
    if (const int fd = OpenLog(path.c_str()); fd >= 0) {
      WriteAll(fd, block.data(), block.size());
      syscall(SYS_close, fd);
    } else {
      fputs(block.c_str(), stdout);
      fflush(stdout);
    }
  }
  if (d) {
    if (const ORV_ErrorSink sink = error_sink.load()) {
      std::string shown(message ? message : "");
      if (shown.size() > 1023) shown.resize(1023);
      if (!shown.empty() && shown.back() == '\n') shown.pop_back();
      sink(d, shown.c_str(), 2);
    }
  }
  if (!is_an_error.exchange(true))
    fputs(kNotice, stderr);
}

void ORV_SetErrorSink(ORV_ErrorSink sink) { error_sink = sink; }

void ORV_OutOfMemory() {
  ORV_Error(nullptr, "Fatal error : NO AVAILABLE FREE MEMORY ! EXITING...");
  std::exit(1);
}

void* ORV_malloc(size_t size) {
  // malloc(0) may return null without being out of memory, hence at least one byte.
  void* p = std::malloc(size ? size : 1);
  if (!p) ORV_OutOfMemory();
  return p;
}

void ORV_ErrorF(ORV_Display* d, const char* format, ...) {
  char buffer[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  ORV_Error(d, buffer);
}

void ORV_FormatCrashStamp(time_t when, long utc_offset, char out[20]) {
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const long long local = static_cast<long long>(when) + utc_offset;
  long long days = local / 86400, secs = local % 86400;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 becomes day -1, second
  // 86399.
  if (secs < 0) {
    secs += 86400;
    days--;
  }
  const int weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01: Thursday
  // Civil date from the day count (proleptic Gregorian, March-based years).
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years start in March, which puts the leap day last and lets one formula give the month starts.
  // Day 0 gives doy 306 and mp 10, hence mday 1 and month 0: 1 January.
  const long long mp = (5 * doy + 2) / 153;
  const int mday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 2 : mp - 10);  // 0 = January
  const int hour = static_cast<int>(secs / 3600), min = static_cast<int>(secs / 60 % 60),
            sec = static_cast<int>(secs % 60);
  char* o = out;
  for (int i = 0; i < 3; i++) *o++ = kDays[weekday * 3 + i];
  *o++ = ' ';
  for (int i = 0; i < 3; i++) *o++ = kMonths[month * 3 + i];
  *o++ = ' ';
  *o++ = mday >= 10 ? static_cast<char>('0' + mday / 10) : ' ';
  *o++ = static_cast<char>('0' + mday % 10);
  const char separators[] = " ::";
  const int fields[] = {hour, min, sec};
  for (int i = 0; i < 3; i++) {
    *o++ = separators[i];
    *o++ = static_cast<char>('0' + fields[i] / 10);
    *o++ = static_cast<char>('0' + fields[i] % 10);
  }
  *o = '\0';
}

void ORV_PrepareCrashLog() {
  const char* home = getenv("HOME");
  const int n = snprintf(crash_log_path, sizeof crash_log_path, "%s/.Orvane-errors",
                         home ? home : "");
  // A path that did not fit is rejected, as its truncated form would name another file.
  crash_log_path_ok = n > 0 && static_cast<size_t>(n) < sizeof crash_log_path;
  const time_t now = time(nullptr);
  struct tm tm;
  crash_utc_offset = localtime_r(&now, &tm) ? tm.tm_gmtoff : 0;
}

void ORV_CrashLog(const char* message) {
  struct timespec now = {};
  syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
  char stamp[20];
  ORV_FormatCrashStamp(now.tv_sec, crash_utc_offset, stamp);
  char line[1100];
  char* at = line;
  // Keeps one byte back, so the newline fits even after a message that fills the buffer.
  char* const end = line + sizeof line - 1;
  Append(&at, end, "ORV_ERROR ");
  Append(&at, end, stamp);
  Append(&at, end, " : ");
  Append(&at, end, message);
  *at++ = '\n';
  // The calls below may change errno, which the interrupted code may still be about to read.
  const int saved_errno = errno;
  const int fd = crash_log_path_ok ? OpenLog(crash_log_path) : -1;
  if (fd >= 0) {
    WriteAll(fd, line, static_cast<size_t>(at - line));
    syscall(SYS_close, fd);
  } else {
    WriteAll(STDOUT_FILENO, line, static_cast<size_t>(at - line));
  }
  // Relaxed, for the sanitizers' sake too: an ordered exchange takes their locks.
  if (!is_an_error.exchange(true, std::memory_order_relaxed))
    WriteAll(STDERR_FILENO, kNotice, sizeof kNotice - 1);
  errno = saved_errno;
}
