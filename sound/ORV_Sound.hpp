// Sound events: the event-to-file mapping and the life of the player process.
#pragma once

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
// The event's entry of the sound table: its file, or nullptr when silent.
const char* ORV_SoundEntry(ORV_SoundEvent event);
// Plays one sound file (nullptr: nothing), stopping the previous player.
void ORV_PlaySound(ORV_Display* d, const char* sound_file);
