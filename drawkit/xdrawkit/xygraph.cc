// XY graphs with automatic axes. One axis engine serves the three calls; they
// differ only in what they draw and in the name the tick-count error carries.
// Limits, steps and multipliers are single precision; the transform is a
// function of a double, so placing a value (scale times transformed value plus
// offset) is computed in double.
#include "xygraph.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "g_gvt.h"
#include "g_prims.h"
#include "xdrawkit.h"

namespace {

const int kMaxTicks = 50;
// The most that any label is shifted back.
const size_t kMaxBackspaces = 40;

double GRident(double v) { return v; }
double GRlog10(double v) { return std::log10(v); }

// One axis.
struct GRAxis {
  int xlbf = 0;                      // 1: lower limit fixed by the caller
  int xubf = 0;                      // 1: upper limit fixed
  int xqf = 0;                       // 1: step fixed (caller's, or the linear fall-back of a log axis)
  double (*xf)(double) = GRident;    // transform: GRident or GRlog10
  float xa = 0;                      // plot units per transformed unit
  float xb = 0;                      // offset: position = trunc(xa * xf(value * xmult) + xb)
  float xlb = 0, xub = 0;            // limits, data units times xmult
  float xquant = 0;                  // tick step, or the decade at or below the lower limit (automatic log)
  float xoff = 0;                    // frame offset, fraction of the graph square
  float xsize = 0;                   // frame size, fraction of the graph square
  int xbot = 0, xtop = 0;            // frame edges, plot units
  float xmult = 1;                   // power of ten applied to data values; labels show value / xmult
  char name = 'x';                   // 'x' or 'y', for the messages
};

// What a limit search returns.
struct GRLimits {
  float lb, ub, mult, quant;
};

struct GRTick {
  int pos;         // plot units
  float value;     // axis units (label shows value / xmult)
  bool labelled;   // false: drawn without a label
};

// Leaving out parts of the axes (all off for a plain graph).
struct GRSwitches {
  int no_xbotticks, no_xtopticks, no_xlabels, no_yleftticks, no_yrightticks, no_ylabels;
  int no_xbotlabel, no_xtoplabel, no_ybotlabel, no_ytoplabel;
};

// The 30 parameters common to the three calls.
struct XYArgs {
  const float *xinput, *yinput;
  int npoints, symbol_mode;
  const char *symbol_string;
  int symbol_type, symbol_radius, line_type, grid_type;
  const char *graph_label;
  int auto_abscissas;
  float auto_xmin, auto_xstep, height_fract, width_fract, xoffset_fract, yoffset_fract;
  int xlog, auto_xaxis;
  float xmin, xmax, xstep;
  const char *xlabel;
  int ylog, auto_yaxis;
  float ymin, ymax, ystep;
  const char *ylabel, *color;
};

// One graph in the making.
struct GRGraph {
  const char *who = "xygraph";  // name in the tick-count error
  int tick = 13;                // tick-mark length
  int top = 755, bot = 83;      // the graph square on both axes
  int n = 0;                    // number of points
  int gtype = 0, ltype = 0;     // grid type, line type
  int absf = 0;                 // automatic abscissas
  float absbot = 0, dx = 0;     // their first value and step
  int symbf = 0;                // 0 none, 1 text symbol, 2 marker
  int stype = 0, sradius = 0;   // marker shape and half-size
  std::string symbol, xlab, ylab, titlebuf;
  const float *xx = nullptr, *yy = nullptr;  // [n] caller's data
  GRAxis xd, yd;
};

std::string text_of(const char *s) { return s ? s : ""; }

float GRxget(const GRGraph &g, int i) {
  return g.absf ? g.absbot + static_cast<float>(i) * g.dx : g.xx[i];
}

float GRyget(const GRGraph &g, int i) { return g.yy[i]; }

// Multiples of |t| at or above / at or below x; adding 0 turns -0 into 0, so
// that a limit of zero prints as "0".
float GRmodceil(float x, float t) { return std::ceil(x / std::fabs(t)) * std::fabs(t) + 0.0f; }
float GRmodfloor(float x, float t) { return std::floor(x / std::fabs(t)) * std::fabs(t) + 0.0f; }

// Why the caller's limits lo and hi with step cannot make an axis.
const char *fixed_axis_fault(float lo, float hi, float step) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step))
    return "a limit or the step is not a finite number";
  if (lo == hi) return "the limits are equal";
  if (step == 0) return "the step is 0";
  return "the step leads away from the upper limit";
}

