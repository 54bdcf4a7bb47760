// The start-up hint: the panel built from the theme's four images, its
// twelve tips, the word wrap of the text area and the panel's events. All
// of it runs in the display thread.
#include "notify/ORV_Hint.hpp"

#include <algorithm>
#include <ctime>
#include <random>
#include <string>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "theme/ORV_Draw.hpp"
#include "theme/ORV_XpmUtils.hpp"

// Indexed by hint_index. The array's size is fixed by ORV_HINT_COUNT: an extra string does not
// compile, and a missing one leaves a null entry, which ORV_PrintHint ignores.
const char* const ORV_HINT_TEXTS[ORV_HINT_COUNT] = {
    "Orvane contains a built-in zoom. To use it, press and hold <LEFT-SHIFT>+<LEFT-CTRL>. To zoom in, hold <LEFT-CTRL>, release and press <LEFT-SHIFT>. To Zoom out, hold <LEFT-SHIFT>, release and press <LEFT-CTRL>.",
    "To launch the Orvane configuration utility, click on the 'Orvane config' icon.",
    "To display the Orvane menu, click or hold the left mouse button on the root window.",
    "To disable this hint window, use the Orvane configuration utility",
    "Orvane acceps the following startup options: -display <display-string>, -onedisplay, -norc. Read the manual page for further informations.",
    "Clicking BUTTON 1 on the banner raises the window above other windows, and map it if needed. Clicking BUTTON 3 lowers the window under other windows. Pressing and holding BUTTON 1 and then dragging the mouse will move the selected window without raising it.",
    "Double-clicking BUTTON 1 on the banner will change the window size to the maximum vertical size. Double clicking again BUTTON 1 will restore the window size.",
    "Pressing and holding BUTTON 1 or BUTTON 3 over the resize corners and then dragging the mouse resizes the window. Releasing the mouse button will set the new size of the window. BUTTON 1 resizes from the lower corners, BUTTON 3 resizes from the upper corners.",
    "Clicking BUTTON 1 on the root bar raises the associated window. Pressing and holding BUTTON 1 over the bar and then dragging the mouse moves the bar vertically. Clicking BUTTON3 raises the associated window and moves the pointer in it.",
    "Hitting <Alt-L>-L5 (Front) with focus on the root window raises the root bar and the workspaces window.",
    "Orvane displays a window representing the state of the workspaces. You can drag a window from the screen to a workspace, from a workspace to the screen, and between workspaces. Clicking BUTTON1 on a workspace changes the current workspace.",
    "Orvane is customized through resources. The control panel changes some of those resources",
};

// Child rectangles are relative to the panel. A 400 by 200 panel on a 1280 by 1024 screen goes to
// 440, 412; with buttons of 60 by 30 these sit at 10, 170 and 330 in row 160, and the text area is
// 380 by 100 starting at 10, 50.
std::optional<ORV_HintLayout> ORV_HintLayoutFor(int screen_width, int screen_height, int width,
                                               int height, int prev_w, int prev_h, int next_w,
                                               int next_h, int ok_w, int ok_h) {
  ORV_HintLayout l;
  l.panel = {(screen_width - width) / 2, (screen_height - height) / 2, width, height};
  l.prev = {10, height - prev_h - 10, prev_w, prev_h};
  l.next = {(width - next_w) / 2, height - next_h - 10, next_w, next_h};
  l.ok = {width - ok_w - 10, height - ok_h - 10, ok_w, ok_h};
  // The text ends 10 pixels above the tallest button.
  const int top = height / 4;
  const int tallest = std::max({prev_h, next_h, ok_h});
  l.text = {10, top, width - 20, height - top - 20 - tallest};
  // A height of 0 is accepted. A panel 60 high with buttons 30 high gives 60 - 15 - 20 - 30 = -5
  // and is refused.
  if (l.text.h < 0) return std::nullopt;
  return l;
}

