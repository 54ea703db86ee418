// The profile/histogram window of the region-plot driver (a view along the
// first plotted input) and the text exports of profiles, histograms and
// scatter data.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "errors.h"
#include "files.h"
#include "main_subs.h"
#include "plot_bound.h"
#include "plot_struct.h"
#include "xdrawkit.h"

namespace {

PLOT_BOUND_ARGS &A = plot_args;
PLOT_STRUCT &S = plot_state;

void widen(float *extent, float v) {
  if (v < extent[0]) extent[0] = v;
  if (v > extent[1]) extent[1] = v;
}

// A desired class the per-class tables have no column for.
bool bad_class(int desired, int line) {
  if (desired >= 0 && desired < A.plot_n_outputs) return false;
  warning("plot_bound: %s %d of file %s %s %d", "desired class in line", line,
          A.scatter_data_fullname,
          "is greater than specified number of outputs =", A.plot_n_outputs);
  return true;
}

// Error rate and its standard deviation over trials.
float error_rate(int errors, int trials, float *stddev) {
  if (trials < 1) {
    *stddev = 0.0f;
    return 0.0f;
  }
  const float e = static_cast<float>(errors) / static_cast<float>(trials);
  *stddev = static_cast<float>(
      std::sqrt(static_cast<double>((1.0f - e) * e / static_cast<float>(trials))));
  return e;
}

// The colour of class (or cluster) c in the profile's strip.
const char *strip_color(int c) {
  return S.cluster_algorithm ? plot_centre_color(c) : plot_class_color(c);
}

// One run of the profile's strip: plot units from u1 to u2, and the class
// (cluster number) it shows, -1 where unclassified.
struct StripRun {
  int u1, u2;
  int found;
};

// Marks off the strip's runs of centres drawn in the neutral colour and
// writes each centre's number (as the overlay numbers it) on its run, where
// the run is as wide as the number at the widest a label is drawn. The
// runs are marked off in black from the strip's foot up to the frame line
// 11 units above the strip, so that a number as tall as the plot programs'
// window draws it sits between lines, not across one.
void number_strip(const std::vector<StripRun> &runs, int top, int bottom) {
  const int roof = top + 11;
  uvline(runs.front().u1, bottom, runs.back().u2, bottom);
  for (const StripRun &run : runs) {
    if (&run != &runs.front()) uvline(run.u1, bottom, run.u1, roof);
    if (run.found < 0) continue;
    const std::string number = std::to_string(run.found + 1);
    if (run.u2 - run.u1 < static_cast<int>(number.size()) * PLOT_LIVE_CHAR_UNITS) continue;
    // Centring puts a text of an even number of characters 7 units left of
    // the point it is centred on, and its foot 4 units below.
    const int u = (run.u1 + run.u2) / 2 + (number.size() % 2 == 0 ? 7 : 0);
    uvprintf(u, bottom + 5, 2, "%s", number.c_str());
  }
}

// The classes (cluster numbers) of the profile's samples along the first
// plotted input: npoints + 1 from xmin, del_x apart (accumulated), -1 where
// unclassified. The plug-in's outputs are read after each one's lookup.
template <typename Sampled>
void sample_profile(float del_x, Sampled sampled) {
  float x = A.bound_xmin;
  for (int s = 0; s <= A.bound_npoints; s++) {
    S.slice_inputs[static_cast<size_t>(A.bound_dim_1)] = x;
    sampled(s, x, find_class(S.slice_inputs.data()));
    x += del_x;
  }
}

// The histogram's counts by interval and desired class, kept for the
// (interval, class) pairs the data fills only, so that memory follows the
// patterns read and not intervals times classes.
struct HistogramCell {
  int interval, desired;
  int correct;    // correctly classified patterns, counted upwards
  int incorrect;  // misclassified patterns, counted downwards (0 or less)
};

// One cell per counted pattern, then merged: sorted by interval and class,
// one cell per pair.
void merge_cells(std::vector<HistogramCell> *cells) {
  std::sort(cells->begin(), cells->end(), [](const HistogramCell &a, const HistogramCell &b) {
    return a.interval != b.interval ? a.interval < b.interval : a.desired < b.desired;
  });
  size_t kept = 0;
  for (const HistogramCell &c : *cells) {
    if (kept > 0 && (*cells)[kept - 1].interval == c.interval &&
        (*cells)[kept - 1].desired == c.desired) {
      (*cells)[kept - 1].correct += c.correct;
      (*cells)[kept - 1].incorrect += c.incorrect;
    } else {
      (*cells)[kept++] = c;
    }
  }
  cells->resize(kept);
}

// One line per interval: its number, then every class's count, 0 for the
// classes it has no cell for.
void write_histogram_rows(FILE *fp, const std::vector<HistogramCell> &cells, int nintervals,
                          int HistogramCell::*count) {
  size_t at = 0;
  for (int i = 0; i < nintervals; i++) {
    std::fprintf(fp, "%d ", i);
    for (int c = 0; c < A.plot_n_outputs; c++) {
      if (at < cells.size() && cells[at].interval == i && cells[at].desired == c)
        std::fprintf(fp, "%d  ", cells[at++].*count);
      else
        std::fputs("0  ", fp);
    }
    std::fprintf(fp, "\n");
  }
}

void write_histogram_export(const std::vector<HistogramCell> &cells, int nintervals) {
  const char *purpose = "for writing Macintosh histogram plot";
  FILE *fp = nn_replace_open(A.machisto_fname, purpose);
  write_histogram_rows(fp, cells, nintervals, &HistogramCell::correct);
  if (A.profile_plot) {
    std::fprintf(fp, "\n");
    write_histogram_rows(fp, cells, nintervals, &HistogramCell::incorrect);
  }
  nn_replace_close(fp, A.machisto_fname, purpose);
}

}  // namespace

