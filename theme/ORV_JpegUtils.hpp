// JPEG files: decoding with colour quantisation, and reading into a pixmap.
#pragma once

#include "theme/ORV_XpmUtils.hpp"

struct jpeg_common_struct;

// libjpeg's error exit: keeps the library's message and jumps back to the
// decoder, which releases the decompressor and fails.
[[noreturn]] void ORV_error_exit(jpeg_common_struct* cinfo);
