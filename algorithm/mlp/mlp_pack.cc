// Multi-layer perceptrons: layers with bias nodes, forward pass,
// back-propagation with momentum, decay and three rate schemes, and the
// model file.
#include "mlp_pack.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "matrix.h"
#include "model.h"
#include "nearest.h"
#include "param_util.h"
#include "random.h"
#include "sigm.h"

namespace {

MODEL_REGISTRY mlpp{};

// Below this size a remembered step no longer counts as momentum once
// underflow checking is on; also the sign threshold of rate adaptation.
constexpr float kTiny = 1e-30f;

MLP_PARAMS *get(int model) {
  assert(model >= 0 && model < mlpp.length && mlpp.list[model] != nullptr);
  return reinterpret_cast<MLP_PARAMS *>(mlpp.list[model]);
}

int last_layer(const MLP_PARAMS *mp) { return mp->nlayers - 1; }

// The vectors and matrices of layer i, sized from mp->layers, all zeroed.
void build_layer(MLP_PARAMS *mp, int i) {
  MLP_MODEL &layer = mp->mlp_model[i];
  const int nodes = mp->layers[i];
  layer.nodes = nodes;
  layer.node_sum = allocate_vector(nodes);
  layer.node_output = allocate_vector(nodes);
  if (i == 0) return;
  const int below = mp->layers[i - 1];
  layer.error_delta = allocate_vector(nodes);
  layer.weights = allocate_matrix(nodes, below);
  layer.weight_delta = allocate_matrix(nodes, below);
  layer.batch_gradient = allocate_matrix(nodes, below);
  if (mp->etta_type == 2) {
    layer.old_gradient = allocate_matrix(nodes, below);
    layer.m_etta = allocate_matrix(nodes, below);
  }
}

// The network's output and target vectors, once every layer is built; fresh
// training state.
void finish_storage(MLP_PARAMS *mp) {
  mp->outputs = mp->mlp_model[last_layer(mp)].node_output;
  mp->desired_outputs = allocate_vector(mp->noutputs);
  mp->check_underflow = 0;
  mp->batch_on = 0;
  mp->batch_cnt = 0;
}

// A zeroed layer array of n records.
MLP_MODEL *new_layers(int n, const char *purpose) {
  auto *layers = static_cast<MLP_MODEL *>(
      nn_malloc(sizeof(MLP_MODEL) * static_cast<size_t>(n), purpose));
  for (int i = 0; i < n; i++) layers[i] = MLP_MODEL{};
  return layers;
}

// Frees whatever of the record has been allocated (a model read only in
// part included) and empties its slot.
void free_record(int model) {
  MLP_PARAMS *mp = get(model);
  if (mp->mlp_model != nullptr) {
    for (int i = 0; i < mp->nlayers; i++) {
      MLP_MODEL &layer = mp->mlp_model[i];
      deallocate_vector(layer.node_sum);
      deallocate_vector(layer.node_output);
      deallocate_vector(layer.error_delta);
      deallocate_matrix(layer.weights);
      deallocate_matrix(layer.weight_delta);
      deallocate_matrix(layer.batch_gradient);
      deallocate_matrix(layer.old_gradient);
      deallocate_matrix(layer.m_etta);
    }
    nn_free(mp->mlp_model, "for freeing mlp layer");
  }
  deallocate_ivector(mp->layers);
  deallocate_ivector(mp->features);
  deallocate_vector(mp->class_cnt);
  deallocate_vector(mp->priors_list);
  deallocate_vector(mp->desired_outputs);
  nn_free(mp, "for freeing mlp model");
  model_free_number(&mlpp, model);
}

// ---- The model file's blocks ----

// Block 1: the network's scalars.
int put_or_get_scalars(FILE *fp, MLP_PARAMS *mp, bool write) {
  PARAM tab[] = {
      {"nlayers", PARAM_INT, &mp->nlayers, 0, 0},
      {"accum_trials", PARAM_INT, &mp->accum_trials, 0, 0},
      {"net_inputs", PARAM_INT, &mp->ninputs, 0, 0},
      {"net_outputs", PARAM_INT, &mp->noutputs, 0, 0},
      {"criterion", PARAM_INT, &mp->cost_func, 0, 0},
      {"etta_type", PARAM_INT, &mp->etta_type, 0, 0},
      {"etta_tau", PARAM_INT, &mp->etta_tau, 0, 0},
      {"total_npat", PARAM_FLOAT, &mp->total_npatterns, 0, 0},
  };
  constexpr int n = sizeof tab / sizeof tab[0];
  return write ? param_putblk(fp, tab, n) : param_getblk(fp, tab, n);
}

// Block 2: the input layer's kind, the widths, the feature list (with the
// list's own length) and the class counts.
int put_lists(FILE *fp, MLP_PARAMS *mp) {
  MLP_MODEL &input = mp->mlp_model[0];
  PARAM tab[] = {
      {"type0", PARAM_INT, &input.sigm_type, 0, 0},
      {"parm0", PARAM_FLOAT, &input.sigm_param, 0, 0},
      {"layers", PARAM_INT_VECTOR, mp->layers, mp->nlayers, 0},
      {"features", PARAM_INT_VECTOR, mp->features, mp->features[0] + 1, 0},
      {"class_cnt", PARAM_FLOAT_VECTOR, mp->class_cnt, mp->noutputs, 0},
  };
  return param_putblk(fp, tab, sizeof tab / sizeof tab[0]);
}

// The block of layer i, and under scheme 2 the block of its rate state.
int put_layer(FILE *fp, MLP_PARAMS *mp, int i) {
  MLP_MODEL &layer = mp->mlp_model[i];
  const int rows = mp->layers[i];
  const int cols = mp->layers[i - 1];
  PARAM tab[] = {
      {"type", PARAM_INT, &layer.sigm_type, 0, 0},
      {"parm", PARAM_FLOAT, &layer.sigm_param, 0, 0},
      {"etta0", PARAM_FLOAT, &layer.etta0, 0, 0},
      {"weights", PARAM_FLOAT_MATRIX, layer.weights[0], rows, cols},
      {"weight_delta", PARAM_FLOAT_MATRIX, layer.weight_delta[0], rows, cols},
  };
  param_putblk(fp, tab, 5);
  if (mp->etta_type != 2) return 0;
  PARAM mas[] = {
      {"old_gradient", PARAM_FLOAT_MATRIX, layer.old_gradient[0], rows, cols},
      {"m_etta", PARAM_FLOAT_MATRIX, layer.m_etta[0], rows, cols},
  };
  param_putblk(fp, mas, 2);
  return 0;
}

// The arrays of a model file as the reader reads them, so that a read costs
// what the file holds, never the sizes it declares. They live outside the
// reader: a format error ends the program in the middle of a read, and
// whatever that left is freed when the next read starts.
ParamFileArray file_layers, file_features, file_class_cnt;
ParamFileArray file_weights, file_weight_delta, file_old_gradient, file_m_etta;

void clear_layer_arrays() {
  for (ParamFileArray *a : {&file_weights, &file_weight_delta, &file_old_gradient, &file_m_etta})
    a->clear();
}

void clear_file_arrays() {
  for (ParamFileArray *a : {&file_layers, &file_features, &file_class_cnt}) a->clear();
  clear_layer_arrays();
}

// Block 2 read: the input layer's kind and the file arrays of the widths,
// the feature list and the class counts, each bounded by the size the
// scalars declare.
int get_lists(FILE *fp, const MLP_PARAMS *mp, int nlayers, MLP_MODEL *input) {
  PARAM tab[] = {
      {"type0", PARAM_INT, &input->sigm_type, 0, 0},
      {"parm0", PARAM_FLOAT, &input->sigm_param, 0, 0},
      {"layers", PARAM_INT_VECTOR | PARAM_GROWN, &file_layers.array, nlayers, 0},
      {"features", PARAM_INT_VECTOR | PARAM_GROWN, &file_features.array, mp->ninputs + 1, 0},
      {"class_cnt", PARAM_FLOAT_VECTOR | PARAM_GROWN, &file_class_cnt.array, mp->noutputs, 0},
  };
  return param_getblk(fp, tab, sizeof tab / sizeof tab[0]);
}

// The block of a layer of rows x cols weights, and under scheme 2 the block
// of its rate state, read: the layer's kind and rate into layer, its
// matrices into the file arrays.
int get_layer(FILE *fp, int etta_type, int rows, int cols, MLP_MODEL *layer) {
  clear_layer_arrays();
  PARAM tab[] = {
      {"type", PARAM_INT, &layer->sigm_type, 0, 0},
      {"parm", PARAM_FLOAT, &layer->sigm_param, 0, 0},
      {"etta0", PARAM_FLOAT, &layer->etta0, 0, 0},
      {"weights", PARAM_FLOAT_MATRIX | PARAM_GROWN, &file_weights.array, rows, cols},
      {"weight_delta", PARAM_FLOAT_MATRIX | PARAM_GROWN, &file_weight_delta.array, rows, cols},
  };
  const int r = param_getblk(fp, tab, 5);
  if (r < 0 || etta_type != 2) return r;
  PARAM mas[] = {
      {"old_gradient", PARAM_FLOAT_MATRIX | PARAM_GROWN, &file_old_gradient.array, rows, cols},
      {"m_etta", PARAM_FLOAT_MATRIX | PARAM_GROWN, &file_m_etta.array, rows, cols},
  };
  return param_getblk(fp, mas, 2);
}

// Sizes read from a file must describe one network whose arrays hold what
// the other sizes index: the widths vector holds all nlayers widths.
bool sizes_agree(const MLP_PARAMS *mp, int nlayers) {
  if (!file_layers.holds(nlayers, 1)) return false;
  for (int i = 0; i < nlayers; i++)
    if (file_layers.at<int>(i) < 2) return false;
  if (mp->ninputs != file_layers.at<int>(0) - 1 ||
      mp->noutputs != file_layers.at<int>(nlayers - 1) - 1)
    return false;
  const int count = file_features.at<int>(0);
  if (count < 0 || count > mp->ninputs) return false;
  for (int i = 1; i <= count; i++)
    if (file_features.at<int>(i) < 0) return false;
  return true;
}

// Makes room for layer record i in the record's layer array, which grows
// as the file's layer blocks arrive (capacity: the records it has room
// for) up to the nlayers the file declares. New records are zeroed.
void reserve_layer(MLP_PARAMS *mp, int i, int nlayers, int *capacity) {
  if (i < *capacity) return;
  long long n = std::max(2LL * *capacity, 4LL);
  if (n > nlayers) n = nlayers;
  auto *grown = static_cast<MLP_MODEL *>(nn_realloc(
      mp->mlp_model, sizeof(MLP_MODEL) * static_cast<size_t>(n), "for mlp model structure during load"));
  for (long long k = *capacity; k < n; k++) grown[k] = MLP_MODEL{};
  mp->mlp_model = grown;
  *capacity = static_cast<int>(n);
}

// ---- Training ----

void feed_fwd_one(MLP_PARAMS *mp, int i) {
  MLP_MODEL &layer = mp->mlp_model[i];
  MLP_MODEL &above = mp->mlp_model[i + 1];
  for (int j = 0; j < layer.nodes - 1; j++)
    layer.node_output[j] = sigm(layer.node_sum[j], layer.sigm_type, layer.sigm_param);
  layer.node_output[layer.nodes - 1] = 1.0f;
  matrix_vector_multiply(above.weights, layer.node_output, above.node_sum, above.nodes,
                         layer.nodes);
}

// Error deltas of the layers below the output, from the top down.
void calc_hidden_deltas(MLP_PARAMS *mp) {
  for (int l = last_layer(mp) - 1; l >= 1; l--) {
    MLP_MODEL &lower = mp->mlp_model[l];
    const MLP_MODEL &upper = mp->mlp_model[l + 1];
    transposed_matrix_vector_multiply(upper.weights, upper.error_delta, lower.error_delta,
                                      lower.nodes, upper.nodes - 1);
    for (int k = 0; k < lower.nodes - 1; k++)
      lower.error_delta[k] *= dsigm(lower.node_output[k], lower.sigm_type, lower.sigm_param);
  }
}

// The momentum carried into a step: none once underflow checking is on
// and the remembered step is negligible.
float momentum(const MLP_PARAMS *mp, float previous_step) {
  if (mp->check_underflow && std::fabs(previous_step) < kTiny) return 0.0f;
  return previous_step * mp->alpha;
}

// The weight step of one pattern, or its gradient added to the batch.
void normal_back_prop(MLP_PARAMS *mp) {
  const bool plain = mp->alpha == 0.0f && mp->decay == 0.0f;
  for (int i = 1; i < mp->nlayers; i++) {
    MLP_MODEL &layer = mp->mlp_model[i];
    const float *below = mp->mlp_model[i - 1].node_output;
    const int ncols = mp->mlp_model[i - 1].nodes;
    for (int j = 0; j < layer.nodes - 1; j++) {
      float *w = layer.weights[j];
      float *wd = layer.weight_delta[j];
      float *bg = layer.batch_gradient[j];
      for (int k = 0; k < ncols; k++) {
        const float g = -layer.error_delta[j] * below[k];
        if (mp->batch_on) {
          bg[k] += g;
        } else if (plain) {
          w[k] += g * layer.etta;
        } else {
          const float step = g * layer.etta + momentum(mp, wd[k]);
          wd[k] = step;
          w[k] += step;
          w[k] -= w[k] * mp->decay;
        }
      }
    }
  }
}

void back_prop(MLP_PARAMS *mp) {
  MLP_MODEL &out = mp->mlp_model[last_layer(mp)];
  if (calc_output_deriv(mp->desired_outputs, mp->outputs, mp->tolerance, out.error_delta,
                        mp->noutputs, out.sigm_type, out.sigm_param, mp->cost_func))
    return;
  calc_hidden_deltas(mp);
  normal_back_prop(mp);
}

// Search-then-converge rates: etta0 (n + 1) / (n + 1 + n^2 / tau).
void set_etta_values(MLP_PARAMS *mp) {
  const int n = mp->accum_trials;
  const float n_sq_over_tau =
      static_cast<float>(n) * static_cast<float>(n) / static_cast<float>(mp->etta_tau);
  for (int i = 1; i < mp->nlayers; i++) {
    MLP_MODEL &layer = mp->mlp_model[i];
    layer.etta = static_cast<float>(static_cast<double>(layer.etta0) * (n + 1.0) /
                                    (n + 1.0 + static_cast<double>(n_sq_over_tau)));
  }
}

// One-hot target of a class, counting the pattern.
void set_class_target(MLP_PARAMS *mp, int desired_class) {
  assert(desired_class >= 0 && desired_class < mp->noutputs);
  mp->class_cnt[desired_class] += 1.0f;
  mp->total_npatterns += 1.0f;
  for (int c = 0; c < mp->noutputs; c++) mp->desired_outputs[c] = c == desired_class ? 1.0f : 0.0f;
}

void start_or_extend_batch(MLP_PARAMS *mp) {
  mp->batch_cnt = mp->batch_on && mp->batch_cnt > 0 ? mp->batch_cnt + 1 : 1;
  mp->batch_on = 1;
}

}  // namespace

