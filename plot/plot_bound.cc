// Region-plot driver start-up: options, description, priors, the model
// through the plug-in, work vectors and the choice of window.
#include "plot_bound.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "main_subs.h"
#include "model_kind.h"
#include "norm_subs.h"
#include "path_build.h"
#include "plot_struct.h"
#include "read_place.h"
#include "xdrawkit.h"

PLOT_BOUND_ARGS plot_args;
PLOT_STRUCT plot_state;

namespace {

const char rcsid[] = "plot_bound";

const char kNoPriorsTail[] = "will not adjust prior probabilities of classes";

// Counts from the command line size vectors, tables and the grid, and are
// checked before anything is allocated from them: a negative one would
// index below zero, a huge one would not fit in memory or time. The grid's
// cell count (npoints squared) stays well within an int.
constexpr int kMostInputs = 1000000;
constexpr int kMostClasses = 65536;
constexpr int kMostGridPoints = 4096;

void check_counts() {
  // A grid of no points would sample nothing: no regions, a strip of one
  // class, an empty histogram.
  const struct {
    const char *flag;
    int value;
    int least;
    int most;
  } counts[] = {{"-ninputs", plot_args.plot_n_inputs, 0, kMostInputs},
                {"-noutputs", plot_args.plot_n_outputs, 0, kMostClasses},
                {"-npoints", plot_args.bound_npoints, 1, kMostGridPoints}};
  for (const auto &c : counts) {
    if (c.value < c.least) {
      if (c.least == 0) fatal_error("plot_bound: %s is %d, must not be negative", c.flag, c.value);
      fatal_error("plot_bound: %s is %d, must be %d to %d", c.flag, c.value, c.least, c.most);
    }
    if (c.value > c.most)
      fatal_error("plot_bound: %s is %d, must be at most %d", c.flag, c.value, c.most);
  }
}

void read_description() {
  if (plot_args.scatter_desc_fullname[0] == '\0') return;
  DEFAULTS_FILE_STRUCT df{};
  read_defaults_file(plot_args.scatter_desc_fullname, &df);
  plot_state.plot_labels = df.output_labels;
  plot_state.plot_input_labels = df.input_labels;
  plot_args.plot_n_inputs = df.ninputs;
  plot_args.plot_n_outputs = df.noutputs;
  deallocate_ivector(df.input_types);
  deallocate_vector(df.input_type_values);
  deallocate_ivector(df.categories);
}

void fix_priors() {
  float *list = plot_args.plot_priors_list;
  const int nclasses = plot_args.plot_n_outputs;
  if (plot_args.plot_uniform_priors) {
    if (nclasses > PLOT_PRIORS_LENGTH)
      fatal_error("plot_bound: uniform priors for %d classes, at most %d are supported", nclasses,
                  PLOT_PRIORS_LENGTH);
    list[0] = static_cast<float>(nclasses);
    for (int i = 1; i <= nclasses; i++) list[i] = static_cast<float>(1.0 / nclasses);
  }
  if (!plot_args.plot_adjust_priors) return;
  if (list[0] != static_cast<float>(nclasses)) {
    warning("plot_bound: priors_list length is %.0f, should be %d=\n%s",
            static_cast<double>(list[0]), nclasses, kNoPriorsTail);
    plot_args.plot_adjust_priors = 0;
    return;
  }
  if (plot_args.plot_uniform_priors) return;
  double sum = 0.0;
  for (int i = 1; i <= nclasses; i++) sum += list[i];
  if (!(sum > 0.0)) {
    warning("plot_bound: priors_list sums to %g, should be above 0=\n%s", sum, kNoPriorsTail);
    plot_args.plot_adjust_priors = 0;
    return;
  }
  for (int i = 1; i <= nclasses; i++) list[i] = static_cast<float>(list[i] / sum);
}

// The normalization's input count, 0 when none is in force.
int normalization_inputs(int kind) {
  if (kind != SIMPLE && kind != PCA && kind != LDA) return 0;
  return *static_cast<const int *>(norm_param("ninputs"));
}

// A description that does not fit the model would name its classes and
// inputs wrongly: with fewer classes a real class takes the colour of the
// unclassified points and drops out of the legend.
void check_model_against_description(const std::string &path, int model_raw_inputs) {
  const char *desc = plot_args.scatter_desc_fullname;
  if (desc[0] == '\0') return;
  model_kind_check_fit(path.c_str(), model_raw_inputs, plot_state.noutputs, desc,
                       plot_args.plot_n_inputs, plot_args.plot_n_outputs, 1);
}

void read_plugin_model() {
  const std::string path = path_build(plot_args.plot_exp_path, plot_args.plot_error_fname);
  FILE *fp = nn_fopen(path.c_str(), "r", "for read of parameter file");
  read_place_enter(fp, path.c_str());
  const int r = norm_read_paramfile(fp, &plot_state.normalization);
  if (r < 0)
    fatal_error("plot_bound: read error %d %s %s", r, "on normalization parameter file",
                path.c_str());
  model_kind_check_norm_limits(path.c_str());
  const int model_raw_inputs = *static_cast<const int *>(norm_param("ninputs"));
  if (plot_state.model_kind != 0)
    model_kind_check(fp, path.c_str(), plot_state.model_kind, plot_state.program, "plots");
  // The plug-in gets priors for as many classes as the model may have: the
  // user's list, 0 beyond it.
  read_model(fp, &plot_state.total_trials, &plot_state.ninputs, &plot_state.noutputs,
             &plot_state.nn_features, plot_args.plot_adjust_priors, &plot_args.plot_priors_list[1]);
  read_place_leave();
  nn_fclose(fp, path.c_str(), "for read of weight structure information");
  // Nothing is sized by the model's counts before these checks: the
  // plug-in sizes its outputs when they are asked for below.
  model_kind_check_limits(path.c_str(), plot_state.ninputs, plot_state.noutputs);
  check_model_against_description(path, model_raw_inputs);
  if (plot_args.plot_n_outputs != plot_state.noutputs && plot_args.plot_adjust_priors)
    warning(
        "given number of classes is different from that in parameter file\n"
        " priors adjustment may be affected");
  plot_state.outputs = get_outputs();
  plot_state.model_read = true;
}

// Runs without a model plot the data as it is read.
void no_model() {
  plot_state.ninputs = plot_args.plot_n_inputs;
  plot_state.noutputs = plot_args.plot_n_outputs;
  plot_state.no_outputs.assign(static_cast<size_t>(std::max(plot_args.plot_n_outputs, 1)), 0.0f);
  plot_state.outputs = plot_state.no_outputs.data();
  plot_state.empty_features.assign(1, 0);
  plot_state.nn_features = plot_state.empty_features.data();
  plot_state.normalization = 0;
}

// Whether the plots asked for are region plots (a region, scatter or
// internals plot), drawn in a region window; else profile plots.
bool region_plots() {
  return plot_args.region_plot || plot_args.scatter_plot || plot_args.internals_plot;
}

// Whether the window that will run reads the data file.
bool reads_data() {
  if (region_plots())
    return plot_args.scatter_plot || plot_args.bound_autoscale;
  if (plot_args.profile_plot || plot_args.histogram_plot)
    return plot_args.histogram_plot || plot_args.bound_autoscale;
  return false;
}

// Checks what the plug-in reported and sizes the work vectors so that the
// model's inputs, the data's and the normalization's lie inside. A feature
// index beyond them is checked against the data when data is read; without
// data it names a raw input the plot never sets, which the class lookup reads
// as 0, so a corrupt index cannot make the vectors huge.
void size_work_vectors() {
  const int *features = plot_state.nn_features;
  const int count = features != nullptr ? features[0] : 0;
  const int norm_inputs = normalization_inputs(plot_state.normalization);
  long long needed = 0;  // raw inputs the model reads (an index may be the largest int)
  if (plot_state.model_read) {
    if (plot_state.ninputs < 0 || plot_state.noutputs < 0)
      fatal_error("plot_bound: model has %d inputs and %d classes", plot_state.ninputs,
                  plot_state.noutputs);
    if (count != 0 && count != plot_state.ninputs)
      fatal_error("plot_bound: feature list has %d entries, model has %d inputs", count,
                  plot_state.ninputs);
    for (int i = 1; i <= count; i++) {
      if (features[i] < 0)
        fatal_error("plot_bound: feature %d of the model is negative (%d)", i - 1, features[i]);
      needed = std::max(needed, features[i] + 1LL);
    }
    if (count == 0) needed = plot_state.ninputs;
    needed = std::max(needed, static_cast<long long>(norm_inputs));
    if (reads_data() && plot_args.plot_n_inputs < needed)
      fatal_error("plot_bound: data has %d inputs, model needs %lld\n%s", plot_args.plot_n_inputs,
                  needed, "(the data's input count comes from -fdesc or -ninputs)");
  }
  plot_state.work_size = std::max({plot_args.plot_n_inputs, plot_state.ninputs, norm_inputs, 1});
  const size_t n = static_cast<size_t>(plot_state.work_size);
  plot_state.inputs.assign(n, 0.0f);
  plot_state.slice_inputs.assign(n, 0.0f);
  plot_state.inputs_copy.assign(n, 0.0f);
  plot_state.inputs_copy2.assign(n, 0.0f);
  if (static_cast<int>(plot_args.other_vars[0]) == plot_args.plot_n_inputs)
    for (int i = 0; i < plot_args.plot_n_inputs; i++)
      plot_state.slice_inputs[static_cast<size_t>(i)] = plot_args.other_vars[i + 1];
}

// With -no_norm the data is read raw and plotted in raw input space; the
// class lookup applies the model's normalization and features itself.
void raw_plot_space() {
  if (!plot_args.no_norm) return;
  plot_state.norm_temp = plot_state.normalization;
  plot_state.normalization = 0;
  plot_state.features_temp = plot_state.nn_features;
  plot_state.empty_features.assign(1, 0);
  plot_state.nn_features = plot_state.empty_features.data();
  plot_state.ninputs_temp = plot_state.ninputs;
  plot_state.ninputs = plot_args.plot_n_inputs;
}

void clamp_dimension(int *dim) {
  if (*dim >= plot_state.ninputs) *dim = plot_state.ninputs - 1;
  if (*dim < 0) *dim = 0;
}

std::string plot_path(const char *fname) {
  const std::string path = path_build(plot_args.plot_exp_path, fname);
  if (path.empty())
    fatal_error("plot_bound: plot file path from %s and %s is too long", plot_args.plot_exp_path,
                fname);
  return path;
}

// The files the run writes, checked before it reads the model or the data:
// the plot file and the text exports its plots write.
void check_outputs() {
  const bool two_d = region_plots();
  gsave_check(plot_path(two_d ? plot_args.bound_plot_fname : plot_args.profile_plot_fname).c_str());
  const auto check = [](bool written, const char *name, const char *purpose) {
    if (written) nn_output_check(name, purpose, 0);
  };
  if (two_d) {
    check(plot_args.mac_flag && plot_args.scatter_plot, plot_args.macscatter_fname,
          "for writing Macintosh scatter plot data");
    check(plot_args.mac_flag && plot_args.region_plot, plot_args.macdots_fname,
          "for writing Macintosh decision region dots");
    check(plot_args.mac_wireframe_flag && plot_args.region_plot, plot_args.macwireframe_fname,
          "for writing Macintosh 3D wireframe discrim function data");
  } else {
    check(plot_args.mac_flag && plot_args.profile_plot, plot_args.maclines_fname,
          "for writing Macintosh profile plots");
    check(plot_args.mac_flag && plot_args.histogram_plot, plot_args.machisto_fname,
          "for writing Macintosh histogram plot");
  }
}

void run_window() {
  if (region_plots()) {
    const std::string path = plot_path(plot_args.bound_plot_fname);
    plot_boundary_in_window(plot_args.plot_error_fname, 1, path.c_str(),
                            plot_args.bound_plot_label);
  } else if (plot_args.profile_plot || plot_args.histogram_plot) {
    const std::string path = plot_path(plot_args.profile_plot_fname);
    plot_args.bound_ymin = plot_args.profile_ymin;
    plot_args.bound_ymax = plot_args.profile_ymax;
    plot_args.bound_ystep = plot_args.profile_ystep;
    plot_profile_in_window(plot_args.plot_error_fname, 0, path.c_str(),
                           plot_args.profile_plot_label);
  }
}

}  // namespace