void plot_profile_in_window(const char *error_filename, int two_d, const char *print_filename,
                            const char *plot_label) {
  ginit(A.no_graphics ? "no graphics" : "-geometry 510x490 -title profile_plot");
  ghardcopy(1);
  gwtitle(A.profile_plot && A.histogram_plot ? "Profile/Histogram Plot"
          : A.profile_plot                   ? "Profile Plot"
                                             : "Histogram Plot");
  if (A.bound_autoscale) {
    const char *purpose = "for read of train or test data for autoscale";
    FILE *fp = plot_open_data(purpose);
    calc_bound_autoscale(fp, two_d);
    nn_fclose(fp, A.scatter_data_fullname, purpose);
  }
  plot_scale(S.xlimits, S.ylimits, A.bound_autoscale ? 2 : 0, 2, 1.0f, 0.0f, A.bound_autoscale, 0);
  S.vbot_whole = S.vbot;
  S.vtop_whole = S.vtop;
  // A cluster model's strip shows centres in colours, which the legend
  // keys; the curves (and the histogram's bars) show classes in theirs: the
  // centres take the colours after the classes', or, when the classes take
  // them all, one colour of no class with their numbers.
  if (S.cluster_algorithm && A.profile_plot) {
    S.strip_color_shift = A.plot_n_outputs;
    std::set<int> centres;
    sample_profile(S.xwidth / static_cast<float>(A.bound_npoints), [&](int, float, int found) {
      if (found >= 0) centres.insert(found);
    });
    S.legend_centres.assign(centres.begin(), centres.end());
  }
  plot_legend(two_d);
  plot_set_heading(error_filename, A.profile_plot, A.histogram_plot);

  gcolor("black");
  plot_set_labels(two_d);
  uvprintf(512, S.vbot / 5, 2, "%s", plot_label);

  if (A.profile_plot) plot_profile();
  if (A.histogram_plot) {
    const char *purpose = "for histogram data";
    FILE *fp = plot_open_data(purpose);
    float stddev = 0.0f;
    const float e = plot_histogram(fp, A.scatter_n_patterns, &stddev);
    if (!S.cluster_algorithm && A.profile_plot) plot_error_block(e, stddev);
    nn_fclose(fp, A.scatter_data_fullname, purpose);
  }
  gsave(print_filename, 0);
  gexit(0);
}

