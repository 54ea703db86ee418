// The region/scatter window of the region-plot driver: axes, grid regions or
// boundaries, scatter plot with its error rate, legend, the plug-in's
// internals; the class lookup, data reading and the coordinate mapping.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "errors.h"
#include "files.h"
#include "get_subs.h"
#include "main_subs.h"
#include "norm_subs.h"
#include "plot_bound.h"
#include "plot_struct.h"
#include "text_input.h"
#include "xdrawkit.h"

namespace {

// Every function below reads its options from A and keeps the window geometry, scratch input
// vectors and painted colour runs in S, so these shared structs carry state from one call to the
// next.
PLOT_BOUND_ARGS &A = plot_args;
PLOT_STRUCT &S = plot_state;

// Plot units are 16-bit on the link; far-off data maps to far-off units
// instead of overflowing the conversion.
int plot_units(float v) {
  // The negated test also sends NaN to the low end, and 1e9 fits in a 32-bit int, so neither cast
  // can overflow; for example v = 3e10 yields 1000000000 and v = 12.7 yields 12.
  constexpr float kFar = 1e9f;
  if (!(v > -kFar)) return -static_cast<int>(kFar);
  if (v > kFar) return static_cast<int>(kFar);
  return static_cast<int>(v);
}

// The class of the grid point (x, y) of the plotted inputs; x wins when both
// are the same input.
int grid_class(float x, float y) {
  // Only the two plotted entries are written; every other entry of slice_inputs keeps the value it
  // already holds, which fixes the unplotted inputs of the slice.
  S.slice_inputs[static_cast<size_t>(A.bound_dim_2)] = y;
  S.slice_inputs[static_cast<size_t>(A.bound_dim_1)] = x;
  return find_plot_class(S.slice_inputs.data());
}

}  // namespace

// ---------------------------------------------------------------- mapping

int x2u(float raw_x) {
  // A linear map sending bound_xmin to ubot and bound_xmin + xwidth to ubot + uwidth; with ubot
  // 100, uwidth 800, bound_xmin 0 and xwidth 10, raw_x 2.5 gives 100 + 2.5 * 800 / 10 = 300. It
  // needs plot_scale to have set the widths; an xwidth of 0 gives an infinite or NaN value that
  // plot_units clamps.
  return plot_units(static_cast<float>(S.ubot) +
                    (raw_x - A.bound_xmin) * static_cast<float>(S.uwidth) / S.xwidth);
}
// The same map for y, from bound_ymin at vbot over ywidth data units to vwidth window units.
int y2v(float raw_y) {
  return plot_units(static_cast<float>(S.vbot) +
                    (raw_y - A.bound_ymin) * static_cast<float>(S.vwidth) / S.ywidth);
}
// Lengths skip the offset, so they suit sizes rather than positions: with uwidth 800 and xwidth
// 10, a length of 0.5 becomes 40 units.
int xlength2u(float raw_x) { return plot_units(static_cast<float>(S.uwidth) * raw_x / S.xwidth); }
int ylength2v(float raw_y) { return plot_units(static_cast<float>(S.vwidth) * raw_y / S.ywidth); }

// ---------------------------------------------------------------- ellipses

namespace {

constexpr int kEllipseSegments = 100;
// The step is one hundredth of about a full turn, so point kEllipseSegments lands back on point 0
// and the last segment closes the curve.
const float kEllipseStep = static_cast<float>(6.283192 / kEllipseSegments);

// Draws the closed curve of points point(k), k = 0..kEllipseSegments.
template <typename Point>
void draw_curve(Point point) {
  int u, v;
  // One move to the first point and kEllipseSegments line segments after it, so kEllipseSegments +
  // 1 points are evaluated; the flush pushes the finished curve out at once.
  point(0, &u, &v);
  uvmove(u, v);
  for (int k = 1; k <= kEllipseSegments; k++) {
    point(k, &u, &v);
    uvcont(u, v);
  }
  gflush();
}

}  // namespace

