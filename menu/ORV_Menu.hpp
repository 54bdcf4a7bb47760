// The root menu: definition, model and display.
#pragma once

struct ORV_Display;

struct ORV_MenuState {
};
