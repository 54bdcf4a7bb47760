// The control panel program.
#include <gtk/gtk.h>
#include <cstdio>

int main(int argc, char** argv) {
  // Unlike gtk_init, this returns on failure, so main can report it.
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "Orvane_control_panel: cannot open display\n");
    return 1;
  }
  return 0;
}
