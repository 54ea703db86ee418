// The region-plot driver's option table: its variables with their defaults
// and the 50 rows the driver parses after the plug-in's own options.
#ifndef TESSALY_PLOT_BOUND_ARGS_H
#define TESSALY_PLOT_BOUND_ARGS_H

#include "nnargs.h"

// Slots of the list options, element 0 (the count) included.
constexpr int PLOT_LIST_SLOTS = 256;

// The driver's options. The driver owns one; the parser writes it through
// the rows of bound_argtab.
struct PLOT_BOUND_ARGS {
  int bound_autoscale = 0;                                // -autoscale: axes from the data
  const char *plot_exp_path = "./";                       // -pathexp: model and plot files
  const char *plot_error_fname = "mlp.param";             // -fparam: model file
  const char *bound_plot_fname = "region.plot";           // -fregion
  int mac_flag = 0;                                       // -mac: text exports
  int mac_wireframe_flag = 0;                             // -mac_wireframe
  int mac_wireframe_output = -1;                          // -1: the point's class, else that output
  const char *macdots_fname = "boundary_dots.mac";        // -fmacdots
  const char *macscatter_fname = "scatter.mac";           // -fmacscatter
  const char *maclines_fname = "profile_lines.mac";       // -fmaclines
  const char *machisto_fname = "histogram.mac";           // -fmachisto
  const char *macwireframe_fname = "wireframe.mac";       // -fmacwireframe
  const char *profile_plot_fname = "profile.plot";        // -fprofile
  float bound_xmin = -3.0f, bound_xmax = 3.0f;            // -xmin, -xmax
  float bound_ymin = -3.0f, bound_ymax = 3.0f;            // -ymin, -ymax
  float bound_xstep = 1.0f, bound_ystep = 1.0f;           // -xstep, -ystep
  float profile_ymin = 0.0f, profile_ymax = 1.5f;         // -pymin, -pymax
  float profile_ystep = 0.25f;                            // -pystep
  int plot_n_inputs = 0;                                  // -ninputs: raw inputs of the data, 0..1000000
  int plot_n_outputs = 0;                                 // -noutputs: classes, 0..65536
  const char *bound_plot_label = "Decision Region Plot";  // -tregion
  const char *profile_plot_label = "Profile Plot";        // -tprofile
  int bound_dim_1 = 0;                                    // -first_dim: x input
  int bound_dim_2 = 1;                                    // -second_dim: y input
  float other_vars[PLOT_LIST_SLOTS] = {};                 // -other_vars, counted: unplotted inputs
  int scatter_n_patterns = 0;                             // -npatterns
  int bound_npoints = 50;                                 // -npoints: grid cells per axis, 1..4096
  int region_plot = 0;                                    // -region
  int scatter_plot = 0;                                   // -scatter
  int internals_plot = 0;                                 // -internals
  float internals_scale = 1.0f;                           // -internals_scale
  int internals_level = 1;                                // -internals_level
  int profile_plot = 0;                                   // -profile
  int histogram_plot = 0;                                 // -histogram
  int show_color = 0;                                     // -color
  int show_misses = 0;                                    // -misses
  int show_all = 0;                                       // -all
  float distance_limit = 0.5f;                            // -distance
  const char *scatter_data_fullname = "";                 // -fdata
  const char *scatter_desc_fullname = "";                 // -fdesc
  int plot_map = 0;                                       // -map
  int plot_adjust_priors = 0;                             // -adjust_priors
  int plot_uniform_priors = 0;                            // -uniform_priors
  float plot_priors_list[PLOT_LIST_SLOTS] = {};           // -priors_list, counted
  int no_graphics = 0;                                    // -no_graphics
  int no_norm = 0;                                        // -no_norm
};

// Rows in the driver's table.
constexpr int BOUND_TAB_SIZE = 50;