void plot_profile(void) {
  const int n = A.bound_npoints;
  const int nclasses = A.plot_n_outputs;
  const float del_x = S.xwidth / static_cast<float>(n);
  const size_t nsamples = static_cast<size_t>(n) + 1;
  // Only the classes the model gives outputs for have curves of their own;
  // every other class's output is 0 at every sample, and they share one.
  const int nmodel = S.outputs != nullptr ? std::clamp(S.noutputs, 0, nclasses) : 0;
  std::vector<float> graph_x(nsamples);
  std::vector<std::vector<float>> graph_y(static_cast<size_t>(nmodel), std::vector<float>(nsamples));
  const std::vector<float> zeros(nsamples);
  std::vector<float> graph_sum(nsamples);
  auto curve = [&](int c) -> const std::vector<float> & {
    return c < nmodel ? graph_y[static_cast<size_t>(c)] : zeros;
  };
  std::vector<int> graph_class(nsamples);
  const char *lines_purpose = "for writing Macintosh profile plots";
  FILE *lines = A.mac_flag ? nn_replace_open(A.maclines_fname, lines_purpose) : nullptr;
  std::string zero_columns;  // the export's columns of the classes without outputs
  for (int c = nmodel; c < nclasses; c++) zero_columns += " 0.000";

  float extent[2] = {0.0f, 0.0f};
  sample_profile(del_x, [&](int i, float x, int found) {
    const size_t s = static_cast<size_t>(i);
    graph_class[s] = found;
    graph_x[s] = x;
    float sum = 0.0f;
    for (int c = 0; c < nmodel; c++) {
      const float o = plot_output(c);
      graph_y[static_cast<size_t>(c)][s] = o;
      sum += o;
      widen(extent, o);
    }
    // The outputs of 0 add nothing but the sign of a zero sum.
    if (nmodel < nclasses) sum += 0.0f;
    graph_sum[s] = sum;
    widen(extent, sum);
    if (lines != nullptr) {
      std::fprintf(lines, "%.3f", static_cast<double>(x));
      for (int c = 0; c < nmodel; c++)
        std::fprintf(lines, " %.3f", static_cast<double>(graph_y[static_cast<size_t>(c)][s]));
      std::fputs(zero_columns.c_str(), lines);
      std::fprintf(lines, "\n");
    }
  });
  if (lines != nullptr) nn_replace_close(lines, A.maclines_fname, lines_purpose);

  const float height = A.histogram_plot ? 0.5f : 0.95f;
  const float yoffset = A.histogram_plot ? 0.5f : 0.05f;
  plot_scale(S.xlimits, extent, A.bound_autoscale ? 2 : 0, 2, height, yoffset, 0,
             A.bound_autoscale);
  PLOT_LEAVE_OUT profile_off;
  profile_off.xbot_ticks = 1;
  profile_off.x_labels = 1;
  plot_frame(S.plot_heading.c_str(), height, yoffset, "", S.ylabel.c_str(), profile_off);
  const int count = static_cast<int>(nsamples);
  plot_graph(graph_x.data(), graph_sum.data(), count, 0, "", height, yoffset, "", "", "black");
  for (int c = 0; c < nclasses; c++)
    plot_graph(graph_x.data(), curve(c).data(), count, 0, "", height, yoffset, "", "",
               plot_class_color(c));

  int top;
  if (A.histogram_plot) {
    top = S.vbot - 11;
  } else {
    plot_scale(S.xlimits, S.ylimits, 0, 0, 0.05f, 0.0f, 0, 0);
    PLOT_LEAVE_OUT strip_off;
    strip_off.xtop_ticks = 1;
    strip_off.yleft_ticks = 1;
    strip_off.yright_ticks = 1;
    strip_off.y_labels = 1;
    plot_frame("", 0.05f, 0.0f, S.xlabel.c_str(), "", strip_off);
    top = S.vtop - 11;
  }
  const int bottom = top - 11;
  float start = A.bound_xmin;
  std::vector<StripRun> runs;
  for (int s = 1; s <= n; s++) {
    const int prev = graph_class[static_cast<size_t>(s) - 1];
    if (graph_class[static_cast<size_t>(s)] == prev) continue;
    const float boundary = A.bound_xmin + (static_cast<float>(s) - 0.5f) * del_x;
    uvblock(strip_color(prev), x2u(start), top, x2u(boundary), bottom);
    runs.push_back({x2u(start), x2u(boundary), prev});
    start = boundary;
    gcolor("gray");
    const int u = x2u(boundary);
    uvline(u, S.vbot_whole, u, S.vtop_whole);
  }
  uvblock(strip_color(graph_class[static_cast<size_t>(n)]), x2u(start), top, S.utop, bottom);
  runs.push_back({x2u(start), S.utop, graph_class[static_cast<size_t>(n)]});
  gcolor("black");
  if (S.cluster_algorithm && plot_centres_numbered()) number_strip(runs, top, bottom);
}

