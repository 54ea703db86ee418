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
// Like every step of this cost it is computed in single precision.
float logistic(float x) {
  const float exponent = -last_width * (x - last_shift);
  return -last_epsilon / 2.0f + (1.0f + last_epsilon) / (1.0f + std::exp(exponent));
}

// The cost for a difference x between the correct and the best other output.
float top2diff_sigmoid(float x) {
  float y;
  if (x >= 1.0f) {
    y = 1.0f;
  } else if (x >= last_delta) {
    y = logistic(x);
    if (y > 1.0f) y = 1.0f;
  } else {
    // Straight line through 0 at x = -1 and ydelta at x = last_delta.
    y = (x + 1.0f) * ydelta / (last_delta + 1.0f);
  }
  return 1.0f - y;
}

float d_top2diff_sigmoid(float x) {
  return (top2diff_sigmoid(x + 0.05f) - top2diff_sigmoid(x - 0.05f)) / 0.1f;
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
  // Only this step is done in double.
  const float c = static_cast<float>(static_cast<double>(1.0f - s) * 0.55 + 0.1);
  last_width = c * (c * (531.25f - 312.5f * c) - 321.87f) + 77.18f;
  last_epsilon = 1.0f / (std::exp(last_width) - 1.0f);
  last_shift = c * (0.32f - 0.25f * c) - 0.0005f;
  ydelta = logistic(last_delta);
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