int mlp_build(int nlayers_param, const int *layers_param, int etta_type) {
  const int model = model_get_number(&mlpp, static_cast<int>(sizeof(MLP_PARAMS)));
  MLP_PARAMS *mp = get(model);
  mp->nlayers = nlayers_param;
  mp->etta_type = etta_type;
  mp->ninputs = layers_param[0];
  mp->noutputs = layers_param[nlayers_param - 1];
  mp->features = allocate_ivector(mp->ninputs + 1);
  mp->class_cnt = allocate_vector(mp->noutputs);
  mp->priors_list = allocate_vector(mp->noutputs);
  mp->layers = allocate_ivector(nlayers_param);
  mp->mlp_model = new_layers(nlayers_param, "for mlp model structure");
  for (int i = 0; i < nlayers_param; i++) mp->layers[i] = layers_param[i] + 1;
  for (int i = 0; i < nlayers_param; i++) build_layer(mp, i);
  finish_storage(mp);
  return model;
}

void mlp_init(int model, float max_magnitude, int hfunction, int ofunction,
              const float *etta_list, const int *nn_features, int etta_tau) {
  MLP_PARAMS *mp = get(model);
  int count = nn_features != nullptr ? nn_features[0] : 0;
  if (count < 0) count = 0;
  if (count > mp->ninputs) count = mp->ninputs;
  mp->features[0] = count;
  for (int i = 1; i <= count; i++) mp->features[i] = nn_features[i];
  for (int c = 0; c < mp->noutputs; c++) mp->class_cnt[c] = 0.0f;
  mp->total_npatterns = 0.0f;
  mp->adjust_priors = 0;

  MLP_MODEL &input = mp->mlp_model[0];
  input.sigm_type = LINEAR;
  input.etta = input.etta0 = 0.0f;
  for (int i = 1; i < mp->nlayers; i++) {
    MLP_MODEL &layer = mp->mlp_model[i];
    layer.sigm_type = hfunction;
    const int ncols = mp->layers[i - 1];
    for (int j = 0; j < layer.nodes; j++) {
      for (int k = 0; k < ncols; k++) {
        layer.weights[j][k] = (2.0f * random_uniform() - 1.0f) * max_magnitude;
        layer.weight_delta[j][k] = 0.0f;
        layer.batch_gradient[j][k] = 0.0f;
        if (mp->etta_type == 2) {
          layer.m_etta[j][k] = etta_list[i];
          layer.old_gradient[j][k] = 0.0f;
        }
      }
    }
    layer.etta0 = etta_list[i];
    if (mp->etta_type != 2) layer.etta = etta_list[i];
  }
  mp->mlp_model[last_layer(mp)].sigm_type = ofunction;
  mp->etta_tau = etta_tau;
  mp->accum_trials = 0;
}

