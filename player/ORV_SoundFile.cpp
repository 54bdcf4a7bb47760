#include "player/ORV_SoundFile.hpp"
