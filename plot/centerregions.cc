// centerregions: region plots of a random-centre (cluster) model, such as
// the model files vanguard writes. The plug-in of the region-plot driver:
// the cluster parameter set, nearest-centre assignment (cluster numbers,
// drawn as black cell boundaries) and one ellipse of one standard deviation
// per centre.
#include <cmath>
#include <vector>

#include "errors.h"
#include "model_kind.h"
#include "plot_bound.h"
#include "ran_clus_pack.h"
#include "xdrawkit.h"

namespace {

int model = -1;
int ncenters = 0, ninputs = 0, noutputs = 0;
float **pcenter = nullptr, **pvariance = nullptr;
// One zero per class as the driver's outputs (the model's own distances are
// per centre): the profile and the wireframe read 0 for every centre, and
// the driver's bounded read gives 0 for centre numbers beyond the classes.
// Made when the driver asks for them, once it has checked the class count.
std::vector<float> outputs;

template <typename T>
T field(const char *name) {
  return *static_cast<T *>(ran_clus_param(model, name));
}

// A standard deviation from a variance (a negative one gives NaN, which the
// plot-unit conversion keeps defined).
float deviation(float variance) {
  return static_cast<float>(std::sqrt(static_cast<double>(variance)));
}

}  // namespace

int get_extra_plot_args(int argc, char ** /*argv*/) {
  set_is_cluster();
  set_model_kind(MODEL_KIND_CLUSTER, "centerregions");
  return argc;
}

void read_model(FILE *param_file, int *total_trials, int *pninputs, int *pnoutputs, int **features,
                int /*adjust_priors*/, float * /*priors_list*/) {
  model = ran_clus_read_model(param_file);
  if (model < 0) fatal_error("read_model -- read error %d on model file", model);
  ncenters = field<int>("ncenters");
  ninputs = field<int>("ninputs");
  noutputs = field<int>("noutputs");
  pcenter = field<float **>("pcenter");
  pvariance = field<float **>("pvariance");
  *total_trials = ncenters;
  *pninputs = ninputs;
  *pnoutputs = noutputs;
  *features = field<int *>("features");
}

float *get_outputs(void) {
  outputs.assign(static_cast<size_t>(noutputs), 0.0f);
  return outputs.data();
}

int classify(float *inputs) { return ran_clus_cluster(model, inputs); }

void over_plot(int two_d, float internals_scale, int internals_level, char ** /*plot_labels*/,
               int x_dimen, int y_dimen, float bound_xmax, float bound_xmin, float /*bound_ymax*/,
               float /*bound_ymin*/, int ubot, int utop, int vbot, int vtop) {
  if (!two_d) return;
  if (x_dimen < 0 || x_dimen >= ninputs || y_dimen < 0 || y_dimen >= ninputs) return;
  gcolor("foreground");
  for (int i = 0; i < ncenters; i++) {
    const int u = x2u(pcenter[i][x_dimen]);
    const int v =
        x_dimen == y_dimen ? y2v((bound_xmin + bound_xmax) / 2.0f) : y2v(pcenter[i][y_dimen]);
    if (u < ubot || u > utop || v < vbot || v > vtop) continue;
    draw_ellipse(internals_scale, u, v, xlength2u(deviation(pvariance[i][x_dimen])),
                 ylength2v(deviation(pvariance[i][y_dimen])));
    if (internals_level > 2) uvprintf(u, v, 2, "%d", i + 1);
  }
}
