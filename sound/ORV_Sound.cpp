#include "sound/ORV_Sound.hpp"

// Sound is not set up yet: every event stays silent.
void ORV_InitSoundMutex() {}
void ORV_InitSound(ORV_Display*) {}
void ORV_ShutdownSound() {}
const char* ORV_SoundEntry(ORV_SoundEvent) { return nullptr; }
void ORV_PlaySound(ORV_Display*, const char*) {}
