// Global graphics state of the client library: current point, window,
// viewport, colour, modes, the text and angle tables and the recording buffer.
#ifndef TESSALY_G_GVT_H
#define TESSALY_G_GVT_H

// The one graphics state record, all zero at program start.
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
  char color[100];           // current colour name, at most 99 characters
  int blanking;              // always 0
  int inityet;               // 1 once graphics have been started
  int noscreen;              // 1 in "no graphics" mode: nothing reaches the viewer
  int hardcopy;              // 1 while recording
};

extern GGState GG_;

// Shift of centred text per character size: horizontal and vertical.
extern int GGc[4];
extern int GGd[4];

// Cosine and sine of 0, 1, ..., 360 degrees, single precision.
extern float GGcs[361];
extern float GGsn[361];

// Write buffer of the recording and the bytes it holds.
constexpr int GG_HC_BUFFSIZE = 4096;
extern char GGhc_buff[GG_HC_BUFFSIZE];
extern int GGhc_count;  // bytes in GGhc_buff

#endif