void draw_ellipse(float scale, int ucenter, int vcenter, int uwidth, int vwidth) {
  // The widths are divided by scale, so a zero scale returns without drawing instead of dividing
  // by zero; uwidth 60 with scale 2 gives a u semi-axis of 30.
  if (scale == 0.0f) return;
  const int ru = plot_units(static_cast<float>(uwidth) / scale);
  const int rv = plot_units(static_cast<float>(vwidth) / scale);
  // Axis-aligned: point k lies at angle k * kEllipseStep, at (ucenter + ru cos, vcenter + rv sin).
  draw_curve([&](int k, int *u, int *v) {
    const float angle = static_cast<float>(k) * kEllipseStep;
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    *u = plot_units(static_cast<float>(ucenter) + static_cast<float>(ru) * c);
    *v = plot_units(static_cast<float>(vcenter) + static_cast<float>(rv) * s);
  });
}

void draw_angle_ellipse(float scale, int ucenter, int vcenter, int uwidth, int vwidth,
                        float theta) {
  // Unlike draw_ellipse, the widths are multiplied by scale here, so no zero check is made; uwidth
  // 60 with scale 2 gives a semi-axis of 120.
  const int ru = plot_units(static_cast<float>(uwidth) * scale);
  const int rv = plot_units(static_cast<float>(vwidth) * scale);
  // The sine and cosine of theta are taken once outside the loop; each point (a, b) of the upright
  // ellipse is then turned to (a*ct + b*st, b*ct − a*st), so theta 0 gives an upright curve.
  const float ct = static_cast<float>(std::cos(static_cast<double>(theta)));
  const float st = static_cast<float>(std::sin(static_cast<double>(theta)));
  draw_curve([&](int k, int *u, int *v) {
    const float angle = static_cast<float>(k) * kEllipseStep;
    const float a =
        static_cast<float>(ru) * static_cast<float>(std::cos(static_cast<double>(angle)));
    const float b =
        static_cast<float>(rv) * static_cast<float>(std::sin(static_cast<double>(angle)));
    *u = plot_units(static_cast<float>(ucenter) + a * ct + b * st);
    *v = plot_units(static_cast<float>(vcenter) - a * st + b * ct);
  });
}

void get_ellipse_rotation(float a, float b, float c, float *px, float *py, float *ptheta) {
  // When a == b == −c the function returns a circle of radius a at angle 0 without the eigenvalue
  // steps below.
  if (a == b && b == -c) {
    *px = *py = a;
    *ptheta = 0.0f;
    return;
  }
  // m is half the trace and d the determinant of the symmetric matrix [[a, c], [c, b]], whose
  // eigenvalues are m ± sqrt(m² − d); for a 4, b 2, c 0: m 3, d 8, root 1, so l1 4 and l2 2,
  // giving px 0.5, py about 0.707 and theta atan2(0, 0) = 0.
  const float m = (a + b) / 2.0f;
  const float d = a * b - c * c;
  if (m * m < d) warning("bad covariance matrix in get_ellipse_rotation\n");
  // fabs keeps the root real when the warning above has fired, so the function still returns
  // values.
  const float root = static_cast<float>(std::sqrt(std::fabs(static_cast<double>(m * m - d))));
  float l1 = m + root;
  float l2 = m - root;
  // Negative eigenvalues are replaced by their magnitudes and zeros by 1 below, so each reciprocal
  // square root returned stays finite.
  if (l1 < 0.0f || l2 < 0.0f) {
    warning("negative axis length produced by get_ellipse_rotation\n");
    l1 = std::fabs(l1);
    l2 = std::fabs(l2);
  }
  if (l1 == 0.0f) {
    warning("0 axis length produced by get_ellipse_rotation\n");
    l1 = 1.0f;
  }
  if (l2 == 0.0f) {
    warning("0 axis length produced by get_ellipse_rotation\n");
    l2 = 1.0f;
  }
  *ptheta = static_cast<float>(std::atan2(static_cast<double>(c), static_cast<double>(l1 - a)));
  *px = static_cast<float>(std::sqrt(1.0 / static_cast<double>(l1)));
  *py = static_cast<float>(std::sqrt(1.0 / static_cast<double>(l2)));
}