void mlp_set_train_params(int model, int cost_func, float cost_param, const float *etta_list,
                          float alpha, float decay, float kappa, float epsilon, float tolerance,
                          const float *sigmoid_param_list) {
  MLP_PARAMS *mp = get(model);
  mp->mlp_model[0].sigm_param = sigmoid_param_list[0];
  for (int i = 1; i < mp->nlayers; i++) {
    mp->mlp_model[i].etta = etta_list[i];
    mp->mlp_model[i].sigm_param = sigmoid_param_list[i];
  }
  mp->alpha = alpha;
  mp->decay = decay;
  mp->kappa = kappa;
  mp->epsilon = epsilon;
  mp->tolerance = tolerance;
  mp->cost_func = cost_func;
  init_cost(cost_func, cost_param);
}

void mlp_test_init(int model, int adjust_priors, const float *priors_list) {
  MLP_PARAMS *mp = get(model);
  mp->adjust_priors = adjust_priors;
  if (!adjust_priors) return;
  // Each output is divided by its class's training frequency.
  if (!(mp->total_npatterns > 0.0f))
    fatal_error("mlp_test_init: the model counts no training patterns, %s",
                "priors cannot be adjusted");
  for (int c = 0; c < mp->noutputs; c++) {
    if (!(mp->class_cnt[c] > 0.0f))
      fatal_error("mlp_test_init: the model counts no training patterns of class %d, %s", c,
                  "priors cannot be adjusted");
    mp->priors_list[c] = priors_list[c];
  }
}

