// The node diagram shared by the structure plots.
#include "struct_plot.h"

#include <cmath>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "main_subs.h"
#include "model_kind.h"
#include "norm_subs.h"
#include "read_place.h"
#include "xdrawkit.h"

// Defaults of the common options; the parser overwrites them through the pointers in
// struct_plot_argtab.
const char *struct_param_fname = "struct.param";
const char *struct_plot_fname = "struct.plot";
// An empty name means no description file is read.
const char *struct_defaults_fname = "";
int struct_autoscale = 0;
int struct_no_text = 0;
int no_graphics = 0;

// Each row binds an option name to the global it sets; the row count must match
// STRUCT_PLOT_ARGTAB_SIZE.
ARG struct_plot_argtab[STRUCT_PLOT_ARGTAB_SIZE] = {
    {"fparam", ARG_STRING, &struct_param_fname, "name of parameter file", 0, 0},
    {"fplot", ARG_STRING, &struct_plot_fname, "name of file for plot storage", 0, 0},
    {"fdescribe", ARG_STRING, &struct_defaults_fname,
     "full name of defaults file for training data base", 0, 0},
    {"autoscale", ARG_FLAG, &struct_autoscale, "scale plot to fit in the plotting window", 0, 0},
    {"no_text", ARG_FLAG, &struct_no_text, "Do not print node text", 0, 0},
    {"no_graphics", ARG_FLAG, &no_graphics, "create plot file, but do not display it", 0, 0},
};

namespace {

// The drawing area is u 0..1020 by v 0..780; texts and nodes keep to the
// band v 40..760 between the covariance texts and the file name.
constexpr int kWidth = 1020;
constexpr int kTop = 760;
constexpr int kBottom = 40;
// Unscaled, nodes of a layer sit 60 units apart and levels 120 apart; the scales in STRUCT_LAYOUT
// multiply these.
constexpr int kNodeSpacing = 60;
constexpr int kLevelSpacing = 120;

// The raw inputs of the model file read, from its normalization block.
int model_raw_inputs = 0;

}  // namespace

int struct_read_model_file(const char *program, const char *purpose, int kind,
                           int (*read_model)(FILE *), int *normalization) {
  FILE *fp = nn_fopen(struct_param_fname, "r", purpose);
  // Bracketing the reads lets a fatal error while reading name the file and line; read_place_leave
  // ends it before the close.
  read_place_enter(fp, struct_param_fname);
  const int r = norm_read_paramfile(fp, normalization);
  if (r < 0)
    fatal_error("%s: read error %d %s %s", program, r, "on normalization parameter file",
                struct_param_fname);
  model_kind_check_norm_limits(struct_param_fname);
  // Kept for struct_read_description, so the model file must be read before the description.
  model_raw_inputs = *static_cast<const int *>(norm_param("ninputs"));
  model_kind_check(fp, struct_param_fname, kind, program, "draws");
  const int model = read_model(fp);
  if (model < 0) fatal_error("%s: read error %d on model file %s", program, model, struct_param_fname);
  read_place_leave();
  nn_fclose(fp, struct_param_fname, purpose);
  return model;
}

DEFAULTS_FILE_STRUCT *struct_read_description(int model_classes) {
  // The class limit is checked even when no description is given.
  model_kind_check_limits(struct_param_fname, 0, model_classes);
  if (struct_defaults_fname[0] == '\0') return nullptr;
  auto *df = static_cast<DEFAULTS_FILE_STRUCT *>(
      nn_malloc(sizeof(DEFAULTS_FILE_STRUCT), "for defaults argument table"));
  *df = DEFAULTS_FILE_STRUCT{};
  read_defaults_file(struct_defaults_fname, df);
  // Labels of another data base would name the nodes wrongly.
  model_kind_check_fit(struct_param_fname, model_raw_inputs, model_classes, struct_defaults_fname,
                       df->ninputs, df->noutputs, 1);
  return df;
}

void struct_start_graphics(const char *title) {
  ginit(no_graphics ? "no graphics" : " -geometry 510x450 -title struct_plot");
  ghardcopy(1);
  gwtitle(title);
}

