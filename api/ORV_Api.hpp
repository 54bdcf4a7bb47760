// The API server and its wire protocol.
#pragma once

struct ORV_Display;

struct ORV_ApiState {
};