// ---------------------------------------------------------------- data and classes

int find_class(float *inputs) {
  int c;
  // With normalization on, the plot coordinates go to the classifier as they are; the else branch
  // builds the classifier's input from raw plot coordinates.
  if (!A.no_norm) {
    c = classify(inputs);
  } else {
    // Plot space is raw input space: normalize and select a copy.
    const int nraw = A.plot_n_inputs;
    std::vector<float> &copy = S.inputs_copy;
    std::vector<float> &selected = S.inputs_copy2;
    // Entries at or past plot_n_inputs are zeroed on each call, so values left by an earlier call
    // do not carry over.
    for (size_t i = 0; i < copy.size(); i++)
      copy[i] = static_cast<int>(i) < nraw ? inputs[i] : 0.0f;
    // norm_apply works in place on the copy, so the caller's inputs are not changed by it.
    if (S.norm_temp != 0) norm_apply(copy.data());
    const int *features = S.features_temp;
    // Three ways to pick the classifier inputs: all nraw raw inputs when ninputs_temp is 0, the
    // feature list when one is given and its first entry is nonzero, otherwise the first
    // ninputs_temp entries.
    if (S.ninputs_temp == 0) {
      for (int i = 0; i < nraw; i++)
        selected[static_cast<size_t>(i)] = copy[static_cast<size_t>(i)];
    } else if (features != nullptr && features[0] != 0) {
      // A raw input beyond the copy is one the plot never sets: 0.
      for (int i = 0; i < S.ninputs_temp; i++) {
        // features[i + 1] names the raw input used as selected input i; for features {2, 3, 0} and
        // ninputs_temp 2, selected becomes {copy[3], copy[0]}.
        const size_t raw = static_cast<size_t>(features[i + 1]);
        selected[static_cast<size_t>(i)] = raw < copy.size() ? copy[raw] : 0.0f;
      }
    } else {
      for (int i = 0; i < S.ninputs_temp; i++)
        selected[static_cast<size_t>(i)] = copy[static_cast<size_t>(i)];
    }
    c = classify(selected.data());
  }
  // Every negative result collapses to −1 so callers test a single value.
  return c < 0 ? -1 : c;
}

int find_plot_class(float *inputs) {
  const int c = find_class(inputs);
  // Maps −1 to plot_n_outputs, one past the last class, so the value can index per-class tables
  // such as colours; with 3 outputs a rejected point becomes class 3.
  return c < 0 ? A.plot_n_outputs : c;
}

FILE *plot_open_data(const char *purpose) {
  return text_input_open(A.scatter_data_fullname, purpose);
}

int plot_read_pattern(FILE *data_file) {
  // Fills S.inputs with the next pattern and returns its class; a negative return ends the reading
  // loops of calc_bound_autoscale and plot_scatter.
  return get_class_line(data_file, A.scatter_data_fullname, S.inputs.data(), A.plot_n_inputs,
                        S.normalization, S.nn_features, S.ninputs);
}

bool plot_relevant(const float *inputs, int skip_1, int skip_2) {
  // With -all every pattern counts as on the slice.
  if (A.show_all) return true;
  // other_vars[0] holds the count of values given; inputs without a given value, or past
  // PLOT_LIST_SLOTS − 1, are compared against 0.
  const int given = static_cast<int>(A.other_vars[0]);
  for (int i = 0; i < S.ninputs; i++) {
    if (i == skip_1 || i == skip_2) continue;
    const float v = i < given && i < PLOT_LIST_SLOTS - 1 ? A.other_vars[i + 1] : 0.0f;
    // Each unplotted input must lie within distance_limit of its value; with distance_limit 0.5
    // and a value 1.0, an input of 1.6 drops the pattern while 1.4 keeps it.
    if (inputs[i] < v - A.distance_limit || inputs[i] > v + A.distance_limit) return false;
  }
  return true;
}