[[noreturn]] void bad_fixed_axis(const GRAxis &a) {
  drawkit_fatal_error("xygraph: %c axis from %g to %g with step %g cannot be drawn: %s", a.name,
                      static_cast<double>(a.xlb), static_cast<double>(a.xub),
                      static_cast<double>(a.xquant), fixed_axis_fault(a.xlb, a.xub, a.xquant));
}

// An automatic axis over data from lo to hi whose limits single precision
// cannot hold.
[[noreturn]] void bad_automatic_axis(const GRAxis &a, float lo, float hi) {
  const bool too_wide = !std::isfinite(hi - lo);
  drawkit_fatal_error("xygraph: automatic %s%c axis for data from %g to %g cannot be drawn: %s",
                      a.xf == GRlog10 ? "log " : "", a.name, static_cast<double>(lo),
                      static_cast<double>(hi),
                      too_wide ? "the range is beyond single precision"
                               : "single precision cannot scale values that small");
}

bool finite_axis(const GRAxis &a) {
  return std::isfinite(a.xlb) && std::isfinite(a.xub) && std::isfinite(a.xquant) && std::isfinite(a.xmult);
}

// Nice linear limits: steps of 1, 2 or 5 times a power of ten; an axis that
// comes within one step of zero is extended to zero. The caller makes sure
// that ub - lb is finite and positive, so every loop ends.
GRLimits GRslinlim(int lbf, int ubf, float lb, float ub) {
  // Each limit is extended to zero at most once.
  for (int pass = 0;; pass++) {
    float mult = 1;
    while ((ub - lb) * mult < 10) mult *= 10;
    const float range = (ub - lb) * mult;
    float step = 1;
    while (step * 10 < range) step *= 10;
    if (step >= range / 2)
      step /= 2;
    else if (step < range / 5)
      step *= 2;
    const float hi = ubf ? ub * mult : GRmodceil(ub * mult, step);
    const float lo = lbf ? lb * mult : GRmodfloor(lb * mult, step);
    if (pass < 2 && !lbf && 0 < lo && lo <= step) {
      lb = 0;
      continue;
    }
    if (pass < 2 && !ubf && -step <= hi && hi < 0) {
      ub = 0;
      continue;
    }
    return {lo, hi, mult, step};
  }
}

// Nice log limits for 0 < lb < ub: whole decades, refined to 2 or 5 times a
// decade when the data span less than two decades. A lower limit too small to
// be scaled to 1 in single precision gives limits that are not finite, which
// the caller refuses.
GRLimits GRsloglim(int lbf, int ubf, float lb, float ub) {
  float mult = 1;
  while (lb * mult < 1) mult *= 10;
  const float l = lb * mult, u = ub * mult;
  // The decade searches below would never end on an infinite limit.
  if (!std::isfinite(l) || !std::isfinite(u)) return {l, u, mult, 1};
  float q = 1;
  while (q * 10 <= l) q *= 10;
  float m = 1;
  while (m < u) m *= 10;
  float lo = lbf ? l : q;
  float hi = ubf ? u : m;
  if (u / l < 100) {
    if (!lbf) {
      if (l >= 5 * lo)
        lo = 5 * lo;
      else if (l >= 2 * lo)
        lo = 2 * lo;
    }
    if (!ubf) {
      if (hi >= 5 * u)
        hi = hi / 5;
      else if (hi >= 2 * u)
        hi = hi / 2;
    }
  }
  return {lo, hi, mult, q};
}

