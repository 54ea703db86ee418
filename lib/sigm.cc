// Sigmoid kinds and cost functions.
#include "sigm.h"

#include <cmath>

#include "errors.h"
#include "roc_cost.h"
#include "top2diff_cost.h"

namespace {

// The correct class: the first largest desired output (ties to the lowest
// index).
int correct_class(const float *desired_outputs, int noutputs) {
  // Only a strictly larger value moves k, so ties keep the lower index: desired {0, 1, 1} gives 1.
  int k = 0;
  for (int i = 1; i < noutputs; i++)
    if (desired_outputs[i] > desired_outputs[k]) k = i;
  return k;
}

// Natural logarithm computed in double and rounded back to float.
float ln(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }

// One output's cross-entropy term. A term whose weight is exactly 0 is left
// out: 0 * ln 0 would make a correct saturated output NaN instead of 0.
float cross_entropy_term(float o, float d) {
  float term = 0.0f;
  bool have = false;
  // d = 0.3 and o = 0.5 give 0.3 ln 0.5 + 0.7 ln 0.5 = ln 0.5, about -0.693; d = 1 keeps only ln o
  // and d = 0 only ln(1 - o).
  if (d != 0.0f) {
    term = ln(o) * d;
    have = true;
  }
  if (d != 1.0f) {
    float other = ln(1.0f - o) * (1.0f - d);
    term = have ? term + other : other;
  }
  return term;
}

float mean_squared_error(const float *outputs, const float *desired_outputs, int noutputs) {
  float sum = 0.0f;
  for (int j = 0; j < noutputs; j++) {
    float diff = outputs[j] - desired_outputs[j];
    sum += diff * diff;
  }
  // Mean over outputs: o {0.8, 0.1} against d {1, 0} gives (0.04 + 0.01) / 2 = 0.025.
  return sum / static_cast<float>(noutputs);
}

// Whether the process's ROC-area cost exists and matches this output count;
// without it code 11 behaves as the squared error of the first epoch.
bool roc_state_fits(int noutputs) { return roc_cost_get_noutputs() == noutputs; }

// The single-output cost of codes 2, 4 and 5.
float class_cost(const float *outputs, int k, int noutputs, int type) {
  // k is the correct class; MAX_LIKE takes the log of its output, CFOM the top-two difference, and
  // AVG_LOG_LIKE the output as it stands.
  if (type == MAX_LIKE) return ln(outputs[k]);
  if (type == CFOM) return top2diff_cost(outputs, k, noutputs);
  return outputs[k];
}

}  // namespace

float sigm(float val, int type, float param) {
  switch (type) {
    case SIGM: {
      // param scales the slope; at val 0 the result is 0.5 for any param.
      float net = -param * val;
      return static_cast<float>(1.0 / (1.0 + std::exp(static_cast<double>(net))));
    }
    case SYM_SIGM: {
      float net = -param * val;
      // The same curve stretched to -1..1: val 0 gives 0, and large positive val nears 1.
      return static_cast<float>(2.0 / (1.0 + std::exp(static_cast<double>(net))) - 1.0);
    }
    case STEP:
      return val >= 0.0f ? 1.0f : 0.0f;
    case LINEAR:
      return val;
    default:
      fatal_error("sigm:  function type %d not allowed\n", type);
  }
}

float dsigm(float val, int type, float param) {
  switch (type) {
    case SIGM:
      // val is the sigmoid's output, not its net input: output 0.5 with param 1 gives slope 0.25.
      return param * val * (1.0f - val);
    case SYM_SIGM:
      // At output 0 the slope is param / 2, the steepest point of the symmetric curve.
      return param * (1.0f + val) * (1.0f - val) / 2.0f;
    case STEP:
    case LINEAR:
      // Both kinds report a slope of 1, so the step is differentiated as if linear.
      return 1.0f;
    default:
      fatal_error("dsigm:  function of type %d not allowed\n", type);
  }
}