void plot_warn_left_out(const PLOT_LEFT_OUT &left, const float *one_input_y) {
  if (left.sliced > 0)
    warning("plot_bound: %d of %d patterns lie off the slice and are not drawn (an unplotted input "
            "farther than -distance %g from its -other_vars value); -all draws them all",
            left.sliced, left.read, static_cast<double>(A.distance_limit));
  if (left.outside < 1) return;
  // A one-input plot puts every point at y = x_mid, so when that height falls outside the y axis
  // the longer message explains all the misses; with no such height, vbot passes the test and the
  // short message is used.
  const int v = one_input_y != nullptr ? y2v(*one_input_y) : S.vbot;
  if (v < S.vbot || v > S.vtop)
    warning("plot_bound: %d of %d patterns lie outside the axes and are not drawn: a one-input "
            "plot puts them at y = %g, the middle of the x axis, outside the y axis from %g to %g "
            "(-ymin, -ymax)",
            left.outside, left.read, static_cast<double>(*one_input_y),
            static_cast<double>(A.bound_ymin), static_cast<double>(A.bound_ymax));
  else
    warning("plot_bound: %d of %d patterns lie outside the axes and are not drawn", left.outside,
            left.read);
}

void calc_bound_autoscale(FILE *data_file, int two_d) {
  // The first pattern seeds both ends of each limit and later ones only widen them; with no
  // pattern at all the limits keep their earlier values, and a one-input plot leaves the y limits
  // at 0 to 0.
  bool first = true;
  // Reads to the end of the file; the caller opens the file anew for each later pass.
  while (plot_read_pattern(data_file) >= 0) {
    const float x = S.inputs[static_cast<size_t>(A.bound_dim_1)];
    const float y = two_d ? S.inputs[static_cast<size_t>(A.bound_dim_2)] : 0.0f;
    if (first) {
      S.xlimits[0] = S.xlimits[1] = x;
      S.ylimits[0] = S.ylimits[1] = y;
      first = false;
      continue;
    }
    if (x < S.xlimits[0]) S.xlimits[0] = x;
    if (x > S.xlimits[1]) S.xlimits[1] = x;
    if (y < S.ylimits[0]) S.ylimits[0] = y;
    if (y > S.ylimits[1]) S.ylimits[1] = y;
  }
}

// ---------------------------------------------------------------- graph calls

void plot_scale(const float *xdata, const float *ydata, int npoints, int grid_type, float height,
                float yoffset, int auto_x, int auto_y) {
  // The limits serve as two data points when autoscaling; the call writes the window corners into
  // S and may rewrite the axis ranges and steps in A.
  xygraph_scale(xdata, ydata, npoints, 0, "", 0, 10, 1, grid_type, "", 0, 0.0f, 0.0f, height, 1.0f,
                0.1f, yoffset, 0, auto_x, A.bound_xmin, A.bound_xmax, A.bound_xstep, "xlabel", 0,
                auto_y, A.bound_ymin, A.bound_ymax, A.bound_ystep, "ylabel", "black", &S.ubot,
                &S.vbot, &S.utop, &S.vtop, &A.bound_xmin, &A.bound_xmax, &A.bound_xstep,
                &A.bound_ymin, &A.bound_ymax, &A.bound_ystep);
  // Every mapping function divides by these widths, so they must be recomputed after any change to
  // the axis ranges, as here.
  S.uwidth = S.utop - S.ubot;
  S.vwidth = S.vtop - S.vbot;
  S.xwidth = A.bound_xmax - A.bound_xmin;
  S.ywidth = A.bound_ymax - A.bound_ymin;
}

