// The process-wide class-priors sampler.
#include "priors.h"

#include <cmath>
#include <vector>

#include "errors.h"
#include "random.h"

namespace {

// The process's one sampler. built turns true only at the end of init_priors_data, and the three
// vectors share the class count as their length.
struct Sampler {
  bool built = false;
  bool random_flag = false;
  bool any_data = false;                // some class with a positive prior has patterns
  std::vector<std::vector<int>> lists;  // [nclasses] positions of each class, in order
  std::vector<size_t> next;             // [nclasses] next entry of each list
  std::vector<float> cumulative;        // [nclasses] running sum of the normalised priors
};

Sampler sampler;

}  // namespace

void init_priors_data(const int *classes, int nclasses, int npatterns, int random_flag,
                      const float *priors_list) {
  // Clears the previous sampler, so built and any_data stay false until this build reaches its
  // end.
  free_priors_data();
  const size_t n = static_cast<size_t>(nclasses > 0 ? nclasses : 0);
  sampler.lists.assign(n, {});
  sampler.next.assign(n, 0);
  sampler.cumulative.assign(n, 0.0f);
  sampler.random_flag = random_flag != 0;

  std::vector<int> counts(n, 0);
  // Works in two passes. The first counts each class so that every list is reserved once, and the
  // second fills the lists in pattern order. Negative classes are skipped in both, and only
  // classes at or above nclasses are fatal.
  for (int p = 0; p < npatterns; p++) {
    const int c = classes[p];
    if (c >= nclasses)
      fatal_error("init_priors_data: pattern with class %d, nclasses = %d", c, nclasses);
    if (c >= 0) counts[static_cast<size_t>(c)]++;
  }
  for (size_t c = 0; c < n; c++) sampler.lists[c].reserve(static_cast<size_t>(counts[c]));
  for (int p = 0; p < npatterns; p++)
    if (classes[p] >= 0) sampler.lists[static_cast<size_t>(classes[p])].push_back(p);
  if (sampler.random_flag) {
    for (size_t c = 0; c < n; c++) {
      if (sampler.lists[c].empty())
        warning("init_priors_data: there is no data for class %d", static_cast<int>(c));
      else
        randomize_index_list(sampler.lists[c].data(), static_cast<int>(sampler.lists[c].size()));
    }
  }

  double sum = 0.0;
  for (size_t c = 0; c < n; c++) {
    // priors_list must hold nclasses values.
    if (priors_list[c] < 0.0f)
      fatal_error("init_priors_data: prior %g of class %d is negative",
                  static_cast<double>(priors_list[c]), static_cast<int>(c));
    sum += priors_list[c];
  }
  // A NaN prior makes sum NaN and fails the first test; an infinite one fails the second.
  if (!(sum > 0.0) || !std::isfinite(sum))
    fatal_error("init_priors_data: the priors sum to %g, not more than 0", sum);
  double running = 0.0;
  sampler.any_data = false;
  // Example: priors {1, 3} give cumulative {0.25, 1.0}. The last entry may land just under 1 by
  // rounding, which priors_class_of_draw covers by falling back to the last class.
  for (size_t c = 0; c < n; c++) {
    running += priors_list[c] / sum;
    sampler.cumulative[c] = static_cast<float>(running);
    if (priors_list[c] > 0.0f && !sampler.lists[c].empty()) sampler.any_data = true;
  }
  // Without this the drawing loop of an epoch would never end.
  if (!sampler.any_data)
    warning("init_priors_data: there is no data for any class with a positive prior");
  sampler.built = true;
}

int priors_class_of_draw(float r) {
  const int n = static_cast<int>(sampler.cumulative.size());
  for (int c = 0; c < n; c++)
    if (r < sampler.cumulative[static_cast<size_t>(c)]) return c;
  return n - 1;
}

int get_priors_class(void) { return priors_class_of_draw(random_uniform()); }

int get_priors_index(int class_) {
  if (class_ < 0 || class_ >= static_cast<int>(sampler.lists.size())) return -1;
  std::vector<int> &list = sampler.lists[static_cast<size_t>(class_)];
  if (list.empty()) return -1;
  size_t &next = sampler.next[static_cast<size_t>(class_)];
  // A used-up list starts over, reshuffled first when random_flag is set, so each pass over a
  // class gives every pattern once before any repeats.
  if (next >= list.size()) {
    if (sampler.random_flag) randomize_index_list(list.data(), static_cast<int>(list.size()));
    next = 0;
  }
  return list[next++];
}

int priors_data_available(void) { return sampler.built && sampler.any_data ? 1 : 0; }

// Assigning a fresh Sampler releases the vectors and clears built and any_data.
void free_priors_data(void) { sampler = Sampler{}; }

void priors_normalize_list(const char *who, float *priors, int n) {
  double sum = 0.0;
  for (int c = 0; c < n; c++) {
    if (priors[c] < 0.0f)
      fatal_error("%s: prior %g is negative", who, static_cast<double>(priors[c]));
    sum += priors[c];
  }
  if (!(sum > 0.0)) fatal_error("%s: the priors sum to %g, not more than 0", who, sum);
  // Example: {2, 2} becomes {0.5, 0.5}. An n of 0 sums to 0 and is fatal above.
  if (sum != 1.0)
    for (int c = 0; c < n; c++) priors[c] = static_cast<float>(priors[c] / sum);
}
