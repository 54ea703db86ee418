// The ROC-area training cost.
#include "roc_cost.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "errors.h"
#include "sigm.h"

namespace {

struct ROC_BIN {
  int nfalse;        // false alarms in this bin
  int nhit;          // hits in this bin
  int nfalse_above;  // false alarms in all later bins (lower values)
  int nhit_below;    // hits in all earlier bins (higher values)
};

struct ROC_OUTPUT {
  int nfalse;                     // counted patterns whose class is not this output
  int nhit;                       // counted patterns whose class is this output
  float area;                     // area under the ROC curve, set at the close
  float bin_min;                  // smallest value seen
  float bin_max;                  // largest value seen
  std::vector<ROC_BIN> bins;      // [nbins]
  std::vector<float> false_slope;  // [nbins] derivative of a false alarm per bin
  std::vector<float> true_slope;   // [nbins] derivative of a hit per bin
};

struct ROC_STRUCT {
  int noutputs;                    // outputs (classes)
  int nbins;                       // bins per output
  int cur_roc;                     // set of the last closed epoch, -1 before the first
  int next_roc;                    // set being accumulated
  std::vector<float> cost_vector;  // [noutputs] scratch of roc_calc_cost
  std::vector<ROC_OUTPUT> roc[2];  // two statistics sets, [noutputs] each
};

std::unique_ptr<ROC_STRUCT> rocpp;
int epoch_num = 0;
const float window[10] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

void roc_init_next_roc() {
  for (ROC_OUTPUT &out : rocpp->roc[rocpp->next_roc]) {
    out.nfalse = 0;
    out.nhit = 0;
    out.area = 0.0f;
    out.bin_min = FLT_MAX;
    out.bin_max = -FLT_MAX;
    for (ROC_BIN &bin : out.bins) bin.nfalse = bin.nhit = 0;
  }
}

int roc_cost_get_class(const float *desired_outputs) {
  int k = 0;
  for (int i = 1; i < rocpp->noutputs; i++)
    if (desired_outputs[i] > desired_outputs[k]) k = i;
  return k;
}

// (1 - o) * nbins in double; range-tested before it becomes an int.
double bin_position(float o) { return (1.0 - static_cast<double>(o)) * rocpp->nbins; }

// The bin that counts o, or -1 when o lies outside every bin (NaN included).
int roc_cost_get_bin(float o) {
  double v = bin_position(o);
  if (!(v >= 0.0 && v < rocpp->nbins)) return -1;
  return static_cast<int>(v);
}

// The bin whose statistics price o: out-of-range values go to the nearest
// end, NaN to the last bin.
int clamped_bin(float o) {
  double v = bin_position(o);
  if (std::isnan(v) || v >= rocpp->nbins) return rocpp->nbins - 1;
  if (v < 0.0) return 0;
  return static_cast<int>(v);
}

// The change of output i's Mann-Whitney area if the pattern were added to
// the closed statistics. Without any pattern of the other kind the area of
// that output stays 0, so the change is 0 as well.
float roc_calc_change(int i, float o, bool hit) {
  const ROC_OUTPUT &out = rocpp->roc[rocpp->cur_roc][static_cast<size_t>(i)];
  const ROC_BIN &bin = out.bins[static_cast<size_t>(clamped_bin(o))];
  if (hit) {
    if (out.nfalse == 0) return 0.0f;
    return static_cast<float>(((bin.nfalse * 0.5 + bin.nfalse_above) / out.nfalse - out.area) /
                              (out.nhit + 1));
  }
  if (out.nhit == 0) return 0.0f;
  return static_cast<float>(((bin.nhit * 0.5 + bin.nhit_below) / out.nhit - out.area) /
                            (out.nfalse + 1));
}

// Weighted mean over bins j-9..j+9, in place and in increasing bin order.
void smooth(std::vector<float> &slope) {
  int n = static_cast<int>(slope.size());
  for (int j = 0; j < n; j++) {
    float sum = 0.0f;
    float weight = 0.0f;
    for (int k = -9; k <= 9; k++) {
      int b = j + k;
      if (b < 0 || b >= n) continue;
      float w = window[std::abs(k)];
      sum += w * slope[static_cast<size_t>(b)];
      weight += w;
    }
    slope[static_cast<size_t>(j)] = sum / weight;
  }
}

void close_output(ROC_OUTPUT &out, int nbins) {
  int F = out.nfalse;
  int H = out.nhit;
  int c = F;
  int s = 0;
  double area = 0.0;
  for (ROC_BIN &bin : out.bins) {
    c -= bin.nfalse;
    bin.nfalse_above = c;
    bin.nhit_below = s;
    area += bin.nfalse * (bin.nhit * 0.5 + s);
    s += bin.nhit;
  }
  bool both = F != 0 && H != 0;
  if (both) area /= static_cast<double>(F) * static_cast<double>(H);
  out.area = static_cast<float>(area);

  out.false_slope[0] = 0.0f;
  out.true_slope[0] = 0.0f;
  for (int j = 1; j < nbins; j++) {
    const ROC_BIN &prev = out.bins[static_cast<size_t>(j - 1)];
    const ROC_BIN &bin = out.bins[static_cast<size_t>(j)];
    float false_slope = 0.5f * static_cast<float>(prev.nhit + bin.nhit);
    float true_slope = -0.5f * static_cast<float>(prev.nfalse + bin.nfalse);
    if (both) {
      false_slope *= static_cast<float>(nbins) / static_cast<float>(H);
      true_slope *= static_cast<float>(nbins) / static_cast<float>(F);
    }
    out.false_slope[static_cast<size_t>(j)] = false_slope;
    out.true_slope[static_cast<size_t>(j)] = true_slope;
  }
  smooth(out.false_slope);
  smooth(out.true_slope);
}

bool closed() { return rocpp && rocpp->cur_roc >= 0; }

}  // namespace

