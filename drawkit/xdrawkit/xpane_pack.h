// Plot command packer: turns each drawing call into one link record, starts
// and ends the viewer link and reads the mouse.
#ifndef TESSALY_XPANE_PACK_H
#define TESSALY_XPANE_PACK_H

#include "PlotI.h"

// Every function works on one static record (not re-entrant). A failure to
// send is fatal through drawkit_fatal_error. In "no graphics" mode (GG_.noscreen)
// records are filled but nothing is sent. Coordinates keep their low 16 bits.

void x_plot_end(void);                             // PLOT_END: the viewer clears the plot
void x_plot_move(int x, int y);                    // 'm'
void x_plot_cont(int x, int y);                    // 'n'
void x_plot_point(int x, int y);                   // 'p'
void x_plot_line(int x0, int y0, int x1, int y1);  // 'l'
void x_plot_poly(int count);                       // 'P': count 'p' records and 'E' follow
void x_plot_polydraw(void);                        // 'E'
void x_plot_fill(int flag);                        // 'G': opaque (2) when flag > 0, else transparent (1)
void x_plot_arc(int center_x, int center_y, int start_x, int start_y, int end_x, int end_y);  // 'a'
void x_plot_circle(int center_x, int center_y, int radius);                                 // 'c'
void x_plot_erase(void);                                                                    // 'e'
void x_plot_space(int x0, int y0, int x1, int y1);                                          // 's'

// 'f' with the value of string in LineModeKeyTab; an unknown word is fatal.
void x_plot_linemode(const char *string);

// 't'. A label longer than 127 characters is cut in string itself before it
// is sent: its last 127 characters move to the front, the first three become
// '.' unless they are backspaces. string must be writable; null sends length 0.
void x_plot_label(char *string);

// 'C' with pixel PLOT_PIXEL_UNSET, and 'F'; null sends length 0.
void x_plot_color(const char *string);
void x_plot_font(const char *string);

// A filled polygon: 'P' npoints, one 'p' per vertex, 'E'.
void x_plot_blob(int npoints, const int *xarray, const int *yarray);

// A filled rectangle as a polygon of its 5 corners (the first repeated).
void x_plot_block(int x0, int y0, int x1, int y1);

// Sets the viewer's window title; fatal when that fails.
void x_plot_window_title(const char *string);

// Sends the packer's record (and string); fatal when that fails.
void x_plot_send_command(void);

// Value of name, compared without regard to case, in keytab; an unknown name
// is fatal "FindKeyword: Invalid string in xpane command = %s".
int FindKeyword(const char *name, KeyTab keytab);

// Starts the viewer with the blank- or tab-separated tokens of command_string
// as extra options and sends the space 0 0 1023 780. Returns 0, or -1 in
// "no graphics" mode; fatal when the link cannot be opened.
int x_plot_init(const char *command_string);

// Closes the link; non-zero destroy_flag makes the viewer exit.
void x_plot_exit(int destroy_flag);

// gmouse and gmouse_wait, the pointer calls of plot programs, are declared
// in the public header xdrawkit.h.

// Heap copy of str (release with free), or null for null str or no memory.
char *newstring(const char *str);

#endif
