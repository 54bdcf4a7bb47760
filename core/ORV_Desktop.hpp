// Start-up script and the modal yes/no question window.
#pragma once

#include <X11/Xlib.h>

#include "theme/ORV_Draw.hpp"

struct ORV_Display;

struct ORV_QuestionState {
  ORV_Color font_color;
  Window question_window = None;
  Window yes_window = None;
  Window no_window = None;
  Pixmap question_pixmap = None, yes_pixmap = None, no_pixmap = None;
  int question_width = 0, question_height = 0;  // QW, QH
  int yes_width = 0, yes_height = 0;            // YW, YH
  int no_width = 0, no_height = 0;              // NW, NH
  Font question_font = None;
  XFontStruct* question_font_info = nullptr;
  GC question_gc = nullptr;
};

// Starts ~/.Orvanerc when its owner may read and execute it, else xterm; the
// child is not waited for. Returns at once.
void ORV_StartOrvanerc();
// Reaps the start-up child if it has already ended: one that ended before
// SIGCHLD was set to SA_NOCLDWAIT would stay a zombie. Called right after.
void ORV_ReapOrvanerc();
// Builds the dialog; 0, or -1 when one of its pixmaps cannot be read.
int ORV_InitQuestion(ORV_Display* d);
// Shows the dialog with the text and waits for the answer: 0 yes, -1 no.
// Blocks the calling display thread; only button events are taken from the
// queue meanwhile.
int ORV_Question(ORV_Display* d, const char* question);

// Where the dialog puts its pieces, for a dialog QW x QH, buttons YW x YH and
// NW x NH, a text width and a font descent.
struct ORV_QuestionLayout {
  int dialog_x, dialog_y;
  int no_x, no_y;
  int yes_x, yes_y;
  int text_x, text_y;
};
ORV_QuestionLayout ORV_QuestionLayoutFor(int screen_w, int screen_h, int qw, int qh, int yw,
                                         int yh, int nw, int nh, int text_width, int descent);
