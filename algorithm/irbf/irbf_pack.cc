// Incremental RBF nets: build, initialisation from cluster centres,
// evaluation, the per-pattern gradient step, classification with priors,
// and the model blocks.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "allocate.h"
#include "clust_param.h"
#include "distance.h"
#include "errors.h"
#include "files.h"
#include "irbf.h"
#include "model.h"
#include "nearest.h"
#include "param_util.h"
#include "random.h"
#include "sigm.h"

namespace {

// Registry of live IRBF models: irbf_build takes a number from it and every other entry point
// turns that number back into its IRBF_PARAMS through get().
MODEL_REGISTRY irbfpp{};

// log10(e), and ln(10) for powers of ten.
constexpr double kLog10E = 0.4342944819032518;
constexpr double kLn10 = 2.302585092994046;

// Read code of a model file whose sizes disagree.
constexpr int kBadSizes = -2;

// Model numbers index irbfpp.list directly; the assert checks the range and that the slot was
// filled by irbf_build or irbf_read_model and not yet released by irbf_free.
IRBF_PARAMS *get(int model) {
  assert(model >= 0 && model < irbfpp.length && irbfpp.list[model] != nullptr);
  return reinterpret_cast<IRBF_PARAMS *>(irbfpp.list[model]);
}

// Raises ten to x through exp(x * ln 10), so x = -0.434 gives about 0.368; hidden_eval uses it to
// leave the log10 domain.
float ten_to(float x) { return static_cast<float>(std::exp(static_cast<double>(x) * kLn10)); }

// The inverse variance of unit i on input j.
float inv_var_of(const IRBF_PARAMS *ip, int i, int j) {
  // With grandvar one vector of inverse variances is shared by every unit, otherwise unit i has
  // its own row; only the matching storage was allocated by irbf_build.
  return ip->grandvar ? ip->inv_var[j] : ip->inv_var_m[i][j];
}

// 1 / variance, or 1 / floor for a variance that is not positive (a centre
// that never got a pattern), then floored.
float inverted(float variance, float floor) {
  // Example with floor 0.01: variance 0 gives 1 / 0.01 = 100, which stays; variance 200 gives
  // 0.005, which is raised to 0.01; variance 0.5 gives 2.
  const float inv = variance > 0.0f ? 1.0f / variance : 1.0f / floor;
  return inv < floor ? floor : inv;
}

void copy_features(IRBF_PARAMS *ip, const int *features) {
  // features[0] holds the count and features[1..count] the indices; a null list or a count outside
  // [0, ninputs] is clamped, so at most ninputs + 1 entries are copied into a vector of that size.
  int count = features != nullptr ? features[0] : 0;
  count = std::clamp(count, 0, ip->ninputs);
  ip->features[0] = count;
  for (int i = 1; i <= count; i++) ip->features[i] = features[i];
}

// Every activation divides by the spreads, and a zero variance inverts to
// 1 / floor: none of them may be 0 (or NaN).
void check_hspread(float hspread) {
  // The negated comparison also refuses NaN, which a plain hspread <= 0 test would let through.
  if (!(hspread > 0.0f))
    fatal_error("irbf_init: hspread is negative = %f", static_cast<double>(hspread));
}

void check_extra_hspread(float extra_hspread) {
  if (!(extra_hspread > 0.0f))
    fatal_error("irbf_test_init: extra_hspread is negative = %f",
                static_cast<double>(extra_hspread));
}

void check_floor(float minimum_inv_var) {
  if (!(minimum_inv_var > 0.0f))
    fatal_error("irbf_init: minimum_inv_var is negative = %f",
                static_cast<double>(minimum_inv_var));
}

// The training settings (extra_hspread back to 1.0), and the cost set up.
void store_settings(IRBF_PARAMS *ip, float hspread, float minimum_inv_var, int norm_outputs,
                    float weight_eta, float mean_eta, float inv_var_eta, int cost_func,
                    float cost_param) {
  ip->hspread = hspread;
  // Training always runs with extra_hspread 1; only irbf_test_init widens the Gaussians, and only
  // for evaluation.
  ip->extra_hspread = 1.0f;
  ip->minimum_inv_var = minimum_inv_var;
  ip->norm_outputs = norm_outputs;
  ip->weight_eta = weight_eta;
  ip->mean_eta = mean_eta;
  ip->inv_var_eta = inv_var_eta;
  ip->cost_func = cost_func;
  ip->cost_param = cost_param;
  // init_cost receives the cost settings here, so training, and a model read back from file, use
  // the cost that is stored with it.
  init_cost(cost_func, cost_param);
}

void check_step(const char *name, float eta) {
  // A zero step is allowed and freezes that group of parameters; negative or NaN steps stop the
  // run.
  if (!(eta >= 0.0f))
    fatal_error("irbf_init: %s %f is out of range", name, static_cast<double>(eta));
}

// Hidden activations of invec: Gaussians in the log10 domain, normalised
// to sum to one when asked, then the bias unit.
void hidden_eval(IRBF_PARAMS *ip, const float *invec, float extra_hspread) {
  // factor turns the squared scaled distance d into log10 of exp(-d / (2 hspread extra_hspread));
  // with d = 2 and both spreads 1 this gives -0.434, and ten_to then yields about 0.368.
  const double factor = -kLog10E / (2.0 * static_cast<double>(ip->hspread) *
                                    static_cast<double>(extra_hspread));
  float *h = ip->hidden_out;
  for (int i = 0; i < ip->ngauss_hidden; i++) {
    const float *mean = ip->means[i];
    const float *v = ip->grandvar ? ip->inv_var : ip->inv_var_m[i];
    float d = 0.0f;
    for (int j = 0; j < ip->ninputs; j++) {
      const float diff = invec[j] - mean[j];
      d += diff * diff * v[j];
    }
    // Staying in log10 lets the normalised case divide by the sum without first computing tiny
    // powers of ten that could underflow to zero.
    h[i] = static_cast<float>(static_cast<double>(d) * factor);  // log10 of the Gaussian
  }
  if (ip->norm_outputs) {
    float total = h[0];
    // logadd folds the units' log values into one log total, and subtracting it divides every
    // activation by the same sum.
    for (int i = 1; i < ip->ngauss_hidden; i++) total = logadd(total, h[i]);
    for (int i = 0; i < ip->ngauss_hidden; i++) h[i] = ten_to(h[i] - total);
  } else {
    for (int i = 0; i < ip->ngauss_hidden; i++) h[i] = ten_to(h[i]);
  }
  // The bias unit sits after the Gaussian units at index ngauss_hidden and always outputs 1, so
  // its weight row acts as an output offset.
  if (ip->bias) h[ip->ngauss_hidden] = 1.0f;
}

void eval(IRBF_PARAMS *ip, const float *invec) {
  hidden_eval(ip, invec, ip->extra_hspread);
  float *out = ip->outputs;
  // Outputs are linear sums of hidden activations times the weights (row j belongs to hidden unit
  // j), so they may be negative or exceed one.
  std::fill(out, out + ip->nclasses, 0.0f);
  for (int j = 0; j < ip->nhidden; j++) {
    const float h = ip->hidden_out[j];
    const float *w = ip->weights[j];
    for (int k = 0; k < ip->nclasses; k++) out[k] += w[k] * h;
  }
}

// One gradient step on the weights, means and inverse variances after a
// forward pass of inputs.
void backprop(IRBF_PARAMS *ip, const float *inputs, const float *desired) {
  const int n = ip->ninputs;
  // With a shared variance the contributions of all units are summed here and applied once after
  // the loop, so every unit's mean step sees the inverse variances from the start of the step.
  if (ip->grandvar) std::fill(ip->new_inv_var, ip->new_inv_var + n, 0.0f);
  // The output derivatives depend on nothing the unit loop changes.
  calc_output_deriv(desired, ip->outputs, 0.0f, ip->delta, ip->nclasses, LINEAR, 1.0f,
                    ip->cost_func);
  const float two_spread = 2.0f * ip->hspread;
  for (int i = 0; i < ip->nhidden; i++) {
    float g = 0.0f;
    float s = 0.0f;
    float *w = ip->weights[i];
    for (int k = 0; k < ip->nclasses; k++) {
      // a is the error signal of output k through unit i; g sums it times the weight before the
      // weight moves, because w[k] is only decreased after both sums are taken.
      const float a = ip->delta[k] * ip->hidden_out[i];
      g += a * w[k];
      s += a * ip->outputs[k];
      w[k] -= ip->weight_eta * a;
    }
    // cluster_g keeps the raw back-propagated signal, before the normalisation correction below.
    ip->cluster_g[i] = g;
    if (i == ip->ngauss_hidden) break;  // the bias unit has no centre
    // With normalised activations each unit's output also scales with the shared sum, so the term
    // s, weighted by the outputs, is subtracted from g.
    if (ip->norm_outputs) g = g - s;
    float *mean = ip->means[i];
    for (int j = 0; j < n; j++) {
      const float diff = inputs[j] - mean[j];
      const float v = inv_var_of(ip, i, j);
      // v is read before this unit's inverse variance is updated, so the mean step uses the value
      // from the start of the step.
      mean[j] -= ip->mean_eta * diff * (v / ip->hspread) * g;
      const float term = diff * diff * g;
      if (ip->grandvar) {
        ip->new_inv_var[j] += term;
      } else {
        float &inv = ip->inv_var_m[i][j];
        inv += ip->inv_var_eta * term / two_spread;
        // The floor keeps every inverse variance positive, so no Gaussian becomes flat or inverted
        // however large the gradient is.
        if (inv < ip->minimum_inv_var) inv = ip->minimum_inv_var;
      }
    }
  }
  // Applies the summed change once per input, with the same step size and floor as the per-unit
  // case.
  if (ip->grandvar) {
    for (int j = 0; j < n; j++) {
      float &inv = ip->inv_var[j];
      inv += ip->inv_var_eta * ip->new_inv_var[j] / two_spread;
      if (inv < ip->minimum_inv_var) inv = ip->minimum_inv_var;
    }
  }
}

}  // namespace

