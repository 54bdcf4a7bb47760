// PNG files: decoding to RGBA, the palette conversion, reading into a pixmap.
#pragma once

#include "theme/ORV_XpmUtils.hpp"
