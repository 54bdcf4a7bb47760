// Resource keys, their defaults and the settings block filled from them.
#pragma once

struct ORV_Display;

struct ORV_Settings {
};