// The tick limit reached on axis a: what it asks and why that fails.
[[noreturn]] void too_many_ticks(const GRGraph &g, const GRAxis &a) {
  const double lo = static_cast<double>(a.xlb) / static_cast<double>(a.xmult);
  const double hi = static_cast<double>(a.xub) / static_cast<double>(a.xmult);
  const double step = std::fabs(static_cast<double>(a.xquant) / static_cast<double>(a.xmult));
  if (a.xf == GRlog10 && !a.xqf)
    drawkit_fatal_error("%s: To many tick marks desired. Maximum = %d\n"
                        "the log %c axis from %g to %g spans more decades than that",
                        g.who, kMaxTicks, a.name, lo, hi);
  // The marks strictly inside the limits, counted in double.
  const double asked = std::floor((std::fmax(lo, hi) - step / 6) / step) -
                       std::ceil((std::fmin(lo, hi) + step / 6) / step) + 1;
  if (asked > kMaxTicks)
    drawkit_fatal_error("%s: To many tick marks desired. Maximum = %d\n"
                        "the %c axis from %g to %g with step %g asks for %.0f",
                        g.who, kMaxTicks, a.name, lo, hi, step, asked);
  drawkit_fatal_error("%s: To many tick marks desired. Maximum = %d\n"
                      "the %c axis from %g to %g with step %g: in single precision a step that "
                      "small is lost beside values that large, so the marks do not advance",
                      g.who, kMaxTicks, a.name, lo, hi, step);
}

void add_tick(const GRGraph &g, const GRAxis &a, std::vector<GRTick> &ticks, int pos, float value,
              bool labelled) {
  if (static_cast<int>(ticks.size()) == kMaxTicks) too_many_ticks(g, a);
  ticks.push_back({pos, value, labelled});
}

int place(const GRAxis &a, double transformed) {
  return trunc_to_int(static_cast<double>(a.xa) * transformed + static_cast<double>(a.xb));
}

void GRsubmark(const GRGraph &g, const GRAxis &a, std::vector<GRTick> &ticks, float x) {
  if (a.xlb * 1.001 < x && x < a.xub * 0.999)
    add_tick(g, a, ticks, place(a, std::log10(static_cast<double>(x))), x, true);
}

// Tick positions and values of an axis: decades (and 2 and 5 times them over
// at most two decades) on a log axis with an automatic step, else multiples of
// the step strictly inside the limits (the ends are labelled as end values).
std::vector<GRTick> GRmarkset(const GRGraph &g, const GRAxis &a) {
  std::vector<GRTick> ticks;
  if (a.xf == GRlog10 && !a.xqf) {
    for (float d = a.xquant; d < a.xub; d *= 10) {
      if (a.xlb == 0 || !(d > 0))
        drawkit_fatal_error("xygraph: lower limits invalid for log scale; xmin=%g, ymin=%g\n"
                            "the log %c axis has no decade above 0 to start its marks at",
                            static_cast<double>(g.xd.xlb), static_cast<double>(g.yd.xlb), a.name);
      GRsubmark(g, a, ticks, d);
      if (a.xub / a.xlb <= 100) {
        GRsubmark(g, a, ticks, 2 * d);
        GRsubmark(g, a, ticks, 5 * d);
      }
    }
    return ticks;
  }
  const float t = std::fabs(a.xquant);
  const float low = a.xlb < a.xub ? a.xlb : a.xub;
  const float high = a.xlb < a.xub ? a.xub : a.xlb;
  const float last = GRmodfloor(high - t / 6, t) + t / 2;
  // On a log axis with a linear step only the first three ticks are labelled.
  const bool few_labels = a.xf == GRlog10;
  // Every pass adds a tick, so the tick limit also ends a step too small to
  // move the value.
  for (float v = GRmodceil(low + t / 6, t); v <= last; v += t) {
    if (std::fabs(v) < t / 10000) v = 0;
    add_tick(g, a, ticks, place(a, a.xf(v)), v, !few_labels || ticks.size() < 3);
  }
  return ticks;
}

// Free limits from the finite data values; with none, both take the value 0
// (the equal-limits rule then gives -1 and 1). Returns whether there was a
// finite value.
bool GRlimget(const GRGraph &g, GRAxis &a, float (*get)(const GRGraph &, int)) {
  bool found = false;
  for (int i = 0; i < g.n; i++) {
    const float v = get(g, i);
    if (!std::isfinite(v)) continue;
    found = true;
    if (!a.xlbf && v < a.xlb) a.xlb = v;
    if (!a.xubf && v > a.xub) a.xub = v;
  }
  if (!found) {
    if (!a.xlbf) a.xlb = 0;
    if (!a.xubf) a.xub = 0;
  }
  return found;
}

