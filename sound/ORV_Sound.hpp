// Sound events: the event-to-file mapping and the life of the player process.
#pragma once

#include <sys/types.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ORV_Display;

// The nineteen events, in the order of the sound table.
enum ORV_SoundEvent : int {
  ORV_SND_SessionStart, ORV_SND_SessionEnd, ORV_SND_CreateWindow,
  ORV_SND_DestroyWindow, ORV_SND_ChangeWorkspace, ORV_SND_MoveFromVirtual,
  ORV_SND_SelectFromVirtual, ORV_SND_Iconify, ORV_SND_UnIconify, ORV_SND_ToBar,
  ORV_SND_FromBar, ORV_SND_Resize, ORV_SND_MapMenu, ORV_SND_SelectInMenu,
  ORV_SND_LaunchIcon, ORV_SND_SelectOnBar, ORV_SND_ClickOnBar, ORV_SND_Maximize,
  ORV_SND_UnMaximize,
  ORV_SND_COUNT
};

void ORV_InitSoundMutex();
void ORV_InitSound(ORV_Display* d);
void ORV_ShutdownSound();
int ORV_IsSoundEnabled(ORV_Display* d);
// The event's entry of the sound table: its file, or nullptr when silent.
// The text stays valid for the life of the process.
const char* ORV_SoundEntry(ORV_SoundEvent event);
// Plays one sound file (nullptr: nothing), stopping the previous player.
// Returns at once: the waiter thread stops the previous player and starts
// this one, so two players never run together.
void ORV_PlaySound(ORV_Display* d, const char* sound_file);
// Body of the waiter thread, which lives as long as the process.
void ORV_WaitSound();
// Waits until the last player has ended by itself, at most timeout_ms; a
// player still running then is stopped. For the exit, after SessionEnd.
void ORV_WaitSoundEnd(int timeout_ms = 10000);

// The keyword of an event in the mapping file ("Iconify").
const char* ORV_SoundKeyword(ORV_SoundEvent event);

// What a mapping file says: one full path per event ("" for silent), and the
// messages to log, in order.
struct ORV_SoundMapping {
  std::array<std::string, ORV_SND_COUNT> files;
  std::vector<std::string> messages;
};

// Parses the text of a mapping file for the sounds directory dir. A value
// starting with '/' is taken as it is; any other names a file in dir.
// readable(path) tells whether a sound file can be opened.
ORV_SoundMapping ORV_ParseSoundMapping(std::string_view text, const std::string& dir,
                                       const std::function<bool(const std::string&)>& readable);