int irbf_build(int ninputs, int ngauss_hidden, int bias, int nclasses, int grandvar) {
  // Each size must be at least 1; nhidden adds the optional bias unit to the Gaussian units.
  if (ninputs < 1) fatal_error("irbf_build: ninputs is negative = %d", ninputs);
  if (ngauss_hidden < 1) fatal_error("irbf_build: ngauss_hidden is negative = %d", ngauss_hidden);
  if (nclasses < 1) fatal_error("irbf_build: nclasses is negative = %d", nclasses);
  const int model =
      model_get_number(&irbfpp, static_cast<int>(sizeof(IRBF_PARAMS)));
  IRBF_PARAMS *ip = get(model);
  ip->ninputs = ninputs;
  ip->ngauss_hidden = ngauss_hidden;
  // bias and grandvar are reduced to 0 or 1, because bias is added to nhidden and grandvar is
  // written to and checked in model files.
  ip->bias = bias ? 1 : 0;
  ip->nhidden = ngauss_hidden + ip->bias;
  ip->nclasses = nclasses;
  ip->grandvar = grandvar ? 1 : 0;
  ip->hspread = 1.0f;
  ip->extra_hspread = 1.0f;
  // hidden_out, weights and cluster_g have nhidden rows, covering the bias unit; means and
  // inv_var_m have only ngauss_hidden rows.
  ip->hidden_out = allocate_vector(ip->nhidden);
  ip->desired_outputs = allocate_vector(nclasses);
  ip->outputs = allocate_vector(nclasses);
  ip->means = allocate_matrix(ngauss_hidden, ninputs);
  if (ip->grandvar) {
    ip->inv_var = allocate_vector(ninputs);
    ip->new_inv_var = allocate_vector(ninputs);
  } else {
    ip->inv_var_m = allocate_matrix(ngauss_hidden, ninputs);
  }
  ip->weights = allocate_matrix(ip->nhidden, nclasses);
  ip->features = allocate_ivector(ninputs + 1);
  ip->class_cnt = allocate_vector(nclasses);
  ip->priors_list = allocate_vector(nclasses);
  ip->cluster_g = allocate_vector(ip->nhidden);
  ip->delta = allocate_vector(nclasses);
  ip->adjusted = allocate_vector(nclasses);
  // Priors adjustment stays off until irbf_test_init turns it on.
  ip->adjust_priors = 0;
  return model;
}

