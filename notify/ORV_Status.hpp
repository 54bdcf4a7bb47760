// The status line: plain and timed messages.
#pragma once

struct ORV_Display;

struct ORV_StatusState {
};

// Shows a message on the status line until the next one.
void ORV_StatusMessage(ORV_Display* d, const char* message);
// Shows a message and hides the status line after the given seconds.
void ORV_StatusMessageTimed(ORV_Display* d, const char* message, int seconds);
