// The presentation splash.
#pragma once

struct ORV_Display;

struct ORV_PresentationState {
};