void mlp_free(int model) { free_record(model); }

int mlp_read_model(FILE *fp) {
  clear_file_arrays();
  const int model = model_get_number(&mlpp, static_cast<int>(sizeof(MLP_PARAMS)));
  MLP_PARAMS *mp = get(model);
  int r = put_or_get_scalars(fp, mp, false);
  // The input count must be one below an int layer width, and the feature
  // list takes one entry more.
  if (r >= 0 && (mp->nlayers < 2 || mp->ninputs < 1 || mp->ninputs == INT_MAX || mp->noutputs < 1))
    r = MLP_BAD_SIZES;
  // Until the network is complete the record counts only the layers it
  // holds, so that freeing it part way frees what is there.
  const int nlayers = mp->nlayers;
  mp->nlayers = 0;
  MLP_MODEL input{};
  if (r >= 0) r = get_lists(fp, mp, nlayers, &input);
  if (r >= 0 && !sizes_agree(mp, nlayers)) r = MLP_BAD_SIZES;
  if (r >= 0) {
    mp->layers = allocate_ivector(nlayers);
    file_layers.copy_to(mp->layers);
  }
  // A layer is built once its block has been read and its weights hold
  // the rows its width and the width below declare, so that every table
  // follows the file's content.
  int capacity = 0;
  for (int i = 1; r >= 0 && i < nlayers; i++) {
    MLP_MODEL scalars{};
    const int rows = mp->layers[i];
    const int cols = mp->layers[i - 1];
    r = get_layer(fp, mp->etta_type, rows, cols, &scalars);
    // The bias node's row feeds nothing, and files written by hand may
    // leave it out.
    if (r >= 0 && !file_weights.covers(static_cast<long long>(rows - 1) * cols)) r = MLP_BAD_SIZES;
    if (r < 0) break;
    reserve_layer(mp, i, nlayers, &capacity);
    mp->nlayers = i + 1;
    if (i == 1) {
      build_layer(mp, 0);
      mp->mlp_model[0].sigm_type = input.sigm_type;
      mp->mlp_model[0].sigm_param = input.sigm_param;
    }
    build_layer(mp, i);
    MLP_MODEL &layer = mp->mlp_model[i];
    layer.sigm_type = scalars.sigm_type;
    layer.sigm_param = scalars.sigm_param;
    layer.etta0 = scalars.etta0;
    file_weights.copy_to(layer.weights[0]);
    file_weight_delta.copy_to(layer.weight_delta[0]);
    if (mp->etta_type == 2) {
      file_old_gradient.copy_to(layer.old_gradient[0]);
      file_m_etta.copy_to(layer.m_etta[0]);
    }
  }
  if (r < 0) {
    clear_file_arrays();
    free_record(model);
    return r;
  }
  mp->features = allocate_ivector(mp->ninputs + 1);
  file_features.copy_to(mp->features);
  mp->class_cnt = allocate_vector(mp->noutputs);
  file_class_cnt.copy_to(mp->class_cnt);
  mp->priors_list = allocate_vector(mp->noutputs);
  clear_file_arrays();
  finish_storage(mp);
  if (mp->cost_func == PC_PROC) mp->mlp_model[last_layer(mp)].sigm_type = LINEAR;
  mp->adjust_priors = 0;
  return model;
}