void set_is_cluster(void) { plot_state.cluster_algorithm = 1; }

void set_model_kind(int kind, const char *program) {
  plot_state.model_kind = kind;
  plot_state.program = program != nullptr ? program : "";
}

float plot_output(int c) {
  if (plot_state.outputs == nullptr || c < 0 || c >= plot_state.noutputs) return 0.0f;
  return plot_state.outputs[c];
}

int plot_label_count(char **labels) {
  return labels != nullptr && labels[0] != nullptr ? std::atoi(labels[0]) : 0;
}

int plot_bound_main(int argc, char **argv) {
  init_nnsubs(argc, argv, rcsid);
  argc = get_extra_plot_args(argc, argv);
  ARG bound_argtab_rows[BOUND_TAB_SIZE];
  bound_argtab(&plot_args, bound_argtab_rows);
  const char *default_model = plot_args.plot_error_fname;
  nnargs_options_only(argc, argv, bound_argtab_rows, BOUND_TAB_SIZE);
  check_counts();
  // The parser points the name into argv when -fparam is given.
  const bool model_named = plot_args.plot_error_fname != default_model;

  read_description();
  if (plot_state.cluster_algorithm) plot_args.show_color = 0;
  fix_priors();
  // A run without a plot kind would end without a word and without a plot.
  if (!plot_args.region_plot && !plot_args.scatter_plot && !plot_args.internals_plot &&
      !plot_args.profile_plot && !plot_args.histogram_plot)
    fatal_error("plot_bound: no plot asked; %s",
                "give -region, -scatter or -internals (a region plot), or -profile or "
                "-histogram (a profile plot)");
  check_outputs();

  // A scatter or histogram of a named model plots the model's inputs, as
  // its region and profile plots do.
  if (plot_args.region_plot || plot_args.profile_plot || plot_args.internals_plot ||
      (model_named && (plot_args.scatter_plot || plot_args.histogram_plot)))
    read_plugin_model();
  else
    no_model();
  size_work_vectors();
  raw_plot_space();
  clamp_dimension(&plot_args.bound_dim_1);
  clamp_dimension(&plot_args.bound_dim_2);

  run_window();

  for (char **labels : {plot_state.plot_labels, plot_state.plot_input_labels})
    if (labels != nullptr) deallocate_string_vector(labels, plot_label_count(labels) + 1);
  exit_nnsubs();
  return 0;
}