float plot_histogram(FILE *data_file, int n_patterns, float *stddev) {
  const int n = std::max(A.bound_npoints, 0);
  const float del_x = S.xwidth / static_cast<float>(A.bound_npoints);
  std::vector<int> correct_class(static_cast<size_t>(n)), incorrect_class(static_cast<size_t>(n));
  std::vector<HistogramCell> cells;

  // A cluster model's numbers are centres, not classes: nothing to compare
  // with the desired class, so every pattern counts as correct.
  const bool classified = A.profile_plot && !S.cluster_algorithm;
  int errors = 0, trials = 0;
  PLOT_LEFT_OUT left;
  for (int i = 0; i < n_patterns; i++) {
    const int desired = plot_read_pattern(data_file);
    if (desired < 0) break;
    left.read++;
    const float *in = S.inputs.data();
    const bool relevant = plot_relevant(in, A.bound_dim_1, A.bound_dim_1);
    if (!relevant) left.sliced++;
    int class_ = desired;
    if (classified) {
      trials++;
      class_ = find_class(S.inputs.data());
      if (class_ != desired) errors++;
    }
    if (!relevant) continue;
    const float x = in[A.bound_dim_1];
    if (!(x >= A.bound_xmin && x <= A.bound_xmax)) {
      left.outside++;
      continue;
    }
    // Compared before the conversion: an empty x axis gives no interval.
    // The axis's end belongs to the last interval.
    const float position = (x - A.bound_xmin) / del_x;
    if (n < 1 || !(position >= 0.0f) || !std::isfinite(position)) continue;
    const int interval = position >= static_cast<float>(n) ? n - 1 : static_cast<int>(position);
    if (bad_class(desired, i + 1)) continue;
    const size_t at = static_cast<size_t>(interval);
    if (class_ == desired) {
      correct_class[at]++;
      cells.push_back({interval, desired, 1, 0});
    } else {
      incorrect_class[at]++;
      cells.push_back({interval, desired, 0, -1});
    }
  }
  merge_cells(&cells);
  float extent[2] = {0.0f, 0.0f};
  if (n > 0) {
    extent[1] = static_cast<float>(*std::max_element(correct_class.begin(), correct_class.end()));
    extent[0] =
        -static_cast<float>(*std::max_element(incorrect_class.begin(), incorrect_class.end()));
  }
  if (A.mac_flag) write_histogram_export(cells, n);

  const float height = A.profile_plot ? 0.5f : 1.0f;
  plot_scale(S.xlimits, extent, 2, 2, height, 0.0f, 0, 1);
  const int v0 = y2v(0.0f);
  uvline(S.ubot, v0, S.utop, v0);
  // Each interval's classes in order: the correct counts stacked upwards,
  // then the misclassified ones downwards.
  for (size_t first = 0, end = 0; first < cells.size(); first = end) {
    const int i = cells[first].interval;
    for (end = first; end < cells.size() && cells[end].interval == i;) end++;
    const int u1 = x2u(A.bound_xmin + static_cast<float>(i) * del_x);
    const int u2 = x2u(A.bound_xmin + static_cast<float>(i + 1) * del_x);
    for (int HistogramCell::*count : {&HistogramCell::correct, &HistogramCell::incorrect}) {
      int base = 0;
      for (size_t k = first; k < end; k++) {
        const int m = cells[k].*count;
        if (m == 0) continue;
        uvblock(plot_class_color(cells[k].desired), u1, y2v(static_cast<float>(base)), u2,
                y2v(static_cast<float>(base + m)));
        base += m;
      }
    }
  }
  PLOT_LEAVE_OUT off;
  if (A.profile_plot) {
    off.xtop_ticks = 1;
    off.ytop_label = 1;
  }
  plot_frame(A.profile_plot ? "" : S.plot_heading.c_str(), height, 0.0f, S.xlabel.c_str(),
             S.ylabel.c_str(), off);
  plot_warn_left_out(left, nullptr);
  return error_rate(errors, trials, stddev);
}

