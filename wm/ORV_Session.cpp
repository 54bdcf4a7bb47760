// Sessions: the file in HOME, the commands started from it at start-up, and
// the windows that come back onto their saved workspaces.
#include "wm/ORV_Session.hpp"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Files.hpp"
#include "menu/ORV_Command.hpp"
#include "theme/ORV_Resources.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

namespace {

// Bytes of WM_COMMAND read: more than any line of the file can hold.
constexpr long kCommandLongs = 1024;
// 1023 * 1024 = 1047552 bytes, the most that a file of full-length lines at the entry limit can
// take.
constexpr size_t kSessionFileMax = ORV_SESSION_LINE_MAX * ORV_SESSION_MAX_ENTRIES;

// An unset HOME counts as empty, which puts the file in the root directory.
std::string SessionPathOf(ORV_Display* d) {
  const char* home = getenv("HOME");
  return ORV_SessionPath(home ? home : "", d->display_name, d->has_display_name);
}

// The window a WINDOW property names; false when it cannot be read (the
// window is gone), *out None when it has no such property.
bool ReadWindowProperty(ORV_Display* d, Window w, Atom property, Window* out) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // An absent property or one of another type still returns Success, with no items, so it ends as
  // None and true rather than false.
  if (XGetWindowProperty(d->display, w, property, 0, 1, False, XA_WINDOW, &type, &format, &n,
                         &after, &data) != Success)
    return false;
  *out = type == XA_WINDOW && format == 32 && n == 1 ? reinterpret_cast<Window*>(data)[0] : None;
  if (data) XFree(data);
  return true;
}

// The words of a window's WM_COMMAND (none when it has none), read up to a
// bound the file's lines are far below.
std::vector<std::string> ReadCommand(ORV_Display* d, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> words;
  // The length is counted in 32-bit units: 1024 of them ask for up to 4096 bytes, and anything
  // beyond is left unread.
  if (XGetWindowProperty(d->display, w, XA_WM_COMMAND, 0, kCommandLongs, False, XA_STRING, &type,
                         &format, &n, &after, &data) != Success)
    return words;
  if (type == XA_STRING && format == 8 && n > 0)
    words = ORV_CommandWords(std::string_view(reinterpret_cast<char*>(data), n));
  if (data) XFree(data);
  return words;
}

// Characters the shell takes literally. A space, a dollar sign, a star or a byte outside ASCII is
// not among them and makes ORV_SessionWord quote the whole word. The explicit ranges keep the
// answer independent of the locale.
bool Plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         strchr("_@%+=:,./-", c) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------- pure

std::string ORV_SessionPath(const std::string& home, const std::string& display_name, bool has_name) {
  return has_name ? home + "/.Orvanesession-" + display_name : home + "/.Orvanesession";
}

// Writes NULs backwards from the end, so "ab \n" becomes "ab"; tabs stay. Null is accepted here,
// but not by the std::string form.
void ORV_RemoveEndSpaces(char* text) {
  if (!text) return;
  for (size_t n = strlen(text); n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\n'); n--)
    text[n - 1] = '\0';
}

void ORV_RemoveEndSpaces(std::string* text) {
  while (!text->empty() && (text->back() == ' ' || text->back() == '\n')) text->pop_back();
}

std::string ORV_SessionWord(std::string_view word, bool command_name) {
  static constexpr std::string_view reserved[] = {
      "case", "do", "done", "elif", "else", "esac", "fi", "for", "function",
      "if", "in", "select", "then", "time", "until", "while"};
  // The shell gives these a meaning only where a command name stands, and only unquoted. As an
  // argument, "done" or "A=b" is an ordinary word.
  const bool special_name =
      command_name && (word.find('=') != std::string_view::npos ||
                       std::find(std::begin(reserved), std::end(reserved), word) != std::end(reserved));
  // An empty word goes on to the quotes and becomes '', as it would otherwise vanish from the line
  // and shift the arguments after it.
  if (!word.empty() && !special_name && std::all_of(word.begin(), word.end(), Plain))
    return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

// Must quote exactly as ORV_SessionLine does, because ORV_CheckSession compares this text with
// commands read from the file.
std::string ORV_SessionCommand(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); i++) {
    if (i > 0) text += ' ';
    text += ORV_SessionWord(words[i], i == 0);
  }
  return text;
}

