// The start-up hint window.
#pragma once

struct ORV_Display;

struct ORV_HintState {
};