void struct_frame(STRUCT_LAYOUT *layout, const char *sharing, int full_flag, int nlayers,
                  const int *counts, int scaled_layer) {
  // 510, the centre of the 1020-unit width.
  layout->umiddle = kWidth / 2;
  uvprintf(layout->umiddle, kTop, 2, "%s", struct_param_fname);
  if (!struct_no_text) {
    uvprintf(layout->umiddle, 40, 2, "%s", sharing);
    uvprintf(layout->umiddle, 20, 2, "%s", full_flag ? "Full Covariance" : "Diagonal Covariance");
  }
  // 360, halfway through the 40..760 band.
  layout->voffset = (kTop - kBottom) / 2;
  layout->level_shift = nlayers == 3 ? 1 : 0;
  layout->nlayers = nlayers;
  layout->struct_height = 1.0f;
  layout->struct_width = 1.0f;
  for (int l = 0; l < nlayers; l++) {
    layout->layers[l] = counts[l];
    layout->layer_width[l] = layout->struct_width;
  }
  if (struct_autoscale) {
    // With -autoscale the levels fit the band: (760 − 40 − 40) / 360 ≈ 1.89; a layer of n nodes
    // gets 1020 / (60 * (n + 2)), so 3 nodes give 3.4 and 15 nodes give 1.0.
    layout->struct_height = static_cast<float>(kTop - kBottom - 40) / (3 * kLevelSpacing);
    for (int l = 0; l < nlayers; l++)
      layout->layer_width[l] =
          static_cast<float>(kWidth) / static_cast<float>(kNodeSpacing * (layout->layers[l] + 2));
    layout->struct_width = layout->layer_width[scaled_layer];
  }
  // The smaller scale sets the circle size: unscaled, block_radius is 20 and lower_text 30.
  const float scale = layout->struct_width < layout->struct_height ? layout->struct_width
                                                                     : layout->struct_height;
  layout->block_radius = static_cast<int>(scale * 20.0f);
  layout->lower_text = layout->block_radius + 10;
}

int struct_node_u(const STRUCT_LAYOUT *layout, int x, int layer) {
  // Nodes are centred on umiddle using integer halving: for 4 nodes at width 1, node 0 is at 510 −
  // 2 * 60 = 390 and node 3 at 570.
  const float offset = static_cast<float>(x - layout->layers[layer] / 2) * layout->layer_width[layer] *
                       static_cast<float>(kNodeSpacing);
  return layout->umiddle + static_cast<int>(offset);
}

int struct_level_v(const STRUCT_LAYOUT *layout, int level) {
  const float h = layout->struct_height;
  // With three layers level 1 sits at voffset and levels 0 and 2 at 120 * h below and above it;
  // with two layers level 0 sits at voffset. Unscaled three layers give 240, 360 and 480.
  const float v = layout->level_shift == 1
                      ? static_cast<float>(layout->voffset) +
                            static_cast<float>(level - 1) * h * static_cast<float>(kLevelSpacing)
                      : static_cast<float>(layout->voffset) +
                            static_cast<float>(level * kLevelSpacing) * h;
  return static_cast<int>(v);
}

STRUCT_SEGMENT struct_connection(const STRUCT_LAYOUT *layout, int m, int level, int nodeu, int nodev) {
  const int u = struct_node_u(layout, m, level);
  const int v = struct_level_v(layout, level);
  const int ulength = std::abs(u - nodeu);
  const int vlength = std::abs(v - nodev);
  const int udir = u < nodeu ? 1 : -1;
  const int vdir = v < nodev ? 1 : -1;
  // Layers lie at least 120 apart (scaled down to about 113), so r is
  // never 0.
  // In 64 bits: an unscaled diagram of a large model reaches far beyond the
  // window, where the squares no longer fit an int.
  const long long ul = ulength, vl = vlength;
  const long long r = static_cast<long long>(std::sqrt(static_cast<double>(ul * ul + vl * vl)));
  // du and dv step block_radius along the line towards the other node: ulength 90 and vlength 120
  // give r 150, so with radius 20 du is 12 and dv 16.
  const int du = static_cast<int>(ul * layout->block_radius * udir / r);
  const int dv = static_cast<int>(vl * layout->block_radius * vdir / r);
  // Inputs are dots: their lines start at the centre.
  if (level == 0) return {u, v, nodeu - du, nodev - dv};
  return {u + du, v + dv, nodeu - du, nodev - dv};
}

void struct_class_labels(const STRUCT_LAYOUT *layout, int noutputs, char **labels) {
  if (struct_no_text) return;
  const int layer = layout->nlayers - 1;
  // Labels sit lower_text above each class node.
  for (int n = 0; n < noutputs; n++)
    uvprintf(struct_node_u(layout, n, layer), struct_level_v(layout, layer) + layout->lower_text, 2,
             "%s", get_class_label(n, labels));
}

void struct_inputs(const STRUCT_LAYOUT *layout, int ninputs, char **input_labels,
                   const int *features, int normalization) {
  const int v = struct_level_v(layout, 0);
  // Inputs are drawn as dots of half the node radius.
  for (int n = 0; n < ninputs; n++)
    uvdot("foreground", struct_node_u(layout, n, 0), v, layout->block_radius / 2);
  if (struct_no_text) return;
  for (int n = 0; n < ninputs; n++)
    uvprintf(struct_node_u(layout, n, 0), v - layout->lower_text, 2, "%s",
             get_input_label(n, input_labels, features, normalization));
}

void struct_finish(void) {
  // Flushes, saves the recording under -fplot, ends graphics and then calls exit_nnsubs.
  gflush();
  gsave(struct_plot_fname, 1);
  gexit(0);
  exit_nnsubs();
}
