// The presentation splash: the theme's image centred on the screen while it
// starts up, with the version text blinking at its bottom left.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

struct ORV_Display;

struct ORV_PresentationState {
  // The splash thread owns its window, image, colour cells and font. It
  // waits on `wake` between two blinks; clearing `pres_running` wakes it at
  // once, and it takes the splash away and ends. Guarded by `lock`, taken
  // after x_lock (the thread draws under x_lock, then waits under `lock`).
  std::mutex lock;
  std::condition_variable wake;
  std::thread pres_thread;
  bool pres_running = false;

  ORV_PresentationState() = default;
  ORV_PresentationState(const ORV_PresentationState&) = delete;
  ORV_PresentationState& operator=(const ORV_PresentationState&) = delete;
  // Ends the splash and joins its thread.
  ~ORV_PresentationState();
};

// Where an image of that size is centred on the screen (each half taken
// with integer division), and the version text's baseline in it.
struct ORV_PresPlace {
  int x, y, text_x, text_y;
};
ORV_PresPlace ORV_PresPlaceFor(int screen_width, int screen_height, int width, int height);

// Starts the splash thread; nothing without thread support.
void ORV_DisplayPres(ORV_Display* d);
// Ends the splash: wakes the thread and waits until the window is gone.
void ORV_UndisplayPres(ORV_Display* d);
