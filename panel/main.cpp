// The control panel program: finds the running window managers, builds the
// window for them and runs the toolkit until a handler ends the program.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <vector>

#include "panel/api.hpp"
#include "panel/callbacks.hpp"
#include "panel/interface.hpp"

namespace {

// Before the window runs, a signal ends the program at once: the window
// manager notices a closed connection by itself.
void quitEarly(int) { _exit(0); }

gboolean onQuitSignal(gpointer) {
  quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction sa {};
  sa.sa_handler = quitEarly;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
  sa.sa_handler = sigpipe;
  sigaction(SIGPIPE, &sa, nullptr);

  setlocale(LC_ALL, "");
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "Orvane_control_panel: cannot open display\n");
    return 1;
  }

  // Lives as long as the program: the window's buttons point into it.
  static std::vector<ServerEntry> servers;
  if (lookforORV(servers) != 0) return 0;
  if (servers.empty()) {
    fprintf(stderr, "Error: no config files found\n");
    return 0;
  }

  GtkWidget* window = create_Orvane_control_panel(servers);
  // From here the signals are handled in the main loop, between two
  // exchanges with the window manager, never in the middle of one.
  for (int s : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(s, onQuitSignal, nullptr);
  gtk_widget_show(window);
  gtk_main();
  return 0;
}
