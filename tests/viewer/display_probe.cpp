// display_probe MODES HOW: switches the screen through ChangeResolution to
// each mode of the comma-separated list MODES, then ends as HOW says:
//   return   return from main
//   exit0    exit(0)
//   exit1    exit(1)
//   wait     print "ready", then wait for a signal
// The tests check on the X server that the first mode found is back after
// each of these ends.
#include "ChangeResolution.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: display_probe MODES return|exit0|exit1|wait\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::stringstream modes(argv[1]);
  for (std::string mode; std::getline(modes, mode, ',');) ChangeResolution(std::atoi(mode.c_str()));
  std::printf("\n");
  const std::string how = argv[2];
  if (how == "exit0") std::exit(0);
  if (how == "exit1") std::exit(1);
  if (how == "wait") {
    std::printf("ready\n");
    for (;;) pause();
  }
  return 0;
}
