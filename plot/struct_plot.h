// The node diagram shared by the structure plots blendview and bellview:
// their common options, reading the model file, the frame texts, node
// positions, connection end points, labels and the end of the plot.
#ifndef TESSALY_STRUCT_PLOT_H
#define TESSALY_STRUCT_PLOT_H

#include <cstdio>

#include "main_subs.h"
#include "nnargs.h"

// The common options (table struct_plot_argtab, 6 rows), set by the parser.
extern const char *struct_param_fname;     // -fparam: the model file
extern const char *struct_plot_fname;      // -fplot: the plot file written
extern const char *struct_defaults_fname;  // -fdescribe: labels; empty for none
extern int struct_autoscale;               // -autoscale: fit the diagram into the window
extern int struct_no_text;                 // -no_text: no node or covariance texts
extern int no_graphics;                    // -no_graphics: plot file only, no viewer
constexpr int STRUCT_PLOT_ARGTAB_SIZE = 6;
extern ARG struct_plot_argtab[STRUCT_PLOT_ARGTAB_SIZE];

// Where the layers of a diagram go. Layer 0 holds the inputs, the last
// layer the classes.
struct STRUCT_LAYOUT {
  int umiddle;            // horizontal centre of the diagram
  int voffset;            // vertical position of the reference level
  int level_shift;        // level of the layer drawn at voffset (1: three layers, 0: two)
  int block_radius;       // radius of the node circles
  int lower_text;         // distance of node texts from node centres (block_radius + 10)
  int nlayers;            // 2 or 3
  int layers[3];          // [nlayers] nodes per layer
  float layer_width[3];   // [nlayers] horizontal scale per layer
  float struct_height;    // vertical scale
  float struct_width;     // horizontal scale of the scaled layer
};

// Opens -fparam with the purpose text, reads the normalization block
// (its kind into *normalization) and then the model with read_model, and
// closes the file. Returns the model's handle. Fatal, naming program, when
// the file cannot be opened ("nn_fopen: ..."), when the normalization
// block cannot be read ("%s: read error %d on normalization parameter file
// %s") or has more raw inputs or classes than a description may declare
// (model_kind_check_norm_limits), when the file holds another model than kind (a MODEL_KIND of
// model_kind.h), or the model cannot be read ("%s: read error %d on model
// file %s"); a fatal error while reading names the file and line.
int struct_read_model_file(const char *program, const char *purpose, int kind,
                           int (*read_model)(FILE *), int *normalization);

// With -fdescribe, reads that description file (a missing or bad one is
// fatal) and returns it for its output and input labels; the caller frees
// it with free_defaults_file_struct. NULL without -fdescribe. A model of
// more classes than a description may declare is fatal first
// (model_kind_check_limits), then a description of fewer classes than
// model_classes, or of other raw inputs than the model file read last.
DEFAULTS_FILE_STRUCT *struct_read_description(int model_classes);

// Starts graphics ("no graphics" with -no_graphics, else a 510x450 viewer
// titled struct_plot), starts recording and sets the window title.
void struct_start_graphics(const char *title);

// Writes the model file name at the top and, unless -no_text, the sharing
// text at v 40 and "Full Covariance" or "Diagonal Covariance" at v 20; then
// fixes the layout of nlayers layers of counts[] nodes, scaling with
// -autoscale so that layer scaled_layer sets the circle size.
void struct_frame(STRUCT_LAYOUT *layout, const char *sharing, int full_flag, int nlayers,
                  const int *counts, int scaled_layer);

// Horizontal position of node x of a layer, and vertical position of a
// level (layer), both truncated to integers.
int struct_node_u(const STRUCT_LAYOUT *layout, int x, int layer);
int struct_level_v(const STRUCT_LAYOUT *layout, int level);

// The line from node m of layer level to the node circle centred at
// (nodeu, nodev) above it, cut back to end on both circles (on the input
// layer it starts at the dot's centre).
struct STRUCT_SEGMENT {
  int u1, v1;  // lower end
  int u2, v2;  // upper end
};
STRUCT_SEGMENT struct_connection(const STRUCT_LAYOUT *layout, int m, int level, int nodeu, int nodev);

// Unless -no_text, the label of every class centred above its node of the
// class layer: its label from the description, else its number.
void struct_class_labels(const STRUCT_LAYOUT *layout, int noutputs, char **labels);

// A filled dot for every input and, unless -no_text, its name below it.
void struct_inputs(const STRUCT_LAYOUT *layout, int ninputs, char **input_labels,
                   const int *features, int normalization);

// Saves the recording as -fplot ("Created file %s" on standard output),
// ends graphics and reports the warnings.
void struct_finish(void);

#endif
