// OpenGL binding, textures and transitions.
#pragma once

struct ORV_Display;

struct ORV_GLState {
};
