// Drawing primitives and graphics state.
#include "g_prims.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "g_gvt.h"
#include "g_hardcopy.h"
#include "xdrawkit.h"
#include "xpane_pack.h"

namespace {

// Plot units per degree step of the angle tables.
const float kRadiansPerDegree = 0.017453277f;

const char *const kTextureWords[5] = {"solid", "dotted", "dotdashed", "shortdashed", "longdashed"};

// Formats without a length limit.
__attribute__((format(printf, 1, 0))) std::string vformat(const char *fmt, va_list ap) {
  va_list count;
  va_copy(count, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, count);
  va_end(count);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
  return text;
}

// Label of a formatted text at the anchor (u, v): move there (shifted for
// centring), prefix the centring backspaces, send and record the text as the
// viewer gets it (cut to 127 characters by the packer).
void put_label(int u, int v, int center, std::string text) {
  if (!GG_.inityet) g_initerr();
  if (center) {
    u += GGc[GG_.csize];
    v += GGd[GG_.csize];
  }
  uvmove(u, v);
  if (center == 2 && text.size() > 1) text.insert(0, text.size() / 2, '\b');
  x_plot_label(text.data());
  hc_label(text.c_str());
}

// a - b in single precision, without int overflow for any coordinates.
float diff(int a, int b) { return static_cast<float>(static_cast<double>(a) - b); }

void write_text(int fd, const char *text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    const ssize_t r = write(fd, text, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    text += r;
    n -= static_cast<size_t>(r);
  }
}

// First character of one line of at most 79 characters read from standard
// input byte by byte (the rest stays for the program), or '*' when no line
// can be read.
char read_answer() {
  char first = '*';
  for (int n = 0; n < 79;) {
    char c;
    const ssize_t r = read(0, &c, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (n++ == 0) first = c;
    if (c == '\n') break;
  }
  return first;
}

}  // namespace

void ginit(const char *command_string) {
  GGStopGuard guard;
  GG_.inityet = 1;
  if (command_string != nullptr && std::strcmp(command_string, "no graphics") == 0) {
    GG_.noscreen = 1;
  } else {
    GG_.noscreen = 0;
    x_plot_init(command_string);
  }
  greset();
  gcolor("foreground");
  sig_init();
  ghardcopy(0);
  GG_.ucur = GG_.vcur = GG_.uold = GG_.vold = 0;
  uvmove(0, 0);
  for (int i = 0; i <= 360; i++) {
    const float angle = static_cast<float>(i) * kRadiansPerDegree;
    GGcs[i] = static_cast<float>(std::cos(static_cast<double>(angle)));
    GGsn[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
  }
}

void gexit(int destroy_flag) {
  GGStopGuard guard;
  ghardcopy(0);
  x_plot_exit(destroy_flag);
}

void greset(void) {
  GGStopGuard guard;
  GG_.umin = 0;
  GG_.vmin = 0;
  GG_.umax = 1023;
  GG_.vmax = 780;
  GG_.csize = 0;
  gextend(0);
  gscale(0.0f, 0.0f, 1.0f, 1.0f);
  GG_.texture = 0;
  gtexture(0);
}

void gscale(float x, float y, float xf, float yf) {
  GGStopGuard guard;
  if (xf == 0 || yf == 0)
    drawkit_fatal_error("%s\nwidth fraction = %f, height fraction = %f", "gscale: height or width fraction is zero",
                        static_cast<double>(xf), static_cast<double>(yf));
  GG_.uoffset = trunc_to_int(x * 1023.0f);
  GG_.voffset = trunc_to_int(y * 780.0f);
  GG_.ufract = xf;
  GG_.vfract = yf;
  int s1, s2, s3, s4;
  GGviewport_space(&s1, &s2, &s3, &s4);
  x_plot_space(s1, s2, s3, s4);
  hc_space(s1, s2, s3, s4);
}

void gextend(int x) { GG_.clp = x != 0 ? 1 : 0; }

void gcolor(const char *string) {
  GGStopGuard guard;
  if (string == nullptr || string[0] == '\0') return;
  x_plot_color(string);
  hc_color(string);
  GG_.color = string;
}

void gtexture(int type) {
  GGStopGuard guard;
  if (type < 0 || type > 4) drawkit_fatal_error("gtexture: line type must be 0 to 4 not %d", type);
  x_plot_linemode(kTextureWords[type]);
  GG_.texture = type;
}

void gflush(void) { gtexture(GG_.texture); }

void gwtitle(const char *title) {
  GGStopGuard guard;
  x_plot_window_title(title);
}

void uvmove(int u, int v) {
  GGStopGuard guard;
  if (!GG_.inityet) g_initerr();
  g_move(u, v);
  hc_move(u, v);
  GG_.ucur = u;
  GG_.vcur = v;
}

void uvcont(int u, int v) {
  GGStopGuard guard;
  if (!GG_.inityet) g_initerr();
  if (GG_.clp == 1) {
    g_clip(GG_.ucur, GG_.vcur, u, v);
  } else {
    g_vect(u, v);
    hc_cont(u, v);
  }
  GG_.ucur = u;
  GG_.vcur = v;
}

void uvrmove(int u, int v) { uvmove(GG_.ucur + u, GG_.vcur + v); }

void uvrcont(int u, int v) { uvcont(GG_.ucur + u, GG_.vcur + v); }

void uvline(int u1, int v1, int u2, int v2) {
  GGStopGuard guard;
  if (u1 == GG_.ucur && v1 == GG_.vcur) {
    uvcont(u2, v2);
  } else if (u2 == GG_.ucur && v2 == GG_.vcur) {
    uvcont(u1, v1);
  } else {
    uvmove(u1, v1);
    uvcont(u2, v2);
  }
}

void uvpoint(int u, int v) {
  GGStopGuard guard;
  uvmove(u, v);
  uvcont(u, v);
}

void uvcircle(int u, int v, int r) {
  GGStopGuard guard;
  x_plot_circle(u, v, r);
  uvmove(u, v);
  hc_circle(u, v, r);
}

void uvdot(const char *color, int u, int v, int r) {
  GGStopGuard guard;
  int xs[91], ys[91];
  const float fu = static_cast<float>(u), fv = static_cast<float>(v), fr = static_cast<float>(r);
  for (int k = 0; k <= 90; k++) {
    xs[k] = trunc_to_int(fu + fr * GGcs[4 * k]);
    ys[k] = trunc_to_int(fv + fr * GGsn[4 * k]);
  }
  uvblob(color, 91, xs, ys);
  uvmove(u, v);
}

void uvblock(const char *color, int u1, int v1, int u2, int v2) {
  const int xs[5] = {u1, u2, u2, u1, u1};
  const int ys[5] = {v1, v1, v2, v2, v1};
  uvblob(color, 5, xs, ys);
}

void uvblob(const char *color, int npoints, const int *xarray, const int *yarray) {
  GGStopGuard guard;
  const std::string previous = GG_.color;
  gcolor(color);
  x_plot_blob(npoints, xarray, yarray);
  hc_blob(npoints, xarray, yarray);
  gcolor(previous.c_str());
}

void gsymbol(int symbol, int r) {
  GGStopGuard guard;
  if (symbol < 0 || symbol > 14) drawkit_fatal_error("gsymbol: symbol must be 0 to 14 not %d", symbol);
  const int u = GG_.ucur, v = GG_.vcur;
  const int a = trunc_to_int(r * 0.866027), b = trunc_to_int(r * 1.732);
  const int c = trunc_to_int(r * 0.707), d = trunc_to_int(r * 1.414);
  const int h = r / 2;
  auto rm = uvrmove;
  auto rc = uvrcont;
  switch (symbol) {
    case 0:  // square outline
      rm(r, r), rc(-2 * r, 0), rc(0, -2 * r), rc(2 * r, 0), rc(0, 2 * r), rm(-r, -r);
      break;
    case 1:  // triangle, apex up
      rm(0, r), rc(-a, -(h + r)), rc(b, 0), rc(-a, h + r), rm(0, -r);
      break;
    case 2:  // plus
      rc(-r, 0), rc(2 * r, 0), rc(-r, 0), rc(0, -r), rc(0, 2 * r), rc(0, -r);
      break;
    case 3:  // diagonal cross
      rc(-c, c), rc(d, -d), rc(-c, c), rc(-c, -c), rc(d, d), rc(-c, -c);
      break;
    case 4:  // diamond
      rm(0, r), rc(-r, -r), rc(r, -r), rc(r, r), rc(-r, r), rm(0, -r);
      break;
    case 5:  // triangle, apex down
      rm(0, -r), rc(-a, h + r), rc(b, 0), rc(-a, -(h + r)), rm(0, r);
      break;
    case 6:  // filled square
      uvblock(nullptr, u - r, v - r, u + r, v + r);
      uvmove(u, v);
      break;
    case 7:
      uvcircle(u, v, r);
      uvmove(u, v);
      break;
    case 8:
      uvdot(nullptr, u, v, r);
      uvmove(u, v);
      break;
    case 9:  // two strokes to the right
      rc(r, r), rm(-r, -r), rc(r, -r), rm(-r, r);
      break;
    case 10:  // two strokes to the left
      rc(-r, r), rm(r, -r), rc(-r, -r), rm(r, r);
      break;
    case 11:  // two strokes downward
      rc(-r, -r), rm(r, r), rc(r, -r), rm(-r, r);
      break;
    case 12:  // two strokes upward
      rc(-r, r), rm(r, -r), rc(r, r), rm(-r, -r);
      break;
    case 13:  // bar with a stem below
      rm(-r, 0), rc(2 * r, 0), rm(-r, 0), rc(0, -r), rm(0, r);
      break;
    case 14:  // bar with a stem above
      rm(-r, 0), rc(2 * r, 0), rm(-r, 0), rc(0, r), rm(0, -r);
      break;
  }
}

void gputc(int center, char cc) {
  GGStopGuard guard;
  if (center == 0)
    uvmove(GG_.ucur, GG_.vcur);
  else
    uvmove(GG_.ucur + GGc[GG_.csize], GG_.vcur + GGd[GG_.csize]);
  char text[2] = {cc, '\0'};
  x_plot_label(text);
  hc_label(text);
}

void uvprintf(int u, int v, int center, const char *fmt, ...) {
  GGStopGuard guard;
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  put_label(u, v, center, std::move(text));
}

void gprintf(int center, const char *fmt, ...) {
  GGStopGuard guard;
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  put_label(GG_.ucur, GG_.vcur, center, std::move(text));
}

void g_move(int x, int y) {
  GG_.uold = GG_.ucur;
  GG_.vold = GG_.vcur;
  x_plot_move(x, y);
}

void g_vect(int x, int y) {
  GG_.uold = GG_.ucur;
  GG_.vold = GG_.vcur;
  x_plot_cont(x, y);
}

void g_line(int u1, int v1, int u2, int v2) {
  GG_.uold = GG_.ucur;
  GG_.vold = GG_.vcur;
  x_plot_line(u1, v1, u2, v2);
}

int g_code(int u, int v) {
  int code = 0;
  if (u < GG_.umin)
    code = 1;
  else if (u > GG_.umax)
    code = 2;
  if (v < GG_.vmin)
    code += 4;
  else if (v > GG_.vmax)
    code += 8;
  return code;
}

void g_clip(int u1, int v1, int u2, int v2) {
  int c1 = g_code(u1, v1), c2 = g_code(u2, v2);
  if (c1 == 0 && c2 == 0) {
    g_vect(u2, v2);
    hc_cont(u2, v2);
    return;
  }
  // The point being moved lies outside on the side it is moved to and the
  // other end does not, so no quotient below divides by zero. Each step puts
  // point 1 on a window edge; four steps reach the window or prove the segment
  // outside, the bound only guards against a rounding cycle.
  for (int steps = 0; c1 != 0 || c2 != 0; steps++) {
    if ((c1 & c2) != 0 || steps > 8) return;
    if (c1 == 0) {
      std::swap(u1, u2);
      std::swap(v1, v2);
      std::swap(c1, c2);
    }
    if (c1 & 3) {
      const int edge = (c1 & 1) ? GG_.umin : GG_.umax;
      v1 += trunc_to_int(diff(v2, v1) * diff(edge, u1) / diff(u2, u1));
      u1 = edge;
      // The vertical move uses the code after this one: the horizontal move
      // may already have brought the point inside vertically.
      c1 = g_code(u1, v1);
      if ((c1 & c2) != 0) return;
    }
    if (c1 & 12) {
      const int edge = (c1 & 4) ? GG_.vmin : GG_.vmax;
      u1 += trunc_to_int(diff(u2, u1) * diff(edge, v1) / diff(v2, v1));
      v1 = edge;
    }
    c1 = g_code(u1, v1);
  }
  g_line(u1, v1, u2, v2);
  hc_move(u1, v1);
  hc_cont(u2, v2);
}

void g_initerr(void) { drawkit_fatal_error("ginit must be called before any other graphics subroutine"); }

void sig_init(void) {
  struct sigaction sa = {};
  sa.sa_handler = sig_tstop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

void sig_tstop(int /*ignore*/) {
  const int saved_errno = errno;
  char answer = '*';
  if (GG_.hardcopy) {
    write_text(1, "\nCreate File (f), real Suspend (*)?, ");
    answer = read_answer();
  }
  if (answer == 'f' || answer == 'F') {
    gsave(nullptr, 1);
    sig_init();
    write_text(1, "DONE\n");
  } else if (answer == 'i' || answer == 'I') {
    gimagen(1);
    sig_init();
  } else {
    // Held back while this handler runs, the signal stops the process as
    // soon as it returns.
    signal(SIGTSTP, SIG_DFL);
    kill(getpid(), SIGTSTP);
  }
  errno = saved_errno;
}
