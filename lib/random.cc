// Every draw goes through random(), so a run repeats exactly for a seed.
#include "random.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "errors.h"

namespace {

// random() yields 0 .. 2^31 - 1.
constexpr double kRandMax = 2147483647.0;
constexpr double kRandRange = 2147483648.0;

int nn_seed = 0;

// The generator keeps using this buffer after set_nn_random returns, so it
// must outlive the call.
long nn_random_state[64];

// u = random() / (2^31 - 1), in double.
double draw_unit(void) {
  return static_cast<double>(random()) / kRandMax;
}

}  // namespace

float random_uniform(void) {
  const float r = static_cast<float>(random());
  return static_cast<float>(static_cast<double>(r) / kRandMax);
}

float random_gauss(float mean, float sdev) {
  const long first = random();
  // ln 0 would give an infinite deviate; the smallest non-zero draw stands in
  // without consuming another number.
  const double u1 = (first == 0 ? 1.0 : static_cast<double>(first)) / kRandMax;
  const double u2 = draw_unit();
  const double x = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283186 * u2);
  return static_cast<float>(static_cast<double>(mean) + static_cast<double>(sdev) * x);
}

int random_event(float p) {
  return draw_unit() <= static_cast<double>(p) ? 1 : 0;
}

float random_gauss_height(float m, float sigma, float x) {
  const double pi = 3.14159;
  const float diff = x - m;
  const float square = diff * diff;
  const double s = sigma;
  return static_cast<float>(1.0 / (std::sqrt(pi + pi) * s) *
                            std::exp(-static_cast<double>(square) / (2.0 * s * s)));
}

int random_select(const float *pprobs, int n) {
  const float draw = random_uniform();
  float sum = 0.0f;
  for (int i = 0; i < n; i++) {
    sum += pprobs[i];
    if (sum >= draw) return i;
  }
  warning("random_select: probabilities don't sum to 1.0\n");
  return -1;
}

int random_int(int n1, int n2) {
  // The span is formed in double (exact for any pair of ints) so that wide
  // ranges do not overflow int.
  const double span = (static_cast<double>(n2) - static_cast<double>(n1)) + 1.0;
  const double offset = span * (static_cast<double>(random()) / kRandRange);
  return static_cast<int>(static_cast<long long>(n1) + static_cast<long long>(offset));
}

void randomize_index_list(int *index_list, int list_length) {
  for (int i = 0; i < list_length; i++) {
    const int t = random_int(0, list_length - 1);
    std::swap(index_list[i], index_list[t]);
  }
}

void set_random_seed(int seed) { nn_seed = seed; }

void set_nn_random(void) {
  char *state = reinterpret_cast<char *>(nn_random_state);
  initstate(static_cast<unsigned int>(nn_seed), state, 256);
  setstate(state);
}
