// Restart after a crash.
#pragma once

// Installs ORV_SignalHandler for SIGSEGV and SIGBUS; the first thing the
// program does.
void ORV_InitSigCore();
// Logs the crash, leaves a core image in /tmp and replaces the process with
// "Orvane -norc" after 5 seconds.
void ORV_SignalHandler(int signal_number);