void plot_graph(const float *xdata, const float *ydata, int npoints, int grid_type,
                const char *label, float height, float yoffset, const char *xlabel,
                const char *ylabel, const char *color) {
  // Both auto flags are 0, so this draws with the ranges plot_scale settled.
  xygraph(xdata, ydata, npoints, 0, "", 0, 10, 1, grid_type, label, 0, 0.0f, 0.0f, height, 1.0f,
          0.1f, yoffset, 0, 0, A.bound_xmin, A.bound_xmax, A.bound_xstep, xlabel, 0, 0,
          A.bound_ymin, A.bound_ymax, A.bound_ystep, ylabel, color);
}

void plot_frame(const char *label, float height, float yoffset, const char *xlabel,
                const char *ylabel, const PLOT_LEAVE_OUT &off) {
  // Draws only the frame from the stored limits, with each tick, tick label and axis label
  // switched by the leave-out flags.
  xygraph_advanced(S.xlimits, S.ylimits, 0, 0, "", 0, 10, 1, 1, label, 0, 0.0f, 0.0f, height, 1.0f,
                   0.1f, yoffset, 0, 0, A.bound_xmin, A.bound_xmax, A.bound_xstep, xlabel, 0, 0,
                   A.bound_ymin, A.bound_ymax, A.bound_ystep, ylabel, "black", off.xbot_ticks,
                   off.xtop_ticks, off.x_labels, off.yleft_ticks, off.yright_ticks, off.y_labels,
                   off.xbot_label, off.xtop_label, off.ybot_label, off.ytop_label);
}

void plot_set_heading(const char *error_filename, bool with_model, bool with_data) {
  // Model file, two spaces, data file; either part is left out when its flag is off, and the
  // separator appears only when both are present.
  S.plot_heading.clear();
  if (with_model) {
    S.plot_heading += error_filename;
    if (with_data) S.plot_heading += "  ";
  }
  if (with_data) S.plot_heading += A.scatter_data_fullname;
}

void plot_set_labels(int two_d) {
  char text[32];
  // The x label is "X" and the input number, then the named inputs in parentheses when labels
  // exist: dimensions 0 and 3 give "X0 (a vs b)" in a two-input plot; without labels it is "X0 ".
  std::snprintf(text, sizeof text, "X%d", A.bound_dim_1);
  std::string x(text);
  if (S.plot_input_labels != nullptr) {
    x.append(" (");
    x.append(get_input_label(A.bound_dim_1, S.plot_input_labels, S.nn_features, S.normalization));
    if (two_d) {
      x.append(" vs ");
      x.append(get_input_label(A.bound_dim_2, S.plot_input_labels, S.nn_features, S.normalization));
    }
    x.append(")");
  } else {
    x.append(" ");
  }
  S.xlabel.swap(x);
  // The y label stays short: "X3 " for a second input 3, "Y" for a one-input plot; text[32] is
  // ample for either.
  if (two_d)
    std::snprintf(text, sizeof text, "X%d ", A.bound_dim_2);
  else
    std::snprintf(text, sizeof text, "Y");
  S.ylabel.assign(text);
}

void plot_error_block(float error_rate, float stddev) {
  gcolor("black");
  uvprintf(S.legend_x, S.vbot + 60, 1, "Percent");
  uvprintf(S.legend_x, S.vbot + 30, 1, " Error");
  uvprintf(S.legend_x, S.vbot, 1, "%6.2f", static_cast<double>(100.0f * error_rate));
  uvprintf(S.legend_x, S.vbot - 30, 1, "+/-%4.1f", static_cast<double>(100.0f * stddev));
}

// ---------------------------------------------------------------- the window

