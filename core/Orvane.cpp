// Entry of the window manager: banner, options, start-up script, and one
// managed screen or one display thread per screen.
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "core/ORV_Core.hpp"
#include "core/ORV_Desktop.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Main.hpp"
#include "sound/ORV_Sound.hpp"
#include "theme/ORV_Draw.hpp"

int main(int argc, char** argv) {
  ORV_InitSigCore();
  // A write to a connection that went away (a panel's; after a crash, the
  // screens' own, shut down while other threads still use them) reports an
  // error rather than ending the program before the restart.
  signal(SIGPIPE, SIG_IGN);
  // A failed `new` ends the way a failed ORV_malloc does.
  std::set_new_handler([] { ORV_OutOfMemory(); });
  const std::string title = std::string("ORV - ") + ORV_VERSION_TEXT;
  const std::string stars(title.size() + 4, '*');
  printf("%s\n* %s *\n%s\n\n", stars.c_str(), title.c_str(), stars.c_str());
  fflush(stdout);
  if (ORV_ReadOptions(&options, argc, argv) == -1) {
    ORV_Error(nullptr, "Error while reading options");
    return 1;
  }
  const std::string argv0 = argc > 0 && argv[0] ? argv[0] : "Orvane";
  ORV_PrepareRestart(ORV_RunningBinary(argv0),
                     ORV_RestartArguments(argv0, options.display_name, options.one_display));
  if (!options.no_rc) ORV_StartOrvanerc();
  // Titles in any script: font sets and text conversions follow LC_CTYPE,
  // set once before any thread starts.
  ORV_SetTextLocale();

  // Never freed: the context lives until the process ends, and no
  // destructor may run while other threads still use it.
  ORV_Display* d = new ORV_Display;
  const bool threads = XInitThreads();
  ORV_InstallIOErrorHandler();
  if (threads) {
    d->threads_enabled = 1;
    ORV_InitSoundMutex();
  } else {
    d->threads_enabled = 0;
    ORV_Error(nullptr, "No multithread support available");
  }
  const char* name = options.display_name.c_str();
  if (d->threads_enabled && !options.one_display && ORV_AreMultipleDisplays(name) > 1) {
    // The display threads come back only when their screen could not be
    // managed: every one did.
    ORV_StartMultipleDisplays(name);
    exit(1);
  }
  // Only a failed start-up gets here; a session script or a service manager
  // must see that nothing is managed.
  ORV_ManageDisplay(d, name);
  exit(1);
}
