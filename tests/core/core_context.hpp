// A screen context brought up inside the test program, for the parts that
// are only reachable from within (the question window, the status line, the
// main loop). The theme is the test theme of wm/wm_theme.hpp.
#pragma once

#include <gtest/gtest.h>  // before the X headers
#include <X11/Xlib.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/ORV_Display.hpp"
#include "core/ORV_Init.hpp"
#include "core/ORV_Mutex.hpp"
#include "notify/ORV_Presentation.hpp"
#include "support/orvtest.hpp"
#include "wm/wm_theme.hpp"

namespace coretest {

// Xlib's thread support must come before any other Xlib call of the process.
inline const bool xlib_threads = XInitThreads() != 0;

struct ContextDeleter {
  void operator()(ORV_Display* d) const {
    Display* dpy = d->display;
    delete d;  // joins the status thread first
    if (dpy) {
      ORV_ForgetXErrors(dpy);
      XCloseDisplay(dpy);
    }
    // The theme directory lives in a home that is removed after the test;
    // servers started later must not inherit a deleted working directory.
    if (chdir("/") != 0) {
    }
  }
};
using Context = std::unique_ptr<ORV_Display, ContextDeleter>;

// Writes the theme into theme_dir, makes it the working directory (theme
// files are relative to it) and runs the whole initialisation. Null when it
// failed.
inline Context InitContext(const std::string& display, const std::string& theme_dir,
                           bool threads = true) {
  if (!wmtest::WriteTheme(theme_dir) || chdir(theme_dir.c_str()) != 0) return nullptr;
  Context d(new ORV_Display);
  d->threads_enabled = threads && xlib_threads;
  if (ORV_Init(d.get(), display.c_str()) != 0) return nullptr;
  // Start-up is over, as for the window manager: the splash goes.
  ORV_UndisplayPres(d.get());
  return d;
}

constexpr const char* kQuietResources =
    "ORV.HintEnable: False\nORV.BackingStoreEnable: False\nORV.SoundEnable: False\n";

// For each test: a private server with the quiet resources, a client, a
// home with the test theme, and the context initialised on that server.
class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Ok());
    client = std::make_unique<orvtest::Client>(server.DisplayName());
    orvtest::LoadResources(client->dpy(), kQuietResources);
    setenv("HOME", home.Path().c_str(), 1);
    d = InitContext(server.DisplayName(), home.File("theme"));
    ASSERT_TRUE(d);
  }

  orvtest::Server server;
  orvtest::Home home;
  std::unique_ptr<orvtest::Client> client;
  Context d;
};

}  // namespace coretest
