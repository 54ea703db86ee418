// The top-two-difference cost and its smooth step.
#include "top2diff_cost.h"

#include <cfloat>
#include <cmath>

namespace {

// The state that steepness 0.5 produces, stored rounded; epsilon stays 0
// until another steepness is set.
float last_steepness = 0.5f;
float last_width = 14.706f;
float last_epsilon = 0.0f;
float last_shift = 0.084344f;
const float last_delta = -0.04f;
float ydelta = 0.1384f;

// The logistic part of the smooth step, widened by epsilon/2 at each end.
// Its exponent is formed in single precision like every float step here;
// the exponential and the division are done in double.
double logistic(float x) {
  float exponent = -last_width * (x - last_shift);
  return -last_epsilon / 2.0 +
         (1.0 + last_epsilon) / (1.0 + std::exp(static_cast<double>(exponent)));
}

// The cost for a difference x between the correct and the best other output.
float top2diff_sigmoid(float x) {
  float y;
  if (x >= 1.0f) {
    y = 1.0f;
  } else if (x >= last_delta) {
    y = static_cast<float>(logistic(x));
    if (y > 1.0f) y = 1.0f;
  } else {
    // Straight line through 0 at x = -1 and ydelta at x = last_delta.
    y = (x + 1.0f) * ydelta / (last_delta + 1.0f);
  }
  return 1.0f - y;
}

float d_top2diff_sigmoid(float x) {
  float above = top2diff_sigmoid(static_cast<float>(x + 0.05));
  float below = top2diff_sigmoid(static_cast<float>(x - 0.05));
  return static_cast<float>((above - below) / 0.1);
}

// The largest output other than the correct one (strictly larger replaces)
// and its index, which starts at 0.
float best_other(const float *out_vector, int correct_class, int noutputs, int *best_index) {
  float best = -FLT_MAX;
  *best_index = 0;
  for (int i = 0; i < noutputs; i++) {
    if (i == correct_class) continue;
    if (out_vector[i] > best) {
      best = out_vector[i];
      *best_index = i;
    }
  }
  return best;
}

}  // namespace

void top2diff_init(float steepness) {
  if (steepness == last_steepness) return;
  last_steepness = steepness;
  float s = steepness;
  if (s > 1.0f) s = 1.0f;
  if (s < 0.0f) s = 0.0f;
  float c = static_cast<float>(static_cast<double>(1.0f - s) * 0.55 + 0.1);
  double cd = c;
  last_width = static_cast<float>(cd * (cd * (531.25 - 312.5 * cd) - 321.87) + 77.18);
  last_epsilon = static_cast<float>(1.0 / (std::exp(static_cast<double>(last_width)) - 1.0));
  last_shift = static_cast<float>(cd * (0.32 - 0.25 * cd) - 0.0005);
  ydelta = static_cast<float>(logistic(last_delta));
}

float top2diff_cost(const float *out_vector, int correct_class, int noutputs) {
  int best_index;
  float best = best_other(out_vector, correct_class, noutputs, &best_index);
  return top2diff_sigmoid(out_vector[correct_class] - best);
}

void d_top2diff_cost(const float *out_vector, int correct_class, int noutputs, float *d_vector) {
  for (int i = 0; i < noutputs; i++) d_vector[i] = 0.0f;
  int best_index;
  float best = best_other(out_vector, correct_class, noutputs, &best_index);
  float g = d_top2diff_sigmoid(out_vector[correct_class] - best);
  d_vector[correct_class] = g;
  d_vector[best_index] = -g;
}
