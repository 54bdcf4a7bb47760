#include "core/ORV_Files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

void CloseKeepingErrno(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

}  // namespace

int ORV_OpenRegular(const std::string& path, std::string* refusal) {
  refusal->clear();
  // O_NONBLOCK: opening a pipe without a writer, or a device, returns at
  // once; O_NOCTTY: a terminal never becomes the controlling one.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A socket cannot be opened at all; say what it is all the same.
    struct stat st;
    const int saved = errno;
    if (saved == ENXIO && stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      *refusal = std::string(KindOf(st.st_mode)) + ", not a regular file";
    errno = saved;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) < 0) {
    CloseKeepingErrno(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *refusal = std::string(KindOf(st.st_mode)) + ", not a regular file";
    CloseKeepingErrno(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    CloseKeepingErrno(fd);
    return -1;
  }
  return fd;
}

FILE* ORV_FopenRegular(const std::string& path, std::string* refusal) {
  const int fd = ORV_OpenRegular(path, refusal);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) CloseKeepingErrno(fd);
  return f;
}

int ORV_ReadRegularFile(const std::string& path, size_t max_bytes, std::string* content,
                        std::string* refusal) {
  const int fd = ORV_OpenRegular(path, refusal);
  if (fd < 0) return -1;
  const auto too_large = [&] {
    *refusal = "larger than " + std::to_string(max_bytes) + " bytes";
    CloseKeepingErrno(fd);
    errno = EFBIG;
    return -1;
  };
  struct stat st;
  if (fstat(fd, &st) < 0) {
    CloseKeepingErrno(fd);
    return -1;
  }
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) return too_large();
  // The size is only a hint: the file may grow while it is read, and the
  // bound holds whatever it does (one byte more than allowed is refused).
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t have = 0;
  for (;;) {
    if (have == text.size()) {
      if (have > max_bytes) return too_large();
      text.resize(std::min(max_bytes + 1, have * 2 + 4096));
    }
    const ssize_t n = read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      CloseKeepingErrno(fd);
      return -1;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (have > max_bytes) return too_large();
  close(fd);
  text.resize(have);
  *content = std::move(text);
  return 0;
}

std::string ORV_WithRefusal(const std::string& text, const std::string& refusal) {
  return refusal.empty() ? text : text + " : " + refusal;
}