void plot_boundary_in_window(const char *error_filename, int two_d, const char *print_filename,
                             const char *plot_label) {
  const float height = 1.0f, yoffset = 0.0f;
  // With -no_graphics the drawing is still recorded and saved, but no viewer window opens.
  ginit(A.no_graphics ? "no graphics" : "-geometry 510x490 -title decision_plot");
  ghardcopy(1);
  gwtitle("Decision Region/Scatter Plot");

  // Each pass over the data opens the file anew and closes it after, since every pass reads to its
  // end.
  if (A.mac_flag && A.scatter_plot) {
    const char *purpose = "for read of scatter data for macintosh files";
    FILE *fp = plot_open_data(purpose);
    mac_scatter(fp);
    nn_fclose(fp, A.scatter_data_fullname, purpose);
  }
  // Autoscaling must read the data before plot_scale, which turns the limits into axis ranges.
  if (A.bound_autoscale) {
    const char *purpose = "for read of train or test data for autoscale";
    FILE *fp = plot_open_data(purpose);
    calc_bound_autoscale(fp, two_d);
    nn_fclose(fp, A.scatter_data_fullname, purpose);
  }
  // With autoscale the two limits go in as two points; without it no points are passed and the
  // ranges in A are used as given.
  plot_scale(S.xlimits, S.ylimits, A.bound_autoscale ? 2 : 0, 2, height, yoffset, A.bound_autoscale,
             A.bound_autoscale);
  plot_legend(two_d);
  plot_set_heading(error_filename, A.region_plot || A.internals_plot, A.scatter_plot);

  gcolor("black");
  plot_set_labels(two_d);
  uvprintf(512, S.vbot / 5, 2, "%s", plot_label);

  // Regions are painted before the axes and scatter marks so those are drawn over the colour
  // blocks.
  if (A.region_plot) plot_bound();
  plot_graph(S.xlimits, S.ylimits, 0, 1, S.plot_heading.c_str(), height, yoffset, S.xlabel.c_str(),
             S.ylabel.c_str(), "black");

  if (A.scatter_plot) {
    const char *purpose = "for read of train or test data for scatter plot";
    FILE *fp = plot_open_data(purpose);
    float stddev = 0.0f;
    const float e = plot_scatter(fp, A.scatter_n_patterns, &stddev);
    // The error block is shown only when a model classified the points and no cluster algorithm is
    // in use.
    if (!S.cluster_algorithm && (A.region_plot || A.internals_plot)) plot_error_block(e, stddev);
    nn_fclose(fp, A.scatter_data_fullname, purpose);
  }
  // The internals overlay is drawn only in normalized mode, last, over everything else.
  if (A.internals_plot && !A.no_norm)
    over_plot(two_d, A.internals_scale, A.internals_level, S.plot_labels, A.bound_dim_1,
              A.bound_dim_2, A.bound_xmax, A.bound_xmin, A.bound_ymax, A.bound_ymin, S.ubot, S.utop,
              S.vbot, S.vtop);
  gsave(print_filename, 0);
  gexit(0);
}

