#include "bar/ORV_Bar.hpp"

// Not built yet: start-up goes on without a bar (bar_present stays 0, the
// icons start at the top) and logs nothing, since there is no failure.
int ORV_InitBar(ORV_Display*) { return 0; }
