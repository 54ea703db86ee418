// The graphics library's own allocation, fatal-error and warning routines; a
// fatal error prints through the foundation library's error block.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "errors.h"
#include "g_prims.h"
#include "xdrawkit.h"

namespace {

// An error or warning block on stderr: the heading (with its rule), the
// message, and the line end.
void print_block(const char *heading, const char *fmt, va_list ap) {
  std::fputs(heading, stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputs("\n", stderr);
}

}  // namespace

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
  // The same block as every other fatal error, with the program's name and
  // command line.
  va_list ap;
  va_start(ap, fmt);
  vfatal_error(fmt, ap);
}

void drawkit_warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  print_block("\nWARNING: \n----------------\n", fmt, ap);
  va_end(ap);
}
