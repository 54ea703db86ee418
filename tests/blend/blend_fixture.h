// Helpers of the Gaussian-mixture tests: every model mode, generated
// two-dimensional data, cluster models made in memory, models trained by EM
// and field access through blend_param.
#ifndef TESSALY_TESTS_BLEND_FIXTURE_H
#define TESSALY_TESTS_BLEND_FIXTURE_H

#include <string>
#include <vector>

#include "blend.h"

namespace blend_fixture {

// One combination of the three flags.
struct Mode {
  int tied, grand, full;
  std::string name() const;
};
// All twelve, untied first.
std::vector<Mode> all_modes();

// One labelled pattern.
struct Pattern {
  std::vector<float> x;
  int c;
};

// Two classes of two-dimensional patterns, each a mixture of three
// elongated blobs, in a fixed pseudo-random order (the same for every seed).
std::vector<Pattern> two_class_data(int per_blob, unsigned seed);

// A cluster model of ninputs inputs: by class (one list of rows per class)
// or one list (centers[0]); every variance is variance.
int cluster_of(const std::vector<std::vector<std::vector<float>>> &centers, bool by_class,
               float variance);

// A model of the mode built from a by-class clustering of three
// data-picked centres per class (untied: 3 and 3 Gaussians; tied: 6
// shared), started with var_spread 1 and the given floor and ratio.
int started_model(const Mode &mode, float minimum_variance = 1e-5f, float eigen_ratio = 1e-6f);

// One EM pass over the patterns; returns the model's ave_logl afterwards.
float em_pass(int model, const std::vector<Pattern> &patterns);

// Fields through blend_param.
int int_of(int model, const char *name, int c = 0, int g = 0);
float float_of(int model, const char *name, int c = 0, int g = 0);
float *vector_of(int model, const char *name, int c = 0, int g = 0);
float **matrix_of(int model, const char *name, int c = 0, int g = 0);

// What blend_write_model writes.
std::string written(int model);
// blend_read_model of text; the handle or the negative code.
int read_text(const std::string &text);

}  // namespace blend_fixture

#endif
