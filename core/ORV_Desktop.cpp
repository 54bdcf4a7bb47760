#include "core/ORV_Desktop.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "theme/ORV_Draw.hpp"
#include "theme/ORV_XpmUtils.hpp"

namespace {
// The start-up child, until a screen has installed the SIGCHLD disposition.
std::atomic<pid_t> orvanerc_pid{-1};
}  // namespace

void ORV_StartOrvanerc() {
  const char* home_env = getenv("HOME");
  const std::string home = home_env ? home_env : "";
  const std::string path = home + "/.Orvanerc";
  struct stat st;
  // Only the owner's bits count: mode 0500 passes, while 0644 lacks execution and leads to xterm.
  // When stat fails, the short circuit keeps the unset st from being read.
  const bool usable = stat(path.c_str(), &st) == 0 && (st.st_mode & S_IRUSR) &&
                      (st.st_mode & S_IXUSR);
  const pid_t child = fork();
  if (child != 0) {  // the window manager (or a failed fork) goes on
    // A failed fork stores -1, the same value as having no child, so the reaper skips it.
    orvanerc_pid = child;
    return;
  }
  (void)!chdir(home.c_str());  // without a home the child runs where it is
  if (usable) {
    // The path travels as an argument, never as shell text, so a home
    // directory with blanks or shell characters runs the same file.
    execl("/bin/sh", "sh", "-c", "exec \"$0\"", path.c_str(), static_cast<char*>(nullptr));
    fprintf(stderr, "Erreur d'execution de .Orvanerc : %s\n", strerror(errno));
  } else {
    execlp("xterm", "xterm", static_cast<char*>(nullptr));
    fprintf(stderr, "Erreur d'execution de xterm : %s\n", strerror(errno));
  }
  // Reached only when the exec failed. _exit runs no exit handlers and flushes no stdio buffers
  // copied from the parent, whose pending output would otherwise appear twice.
  _exit(0);
}

void ORV_ReapOrvanerc() {
  // The exchange hands the pid to one caller and leaves -1, so a later call cannot wait for a
  // number the system has reused.
  const pid_t pid = orvanerc_pid.exchange(-1);
  if (pid > 0) waitpid(pid, nullptr, WNOHANG);
}

// A 300x120 dialog on a 1280x1024 screen goes to 490,452. With 60x30 buttons, "no" sits at 10,80
// and "yes" at 230,80. A text 200 wide with descent 4 starts at x 50 on baseline 66, so its
// descenders end 10 pixels above the buttons.
ORV_QuestionLayout ORV_QuestionLayoutFor(int screen_w, int screen_h, int qw, int qh, int yw,
                                         int yh, int /*nw*/, int nh, int text_width,
                                         int descent) {
  ORV_QuestionLayout l;
  l.dialog_x = (screen_w - qw) / 2;
  l.dialog_y = (screen_h - qh) / 2;
  l.no_x = 10;
  l.no_y = qh - nh - 10;
  l.yes_x = qw - yw - 10;
  l.yes_y = qh - yh - 10;
  l.text_x = (qw - text_width) / 2;
  l.text_y = qh - std::max(yh, nh) - descent - 20;
  return l;
}

