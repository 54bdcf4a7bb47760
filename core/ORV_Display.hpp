// The per-screen context. Core fields are declared here; every other area
// keeps its state block in its own header and is composed in below.
//
// Threads. The display thread owns the context: it alone reads events,
// serves the control panel, relinks the client list and writes client
// records. Every background thread (title slide, bar layout, overview
// refresh, status and tooltip time-outs, splash, clock) follows one rule:
//
//   A background thread never reads a client record, the client list or any
//   other state the display thread writes. The display thread hands it a
//   snapshot of plain values (window ids, rectangles, texts) under the
//   thread's own lock when it starts or re-arms it; the thread reports back
//   through its own state block, which the display thread reads under that
//   lock or after stopping it.
//
// Every background thread is long-lived or joinable, waits on a condition
// variable (so a stop request wakes it at once), and is stopped by the
// display thread before the display thread destroys an X resource the
// snapshot names (so none of its requests can meet a destroyed window).
// ORV_TerminateAllThreads stops the ones that work from the client list.
//
// Lock order (take the earlier before the later, never the reverse):
//   x_lock -> a thread's own lock (status.lock, title.lock, bar, overview,
//             tooltip locks) -> the text lock (ORV_TextLock: every use of a
//             font set and Xlib's text conversions, held alone)
//   -> the process-wide query lock (ORV_QueryLock) -> the sound lock
//   -> the resource-database lock (ORV_XrmLock), taken last and alone
// x_lock is recursive: a capture section may log, and the status line it
// draws on takes x_lock again (capture sections nest, see ORV_Mutex).
// Never wait for a background thread while holding x_lock or a thread's
// lock: a thread may need x_lock to finish its step.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pthread.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "theme/ORV_Draw.hpp"
#include "theme/ORV_Resources.hpp"
#include "theme/ORV_XpmUtils.hpp"
#include "core/ORV_Desktop.hpp"
#include "core/ORV_Interaction.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Hooks.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Keyboard.hpp"
#include "wm/ORV_Colormaps.hpp"
#include "wm/ORV_Session.hpp"
#include "wm/ORV_Gnome.hpp"
#include "wm/ORV_Ewmh.hpp"
#include "bar/ORV_Bar.hpp"
#include "bar/ORV_Icons.hpp"
#include "workspaces/ORV_Screen.hpp"
#include "menu/ORV_Menu.hpp"
#include "menu/ORV_LaunchIcon.hpp"
#include "notify/ORV_Status.hpp"
#include "notify/ORV_ToolTip.hpp"
#include "notify/ORV_Hint.hpp"
#include "notify/ORV_Presentation.hpp"
#include "transitions/ORV_OpenGL.hpp"
#include "zoom/ORV_Zoom.hpp"
#include "zoom/ORV_Pointer.hpp"
#include "api/ORV_Api.hpp"

struct ORV_Window;

struct ORV_Atoms {
  Atom wm_delete_window = None;
  Atom wm_protocols = None;
  Atom wm_state = None;
  Atom wm_change_state = None;
  Atom wm_take_focus = None;
  Atom wm_client_leader = None;
  Atom on_bar = None;  // _ORV_ON_BAR: kept on a client while it is on the bar
};

struct ORV_Display {
  Display* display = nullptr;
  std::string display_name;
  bool has_display_name = false;
  unsigned char is_local = 0;
  int screen_width = 0, screen_height = 0;
  Window root = None;
  Window image_window = None;
  int place_x = 50, place_y = 50;
  unsigned long black_pixel = 0, white_pixel = 0;
  unsigned char threads_enabled = 0;
  unsigned char has_shape = 0;
  ORV_Window* focused = nullptr;
  // Held around every request whose X error is captured; recursive (see the
  // lock order above).
  pthread_mutex_t x_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  // eventfd in the main loop's poll set: threads that make X calls on this
  // connection wake the loop, since Xlib may have queued events meanwhile.
  int wake_fd = -1;


  unsigned long reserved_pixels[255] = {};
  int reserved_count = 0;
  GC plain_gc = nullptr;
  int backing_store = 0;
  int title_height = 0;
  ORV_Window* top_window = nullptr;
  ORV_Window* bottom_window = nullptr;
  // Every window of a record to its record (wm/ORV_Atoms).
  std::unordered_map<Window, ORV_Window*> window_index;
  // The status line waits for a redraw (wm/ORV_Dispatch).
  unsigned char status_exposed = 0;
  Cursor watch_cursor = None;  // shown on the root during initialisation only
  ORV_Atoms atoms;
  int primary_button = 1, secondary_button = 3;
  int primary_mask = Button1Mask, secondary_mask = Button3Mask;

  // State blocks of the other areas.
  ORV_HookState hooks;            // wm/ORV_Hooks
  ORV_InteractionState interaction;  // core/ORV_Interaction
  ORV_Settings settings;          // theme/ORV_Resources
  ORV_ThemePixmaps pixmaps;       // theme/ORV_XpmUtils
  ORV_QuestionState question;     // core/ORV_Desktop
  ORV_FrameLook frame;            // wm/ORV_Frame
  ORV_TitleState title;           // wm/ORV_Frame
  ORV_RGBState rgb;               // theme/ORV_Draw
  ORV_RestackState restack;       // wm/ORV_Utils
  ORV_KeyboardState keyboard;     // wm/ORV_Keyboard
  ORV_ColormapState colormaps;    // wm/ORV_Colormaps
  ORV_SessionState session;       // wm/ORV_Session
  ORV_GnomeState gnome;           // wm/ORV_Gnome
  ORV_EwmhState ewmh;             // wm/ORV_Ewmh
  ORV_BarState bar;               // bar/ORV_Bar
  ORV_IconState icons;            // bar/ORV_Icons
  ORV_ScreenState screens;        // workspaces/ORV_Screen
  ORV_MenuState menu;             // menu/ORV_Menu
  ORV_LaunchIconState launch;     // menu/ORV_LaunchIcon
  ORV_StatusState status;         // notify/ORV_Status
  ORV_ToolTipState tooltip;       // notify/ORV_ToolTip
  ORV_HintState hint;             // notify/ORV_Hint
  ORV_PresentationState pres;     // notify/ORV_Presentation
  ORV_GLState gl;                 // transitions/ORV_OpenGL
  ORV_ZoomState zoom;             // zoom/ORV_Zoom
  ORV_PointerState pointer;       // zoom/ORV_Pointer
  ORV_ApiState api;               // api/ORV_Api
};
