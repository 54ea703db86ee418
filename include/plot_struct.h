// State of the region-plot driver shared by its own sources (start-up, the
// region/scatter window and the profile/histogram window). Plug-ins use
// plot_bound.h instead.
#ifndef TESSALY_PLOT_STRUCT_H
#define TESSALY_PLOT_STRUCT_H

#include <cstdio>
#include <string>
#include <vector>

#include "plot_bound_args.h"
#include "plot_colors.h"

// Plot units of one character of a label in the plot programs' own window
// (1023 units over 510 pixels) in the viewer's font, 7 pixels a character:
// the widest a label is drawn.
constexpr int PLOT_LIVE_CHAR_UNITS = 14;

// What start-up builds and the windows share.
struct PLOT_STRUCT {
  // From the description file; NULL without one.
  char **plot_labels = nullptr;        // counted output labels
  char **plot_input_labels = nullptr;  // counted input labels

  // The model (or, without one, the options' counts).
  bool model_read = false;
  int ninputs = 0;   // inputs classify takes; plot_n_inputs with -no_norm
  int noutputs = 0;  // entries of outputs
  int total_trials = 0;
  int normalization = 0;            // kind applied while reading data; 0 with -no_norm
  int *nn_features = nullptr;       // counted list applied while reading data
  const float *outputs = nullptr;   // the plug-in's outputs, or zeros, or NULL
  std::vector<float> no_outputs;    // the zeros of a run without a model
  std::vector<int> empty_features;  // {0}: the list of a run without one

  // The model's own when -no_norm reads raw data (the class lookup applies them).
  int norm_temp = 0;
  int *features_temp = nullptr;
  int ninputs_temp = 0;

  // Work vectors, all work_size floats (zero-filled): one data pattern, the
  // point being classified and the class lookup's scratch.
  int work_size = 1;
  std::vector<float> inputs, slice_inputs, inputs_copy, inputs_copy2;

  // 1 when classify returns clusters (set_is_cluster).
  int cluster_algorithm = 0;
  // The model kind the plug-in reads and the program's name, for refusing
  // another program's model file (set_model_kind); kind 0 checks nothing.
  int model_kind = 0;
  const char *program = "";

  // The centres a cluster model's profile strip shows, which the legend
  // lists under "Centres"; empty otherwise. The strip draws centres in the
  // colours after the strip_color_shift classes' (plot_centre_color), so
  // that no centre looks like a class of the curves or the histogram's bars.
  std::vector<int> legend_centres;
  int strip_color_shift = 0;

  // The cells a colour region plot painted, row by row from the top, each
  // row's runs from the left, as drawn (plot_contrast_color).
  struct PaintedRun {
    int u1, u2;         // plot units, u1 <= u2
    const char *color;  // a colour of the table
  };
  struct PaintedRow {
    int v1, v2;  // plot units, v1 <= v2
    std::vector<PaintedRun> runs;
  };
  std::vector<PaintedRow> painted;

  // Frame in plot units and data extents of the current graph.
  int ubot = 0, vbot = 0, utop = 0, vtop = 0, uwidth = 0, vwidth = 0;
  float xwidth = 0.0f, ywidth = 0.0f;
  int legend_x = 0, legend_y = 0;
  float xlimits[2] = {0.0f, 0.0f};  // data extent along the x input (minimum, maximum)
  float ylimits[2] = {0.0f, 0.0f};  // along the y input
  std::string plot_heading, xlabel, ylabel;
  int vbot_whole = 0, vtop_whole = 0;  // whole frame of the profile window
};

// The driver's options and state (defined with the start-up).
extern PLOT_BOUND_ARGS plot_args;
extern PLOT_STRUCT plot_state;

// Output c of the last classification; 0 for a model without outputs or c
// outside 0..noutputs-1. Every read of the outputs goes through it.
float plot_output(int c);

// Class of a point of plot space through classify (normalized and
// feature-selected first with -no_norm); -1 when unclassified.
int find_class(float *inputs);

// The same with the unclassified mapped to the unknown class plot_n_outputs.
int find_plot_class(float *inputs);

// The count of a counted string list (0 for NULL).
int plot_label_count(char **labels);

// Opens the data file (-fdata) for reading with purpose. Every reading of it
// (scatter, histogram, autoscale, the scatter export) opens it here: a pipe
// or a FIFO is read once and kept (text_input_open), so that each of them,
// and the export's second pass, sees the same patterns as from a regular
// file. Fatal when it cannot be opened.
FILE *plot_open_data(const char *purpose);

