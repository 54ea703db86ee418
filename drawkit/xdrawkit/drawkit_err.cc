// The graphics library's own allocation, fatal-error and warning routines.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "g_prims.h"
#include "xdrawkit.h"

void *drawkit_malloc(unsigned n, const char *for_message) {
  void *p = std::malloc(n > 0 ? n : 1);
  if (p == nullptr)
    drawkit_fatal_error("drawkit_malloc: Can't allocate %d bytes %s", static_cast<int>(n),
                        for_message ? for_message : "");
  return p;
}

void drawkit_fatal_error(const char *fmt, ...) {
  // A failure while ending graphics must not start the shutdown again.
  static bool ending = false;
  if (!ending) {
    ending = true;
    gexit(1);  // recording removed, the viewer told to exit
  }
  std::fputs("\nERROR: \n----------------\n", stderr);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputs("\n", stderr);
  std::exit(-1);
}

void drawkit_warning(const char *fmt, ...) {
  std::fputs("\nWARNING: \n----------------\n", stderr);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputs("\n", stderr);
}