// Lets a caller refuse bad spreads before any model exists, with the same checks irbf_init and
// irbf_test_init make.
void irbf_check_spreads(float hspread, float extra_hspread, float minimum_inv_var) {
  check_hspread(hspread);
  check_extra_hspread(extra_hspread);
  check_floor(minimum_inv_var);
}

void irbf_init(int model, float hspread, const int *features, float minimum_inv_var,
               int norm_outputs, float weight_eta, float mean_eta, float inv_var_eta,
               float max_magnitude, int cost_func, float cost_param) {
  IRBF_PARAMS *ip = get(model);
  check_hspread(hspread);
  check_floor(minimum_inv_var);
  check_step("weight_eta", weight_eta);
  check_step("mean_eta", mean_eta);
  check_step("inv_var_eta", inv_var_eta);
  store_settings(ip, hspread, minimum_inv_var, norm_outputs, weight_eta, mean_eta, inv_var_eta,
                 cost_func, cost_param);
  copy_features(ip, features);
  // Class counts and the pattern total start at zero; irbf_inc_ctrain adds to them and
  // irbf_classify divides by them.
  std::fill(ip->class_cnt, ip->class_cnt + ip->nclasses, 0.0f);
  ip->total_npatterns = 0.0f;
  // Each weight maps one random_uniform draw u to (2u - 1) * max_magnitude; u = 0.75 with
  // max_magnitude 0.5 gives 0.25.
  for (int j = 0; j < ip->nhidden; j++)
    for (int k = 0; k < ip->nclasses; k++)
      ip->weights[j][k] = static_cast<float>((2.0 * random_uniform() - 1.0) * max_magnitude);
}