// Reads the next data pattern into plot_state.inputs with the data's raw
// count and the current normalization and feature list; the class, or -1 at
// the end of the file.
int plot_read_pattern(FILE *data_file);

// Whether a pattern lies within distance_limit of other_vars on every model
// input other than the skipped ones (always with -all).
bool plot_relevant(const float *inputs, int skip_1, int skip_2);

// Colour of class c: "gray" for the unknown class (c negative, or
// plot_n_outputs unless classify gives clusters), else a colour of
// plot_class_colors.
const char *plot_class_color(int c);

// Colour of centre c in a cluster model's profile strip and its legend:
// the colours the strip_color_shift classes leave free, in turn, or, when
// they leave none, plot_neutral_color (the strip then numbers its centres).
// "gray" for c negative.
const char *plot_centre_color(int c);

// Whether the profile strip draws its centres in plot_neutral_color, framed
// and numbered, as the classes leave no colour free.
bool plot_centres_numbered(void);

// The mark of class c where classes are drawn as text: the letters A to Z,
// then a to z, then "#" and the class number ("#52"), a form neither a
// letter nor a centre's number takes; printable for every class.
std::string plot_class_mark_text(int c);


// Draws that mark centred on the current point.
void plot_class_mark(int c);

// Patterns a scatter or histogram read and did not draw, by reason.
struct PLOT_LEFT_OUT {
  int read = 0;     // patterns read
  int sliced = 0;   // left out by the slice test of plot_relevant
  int outside = 0;  // relevant, but outside the axes
};

// Warns with the count and the total of each kind of pattern left out
// (nothing when none was). one_input_y, given for the scatter plot of a
// one-input plot, is the height at which it puts its patterns: outside the
// y axis, it is why they lie outside the axes.
void plot_warn_left_out(const PLOT_LEFT_OUT &left, const float *one_input_y);

// Parts of a frame xygraph_advanced leaves out (non-zero: left out).
struct PLOT_LEAVE_OUT {
  int xbot_ticks = 0, xtop_ticks = 0, x_labels = 0;
  int yleft_ticks = 0, yright_ticks = 0, y_labels = 0;
  int xbot_label = 0, xtop_label = 0, ybot_label = 0, ytop_label = 0;
};

// The graph calls of both windows: frames of the given height and y offset
// (width 1, x offset 0.1) over the driver's axes. plot_scale runs the axis
// computation and makes the frame corners, extents and chosen limits and
// steps the driver's; plot_graph draws with fixed axes (xygraph);
// plot_frame draws an empty frame with parts left out (xygraph_advanced).
void plot_scale(const float *xdata, const float *ydata, int npoints, int grid_type, float height,
                float yoffset, int auto_x, int auto_y);
void plot_graph(const float *xdata, const float *ydata, int npoints, int grid_type,
                const char *label, float height, float yoffset, const char *xlabel,
                const char *ylabel, const char *color);
void plot_frame(const char *label, float height, float yoffset, const char *xlabel,
                const char *ylabel, const PLOT_LEAVE_OUT &off);

// The region/scatter window (two_d 1) and its parts.
void plot_boundary_in_window(const char *error_filename, int two_d, const char *print_filename,
                             const char *plot_label);
void plot_bound(void);
float plot_scatter(FILE *data_file, int n_patterns, float *stddev);
void plot_legend(int two_d);
void calc_bound_autoscale(FILE *data_file, int two_d);
// Heading from the model name (with_model) and the data file (with_data).
void plot_set_heading(const char *error_filename, bool with_model, bool with_data);
// Axis titles: "X<first input>", with its input label (and, with two_d,
// " vs " and the second one's) in brackets when the description names the
// inputs; the y title "X<second input> " with two_d, else "Y".
void plot_set_labels(int two_d);
// "Percent", " Error", the rate and its deviation at the legend's x.
void plot_error_block(float error_rate, float stddev);

// The profile/histogram window (two_d 0) and its parts.
void plot_profile_in_window(const char *error_filename, int two_d, const char *print_filename,
                            const char *plot_label);
void plot_profile(void);
float plot_histogram(FILE *data_file, int n_patterns, float *stddev);
void mac_scatter(FILE *data_file);

#endif