// name is the axis letter for the warnings; had_data tells whether the data
// gave the free limits.
void GRsetlim(const GRGraph &g, GRAxis &a, char name, bool had_data) {
  if (a.xqf) {
    // The signs, not their product, which tiny limits and steps would take
    // below the float range. Also refuses limits or a step that are not
    // finite numbers.
    const float span = a.xub - a.xlb;
    if (!(std::isfinite(span) && std::isfinite(a.xquant) &&
          ((span > 0 && a.xquant > 0) || (span < 0 && a.xquant < 0))))
      bad_fixed_axis(a);
    return;
  }
  const float data_lo = a.xlb, data_hi = a.xub;
  if (!had_data)
    drawkit_warning("%s: automatic %c axis has no finite data; limits -1 and 1 used", g.who, name);
  if (a.xlb == a.xub) {
    const float v = a.xlb;
    if (v > 0) {
      a.xlb = 0;
      a.xub = 2 * v;
    } else if (v < 0) {
      a.xlb = 2 * v;
      a.xub = 0;
    } else {
      a.xlb = -1;
      a.xub = 1;
    }
  }
  int fixed = 0;
  if (a.xf == GRlog10) {
    if (0 < a.xlb && a.xlb < a.xub) {
      const GRLimits z = GRsloglim(a.xlbf, a.xubf, a.xlb, a.xub);
      if (!std::isfinite(z.lb) || !std::isfinite(z.ub)) bad_automatic_axis(a, data_lo, data_hi);
      a.xlb = z.lb;
      a.xub = z.ub;
      a.xquant = z.quant;
      a.xmult *= z.mult;
      if (!finite_axis(a)) bad_automatic_axis(a, data_lo, data_hi);
      if (GRmarkset(g, a).size() > 1) return;
      // Too few decades: linear ticks between the log limits.
      a.xqf = 1;
      fixed = 1;
    } else {
      // Limits at or below zero have no logarithm: the axis becomes linear.
      if (had_data)
        drawkit_warning("%s: automatic log %c axis limits %f and %f are not both positive; linear axis used",
                        g.who, name, static_cast<double>(a.xlb), static_cast<double>(a.xub));
      a.xf = GRident;
    }
  }
  if (!(std::isfinite(a.xub - a.xlb) && a.xub - a.xlb > 0)) bad_automatic_axis(a, data_lo, data_hi);
  const GRLimits z = GRslinlim(fixed ? 1 : a.xlbf, fixed ? 1 : a.xubf, a.xlb, a.xub);
  a.xlb = z.lb;
  a.xub = z.ub;
  a.xmult *= z.mult;
  a.xquant = z.quant;
  if (!finite_axis(a)) bad_automatic_axis(a, data_lo, data_hi);
}

void GRscale(const GRGraph &g, GRAxis &a, char name, float (*get)(const GRGraph &, int)) {
  const bool had_data = GRlimget(g, a, get);
  GRsetlim(g, a, name, had_data);
  const int span = g.top - g.bot;
  a.xa = static_cast<float>(static_cast<double>(a.xsize * static_cast<float>(span)) / (a.xf(a.xub) - a.xf(a.xlb)));
  a.xbot = trunc_to_int(static_cast<float>(g.bot) + static_cast<float>(span) * a.xoff);
  a.xtop = trunc_to_int(static_cast<double>(static_cast<float>(a.xbot) + static_cast<float>(span) * a.xsize) + 0.5);
  a.xb = static_cast<float>(a.xbot - a.xf(a.xlb) * static_cast<double>(a.xa) + 0.5);
}

void GRlim_init(GRAxis &a, int log, int automatic, float lo, float hi, float step) {
  a.xlb = 1e37f;
  a.xub = -1e37f;
  if (log) a.xf = GRlog10;
  if (automatic == 1) {
    a.xlbf = a.xubf = a.xqf = 0;
  } else {
    a.xlbf = a.xubf = a.xqf = 1;
    a.xlb = lo;
    a.xub = hi;
    a.xquant = step;
  }
}