// Fills each line as far as it goes, then steps back to a word boundary. The pieces are views into
// text, which must outlive them, and joined together they give the whole text again. With 10
// pixels per character and a limit of 45, "ab cd ef" becomes "ab ", "cd " and "ef".
std::vector<std::string_view> ORV_WrapHint(std::string_view text, int wrap_width,
                                           const ORV_TextWidth& width) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    // A line takes at least one character even if that is wider than the limit; otherwise the loop
    // would never advance.
    size_t len = 1;
    while (len < rest.size() && width(rest.substr(0, len + 1)) < wrap_width) len++;
    // When the rest fits whole it is the last line and needs no break.
    if (len < rest.size()) {
      // Back to just after the last blank; a blank only at the start would
      // leave nothing, so then the word is cut where the line is full.
      const size_t blank = rest.substr(0, len).find_last_of(' ');
      // The blank stays at the end of its line, so the next one starts with a word.
      if (blank != std::string_view::npos && blank > 0) len = blank + 1;
    }
    lines.push_back(rest.substr(0, len));
    at += len;
  }
  return lines;
}

namespace {

// Ties an image's file name to the places in the hint state that receive it. It holds a reference
// and pointers, so it must not outlive the settings and the state.
struct Image {
  const std::string& file;
  Pixmap* pixmap;
  int *width, *height;
};

// Slots holding None are skipped and freed ones are reset to None, so a second call does not free
// a pixmap twice.
void FreeImages(ORV_Display* d) {
  ORV_HintState& h = d->hint;
  for (Pixmap* p : {&h.hint_pixmap, &h.hint_next_pixmap, &h.hint_prev_pixmap, &h.hint_ok_pixmap}) {
    if (*p != None) XFreePixmap(d->display, *p);
    *p = None;
  }
}

// Resets each handle after releasing it, so that a repeated call has nothing left to free.
void FreeFont(ORV_Display* d) {
  ORV_HintState& h = d->hint;
  if (h.hint_gc) XFreeGC(d->display, h.hint_gc);
  h.hint_gc = nullptr;
  // The metrics came with the font: freeing them unloads it.
  if (h.hint_font_info) XFreeFont(d->display, h.hint_font_info);
  else if (h.hint_font != None) XUnloadFont(d->display, h.hint_font);
  h.hint_font_info = nullptr;
  h.hint_font = None;
}

// The background pixmap is the button's face, so clearing the window is enough to repaint it.
// Exposures are requested only when the server is not asked to keep the contents.
Window Child(ORV_Display* d, Window parent, const ORV_Rect& r, Pixmap background, long events) {
  XSetWindowAttributes attr = {};
  attr.background_pixmap = background;
  unsigned long mask = CWBackPixmap | CWEventMask;
  attr.event_mask = events;
  if (d->backing_store) {
    attr.backing_store = Always;
    mask |= CWBackingStore;
  } else {
    attr.event_mask |= ExposureMask;
  }
  return XCreateWindow(d->display, parent, r.x, r.y, r.w, r.h, 0, CopyFromParent, InputOutput,
                       CopyFromParent, mask, &attr);
}

// A button, a panel or the text area drawn again from its background, so
// that bevels never pile up on one another.
void Bevel(ORV_Display* d, Window w, int width, int height, unsigned char up) {
  XClearWindow(d->display, w);
  ORV_WindowHighlight(d, w, up, width, height);
}

// What an event's window is to the panel; Other means that the event belongs to someone else.
enum class Part { Other, Panel, Text, Prev, Next, Ok };

Part PartOf(const ORV_HintState& h, Window w) {
  // Tested first because the stored handles are None after ORV_DestroyHint, and None would
  // otherwise match the panel.
  if (w == None) return Part::Other;
  if (w == h.hint_window) return Part::Panel;
  if (w == h.hint_text_window) return Part::Text;
  if (w == h.hint_prev_button) return Part::Prev;
  if (w == h.hint_next_button) return Part::Next;
  if (w == h.hint_ok_button) return Part::Ok;
  return Part::Other;
}

// Takes out the exposures already queued for this window without waiting for more. The caller
// redraws the window completely, so one redraw answers them all.
void DiscardExposures(ORV_Display* d, Window w) {
  XEvent more;
  while (XCheckTypedWindowEvent(d->display, w, Expose, &more)) {
  }
}

}  // namespace

