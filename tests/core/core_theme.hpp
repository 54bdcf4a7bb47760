// A small theme written by the core tests: every image start-up reads, in
// plain XPM, so a test does not depend on the default theme being complete.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace coretest {

// A solid XPM of w x h in one colour ("#rrggbb").
inline std::string SolidXpm(int w, int h, const std::string& color) {
  std::string s = "/* XPM */\nstatic char *img[] = {\n\"" + std::to_string(w) + " " +
                  std::to_string(h) + " 1 1\",\n\"a c " + color + "\",\n";
  for (int y = 0; y < h; y++) s += "\"" + std::string(w, 'a') + (y + 1 < h ? "\",\n" : "\"\n");
  return s + "};\n";
}

inline bool WriteFile(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return false;
  fputs(content.c_str(), f);
  return fclose(f) == 0;
}

struct ThemeSizes {
  int question_w = 300, question_h = 120;
  int yes_w = 60, yes_h = 30;
  int no_w = 50, no_h = 24;
};

// Writes the theme below dir (created); returns false on any error.
inline bool WriteTheme(const std::string& dir, const ThemeSizes& q = {}) {
  mkdir(dir.c_str(), 0755);
  const std::string icons = dir + "/ORV_WinIcons";
  const std::string question = dir + "/ORV_Question";
  mkdir(icons.c_str(), 0755);
  mkdir(question.c_str(), 0755);
  bool ok = true;
  auto put = [&](const std::string& path, int w, int h, const char* color) {
    ok = WriteFile(path, SolidXpm(w, h, color)) && ok;
  };
  for (const char* b : {"close", "to_bar", "iconify"}) {
    put(icons + "/ORV_" + b + "_up.xpm", 12, 12, "#c0c0c0");
    put(icons + "/ORV_" + b + "_down.xpm", 12, 12, "#808080");
  }
  for (const char* c : {"g", "d"}) {
    put(icons + "/ORV_resize_up_" + c + ".xpm", 16, 16, "#c0c0c0");
    put(icons + "/ORV_resize_down_" + c + ".xpm", 16, 16, "#808080");
  }
  for (const char* set : {"title", "bar"})
    for (const char* state : {"up", "down", "selected"})
      for (const char* part : {"G", "M", "D"})
        put(icons + "/ORV_" + set + "_" + state + "_" + part + ".xpm", 8, 18, "#4060a0");
  put(icons + "/ORV_tooltip.xpm", 40, 16, "#ffffe0");
  put(icons + "/ORV_idle.xpm", 20, 20, "#a0a0a0");
  put(icons + "/ORV_selected.xpm", 20, 20, "#e0e0e0");
  put(icons + "/ORV_arrow.xpm", 10, 10, "#000000");
  put(icons + "/ORV_DefaultIcon.xpm", 32, 32, "#208020");
  put(question + "/question.xpm", q.question_w, q.question_h, "#d0d0d0");
  put(question + "/question_yes.xpm", q.yes_w, q.yes_h, "#80ff80");
  put(question + "/question_no.xpm", q.no_w, q.no_h, "#ff8080");
  put(dir + "/status.xpm", 400, 60, "#f0f0f0");
  put(dir + "/ORV_Background.xpm", 16, 16, "#305070");
  return ok;
}

}  // namespace coretest