// Set-up common to the three calls: checks, limits, steps and scales.
void GRsetup(GRGraph &g, const XYArgs &p) {
  g.xd = GRAxis();
  g.yd = GRAxis();
  g.xx = p.xinput;
  g.yy = p.yinput;
  g.titlebuf = text_of(p.graph_label);
  g.xlab = text_of(p.xlabel);
  g.ylab = text_of(p.ylabel);
  g.gtype = p.grid_type;
  g.ltype = p.line_type;
  if (p.symbol_mode < 0 || p.symbol_mode > 2)
    drawkit_fatal_error("xygraph: symbol_mode can be 0 to 2 not %d", p.symbol_mode);
  g.symbf = p.symbol_mode;
  g.symbol = text_of(p.symbol_string);
  g.stype = p.symbol_type;
  g.sradius = p.symbol_radius;
  if (p.xlog && p.auto_xaxis != 1 && !(p.xmin > 0 && p.xmax > 0))
    drawkit_fatal_error("xygraph: X limits invalid for log scale; xmin=%g, xmax=%g\n%s",
                        static_cast<double>(p.xmin), static_cast<double>(p.xmax),
                        "the log x axis needs both limits above 0");
  if (p.ylog && p.auto_yaxis != 1 && !(p.ymin > 0 && p.ymax > 0))
    drawkit_fatal_error("xygraph: Y limits invalid for log scale; ymin=%g, ymax=%g\n%s",
                        static_cast<double>(p.ymin), static_cast<double>(p.ymax),
                        "the log y axis needs both limits above 0");
  GRlim_init(g.xd, p.xlog, p.auto_xaxis, p.xmin, p.xmax, p.xstep);
  GRlim_init(g.yd, p.ylog, p.auto_yaxis, p.ymin, p.ymax, p.ystep);
  g.xd.name = 'x';
  g.yd.name = 'y';
  g.xd.xsize = p.width_fract;
  g.xd.xoff = p.xoffset_fract;
  g.yd.xsize = p.height_fract;
  g.yd.xoff = p.yoffset_fract;
  g.n = p.npoints;
  g.absf = p.auto_abscissas;
  g.absbot = p.auto_xmin;
  g.dx = p.auto_xstep;
  GRscale(g, g.xd, 'x', GRxget);
  GRscale(g, g.yd, 'y', GRyget);
}

// text shifted back by k character widths (at most kMaxBackspaces).
std::string shifted(const std::string &text, size_t k) {
  return std::string(k < kMaxBackspaces ? k : kMaxBackspaces, '\b') + text;
}

std::string label_of(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
  return buf;
}

// A label at (u, v), centred on the character there; text is never a format.
void put(int u, int v, const std::string &text) {
  uvmove(u, v);
  gprintf(1, "%s", text.c_str());
}

void GRaxes(const GRGraph &g, const std::vector<GRTick> &xticks, const std::vector<GRTick> &yticks,
            const GRSwitches &s) {
  const GRAxis &x = g.xd, &y = g.yd;
  uvmove(x.xbot, y.xbot);
  uvcont(x.xtop, y.xbot);
  uvcont(x.xtop, y.xtop);
  uvcont(x.xbot, y.xtop);
  uvcont(x.xbot, y.xbot);
  if (g.gtype == 2) gtexture(3);
  for (const GRTick &t : xticks) {
    if (g.gtype == 2) {
      if (!s.no_xbotticks && !s.no_xtopticks) uvline(t.pos, y.xbot, t.pos, y.xtop);
    } else if (g.gtype == 1) {
      if (!s.no_xbotticks) uvline(t.pos, y.xbot, t.pos, y.xbot + g.tick);
      if (!s.no_xtopticks) uvline(t.pos, y.xtop - g.tick, t.pos, y.xtop);
    }
    if (t.labelled && !s.no_xlabels) {
      const std::string text = label_of(t.value / x.xmult);
      put(t.pos, y.xbot - 20, shifted(text, text.size() / 2));
    }
  }
  for (const GRTick &t : yticks) {
    if (g.gtype == 2) {
      if (!s.no_yleftticks && !s.no_yrightticks) uvline(x.xbot, t.pos, x.xtop, t.pos);
    } else if (g.gtype == 1) {
      if (!s.no_yleftticks) uvline(x.xbot, t.pos, x.xbot + g.tick, t.pos);
      if (!s.no_yrightticks) uvline(x.xtop - g.tick, t.pos, x.xtop, t.pos);
    }
    if (t.labelled && !s.no_ylabels) {
      const std::string text = label_of(t.value / y.xmult);
      put(x.xbot - 4, t.pos, shifted(text, text.size()));
    }
  }
  gtexture(0);
}

