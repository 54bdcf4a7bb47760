// Sound files: the growing input buffer, recognition of the file kind and the
// header readers that fill the sound descriptor.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum ORV_Encoding : int {
  ORV_ENC_ULAW = 0,
  ORV_ENC_ALAW = 1,
  ORV_ENC_SIGNED = 2,
  ORV_ENC_UNSIGNED = 3,
};

struct ORV_SoundDesc {
  int data_start = 0;  // file offset of the first sample byte
  int frames = -1;     // -1: unknown
  int data_end = -1;   // -1: unknown, the data runs to the end of the file
  int encoding = ORV_ENC_ULAW;
  int bits = 8;
  int channels = 1;
  int rate = 8000;
  int little_endian = 0;
};

// One block of the input buffer.
struct ORV_InputBlock {
  static constexpr size_t kRoom = 524288;
  long offset = 0;  // file offset of room[0]
  std::unique_ptr<unsigned char[]> room;
  size_t filled = 0;
};

// Offsets in the descriptor are ints, and a sound player has no business
// holding more than this in memory.
constexpr long ORV_MAX_INPUT = 256L * 1024 * 1024;

// The file's bytes as read so far.
struct ORV_SoundInput {
  int fd = -1;
  bool own_fd = false;
  long total = 0;  // bytes read so far
  bool eof = false;
  std::vector<ORV_InputBlock> blocks;  // the last one is being filled
  std::string name;            // for messages: the path, or "standard input"
  long cap = ORV_MAX_INPUT;
  bool too_large = false;      // more than cap bytes came: the sound is refused
  int read_error = 0;          // errno of a failed read, which ended the input
  // Set from a signal handler; reading stops between two reads.
  const std::atomic<bool>* stop = nullptr;

  ORV_SoundInput() = default;
  ORV_SoundInput(const ORV_SoundInput&) = delete;
  ORV_SoundInput& operator=(const ORV_SoundInput&) = delete;
  ~ORV_SoundInput();

  // Reads what is available without blocking. Returns -1 on a read error
  // (the input then counts as ended).
  int ReadMore();
  // The reason a stream that passed the cap is refused.
  std::string TooLarge() const;
  // Copies n bytes starting at file offset pos; they must have been read.
  void Copy(long pos, size_t n, unsigned char* out) const;
  // The contiguous bytes of the first block (all headers live there).
  const unsigned char* Head() const { return blocks.empty() ? nullptr : blocks[0].room.get(); }
  size_t HeadSize() const { return blocks.empty() ? 0 : blocks[0].filled; }
};

// Only chunks starting below this offset are looked at.
constexpr size_t ORV_CHUNK_WINDOW = 4096;

// Fills the descriptor from the first bytes of a file; returns the reason it
// cannot be played, or "" when it is understood. Never reads past len.
std::string ORV_RecogniseSound(ORV_SoundDesc* desc, const unsigned char* data, size_t len);
// Refuses what the player cannot convert; "" when it can.
std::string ORV_CheckSound(const ORV_SoundDesc& desc);
// Opens and reads path ("-": standard input), recognises and checks it.
std::string ORV_OpenSound(const char* path, ORV_SoundInput* input, ORV_SoundDesc* desc);

// The 80-bit IEEE 754 extended number at p (big-endian), truncated towards
// zero; values that are not finite or do not fit an int give 0.
int ORV_ExtendedToInt(const unsigned char* p);