// Prepares everything but leaves the windows unmapped; ORV_MapHint shows them. The images come
// first because their sizes decide the layout. Each failure releases what was acquired before it
// and returns -1.
int ORV_InitHint(ORV_Display* d) {
  ORV_HintState& h = d->hint;
  const ORV_Settings& s = d->settings;
  const Image images[] = {
      {s.hint_pixmap, &h.hint_pixmap, &h.hint_width, &h.hint_height},
      {s.hint_next_pixmap, &h.hint_next_pixmap, &h.hint_next_width, &h.hint_next_height},
      {s.hint_prev_pixmap, &h.hint_prev_pixmap, &h.hint_prev_width, &h.hint_prev_height},
      {s.hint_ok_pixmap, &h.hint_ok_pixmap, &h.hint_ok_width, &h.hint_ok_height},
  };
  for (const Image& i : images) {
    // The image's own dimensions become the size of the panel or button, so a theme sets the
    // geometry through its pixmaps.
    if (ORV_ReadPixmap(d, i.file, i.pixmap, nullptr, i.width, i.height) == -1) {
      ORV_ErrorF(nullptr, "Cannot find pixmap %s\n", i.file.c_str());
      // Images read before the failing one are released here.
      FreeImages(d);
      return -1;
    }
  }

  // The colour is allocated before the graphics context is made, since its pixel value goes into
  // it.
  ORV_AllocColor(d, s.hint_font_color, &h.font_color);
  h.hint_font = ORV_LoadFont(d, s.hint_font, &h.hint_font_info);
  XGCValues gcv = {};
  gcv.foreground = h.font_color.pixel;
  gcv.background = d->white_pixel;
  gcv.font = h.hint_font;
  h.hint_gc = XCreateGC(d->display, d->root, GCForeground | GCBackground | GCFont, &gcv);

  XColor screen_def, exact;
  const Colormap cmap = DefaultColormap(d->display, DefaultScreen(d->display));
  // An unknown colour name is not fatal: it is reported and the text area becomes white.
  if (XAllocNamedColor(d->display, cmap, s.hint_background_color.c_str(), &screen_def, &exact)) {
    h.hint_background = screen_def.pixel;
  } else {
    ORV_ErrorF(d, "Color not found: %s", s.hint_background_color.c_str());
    h.hint_background = d->white_pixel;
  }

  const std::optional<ORV_HintLayout> l = ORV_HintLayoutFor(
      d->screen_width, d->screen_height, h.hint_width, h.hint_height, h.hint_prev_width,
      h.hint_prev_height, h.hint_next_width, h.hint_next_height, h.hint_ok_width, h.hint_ok_height);
  // No window exists at this point, so the font, its graphics context and the images are all there
  // is to undo.
  if (!l) {
    ORV_Error(d, "Hint window not properly defined; please check pixmaps");
    FreeFont(d);
    FreeImages(d);
    return -1;
  }

  XSetWindowAttributes attr = {};
  // Keeps the panel out of window management: it gets no frame and stays where the layout put it.
  attr.override_redirect = True;
  attr.background_pixmap = h.hint_pixmap;
  attr.event_mask = ButtonPressMask | EnterWindowMask | LeaveWindowMask;
  unsigned long mask = CWOverrideRedirect | CWBackPixmap | CWEventMask;
  if (d->backing_store) {
    attr.backing_store = Always;
    mask |= CWBackingStore;
  } else {
    attr.event_mask |= ExposureMask;
  }
  h.hint_window = XCreateWindow(d->display, d->root, l->panel.x, l->panel.y, l->panel.w, l->panel.h,
                                0, CopyFromParent, InputOutput, CopyFromParent, mask, &attr);
  // Buttons need the release as well as the press, because ORV_DispatchHint acts on the release
  // and uses the press just for the sunken look.
  const long buttons = ButtonPressMask | ButtonReleaseMask;
  h.hint_prev_button = Child(d, h.hint_window, l->prev, h.hint_prev_pixmap, buttons);
  h.hint_next_button = Child(d, h.hint_window, l->next, h.hint_next_pixmap, buttons);
  h.hint_ok_button = Child(d, h.hint_window, l->ok, h.hint_ok_pixmap, buttons);

  // The computed sizes are stored rather than the window's, which is at least 1 by 1;
  // ORV_PrintHint wraps and bevels with them.
  h.hint_text_width = l->text.w;
  h.hint_text_height = l->text.h;
  XSetWindowAttributes tattr = {};
  tattr.background_pixel = h.hint_background;
  // The text is drawn, not part of a background, so exposures are requested here even with backing
  // store.
  tattr.event_mask = ButtonPressMask | ExposureMask;
  unsigned long tmask = CWBackPixel | CWEventMask;
  if (d->backing_store) {
    tattr.backing_store = Always;
    tmask |= CWBackingStore;
  }
  // An empty text area is still a window: X has no zero-sized ones.
  h.hint_text_window = XCreateWindow(d->display, h.hint_window, l->text.x, l->text.y,
                                     std::max(1, l->text.w), std::max(1, l->text.h), 0,
                                     CopyFromParent, InputOutput, CopyFromParent, tmask, &tattr);
  XClearWindow(d->display, h.hint_text_window);
  return 0;
}