// Workspace 2 with the words xterm, -T and "a b" gives "2 xterm -T 'a b' " and a newline.
std::string ORV_SessionLine(long workspace, const std::vector<std::string>& words) {
  if (words.empty()) return "";
  std::string line = std::to_string(std::clamp<long>(workspace, 0, INT_MAX)) + " ";
  for (size_t i = 0; i < words.size(); i++) {
    // Inside quotes too a newline would end the line, and its rest would be
    // read as a command of its own.
    if (words[i].find('\n') != std::string::npos) return "";
    // The space after the last word is dropped again by ORV_ParseSession, which leaves the text
    // ORV_SessionCommand builds.
    line += ORV_SessionWord(words[i], i == 0) + " ";
  }
  line += '\n';
  return line.size() > ORV_SESSION_LINE_MAX ? "" : line;
}

std::vector<ORV_SessionEntry> ORV_ParseSession(std::string_view text, std::vector<size_t>* skipped) {
  std::vector<ORV_SessionEntry> entries;
  size_t at = 0, number = 0;
  auto skip = [&] {
    if (skipped) skipped->push_back(number);
  };
  while (at < text.size() && entries.size() < ORV_SESSION_MAX_ENTRIES) {
    const size_t nl = text.find('\n', at);
    const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    const std::string_view line = text.substr(at, end - at);
    at = end;
    number++;
    if (line.size() > ORV_SESSION_LINE_MAX) {
      skip();
      continue;
    }
    // Every line is run by the shell: one the window manager did not write
    // (a file of other text, or of random bytes) runs nothing.
    const size_t space = line.find(' ');
    const std::string_view field = line.substr(0, std::min(space, line.size()));
    if (space == std::string_view::npos ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      skip();
      continue;
    }
    ORV_SessionEntry e;
    e.workspace = std::max(0, ORV_ResourceInt(std::string(field).c_str()));
    e.command = std::string(line.substr(space + 1));
    // A NUL byte ends the text, as it would in a C string.
    e.command.resize(strnlen(e.command.c_str(), e.command.size()));
    ORV_RemoveEndSpaces(&e.command);
    if (e.command.empty()) {
      skip();
      continue;
    }
    entries.insert(entries.begin(), std::move(e));
  }
  return entries;
}

// Empty words are kept: "a", NUL, NUL, "b" gives three words, the middle one empty. A closing NUL
// adds no further word.
std::vector<std::string> ORV_CommandWords(std::string_view value) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < value.size()) {
    const size_t nul = value.find('\0', at);
    if (nul == std::string_view::npos) {
      words.emplace_back(value.substr(at));
      break;
    }
    words.emplace_back(value.substr(at, nul - at));
    at = nul + 1;
  }
  return words;
}

// ---------------------------------------------------------------- with X