int mlp_write_model(int model, FILE *fp) {
  MLP_PARAMS *mp = get(model);
  put_or_get_scalars(fp, mp, true);
  put_lists(fp, mp);
  for (int i = 1; i < mp->nlayers; i++) put_layer(fp, mp, i);
  return nn_fwrite_status(fp);
}

void *mlp_param(int model, const char *param_name, int layer) {
  MLP_PARAMS *mp = get(model);
  auto is = [param_name](const char *name) { return std::strcmp(param_name, name) == 0; };
  if (layer >= 0 && layer < mp->nlayers) {
    MLP_MODEL &l = mp->mlp_model[layer];
    if (is("etta")) return &l.etta;
    if (is("weights")) return &l.weights;
    if (is("sigm_type")) return &l.sigm_type;
    if (is("sigm_param")) return &l.sigm_param;
  }
  if (is("alpha")) return &mp->alpha;
  if (is("decay")) return &mp->decay;
  if (is("tolerance")) return &mp->tolerance;
  if (is("kappa")) return &mp->kappa;
  if (is("epsilon")) return &mp->epsilon;
  if (is("ninputs")) return &mp->ninputs;
  if (is("noutputs")) return &mp->noutputs;
  if (is("trial")) return &mp->accum_trials;
  if (is("output")) return &mp->outputs;
  if (is("features")) return &mp->features;
  if (is("nlayers")) return &mp->nlayers;
  if (is("layers")) return &mp->layers;
  if (is("class_cnt")) return &mp->class_cnt;
  if (is("cost")) return &mp->cost;
  if (is("cost_func")) return &mp->cost_func;
  if (is("total_npatterns")) return &mp->total_npatterns;
  warning("Parameter %s not defined", param_name);
  return nullptr;
}