void roc_cost_init(int noutputs, int nbins) {
  rocpp.reset();
  if (noutputs < 0) noutputs = 0;
  if (nbins < 1) nbins = 1;
  try {
    auto state = std::make_unique<ROC_STRUCT>();
    state->noutputs = noutputs;
    state->nbins = nbins;
    state->cur_roc = -1;
    state->next_roc = 0;
    state->cost_vector.assign(static_cast<size_t>(noutputs), 0.0f);
    for (std::vector<ROC_OUTPUT> &set : state->roc) {
      set.resize(static_cast<size_t>(noutputs));
      for (ROC_OUTPUT &out : set) {
        out = ROC_OUTPUT{0, 0, 0.0f, FLT_MAX, -FLT_MAX, {}, {}, {}};
        out.bins.assign(static_cast<size_t>(nbins), ROC_BIN{0, 0, 0, 0});
        out.false_slope.assign(static_cast<size_t>(nbins), 0.0f);
        out.true_slope.assign(static_cast<size_t>(nbins), 0.0f);
      }
    }
    rocpp = std::move(state);
  } catch (const std::bad_alloc &) {
    fatal_error("nn_malloc: Can't allocate %d outputs of %d bins %s", noutputs, nbins,
                "for roc cost structure");
  }
  epoch_num = 0;
  roc_init_next_roc();
}

float roc_cost_train(const float *outputs, const float *desired_outputs) {
  if (!rocpp) return 0.0f;
  int k = roc_cost_get_class(desired_outputs);
  std::vector<ROC_OUTPUT> &set = rocpp->roc[rocpp->next_roc];
  for (int i = 0; i < rocpp->noutputs; i++) {
    ROC_OUTPUT &out = set[static_cast<size_t>(i)];
    float o = outputs[i];
    if (o < out.bin_min) out.bin_min = o;
    if (o > out.bin_max) out.bin_max = o;
    int b = roc_cost_get_bin(o);
    if (b < 0) continue;
    if (i == k) {
      out.nhit++;
      out.bins[static_cast<size_t>(b)].nhit++;
    } else {
      out.nfalse++;
      out.bins[static_cast<size_t>(b)].nfalse++;
    }
  }
  return roc_calc_cost(outputs, desired_outputs);
}

