// Tests of the normalization emitter: the generated comments, macros, input
// copy and normalize routine for each kind with and without picked
// features, against expected texts; and the checks that keep the generated
// arrays in bounds.
#include "norm2c.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norm_subs.h"
#include "test_util.h"

namespace {

// Sets the process normalization: kind over n raw inputs with means
// 1, 2, .., deviations 10, 20, .. and a transform whose entry [i][j] is
// i + j / 10 (a stored input count of 0 for NONE when n is 0).
void set_normalization(int kind, int n) {
  if (kind == NONE) {
    norm_free();
    norm_setup_none(n, 2);
    return;
  }
  norm_build(n, 2, kind);
  float *means = *static_cast<float **>(norm_param("means"));
  float *sdevs = *static_cast<float **>(norm_param("sdevs"));
  float **transform = *static_cast<float ***>(norm_param("transform"));
  for (int i = 0; i < n; i++) {
    means[i] = static_cast<float>(i + 1);
    sdevs[i] = static_cast<float>(10 * (i + 1));
    for (int j = 0; transform != nullptr && j < n; j++)
      transform[i][j] = static_cast<float>(i) + static_cast<float>(j) / 10.0f;
  }
}

// Everything the emitter prints for a classifier of ninputs inputs and the
// counted list features, with the size macros named when macros is set.
std::string emitted(int ninputs, const std::vector<int> &features, bool macros) {
  testing::internal::CaptureStdout();
  get_norm_params(0, ninputs, features.data());
  print_norm_comments();
  if (macros) print_norm_macros("NRAW", "NINPUTS");
  print_copy_inputs();
  print_normalize_code("normalize");
  if (macros) clear_norm_macros();
  return testing::internal::GetCapturedStdout();
}

std::string expected(const std::string &name) {
  return test_util::file_text(std::string(TESSALY_TEST_DATA) + "/norm2c/" + name);
}

TEST(Norm2c, GeneratedTextForEachKindAndSelection) {
  struct Case {
    int kind, nraw, ninputs;
    std::vector<int> features;  // counted, room for ninputs + 1 entries
    bool macros;
    const char *file;
  };
  const Case cases[] = {
      // The routine is only its head, the return line and the brace; no
      // macros, so the sizes print as numbers.
      {NONE, 4, 4, {0, 0, 0, 0, 0}, false, "none_all.c"},
      // Two of four picked by a features array.
      {NONE, 4, 2, {2, 3, 1, 0}, true, "none_picked.c"},
      // No list: the first two of three components, in order.
      {SIMPLE, 3, 2, {0, 0, 0}, true, "simple_first.c"},
      {SIMPLE, 5, 3, {3, 4, 0, 2}, true, "simple_picked.c"},
      {PCA, 3, 2, {2, 2, 0}, true, "pca_picked.c"},
      {LDA, 2, 2, {0, 0, 0}, true, "lda_all.c"},
      // A stored input count of 0 stands for the classifier's count.
      {NONE, 0, 3, {0, 0, 0, 0}, true, "none_stored_zero.c"},
  };
  for (const Case &c : cases) {
    set_normalization(c.kind, c.nraw);
    EXPECT_EQ(emitted(c.ninputs, c.features, c.macros), expected(c.file)) << c.file;
  }
  norm_free();
}

TEST(Norm2c, RefusesWhatWouldOverrunTheGeneratedArrays) {
  struct Case {
    int nraw, ninputs;
    std::vector<int> features;
    const char *message;
  };
  const Case cases[] = {
      {3, 4, {0, 0, 0, 0, 0}, "get_norm_params: 4 classifier inputs, but the normalization has 3"},
      {3, 4, {4, 0, 1, 2, 2}, "get_norm_params: 4 classifier inputs, but the normalization has 3"},
      {4, 2, {2, 1, 4}, "get_norm_params: feature 4 out of range [0,4-1]"},
      {4, 2, {2, -1, 0}, "get_norm_params: feature -1 out of range [0,4-1]"},
      {4, 2, {3, 0, 1}, "get_norm_params: feature count 3 outside 0..2"},
  };
  for (const Case &c : cases) {
    set_normalization(SIMPLE, c.nraw);
    EXPECT_EXIT(get_norm_params(0, c.ninputs, c.features.data()), testing::ExitedWithCode(255),
                test_util::regex_quoted(c.message));
  }
  // Picked indices are not used when every input is taken.
  set_normalization(SIMPLE, 3);
  const std::vector<int> unused = {2, 7, 9, 0};
  get_norm_params(0, 3, unused.data());
  norm_free();
}

// A list that picks features must name one for every classifier input: a
// shorter one would leave the generated routine picking entries the model
// never listed; a longer one is refused as before.
TEST(Norm2c, PickedFeaturesMustNameEveryInput) {
  struct Case {
    std::vector<int> features;  // for 2 of 4 raw inputs
    const char *message;        // nullptr: taken
  };
  const Case cases[] = {
      {{1, 3, 0}, "get_norm_params: feature list of 1 entries for 2 inputs"},
      {{1, 3, 2}, "get_norm_params: feature list of 1 entries for 2 inputs"},
      {{3, 0, 1, 2}, "get_norm_params: feature count 3 outside 0..2"},
      {{2, 3, 0}, nullptr},
      {{0, 0, 0}, nullptr},
  };
  for (const Case &c : cases) {
    set_normalization(SIMPLE, 4);
    if (c.message != nullptr)
      EXPECT_EXIT(get_norm_params(0, 2, c.features.data()), testing::ExitedWithCode(255),
                  test_util::regex_quoted(c.message))
          << c.features[0];
    else
      get_norm_params(0, 2, c.features.data());
  }
  norm_free();
}

}  // namespace
