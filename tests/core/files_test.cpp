// Opening the files Orvane reads: only regular files, and never blocking.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/ORV_Files.hpp"
#include "support/orvtest.hpp"

namespace {

// A blocking open() of a pipe without a writer never returns: the alarm
// turns that into a failure of the program instead of a hung suite.
class Files : public ::testing::Test {
 protected:
  orvtest::Home home;
  // SIGALRM ends the whole program after 20 seconds. TearDown cancels it, so the time left over
  // cannot run out in a later test.
  void SetUp() override { alarm(20); }
  void TearDown() override { alarm(0); }
};

// Symbolic links are followed and judged by their target: the link to the plain file opens, the
// one to the pipe is refused with the pipe's own wording.
TEST_F(Files, OnlyRegularFilesOpen) {
  ASSERT_TRUE(home.Write("plain", "abc"));
  ASSERT_EQ(mkfifo(home.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(home.File("dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink(home.File("plain").c_str(), home.File("to-plain").c_str()), 0);
  ASSERT_EQ(symlink(home.File("fifo").c_str(), home.File("to-fifo").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = home.File("sock");
  // sun_path is a small fixed array, so a long path of the home must stop the test before strcpy.
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  strcpy(addr.sun_path, sock_path.c_str());
  // Binding alone creates the socket's entry in the file system; nobody has to listen.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  struct Row {
    std::string path;
    bool opens;
    const char* refusal;  // "" when it cannot be opened at all
  } rows[] = {
      {home.File("plain"), true, ""},
      {home.File("to-plain"), true, ""},
      {home.File("missing"), false, ""},
      {home.File("fifo"), false, "a named pipe, not a regular file"},
      {home.File("to-fifo"), false, "a named pipe, not a regular file"},
      {home.File("dir"), false, "a directory, not a regular file"},
      {"/dev/null", false, "a character device, not a regular file"},
      {sock_path, false, "a socket, not a regular file"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    // The old text shows that the refusal is cleared as well when the file opens or is missing,
    // and not only set for a wrong type.
    std::string refusal = "stale";
    const int fd = ORV_OpenRegular(r.path, &refusal);
    EXPECT_EQ(refusal, r.refusal);
    if (!r.opens) {
      EXPECT_EQ(fd, -1);
      continue;
    }
    ASSERT_GE(fd, 0);
    // Whatever way the open avoids blocking, the descriptor handed out is a plain blocking,
    // read-only one. It is also closed on exec, so started programs do not inherit it.
    EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDONLY);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    char buffer[8];
    // All of "abc" is still there: the checks before have consumed nothing.
    EXPECT_EQ(read(fd, buffer, sizeof buffer), 3);
    close(fd);
  }
  close(sock);

  std::string refusal;
  EXPECT_EQ(ORV_FopenRegular(home.File("fifo"), &refusal), nullptr);
  EXPECT_EQ(refusal, "a named pipe, not a regular file");
  FILE* f = ORV_FopenRegular(home.File("plain"), &refusal);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fgetc(f), 'a');
  fclose(f);
}

// The limit is inclusive: with 4 bytes allowed "1234" is read and "12345" refused. An empty file
// is a success, a missing one a failure without a refusal, and failures leave the empty content
// empty.
TEST_F(Files, WholeFilesAreBounded) {
  ASSERT_TRUE(home.Write("empty", ""));
  ASSERT_TRUE(home.Write("four", "1234"));
  ASSERT_TRUE(home.Write("five", "12345"));
  ASSERT_EQ(mkfifo(home.File("fifo").c_str(), 0600), 0);
  struct Row {
    const char* name;
    int result;
    const char* content;
    const char* refusal;
  } rows[] = {
      {"empty", 0, "", ""},
      {"four", 0, "1234", ""},
      {"five", -1, "", "larger than 4 bytes"},
      {"fifo", -1, "", "a named pipe, not a regular file"},
      {"missing", -1, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string content, refusal;
    EXPECT_EQ(ORV_ReadRegularFile(home.File(r.name), 4, &content, &refusal), r.result);
    EXPECT_EQ(content, r.content);
    EXPECT_EQ(refusal, r.refusal);
  }
  // A size the file no longer has: /proc files claim 0 bytes and hold more.
  std::string content, refusal;
  EXPECT_EQ(ORV_ReadRegularFile("/proc/self/status", 1 << 20, &content, &refusal), 0);
  EXPECT_NE(content.find("Name:"), std::string::npos);
  // As the claimed size is 0, this limit can only be noticed from the bytes actually read.
  EXPECT_EQ(ORV_ReadRegularFile("/proc/self/status", 16, &content, &refusal), -1);
  EXPECT_EQ(refusal, "larger than 16 bytes");
}

}  // namespace
