// The error log (~/.Orvane-errors), with a copy on the status line of a screen.
#pragma once

struct ORV_Display;

// Logs one message; with a context it also shows on that screen's status
// line for 2 seconds. Safe from every thread.
void ORV_Error(ORV_Display* d, const char* message);
// printf-style convenience over ORV_Error.
void ORV_ErrorF(ORV_Display* d, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats the log line "ORV_ERROR <stamp> : <message>\n" for a message and a
// time: the stamp is the first 19 characters of ctime's form, the message is
// cut at 1023 characters and loses one trailing newline.
#include <ctime>
#include <string>
std::string ORV_FormatErrorLine(const char* message, time_t when);
