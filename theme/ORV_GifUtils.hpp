// GIF files: the first image with its transparent index, read into a pixmap.
#pragma once

#include "theme/ORV_XpmUtils.hpp"