void init_cost(int cost_func, float param) {
  if (cost_func == CFOM)
    top2diff_init(param);
  else if (cost_func == ROC_COST)
    roc_cost_init(static_cast<int>(param), 200);
}

float calc_cost(const float *outputs, const float *desired_outputs, int noutputs, int type) {
  // Guards the divisions by noutputs below.
  if (noutputs < 1) return 0.0f;
  switch (type) {
    case SQ_ERR:
    case PC_PROC:
      return mean_squared_error(outputs, desired_outputs, noutputs);
    case CROSS_ENTROPY: {
      float sum = 0.0f;
      for (int j = 0; j < noutputs; j++) sum += cross_entropy_term(outputs[j], desired_outputs[j]);
      return sum / static_cast<float>(noutputs);
    }
    case MAX_LIKE:
    case CFOM:
    case AVG_LOG_LIKE:
      return class_cost(outputs, correct_class(desired_outputs, noutputs), noutputs, type);
    case ROC_COST:
      // The ROC state is sized by init_cost; a different output count, or no state, gives the mean
      // squared error.
      if (!roc_state_fits(noutputs)) return mean_squared_error(outputs, desired_outputs, noutputs);
      return roc_calc_cost(outputs, desired_outputs);
    default:
      warning("cost:  function of type %d not allowed\n", type);
      return mean_squared_error(outputs, desired_outputs, noutputs);
  }
}

float calc_cost_vector(const float *outputs, const float *desired_outputs, float *cost_vector,
                       int noutputs, int type) {
  if (noutputs < 1) return 0.0f;
  float sum = 0.0f;
  switch (type) {
    case SQ_ERR:
    case PC_PROC:
      for (int j = 0; j < noutputs; j++) {
        float diff = outputs[j] - desired_outputs[j];
        cost_vector[j] = diff * diff;
        sum += cost_vector[j];
      }
      return sum / static_cast<float>(noutputs);
    case CROSS_ENTROPY:
      for (int j = 0; j < noutputs; j++) {
        cost_vector[j] = cross_entropy_term(outputs[j], desired_outputs[j]);
        sum += cost_vector[j];
      }
      return sum / static_cast<float>(noutputs);
    case MAX_LIKE:
    case CFOM:
    case AVG_LOG_LIKE: {
      int k = correct_class(desired_outputs, noutputs);
      // Every other output gets 0, so the vector sums to the single-class cost that is returned.
      for (int j = 0; j < noutputs; j++) cost_vector[j] = 0.0f;
      cost_vector[k] = class_cost(outputs, k, noutputs, type);
      return cost_vector[k];
    }
    case ROC_COST:
      if (!roc_state_fits(noutputs))
        return calc_cost_vector(outputs, desired_outputs, cost_vector, noutputs, SQ_ERR);
      return roc_calc_cost_vector(outputs, desired_outputs, cost_vector);
    default:
      for (int j = 0; j < noutputs; j++) {
        // Signed differences can cancel in the mean: d - o of 0.2 and -0.2 give 0.
        cost_vector[j] = desired_outputs[j] - outputs[j];
        sum += cost_vector[j];
      }
      return sum / static_cast<float>(noutputs);
  }
}

float calc_avg_cost(float cost_sum, int cost_cnt, int cost_func) {
  if (cost_cnt < 1) return 0.0f;
  float avg = cost_sum / static_cast<float>(cost_cnt);
  // Pattern costs of these codes are means of squares, so the root of their average is an RMS: a
  // sum of 2.5 over 10 patterns averages 0.25 and reports 0.5.
  if (cost_func == SQ_ERR || cost_func == PC_PROC)
    return static_cast<float>(std::sqrt(static_cast<double>(avg)));
  return avg;
}

