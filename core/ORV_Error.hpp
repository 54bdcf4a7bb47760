// The error log (~/.Orvane-errors), with a copy on the status line of a screen.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

struct ORV_Display;

// Logs one message; with a context it also shows on that screen's status
// line for 2 seconds. Safe from every thread.
void ORV_Error(ORV_Display* d, const char* message);
// printf-style convenience over ORV_Error.
void ORV_ErrorF(ORV_Display* d, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Where a message logged with a context is also shown. The status line
// registers itself here, so the log never depends on the areas above it.
using ORV_ErrorSink = void (*)(ORV_Display* d, const char* message, int seconds);
void ORV_SetErrorSink(ORV_ErrorSink sink);

// Never returns without memory: logs "Fatal error : NO AVAILABLE FREE MEMORY
// ! EXITING..." and exits with status 1.
void* ORV_malloc(size_t size);
// The same end, as the handler main installs for a failed `new`.
[[noreturn]] void ORV_OutOfMemory();

// Formats the log line "ORV_ERROR <stamp> : <message>\n" for a message and a
// time: the stamp is the first 19 characters of ctime's form, the message is
// cut at 1023 characters and loses one trailing newline.
std::string ORV_FormatErrorLine(const char* message, time_t when);

// Folds a message repeated within a short time into one line with its
// count, as syslog does: a client churning bad properties or a hostile
// theme file must not flood the log. Not locked: ORV_Error holds it under
// the log's own lock.
class ORV_LogFolder {
 public:
  // A repeat is folded until this long after the line it repeats was written.
  static constexpr time_t kSeconds = 30;
  // The texts to write for this message at `now`, in order: none when it is
  // folded; else the count of the folded repeats (when there were some) and
  // the message itself.
  std::vector<std::string> Take(const std::string& message, time_t now);

 private:
  std::string last_;
  time_t written_ = 0;
  size_t repeats_ = 0;
};

// The crash handler's logging, which may run inside a faulting malloc: it
// uses only async-signal-safe calls, on a log path and a UTC offset fixed
// beforehand by ORV_PrepareCrashLog (a later change of HOME or of daylight
// saving time is not seen).
void ORV_PrepareCrashLog();
// Appends the same line ORV_Error would (stdout when the log cannot be
// opened) and gives the first-error notice; no status line.
void ORV_CrashLog(const char* message);
// The 19-character stamp of ORV_FormatErrorLine for a time, computed by hand
// with the given offset from UTC in seconds; out gets a terminating NUL.
void ORV_FormatCrashStamp(time_t when, long utc_offset, char out[20]);
