// The presentation splash.
#pragma once

struct ORV_Display;

struct ORV_PresentationState {
};

// Starts the presentation splash.
void ORV_DisplayPres(ORV_Display* d);
// Ends the presentation splash.
void ORV_UndisplayPres(ORV_Display* d);
