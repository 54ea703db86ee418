// blendview: draws a stored Gaussian-mixture classifier as a node diagram
// of inputs, Gaussians and classes, the class connections weighted by the
// mixture weights.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "blend.h"
#include "errors.h"
#include "main_subs.h"
#include "model_kind.h"
#include "nnargs.h"
#include "struct_plot.h"
#include "uvbeam.h"
#include "xdrawkit.h"

namespace {

const char rcsid[] = "blendview";

float threshold = 0.0f;     // -threshold
int scale_by_weights = 0;   // -show_weight_magnitude
int max_line_width = 10;    // -max_line_width, 1 to kMostLineWidth

// A connection of width w is w parallel lines: wider ones would take
// millions of lines and never finish.
constexpr int kMostLineWidth = 100;

ARG extra_plot_argtab[] = {
    {"threshold", ARG_FLOAT, &threshold, "Do not draw connection if ABS(weight) < threshold", 0, 0},
    {"show_weight_magnitude", ARG_FLAG, &scale_by_weights,
     "display connection weights by changing line widths", 0, 0},
    {"max_line_width", ARG_INT, &max_line_width, "width of line for maximum weight", 1,
     kMostLineWidth},
};
constexpr int kExtraSize = sizeof extra_plot_argtab / sizeof extra_plot_argtab[0];

// The layers: 0 inputs, 1 Gaussians, 2 classes.
STRUCT_LAYOUT layout;
float line_scale = 1.0f;  // line width per unit of mixture weight

void parse_options(int argc, char **argv) {
  ARG *tab = nullptr;
  int size = 0;
  nnargs_combine_argtabs(struct_plot_argtab, STRUCT_PLOT_ARGTAB_SIZE, extra_plot_argtab, kExtraSize,
                         &tab, &size);
  nnargs_options_only(argc, argv, tab, size);
  gsave_check(struct_plot_fname);  // before the model is read
  nnargs_free_argtab(tab, size);
}

// A connection from node m of layer level up to the node at (nodeu,
// nodev): thin, or while weights are shown as wide as its weight.
void draw_connection(int m, int level, int nodeu, int nodev, float log_weight) {
  const STRUCT_SEGMENT s = struct_connection(&layout, m, level, nodeu, nodev);
  if (scale_by_weights) {
    // No weight is above the heaviest, so the width stays within
    // max_line_width; a model whose weights underflow the scale would reach
    // beyond it (or infinity), and is held there.
    const double width = line_scale * std::pow(10.0, static_cast<double>(log_weight));
    uvbeam(s.u1, s.v1, s.u2, s.v2,
           width < max_line_width ? static_cast<int>(width) + 1 : max_line_width);
  } else {
    uvline(s.u1, s.v1, s.u2, s.v2);
  }
}

const char *sharing_text(int tied_flag, int grand_flag) {
  if (tied_flag && grand_flag != 0) return "Grand";
  if (grand_flag == 0) return "Per Mixture Component";
  return "Grand Per Class";
}

void draw(int model, char **labels, char **input_labels, int normalization) {
  const int noutputs = *static_cast<int *>(blend_param(model, "noutputs", 0, 0));
  const int ninputs = *static_cast<int *>(blend_param(model, "ninputs", 0, 0));
  const int *features = *static_cast<int **>(blend_param(model, "features", 0, 0));
  const int tied_flag = *static_cast<int *>(blend_param(model, "tied_flag", 0, 0));
  const int grand_flag = *static_cast<int *>(blend_param(model, "grand_flag", 0, 0));
  const int full_flag = *static_cast<int *>(blend_param(model, "full_flag", 0, 0));
  auto class_ngauss = [model](int c) { return *static_cast<int *>(blend_param(model, "class_ngauss", c, 0)); };
  auto log_weight = [model](int c, int g) {
    return *static_cast<float *>(blend_param(model, "log_weight", c, g));
  };
  int nmiddle = 0;
  if (tied_flag) {
    nmiddle = *static_cast<int *>(blend_param(model, "ngauss", 0, 0));
  } else {
    for (int c = 0; c < noutputs; c++) nmiddle += class_ngauss(c);
  }

  const int counts[] = {ninputs, nmiddle, noutputs};
  struct_frame(&layout, sharing_text(tied_flag, grand_flag), full_flag, 3, counts, 1);
  struct_class_labels(&layout, noutputs, labels);

  if (scale_by_weights) {
    float heaviest = -FLT_MAX;
    for (int c = 0; c < noutputs; c++)
      for (int g = 0; g < class_ngauss(c); g++) heaviest = std::max(heaviest, log_weight(c, g));
    if (heaviest > -FLT_MAX)
      line_scale = static_cast<float>((max_line_width - 1) / std::pow(10.0, static_cast<double>(heaviest)));
  }
  const float log_threshold =
      threshold > 0.0f ? static_cast<float>(std::log10(static_cast<double>(threshold))) : -FLT_MAX;

  // Classes with their weighted connections to their Gaussians, which in an
  // untied model are numbered through the classes in order.
  const int vclass = struct_level_v(&layout, 2);
  const int vgauss = struct_level_v(&layout, 1);
  int first = 0;
  for (int c = 0; c < noutputs; c++) {
    const int u = struct_node_u(&layout, c, 2);
    uvcircle(u, vclass, layout.block_radius);
    for (int g = 0; g < class_ngauss(c); g++) {
      const float w = log_weight(c, g);
      if (w >= log_threshold) draw_connection(tied_flag ? g : first + g, 1, u, vclass, w);
    }
    first += class_ngauss(c);
  }
  scale_by_weights = 0;
  for (int m = 0; m < nmiddle; m++) {
    const int u = struct_node_u(&layout, m, 1);
    uvcircle(u, vgauss, layout.block_radius);
    for (int i = 0; i < ninputs; i++) draw_connection(i, 0, u, vgauss, 0.0f);
  }
  struct_inputs(&layout, ninputs, input_labels, features, normalization);
}

}  // namespace

int main(int argc, char **argv) {
  init_nnsubs(argc, argv, rcsid);
  parse_options(argc, argv);
  int normalization = 0;
  const int model = struct_read_model_file("blendview", "for read of blend parameters",
                                           MODEL_KIND_BLEND, blend_read_model, &normalization);
  DEFAULTS_FILE_STRUCT *description =
      struct_read_description(*static_cast<int *>(blend_param(model, "noutputs", 0, 0)));
  blend_test_init(model, 0, nullptr);
  struct_start_graphics("BLEND Structure Plot");
  draw(model, description ? description->output_labels : nullptr,
       description ? description->input_labels : nullptr, normalization);
  struct_finish();
  free_defaults_file_struct(description);
  blend_free(model);
  return 0;
}
