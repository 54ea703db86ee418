// Multi-layer perceptron models: build, training by back-propagation,
// evaluation and classification, and the model file.
#ifndef TESSALY_MLP_PACK_H
#define TESSALY_MLP_PACK_H

#include <cstdio>

// One layer. Every layer counts a bias node last, whose output is 1.0.
struct MLP_MODEL {
  int nodes;              // nodes including the bias node
  int sigm_type;          // sigmoid kind applied to this layer's sums
  float sigm_param;       // its parameter
  float *node_sum;        // [nodes] weighted input sums (layer 0: the inputs)
  float *node_output;     // [nodes] squashed outputs, the last one 1.0
  float *error_delta;     // [nodes] back-propagated error (layers >= 1)
  float **weights;        // [nodes][nodes of the layer below]; row j feeds node j,
                          // the last column is the bias weight
  float **weight_delta;   // same shape: last applied step (momentum memory)
  float **batch_gradient;  // same shape: gradient summed over the current batch
  float **old_gradient;   // same shape: previous batch gradient (rate scheme 2 only)
  float **m_etta;         // same shape: per-weight learning rates (rate scheme 2 only)
  float etta;             // current learning rate of the layer
  float etta0;            // initial learning rate of the layer
};

// One network. Layer 0 has only nodes, sigm_type, sigm_param, node_sum and
// node_output.
struct MLP_PARAMS {
  int nlayers;            // layers including the input and output layers
  int *layers;            // [nlayers] nodes per layer, bias included
  float alpha;            // momentum factor
  float decay;            // weight-decay factor
  float kappa;            // additive rate increase of scheme 2
  float epsilon;          // multiplicative rate decrease of scheme 2
  float tolerance;        // output dead zone; cost below which underflow checking starts
  int ninputs;            // network inputs (layers[0] - 1)
  int noutputs;           // network outputs (layers[nlayers-1] - 1)
  int cost_func;          // cost-function code
  int accum_trials;       // training presentations so far
  int etta_type;          // 0 fixed rates, 1 search-then-converge, 2 per-weight adaptive
  int etta_tau;           // time constant of scheme 1
  float *outputs;         // [noutputs] the last layer's node_output
  float *desired_outputs;  // [noutputs] one-hot target of class training
  int check_underflow;    // set once a pattern cost fell below tolerance
  float cost;             // cost of the last trained pattern
  int batch_on;           // training accumulates gradients for a batch update
  int batch_cnt;          // patterns in the current batch
  int *features;          // [ninputs+1] counted feature list, count in element 0
  float *class_cnt;       // [noutputs] training patterns per class
  float total_npatterns;  // training patterns in all
  int adjust_priors;      // classification re-weights the outputs by priors_list
  float *priors_list;     // [noutputs] class priors for that re-weighting
  MLP_MODEL *mlp_model;   // [nlayers]
};

// Read code of a model file whose sizes cannot make a network: fewer than
// two layers, a widths vector that does not hold them all, a layer of fewer
// than two nodes, input or output counts that disagree with the first or
// last layer, a feature list whose count is outside 0..ninputs or that holds
// a negative index, or a layer whose weights stop short of the rows of its
// nodes (only the bias node's row may be left out). -1 is a missing block.
constexpr int MLP_BAD_SIZES = -2;

// Returns the handle of a new network of nlayers layers of the widths
// layers_param[0..nlayers-1] (without bias nodes) and learning-rate scheme
// etta_type; every array is zeroed. The module owns the record. Fatal only
// when memory runs out.
int mlp_build(int nlayers_param, const int *layers_param, int etta_type);

// Starts training afresh: copies the counted list nn_features (count cut to
// 0..ninputs; NULL counts as empty), clears class counts and prior
// adjustment, makes layer 0 linear, gives every other layer kind hfunction
// (the last one ofunction), weights uniform in [-max_magnitude,
// max_magnitude] and the rate etta_list[i] (element 0 is not used), and
// stores etta_tau. Draws from the library's random generator.
void mlp_init(int model, float max_magnitude, int hfunction, int ofunction,
              const float *etta_list, const int *nn_features, int etta_tau);

// Sets the training factors: layer i's rate etta_list[i] and sigmoid
// parameter sigmoid_param_list[i] (layer 0 takes only the parameter), the
// cost code, and init_cost(cost_func, cost_param).
void mlp_set_train_params(int model, int cost_func, float cost_param, const float *etta_list,
                          float alpha, float decay, float kappa, float epsilon, float tolerance,
                          const float *sigmoid_param_list);

// Sets prior adjustment for classification; when set, copies
// priors_list[0..noutputs-1]. Adjusting divides by each class's training
// frequency, so it is fatal when the model counts no training pattern, or
// none of some class ("mlp_test_init: ...").
void mlp_test_init(int model, int adjust_priors, const float *priors_list);

// Frees the network and empties its slot. Cannot fail.
void mlp_free(int model);

// Reads the next network from fp (text before its first block is skipped)
// and returns its handle; or -1 for a missing block, or MLP_BAD_SIZES, with
// nothing left allocated. What it allocates follows what the file holds,
// never the sizes it declares: each layer is built once its block is read. Format errors inside a block end the program
// (parameter-block reader). Under cost code 3 the output layer is made
// linear; prior adjustment is off.
int mlp_read_model(FILE *fp);

// Writes the network's blocks. Returns 0, or -1 when the stream reports a
// write error.
int mlp_write_model(int model, FILE *fp);

// The address of the named field, for the layer given where the field
// belongs to a layer: "etta", "sigm_type", "sigm_param" (of that layer),
// "weights" (float ***, of that layer), "alpha", "decay", "tolerance",
// "kappa", "epsilon", "ninputs", "noutputs", "trial" (accum_trials),
// "output" (float **), "features" (int **), "nlayers", "layers" (int **),
// "class_cnt" (float **), "cost", "cost_func", "total_npatterns". Any other
// name, or a layer outside the network, warns "Parameter %s not defined"
// and gives NULL.
void *mlp_param(int model, const char *param_name, int layer);

// One training step on inputs[ninputs] towards desired_outputs[noutputs]:
// forward pass, back-propagation and weight step (none when every output is
// within tolerance), new rates under scheme 1. Returns the pattern cost.
float mlp_inc_train(int model, const float *inputs, const float *desired_outputs);

// As mlp_inc_train on the one-hot target of desired_class (0..noutputs-1),
// counting the pattern for its class. Returns the index of the largest
// output of the forward pass.
int mlp_inc_ctrain(int model, const float *inputs, int desired_class);

// The same, accumulating gradients into the current batch instead of
// changing the weights (batch mode stays on afterwards).
float mlp_batch_train(int model, const float *inputs, const float *desired_outputs);
int mlp_batch_ctrain(int model, const float *inputs, int desired_class);

// Applies the accumulated batch (with momentum, decay and, under scheme 2,
// the per-weight rate adaptation) and starts a new batch.
void mlp_batch_update_weights(int model);

// Forward pass of inputs[ninputs]; fills outputs[noutputs].
void mlp_eval(int model, const float *inputs);

// Forward pass, then, with prior adjustment, each output times its prior
// over its class's training frequency, all divided by their sum. Returns the
// index of the first largest output.
int mlp_classify(int model, const float *inputs);

#endif