void plot_bound(void) {
  // Splits the axis ranges into an n by n grid; each cell is classified at its lower right corner,
  // the x and y reached after the steps below.
  const int n = A.bound_npoints;
  const float del_x = S.xwidth / static_cast<float>(n);
  const float del_y = S.ywidth / static_cast<float>(n);
  const bool color = A.show_color != 0;
  FILE *dots = nullptr, *wire = nullptr;
  const char *dots_purpose = "for writing Macintosh decision region dots";
  const char *wire_purpose = "for writing Macintosh 3D wireframe discrim function data";
  if (A.mac_flag) dots = nn_replace_open(A.macdots_fname, dots_purpose);
  if (A.mac_wireframe_flag) wire = nn_replace_open(A.macwireframe_fname, wire_purpose);
  // class_save holds a class per column carried from the row above, so boundaries are found across
  // rows as well as along them.
  std::vector<int> class_save(static_cast<size_t>(n), 0);
  S.painted.clear();
  // Paints a run of the current row and keeps it for plot_contrast_color.
  auto paint = [&](int c, int u1, int v1, int u2, int v2) {
    const char *color = plot_class_color(c);
    uvblock(color, u1, v1, u2, v2);
    S.painted.back().runs.push_back({u1, u2, color});
  };

  if (!color) {
    // In monochrome the top edge seeds class_save, so the first row also compares against a row
    // above.
    float x = A.bound_xmin;
    for (int c = 0; c < n; c++) {
      x += del_x;
      class_save[static_cast<size_t>(c)] = grid_class(x, A.bound_ymax);
    }
  }
  float y = A.bound_ymax;
  for (int r = 0; r < n; r++) {
    y -= del_y;
    // Rows are pushed top down, which keeps their v2 values in the order plot_contrast_color's
    // binary search relies on.
    if (color) S.painted.push_back({y2v(y), y2v(y + del_y), {}});
    // old starts as the class at the left edge, so the first run has a class before column 0.
    int old = grid_class(A.bound_xmin, y);
    float old_x = A.bound_xmin;
    float x = A.bound_xmin;
    for (int c = 0; c < n; c++) {
      x += del_x;
      const size_t left = static_cast<size_t>(c > 0 ? c - 1 : 0);
      const int cur = grid_class(x, y);
      // One discriminant value per cell and one row per line; a negative mac_wireframe_output
      // writes the output of the cell's own class.
      if (wire != nullptr)
        std::fprintf(wire, "%.3f ",
                     static_cast<double>(
                         plot_output(A.mac_wireframe_output < 0 ? cur : A.mac_wireframe_output)));
      // A cell that matches the class to its left and the classes stored for its own and the left
      // column lies inside a region and is skipped; any other cell is on a boundary, so in
      // monochrome only boundary cells get a black block, tracing the borders.
      if (cur == old && cur == class_save[static_cast<size_t>(c)] && cur == class_save[left])
        continue;
      // Writes the centre of each boundary cell, half a step back from the sampled corner.
      if (dots != nullptr)
        std::fprintf(dots, "%.3f %.3f\n",
                     static_cast<double>(static_cast<float>(static_cast<double>(x) - 0.5 * del_x)),
                     static_cast<double>(static_cast<float>(static_cast<double>(y) - 0.5 * del_y)));
      if (color) {
        // A class change closes the run of the old class at the left edge of this cell and starts
        // a new run there, so each run is one uvblock instead of one per cell.
        if (cur != old) {
          paint(old, x2u(old_x), y2v(y + del_y), x2u(x - del_x), y2v(y));
          old_x = x - del_x;
        }
      } else {
        uvblock("black", x2u(x - del_x), y2v(y + del_y), x2u(x), y2v(y));
      }
      old = cur;
      class_save[static_cast<size_t>(c)] = cur;
    }
    // The last run of the row reaches the row's right edge.
    if (color) paint(old, x2u(old_x), y2v(y + del_y), x2u(x), y2v(y));
    if (wire != nullptr) {
      std::fprintf(wire, "\n");
      // Checks each row's writes, so a write failure is reported during the sweep.
      nn_fwrite_check(wire, A.macwireframe_fname, wire_purpose);
    }
    if (dots != nullptr) nn_fwrite_check(dots, A.macdots_fname, dots_purpose);
  }
  if (dots != nullptr) nn_replace_close(dots, A.macdots_fname, dots_purpose);
  if (wire != nullptr) nn_replace_close(wire, A.macwireframe_fname, wire_purpose);
}

const char *plot_contrast_color(int u, int v) {
  // Rows run from the top down and runs from the left, each painted over the
  // ones before: the last row that reaches down to v, and in it the last run
  // that starts at or left of u, is what shows at (u, v).
  const auto &rows = S.painted;
  const auto row = std::partition_point(rows.begin(), rows.end(),
                                        [&](const PLOT_STRUCT::PaintedRow &r) { return r.v2 >= v; });
  // row − 1 is the lowest row whose top is at or above v; if its bottom is above v, v lies in no
  // painted row.
  if (row == rows.begin() || (row - 1)->v1 > v) return nullptr;
  const auto &runs = (row - 1)->runs;
  const auto run = std::partition_point(
      runs.begin(), runs.end(), [&](const PLOT_STRUCT::PaintedRun &r) { return r.u1 <= u; });
  // Likewise run − 1 is the rightmost run starting at or left of u; if it ends before u, nothing
  // painted shows there.
  if (run == runs.begin() || (run - 1)->u2 < u) return nullptr;
  // Only colours that hide marks get the contrast ink; any other colour gives nullptr.
  return plot_hides_marks((run - 1)->color) ? plot_contrast_ink : nullptr;
}

