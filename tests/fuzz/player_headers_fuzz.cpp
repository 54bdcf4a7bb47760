// Header readers and the converter on arbitrary files: nothing may read
// outside the bytes given, loop for ever or crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "player/ORV_Audio.hpp"
#include "player/ORV_SoundFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ORV_SoundDesc desc;
  // Exactly the bytes given, so any overread is outside the allocation.
  unsigned char* copy = new unsigned char[size ? size : 1];
  memcpy(copy, data, size);
  const std::string reason = ORV_RecogniseSound(&desc, copy, size);
  delete[] copy;
  if (size == 0 || !reason.empty() || !ORV_CheckSound(desc).empty()) return 0;

  // Accepted: convert a bounded stretch of it as a device would take it.
  ORV_SoundInput in;
  ORV_InputBlock b;
  b.room.reset(new unsigned char[ORV_InputBlock::kRoom]);
  b.filled = std::min(size, ORV_InputBlock::kRoom);
  memcpy(b.room.get(), data, b.filled);
  in.blocks.push_back(std::move(b));
  in.total = long(in.blocks[0].filled);
  in.eof = true;
  ORV_SoundDesc out = desc;
  out.encoding = data[size - 1] & 1 ? ORV_ENC_SIGNED : ORV_ENC_ULAW;
  out.bits = out.encoding == ORV_ENC_SIGNED ? 16 : 8;
  out.channels = data[size - 1] & 2 ? 2 : 1;
  out.rate = data[size - 1] & 4 ? 22050 : 8000;
  if (desc.data_end < 0 || desc.data_end > in.total) desc.data_end = int(in.total);
  ORV_Converter conv;
  ORV_InitConverter(&conv, desc, out);
  ORV_OutBlock block;
  for (int i = 0; i < 64 && !conv.done; i++) {
    block.size = ORV_OutBlock::kSize;
    block.fill = 0;
    if (!ORV_FillBlock(&conv, in, desc, &block)) break;
  }
  return 0;
}
