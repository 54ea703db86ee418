// Helpers of the Gaussian-mixture tests.
#include "blend_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "clust_param.h"
#include "test_util.h"

namespace blend_fixture {

std::string Mode::name() const {
  return std::string(tied ? "tied" : "untied") + " grand " + std::to_string(grand) +
         (full ? " full" : " diagonal");
}

// The loops put tied outermost and full innermost, giving 2 x 3 x 2 = 12 modes, from {0, 0, 0}
// through {1, 2, 1}.
std::vector<Mode> all_modes() {
  std::vector<Mode> modes;
  for (int tied = 0; tied <= 1; tied++)
    for (int grand = 0; grand <= 2; grand++)
      for (int full = 0; full <= 1; full++) modes.push_back({tied, grand, full});
  return modes;
}

std::vector<Pattern> two_class_data(int per_blob, unsigned seed) {
  // Each blob has a centre (u, v), standard deviations su and sv, a correlation rho and a class c;
  // the table gives each class three blobs.
  struct Blob {
    float u, v, su, sv, rho;
    int c;
  };
  const Blob blobs[] = {
      {0.0f, 0.0f, 0.5f, 0.3f, 0.6f, 0},  {3.0f, 0.5f, 0.4f, 0.6f, -0.3f, 0},
      {0.5f, 3.0f, 0.3f, 0.3f, 0.0f, 0},  {3.0f, 3.0f, 0.6f, 0.4f, 0.5f, 1},
      {-2.0f, 1.5f, 0.5f, 0.5f, 0.0f, 1}, {1.5f, -2.0f, 0.7f, 0.3f, -0.6f, 1},
  };
  std::mt19937 gen(seed);
  // Box-Muller on the engine's own integers, so that the data do not depend
  // on the library's distribution code.
  auto uniform = [&gen] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
  // Adding 0.5 before dividing by 2^32 keeps each 32-bit draw strictly inside (0, 1), so log never
  // gets 0.
  auto normal = [&] { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * M_PI * uniform()); };
  std::vector<Pattern> data;
  for (const Blob &b : blobs) {
    for (int i = 0; i < per_blob; i++) {
      const double z1 = normal(), z2 = normal();
      // w is a unit normal with correlation rho to z1: for rho 0.6 it is 0.6 z1 + 0.8 z2.
      const double w = b.rho * z1 + std::sqrt(1.0 - b.rho * b.rho) * z2;
      data.push_back({{static_cast<float>(b.u + b.su * z1), static_cast<float>(b.v + b.sv * w)}, b.c});
    }
  }
  // Interleave the blobs so that no pass sees one class at a time.
  std::vector<Pattern> mixed;
  // data holds blob after blob; taking pattern i of each of the six blobs in turn gives classes 0,
  // 0, 0, 1, 1, 1, repeated per_blob times.
  for (int i = 0; i < per_blob; i++)
    for (size_t b = 0; b < 6; b++) mixed.push_back(data[b * static_cast<size_t>(per_blob) + static_cast<size_t>(i)]);
  return mixed;
}

int cluster_of(const std::vector<std::vector<std::vector<float>>> &centers, bool by_class,
               float variance) {
  // ninputs is read from the first row of the first list, so centers[0] must hold a row; later
  // lists may be empty.
  const int ninputs = static_cast<int>(centers[0][0].size());
  std::vector<int> counts;
  int total = 0;
  for (const auto &list : centers) {
    counts.push_back(static_cast<int>(list.size()));
    total += static_cast<int>(list.size());
  }
  const int nclasses = static_cast<int>(centers.size());
  // By class, each list becomes a class with counts[c] rows; otherwise there is one list and only
  // centers[0] is copied.
  const int clus = cluster_build(ninputs, total, by_class ? nclasses : 1, by_class ? 1 : 0, counts.data());
  for (int c = 0; c < (by_class ? nclasses : 1); c++) {
    // cluster_param returns the address of the row table, which is why it is dereferenced; every
    // entry of every row gets the same variance.
    float **rows = *static_cast<float ***>(cluster_param(clus, "pcenter", c));
    float **vars = *static_cast<float ***>(cluster_param(clus, "pvariance", c));
    for (size_t r = 0; r < centers[static_cast<size_t>(c)].size(); r++)
      for (int k = 0; k < ninputs; k++) {
        rows[r][k] = centers[static_cast<size_t>(c)][r][static_cast<size_t>(k)];
        vars[r][k] = variance;
      }
  }
  return clus;
}

int started_model(const Mode &mode, float minimum_variance, float eigen_ratio) {
  const int clus = cluster_of({{{0.2f, 0.1f}, {2.5f, 0.0f}, {1.0f, 2.5f}},
                               {{2.5f, 2.5f}, {-1.5f, 1.0f}, {1.0f, -1.5f}}},
                              true, 0.5f);
  // Tied, both classes share all six centres; untied, each class keeps its own three.
  const std::vector<int> counts = mode.tied ? std::vector<int>{6, 6} : std::vector<int>{3, 3};
  const int model = blend_build(2, 2, counts.data(), mode.tied, mode.grand, mode.full);
  // The first entry counts the features that follow: two features, 0 and 1.
  const int features[] = {2, 0, 1};
  blend_init(model, features, minimum_variance, eigen_ratio);
  blend_initialize_cluster_centers(model, clus, 1.0f);
  cluster_free(clus);
  return model;
}

// blend_batch_ctrain only accumulates; blend_batch_update applies the pass, so ave_logl is read
// after it.
float em_pass(int model, const std::vector<Pattern> &patterns) {
  for (const Pattern &p : patterns) blend_batch_ctrain(model, p.x.data(), p.c);
  blend_batch_update(model);
  return float_of(model, "ave_logl");
}

// These dereference blend_param's result, so name, c and g must name a field of this model,
// because blend_param returns null otherwise.
int int_of(int model, const char *name, int c, int g) {
  return *static_cast<int *>(blend_param(model, name, c, g));
}
float float_of(int model, const char *name, int c, int g) {
  return *static_cast<float *>(blend_param(model, name, c, g));
}
float *vector_of(int model, const char *name, int c, int g) {
  return *static_cast<float **>(blend_param(model, name, c, g));
}
float **matrix_of(int model, const char *name, int c, int g) {
  return *static_cast<float ***>(blend_param(model, name, c, g));
}

std::string written(int model) {
  return test_util::written([model](FILE *fp) { return blend_write_model(model, fp); });
}

int read_text(const std::string &text) {
  // fp owns the stream holding the text and closes it when read_text returns.
  test_util::FilePtr fp = test_util::stream_with(text);
  return blend_read_model(fp.get());
}

}  // namespace blend_fixture