void irbf_initialize_cluster_centers(int model, int clus_model) {
  IRBF_PARAMS *ip = get(model);
  // The centres are merged before the counts and arrays are read, so the values below come from
  // the merged set.
  cluster_merge_centers(clus_model);
  const int ninputs = *static_cast<int *>(cluster_param(clus_model, "ninputs", 0));
  const int ncenters = *static_cast<int *>(cluster_param(clus_model, "ncenters", 0));
  float **centers = *static_cast<float ***>(cluster_param(clus_model, "pcenter", 0));
  float **variances = *static_cast<float ***>(cluster_param(clus_model, "pvariance", 0));
  // Only the first ngauss_hidden centres are used, so the clustering may hold more centres than
  // the net has units, but not fewer.
  if (ninputs != ip->ninputs || ncenters < ip->ngauss_hidden || centers == nullptr)
    fatal_error("irbf_initialize_cluster_centers: %d centers of %d inputs cannot place %d units "
                "of %d inputs",
                ncenters, ninputs, ip->ngauss_hidden, ip->ninputs);
  const int n = ip->ninputs;
  const float floor = ip->minimum_inv_var;
  for (int i = 0; i < ip->ngauss_hidden; i++)
    std::memcpy(ip->means[i], centers[i], sizeof(float) * static_cast<size_t>(n));
  if (ip->grandvar) {
    for (int j = 0; j < n; j++) {
      float sum = 0.0f;
      for (int i = 0; i < ip->ngauss_hidden; i++) sum += variances[i][j];
      // The shared inverse variance per input comes from the mean of the used centres' variances:
      // 0.5 and 1.5 average to 1.0 and invert to 1.0.
      ip->inv_var[j] = inverted(sum / static_cast<float>(ip->ngauss_hidden), floor);
    }
  } else {
    for (int i = 0; i < ip->ngauss_hidden; i++)
      for (int j = 0; j < n; j++) ip->inv_var_m[i][j] = inverted(variances[i][j], floor);
  }
}

void irbf_test_init(int model, int adjust_priors, const float *priors_list, float extra_hspread) {
  IRBF_PARAMS *ip = get(model);
  check_extra_hspread(extra_hspread);
  // The widened spread is applied by every later eval, including the forward passes of further
  // training, until it is set again.
  ip->extra_hspread = extra_hspread;
  ip->adjust_priors = adjust_priors;
  if (adjust_priors) {
    if (priors_list == nullptr)
      fatal_error("irbf_test_init: priors adjustment asked without a priors list");
    // nclasses priors are copied, so the caller's list must hold at least that many entries.
    std::copy(priors_list, priors_list + ip->nclasses, ip->priors_list);
  }
}

