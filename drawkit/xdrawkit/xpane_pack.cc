// Plot command packer.
#include "xpane_pack.h"

#include <sys/time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PlotLink.h"
#include "g_gvt.h"
#include "plotfile.h"
#include "xdrawkit.h"

namespace {

// Longest label sent uncut.
const size_t kLabelMax = 127;

// How long gmouse waits for a pointer read; running out of time is fatal.
const int kMouseReadSeconds = 30;
// How long gmouse_wait waits: 86400 seconds, that is 24 × 60 × 60, one day.
const int kMouseWaitSeconds = 86400;

// The one record every builder fills; argument bytes a command does not use
// keep what earlier commands left there. plottext is the string of the last
// label, colour or font record.
PlotCmd plotcmd;
// Every builder writes through pc, and x_plot_send_command hands this same record to Plot, so a
// record is complete only once its command byte is set by send.
PlotCmd *const pc = &plotcmd;
// Only send_string sets this, and only while its own record is sent; every other record goes out
// with null.
const char *plottext = nullptr;

// Keeps the low 16 bits, so a coordinate of 70000 goes out as 4464 (70000 − 65536).
int16_t coord(int v) { return static_cast<int16_t>(v); }

// The command byte goes in last, after the builder has filled the arguments; in "no graphics" mode
// nothing is sent.
void send(int command) {
  pc->command = static_cast<signed char>(command);
  x_plot_send_command();
}

void send_string(int command, const char *string) {
  plottext = string;
  // 't', 'C' and 'F' share the layout of the address slot and length.
  pc->args.label.label = 0;
  // The length is strlen of the string, so a null string sends length 0. The text itself travels
  // as plottext, not in the record.
  pc->args.label.length = string ? static_cast<int32_t>(std::strlen(string)) : 0;
  send(command);
  plottext = nullptr;
}

}  // namespace

void x_plot_end(void) { send(PLOT_END); }

void x_plot_move(int x, int y) {
  pc->args.move.x0 = coord(x);
  pc->args.move.y0 = coord(y);
  send('m');
}

void x_plot_cont(int x, int y) {
  pc->args.cont.x0 = coord(x);
  pc->args.cont.y0 = coord(y);
  send('n');
}

void x_plot_point(int x, int y) {
  pc->args.point.x0 = coord(x);
  pc->args.point.y0 = coord(y);
  send('p');
}

void x_plot_line(int x0, int y0, int x1, int y1) {
  pc->args.line.x0 = coord(x0);
  pc->args.line.y0 = coord(y0);
  pc->args.line.x1 = coord(x1);
  pc->args.line.y1 = coord(y1);
  send('l');
}

void x_plot_poly(int count) {
  pc->args.poly.count = coord(count);
  send('P');
}

void x_plot_polydraw(void) { send(PLOT_POLY_END); }

void x_plot_fill(int flag) {
  // Any flag of 0 or below gives mode 1; only a positive flag gives 2.
  pc->args.fill_mode.mode = flag > 0 ? 2 : 1;
  send('G');
}

void x_plot_arc(int center_x, int center_y, int start_x, int start_y, int end_x, int end_y) {
  pc->args.arc.center_x = coord(center_x);
  pc->args.arc.center_y = coord(center_y);
  pc->args.arc.start_x = coord(start_x);
  pc->args.arc.start_y = coord(start_y);
  pc->args.arc.end_x = coord(end_x);
  pc->args.arc.end_y = coord(end_y);
  send('a');
}

void x_plot_circle(int center_x, int center_y, int radius) {
  pc->args.circle.center_x = coord(center_x);
  pc->args.circle.center_y = coord(center_y);
  pc->args.circle.radius = coord(radius);
  send('c');
}

void x_plot_erase(void) { send('e'); }

void x_plot_space(int x0, int y0, int x1, int y1) {
  pc->args.space.x0 = coord(x0);
  pc->args.space.y0 = coord(y0);
  pc->args.space.x1 = coord(x1);
  pc->args.space.y1 = coord(y1);
  send('s');
}

void x_plot_linemode(const char *string) {
  // FindKeyword ends the program on an unknown word, so only a known mode reaches the record.
  pc->args.line_mode.mode = FindKeyword(string, LineModeKeyTab);
  send('f');
}

void x_plot_label(char *string) {
  if (string != nullptr) {
    const size_t n = std::strlen(string);
    if (n > kLabelMax) {
      // Keep the end of the text; the dots show that its start was cut.
      std::memmove(string, string + n - kLabelMax, kLabelMax);
      // Example for a 130-byte label: bytes 3..129 move to 0..126 (memmove, as the ranges
      // overlap), bytes 0..2 become dots, and byte 127 ends the string.
      for (int i = 0; i < 3; i++)
        if (string[i] != '\b') string[i] = '.';
      string[kLabelMax] = '\0';
    }
  }
  send_string('t', string);
}

void x_plot_color(const char *string) {
  // The colour record's pixel field is PLOT_PIXEL_UNSET; the colour is given only by the string.
  pc->args.color.pixel = PLOT_PIXEL_UNSET;
  send_string('C', string);
}

void x_plot_font(const char *string) { send_string('F', string); }

