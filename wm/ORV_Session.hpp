// Session save and restore.
#pragma once

struct ORV_Display;

struct ORV_SessionState {
};
