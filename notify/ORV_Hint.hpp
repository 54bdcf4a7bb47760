// The start-up hint window.
#pragma once

struct ORV_Display;

struct ORV_HintState {
  unsigned char hint_shown = 0;
};

// Builds the start-up hint window; 0 or -1.
int ORV_InitHint(ORV_Display* d);
// Shows the hint window built by ORV_InitHint.
void ORV_MapHint(ORV_Display* d);