int ORV_InitQuestion(ORV_Display* d) {
  ORV_QuestionState& q = d->question;
  const ORV_Settings& s = d->settings;
  ORV_AllocColor(d, s.question_font_color, &q.font_color);
  struct Piece {
    const std::string& file;
    Pixmap* pixmap;
    int *width, *height;
  } pieces[] = {
      {s.question_pixmap, &q.question_pixmap, &q.question_width, &q.question_height},
      {s.question_yes_pixmap, &q.yes_pixmap, &q.yes_width, &q.yes_height},
      {s.question_no_pixmap, &q.no_pixmap, &q.no_width, &q.no_height},
  };
  for (const Piece& p : pieces) {
    if (ORV_ReadPixmap(d, p.file, p.pixmap, nullptr, p.width, p.height) == -1) {
      ORV_ErrorF(nullptr, "Cannot find pixmap %s\n", p.file.c_str());
      return -1;
    }
  }

  q.question_font = ORV_LoadFont(d, s.question_font, &q.question_font_info);
  XGCValues gcv = {};
  gcv.foreground = q.font_color.pixel;
  gcv.background = d->white_pixel;
  gcv.font = q.question_font;
  q.question_gc = XCreateGC(d->display, d->root, GCForeground | GCBackground | GCFont, &gcv);

  const ORV_QuestionLayout l =
      ORV_QuestionLayoutFor(d->screen_width, d->screen_height, q.question_width,
                            q.question_height, q.yes_width, q.yes_height, q.no_width,
                            q.no_height, 0, 0);
  XSetWindowAttributes attr = {};
  attr.override_redirect = True;
  attr.background_pixmap = q.question_pixmap;
  q.question_window = XCreateWindow(d->display, d->root, l.dialog_x, l.dialog_y,
                                    q.question_width, q.question_height, 0, CopyFromParent,
                                    InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWBackPixmap, &attr);
  XSetWindowAttributes battr = {};
  battr.event_mask = ButtonPressMask | ButtonReleaseMask;
  battr.background_pixmap = q.no_pixmap;
  q.no_window = XCreateWindow(d->display, q.question_window, l.no_x, l.no_y, q.no_width,
                              q.no_height, 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWEventMask | CWBackPixmap, &battr);
  battr.background_pixmap = q.yes_pixmap;
  q.yes_window = XCreateWindow(d->display, q.question_window, l.yes_x, l.yes_y, q.yes_width,
                               q.yes_height, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWEventMask | CWBackPixmap, &battr);
  return 0;
}

namespace {
// Coordinates are relative to the button: for a width of 60, x 59 is inside, while 60 and -1 are
// outside.
bool Inside(const XButtonEvent& e, int width, int height) {
  return e.x >= 0 && e.y >= 0 && e.x < width && e.y < height;
}
}  // namespace

int ORV_Question(ORV_Display* d, const char* question) {
  ORV_QuestionState& q = d->question;
  Display* dpy = d->display;
  const std::string text = question ? question : "";
  const int len = static_cast<int>(text.size());
  const ORV_QuestionLayout l = ORV_QuestionLayoutFor(
      d->screen_width, d->screen_height, q.question_width, q.question_height, q.yes_width,
      q.yes_height, q.no_width, q.no_height, XTextWidth(q.question_font_info, text.c_str(), len),
      q.question_font_info->descent);

  // Mapping precedes the drawing below, since output to an unmapped window is lost.
  XMapRaised(dpy, q.question_window);
  XMapSubwindows(dpy, q.question_window);
  ORV_WindowHighlight(d, q.question_window, 1, q.question_width, q.question_height);
  ORV_WindowHighlight(d, q.no_window, 1, q.no_width, q.no_height);
  ORV_WindowHighlight(d, q.yes_window, 1, q.yes_width, q.yes_height);
  XDrawString(dpy, q.question_window, q.question_gc, l.text_x, l.text_y, text.c_str(), len);
  XBell(dpy, 0);

  for (;;) {
    XFlush(dpy);
    XEvent ev;
    // Every button event of the display is taken, so clicks elsewhere are
    // swallowed while the dialog waits; other events stay queued.
    XMaskEvent(dpy, ButtonPressMask | ButtonReleaseMask, &ev);
    const XButtonEvent& b = ev.xbutton;
    if (b.send_event || static_cast<int>(b.button) != d->primary_button) continue;
    const bool on_no = b.window == q.no_window, on_yes = b.window == q.yes_window;
    if (!on_no && !on_yes) continue;
    const int bw = on_no ? q.no_width : q.yes_width, bh = on_no ? q.no_height : q.yes_height;
    if (ev.type == ButtonPress) {
      ORV_WindowHighlight(d, b.window, 0, bw, bh);
      continue;
    }
    const bool inside = on_no ? Inside(b, q.no_width, q.no_height)
                              : Inside(b, q.yes_width, q.yes_height);
    // The release decides, so sliding off a button before letting go cancels the click and the
    // dialog keeps waiting.
    if (inside) {
      XUnmapWindow(dpy, q.question_window);
      XFlush(dpy);
      return on_no ? -1 : 0;
    }
    ORV_WindowHighlight(d, b.window, 1, bw, bh);
  }
}
