// The process as a whole, in forked children: a crash inside malloc still
// logs and restarts, and exit leaves the process-wide registries usable for
// the threads that are still running.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ORV_Core.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Main.hpp"
#include "core/ORV_Mutex.hpp"
#include "support/orvtest.hpp"

namespace {

using orvtest::Ms;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedHeap = true;
#else
constexpr bool kSanitizedHeap = false;
#endif
#else
constexpr bool kSanitizedHeap = false;
#endif

// Waits for a child to end; kills it after the time-out.
std::optional<int> WaitChild(pid_t pid, Ms timeout) {
  int status = 0;
  const bool ended = orvtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
  }
  return status;
}

// The usual heap corruption, a write through a freed pointer: the back link
// of the newest chunk of the unsorted bin points nowhere, so the next large
// allocation faults while it holds the arena lock. Fast bins are off and the
// chunk is larger than any free one, so no merge moves its links.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
[[noreturn]] __attribute__((noinline)) void FaultInsideMalloc() {
  std::thread([] { pause(); }).detach();  // with threads, malloc locks its arena
  mallopt(M_MXFAST, 0);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  char* chunk = static_cast<char*>(malloc(4 << 20));
  void* guard = malloc(4 << 20);
  free(chunk);
  // volatile: a plain store to freed memory is dead to the compiler
  reinterpret_cast<volatile uintptr_t*>(chunk)[1] = 0x4141414141414140;
  void* next = malloc(5 << 20);
  fprintf(stderr, "no fault %p %p\n", guard, next);
  _exit(99);
}
#pragma GCC diagnostic pop

// A segmentation fault inside malloc: both lines reach the log and the
// prepared command replaces the process 5 seconds later (a stand-in that is
// not on PATH records its process id and arguments).
TEST(CrashRestart, FromInsideMalloc) {
  if (kSanitizedHeap) GTEST_SKIP() << "the sanitizer's allocator has no unsorted bin";
  orvtest::Home home;
  ASSERT_TRUE(home.Write("bin/Orvane", "#!/bin/sh\necho \"$$ $0 $*\" > \"$HOME/restarted\"\n"));
  chmod(home.File("bin/Orvane").c_str(), 0755);
  const std::string program = home.File("bin/Orvane");
  const time_t before = time(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("HOME", home.Path().c_str(), 1);
    setenv("PATH", "/usr/bin:/bin", 1);
    const rlimit no_core = {0, 0};  // the aborting child leaves no core in /tmp
    setrlimit(RLIMIT_CORE, &no_core);
    ORV_InitSigCore();
    ORV_PrepareRestart(program, ORV_RestartArguments(program, ":57", true));
    FaultInsideMalloc();
  }
  ORV_EXPECT_WAIT(home.Exists("restarted"), 15000);
  const double after_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::optional<int> status = WaitChild(pid, Ms(5000));
  const time_t after = time(nullptr);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(home.Read("restarted").value_or(""),
            std::to_string(pid) + " " + program + " -display :57 -onedisplay -norc\n");
  EXPECT_GT(after_s, 4.5);

  const std::vector<std::string> log = home.ErrorLog();
  const char* want[] = {"Orvane aborted due to SIGSEGV", "Now restarting Orvane in 5 secs..."};
  ASSERT_EQ(log.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    bool matched = false;
    for (time_t t = before; t <= after; t++)
      matched = matched || log[i] + "\n" == ORV_FormatErrorLine(want[i], t);
    EXPECT_TRUE(matched) << log[i];
  }
}

// A program that cannot replace the crashed one: the third line says so and
// the process aborts instead of running on broken.
TEST(CrashRestart, FailedReplacementAborts) {
  orvtest::Home home;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("HOME", home.Path().c_str(), 1);
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    ORV_InitSigCore();
    const std::string missing = home.File("gone/Orvane");
    ORV_PrepareRestart(missing, ORV_RestartArguments(missing, ":57", false));
    raise(SIGBUS);
    _exit(99);
  }
  const std::optional<int> status = WaitChild(pid, Ms(15000));
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT) << *status;
  std::vector<std::string> messages;
  for (const std::string& line : home.ErrorLog()) messages.push_back(line.substr(line.find(" : ") + 3));
  EXPECT_EQ(messages, (std::vector<std::string>{"Orvane aborted due to SIGBUS",
                                                "Now restarting Orvane in 5 secs...",
                                                "Cannot restart Orvane, aborting"}));
}

// std::exit on one screen while another screen's thread still takes X
// errors, registers and forgets connections and reads the options: none of
// it may have been destroyed (the sanitizer tree reports a use after free).
TEST(ProcessExit, RegistriesOutliveExit) {
  orvtest::Home home;
  for (int round = 0; round < 5; round++) {
    SCOPED_TRACE(round);
    // The report may still be on its way when exit ends the process with
    // status 0, so it is looked for in what the child wrote.
    const std::string err = home.File("stderr-" + std::to_string(round));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(2);
      options.display_name = std::string(64, 'x') + ":0.1";  // on the heap
      Display* screen0 = reinterpret_cast<Display*>(0x1000);
      Display* screen1 = reinterpret_cast<Display*>(0x2000);
      ORV_RegisterXErrors(screen0);
      ORV_RegisterXErrors(screen1);
      static std::atomic<bool> running{false};
      std::thread([screen1] {
        Display* other = reinterpret_cast<Display*>(0x3000);
        XErrorEvent ev{};
        ev.error_code = BadWindow;
        for (long pass = 0;; pass++) {
          gest_err(screen1, &ev);
          ORV_RegisterXErrors(other);
          ORV_ForgetXErrors(other);
          volatile size_t length = std::string(options.display_name).size();
          (void)length;
          if (pass == 1000) {
            running = true;
            running.notify_one();
          }
        }
      }).detach();
      running.wait(false);
      std::exit(0);
    }
    const std::optional<int> status = WaitChild(pid, Ms(10000));
    ASSERT_TRUE(status.has_value()) << "exit hung";
    EXPECT_TRUE(WIFEXITED(*status)) << "signal " << WTERMSIG(*status);
    if (WIFEXITED(*status)) {
      EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
    EXPECT_EQ(home.Read("stderr-" + std::to_string(round)).value_or("?"), "");
  }
}

}  // namespace
