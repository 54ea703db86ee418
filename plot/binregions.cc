// binregions: decision-region plots of a histogram classifier. The plug-in
// of the region-plot driver: the -use_gauss option, the model (feature list,
// then the histogram blocks), classification and the bin-edge overlay.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "errors.h"
#include "feature_list.h"
#include "histogram_pack.h"
#include "model_kind.h"
#include "nnargs.h"
#include "plot_bound.h"
#include "xdrawkit.h"

namespace {

int model = -1;
int use_gauss = 0;

ARG argtab[] = {
    {"use_gauss", ARG_FLAG, &use_gauss,
     "use Gaussian outputs for outlyers. Default: allow unknown class", 0, 0},
};

int param_int(const char *name) { return *static_cast<int *>(histogram_param(model, name, 0, 0)); }

// Bin starts of one set within [lo, hi], each handed to draw with its value.
template <typename Draw>
void each_start(const HISTOGRAM_BIN *bin, int nbins, float lo, float hi, Draw draw) {
  for (int b = 0; b <= nbins; b++) {
    const float start = bin->bin_ends[b];
    if (start >= lo && start <= hi) draw(start);
  }
}

// A bin edge's label at (u, v), in the black the edges are drawn in, or in
// a colour that shows where the cell there is painted black.
void edge_label(int u, int v, const char *label) {
  const char *ink = plot_contrast_color(u, v);
  if (ink != nullptr) gcolor(ink);
  uvprintf(u, v, 1, "%s", label);
  if (ink != nullptr) gcolor("black");
}

}  // namespace

int get_extra_plot_args(int argc, char **argv) {
  set_model_kind(MODEL_KIND_HISTOGRAM, "binregions");
  return nnargs_part(argc, argv, argtab, static_cast<int>(sizeof argtab / sizeof argtab[0]));
}

void read_model(FILE *param_file, int * /*total_trials*/, int *ninputs, int *noutputs,
                int **features, int adjust_priors, float *priors_list) {
  int nraw = 0;
  const int r = feature_read_paramfile(param_file, features, &nraw, ninputs);
  if (r < 0)
    fatal_error("read_model -- read error %d %s", r,
                "on feature selection parameters in model file");
  model = histogram_read_model(param_file);
  if (model < 0) fatal_error("read_model -- read error %d on model file", model);
  *ninputs = param_int("ninputs");
  *noutputs = param_int("nclasses");
  histogram_test_alloc(model);
  // The module reads a prior for every class of the model; the driver gives
  // PLOT_PRIORS_LENGTH, and a class beyond them has prior 0.
  std::vector<float> priors(static_cast<size_t>(std::max(*noutputs, 1)), 0.0f);
  std::copy(priors_list, priors_list + std::min(*noutputs, PLOT_PRIORS_LENGTH), priors.begin());
  histogram_test_init(model, adjust_priors, priors.data(), use_gauss);
}

float *get_outputs(void) { return *static_cast<float **>(histogram_param(model, "outputs", 0, 0)); }

int classify(float *inputs) { return histogram_classify(model, inputs); }

void over_plot(int /*two_d*/, float /*internals_scale*/, int internals_level, char **plot_labels,
               int x_dimen, int y_dimen, float bound_xmax, float bound_xmin, float bound_ymax,
               float bound_ymin, int /*ubot*/, int /*utop*/, int /*vbot*/, int /*vtop*/) {
  const int ninputs = param_int("ninputs");
  const int nclasses = param_int("nclasses");
  const int grand = param_int("grand");
  const int *nbins = *static_cast<int **>(histogram_param(model, "nbins", 0, 0));
  if (x_dimen < 0 || x_dimen >= ninputs || y_dimen < 0 || y_dimen >= ninputs) return;
  const int nlabels = plot_labels != nullptr ? std::atoi(plot_labels[0]) : 0;
  // Shared bins are one set of edges, drawn once without a class label.
  const bool shared = grand == HISTOGRAM_BINS_PER_INPUT || grand == HISTOGRAM_BINS_USER;
  const int nsets = shared ? std::min(nclasses, 1) : nclasses;
  for (int c = 0; c < nsets; c++) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", c);
    const char *label = shared ? "" : c < nlabels ? plot_labels[c + 1] : number;
    const auto *xbin =
        static_cast<const HISTOGRAM_BIN *>(histogram_param(model, "bin", c, x_dimen));
    each_start(xbin, nbins[c], bound_xmin, bound_xmax, [&](float start) {
      const int u = x2u(start);
      uvline(u, y2v(bound_ymin), u, y2v(bound_ymax));
      if (internals_level > 2) edge_label(u, y2v(bound_ymin) + 10, label);
    });
    if (x_dimen != y_dimen) {
      const auto *ybin =
          static_cast<const HISTOGRAM_BIN *>(histogram_param(model, "bin", c, y_dimen));
      each_start(ybin, nbins[c], bound_ymin, bound_ymax, [&](float start) {
        const int v = y2v(start);
        uvline(x2u(bound_xmin), v, x2u(bound_xmax), v);
        if (internals_level > 2) edge_label(x2u(bound_xmin) + 10, v, label);
      });
    }
    gflush();
  }
}
