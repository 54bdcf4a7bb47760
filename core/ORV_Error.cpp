#include "core/ORV_Error.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "notify/ORV_Status.hpp"

namespace {
std::atomic<bool> is_an_error{false};
std::mutex log_mutex;  // keeps lines of concurrent threads whole
}  // namespace

std::string ORV_FormatErrorLine(const char* message, time_t when) {
  std::string text(message ? message : "");
  if (text.size() > 1023) text.resize(1023);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  char stamp[32];
  struct tm tm;
  localtime_r(&when, &tm);
  strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S", &tm);
  return std::string("ORV_ERROR ") + stamp + " : " + text + "\n";
}

void ORV_Error(ORV_Display* d, const char* message) {
  const std::string line = ORV_FormatErrorLine(message, time(nullptr));
  {
    std::lock_guard<std::mutex> lock(log_mutex);
    const char* home = getenv("HOME");
    std::string path = std::string(home ? home : "") + "/.Orvane-errors";
    if (FILE* f = fopen(path.c_str(), "a")) {
      fputs(line.c_str(), f);
      fclose(f);
    } else {
      fputs(line.c_str(), stdout);
      fflush(stdout);
    }
  }
  if (d) {
    std::string shown(message ? message : "");
    if (shown.size() > 1023) shown.resize(1023);
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    ORV_StatusMessageTimed(d, shown.c_str(), 2);
  }
  if (!is_an_error.exchange(true))
    fputs("Errors occured; check the ~/.Orvane-errors file !\n", stderr);
}

void ORV_ErrorF(ORV_Display* d, const char* format, ...) {
  char buffer[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  ORV_Error(d, buffer);
}