// Fills tab[0..BOUND_TAB_SIZE-1] with the rows bound to the fields of *args.
// No row has a range (the driver checks the counts after parsing); the two
// lists take 255 values. Cannot fail.
inline void bound_argtab(PLOT_BOUND_ARGS *args, ARG *tab) {
  PLOT_BOUND_ARGS &a = *args;
  const ARG rows[BOUND_TAB_SIZE] = {
      {"autoscale", ARG_FLAG, &a.bound_autoscale,
       "0 - supplied axes limits; 1 - autoscale both axes", 0, 0},
      {"pathexp", ARG_STRING, &a.plot_exp_path, "path to experiment files", 0, 0},
      {"fparam", ARG_STRING, &a.plot_error_fname, "name of parameter file", 0, 0},
      {"fregion", ARG_STRING, &a.bound_plot_fname, "name of region plot file", 0, 0},
      {"mac", ARG_FLAG, &a.mac_flag, "create data files for Macintosh plotting", 0, 0},
      {"mac_wireframe", ARG_FLAG, &a.mac_wireframe_flag,
       "create data file for 3D discrim function wireframe plots", 0, 0},
      {"mac_wireframe_output", ARG_INT, &a.mac_wireframe_output,
       "-1=max output, 0 to noutputs-1=only that output for 3D discrim function wireframe plots", 0,
       0},
      {"fmacdots", ARG_STRING, &a.macdots_fname, "Macintosh boundary dots data file name", 0, 0},
      {"fmacscatter", ARG_STRING, &a.macscatter_fname, "Macintosh scatter plot data file name", 0,
       0},
      {"fmaclines", ARG_STRING, &a.maclines_fname, "Macintosh profile plot data file name", 0, 0},
      {"fmachisto", ARG_STRING, &a.machisto_fname, "Macintosh histogram plot data file name", 0, 0},
      {"fmacwireframe", ARG_STRING, &a.macwireframe_fname,
       "Macintosh 3D wireframe discrim function data file name", 0, 0},
      {"fprofile", ARG_STRING, &a.profile_plot_fname, "name of profile plot file", 0, 0},
      {"xmin", ARG_FLOAT, &a.bound_xmin, "lower x axis limit", 0, 0},
      {"xmax", ARG_FLOAT, &a.bound_xmax, "upper x axis limit", 0, 0},
      {"ymin", ARG_FLOAT, &a.bound_ymin, "lower y axis limit", 0, 0},
      {"ymax", ARG_FLOAT, &a.bound_ymax, "upper y axis limit", 0, 0},
      {"xstep", ARG_FLOAT, &a.bound_xstep, "step for x axis", 0, 0},
      {"ystep", ARG_FLOAT, &a.bound_ystep, "step for y axis", 0, 0},
      {"pymin", ARG_FLOAT, &a.profile_ymin, "lower y axis limit for profile", 0, 0},
      {"pymax", ARG_FLOAT, &a.profile_ymax, "upper y axis limit for profile", 0, 0},
      {"pystep", ARG_FLOAT, &a.profile_ystep, "y axis step for profile", 0, 0},
      {"ninputs", ARG_INT, &a.plot_n_inputs, "number of dimensions to use in data", 0, 0},
      {"noutputs", ARG_INT, &a.plot_n_outputs, "use nclasses instead", 0, 0},
      {"tregion", ARG_STRING, &a.bound_plot_label, "region plot title", 0, 0},
      {"tprofile", ARG_STRING, &a.profile_plot_label, "profile plot title", 0, 0},
      {"first_dim", ARG_INT, &a.bound_dim_1, "first dimension from input vector", 0, 0},
      {"second_dim", ARG_INT, &a.bound_dim_2, "second dimension from input vector", 0, 0},
      {"other_vars", ARG_FLOAT_LIST, a.other_vars,
       "settings for all dimensions (default: unplotted dimensions = 0)", 0, 0},
      {"npatterns", ARG_INT, &a.scatter_n_patterns, "number of patterns for scatter plot", 0, 0},
      {"npoints", ARG_INT, &a.bound_npoints, "points per dimension in grid", 0, 0},
      {"region", ARG_FLAG, &a.region_plot, "Plot boundary regions if on", 0, 0},
      {"scatter", ARG_FLAG, &a.scatter_plot, "Create scatter plot if on", 0, 0},
      {"internals", ARG_FLAG, &a.internals_plot, "Plot internal classifier parameters if on", 0, 0},
      {"internals_scale", ARG_FLOAT, &a.internals_scale,
       "Scale factor for internal classifier parameters", 0, 0},
      {"internals_level", ARG_INT, &a.internals_level,
       "Level of detail for internal classifier parameters", 0, 0},
      {"profile", ARG_FLAG, &a.profile_plot, "Plot boundary regions if on", 0, 0},
      {"histogram", ARG_FLAG, &a.histogram_plot, "Create scatter plot if on", 0, 0},
      {"color", ARG_FLAG, &a.show_color, "Use color to show decision regions", 0, 0},
      {"misses", ARG_FLAG, &a.show_misses, "Highlight missclassified points", 0, 0},
      {"all", ARG_FLAG, &a.show_all, "Show all points (no maximum distance)", 0, 0},
      {"distance", ARG_FLOAT, &a.distance_limit, "Show points at this distance limit", 0, 0},
      {"fdata", ARG_STRING, &a.scatter_data_fullname,
       "full path name of data file  for scatter plot", 0, 0},
      {"fdesc", ARG_STRING, &a.scatter_desc_fullname,
       "full path name of description file for data base", 0, 0},
      {"map", ARG_FLAG, &a.plot_map, "scatter data is for mapping", 0, 0},
      {"adjust_priors", ARG_FLAG, &a.plot_adjust_priors,
       "adjust outputs to reflect class probabilities in priors_list", 0, 0},
      {"uniform_priors", ARG_FLAG, &a.plot_uniform_priors,
       "if adjusting priors, make class probabilities uniform", 0, 0},
      {"priors_list", ARG_FLOAT_LIST, a.plot_priors_list,
       "adjustments to apriori class probabilities", 0, 0},
      {"no_graphics", ARG_FLAG, &a.no_graphics, "create plot file, but do not display it", 0, 0},
      {"no_norm", ARG_FLAG, &a.no_norm, "plot un-normalized data", 0, 0},
  };
  for (int i = 0; i < BOUND_TAB_SIZE; i++) tab[i] = rows[i];
}

#endif
