// The start-up hint: a panel in the middle of the screen showing one of
// twelve tips, with previous, next and OK buttons. OK closes it for the
// rest of the run.
#pragma once

#include <X11/Xlib.h>

#include "theme/ORV_Draw.hpp"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ORV_Types.hpp"

struct ORV_Display;

constexpr int ORV_HINT_COUNT = 12;
// The tips, in the order previous and next page through them.
extern const char* const ORV_HINT_TEXTS[ORV_HINT_COUNT];

struct ORV_HintState {
  ORV_Color font_color;
  unsigned char hint_shown = 0;
  Window hint_window = None;
  Window hint_prev_button = None, hint_next_button = None, hint_ok_button = None;
  Window hint_text_window = None;
  Pixmap hint_pixmap = None, hint_next_pixmap = None, hint_prev_pixmap = None,
         hint_ok_pixmap = None;
  int hint_width = 0, hint_height = 0;
  int hint_next_width = 0, hint_next_height = 0;
  int hint_prev_width = 0, hint_prev_height = 0;
  int hint_ok_width = 0, hint_ok_height = 0;
  int hint_text_width = 0, hint_text_height = 0;
  Font hint_font = None;
  XFontStruct* hint_font_info = nullptr;
  GC hint_gc = nullptr;
  unsigned long hint_background = 0;
  int hint_index = 0;
};

// ---- Layout and wrapping, independent of X ----

// The panel's pieces: the panel on the screen, its children in it.
struct ORV_HintLayout {
  ORV_Rect panel, prev, next, ok, text;
};
// From the sizes of the background and of the previous, next and OK
// buttons; none when the text area would have a negative height.
std::optional<ORV_HintLayout> ORV_HintLayoutFor(int screen_width, int screen_height, int width,
                                               int height, int prev_w, int prev_h, int next_w,
                                               int next_h, int ok_w, int ok_h);
// The lines of a text in an area whose lines must stay narrower than
// wrap_width, by the pixel width of a run of characters. A line breaks
// after its last blank; a word longer than a line is cut.
using ORV_TextWidth = std::function<int(std::string_view)>;
std::vector<std::string_view> ORV_WrapHint(std::string_view text, int wrap_width,
                                           const ORV_TextWidth& width);

// Builds the panel (unmapped); 0, or -1 after logging why.
int ORV_InitHint(ORV_Display* d);
// Shows the panel with a tip picked at random.
void ORV_MapHint(ORV_Display* d);
// The next or the previous tip, round the twelve.
void ORV_NextHint(ORV_Display* d);
void ORV_PrevHint(ORV_Display* d);
// Draws a text into the text area.
void ORV_PrintHint(ORV_Display* d, const char* text);
// 1 when the event belonged to the panel and was handled.
int ORV_DispatchHint(ORV_Display* d, XEvent* ev);
// Destroys the panel and frees what it holds.
void ORV_DestroyHint(ORV_Display* d);
// 1 when the client window is the hint window.
int ORV_IsHintWindow(ORV_Display* d, Window window);
