// Entry of the window manager: banner and options.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ORV_Error.hpp"

namespace {
struct Options {
  std::string display_name;
  unsigned char one_display = 0;
  unsigned char no_rc = 0;
} options;

int ORV_ReadOptions(Options& o, int argc, char** argv) {
  bool have_display = false;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-display")) {
      if (have_display) { ORV_Error(nullptr, "Option -display : used twice !"); return -1; }
      if (i + 1 >= argc) { ORV_Error(nullptr, "Option -display : no argument"); return -1; }
      o.display_name = argv[++i];
      have_display = true;
    } else if (!strcmp(argv[i], "-onedisplay")) {
      o.one_display = 1;
    } else if (!strcmp(argv[i], "-norc")) {
      o.no_rc = 1;
    } else {
      ORV_ErrorF(nullptr, "Unknown option %s", argv[i]);
      return -1;
    }
  }
  if (!have_display) {
    const char* env = getenv("DISPLAY");
    o.display_name = env ? env : ":0.0";
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string title = std::string("ORV - ") + ORV_VERSION_TEXT;
  const std::string stars(title.size() + 4, '*');
  printf("%s\n* %s *\n%s\n\n", stars.c_str(), title.c_str(), stars.c_str());
  fflush(stdout);
  if (ORV_ReadOptions(options, argc, argv) == -1) {
    ORV_Error(nullptr, "Error while reading options");
    return 1;
  }
  return 0;
}
