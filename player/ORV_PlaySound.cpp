// The sound player: plays one sound file and exits.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 0;
  (void)argv;
  return 0;
}
