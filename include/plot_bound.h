// The decision-region plot driver and the plug-in interface of the region-plot
// programs.
//
// A region-plot program is the driver (library plot_bound), its main (object
// library plot_bound_entry) and one plug-in: a source that defines the five
// functions below and reaches the model only through its own module. Adding
// a program is that source plus one line in plot/CMakeLists.txt:
//   tessaly_region_plot(<program> <plugin>.cc <model library>)
//
// The driver calls the plug-in in this order: get_extra_plot_args once at
// start; read_model and get_outputs once, only when a region, profile or
// internals plot is asked; classify for every grid point, profile sample and
// scatter pattern; over_plot once, after the scatter plot of the region
// window, only with -internals and without -no_norm. The plug-in owns its
// model for the whole run; the driver never frees it.
#ifndef TESSALY_PLOT_BOUND_H
#define TESSALY_PLOT_BOUND_H

#include <cstdio>

// ---- Defined by the plug-in ----

// Takes the plug-in's own options from argv (with nnargs_part, which keeps
// words it does not know, and "-help", for the driver) and returns the
// argument count left; a plug-in without options returns argc.
int get_extra_plot_args(int argc, char **argv);

// Reads the plug-in's blocks from param_file (positioned after the
// normalization block) and keeps the model. Sets *ninputs (the model's
// inputs), *noutputs (its classes), *features (a counted list of the raw
// inputs the model uses: element 0 the count, 0 or *ninputs; the plug-in
// owns it) and, where the model has it, *total_trials. With adjust_priors,
// priors_list[c] is the prior of class c: PLOT_PRIORS_LENGTH entries, 0
// beyond the ones the user gave, already normalised to sum 1. Never returns
// on a read error (fatal "read_model -- read error %d ...").
void read_model(FILE *param_file, int *total_trials, int *ninputs, int *noutputs, int **features,
                int adjust_priors, float *priors_list);

// The model's output vector (one value per class, refreshed by each
// classify), owned by the plug-in, or NULL when the model has none (the
// driver then reads every output as 0).
float *get_outputs(void);

// The class (or, after set_is_cluster, the cluster) of inputs: the model's
// ninputs values, already normalized and feature-selected. Any negative
// result means unclassified (painted "gray").
int classify(float *inputs);

// Draws the model's internals over the region plot in plot units through
// x2u, y2v, xlength2u and ylength2v, keeping to the frame
// [ubot, utop] x [vbot, vtop]. x_dimen and y_dimen are the plotted model
// inputs (equal for a one-input model); plot_labels the counted output
// labels or NULL; two_d is 1.
void over_plot(int two_d, float internals_scale, int internals_level, char **plot_labels,
               int x_dimen, int y_dimen, float bound_xmax, float bound_xmin, float bound_ymax,
               float bound_ymin, int ubot, int utop, int vbot, int vtop);

// ---- Defined by the driver ----

// Entries of the priors vector read_model gets.
constexpr int PLOT_PRIORS_LENGTH = 255;

// Tells the driver that classify returns cluster numbers: regions are drawn
// as black cell boundaries whatever -color says, no error figure is printed
// and the legend shows plain symbols. Call it from get_extra_plot_args.
void set_is_cluster(void);

// Tells the driver which model kind (a MODEL_KIND of model_kind.h) the
// plug-in reads and the program's name: a model file of another kind is
// refused with one fatal error naming both before read_model is called.
// Call it from get_extra_plot_args; without it nothing is checked.
void set_model_kind(int kind, const char *program);

// The whole run of a region-plot program: options, description, priors,
// model, one window, saved plot file. Returns 0; every failure is fatal
// (status 255), "-help" and bad options exit with status 1. Call it once.
int plot_bound_main(int argc, char **argv);

// Data to plot units of the current frame (single precision, truncated
// toward zero): positions x2u, y2v and lengths xlength2u, ylength2v.
int x2u(float raw_x);
int y2v(float raw_y);
int xlength2u(float raw_x);
int ylength2v(float raw_y);

// The colour a mark or name drawn at (u, v) must take to show on the
// region plot's cell there: "white" on a cell painted black, NULL where the
// foreground (black) shows. Cannot fail.
const char *plot_contrast_color(int u, int v);

// Axis-parallel ellipse of radii uwidth/scale and vwidth/scale about
// (ucenter, vcenter), as 100 segments; scale 0 draws nothing.
void draw_ellipse(float scale, int ucenter, int vcenter, int uwidth, int vwidth);

// Ellipse of radii uwidth*scale and vwidth*scale turned by theta (radians).
void draw_angle_ellipse(float scale, int ucenter, int vcenter, int uwidth, int vwidth, float theta);

// Axes and angle of the ellipse of the symmetric matrix [[a, c], [c, b]]:
// *px = sqrt(1/l1), *py = sqrt(1/l2) of its eigenvalues l1 >= l2 and
// *ptheta = atan2(c, l1 - a). Warns on a matrix that is not positive definite.
void get_ellipse_rotation(float a, float b, float c, float *px, float *py, float *ptheta);

#endif