int irbf_inc_ctrain(int model, const float *invec, int class_) {
  IRBF_PARAMS *ip = get(model);
  // The database refuses such classes; a caller that slips one through
  // must not write outside the class counts.
  if (class_ < 0 || class_ >= ip->nclasses)
    fatal_error("irbf_inc_ctrain: class %d is out of range [0,%d]", class_, ip->nclasses - 1);
  // These counts give the training share of each class that irbf_classify divides out when priors
  // are adjusted.
  ip->class_cnt[class_] += 1.0f;
  ip->total_npatterns += 1.0f;
  // The desired output vector is one-of-n: 1 for the pattern's class and 0 for every other class.
  std::fill(ip->desired_outputs, ip->desired_outputs + ip->nclasses, 0.0f);
  ip->desired_outputs[class_] = 1.0f;
  irbf_inc_train(model, invec, ip->desired_outputs);
  // The step changes the weights, not the outputs it started from.
  return max_pick(ip->outputs, ip->nclasses);
}

void irbf_inc_train(int model, const float *invec, const float *desired) {
  IRBF_PARAMS *ip = get(model);
  // backprop reads the outputs and hidden activations that this eval leaves in ip, so the forward
  // pass must come first.
  eval(ip, invec);
  backprop(ip, invec, desired);
}

void irbf_eval(int model, const float *invec) { eval(get(model), invec); }

int irbf_classify(int model, const float *invec) {
  IRBF_PARAMS *ip = get(model);
  eval(ip, invec);
  float *out = ip->outputs;
  if (!ip->adjust_priors) return max_pick(out, ip->nclasses);
  // A class without training patterns has no share to divide by: its
  // adjusted output is 0. With nothing left the plain result stands.
  float *adjusted = ip->adjusted;
  float sum = 0.0f;
  bool any = false;
  for (int i = 0; i < ip->nclasses; i++) {
    adjusted[i] = 0.0f;
    if (ip->class_cnt[i] > 0.0f)
      adjusted[i] = out[i] * ip->priors_list[i] / (ip->class_cnt[i] / ip->total_npatterns);
    sum += adjusted[i];
    if (adjusted[i] != 0.0f) any = true;
  }
  if (!any) return max_pick(out, ip->nclasses);
  // Linear outputs can be negative: a sum that is not positive would flip
  // or break the order, so the adjusted outputs then stay undivided.
  const bool divide = sum > 0.0f && std::isfinite(sum);
  // Dividing by a positive sum keeps the order of the outputs and makes them sum to one, and those
  // values overwrite ip->outputs.
  for (int i = 0; i < ip->nclasses; i++) out[i] = divide ? adjusted[i] / sum : adjusted[i];
  return max_pick(out, ip->nclasses);
}

int irbf_write_model(int model, FILE *fp) {
  IRBF_PARAMS *ip = get(model);
  PARAM scalars[] = {
      {"ninputs", PARAM_INT, &ip->ninputs, 0, 0},
      {"ngauss_hidden", PARAM_INT, &ip->ngauss_hidden, 0, 0},
      {"bias", PARAM_INT, &ip->bias, 0, 0},
      {"nhidden", PARAM_INT, &ip->nhidden, 0, 0},
      {"nclasses", PARAM_INT, &ip->nclasses, 0, 0},
      {"hspread", PARAM_FLOAT, &ip->hspread, 0, 0},
      {"total_npat", PARAM_FLOAT, &ip->total_npatterns, 0, 0},
      {"norm_outs", PARAM_INT, &ip->norm_outputs, 0, 0},
      {"grandvar", PARAM_INT, &ip->grandvar, 0, 0},
      {"cost_func", PARAM_INT, &ip->cost_func, 0, 0},
      {"cost_param", PARAM_FLOAT, &ip->cost_param, 0, 0},
  };
  // The model is written as three blocks, scalars, then arrays, then variances, in the order
  // irbf_read_model reads them back.
  param_putblk(fp, scalars, 11);
  PARAM arrays[] = {
      {"centroids", PARAM_FLOAT_MATRIX, ip->means[0], ip->ngauss_hidden, ip->ninputs},
      {"weights", PARAM_FLOAT_MATRIX, ip->weights[0], ip->nhidden, ip->nclasses},
      {"features", PARAM_INT_VECTOR, ip->features, ip->features[0] + 1, 0},
      {"class_cnt", PARAM_FLOAT_VECTOR, ip->class_cnt, ip->nclasses, 0},
  };
  param_putblk(fp, arrays, 4);
  PARAM variances[] = {
      ip->grandvar ? PARAM{"inv_var", PARAM_FLOAT_VECTOR, ip->inv_var, ip->ninputs, 0}
                   : PARAM{"inv_var", PARAM_FLOAT_MATRIX, ip->inv_var_m[0], ip->ngauss_hidden,
                           ip->ninputs},
  };
  param_putblk(fp, variances, 1);
  return nn_fwrite_status(fp);
}

