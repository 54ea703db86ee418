// Drawing primitives in user coordinates (0..1023 by 0..780, origin at the
// bottom left): start and end of graphics, viewport, colours, line types,
// moves and draws, shapes, markers, labels and the terminal-stop handler.
#ifndef TESSALY_G_PRIMS_H
#define TESSALY_G_PRIMS_H

// Every primitive sends its drawing to the viewer (nothing in "no graphics"
// mode) and, while recording is on, mirrors it into the recording. Failures
// are fatal through drawkit_fatal_error: the recording is removed, the viewer
// told to exit, and the program ends with status 255. Coordinates are not
// checked; they travel as 16-bit integers. The terminal stop signal is held
// back while a primitive runs.

// Starts graphics. "no graphics" (exactly) starts no viewer: nothing is ever
// sent, but the state is kept and recording works. Any other string (null is
// empty) is the viewer's option string, e.g. "-geometry 510x490 -title t".
// Then resets the state, sets the colour "foreground", installs the stop
// handler, stops recording and moves to (0, 0). A second call while the
// viewer link is open is fatal.
void ginit(const char *command_string);

// Stops recording (the temporary file is removed) and closes the link;
// non-zero destroy_flag also makes the viewer exit. Cannot fail.
void gexit(int destroy_flag);

// Window 0..1023 by 0..780, clipping off, full viewport, character size 0,
// line type 0 (solid).
void greset(void);

// Viewport with origin (x * 1023, y * 780) and size xf * 1023 by yf * 780;
// the full user space is mapped into it (sends and records the space). Fatal
// when xf or yf is 0.
void gscale(float x, float y, float xf, float yf);

// Clipping of draws to the window: on for non-zero x, off for 0.
void gextend(int x);

// Sets the drawing colour by name; null or empty changes nothing.
void gcolor(const char *string);

// Line type 0 solid, 1 dotted, 2 dotdashed, 3 shortdashed, 4 longdashed;
// fatal "gtexture: line type must be 0 to 4 not %d" for any other. Not recorded.
void gtexture(int type);

// Sends the current line type again.
void gflush(void);

// Sets the viewer window's title (not recorded).
void gwtitle(const char *title);

// Move to / draw to (u, v), which becomes the current point; uvrmove and
// uvrcont are relative to the current point. Fatal before ginit.
void uvmove(int u, int v);
void uvcont(int u, int v);
void uvrmove(int u, int v);
void uvrcont(int u, int v);

// Segment between two points; when one end is the current point only a draw
// from it is sent.
void uvline(int u1, int v1, int u2, int v2);

// One point: a move and a zero-length draw.
void uvpoint(int u, int v);

// Circle outline of radius r about (u, v), which becomes current.
void uvcircle(int u, int v, int r);

// Filled disc of radius r about (u, v) as a polygon of 91 vertices; (u, v)
// becomes current. A null or empty color draws in the current colour.
void uvdot(const char *color, int u, int v, int r);

// Filled axis-parallel rectangle; the current point is not changed.
void uvblock(const char *color, int u1, int v1, int u2, int v2);

// Filled polygon of npoints vertices (xarray, yarray: [npoints]); with a
// colour given it is drawn in that colour and the previous colour is set
// again after it. The current point is not changed.
void uvblob(const char *color, int npoints, const int *xarray, const int *yarray);

// Marker shape 0..14 of half-size r at the current point, which stays current;
// fatal "gsymbol: symbol must be 0 to 14 not %d" for any other.
void gsymbol(int symbol, int r);

// One character at the current point; center non-zero shifts it by (-7, -4)
// so that it is centred there (the shifted point becomes current).
void gputc(int center, char cc);

// Formatted label at (u, v) / at the current point. center 0: the text starts
// at the point; 1: the point is shifted by (-7, -4) first; 2: as 1, and a text
// of more than one character is prefixed with half its length in backspaces,
// which centres it. Texts over 127 characters keep their last 127, the first
// three shown as dots. Outside text must go in as the argument of "%s", never
// as fmt. Fatal before ginit.
void uvprintf(int u, int v, int center, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
void gprintf(int center, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Lower level, used by the primitives only.

// Remember the current point as the old one, then send a move / a draw / a
// segment (not recorded).
void g_move(int x, int y);
void g_vect(int x, int y);
void g_line(int u1, int v1, int u2, int v2);

// Outcode of a point against the window: 1 left, else 2 right; plus 4 below,
// else plus 8 above; 0 inside.
int g_code(int u, int v);

// Draws and records the part of a segment inside the window.
void g_clip(int u1, int v1, int u2, int v2);

// Fatal "ginit must be called before any other graphics subroutine".
[[noreturn]] void g_initerr(void);

// Installs sig_tstop for the terminal stop signal.
void sig_init(void);

// The terminal-stop handler: while recording it asks on the terminal
// "Create File (f), real Suspend (*)?" and saves the recording under the next
// free frame name for f, prints it for i, and otherwise (or at the end of
// input) stops the process for real, after which stops are no longer caught.
void sig_tstop(int ignore);

#endif
