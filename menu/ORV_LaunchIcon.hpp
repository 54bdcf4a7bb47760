// Launch icons: shaped desktop buttons read from ".info" files; a click runs
// a command, a drag moves the button.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

struct ORV_Display;

struct ORV_LaunchIcon {
  std::string name;  // shown as tooltip
  int x = 0, y = 0;
  int width = 0, height = 0;  // of the up image
  Window window = None;
  Pixmap up_pixmap = None, down_pixmap = None;
  Pixmap up_mask = None, down_mask = None;
  std::string command;
};

struct ORV_LaunchIconState {
  Cursor cursor = None;               // center_ptr, as on icons
  std::vector<ORV_LaunchIcon> icons;  // newest first
  std::unordered_map<Window, size_t> by_window;
  // The press on a button: where it was, and whether the pointer has gone
  // more than 3 pixels sideways since (the gesture is then a move).
  int save_pointer_x = 0, save_pointer_y = 0;
  unsigned char moved = 0;
};

// What a ".info" file says: five lines, images already made paths.
struct ORV_LaunchIconInfo {
  std::string name, up_file, down_file, command;
  int x = 0, y = 0;  // on the screen: negative values counted from the far edges
  bool operator==(const ORV_LaunchIconInfo&) const = default;
};

// Reads the five lines (each at most 511 characters, cut at its newline).
// Image names not starting with '/' are below dir. False when a line is
// missing or the fifth holds no "x y" position.
bool ORV_ReadLaunchIconInfo(FILE* file, const std::string& dir, int screen_width,
                            int screen_height, ORV_LaunchIconInfo* info);
// Cuts a text at its first newline.
void ORV_RemoveFeed(char* text);

// Reads the launch icons of ORV.LaunchIconDir; 0, or -1 when the directory
// cannot be read.
int ORV_InitLaunchIcons(ORV_Display* d);
// Shows them, at the bottom of the stacking order.
void ORV_DisplayLaunchIcons(ORV_Display* d);
// 1 when the event belonged to a launch icon and was handled.
int ORV_Dispatch_LaunchIcon(ORV_Display* d, XEvent* ev);
// Runs an icon's command; the child's id, or -1.
pid_t ORV_LaunchIconCommand(ORV_Display* d, const std::string& command);
