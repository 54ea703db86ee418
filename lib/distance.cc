// Squared Euclidean distances and log-domain addition.
#include "distance.h"

#include <cmath>
#include <utility>

float l2dist(int n, const float *vector1, const float *vector2) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = vector1[i] - vector2[i];
    sum += d * d;
  }
  return sum;
}

float l2dist_weight(int n, const float *vector1, const float *vector2, const float *weight) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = vector1[i] - vector2[i];
    sum += d * d * weight[i];
  }
  return sum;
}

float l2dist_quit(int n, const float *vector1, const float *vector2, float max) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = vector1[i] - vector2[i];
    sum += d * d;
    // The test follows each addition: with max 5 and differences 1, 2, 3 the sums are 1, then 5
    // (not above 5), then 14, which is returned without reading further elements.
    if (sum > max) return sum;
  }
  return sum;
}

float l2dist_quit_weight(int n, const float *vector1, const float *vector2, const float *weight,
                         float max) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = vector1[i] - vector2[i];
    sum += d * d * weight[i];
    if (sum > max) return sum;
  }
  return sum;
}

namespace {

// Beyond this difference the smaller term no longer changes a float result.
constexpr float kLogAddCutoff = 16.0f;

}  // namespace

float logadd(float x, float y) {
  // Putting the larger value first makes d non-negative, so the power of ten below is at least 1
  // and the y + correction form holds.
  if (x < y) std::swap(x, y);
  const float d = x - y;
  if (d > kLogAddCutoff) return x;
  // The correction term is computed in double and rounded once to float.
  const double correction = std::log10(std::exp(static_cast<double>(d) * 2.302585092994046) + 1.0);
  // The multiplier is ln 10, so the exponential is 10^d and y + log10(10^d + 1) equals log10(10^x
  // + 10^y); for x = y = 0 this gives log10 2, about 0.301.
  return y + static_cast<float>(correction);
}

float lnadd(float x, float y) {
  if (x < y) std::swap(x, y);
  const float d = x - y;
  if (d > kLogAddCutoff) return x;
  const double correction = std::log(std::exp(static_cast<double>(d)) + 1.0);
  // Example: x = 2, y = 0 gives 0 + ln(e^2 + 1), about 2.127.
  return y + static_cast<float>(correction);
}
