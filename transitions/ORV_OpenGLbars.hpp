// The OpenGL transitions to the bar and back: the window's picture shrinks
// into its centre and grows from it.
#pragma once

struct ORV_Display;
struct ORV_Window;

// Used while gl_available is set; each falls back to the drawn transition
// when the GLX context cannot be made.
void ORV_GLWinToBar(ORV_Display* d, ORV_Window* w);
void ORV_GLWinFromBar(ORV_Display* d, ORV_Window* w);
