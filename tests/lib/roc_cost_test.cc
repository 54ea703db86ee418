// Tests of the ROC-area training cost: binning, epoch closing, areas, slopes,
// costs and derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "roc_cost.h"
#include "sigm.h"
#include "test_util.h"

namespace {

using test_util::printed;

std::vector<std::vector<float>> parse_lines(const std::string &text) {
  std::vector<std::vector<float>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<float> row;
    float v;
    while (words >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

const float kClass0[] = {1.0f, 0.0f};
const float kClass1[] = {0.0f, 1.0f};

// Two outputs, ten bins; one epoch of two class-0 patterns at (0.95, 0.05)
// and two class-1 patterns at (0.85, 0.15), then closed. Output 0 has its
// hits in bin 0 and its false alarms in bin 1; output 1 its hits in bin 8
// and its false alarms in bin 9.
void train_separable_epoch() {
  roc_cost_init(2, 10);
  roc_cost_finish_epoch();  // the first call only starts an epoch
  const float hit0[] = {0.95f, 0.05f};
  const float hit1[] = {0.85f, 0.15f};
  for (int k = 0; k < 2; k++) {
    roc_cost_train(hit0, kClass0);
    roc_cost_train(hit1, kClass1);
  }
  roc_cost_finish_epoch();
}

TEST(RocCost, BeforeTheSecondCloseCostIsSquaredErrorAndDerivativeOMinusD) {
  roc_cost_init(2, 10);
  const float out[] = {0.5f, 0.25f};
  float vec[2];
  float deriv[2];
  for (int close = 0; close < 2; close++) {
    EXPECT_FLOAT_EQ(roc_cost_train(out, kClass0), (0.25f + 0.0625f) / 2.0f);
    EXPECT_FLOAT_EQ(roc_calc_cost_vector(out, kClass0, vec), (0.25f + 0.0625f) / 2.0f);
    EXPECT_FLOAT_EQ(vec[0], 0.25f);
    EXPECT_EQ(roc_calc_deriv(out, kClass0, deriv), 0);
    EXPECT_FLOAT_EQ(deriv[0], -0.5f);
    EXPECT_FLOAT_EQ(deriv[1], 0.25f);
    EXPECT_EQ(roc_cost_get_area(0), 0.0f);
    EXPECT_EQ(printed([](FILE *fp) { roc_print_values(0, fp); }), "");
    roc_cost_finish_epoch();  // the first close only starts an epoch
  }
}

TEST(RocCost, SeparableOutputsCloseWithAreaOneAndTheirPercentages) {
  train_separable_epoch();
  EXPECT_EQ(roc_cost_get_area(0), 1.0f);
  EXPECT_EQ(roc_cost_get_area(1), 1.0f);
  std::string expected = "0.000000 0.000000 \n0.000000 100.000000 \n";
  for (int b = 2; b < 10; b++) expected += "100.000000 100.000000 \n";
  EXPECT_EQ(printed([](FILE *fp) { roc_print_values(0, fp); }), expected);
}

TEST(RocCost, CostIsAreaPlusTheChangeThePatternWouldBring) {
  train_separable_epoch();
  // A correct pattern leaves each area at 1: change 0.
  const float good[] = {0.95f, 0.05f};
  EXPECT_FLOAT_EQ(calc_cost(good, kClass0, 2, ROC_COST), 1.0f);
  // A class-1 pattern at (0.95, 0.05) ties the best hits of output 0 and the
  // worst false alarms of output 1: each area would drop by 1/6.
  float vec[2];
  EXPECT_FLOAT_EQ(roc_calc_cost(good, kClass1), 5.0f / 6.0f);
  EXPECT_FLOAT_EQ(calc_cost_vector(good, kClass1, vec, 2, ROC_COST), 5.0f / 6.0f);
  EXPECT_FLOAT_EQ(vec[0], 5.0f / 6.0f);
  EXPECT_FLOAT_EQ(vec[1], 5.0f / 6.0f);
  // Training the next epoch does not change the closed statistics.
  EXPECT_FLOAT_EQ(roc_cost_train(good, kClass1), 5.0f / 6.0f);
  EXPECT_FLOAT_EQ(roc_calc_cost(good, kClass1), 5.0f / 6.0f);
}

TEST(RocCost, SlopesAreScaledSmoothedAndGiveTheDerivative) {
  train_separable_epoch();
  auto slopes = parse_lines(printed([](FILE *fp) { roc_print_slopes(0, fp); }));
  ASSERT_EQ(slopes.size(), 10u);
  // Raw slopes of output 0: false 5 in bin 1, true -5 in bins 1 and 2 (scaled
  // by 10/2); smoothing in place runs upward, so bin 1 sees bin 0 smoothed.
  EXPECT_EQ(slopes[0][0], 0.0f);
  EXPECT_NEAR(slopes[0][1], 45.0 / 55.0, 1e-5);
  EXPECT_NEAR(slopes[0][2], -85.0 / 55.0, 1e-5);
  EXPECT_NEAR(slopes[1][1], (9 * 45.0 / 55.0 + 50.0) / 63.0, 1e-5);
  EXPECT_NEAR(slopes[1][2], (-9 * 85.0 / 55.0 - 95.0) / 63.0, 1e-5);

  float deriv[2];
  const float good[] = {0.95f, 0.05f};
  EXPECT_EQ(roc_calc_deriv(good, kClass0, deriv), 0);
  EXPECT_NEAR(deriv[0], -85.0 / 55.0, 1e-5);  // a hit in bin 0
  EXPECT_GT(deriv[1], 0.0f);                  // a false alarm
  // Through the cost interface the slope is multiplied by the sigmoid's.
  float through[2];
  EXPECT_EQ(calc_output_deriv(kClass0, good, 0.0f, through, 2, SIGM, 1.0f, ROC_COST), 0);
  EXPECT_FLOAT_EQ(through[0], deriv[0] * dsigm(0.95f, SIGM, 1.0f));
}

TEST(RocCost, ValuesOutsideTheBinsCountNowhereButPriceAtTheNearestBin) {
  train_separable_epoch();
  float at_edge[2], outside[2];
  const float last_bin[] = {0.05f, 0.05f};
  const float first_bin[] = {0.95f, 0.95f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::pair<std::vector<float>, const float *>> cases = {
      {{0.0f, 0.0f}, last_bin},      // 1 - 0 gives bin 10: outside, priced in bin 9
      {{-1e30f, -1e30f}, last_bin},  // far below: no undefined conversion
      {{nan, nan}, last_bin},
      {{5.0f, 1.02f}, first_bin},  // above 1: a negative position, priced in bin 0
  };
  roc_calc_deriv(last_bin, kClass0, at_edge);
  for (const auto &[values, reference] : cases) {
    roc_calc_deriv(reference, kClass0, at_edge);
    roc_calc_deriv(values.data(), kClass0, outside);
    EXPECT_EQ(outside[0], at_edge[0]) << values[0];
    EXPECT_EQ(outside[1], at_edge[1]) << values[1];
  }

  // Counting: a false alarm at 0 is outside every bin, so output 0 has no
  // false alarm and keeps area 0; at 0.0001 it lands in bin 9 (area 1).
  for (const auto &[false_value, area] : {std::pair{0.0f, 0.0f}, std::pair{0.0001f, 1.0f}}) {
    roc_cost_init(2, 10);
    roc_cost_finish_epoch();
    const float hit[] = {1.0f, 0.0f};  // 1 sits in bin 0
    const float miss[] = {false_value, 0.5f};
    const float odd[] = {nan, -1e30f};  // counted in neither
    roc_cost_train(hit, kClass0);
    roc_cost_train(miss, kClass1);
    roc_cost_train(odd, kClass1);
    roc_cost_finish_epoch();
    EXPECT_EQ(roc_cost_get_area(0), area) << false_value;
  }
}

TEST(RocCost, OneBinGivesHalfAndAMissingKindGivesZeroWithUnscaledSlopes) {
  roc_cost_init(2, 10);
  roc_cost_finish_epoch();
  const float same[] = {0.55f, 0.45f};
  roc_cost_train(same, kClass0);
  roc_cost_train(same, kClass1);
  roc_cost_finish_epoch();
  EXPECT_EQ(roc_cost_get_area(0), 0.5f);

  // One output: every pattern is a hit, no false alarm.
  const float one[] = {1.0f};
  roc_cost_init(1, 10);
  roc_cost_finish_epoch();
  const float hit[] = {0.95f};
  roc_cost_train(hit, one);
  roc_cost_train(hit, one);
  roc_cost_finish_epoch();
  EXPECT_EQ(roc_cost_get_area(0), 0.0f);
  float vec[1];
  EXPECT_EQ(roc_calc_cost_vector(hit, one, vec), 0.0f);  // change 0, not 0/0
  auto slopes = parse_lines(printed([](FILE *fp) { roc_print_slopes(0, fp); }));
  ASSERT_EQ(slopes.size(), 10u);
  EXPECT_NEAR(slopes[0][1], 9.0 / 55.0, 1e-6);  // raw 0.5 * 2 in bin 1, not scaled
}

TEST(RocCost, NoStateOrBadTargetGivesNothing) {
  train_separable_epoch();
  EXPECT_EQ(roc_cost_get_noutputs(), 2);
  EXPECT_EQ(roc_cost_get_area(2), 0.0f);
  EXPECT_EQ(roc_cost_get_area(-1), 0.0f);
  EXPECT_EQ(printed([](FILE *fp) { roc_print_values(2, fp); }), "");
  EXPECT_EQ(printed([](FILE *fp) { roc_print_slopes(-1, fp); }), "");
  roc_cost_free();
  EXPECT_EQ(roc_cost_get_noutputs(), 0);
  EXPECT_EQ(roc_cost_get_area(0), 0.0f);
  const float out[] = {0.5f, 0.5f};
  EXPECT_EQ(roc_cost_train(out, kClass0), 0.0f);
  roc_cost_finish_epoch();
  EXPECT_EQ(printed([](FILE *fp) { roc_print_slopes(0, fp); }), "");
}

TEST(RocCost, InitCostMakesTwoHundredBins) {
  init_cost(ROC_COST, 3.0f);
  EXPECT_EQ(roc_cost_get_noutputs(), 3);
  roc_cost_finish_epoch();
  roc_cost_finish_epoch();
  EXPECT_EQ(parse_lines(printed([](FILE *fp) { roc_print_slopes(0, fp); })).size(), 200u);
  roc_cost_free();
}

}  // namespace