float plot_scatter(FILE *data_file, int n_patterns, float *stddev) {
  // A one-input plot draws its points at this height, the middle of the x range.
  const float x_mid = (A.bound_xmin + A.bound_xmax) / 2.0f;
  const int radius = 6;
  const bool map = A.plot_map != 0;
  const bool classified = A.region_plot || A.internals_plot;
  // Changes the shared option itself, so colour stays off for any later reader of A.show_color.
  if (map) A.show_color = 0;
  int errors = 0, trials = 0;
  PLOT_LEFT_OUT left;
  // At least one slot, so data() is usable even with zero outputs.
  std::vector<float> desired_outputs(static_cast<size_t>(std::max(A.plot_n_outputs, 1)));
  *stddev = 0.0f;

  // Stops at n_patterns or at the end of the data, whichever comes first.
  for (int i = 0; i < n_patterns; i++) {
    int desired = 0;
    bool missed = false;
    if (map) {
      if (get_map_line(data_file, A.scatter_data_fullname, S.inputs.data(), desired_outputs.data(),
                       A.plot_n_inputs, S.ninputs, A.plot_n_outputs, S.normalization,
                       S.nn_features) < 0)
        break;
    } else {
      gcolor("black");
      desired = plot_read_pattern(data_file);
      if (desired < 0) break;
      // Errors are counted before the slice and axis tests, so the rate covers every pattern read,
      // drawn or not.
      if (classified) {
        trials++;
        missed = find_class(S.inputs.data()) != desired;
        if (missed) errors++;
      }
    }
    left.read++;
    const float *in = S.inputs.data();
    if (!plot_relevant(in, A.bound_dim_1, A.bound_dim_2)) {
      left.sliced++;
      continue;
    }
    const int u = x2u(in[A.bound_dim_1]);
    const int v = A.bound_dim_1 == A.bound_dim_2 ? y2v(x_mid) : y2v(in[A.bound_dim_2]);
    // Points outside the axes are counted and skipped rather than drawn over the frame.
    if (u < S.ubot || u > S.utop || v < S.vbot || v > S.vtop) {
      left.outside++;
      continue;
    }
    uvmove(u, v);
    if (A.show_color) {
      gcolor(A.show_misses && missed ? "gray" : plot_class_color(desired));
      gsymbol(6, radius);
      gcolor("background");
      gsymbol(0, radius);
    } else if (map) {
      if (A.show_misses)
        uvpoint(u, v);
      else
        gsymbol(0, radius);
    } else if (A.show_misses && !missed) {
      uvpoint(u, v);
    } else if (A.internals_level > 1) {
      plot_class_mark(desired);
    } else {
      // Symbols cycle over 12 shapes: class 13 uses shape 1.
      gsymbol(desired % 12, radius);
    }
  }
  plot_warn_left_out(left, A.bound_dim_1 == A.bound_dim_2 ? &x_mid : nullptr);
  // Map data and runs without classified trials return 0 with stddev 0.
  if (map || trials < 1) return 0.0f;
  // The binomial standard error of the rate: 10 errors in 200 trials give e 0.05 and stddev
  // sqrt(0.95 * 0.05 / 200), about 0.0154.
  const float e = static_cast<float>(errors) / static_cast<float>(trials);
  *stddev = static_cast<float>(
      std::sqrt(static_cast<double>((1.0f - e) * e / static_cast<float>(trials))));
  return e;
}