void calc_final_sigm(const float *inputs, float *outputs, int noutputs, int sigm_type,
                     float sigm_param, int cost_func) {
  // Outside MAX_LIKE each output is squashed on its own, with no normalisation.
  if (cost_func != MAX_LIKE) {
    for (int j = 0; j < noutputs; j++) outputs[j] = sigm(inputs[j], sigm_type, sigm_param);
    return;
  }
  float sum = 0.0f;
  for (int j = 0; j < noutputs; j++) {
    float net = sigm_param * inputs[j];
    // Softmax: inputs {1, 2} with param 1 give e and e^2, normalised below to about 0.269 and
    // 0.731.
    outputs[j] = static_cast<float>(std::exp(static_cast<double>(net)));
    sum += outputs[j];
  }
  if (!std::isfinite(sum) && noutputs > 0) {
    // Overflowed: redo with the largest net input subtracted, which leaves
    // the quotients as they are mathematically. Only this case is redone so
    // that ordinary results keep their exact rounding.
    float largest = sigm_param * inputs[0];
    // After this shift the largest term is e^0 = 1, so for finite net inputs the sum lies between
    // 1 and noutputs.
    for (int j = 1; j < noutputs; j++) largest = std::fmax(largest, sigm_param * inputs[j]);
    sum = 0.0f;
    for (int j = 0; j < noutputs; j++) {
      float net = sigm_param * inputs[j] - largest;
      outputs[j] = static_cast<float>(std::exp(static_cast<double>(net)));
      sum += outputs[j];
    }
  }
  // When every exponential underflows to 0 the sum is 0 and no division is made.
  if (sum > 0.0f)
    for (int j = 0; j < noutputs; j++) outputs[j] /= sum;
}

int calc_output_deriv(const float *desired_outputs, const float *outputs, float tolerance,
                      float *derivative, int noutputs, int sigm_type, float sigm_param,
                      int cost_func) {
  switch (cost_func) {
    case SQ_ERR:
    case CROSS_ENTROPY:
    case MAX_LIKE:
    case PC_PROC: {
      int in_tolerance = 1;
      for (int j = 0; j < noutputs; j++) {
        float diff = outputs[j] - desired_outputs[j];
        // An output within tolerance of its target gets no error and does not clear in_tolerance.
        if (std::fabs(diff) < tolerance) {
          derivative[j] = 0.0f;
          continue;
        }
        // Only SQ_ERR multiplies by the sigmoid slope; the other three codes pass the raw
        // difference o - d.
        derivative[j] = cost_func == SQ_ERR ? diff * dsigm(outputs[j], sigm_type, sigm_param) : diff;
        in_tolerance = 0;
      }
      // 1 only when every output was within tolerance; with no outputs it is 1 as well.
      return in_tolerance;
    }
    case CFOM:
      if (noutputs > 0)
        d_top2diff_cost(outputs, correct_class(desired_outputs, noutputs), noutputs, derivative);
      // CFOM always reports a derivative to apply.
      return 0;
    case ROC_COST:
      if (roc_state_fits(noutputs)) {
        roc_calc_deriv(outputs, desired_outputs, derivative);
      } else {
        // Without a matching ROC state the plain difference o - d is used, and both paths are then
        // scaled by the slope.
        for (int j = 0; j < noutputs; j++) derivative[j] = outputs[j] - desired_outputs[j];
      }
      for (int j = 0; j < noutputs; j++)
        derivative[j] *= dsigm(outputs[j], sigm_type, sigm_param);
      return 0;
    default:
      return 1;
  }
}

const char *cost_string(int cost_func) {
  switch (cost_func) {
    case SQ_ERR:
    case PC_PROC:
      return "RMS Err";
    case CROSS_ENTROPY:
      return "Cross Entropy";
    case MAX_LIKE:
      return "-log(LIKE)";
    case CFOM:
      return "Cost FOM";
    case AVG_LOG_LIKE:
      return "Avg LogL";
    case CENTERS_ONLY:
      return "Centers";
    case PERCENT_ERR_ONLY:
      return "";
    case AVE_SQ_ERR:
      return "ave.sq.err";
    case CLUS_LOG_LIKE:
      return "log_like";
    case ROC_COST:
      return "ROC area";
    // ARTMAP_ERR and codes outside the enum reach this case.
    default:
      return "unknown";
  }
}