int irbf_read_model(FILE *fp, float weight_eta, float mean_eta, float inv_var_eta,
                    float minimum_inv_var) {
  int ninputs = 0, ngauss_hidden = 0, bias = 0, nhidden = 0, nclasses = 0;
  int norm_outputs = 0, grandvar = 0, cost_func = 0;
  float hspread = 1.0f, total_npatterns = 0.0f, cost_param = 1.0f;
  PARAM scalars[] = {
      {"ninputs", PARAM_INT, &ninputs, 0, 0},
      {"ngauss_hidden", PARAM_INT, &ngauss_hidden, 0, 0},
      {"bias", PARAM_INT, &bias, 0, 0},
      {"nhidden", PARAM_INT, &nhidden, 0, 0},
      {"nclasses", PARAM_INT, &nclasses, 0, 0},
      {"hspread", PARAM_FLOAT, &hspread, 0, 0},
      {"total_npat", PARAM_FLOAT, &total_npatterns, 0, 0},
      {"norm_outs", PARAM_INT, &norm_outputs, 0, 0},
      {"grandvar", PARAM_INT, &grandvar, 0, 0},
      {"cost_func", PARAM_INT, &cost_func, 0, 0},
      {"cost_param", PARAM_FLOAT, &cost_param, 0, 0},
  };
  int r = param_getblk(fp, scalars, 11);
  // A negative code from param_getblk is returned to the caller unchanged.
  if (r < 0) return r;
  // The sizes shape every array the blocks below are read into.
  if (ninputs < 1 || ngauss_hidden < 1 || nclasses < 1 || (bias != 0 && bias != 1) ||
      nhidden != static_cast<long long>(ngauss_hidden) + bias || (grandvar != 0 && grandvar != 1) ||
      !(hspread > 0.0f))
    return kBadSizes;

  // The arrays are read before the net is built, into storage that grows
  // with their entries, and must hold every value the sizes declare (the
  // writer writes them whole): a few bytes that claim millions of hidden
  // units cost nothing.
  ParamFileArray centroids, weights, features, class_cnt, inv_var;
  PARAM arrays[] = {
      {"centroids", PARAM_FLOAT_MATRIX | PARAM_GROWN, &centroids.array, ngauss_hidden, ninputs},
      {"weights", PARAM_FLOAT_MATRIX | PARAM_GROWN, &weights.array, nhidden, nclasses},
      {"features", PARAM_INT_VECTOR | PARAM_GROWN, &features.array, ninputs + 1, 0},
      {"class_cnt", PARAM_FLOAT_VECTOR | PARAM_GROWN, &class_cnt.array, nclasses, 0},
  };
  r = param_getblk(fp, arrays, 4);
  const int nfeatures = features.at<int>(0);
  // The feature count must lie in [0, ninputs] and every index must be non-negative before any
  // entry is copied.
  bool bad = nfeatures < 0 || nfeatures > ninputs;
  for (int i = 1; !bad && i <= nfeatures; i++) bad = features.at<int>(i) < 0;
  // The variance block is only read when the array block was read and the feature list passed.
  if (r >= 0 && !bad) {
    PARAM variances[] = {
        grandvar ? PARAM{"inv_var", PARAM_FLOAT_VECTOR | PARAM_GROWN, &inv_var.array, ninputs, 0}
                 : PARAM{"inv_var", PARAM_FLOAT_MATRIX | PARAM_GROWN, &inv_var.array,
                         ngauss_hidden, ninputs},
    };
    r = param_getblk(fp, variances, 1);
  }
  if (r < 0) return r;
  // Every array must hold the full shape the scalars declare before irbf_build allocates anything,
  // so a short file yields kBadSizes (-2) and no model.
  if (bad || !centroids.holds(ngauss_hidden, ninputs) || !weights.holds(nhidden, nclasses) ||
      !class_cnt.holds(nclasses) ||
      !(grandvar ? inv_var.holds(ninputs) : inv_var.holds(ngauss_hidden, ninputs)))
    return kBadSizes;

  const int model = irbf_build(ninputs, ngauss_hidden, bias, nclasses, grandvar);
  IRBF_PARAMS *ip = get(model);
  // The learning steps and floor come from the caller, not the file, while the cost settings come
  // from the file; extra_hspread is reset to 1.
  store_settings(ip, hspread, minimum_inv_var, norm_outputs, weight_eta, mean_eta, inv_var_eta,
                 cost_func, cost_param);
  ip->total_npatterns = total_npatterns;
  centroids.copy_to(ip->means[0]);
  weights.copy_to(ip->weights[0]);
  for (int i = 0; i <= nfeatures; i++) ip->features[i] = features.at<int>(i);
  class_cnt.copy_to(ip->class_cnt);
  // The variances are copied into whichever storage irbf_build allocated for the grandvar read
  // from the file.
  inv_var.copy_to(grandvar ? ip->inv_var : ip->inv_var_m[0]);
  return model;
}