// Maps the windows before drawing, since output to an unmapped window can be lost, then picks a
// tip and prints it.
void ORV_MapHint(ORV_Display* d) {
  ORV_HintState& h = d->hint;
  // After ORV_DestroyHint there is no panel, and the call does nothing.
  if (h.hint_window == None) return;
  Display* dpy = d->display;
  XMapRaised(dpy, h.hint_window);
  XMapWindow(dpy, h.hint_text_window);
  XMapWindow(dpy, h.hint_ok_button);
  XMapWindow(dpy, h.hint_next_button);
  XMapWindow(dpy, h.hint_prev_button);
  ORV_WindowHighlight(d, h.hint_window, 1, h.hint_width, h.hint_height);
  ORV_WindowHighlight(d, h.hint_ok_button, 1, h.hint_ok_width, h.hint_ok_height);
  ORV_WindowHighlight(d, h.hint_next_button, 1, h.hint_next_width, h.hint_next_height);
  ORV_WindowHighlight(d, h.hint_prev_button, 1, h.hint_prev_width, h.hint_prev_height);
  // The text area is drawn sunken, the panel and its buttons raised.
  ORV_WindowHighlight(d, h.hint_text_window, 0, h.hint_text_width, h.hint_text_height);
  // Starts a second apart must not all open on one tip: the time alone
  // would seed a generator whose first draws lie close together.
  std::random_device entropy;
  std::seed_seq seed{static_cast<unsigned>(time(nullptr)), entropy()};
  std::mt19937 random(seed);
  // Both bounds are inclusive, so every tip can come up and the index stays within the table.
  h.hint_index = std::uniform_int_distribution<int>(0, ORV_HINT_COUNT - 1)(random);
  ORV_PrintHint(d, ORV_HINT_TEXTS[h.hint_index]);
  // Set last; until then ORV_DispatchHint leaves all events to its caller.
  h.hint_shown = 1;
}

void ORV_NextHint(ORV_Display* d) {
  ORV_HintState& h = d->hint;
  // After the last tip comes the first: (11 + 1) % 12 is 0.
  h.hint_index = (h.hint_index + 1) % ORV_HINT_COUNT;
  ORV_PrintHint(d, ORV_HINT_TEXTS[h.hint_index]);
}

void ORV_PrevHint(ORV_Display* d) {
  ORV_HintState& h = d->hint;
  // The count is added before the subtraction because % keeps the sign in C++: from tip 0 the sum
  // is 11, where -1 % 12 would give the invalid index -1.
  h.hint_index = (h.hint_index + ORV_HINT_COUNT - 1) % ORV_HINT_COUNT;
  ORV_PrintHint(d, ORV_HINT_TEXTS[h.hint_index]);
}

// Replaces the content of the text area. It serves both a change of tip and an exposure, so it
// draws everything from scratch.
void ORV_PrintHint(ORV_Display* d, const char* text) {
  ORV_HintState& h = d->hint;
  if (h.hint_text_window == None || !text) return;
  Display* dpy = d->display;
  XFontStruct* f = h.hint_font_info;
  // Clears the previous tip too; without it the new text would be drawn over the old.
  Bevel(d, h.hint_text_window, h.hint_text_width, h.hint_text_height, 0);
  XSetForeground(dpy, h.hint_gc, h.font_color.pixel);
  const int line_height = f->ascent + f->descent;
  // The first baseline lies one ascent below a margin of 10. With ascent 11 and descent 3 the
  // lines are drawn at 21, 35, 49 and so on.
  int y = f->ascent + 10;
  // Lines below the area are cut by the window.
  for (std::string_view line : ORV_WrapHint(text, h.hint_text_width - 20, [f](std::string_view run) {
         return XTextWidth(f, run.data(), static_cast<int>(run.size()));
       })) {
    // The length is passed explicitly because a wrapped line is a view into the tip and does not
    // end in a null character.
    XDrawString(dpy, h.hint_text_window, h.hint_gc, 10, y, line.data(), static_cast<int>(line.size()));
    y += line_height;
  }
}