int ORV_SaveSession(ORV_Display* d) {
  const std::string path = SessionPathOf(d);
  // Created if need be; a pipe or device in its place is neither waited
  // for nor written.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  struct stat st;
  // The file is emptied only once it is known to be a regular one, which is why the open does not
  // ask for truncation itself.
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0)) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    ORV_ErrorF(d, "Cannot open file %s", path.c_str());
    return -1;
  }

  std::string text;
  Window root = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d->display, d->root, &root, &parent, &children, &count)) count = 0;
  // Asks for the atom without creating it. None means no client can carry the property, and every
  // line then gets workspace 0.
  const Atom workspace_atom = XInternAtom(d->display, "_WIN_WORKSPACE", True);
  for (unsigned int i = 0; i < count; i++) {
    const Window child = children[i];
    Window leader = None;
    // A leader names itself in this property. Windows that name another one, or none, are passed
    // over, so they add no line of their own.
    if (!ReadWindowProperty(d, child, d->atoms.wm_client_leader, &leader) || leader != child) continue;
    const std::vector<std::string> words = ReadCommand(d, child);
    if (words.empty()) continue;
    long workspace = 0;
    if (workspace_atom != None) {
      Atom type = None;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d->display, child, workspace_atom, 0, 1, False, XA_CARDINAL, &type,
                             &format, &n, &after, &data) == Success &&
          type == XA_CARDINAL && format == 32 && n == 1)
        workspace = reinterpret_cast<long*>(data)[0];
      if (data) XFree(data);
    }
    // A command that cannot be saved gives an empty line text and so leaves no trace in the file.
    text += ORV_SessionLine(workspace, words);
  }
  if (children) XFree(children);

  int result = 0;
  // Non-blocking mode served the open alone; the writes below run in ordinary blocking mode.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    // Interrupted before anything was written: the same part is tried again. A short write is
    // handled by advancing done and going round once more.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ORV_ErrorF(d, "Cannot write file %s", path.c_str());
      result = -1;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // close may be the first to report a failed write. It is reported only if no write failed
  // before, so there is one message at most.
  if (close(fd) != 0 && result == 0) {
    ORV_ErrorF(d, "Cannot write file %s", path.c_str());
    result = -1;
  }
  return result;
}

void ORV_RestoreSession(ORV_Display* d) {
  ORV_SessionState& s = d->session;
  s.entries.clear();
  const std::string path = SessionPathOf(d);
  std::string text, refusal;
  if (ORV_ReadRegularFile(path, kSessionFileMax, &text, &refusal) < 0) {
    // No session saved yet says nothing; one that cannot be used does.
    if (!refusal.empty()) ORV_Error(nullptr, ORV_WithRefusal("Cannot read file " + path, refusal).c_str());
    return;
  }
  std::vector<size_t> skipped;
  s.entries = ORV_ParseSession(text, &skipped);
  // A line each, up to a bound: a file of garbage must not fill the log.
  constexpr size_t kNamed = 10;
  for (size_t i = 0; i < skipped.size() && i < kNamed; i++)
    ORV_ErrorF(nullptr, "Session file %s, line %zu is not a saved command: skipped", path.c_str(),
               skipped[i]);
  if (skipped.size() > kNamed)
    ORV_ErrorF(nullptr, "Session file %s: %zu more lines skipped", path.c_str(),
               skipped.size() - kNamed);
  ORV_LaunchSession(d);
}

void ORV_LaunchSession(ORV_Display* d) {
  const auto until = std::chrono::steady_clock::now() + ORV_SESSION_WAIT;
  const char* path = getenv("PATH");
  // Left waiting, an entry that will get no window would take over a window
  // of the same command opened at any later time. A program the shell does
  // not find is still handed to it: its message is the one the user sees.
  std::vector<ORV_SessionEntry> waiting;
  for (ORV_SessionEntry& e : d->session.entries) {
    const bool found = ORV_SwitchProgramFound(e.command, path);
    if (ORV_SpawnShell(d, e.command, ORV_SpawnReport::Log) == -1 || !found) continue;
    e.until = until;
    waiting.push_back(std::move(e));
  }
  d->session.entries = std::move(waiting);
}

void ORV_CheckSession(ORV_Display* d, ORV_Window* w) {
  std::vector<ORV_SessionEntry>& entries = d->session.entries;
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(entries, [&](const ORV_SessionEntry& e) { return e.until <= now; });
  if (entries.empty()) return;
  Window leader = None;
  if (!ReadWindowProperty(d, w->window, d->atoms.wm_client_leader, &leader)) return;
  if (leader == None) leader = w->window;
  std::string text = ORV_SessionCommand(ReadCommand(d, leader));
  if (text.size() > ORV_SESSION_LINE_MAX) text.resize(ORV_SESSION_LINE_MAX);
  ORV_RemoveEndSpaces(&text);
  if (text.empty()) return;
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const ORV_SessionEntry& e) { return e.command == text; });
  if (it == entries.end()) return;
  const int last = std::max(d->screens.workspace_count - 1, 0);
  w->workspace = std::clamp(it->workspace, 0, last);
  entries.erase(it);
  ORV_CurrentScreenToWin(d, w);
}
