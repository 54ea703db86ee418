// bellview: draws a stored Gaussian classifier as a node diagram of inputs
// and classes.
#include "errors.h"
#include "gauss.h"
#include "main_subs.h"
#include "model_kind.h"
#include "nnargs.h"
#include "struct_plot.h"
#include "xdrawkit.h"

namespace {

const char rcsid[] = "bellview";

// The layers: 0 inputs, 1 classes.
STRUCT_LAYOUT layout;

// Draws one circle per class on level 1 and a line from each of the ninputs input nodes on level 0
// to every class circle, so 3 inputs and 2 classes give 6 lines; the frame is titled by whether
// the model keeps per-class or grand statistics, and the input nodes with their labels are drawn
// last.
void draw(int model, char **labels, char **input_labels, int normalization) {
  const int noutputs = *static_cast<int *>(gauss_param(model, "noutputs", 0));
  const int ninputs = *static_cast<int *>(gauss_param(model, "ninputs", 0));
  const int *features = *static_cast<int **>(gauss_param(model, "features", 0));
  const int per_class = *static_cast<int *>(gauss_param(model, "per_class", 0));
  const int full_covar = *static_cast<int *>(gauss_param(model, "full_covar", 0));

  // Ordered as the layout's levels, inputs first and classes second, matching the 2 levels passed
  // to struct_frame.
  const int counts[] = {ninputs, noutputs};
  struct_frame(&layout, per_class ? "Per Class" : "Grand", full_covar, 2, counts, 1);
  struct_class_labels(&layout, noutputs, labels);
  const int v = struct_level_v(&layout, 1);
  for (int c = 0; c < noutputs; c++) {
    const int u = struct_node_u(&layout, c, 1);
    uvcircle(u, v, layout.block_radius);
    for (int i = 0; i < ninputs; i++) {
      const STRUCT_SEGMENT s = struct_connection(&layout, i, 0, u, v);
      uvline(s.u1, s.v1, s.u2, s.v2);
    }
  }
  struct_inputs(&layout, ninputs, input_labels, features, normalization);
}

}  // namespace

int main(int argc, char **argv) {
  init_nnsubs(argc, argv, rcsid);
  nnargs_options_only(argc, argv, struct_plot_argtab, STRUCT_PLOT_ARGTAB_SIZE);
  gsave_check(struct_plot_fname);  // before the model is read
  int normalization = 0;
  // The reader fills normalization, which draw later hands to struct_inputs along with the input
  // labels.
  const int model = struct_read_model_file("bellview", "for read of gauss parameters",
                                           MODEL_KIND_GAUSS, gauss_read_model, &normalization);
  DEFAULTS_FILE_STRUCT *description =
      struct_read_description(*static_cast<int *>(gauss_param(model, "noutputs", 0)));
  gauss_test_build(model);
  gauss_test_init(model, 0, nullptr);
  struct_start_graphics("GAUSS Structure Plot");
  // Without a description, both label arrays are passed as null.
  draw(model, description ? description->output_labels : nullptr,
       description ? description->input_labels : nullptr, normalization);
  struct_finish();
  free_defaults_file_struct(description);
  // The test structures built from the model are freed before the model itself.
  gauss_test_free(model);
  gauss_free(model);
  return 0;
}