void GRtitle(const GRGraph &g) {
  if (g.titlebuf.empty()) return;
  put((g.xd.xbot + g.xd.xtop) / 2, g.yd.xtop + 10, shifted(g.titlebuf, g.titlebuf.size() / 2));
}

// End values and axis titles.
void GRaxlab(const GRGraph &g, const std::vector<GRTick> &yticks, const GRSwitches &s) {
  const GRAxis &x = g.xd, &y = g.yd;
  if (!s.no_xlabels) {
    if (!s.no_xbotlabel) put(x.xbot, y.xbot - 20, label_of(x.xlb / x.xmult));
    if (!g.xlab.empty()) put((x.xbot + x.xtop) / 2, y.xbot - 40, shifted(g.xlab, g.xlab.size() / 2));
    if (!s.no_xtoplabel) {
      const std::string text = label_of(x.xub / x.xmult);
      put(x.xtop, y.xbot - 20, shifted(text, text.size()));
    }
  }
  if (!s.no_ylabels) {
    if (!s.no_ybotlabel) {
      const std::string text = label_of(y.xlb / y.xmult);
      put(x.xbot - 4, y.xbot, shifted(text, text.size()));
    }
    if (!g.ylab.empty()) {
      // Clear of the tick labels beside it.
      int p = (y.xbot + y.xtop) / 2;
      for (const GRTick &t : yticks)
        while (std::llabs(static_cast<long long>(p) - t.pos) < 30) p += 2;
      put(x.xbot - 4, p, shifted(g.ylab, g.ylab.size()));
    }
    if (!s.no_ytoplabel) {
      const std::string text = label_of(y.xub / y.xmult);
      put(x.xbot - 4, y.xtop, shifted(text, text.size()));
    }
  }
}

// Plot coordinate of a value, or false when it falls outside the frame or is
// not a number.
bool GRconv(const GRAxis &a, float value, int *pos) {
  const double p = static_cast<double>(a.xa) * a.xf(static_cast<double>(value * a.xmult)) + static_cast<double>(a.xb);
  if (!std::isfinite(p)) return false;
  *pos = trunc_to_int(p);
  return *pos >= a.xbot && *pos <= a.xtop;
}

void GRsymbol(const GRGraph &g, int u, int v) {
  if (g.symbf == 0) {
    if (g.ltype == 0) uvpoint(u, v);
    return;
  }
  uvmove(u, v);
  if (g.symbf == 1)
    gprintf(1, "%s", g.symbol.c_str());
  else
    gsymbol(g.stype, g.sradius);
  uvmove(u, v);
}

// The data: a point outside the frame is skipped and breaks the line.
void GRplot(const GRGraph &g) {
  bool in_run = false;
  for (int i = 0; i < g.n; i++) {
    int u, v;
    if (!GRconv(g.xd, GRxget(g, i), &u) || !GRconv(g.yd, GRyget(g, i), &v)) {
      in_run = false;
      continue;
    }
    if (g.ltype) {
      if (!in_run) {
        uvmove(u, v);
        gtexture(g.ltype - 1);
        in_run = true;
      } else {
        uvcont(u, v);
      }
    }
    GRsymbol(g, u, v);
  }
  gtexture(0);
}

void draw_graph(const XYArgs &p, const GRSwitches &s) {
  GGStopGuard guard;
  const std::string previous = GG_.color;
  GRGraph g;
  GRsetup(g, p);
  uvmove(0, 0);
  if (g.gtype != 0) {
    const std::vector<GRTick> xticks = GRmarkset(g, g.xd);
    const std::vector<GRTick> yticks = GRmarkset(g, g.yd);
    GRaxes(g, xticks, yticks, s);
    GRtitle(g);
    GRaxlab(g, yticks, s);
  }
  gcolor(p.color);
  GRplot(g);
  gcolor(previous.c_str());
  uvmove(0, 0);
}

}  // namespace

