// Graphics client library: the drawing primitives, the hardcopy recorder, XY
// graphs and the library's own error routines that plot programs use. Needs
// nothing from the foundation library.
#ifndef TESSALY_XDRAWKIT_H
#define TESSALY_XDRAWKIT_H

#include "g_hardcopy.h"
#include "g_prims.h"
#include "xygraph.h"

// Pointer position now (30 s wait): plot coordinates and the button derived
// from the modifier state (button-1/2/3 masks give 1/2/3, shift 4, control
// 5, else 0). Returns 0, or -1 in "no graphics" mode; fatal on failure.
int gmouse(int *x, int *y, int *button);

// Plot coordinates and button number of the next click (one-day wait).
// Returns 0, or -1 in "no graphics" mode; fatal on failure.
int gmouse_wait(int *x, int *y, int *button);

// Returns n bytes of uninitialised memory (release with free); never returns
// on failure: fatal "drawkit_malloc: Can't allocate %d bytes %s" with the
// purpose text for_message.
void *drawkit_malloc(unsigned n, const char *for_message);

// Ends graphics (gexit(1): the recording is removed and the viewer is told to
// exit), then stops as the foundation library's fatal_error does: the framed
// message on standard error with the program name and command line once the
// program has registered ("\nERROR: \n----------------\n", the message and
// "\n" before), exit status -1 (255). Outside text goes in as a "%s"
// argument, never as fmt. Never returns.
[[noreturn]] void drawkit_fatal_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Prints "\nWARNING: \n----------------\n", the formatted message and "\n" on
// standard error and continues.
void drawkit_warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
