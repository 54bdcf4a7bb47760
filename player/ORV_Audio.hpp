// Audio output: G.711, the sample converter, the double-buffered writer and
// the devices it writes to (OSS, with ALSA when OSS cannot play).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/ORV_SoundFile.hpp"

// Device format values (the OSS ones).
enum ORV_Afmt : int {
  ORV_AFMT_MU_LAW = 1,
  ORV_AFMT_A_LAW = 2,
  ORV_AFMT_U8 = 8,
  ORV_AFMT_S16_LE = 16,
  ORV_AFMT_S16_BE = 32,
  ORV_AFMT_S8 = 64,
  ORV_AFMT_U16_LE = 128,
  ORV_AFMT_U16_BE = 256,
};

int16_t ORV_UlawToLinear(uint8_t u);
uint8_t ORV_LinearToUlaw(int16_t sample);
int16_t ORV_AlawToLinear(uint8_t a);
uint8_t ORV_LinearToAlaw(int16_t sample);

// The requests the player makes of a device, with OSS semantics: each call
// returns 0 or -1, and the value pointed to comes back as granted.
struct ORV_AudioDevice {
  virtual ~ORV_AudioDevice() = default;
  virtual int GetFormats(int* mask) = 0;
  virtual int SetFormat(int* format) = 0;
  virtual int SetStereo(int* stereo) = 0;
  virtual int SetSpeed(int* rate) = 0;
  // Called once the format is settled, before the first write.
  virtual int Commit() { return 0; }
  virtual int GetPlayed(long* bytes) = 0;  // bytes played since opening
  virtual int GetSpace(int* bytes) = 0;    // bytes writable without blocking
  virtual long Write(const unsigned char* data, size_t n) = 0;  // never blocks
  virtual int Post() = 0;
  virtual int Reset() = 0;  // discards what is queued
};

// nullptr with *error set to the system's text when the device cannot be opened.
std::unique_ptr<ORV_AudioDevice> ORV_OpenOssDevice(const char* path, std::string* error);
std::unique_ptr<ORV_AudioDevice> ORV_OpenAlsaDevice(const char* name, std::string* error);

// A device to try, and its name in messages.
struct ORV_DeviceChoice {
  std::string name;
  std::function<std::unique_ptr<ORV_AudioDevice>(std::string* error)> open;
};

// The device format for an output descriptor, or -1 when it has none.
int ORV_FormatOf(const ORV_SoundDesc& out);

struct ORV_Converter {
  ORV_SoundDesc out, in;
  double ns_in = 0, ns_out = 0;
  int prev_left = 0, prev_right = 0;
  double t = 0;
  // Where the conversion stands between two blocks.
  bool pending = false;  // the current input frame still has outputs due
  int cur_left = 0, cur_right = 0;
  long cursor = 0;       // file offset of the next input byte
  long out_frames = 0;   // output frames produced so far
  bool done = false;     // the data end was reached
  // Skipping input for a far lower output rate can take long: it stops here.
  const std::atomic<bool>* stop = nullptr;
};

void ORV_InitConverter(ORV_Converter* c, const ORV_SoundDesc& in, const ORV_SoundDesc& out);
int ORV_BytesPerFrame(const ORV_SoundDesc& d);

struct ORV_OutBlock {
  static constexpr int kSize = 4096;
  unsigned char data[kSize];
  int size = 0;      // kSize while filling; shorter for the last; 0 when exhausted
  int written = 0;
  int fill = 0;
  long start = 0;    // position in output frames
};

// Converts from the input into the block until it is full (true), the data
// ends (true, size shortened) or more input is needed (false).
bool ORV_FillBlock(ORV_Converter* c, const ORV_SoundInput& in, const ORV_SoundDesc& snd,
                   ORV_OutBlock* b);

struct ORV_Playback {
  ORV_SoundInput* input = nullptr;
  ORV_SoundDesc* sound = nullptr;
  std::unique_ptr<ORV_AudioDevice> device;  // null: closed
  bool format_chosen = false;
  ORV_Converter conv;
  long bytes_written = 0;
  long device_count = 0;  // the device's byte count when writing started
  long start_offset = 0;
  bool stalled = false;
  bool drained = false;
  ORV_OutBlock blocks[2];
  int current = 0;  // the block being written; the other is being filled
  unsigned char silence[ORV_OutBlock::kSize];
  // Progress watch: a device that stops playing must not keep us for ever.
  long last_played = -1;
  long last_progress_ms = 0;
  // Set from a signal handler: every loop that converts or writes returns.
  const std::atomic<bool>* stop = nullptr;
  // Raised while a device is open, so that the handler knows a reset is due.
  std::atomic<bool>* device_held = nullptr;
};

// Sets the device up and starts writing; returns -1 with the device's
// reason in *error when it refuses.
int ORV_StartAudio(ORV_Playback* pb, std::unique_ptr<ORV_AudioDevice> device, std::string* error);
// Opens and starts the first of the devices that can play the sound. When
// none can, returns -1 with one line naming each device and its reason.
int ORV_OpenOutput(ORV_Playback* pb, const std::vector<ORV_DeviceChoice>& choices, std::string* error);
void ORV_StopAudio(ORV_Playback* pb);
void ORV_KickAudio(ORV_Playback* pb);
void ORV_WriteAudio(ORV_Playback* pb);
// Reads more input, fixes the data end and totals once the input ends, and
// feeds the device as it drains.
void ORV_UpdateAudio(ORV_Playback* pb);
bool ORV_PlaybackOver(ORV_Playback* pb);
// How long the loop may sleep before the device wants more (milliseconds).
int ORV_PlaybackWaitMs(ORV_Playback* pb);
// Plays to the end (returns 0), or until stop_fd becomes readable or the
// stop flag is raised (returns 1). Input that passes its cap is refused:
// its reason is printed and playback ends.
int ORV_RunPlayback(ORV_Playback* pb, int stop_fd);