int xygraph(const float *xinput, const float *yinput, int npoints, int symbol_mode, const char *symbol_string,
            int symbol_type, int symbol_radius, int line_type, int grid_type, const char *graph_label,
            int auto_abscissas, float auto_xmin, float auto_xstep, float height_fract, float width_fract,
            float xoffset_fract, float yoffset_fract, int xlog, int auto_xaxis, float xmin, float xmax, float xstep,
            const char *xlabel, int ylog, int auto_yaxis, float ymin, float ymax, float ystep, const char *ylabel,
            const char *color) {
  const XYArgs p = {xinput,      yinput,      npoints,       symbol_mode,   symbol_string, symbol_type,
                    symbol_radius, line_type, grid_type,     graph_label,   auto_abscissas, auto_xmin,
                    auto_xstep,  height_fract, width_fract,  xoffset_fract, yoffset_fract, xlog,
                    auto_xaxis,  xmin,        xmax,          xstep,         xlabel,        ylog,
                    auto_yaxis,  ymin,        ymax,          ystep,         ylabel,        color};
  draw_graph(p, GRSwitches{});
  return 0;
}

int xygraph_advanced(const float *xinput, const float *yinput, int npoints, int symbol_mode,
                     const char *symbol_string, int symbol_type, int symbol_radius, int line_type, int grid_type,
                     const char *graph_label, int auto_abscissas, float auto_xmin, float auto_xstep,
                     float height_fract, float width_fract, float xoffset_fract, float yoffset_fract, int xlog,
                     int auto_xaxis, float xmin, float xmax, float xstep, const char *xlabel, int ylog,
                     int auto_yaxis, float ymin, float ymax, float ystep, const char *ylabel, const char *color,
                     int no_xbotticks, int no_xtopticks, int no_xlabels, int no_yleftticks, int no_yrightticks,
                     int no_ylabels, int no_xbotlabel, int no_xtoplabel, int no_ybotlabel, int no_ytoplabel) {
  const XYArgs p = {xinput,      yinput,      npoints,       symbol_mode,   symbol_string, symbol_type,
                    symbol_radius, line_type, grid_type,     graph_label,   auto_abscissas, auto_xmin,
                    auto_xstep,  height_fract, width_fract,  xoffset_fract, yoffset_fract, xlog,
                    auto_xaxis,  xmin,        xmax,          xstep,         xlabel,        ylog,
                    auto_yaxis,  ymin,        ymax,          ystep,         ylabel,        color};
  const GRSwitches s = {no_xbotticks, no_xtopticks, no_xlabels,   no_yleftticks, no_yrightticks,
                        no_ylabels,   no_xbotlabel, no_xtoplabel, no_ybotlabel,  no_ytoplabel};
  draw_graph(p, s);
  return 0;
}

int xygraph_scale(const float *xinput, const float *yinput, int npoints, int symbol_mode,
                  const char *symbol_string, int symbol_type, int symbol_radius, int line_type, int grid_type,
                  const char *graph_label, int auto_abscissas, float auto_xmin, float auto_xstep,
                  float height_fract, float width_fract, float xoffset_fract, float yoffset_fract, int xlog,
                  int auto_xaxis, float xmin, float xmax, float xstep, const char *xlabel, int ylog, int auto_yaxis,
                  float ymin, float ymax, float ystep, const char *ylabel, const char *color, int *ubot, int *vbot,
                  int *utop, int *vtop, float *axis_xmin, float *axis_xmax, float *axis_xstep, float *axis_ymin,
                  float *axis_ymax, float *axis_ystep) {
  const XYArgs p = {xinput,      yinput,      npoints,       symbol_mode,   symbol_string, symbol_type,
                    symbol_radius, line_type, grid_type,     graph_label,   auto_abscissas, auto_xmin,
                    auto_xstep,  height_fract, width_fract,  xoffset_fract, yoffset_fract, xlog,
                    auto_xaxis,  xmin,        xmax,          xstep,         xlabel,        ylog,
                    auto_yaxis,  ymin,        ymax,          ystep,         ylabel,        color};
  GRGraph g;
  g.who = "xygraph_scale";
  GRsetup(g, p);
  *ubot = g.xd.xbot;
  *utop = g.xd.xtop;
  *vbot = g.yd.xbot;
  *vtop = g.yd.xtop;
  *axis_xmin = g.xd.xlb / g.xd.xmult;
  *axis_xmax = g.xd.xub / g.xd.xmult;
  *axis_xstep = g.xd.xquant / g.xd.xmult;
  *axis_ymin = g.yd.xlb / g.yd.xmult;
  *axis_ymax = g.yd.xub / g.yd.xmult;
  *axis_ystep = g.yd.xquant / g.yd.xmult;
  return 0;
}