// Returns 1 when the event belonged to the panel, even if nothing was done about it, and 0 when
// the caller should go on with it.
int ORV_DispatchHint(ORV_Display* d, XEvent* ev) {
  ORV_HintState& h = d->hint;
  if (!h.hint_shown) return 0;
  const Window w = ev->xany.window;
  const Part part = PartOf(h, w);
  // Events made by another client with XSendEvent are not handled here, so they cannot press the
  // buttons.
  if (part == Part::Other || ev->xany.send_event) return 0;
  Display* dpy = d->display;
  const bool button = part == Part::Prev || part == Part::Next || part == Part::Ok;
  // For the panel and the text area these sizes fall through to those of the OK button; they are
  // used only where button is true.
  const int bw = part == Part::Prev ? h.hint_prev_width : part == Part::Next ? h.hint_next_width : h.hint_ok_width;
  const int bh = part == Part::Prev ? h.hint_prev_height : part == Part::Next ? h.hint_next_height : h.hint_ok_height;

  switch (ev->type) {
    case ButtonPress:
      // Other mouse buttons have no effect but still count as handled.
      if (static_cast<int>(ev->xbutton.button) != d->primary_button) break;
      if (button) {
        // Flushed at once so that the button looks pressed while it is held.
        Bevel(d, w, bw, bh, 0);
        XFlush(dpy);
      } else {
        // A press on the panel or the text brings the whole panel to the front.
        XRaiseWindow(dpy, h.hint_window);
      }
      break;
    case ButtonRelease: {
      if (static_cast<int>(ev->xbutton.button) != d->primary_button || !button) break;
      const XButtonEvent& b = ev->xbutton;
      // During a press the server reports the pointer to the pressed window, so the release
      // arrives here even from outside it. On a 60 by 30 button 59, 29 is inside and 60, 10 is
      // not; dragging off the button cancels the action.
      const bool inside = b.x >= 0 && b.y >= 0 && b.x < bw && b.y < bh;
      if (part == Part::Ok) {
        // Raised before the panel may be destroyed, as the window can no longer be drawn on after
        // that.
        Bevel(d, w, bw, bh, 1);
        if (inside) ORV_DestroyHint(d);
        else XRaiseWindow(dpy, h.hint_window);
        break;
      }
      XRaiseWindow(dpy, h.hint_window);
      Bevel(d, w, bw, bh, 1);
      // The button is up again before the tip changes, whether or not the release counts.
      if (inside) {
        if (part == Part::Prev) ORV_PrevHint(d);
        else ORV_NextHint(d);
      }
      break;
    }
    case Expose:
      // Every branch below repaints its window completely, so the remaining exposures would just
      // repeat the work.
      DiscardExposures(d, w);
      if (button) Bevel(d, w, bw, bh, 1);
      else if (part == Part::Text) ORV_PrintHint(d, ORV_HINT_TEXTS[h.hint_index]);
      else Bevel(d, w, h.hint_width, h.hint_height, 1);
      break;
    default:
      break;
  }
  return 1;
}

// Releases the windows, then the font and the images, and resets the handles. Showing the hint
// again takes a new ORV_InitHint.
void ORV_DestroyHint(ORV_Display* d) {
  ORV_HintState& h = d->hint;
  Display* dpy = d->display;
  // The next button goes with the panel.
  for (Window* w : {&h.hint_text_window, &h.hint_ok_button, &h.hint_prev_button, &h.hint_window}) {
    // Children are destroyed before the panel: destroying the panel first would take them along,
    // and their handles would then name windows that no longer exist.
    if (*w != None) XDestroyWindow(dpy, *w);
    *w = None;
  }
  h.hint_next_button = None;
  FreeFont(d);
  FreeImages(d);
  // Events of the destroyed windows may still be queued; with the flag cleared ORV_DispatchHint no
  // longer takes them.
  h.hint_shown = 0;
}

// Matches the panel itself, not its buttons or text area. The None test keeps a null window from
// matching after the hint was destroyed.
int ORV_IsHintWindow(ORV_Display* d, Window window) {
  return window != None && window == d->hint.hint_window;
}