void *irbf_param(int model, const char *param_name) {
  IRBF_PARAMS *ip = get(model);
  struct Field {
    const char *name;
    void *address;
  };
  // Each entry gives the address of the field itself, so for an array the caller receives the
  // address of its pointer (for example float ** * for means) and must cast accordingly.
  const Field fields[] = {
      {"ninputs", &ip->ninputs},
      {"ngauss_hidden", &ip->ngauss_hidden},
      {"bias", &ip->bias},
      {"nhidden", &ip->nhidden},
      {"nclasses", &ip->nclasses},
      {"hspread", &ip->hspread},
      {"features", &ip->features},
      {"means", &ip->means},
      {"inv_var", &ip->inv_var},
      {"inv_var_m", &ip->inv_var_m},
      {"norm_outputs", &ip->norm_outputs},
      {"outputs", &ip->outputs},
      {"grandvar", &ip->grandvar},
      {"weights", &ip->weights},
      {"class_cnt", &ip->class_cnt},
      {"total_npatterns", &ip->total_npatterns},
  };
  for (const Field &f : fields)
    if (std::strcmp(param_name, f.name) == 0) return f.address;
  // An unknown name only warns and returns null, so callers must check the result.
  warning("parameter %s not defined", param_name);
  return nullptr;
}

int irbf_read_cluster(const char *param_path, FILE *param_file, int *pninputs, int *pncenters,
                      int **features) {
  // The reader hands back its own list, sized from the file; the caller's
  // lists are never written into.
  int noutputs = 0;
  int *list = nullptr;
  const int cluster = cluster_read_paramfile(param_file, pninputs, &noutputs, pncenters, &list);
  // A failing read stops the run with the reader's code and the file path.
  if (cluster < 0) fatal_error("irbf: read error %d on parameter file %s", cluster, param_path);
  cluster_merge_centers(cluster);
  *pncenters = *static_cast<int *>(cluster_param(cluster, "ncenters", 0));
  // The centre count is read again after merging, and a set left with no centre stops the run.
  if (*pncenters < 1) fatal_error("irbf_read_cluster: No centers from clustering");
  *features = list;
  return cluster;
}

void irbf_free(int model) {
  IRBF_PARAMS *ip = get(model);
  // Every array irbf_build may have allocated is released, then the parameter block, then the
  // registry number, so the model number must not be used afterwards.
  deallocate_vector(ip->hidden_out);
  deallocate_vector(ip->desired_outputs);
  deallocate_vector(ip->outputs);
  deallocate_matrix(ip->means);
  deallocate_vector(ip->inv_var);
  deallocate_vector(ip->new_inv_var);
  deallocate_matrix(ip->inv_var_m);
  deallocate_matrix(ip->weights);
  deallocate_ivector(ip->features);
  deallocate_vector(ip->class_cnt);
  deallocate_vector(ip->priors_list);
  deallocate_vector(ip->cluster_g);
  deallocate_vector(ip->delta);
  deallocate_vector(ip->adjusted);
  nn_free(ip, "freeing irbf model");
  model_free_number(&irbfpp, model);
}