void mac_scatter(FILE *data_file) {
  const int nclasses = A.plot_n_outputs;
  if (nclasses < 1) fatal_error("plot_bound: number of output classes is 0");
  const char *purpose = "for writing Macintosh scatter plot data";
  FILE *fp = nn_replace_open(A.macscatter_fname, purpose);

  // The first two model inputs of every pattern, by desired class.
  struct Pattern {
    std::vector<float> x, y;
  };
  std::vector<Pattern> patterns(static_cast<size_t>(nclasses));
  const int stored = S.ninputs > 0 ? S.ninputs : A.plot_n_inputs;
  // Two passes over the same patterns: counts first, then the values, each
  // warning about the classes it skips.
  std::vector<size_t> counts(static_cast<size_t>(nclasses));
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < A.scatter_n_patterns; i++) {
      const int desired = plot_read_pattern(data_file);
      if (desired < 0) break;
      if (bad_class(desired, i + 1)) continue;
      const size_t d = static_cast<size_t>(desired);
      if (pass == 0) {
        counts[d]++;
        continue;
      }
      patterns[d].x.push_back(S.inputs[0]);
      patterns[d].y.push_back(stored >= 2 ? S.inputs[1] : 0.0f);
    }
    if (pass > 0) break;
    std::rewind(data_file);
    for (size_t c = 0; c < counts.size(); c++) {
      patterns[c].x.reserve(counts[c]);
      patterns[c].y.reserve(counts[c]);
    }
  }
  size_t rows = 0;
  for (const Pattern &p : patterns) rows = std::max(rows, p.x.size());

  const int nlabels = plot_label_count(S.plot_labels);
  for (int c = 0; c < nclasses && c < nlabels; c++)
    std::fprintf(fp, "%s\t%s\t", S.plot_labels[c + 1], S.plot_labels[c + 1]);
  std::fprintf(fp, "\n");
  for (size_t r = 0; r < rows; r++) {
    for (const Pattern &p : patterns) {
      if (r < p.x.size())
        std::fprintf(fp, "%.3f\t%.3f\t", static_cast<double>(p.x[r]), static_cast<double>(p.y[r]));
      else
        std::fprintf(fp, " \t \t");
    }
    std::fprintf(fp, "\n");
  }
  nn_replace_close(fp, A.macscatter_fname, purpose);
}