float mlp_inc_train(int model, const float *inputs, const float *desired_outputs) {
  MLP_PARAMS *mp = get(model);
  mp->accum_trials++;
  mlp_eval(model, inputs);
  if (desired_outputs != mp->desired_outputs)
    std::memcpy(mp->desired_outputs, desired_outputs,
                sizeof(float) * static_cast<size_t>(mp->noutputs));
  back_prop(mp);
  if (mp->etta_type == 1) set_etta_values(mp);
  mp->cost = calc_cost(mp->outputs, mp->desired_outputs, mp->noutputs, mp->cost_func);
  if (!mp->check_underflow && mp->cost < mp->tolerance) mp->check_underflow = 1;
  return mp->cost;
}

int mlp_inc_ctrain(int model, const float *inputs, int desired_class) {
  MLP_PARAMS *mp = get(model);
  set_class_target(mp, desired_class);
  mlp_inc_train(model, inputs, mp->desired_outputs);
  return max_pick(mp->outputs, mp->noutputs);
}

float mlp_batch_train(int model, const float *inputs, const float *desired_outputs) {
  start_or_extend_batch(get(model));
  return mlp_inc_train(model, inputs, desired_outputs);
}

int mlp_batch_ctrain(int model, const float *inputs, int desired_class) {
  start_or_extend_batch(get(model));
  return mlp_inc_ctrain(model, inputs, desired_class);
}