void x_plot_blob(int npoints, const int *xarray, const int *yarray) {
  // Vertices go as 'p' records between the 'P' count and the closing 'E'. Each is cut to 16 bits
  // like any coordinate.
  x_plot_poly(npoints);
  for (int i = 0; i < npoints; i++) x_plot_point(xarray[i], yarray[i]);
  x_plot_polydraw();
}

void x_plot_block(int x0, int y0, int x1, int y1) {
  // Corners (x0,y0), (x1,y0), (x1,y1), (x0,y1), then the first corner again to close the outline.
  const int xs[5] = {x0, x1, x1, x0, x0};
  const int ys[5] = {y0, y0, y1, y1, y0};
  x_plot_blob(5, xs, ys);
}

void x_plot_window_title(const char *string) {
  if (GG_.noscreen) return;
  if (PlotSetTitle(string) < 0)
    drawkit_fatal_error("x_plot_window_title: Can't set title to %s", string ? string : "");
}

void x_plot_send_command(void) {
  if (GG_.noscreen) return;
  // The record and the current plottext go together, so a string command carries its text and
  // other commands carry null.
  if (Plot(pc, plottext) < 0)
    drawkit_fatal_error("%s %c %s", "x_plot_send_command: couldn't send plot command", pc->command,
                        "to plot window");
}

int FindKeyword(const char *name, KeyTab keytab) {
  const KeyTabEnt *entry = FindKeywordEntry(name, keytab);
  // Also reached for a null name, which the message shows as empty.
  if (entry == nullptr)
    drawkit_fatal_error("FindKeyword: Invalid string in xpane command = %s", name ? name : "");
  return entry->value;
}

int x_plot_init(const char *command_string) {
  if (GG_.noscreen) return -1;
  const char *const kSeparators = " \t";
  char *copy = nullptr;
  char **argv;
  if (command_string != nullptr && command_string[0] != '\0') {
    const size_t len = std::strlen(command_string);
    copy = static_cast<char *>(drawkit_malloc(static_cast<unsigned>(len + 1), "in x_plot_init for argument list"));
    std::memcpy(copy, command_string, len + 1);
    // Room for every token and the terminator: at most one token per two characters.
    const size_t room = len / 2 + 2;
    argv = static_cast<char **>(
        drawkit_malloc(static_cast<unsigned>(room * sizeof(char *)), "in x_plot_init for argument list"));
    size_t n = 0;
    char *save = nullptr;
    for (char *tok = strtok_r(copy, kSeparators, &save); tok; tok = strtok_r(nullptr, kSeparators, &save))
      argv[n++] = tok;
    argv[n] = nullptr;
  } else {
    argv = static_cast<char **>(drawkit_malloc(sizeof(char *), "for openwindow argument list"));
    argv[0] = nullptr;
  }
  // argv must stay null-terminated, as argv[n] and argv[0] set it above, for PlotOpen to find its
  // end.
  if (PlotOpen(argv) < 0) {
    // A viewer that cannot start is explained, with the way to do without.
    const char *why = PlotStartFailure();
    // With a known reason, the message adds it and the hint to run without a viewer; otherwise the
    // plain message is used.
    if (why[0] != '\0')
      drawkit_fatal_error("x_plot_init: couldn't open plot window: %s\n%s", why,
                          "-no_graphics writes the plot file without a viewer");
    drawkit_fatal_error("x_plot_init: couldn't open plot window");
  }
  // Sets the plot coordinate range before any drawing reaches the viewer.
  x_plot_space(0, 0, 1023, 780);
  // The tokens in argv point into copy, so both are freed only after PlotOpen.
  std::free(copy);
  std::free(argv);
  return 0;
}

void x_plot_exit(int destroy_flag) {
  if (!GG_.noscreen) PlotClose(destroy_flag);
}

int gmouse(int *x, int *y, int *button) {
  if (GG_.noscreen) return -1;
  struct timeval timeout = {kMouseReadSeconds, 0};
  int modifiers = 0;
  const int r = PlotPointerRead(x, y, &modifiers, &timeout);
  if (r < 0) drawkit_fatal_error("gmouse: pointer read error");
  if (r == 0) drawkit_fatal_error("gmouse: timed out waiting for mouse coordinates");
  int b = 0;
  // Maps modifier values 256, 512, 1024, 1 and 4 to buttons 1 to 5; any other value, including
  // combined ones, gives 0.
  if (modifiers == 256)
    b = 1;
  else if (modifiers == 512)
    b = 2;
  else if (modifiers == 1024)
    b = 3;
  else if (modifiers == 1)
    b = 4;
  else if (modifiers == 4)
    b = 5;
  // button may be null; x and y are passed on to PlotPointerRead as given.
  if (button) *button = b;
  return 0;
}

int gmouse_wait(int *x, int *y, int *button) {
  if (GG_.noscreen) return -1;
  struct timeval timeout = {kMouseWaitSeconds, 0};
  // Unlike gmouse, the button goes straight to PlotPointerWait without mapping, and no modifiers
  // are asked for.
  const int r = PlotPointerWait(x, y, button, nullptr, &timeout);
  if (r < 0) drawkit_fatal_error("gmouse_wait: pointer read error");
  if (r == 0) drawkit_fatal_error("gmouse_wait: timed out waiting for mouse coordinates");
  return 0;
}

// Forwards to newstr.
char *newstring(const char *str) { return newstr(str); }