float roc_calc_cost(const float *outputs, const float *desired_outputs) {
  if (!rocpp) return 0.0f;
  if (!closed()) return calc_cost(outputs, desired_outputs, rocpp->noutputs, SQ_ERR);
  return roc_calc_cost_vector(outputs, desired_outputs, rocpp->cost_vector.data());
}

float roc_calc_cost_vector(const float *outputs, const float *desired_outputs, float *cost_vector) {
  if (!rocpp) return 0.0f;
  int n = rocpp->noutputs;
  if (!closed()) return calc_cost_vector(outputs, desired_outputs, cost_vector, n, SQ_ERR);
  if (n < 1) return 0.0f;
  int k = roc_cost_get_class(desired_outputs);
  const std::vector<ROC_OUTPUT> &set = rocpp->roc[rocpp->cur_roc];
  float sum = 0.0f;
  for (int i = 0; i < n; i++) {
    cost_vector[i] = roc_calc_change(i, outputs[i], i == k) + set[static_cast<size_t>(i)].area;
    sum += cost_vector[i];
  }
  return sum / static_cast<float>(n);
}

int roc_calc_deriv(const float *outputs, const float *desired_outputs, float *derivative) {
  if (!rocpp) return 0;
  int n = rocpp->noutputs;
  if (!closed()) {
    for (int i = 0; i < n; i++) derivative[i] = outputs[i] - desired_outputs[i];
    return 0;
  }
  int k = roc_cost_get_class(desired_outputs);
  const std::vector<ROC_OUTPUT> &set = rocpp->roc[rocpp->cur_roc];
  for (int i = 0; i < n; i++) {
    const ROC_OUTPUT &out = set[static_cast<size_t>(i)];
    size_t b = static_cast<size_t>(clamped_bin(outputs[i]));
    derivative[i] = i == k ? out.true_slope[b] : out.false_slope[b];
  }
  return 0;
}

void roc_cost_finish_epoch(void) {
  if (!rocpp) return;
  epoch_num++;
  if (epoch_num > 1) {
    rocpp->cur_roc = rocpp->next_roc;
    rocpp->next_roc = (rocpp->next_roc + 1) % 2;
    for (ROC_OUTPUT &out : rocpp->roc[rocpp->cur_roc]) close_output(out, rocpp->nbins);
  }
  roc_init_next_roc();
}

float roc_cost_get_area(int target) {
  if (!closed() || target < 0 || target >= rocpp->noutputs) return 0.0f;
  return rocpp->roc[rocpp->cur_roc][static_cast<size_t>(target)].area;
}

int roc_cost_get_noutputs(void) { return rocpp ? rocpp->noutputs : 0; }

void roc_print_values(int target, FILE *fp) {
  if (!closed() || target < 0 || target >= rocpp->noutputs) return;
  const ROC_OUTPUT &out = rocpp->roc[rocpp->cur_roc][static_cast<size_t>(target)];
  for (const ROC_BIN &bin : out.bins) {
    float false_alarm = 0.0f;
    float detection = 0.0f;
    if (out.nfalse != 0)
      false_alarm = 100.0f * static_cast<float>(out.nfalse - bin.nfalse_above - bin.nfalse) /
                    static_cast<float>(out.nfalse);
    if (out.nhit != 0)
      detection = 100.0f * static_cast<float>(bin.nhit_below) / static_cast<float>(out.nhit);
    std::fprintf(fp, "%f ", false_alarm);
    std::fprintf(fp, "%f ", detection);
    std::fprintf(fp, "\n");
  }
}

void roc_print_slopes(int target, FILE *fp) {
  if (!closed() || target < 0 || target >= rocpp->noutputs) return;
  const ROC_OUTPUT &out = rocpp->roc[rocpp->cur_roc][static_cast<size_t>(target)];
  for (int b = 0; b < rocpp->nbins; b++)
    std::fprintf(fp, "%d %f %f\n", b, out.false_slope[static_cast<size_t>(b)],
                 out.true_slope[static_cast<size_t>(b)]);
}

void roc_cost_free(void) { rocpp.reset(); }