void mlp_batch_update_weights(int model) {
  MLP_PARAMS *mp = get(model);
  const bool adaptive = mp->etta_type == 2;
  for (int i = 1; i < mp->nlayers; i++) {
    MLP_MODEL &layer = mp->mlp_model[i];
    const int ncols = mp->mlp_model[i - 1].nodes;
    for (int j = 0; j < layer.nodes; j++) {
      for (int k = 0; k < ncols; k++) {
        float &bg = layer.batch_gradient[j][k];
        float &wd = layer.weight_delta[j][k];
        float &w = layer.weights[j][k];
        // The step takes the rate from before this batch adapts it.
        const float rate = adaptive ? layer.m_etta[j][k] : layer.etta;
        const float step = bg * rate + momentum(mp, wd);
        if (adaptive) {
          float &og = layer.old_gradient[j][k];
          float &me = layer.m_etta[j][k];
          if (og != 0.0f) {
            const float agreement = bg * og;
            if (agreement > kTiny)
              me += mp->kappa;
            else if (agreement < -kTiny)
              me -= mp->epsilon * me;
            if (me > 1.0f) me = 1.0f;
          }
          og = bg;
        }
        w += step;
        wd = step;
        w -= w * mp->decay;
        bg = 0.0f;
      }
    }
  }
  mp->batch_cnt = 0;
}

void mlp_eval(int model, const float *inputs) {
  MLP_PARAMS *mp = get(model);
  MLP_MODEL &input = mp->mlp_model[0];
  std::memcpy(input.node_sum, inputs, sizeof(float) * static_cast<size_t>(mp->ninputs));
  for (int i = 0; i < last_layer(mp); i++) feed_fwd_one(mp, i);
  const MLP_MODEL &out = mp->mlp_model[last_layer(mp)];
  calc_final_sigm(out.node_sum, mp->outputs, mp->noutputs, out.sigm_type, out.sigm_param,
                  mp->cost_func);
}

int mlp_classify(int model, const float *inputs) {
  MLP_PARAMS *mp = get(model);
  mlp_eval(model, inputs);
  if (mp->adjust_priors) {
    float sum = 0.0f;
    for (int c = 0; c < mp->noutputs; c++) {
      mp->outputs[c] = mp->outputs[c] * mp->priors_list[c] /
                       (mp->class_cnt[c] / mp->total_npatterns);
      sum += mp->outputs[c];
    }
    for (int c = 0; c < mp->noutputs; c++) mp->outputs[c] /= sum;
  }
  return max_pick(mp->outputs, mp->noutputs);
}
