// A plot program cut down to its use of the graphics library, for the tests of
// what a plot run leaves behind. Like every plot program it includes only the
// library's public header, and the foundation library's error routines.
//
// Usage: plotrun_probe MODE [GRAPHICS]
//   GRAPHICS is the string given to ginit ("no graphics" when left out).
//   MODE "fatal":  records a drawing, then stops on the foundation library's
//                  fatal error.
//   MODE "signal": records a drawing, then waits to be ended by a signal.
//   MODE "replace_first", "replace_last": as "signal", with the foundation
//                  library's replacement of probe.mac open and written, the
//                  one opened before graphics start, the other after the
//                  recording has.
//   MODE "mouse":  records a drawing, reads the pointer and prints
//                  "mouse X Y BUTTON", saves probe.plot and ends graphics.
// Once recording has started it prints "recording PATH" with the temporary
// file's path and flushes standard output.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "errors.h"
#include "files.h"
#include "xdrawkit.h"

int main(int argc, char **argv) {
  init_nnsubs(argc, argv, "");
  if (argc < 2) fatal_error("usage: plotrun_probe MODE [GRAPHICS]");
  const char *mode = argv[1];
  FILE *mac = nullptr;
  if (std::strcmp(mode, "replace_first") == 0) mac = nn_replace_open("probe.mac", "for probe");
  ginit(argc > 2 ? argv[2] : "no graphics");
  ghardcopy(1);
  if (std::strcmp(mode, "replace_last") == 0) mac = nn_replace_open("probe.mac", "for probe");
  if (mac != nullptr) {
    std::fprintf(mac, "1 2\n");
    std::fflush(mac);
  }
  std::printf("recording %s\n", hc_tempname());
  std::fflush(stdout);
  uvline(10, 10, 500, 400);
  if (std::strcmp(mode, "fatal") == 0) fatal_error("probe: %s", "stopped on purpose");
  if (std::strcmp(mode, "signal") == 0 || mac != nullptr) {
    for (;;) pause();
  }
  int x = 0, y = 0, button = 0;
  gmouse(&x, &y, &button);
  std::printf("mouse %d %d %d\n", x, y, button);
  gsave("probe.plot", 0);
  gexit(0);
  exit_nnsubs();
  return 0;
}
