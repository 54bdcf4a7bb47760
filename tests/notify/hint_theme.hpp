// The hint panel's four images for a test theme: the sizes of the layout
// worked out by hand (a 400 x 300 panel; previous 30 x 20, next 40 x 40,
// OK 30 x 30), each piece a colour of its own.
#pragma once

#include <sys/stat.h>

#include <string>

#include "wm/wm_theme.hpp"

namespace hinttest {

constexpr unsigned kPanelRGB = 0xd0d8e0, kPrevRGB = 0xc08080, kNextRGB = 0x80c080, kOkRGB = 0x8080c0;
constexpr unsigned kTextRGB = 0x0000ff, kAreaRGB = 0xffffe0;

// The resources that show the hint in these colours.
inline std::string Resources() {
  return "ORV.HintEnable: True\nORV.HintFontColor: " + wmtest::Hex(kTextRGB) +
         "\nORV.HintBackgroundColor: " + wmtest::Hex(kAreaRGB) + "\n";
}

struct Sizes {
  int w = 400, h = 300, prev_w = 30, prev_h = 20, next_w = 40, next_h = 40, ok_w = 30, ok_h = 30;
};

// Writes <theme>/ORV_Hint/{hint,hint_prev,hint_next,hint_ok}.xpm.
inline bool WriteImages(const std::string& theme, const Sizes& s = {}) {
  const std::string dir = theme + "/ORV_Hint";
  mkdir(dir.c_str(), 0755);
  using wmtest::Hex;
  using wmtest::Write;
  using wmtest::Xpm;
  return Write(dir + "/hint.xpm", Xpm(s.w, s.h, Hex(kPanelRGB), false)) &&
         Write(dir + "/hint_prev.xpm", Xpm(s.prev_w, s.prev_h, Hex(kPrevRGB), false)) &&
         Write(dir + "/hint_next.xpm", Xpm(s.next_w, s.next_h, Hex(kNextRGB), false)) &&
         Write(dir + "/hint_ok.xpm", Xpm(s.ok_w, s.ok_h, Hex(kOkRGB), false));
}

}  // namespace hinttest
