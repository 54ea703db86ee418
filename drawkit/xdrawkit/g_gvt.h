// Global graphics state of the client library: current point, window,
// viewport, colour, modes, the text and angle tables, the recording buffer and
// the helpers every drawing module shares.
#ifndef TESSALY_G_GVT_H
#define TESSALY_G_GVT_H

#include <signal.h>

#include <string>

// The one graphics state record, all zero (colour empty) at program start.
struct GGState {
  int ucur, vcur;            // current point, plot units
  int uold, vold;            // current point before the last move or draw sent
  int umin, umax, vmin, vmax;  // clipping window; 0 1023 0 780 after a reset
  int uscale, vscale;        // always 0
  int uoffset, voffset;      // viewport origin, plot units
  float ufract, vfract;      // viewport width and height, fractions of the full space
  int clp;                   // 1: clip draws to the window
  int csize;                 // character size, index into GGc and GGd
  int texture;               // current line type 0..4
  std::string color;         // current colour name ("" before the first colour)
  int blanking;              // always 0
  int inityet;               // 1 once graphics have been started
  int noscreen;              // 1 in "no graphics" mode: nothing reaches the viewer
  int hardcopy;              // 1 while recording
};

extern GGState GG_;

// Shift of centred text per character size: horizontal and vertical.
extern int GGc[4];
extern int GGd[4];

// Cosine and sine of 0, 1, ..., 360 degrees, single precision (filled by ginit).
extern float GGcs[361];
extern float GGsn[361];

// Write buffer of the recording and the bytes it holds.
constexpr int GG_HC_BUFFSIZE = 4096;
extern char GGhc_buff[GG_HC_BUFFSIZE];
extern int GGhc_count;  // bytes in GGhc_buff

// The one float-to-int conversion of the library: truncates toward zero when
// v is finite and within int, clamps to INT_MIN or INT_MAX beyond, gives 0 for
// NaN. Cannot fail.
int trunc_to_int(double v);

// User range that covers the whole window under the current viewport
// (uoffset, voffset, ufract, vfract), each truncated toward zero: the space
// that gscale sends and the recording starts with. Cannot fail.
void GGviewport_space(int *s1, int *s2, int *s3, int *s4);

// Holds the terminal stop signal back while a primitive or a recorder call
// runs, so that its handler (which may save the recording) only ever runs
// between two commands. Guards nest; only the outermost one touches the mask.
class GGStopGuard {
 public:
  GGStopGuard();
  ~GGStopGuard();
  GGStopGuard(const GGStopGuard &) = delete;
  GGStopGuard &operator=(const GGStopGuard &) = delete;

 private:
  sigset_t old_;  // mask before the outermost guard
};

#endif
