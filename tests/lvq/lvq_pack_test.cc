// Tests of the LVQ codebook module: the four training variants on
// hand-worked two-class cases, labelling, classification, start-up from
// cluster centres, the model file and its refusals, the registry.
#include "lvq_pack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "allocate.h"
#include "clust_param.h"
#include "errors.h"
#include "norm_subs.h"
#include "test_util.h"

namespace {

using Rows = std::vector<std::vector<float>>;
using test_util::stream_of;
using test_util::written;

// A feature list whose leading count is 0: lvq_init stores the first element as the count, as the
// init test shows with {2,1,0} kept as is and {4,...} cut to 2.
const int kNoFeatures[] = {0};

// Reads a named field through the untyped pointer lvq_param returns. T must match the field's
// stored type. An unknown name gives null (see the LvqParam test), so dereferencing it here would
// fault.
template <typename T>
T field(int model, const char *name) {
  return *static_cast<T *>(lvq_param(model, name));
}

// Copies the codebook into plain rows so tests can compare it by value. The loop reads ncenters
// and ninputs afresh from the model.
Rows centers_of(int model) {
  Rows rows;
  float **c = field<float **>(model, "centers");
  for (int i = 0; i < field<int>(model, "ncenters"); i++)
    rows.emplace_back(c[i], c[i] + field<int>(model, "ninputs"));
  return rows;
}

// Per-vector step sizes, one for each codebook vector. Only OLVQ1 fills them; the other variants
// leave them 0.
std::vector<float> alphas_of(int model) {
  const float *a = field<float *>(model, "alphas");
  return std::vector<float>(a, a + field<int>(model, "ncenters"));
}

// A codebook of the given vectors and classes, initialised for a variant.
int codebook(int nclasses, const Rows &vectors, const std::vector<int> &classes, int type,
             float alpha0 = 0.3f, float epsilon = 0.0f, float window = 0.0f) {
  // An empty vector list still builds a 2-input model, matching the 2-element patterns the
  // empty-codebook tests pass.
  const int ninputs = vectors.empty() ? 2 : static_cast<int>(vectors[0].size());
  const int model = lvq_build(ninputs, nclasses, static_cast<int>(vectors.size()));
  // The variant is set up first and the vectors and classes are written afterwards into the arrays
  // lvq_build made. The model keeps the step sizes lvq_init gave: alpha0 for OLVQ1, zeros
  // otherwise.
  lvq_init(model, kNoFeatures, type, alpha0, epsilon, window);
  float **c = field<float **>(model, "centers");
  int *cls = field<int *>(model, "classes");
  for (size_t i = 0; i < vectors.size(); i++) {
    for (size_t k = 0; k < vectors[i].size(); k++) c[i][k] = vectors[i][k];
    cls[i] = classes[i];
  }
  return model;
}

// Returns the reader's result: a handle of at least 0, -1 when no block is found, or
// LVQ_BAD_SIZES.
int read_text(const std::string &text) {
  FILE *fp = stream_of(text);
  const int model = lvq_read_model(fp);
  std::fclose(fp);
  return model;
}

using test_util::replaced;

// Codebook of the two-class cases: A = (0,0) of class 0, B = (4,0) of class 1;
// a third class exists but owns no vector.
const Rows kAB = {{0, 0}, {4, 0}};
// Classes 0 and 1, so codebook(3, ...) leaves class 2 with no vector. The "neither class" case
// relies on that.
const std::vector<int> kAB_classes = {0, 1};

// One training step. x and desired go to lvq_inc_ctrain, result is its return, after is the
// codebook it must leave, and preset_alphas override the starting OLVQ1 steps.
struct StepCase {
  const char *what;
  int type;
  float alpha0, epsilon, window;
  Rows vectors;
  std::vector<int> classes;
  std::vector<float> preset_alphas;  // OLVQ1 step sizes set before the step, if any
  std::vector<float> x;
  int desired;
  // The step for LVQ1, LVQ2.1 and LVQ3. The OLVQ1 cases pass 0.9 yet move by the vector's own step
  // size, so this value goes unused there.
  float talpha;
  // The class of the nearest vector, returned whatever happens to the codebook. For example, the
  // LVQ1 case with desired 1 still returns A's class, 0.
  int result;
  Rows after;
  std::vector<float> alphas_after;  // checked for OLVQ1 only
};

TEST(LvqTrain, VariantsMoveTheCodebookAsWorkedByHand) {
  // a/(1+a) for a = 0.5, the OLVQ1 step after a right answer. 0.5/1.5 equals 1/3.
  const float third = static_cast<float>(0.5 / 1.5);
  const StepCase cases[] = {
      {"LVQ1, right: the winner moves a quarter of the way", LVQ_LVQ1, 0.3f, 0, 0, kAB,
       kAB_classes, {}, {1, 2}, 0, 0.25f, 0, {{0.25f, 0.5f}, {4, 0}}, {}},
      {"LVQ1, wrong: the winner moves away", LVQ_LVQ1, 0.3f, 0, 0, kAB, kAB_classes, {}, {1, 2},
       1, 0.25f, 0, {{-0.25f, -0.5f}, {4, 0}}, {}},
      {"OLVQ1, right: moves by a, a becomes a/(1+a)", LVQ_OLVQ1, 0.5f, 0, 0, kAB, kAB_classes,
       {}, {1, 2}, 0, 0.9f, 0, {{0.5f, 1}, {4, 0}}, {third, 0.5f}},
      {"OLVQ1, wrong: a/(1-a) = 1 is capped at init_alpha", LVQ_OLVQ1, 0.5f, 0, 0, kAB,
       kAB_classes, {}, {1, 2}, 1, 0.9f, 0, {{-0.5f, -1}, {4, 0}}, {0.5f, 0.5f}},
      {"OLVQ1, wrong: a/(1-a) below the cap", LVQ_OLVQ1, 0.5f, 0, 0, kAB, kAB_classes,
       {0.25f, 0.5f}, {1, 2}, 1, 0.9f, 0, {{-0.25f, -0.5f}, {4, 0}},
       {static_cast<float>(0.25 / 0.75), 0.5f}},
      {"OLVQ1, wrong at a = 1: infinity capped", LVQ_OLVQ1, 1.0f, 0, 0, kAB, kAB_classes, {},
       {1, 2}, 1, 0.9f, 0, {{-1, -2}, {4, 0}}, {1.0f, 1.0f}},
      {"LVQ2.1, nearest wrong, inside the window: swap, right towards, wrong away", LVQ_LVQ21,
       0.3f, 0, 0.5f, kAB, kAB_classes, {}, {1.8f, 0}, 1, 0.5f, 0, {{-0.9f, 0}, {2.9f, 0}}, {}},
      {"LVQ2.1, nearest right, inside the window", LVQ_LVQ21, 0.3f, 0, 0.5f, kAB, kAB_classes, {},
       {1.8f, 0}, 0, 0.5f, 0, {{0.9f, 0}, {5.1f, 0}}, {}},
      {"LVQ2.1, outside the window: nothing moves", LVQ_LVQ21, 0.3f, 0, 0.5f, kAB, kAB_classes,
       {}, {0.2f, 0}, 1, 0.5f, 0, kAB, {}},
      // A window of 1/3 is stored as exactly 0.5, the ratio of the squared
      // distances 1 and 2: the ratio must be above it.
      {"LVQ2.1, ratio exactly at the window: nothing moves", LVQ_LVQ21, 0.3f, 0, 1.0f / 3,
       {{1, 0}, {1, 1}}, {0, 1}, {}, {0, 0}, 0, 0.5f, 0, {{1, 0}, {1, 1}}, {}},
      {"LVQ2.1, pattern of neither class: nothing moves", LVQ_LVQ21, 0.3f, 0, 0.5f, kAB,
       kAB_classes, {}, {1.8f, 0}, 2, 0.5f, 0, kAB, {}},
      {"LVQ2.1, both at distance 0: the ratio is NaN, nothing moves", LVQ_LVQ21, 0.3f, 0, 0.5f,
       {{1, 1}, {1, 1}}, {0, 1}, {}, {1, 1}, 1, 0.5f, 0, {{1, 1}, {1, 1}}, {}},
      {"LVQ2.1, both nearest of the pattern's class: nothing moves", LVQ_LVQ21, 0.3f, 0.2f, 0.5f,
       {{0, 0}, {2, 0}, {10, 0}}, {0, 0, 1}, {}, {1, 0}, 0, 0.5f, 0, {{0, 0}, {2, 0}, {10, 0}}, {}},
      {"LVQ3, both nearest of the pattern's class: both move by epsilon x talpha", LVQ_LVQ3, 0.3f,
       0.2f, 0.5f, {{0, 0}, {2, 0}, {10, 0}}, {0, 0, 1}, {}, {1, 0}, 0, 0.5f, 0,
       {{0.1f, 0}, {1.9f, 0}, {10, 0}}, {}},
      {"LVQ3, both nearest of another class: nothing moves", LVQ_LVQ3, 0.3f, 0.2f, 0.5f,
       {{0, 0}, {2, 0}, {10, 0}}, {0, 0, 1}, {}, {1, 0}, 1, 0.5f, 0, {{0, 0}, {2, 0}, {10, 0}},
       {}},
      {"LVQ3, classes differ: as LVQ2.1", LVQ_LVQ3, 0.3f, 0.2f, 0.5f, kAB, kAB_classes, {},
       {1.8f, 0}, 1, 0.5f, 0, {{-0.9f, 0}, {2.9f, 0}}, {}},
  };
  // Worked traces. In LVQ1, A=(0,0) and x=(1,2) at 0.25 give (0.25,0.5), or (-0.25,-0.5) when A's
  // class is wrong. In LVQ2.1 with x=(1.8,0), the squared distances are 3.24 and 4.84, a ratio of
  // 0.67, above the stored window 1/3. A moves to 0 ± 0.5×1.8 and B to 4 ∓ 0.5×2.2. With
  // x=(0.2,0), the ratio 0.04/14.44 is outside. In LVQ3, epsilon 0.2 × talpha 0.5 = 0.1 moves
  // (0,0) and (2,0) to 0.1 and 1.9.
  for (const StepCase &c : cases) {
    SCOPED_TRACE(c.what);
    const int model = codebook(3, c.vectors, c.classes, c.type, c.alpha0, c.epsilon, c.window);
    // Overrides lvq_init's alpha0 before the step. With 0.25 and a wrong answer, the vector moves
    // by 0.25 and its step becomes 0.25/0.75 = 1/3, which stays under the 0.5 cap.
    for (size_t i = 0; i < c.preset_alphas.size(); i++)
      field<float *>(model, "alphas")[i] = c.preset_alphas[i];
    EXPECT_EQ(lvq_inc_ctrain(model, c.x.data(), c.desired, c.talpha), c.result);
    const Rows after = centers_of(model);
    // A hard stop, so the loop below never indexes past the expected rows.
    ASSERT_EQ(after.size(), c.after.size());
    for (size_t i = 0; i < after.size(); i++)
      for (size_t k = 0; k < after[i].size(); k++)
        EXPECT_FLOAT_EQ(after[i][k], c.after[i][k]) << "vector " << i << " input " << k;
    // Only OLVQ1 changes the step sizes. The other cases leave alphas_after empty.
    if (c.type == LVQ_OLVQ1) {
      EXPECT_EQ(alphas_of(model), c.alphas_after);
    }
    // Each case frees its model, so the next case's build reuses the same handle.
    lvq_free(model);
  }
}

TEST(LvqTrain, RefusesWhenTheCodebookIsTooSmall) {
  const float x[] = {1, 1};
  // An empty codebook refuses every variant with -1. LVQ1 is shown.
  const int empty = codebook(2, {}, {}, LVQ_LVQ1);
  EXPECT_EQ(lvq_inc_ctrain(empty, x, 0, 0.5f), -1);
  lvq_free(empty);
  // LVQ2.1 and LVQ3 need the two nearest vectors. With one vector they return -1 and leave it
  // where it was.
  for (int type : {LVQ_LVQ21, LVQ_LVQ3}) {
    const int one = codebook(2, {{0, 0}}, {1}, type, 0.3f, 0.2f, 0.5f);
    EXPECT_EQ(lvq_inc_ctrain(one, x, 0, 0.5f), -1) << type;
    EXPECT_EQ(centers_of(one), (Rows{{0, 0}}));
    lvq_free(one);
  }
  // One vector is enough for LVQ1: its class comes back.
  const int one = codebook(2, {{0, 0}}, {1}, LVQ_LVQ1);
  // x=(1,1), talpha 0.5 and the matching class 1 move (0,0) halfway, to (0.5,0.5).
  EXPECT_EQ(lvq_inc_ctrain(one, x, 1, 0.5f), 1);
  EXPECT_EQ(centers_of(one), (Rows{{0.5f, 0.5f}}));
  lvq_free(one);
}

TEST(LvqInit, StoresTheWindowTransformedAndOnlyTheVariantsSettings) {
  const int model = lvq_build(2, 2, 3);
  const int features[] = {2, 1, 0};
  // The window 0.5 is stored as (1−0.5)/(1+0.5) = 1/3.
  lvq_init(model, features, LVQ_LVQ3, 0.25f, 0.3f, 0.5f);
  EXPECT_EQ(field<float>(model, "window"), static_cast<float>(0.5 / 1.5));
  EXPECT_EQ(field<float>(model, "epsilon"), 0.3f);
  EXPECT_EQ(field<float>(model, "alpha"), 0.25f);
  // LVQ3 does not give the vectors a step size, so they stay at the zeros lvq_build left.
  EXPECT_EQ(alphas_of(model), (std::vector<float>{0, 0, 0}));
  // The first element is the feature count (2) and the chosen input indices follow.
  EXPECT_EQ(std::vector<int>(field<int *>(model, "features"), field<int *>(model, "features") + 3),
            (std::vector<int>{2, 1, 0}));
  // LVQ1 neither checks nor stores the window and keeps epsilon; OLVQ1
  // gives every vector the starting step size. A feature count beyond the
  // inputs is cut.
  const int too_long[] = {4, 1, 0, 1, 0};
  // The window 7 is not refused for LVQ1, and the stored window and epsilon stay from the LVQ3
  // set-up. The count 4 is cut to the 2 inputs.
  lvq_init(model, too_long, LVQ_LVQ1, 0.5f, 0.9f, 7.0f);
  EXPECT_EQ(field<float>(model, "window"), static_cast<float>(0.5 / 1.5));
  EXPECT_EQ(field<float>(model, "epsilon"), 0.3f);
  EXPECT_EQ(field<int *>(model, "features")[0], 2);
  // A null list stores count 0, and a negative alpha0 passes: only values above 1 are refused.
  lvq_init(model, nullptr, LVQ_OLVQ1, -0.5f, 0.0f, 0.0f);
  EXPECT_EQ(alphas_of(model), (std::vector<float>{-0.5f, -0.5f, -0.5f}));
  EXPECT_EQ(field<int *>(model, "features")[0], 0);
  lvq_free(model);
}

TEST(LvqInit, BadSettingsAreFatal) {
  struct Case {
    int type;
    float alpha0, window;
    const char *message;
  };
  // The messages are regular expressions, hence the escaped brackets. The end points 1 and -1 are
  // refused for LVQ2.1 and LVQ3.
  const Case cases[] = {
      {-1, 0.3f, 0.0f, "lvq_init: bad lvq_type \\(-1\\)"},
      {4, 0.3f, 0.0f, "lvq_init: bad lvq_type \\(4\\)"},
      {LVQ_LVQ1, 1.5f, 0.0f, "lvq_init: initial stepsize, alpha \\(1.500000\\) greater than 1."},
      {LVQ_LVQ21, 0.3f, 1.0f, "lvq_init: window \\(1.000000\\) not in range \\[-1.,1.\\]"},
      {LVQ_LVQ3, 0.3f, -1.0f, "lvq_init: window \\(-1.000000\\) not in range \\[-1.,1.\\]"},
  };
  for (const Case &c : cases) {
    // Each case builds its model inside the death-test child, so the parent's handle registry is
    // untouched.
    EXPECT_EXIT(
        {
          const int model = lvq_build(2, 2, 2);
          lvq_init(model, kNoFeatures, c.type, c.alpha0, 0.1f, c.window);
        },
        ::testing::ExitedWithCode(255), c.message);
  }
}

TEST(LvqLabel, VotesGiveEachVectorItsMostFrequentClass) {
  // Three vectors at x = 0, 4 and 8, all starting in class 0. The votes decide their classes.
  const int model = codebook(3, {{0, 0}, {4, 0}, {8, 0}}, {0, 0, 0}, LVQ_LVQ1);
  struct Vote {
    std::vector<float> x;
    int class_;
  };
  const Vote votes[] = {
      {{0.1f, 0}, 2}, {{-1, 0}, 2}, {{0, 1}, 1},  // vector 0: class 2 twice, class 1 once
      {{4, 1}, 1},    {{3.5f, 0}, 0},             // vector 1: a tie, the lower class wins
      {{0, 0}, 3},    {{0, 0}, -1},               // classes that do not exist cast no vote
  };
  // Each pattern adds a vote to its nearest vector. For (3.5,0), vector 1 at distance 0.5 beats
  // vector 0 at 3.5. Classes 3 and -1 are outside 0..2 and count nowhere.
  for (const Vote &v : votes) lvq_inc_label(model, v.x.data(), v.class_);
  int **vote = field<int **>(model, "class_vote");
  EXPECT_EQ(std::vector<int>(vote[0], vote[0] + 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(std::vector<int>(vote[1], vote[1] + 3), (std::vector<int>{1, 1, 0}));
  // Gives each vector the class with the most votes. Ties go to the lower class and a vector with
  // no votes gets 0.
  lvq_label_update(model);
  // Vector 2 has no vote: class 0.
  const int *classes = field<int *>(model, "classes");
  // Vector 0 gets 2 (two votes to one), vector 1 gets 0 (a 1–1 tie with class 1), and vector 2
  // gets 0 (no votes).
  EXPECT_EQ(std::vector<int>(classes, classes + 3), (std::vector<int>{2, 0, 0}));
  lvq_free(model);
}

TEST(LvqClassify, NearestVectorNamesTheClass) {
  // Vectors 0 and 1 are equally near to (2,0): the first wins.
  const int model = codebook(2, {{0, 0}, {4, 0}, {2, 5}, {9, 9}, {-9, -9}}, {1, 0, 0, 2, -3},
                             LVQ_LVQ1);
  struct Case {
    std::vector<float> x;
    int want;
  };
  // (3,0) is nearest (4,0), class 0. (2,4) is 1 from (2,5) against √20 from (0,0). (9,8) and
  // (-9,-8) reach class 2 and class -3, outside a 2-class model.
  const Case cases[] = {
      {{2, 0}, 1},
      {{3, 0}, 0},
      {{2, 4}, 0},
      // Classes the model does not have leave the point unclassified.
      {{9, 8}, -1},
      {{-9, -8}, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(lvq_classify(model, c.x.data()), c.want) << c.x[0];
  lvq_free(model);
  // With no vectors there is no nearest one, and the result is -1.
  const int empty = codebook(2, {}, {}, LVQ_LVQ1);
  const float x[] = {0, 0};
  EXPECT_EQ(lvq_classify(empty, x), -1);
  lvq_free(empty);
}

// The exact text lvq_write_model gives for stored_model(): a block of sizes and alpha0, then the
// classes, the centres as row, column and value, the step sizes and the feature list with its
// count first.
const char kStoredModel[] =
    "<BEGIN_PARAM>\n"
    "ninputs        2\n"
    "nclasses       2\n"
    "ncenters       3\n"
    "alpha0         0.3\n"
    "<END_PARAM>\n"
    "<BEGIN_PARAM>\n"
    "{BEGIN_VECTOR\n"
    "classes 3\n"
    "0    1\n"
    "1    0\n"
    "2    1\n"
    "END_VECTOR}\n"
    "{BEGIN_MATRIX\n"
    "centers 3 2\n"
    "0 0    0.5\n"
    "0 1    -1\n"
    "1 0    2\n"
    "1 1    0.25\n"
    "2 0    -3\n"
    "2 1    4\n"
    "END_MATRIX}\n"
    "{BEGIN_VECTOR\n"
    "alphas 3\n"
    "0    0.3\n"
    "1    0.1\n"
    "2    0.3\n"
    "END_VECTOR}\n"
    "{BEGIN_VECTOR\n"
    "features 3\n"
    "0    2\n"
    "1    1\n"
    "2    0\n"
    "END_VECTOR}\n"
    "<END_PARAM>\n";

int stored_model() {
  // Built as OLVQ1 so every vector starts with step 0.3. Vector 1 is then set to 0.1 so that one
  // stored value differs.
  const int model = codebook(2, {{0.5f, -1}, {2, 0.25f}, {-3, 4}}, {1, 0, 1}, LVQ_OLVQ1, 0.3f);
  field<float *>(model, "alphas")[1] = 0.1f;
  const int features[] = {2, 1, 0};
  // The LVQ1 re-initialisation keeps the step sizes already set, as the expected file's 0.3, 0.1,
  // 0.3 shows, and stores the feature list.
  lvq_init(model, features, LVQ_LVQ1, 0.3f, 0.0f, 0.0f);
  return model;
}

TEST(LvqModelFile, WriteReadWriteGivesTheSameFile) {
  const int model = stored_model();
  const std::string text = written([&](FILE *fp) { return lvq_write_model(model, fp); });
  EXPECT_EQ(text, kStoredModel);

  const int back = read_text(text);
  // A hard stop, since a negative handle would make every later call on back meaningless.
  ASSERT_GE(back, 0);
  EXPECT_EQ(centers_of(back), centers_of(model));
  EXPECT_EQ(alphas_of(back), alphas_of(model));
  // Writing the read model again must give the same bytes, so no value is lost or reformatted on
  // the way.
  EXPECT_EQ(written([&](FILE *fp) { return lvq_write_model(back, fp); }), text);
  // The read model is set up as a fresh LVQ1 run, the window untransformed.
  EXPECT_EQ(field<float>(back, "alpha"), 0.3f);
  EXPECT_EQ(field<float>(back, "epsilon"), 0.2f);
  EXPECT_EQ(field<float>(back, "window"), 0.8f);
  const float x[] = {-2, 3};
  // (-2,3) has squared distances 22.25, 23.56 and 2 to the three vectors. Vector 2 (class 1) wins
  // and moves halfway, from (-3,4) to (-2.5,3.5).
  EXPECT_EQ(lvq_inc_ctrain(back, x, 1, 0.5f), 1);
  EXPECT_EQ(centers_of(back)[2], (std::vector<float>{-2.5f, 3.5f}));
  lvq_free(back);
  lvq_free(model);
}

TEST(LvqModelFile, EmptyCodebookRoundTripsAndClassifiesNothing) {
  const int empty = codebook(2, {}, {}, LVQ_LVQ1);
  const std::string text = written([&](FILE *fp) { return lvq_write_model(empty, fp); });
  const int back = read_text(text);
  ASSERT_GE(back, 0);
  // A header of zero vectors reads back as a valid model, not as a refusal.
  EXPECT_EQ(field<int>(back, "ncenters"), 0);
  EXPECT_EQ(written([&](FILE *fp) { return lvq_write_model(back, fp); }), text);
  const float x[] = {0, 0};
  EXPECT_EQ(lvq_classify(back, x), -1);
  lvq_free(back);
  lvq_free(empty);
}

TEST(LvqModelFile, StoredStepSizeIsNotKept) {
  // Only the step value in the header changes. Writing the model back must still give the original
  // text with 0.3.
  const std::string text = replaced(kStoredModel, "alpha0         0.3", "alpha0         0.05");
  const int model = read_text(text);
  ASSERT_GE(model, 0);
  EXPECT_EQ(field<float>(model, "alpha"), 0.3f);
  EXPECT_EQ(written([&](FILE *fp) { return lvq_write_model(model, fp); }), kStoredModel);
  lvq_free(model);
}

TEST(LvqModelFile, ReadsAfterOtherBlocksAndAcceptsShortVectors) {
  // Free text and foreign blocks before the model are the caller's to skip;
  // a file with no feature list and a short class vector leaves zeros.
  std::string text = replaced(kStoredModel, "features 3\n0    2\n1    1\n2    0\n", "features 0\n");
  // A class vector of length 1 fills vector 0 and leaves the other two at 0.
  text = replaced(text, "classes 3\n0    1\n1    0\n2    1\n", "classes 1\n0    1\n");
  // The free-text line before the first block does not stop the read.
  const int model = read_text("run comment\n" + text);
  ASSERT_GE(model, 0);
  const int *classes = field<int *>(model, "classes");
  EXPECT_EQ(std::vector<int>(classes, classes + 3), (std::vector<int>{1, 0, 0}));
  // An empty feature list leaves the count at 0.
  EXPECT_EQ(field<int *>(model, "features")[0], 0);
  lvq_free(model);
}

TEST(LvqModelFile, CorruptSizesAreRefused) {
  struct Case {
    const char *what, *from, *to;
  };
  // Each change keeps the file well formed, so the reader's size checks alone must refuse it.
  // Feature counts are checked against the 2 inputs, and feature indices must not be negative.
  const Case cases[] = {
      {"no inputs", "ninputs        2", "ninputs        0"},
      {"no classes", "nclasses       2", "nclasses       0"},
      {"negative classes", "nclasses       2", "nclasses       -2"},
      {"negative codebook size", "ncenters       3", "ncenters       -1"},
      {"largest int inputs", "ninputs        2", "ninputs        2147483647"},
      {"feature count above the inputs", "features 3\n0    2", "features 3\n0    3"},
      {"negative feature count", "features 3\n0    2", "features 3\n0    -1"},
      {"negative feature", "1    1\n2    0\nEND_VECTOR}\n<END_PARAM>",
       "1    -1\n2    0\nEND_VECTOR}\n<END_PARAM>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(read_text(replaced(kStoredModel, c.from, c.to)), LVQ_BAD_SIZES) << c.what;
  // Missing blocks: none at all, or the codebook block.
  EXPECT_EQ(read_text(""), -1);
  // Cuts the text just after the first "<END_PARAM>" and its newline: 11 characters plus 1. Only
  // the sizes block remains.
  const std::string sizes_only = kStoredModel;
  EXPECT_EQ(read_text(sizes_only.substr(0, sizes_only.find("<END_PARAM>") + 12)), -1);
  // A refused file leaves no model behind: the next build takes slot 0.
  const int model = lvq_build(1, 1, 0);
  // Slot 0 is free, so no refused read kept a handle.
  EXPECT_EQ(model, 0);
  lvq_free(model);
}

TEST(LvqModelFile, CodebookSizeMustBeBackedByItsVectors) {
  // The centres must hold every vector the header declares: a few hundred
  // bytes declaring millions of vectors are refused before anything is built.
  struct Case {
    const char *what, *from, *to;
  };
  // Each case declares more values than the matrix holds. Four vectors need 8 values where 6 are
  // given, or 5 once the last line is removed.
  const Case cases[] = {
      {"twenty million vectors", "ncenters       3", "ncenters       20000000"},
      {"the largest int of vectors", "ncenters       3", "ncenters       2147483647"},
      {"one vector more than held", "ncenters       3", "ncenters       4"},
      {"the last value missing", "2 1    4\n", ""},
      {"no centres at all", "{BEGIN_MATRIX\ncenters 3 2\n0 0    0.5\n0 1    -1\n1 0    2\n"
                            "1 1    0.25\n2 0    -3\n2 1    4\nEND_MATRIX}\n", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(read_text(replaced(kStoredModel, c.from, c.to)), LVQ_BAD_SIZES) << c.what;
  // Nothing is left behind: the next build takes slot 0.
  const int model = lvq_build(1, 1, 0);
  EXPECT_EQ(model, 0);
  lvq_free(model);
}

TEST(LvqModelFile, ClassCountCostsNothingUntilTheClassTablesAreAskedFor) {
  // No vector backs a class count, and a read codebook is never trained:
  // two billion classes read and classify without tables of that size.
  const int model = read_text(replaced(kStoredModel, "nclasses       2", "nclasses       2000000000"));
  // The class count is accepted because it sizes no table the read or classify needs.
  ASSERT_GE(model, 0);
  const float near_second[] = {2, 0};
  // (2,0) is nearest (2,0.25), whose class 0 is within range.
  EXPECT_EQ(lvq_classify(model, near_second), 0);
  lvq_free(model);
  // Asked for, the tables are there: a read codebook can still be labelled.
  const int small = read_text(kStoredModel);
  ASSERT_GE(small, 0);
  const float near_first[] = {0.5f, -1};
  // Two votes for class 0 on vector 0. This needs the vote tables the huge-count model never
  // built.
  lvq_inc_label(small, near_first, 0);
  lvq_inc_label(small, near_first, 0);
  lvq_label_update(small);
  EXPECT_EQ(field<int **>(small, "class_vote")[0][0], 2);
  EXPECT_EQ(field<int *>(small, "classes")[0], 0);
  // Vector 1 had no votes and falls back to 0, which matches its stored class.
  EXPECT_EQ(field<int *>(small, "classes")[1], 0);
  EXPECT_NE(field<float *>(small, "outputs"), nullptr);
  lvq_free(small);
}

TEST(LvqModelFile, ArraysLargerThanTheSizesEndTheProgram) {
  // The block reader stops with status 1 (message on standard output).
  const std::string more_classes = replaced(kStoredModel, "classes 3\n", "classes 4\n3    0\n");
  // The block reader ends the process with status 1 for a class vector longer than the declared 3.
  // The centres matrix wider than 2 and the feature list longer than 3 inputs+1 below end it the
  // same way.
  EXPECT_EXIT(read_text(more_classes), ::testing::ExitedWithCode(1), "");
  const std::string wide = replaced(kStoredModel, "centers 3 2\n", "centers 3 3\n");
  EXPECT_EXIT(read_text(wide), ::testing::ExitedWithCode(1), "");
  const std::string long_features =
      replaced(kStoredModel, "features 3\n", "features 4\n3    0\n");
  EXPECT_EXIT(read_text(long_features), ::testing::ExitedWithCode(1), "");
}

TEST(LvqModelFile, CodebookClassesOutOfRangeClassifyAsUnknown) {
  // The stored classes -2 and 7 fall outside 0..1, while vector 1 keeps class 0.
  const std::string text = replaced(kStoredModel, "classes 3\n0    1\n1    0\n2    1\n",
                                    "classes 3\n0    -2\n1    0\n2    7\n");
  const int model = read_text(text);
  ASSERT_GE(model, 0);
  const float near_first[] = {0.5f, -1}, near_second[] = {2, 0}, near_third[] = {-3, 4};
  // The nearest vector is found, but its class is out of range, so the result is -1 as for a
  // missing class.
  EXPECT_EQ(lvq_classify(model, near_first), -1);
  EXPECT_EQ(lvq_classify(model, near_second), 0);
  EXPECT_EQ(lvq_classify(model, near_third), -1);
  lvq_free(model);
}

// The codebook bundled for the codebookregions example is what OLVQ1 makes
// of the iris petal measurements: patterns 0, 17 and 34 of each class as the
// starting vectors, then 20 passes in the order (37 t + pass) mod 150.
TEST(LvqModelFile, BundledExampleIsTheIrisPetalCodebook) {
  const std::string root = std::string(TESSALY_SOURCE_DIR);
  // Reads the iris data file from the source tree's data directory.
  std::ifstream in(root + "/data/iris.data");
  std::vector<std::vector<float>> x;
  std::vector<int> classes;
  int cls;
  float sl, sw, pl, pw;
  // Each line holds the class first and then four measurements. Only the last two (petal length
  // and width) are kept.
  while (in >> cls >> sl >> sw >> pl >> pw) {
    x.push_back({pl, pw});
    classes.push_back(cls);
  }
  ASSERT_EQ(x.size(), 150u);
  const int model = lvq_build(2, 3, 9);
  // Count 2, then raw inputs 2 and 3, as the written header says.
  const int features[] = {2, 2, 3};
  lvq_init(model, features, LVQ_OLVQ1, 0.3f, 0.0f, 0.0f);
  float **centers = field<float **>(model, "centers");
  int *labels = field<int *>(model, "classes");
  for (int v = 0; v < 9; v++) {
    // Offsets 0, 17 and 34 inside each class's block of 50. For example, v=5 gives 50 + 34 = 84.
    // The label v/3 matches only while the file lists its classes in consecutive blocks of 50.
    const size_t start = static_cast<size_t>(50 * (v / 3) + 17 * (v % 3));
    centers[v][0] = x[start][0];
    centers[v][1] = x[start][1];
    labels[v] = v / 3;
  }
  for (int pass = 0; pass < 20; pass++)
    for (int t = 0; t < 150; t++) {
      // 37 and 150 share no factor, so each pass visits all 150 patterns once. Pass 0 runs 0, 37,
      // 74, 111, 148, 35, and so on.
      const size_t i = static_cast<size_t>((37 * t + pass) % 150);
      // OLVQ1 moves by each vector's own step, so talpha is 0 and the return value is not needed.
      lvq_inc_ctrain(model, x[i].data(), classes[i], 0.0f);
    }
  int errors = 0;
  // The comparison gives 0 or 1, so the sum counts the misclassified patterns.
  for (size_t i = 0; i < x.size(); i++) errors += lvq_classify(model, x[i].data()) != classes[i];
  EXPECT_EQ(errors, 6);  // the README's 4.00 percent

  // Clears any earlier normalisation so only the set-up below is written.
  norm_free();
  norm_setup_none(4, 3);
  const std::string text = written([&](FILE *fp) {
    std::fprintf(fp,
                 "iris: LVQ codebook of nine vectors (three per class) on petal length and width "
                 "(raw inputs 2 and 3), OLVQ1\nnormalization data\n");
    const int r = norm_write_paramfile(fp);
    // Stops on a failed normalisation write and passes its negative code on. Otherwise the model
    // follows in the same stream.
    return r < 0 ? r : lvq_write_model(model, fp);
  });
  lvq_free(model);
  norm_free();
  // The bundled file must match byte for byte.
  EXPECT_EQ(test_util::file_text(root + "/data/iris_codebook.param"), text);
}

TEST(LvqCluster, CodebookStartsFromAClusterSetInClassOrder) {
  // Class 0 has one centre, class 1 none and class 2 two: three centres in all.
  const int counts[] = {1, 0, 2};
  const int cluster = cluster_build(2, 3, 3, 1, counts);
  const int features[] = {2, 1, 0};
  cluster_init(cluster, features);
  (*static_cast<float ***>(cluster_param(cluster, "pcenter", 0)))[0][0] = 1;
  (*static_cast<float ***>(cluster_param(cluster, "pcenter", 2)))[0][1] = 5;
  (*static_cast<float ***>(cluster_param(cluster, "pcenter", 2)))[1][0] = 7;
  const std::string text = written([&](FILE *fp) { return cluster_write_model(cluster, fp); });
  cluster_free(cluster);

  FILE *fp = stream_of(text);
  int ninputs = 0, noutputs = 0, ncenters = 0;
  float **centroids = nullptr;
  int *read_features = nullptr;
  // The returned handle is a cluster model, freed with cluster_free below. The features array is
  // the caller's to free.
  const int start = lvq_read_cluster("start.param", fp, &ninputs, &noutputs, &ncenters,
                                     &centroids, &read_features);
  std::fclose(fp);
  EXPECT_EQ(ninputs, 2);
  EXPECT_EQ(noutputs, 3);
  EXPECT_EQ(ncenters, 3);
  // The feature list is read back with its count first, as the cluster set-up gave it.
  EXPECT_EQ(std::vector<int>(read_features, read_features + 3), (std::vector<int>{2, 1, 0}));

  const int model = lvq_build(ninputs, noutputs, ncenters);
  lvq_init(model, read_features, LVQ_LVQ1, 0.3f, 0.0f, 0.0f);
  // Copies the centres in class order: class 0's one, then class 2's two.
  lvq_copy_centers(model, centroids);
  // A null source leaves the codebook as it was, as the expected rows show.
  lvq_copy_centers(model, nullptr);
  EXPECT_EQ(centers_of(model), (Rows{{1, 0}, {0, 5}, {7, 0}}));
  // The caller owns the feature array from lvq_read_cluster.
  deallocate_ivector(read_features);
  cluster_free(start);
  lvq_free(model);
}

// Reads a cluster set from text as codebook start-up (the test only looks at
// whether it stops the program).
void start_from(const std::string &text) {
  // Nothing is freed here, because it is only called inside death tests whose process ends.
  FILE *fp = stream_of(text);
  int ninputs = 0, noutputs = 0, ncenters = 0;
  float **centroids = nullptr;
  int *features = nullptr;
  lvq_read_cluster("start.param", fp, &ninputs, &noutputs, &ncenters, &centroids, &features);
}

TEST(LvqCluster, UnreadableOrEmptySetIsFatal) {
  // Text with no blocks stops the program with status 255, naming the file given.
  EXPECT_EXIT(start_from("no blocks here\n"), ::testing::ExitedWithCode(255),
              "lvq: read error -1 on parameter file start.param");
  const int counts[] = {0};
  // A cluster set of no centres is written and read back, which stops the program.
  const int empty = cluster_build(2, 0, 2, 0, counts);
  const std::string text = written([&](FILE *fp) { return cluster_write_model(empty, fp); });
  cluster_free(empty);
  EXPECT_EXIT(start_from(text), ::testing::ExitedWithCode(255),
              "lvq_read_cluster: No centers from clustering");
}

TEST(LvqRegistry, HandlesAreReusedLowestFirstAndTheListGrows) {
  std::vector<int> handles;
  // Twelve builds take handles 0 to 11 in order.
  for (int i = 0; i < 12; i++) handles.push_back(lvq_build(1, 1, 1));
  for (int i = 0; i < 12; i++) EXPECT_EQ(handles[static_cast<size_t>(i)], i);
  lvq_free(3);
  lvq_free(10);
  // Freed handles are reused lowest first: 3 before 10.
  EXPECT_EQ(lvq_build(1, 1, 1), 3);
  EXPECT_EQ(lvq_build(1, 1, 1), 10);
  // The reused 3 and 10 hold the same numbers as before, so this frees every live model.
  for (int h : handles) lvq_free(h);
}

TEST(LvqParam, UnknownNameWarnsAndGivesNull) {
  const int model = lvq_build(2, 3, 4);
  EXPECT_EQ(field<int>(model, "nclasses"), 3);
  // The output buffer exists as soon as the model is built.
  EXPECT_NE(field<float *>(model, "outputs"), nullptr);
  // "lvq_type" is not a readable name even though lvq_init takes a type. Like any unknown name, it
  // warns on standard error and gives null.
  for (const char *name : {"lvq_type", "nonsense"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(lvq_param(model, name), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("lvq_param: Parameter ") + name + " not defined"),
              std::string::npos)
        << err;
  }
  testing::internal::CaptureStderr();
  // Its standard-error output is captured and discarded, keeping the test log quiet.
  exit_nnsubs();
  testing::internal::GetCapturedStderr();
  lvq_free(model);
}

}  // namespace
