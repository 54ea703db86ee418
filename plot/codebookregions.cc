// codebookregions: decision-region plots of an LVQ classifier. The plug-in
// of the region-plot driver: the codebook model, nearest-vector
// classification and the codebook markers.
#include <cstdlib>

#include "errors.h"
#include "lvq_pack.h"
#include "model_kind.h"
#include "plot_bound.h"
#include "xdrawkit.h"

namespace {

int model = -1;

template <typename T>
T field(const char *name) {
  return *static_cast<T *>(lvq_param(model, name));
}

}  // namespace

int get_extra_plot_args(int argc, char ** /*argv*/) {
  set_model_kind(MODEL_KIND_LVQ, "codebookregions");
  return argc;
}

void read_model(FILE *param_file, int * /*total_trials*/, int *ninputs, int *noutputs,
                int **features, int /*adjust_priors*/, float * /*priors_list*/) {
  model = lvq_read_model(param_file);
  if (model < 0) fatal_error("read_model -- read error %d on model file", model);
  *ninputs = field<int>("ninputs");
  *noutputs = field<int>("nclasses");
  *features = field<int *>("features");
}

// The codebook has no output values to show.
float *get_outputs(void) { return nullptr; }

int classify(float *inputs) { return lvq_classify(model, inputs); }

void over_plot(int two_d, float /*internals_scale*/, int internals_level, char **plot_labels,
               int x_dimen, int y_dimen, float bound_xmax, float bound_xmin, float /*bound_ymax*/,
               float /*bound_ymin*/, int ubot, int utop, int vbot, int vtop) {
  if (!two_d) return;
  const int ninputs = field<int>("ninputs");
  if (x_dimen < 0 || x_dimen >= ninputs || y_dimen < 0 || y_dimen >= ninputs) return;
  const int ncenters = field<int>("ncenters");
  float **centers = field<float **>("centers");
  const int *classes = field<int *>("classes");
  const int nlabels =
      plot_labels != nullptr && plot_labels[0] != nullptr ? std::atoi(plot_labels[0]) : 0;
  gcolor("foreground");
  for (int i = 0; i < ncenters; i++) {
    const int u = x2u(centers[i][x_dimen]);
    const int v =
        x_dimen == y_dimen ? y2v((bound_xmin + bound_xmax) / 2.0f) : y2v(centers[i][y_dimen]);
    if (u < ubot || u > utop || v < vbot || v > vtop) continue;
    uvmove(u, v);
    // On a cell painted black the square and name are drawn in a colour
    // that shows.
    const char *ink = plot_contrast_color(u, v);
    gcolor(ink != nullptr ? ink : "foreground");
    gsymbol(0, 2);
    // The class comes from the file: only a class the labels name gets one.
    const int c = classes[i];
    if (internals_level > 2 && c >= 0 && c < nlabels) uvprintf(u, v, 2, "%s", plot_labels[c + 1]);
  }
}
