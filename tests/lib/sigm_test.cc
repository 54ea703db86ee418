// Tests of the sigmoid kinds, cost functions and the top-two-difference cost.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "errors.h"
#include "roc_cost.h"
#include "sigm.h"
#include "top2diff_cost.h"

namespace {

using ::testing::ExitedWithCode;

struct SigmCase {
  float val;
  int type;
  float param;
  float expected;
};

TEST(Sigm, KindsGiveTheirValuesAndSlopes) {
  const SigmCase cases[] = {
      {0.0f, SIGM, 1.0f, 0.5f},
      {2.0f, SIGM, 0.5f, static_cast<float>(1.0 / (1.0 + std::exp(-1.0)))},
      {0.0f, SYM_SIGM, 1.0f, 0.0f},
      {1.0f, SYM_SIGM, 2.0f, static_cast<float>(2.0 / (1.0 + std::exp(-2.0)) - 1.0)},
      {0.0f, STEP, 1.0f, 1.0f},  // exactly 0 counts as on
      {-0.0001f, STEP, 1.0f, 0.0f},
      {-3.25f, LINEAR, 7.0f, -3.25f},
  };
  for (const SigmCase &c : cases)
    EXPECT_EQ(sigm(c.val, c.type, c.param), c.expected) << c.val << " kind " << c.type;

  EXPECT_FLOAT_EQ(dsigm(0.25f, SIGM, 2.0f), 2.0f * 0.25f * 0.75f);
  EXPECT_FLOAT_EQ(dsigm(0.5f, SYM_SIGM, 2.0f), 2.0f * 1.5f * 0.5f / 2.0f);
  EXPECT_EQ(dsigm(0.3f, STEP, 9.0f), 1.0f);
  EXPECT_EQ(dsigm(0.3f, LINEAR, 9.0f), 1.0f);
}

TEST(Sigm, UnknownKindIsFatal) {
  EXPECT_EXIT(sigm(0.0f, 2, 1.0f), ExitedWithCode(255), "sigm:  function type 2 not allowed");
  EXPECT_EXIT(sigm(0.0f, -1, 1.0f), ExitedWithCode(255), "sigm:  function type -1 not allowed");
  EXPECT_EXIT(dsigm(0.0f, 5, 1.0f), ExitedWithCode(255),
              "dsigm:  function of type 5 not allowed");
}

TEST(CostString, NamesEveryCode) {
  const std::vector<std::pair<int, std::string>> names = {
      {0, "RMS Err"},  {1, "Cross Entropy"}, {2, "-log(LIKE)"}, {3, "RMS Err"},
      {4, "Cost FOM"}, {5, "Avg LogL"},      {6, "Centers"},    {7, ""},
      {8, "ave.sq.err"}, {9, "log_like"},    {10, "unknown"},   {11, "ROC area"},
      {12, "unknown"}, {-1, "unknown"}};
  for (const auto &[code, name] : names) EXPECT_EQ(cost_string(code), name) << code;
}

TEST(CalcAvgCost, RootForSquaredErrorsMeanOtherwiseZeroWhenEmpty) {
  EXPECT_FLOAT_EQ(calc_avg_cost(2.5f, 10, SQ_ERR), 0.5f);
  EXPECT_FLOAT_EQ(calc_avg_cost(2.5f, 10, PC_PROC), 0.5f);
  EXPECT_FLOAT_EQ(calc_avg_cost(2.5f, 10, CROSS_ENTROPY), 0.25f);
  EXPECT_FLOAT_EQ(calc_avg_cost(2.5f, 10, ROC_COST), 0.25f);
  for (int code = -1; code <= 12; code++) {
    EXPECT_EQ(calc_avg_cost(2.5f, 0, code), 0.0f) << code;
    EXPECT_EQ(calc_avg_cost(2.5f, -3, code), 0.0f) << code;
  }
}

TEST(CalcCost, SquaredErrorAndItsVector) {
  const float out[] = {0.5f, 0.5f, 0.0f};
  const float des[] = {1.0f, 0.0f, 0.0f};
  float vec[3];
  EXPECT_FLOAT_EQ(calc_cost(out, des, 3, SQ_ERR), 0.5f / 3.0f);
  EXPECT_FLOAT_EQ(calc_cost_vector(out, des, vec, 3, PC_PROC), 0.5f / 3.0f);
  EXPECT_FLOAT_EQ(vec[0], 0.25f);
  EXPECT_FLOAT_EQ(vec[1], 0.25f);
  EXPECT_FLOAT_EQ(vec[2], 0.0f);
}

TEST(CalcCost, CrossEntropyOfSaturatedCorrectOutputIsZeroNotNan) {
  const float out[] = {1.0f, 0.0f};
  const float des[] = {1.0f, 0.0f};
  float vec[2];
  EXPECT_EQ(calc_cost(out, des, 2, CROSS_ENTROPY), 0.0f);
  EXPECT_EQ(calc_cost_vector(out, des, vec, 2, CROSS_ENTROPY), 0.0f);
  EXPECT_EQ(vec[0], 0.0f);
  EXPECT_EQ(vec[1], 0.0f);

  // The truly wrong saturated output still costs minus infinity.
  const float wrong[] = {0.0f, 1.0f};
  float cost = calc_cost(wrong, des, 2, CROSS_ENTROPY);
  EXPECT_TRUE(std::isinf(cost) && cost < 0.0f);

  // Ordinary values: both terms, natural logarithms, no sign change.
  const float mid[] = {0.8f, 0.4f};
  const float soft[] = {1.0f, 0.5f};
  float expected0 = static_cast<float>(std::log(0.8));
  float expected1 = static_cast<float>(std::log(0.4)) * 0.5f +
                    static_cast<float>(std::log(static_cast<double>(1.0f - 0.4f))) * 0.5f;
  EXPECT_FLOAT_EQ(calc_cost(mid, soft, 2, CROSS_ENTROPY), (expected0 + expected1) / 2.0f);
}

TEST(CalcCost, TiedDesiredOutputsPickTheFirstClass) {
  const float out[] = {0.1f, 0.7f, 0.2f};
  const float des[] = {0.0f, 1.0f, 1.0f};
  float vec[3] = {9, 9, 9};
  EXPECT_FLOAT_EQ(calc_cost(out, des, 3, AVG_LOG_LIKE), 0.7f);
  EXPECT_FLOAT_EQ(calc_cost(out, des, 3, MAX_LIKE), static_cast<float>(std::log(0.7f)));
  EXPECT_FLOAT_EQ(calc_cost_vector(out, des, vec, 3, AVG_LOG_LIKE), 0.7f);
  EXPECT_EQ(vec[0], 0.0f);
  EXPECT_FLOAT_EQ(vec[1], 0.7f);
  EXPECT_EQ(vec[2], 0.0f);

  // The top-two derivative is non-zero only at the chosen class and its rival.
  float deriv[3];
  EXPECT_EQ(calc_output_deriv(des, out, 0.0f, deriv, 3, SIGM, 1.0f, CFOM), 0);
  EXPECT_LT(deriv[1], 0.0f);
  EXPECT_EQ(deriv[2], -deriv[1]);
  EXPECT_EQ(deriv[0], 0.0f);
}

// A pattern of one output: every code prices it (a net of one output is
// allowed), alone and with its vector; the top-two difference has no rival
// and costs nothing.
TEST(CalcCost, SingleOutputPattern) {
  const float out[] = {0.75f};
  const float des[] = {1.0f};
  const float ln_out = static_cast<float>(std::log(0.75));
  const struct {
    int code;
    float cost;
  } cases[] = {
      {SQ_ERR, 0.0625f},        {PC_PROC, 0.0625f},  {CROSS_ENTROPY, ln_out},
      {MAX_LIKE, ln_out},       {AVG_LOG_LIKE, 0.75f}, {CFOM, 0.0f},
  };
  for (const auto &c : cases) {
    float vec[1] = {9.0f};
    EXPECT_FLOAT_EQ(calc_cost(out, des, 1, c.code), c.cost) << c.code;
    EXPECT_FLOAT_EQ(calc_cost_vector(out, des, vec, 1, c.code), c.cost) << c.code;
    EXPECT_FLOAT_EQ(vec[0], c.cost) << c.code;
  }
  // No output at all costs nothing.
  EXPECT_EQ(calc_cost(out, des, 0, SQ_ERR), 0.0f);
}

TEST(CalcCost, UnknownCodesWarnWithSquaredErrorButVectorGivesSignedDifference) {
  const float out[] = {0.5f, 0.75f};
  const float des[] = {0.0f, 0.25f};
  float vec[2];
  testing::internal::CaptureStderr();
  warning("an unrelated warning first, so that the next one is not folded as a repeat");
  float cost = calc_cost(out, des, 2, AVE_SQ_ERR);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FLOAT_EQ(cost, (0.25f + 0.25f) / 2.0f);
  EXPECT_NE(err.find("cost:  function of type 8 not allowed\n"), std::string::npos) << err;

  testing::internal::CaptureStderr();
  EXPECT_FLOAT_EQ(calc_cost_vector(out, des, vec, 2, AVE_SQ_ERR), -0.5f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FLOAT_EQ(vec[0], -0.5f);
  EXPECT_FLOAT_EQ(vec[1], -0.5f);
}

TEST(CalcCost, RocCostWithoutStateFallsBackToSquaredError) {
  roc_cost_free();
  const float out[] = {0.5f, 0.25f};
  const float des[] = {1.0f, 0.0f};
  float vec[2];
  float deriv[2];
  EXPECT_FLOAT_EQ(calc_cost(out, des, 2, ROC_COST), (0.25f + 0.0625f) / 2.0f);
  EXPECT_FLOAT_EQ(calc_cost_vector(out, des, vec, 2, ROC_COST), (0.25f + 0.0625f) / 2.0f);
  EXPECT_EQ(calc_output_deriv(des, out, 0.0f, deriv, 2, LINEAR, 1.0f, ROC_COST), 0);
  EXPECT_FLOAT_EQ(deriv[0], -0.5f);
  EXPECT_FLOAT_EQ(deriv[1], 0.25f);
}

TEST(CalcFinalSigm, SoftmaxUnderMaxLikeSigmoidOtherwise) {
  const float net[] = {0.0f, static_cast<float>(std::log(2.0))};
  float out[2];
  calc_final_sigm(net, out, 2, SIGM, 1.0f, MAX_LIKE);
  EXPECT_FLOAT_EQ(out[0], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(out[1], 2.0f / 3.0f);

  calc_final_sigm(net, out, 2, SIGM, 1.0f, SQ_ERR);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], sigm(net[1], SIGM, 1.0f));

  // Every exponential 0: the outputs stay 0, no division.
  const float low[] = {-1000.0f, -2000.0f};
  calc_final_sigm(low, out, 2, SIGM, 1.0f, MAX_LIKE);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);

  // Overflowing exponentials still give the softmax, not NaN.
  const float high[] = {100.0f, 100.0f + static_cast<float>(std::log(3.0))};
  calc_final_sigm(high, out, 2, SIGM, 1.0f, MAX_LIKE);
  EXPECT_NEAR(out[0], 0.25f, 1e-6);
  EXPECT_NEAR(out[1], 0.75f, 1e-6);
  // The largest first, far above the other, and a single output.
  const float first[] = {1000.0f, 100.0f};
  calc_final_sigm(first, out, 2, SIGM, 1.0f, MAX_LIKE);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 0.0f);
  const float alone[] = {1000.0f};
  calc_final_sigm(alone, out, 1, SIGM, 1.0f, MAX_LIKE);
  EXPECT_EQ(out[0], 1.0f);
}

TEST(CalcOutputDeriv, DeadZoneSlopeFactorAndCodesWithoutDerivative) {
  const float des[] = {1.0f, 0.0f};
  const float close[] = {0.95f, 0.05f};
  float deriv[2] = {7, 7};
  EXPECT_EQ(calc_output_deriv(des, close, 0.1f, deriv, 2, SIGM, 1.0f, SQ_ERR), 1);
  EXPECT_EQ(deriv[0], 0.0f);
  EXPECT_EQ(deriv[1], 0.0f);

  const float far[] = {0.5f, 0.25f};
  EXPECT_EQ(calc_output_deriv(des, far, 0.1f, deriv, 2, SIGM, 2.0f, SQ_ERR), 0);
  EXPECT_FLOAT_EQ(deriv[0], -0.5f * dsigm(0.5f, SIGM, 2.0f));
  EXPECT_FLOAT_EQ(deriv[1], 0.25f * dsigm(0.25f, SIGM, 2.0f));

  for (int code : {1, 2, 3}) {
    EXPECT_EQ(calc_output_deriv(des, far, 0.3f, deriv, 2, SIGM, 2.0f, code), 0) << code;
    EXPECT_FLOAT_EQ(deriv[0], -0.5f) << code;
    EXPECT_EQ(deriv[1], 0.0f) << code;  // |0.25| < 0.3: dead zone
  }

  for (int code : {5, 6, 8, 12}) {
    float untouched[2] = {7, 7};
    EXPECT_EQ(calc_output_deriv(des, far, 0.0f, untouched, 2, SIGM, 1.0f, code), 1) << code;
    EXPECT_EQ(untouched[0], 7.0f);
    EXPECT_EQ(untouched[1], 7.0f);
  }
}

TEST(Top2Diff, StoredStateForSteepnessHalf) {
  top2diff_init(0.5f);  // the stored values stay in force
  const float lead[] = {0.9f, -0.1f};
  const float trail[] = {0.0f, 1.0f};
  const float edge[] = {0.0f, 0.04f};
  EXPECT_EQ(top2diff_cost(lead, 0, 2), 0.0f);
  EXPECT_NEAR(top2diff_cost(trail, 0, 2), 1.0f, 1e-6);
  EXPECT_NEAR(top2diff_cost(edge, 0, 2), 1.0f - 0.1384f, 1e-4);
  // The smooth step is computed in single precision throughout (in double
  // a difference of 0 would cost 0.775627136).
  const float level[] = {0.3f, 0.3f};
  EXPECT_EQ(top2diff_cost(level, 0, 2), 0.7756272f);
  EXPECT_EQ(top2diff_cost(edge, 0, 2), 0.8615952f);
  // Below the logistic part the step is a straight line: negative y below -1.
  const float far_behind[] = {0.0f, 2.0f};
  EXPECT_GT(top2diff_cost(far_behind, 0, 2), 1.0f);
  // One output: no rival, the cost is 0.
  EXPECT_EQ(top2diff_cost(lead, 0, 1), 0.0f);
}

TEST(Top2Diff, DerivativeTouchesTheClassAndItsClosestRival) {
  top2diff_init(0.5f);
  const float out[] = {0.3f, 0.2f, 0.25f, 0.1f};
  float d[4] = {9, 9, 9, 9};
  d_top2diff_cost(out, 0, 4, d);
  float g = d[0];
  EXPECT_LT(g, 0.0f);
  EXPECT_EQ(d[1], 0.0f);
  EXPECT_EQ(d[2], -g);
  EXPECT_EQ(d[3], 0.0f);
}

TEST(Top2Diff, SteeperSettingSharpensTheStep) {
  const float out[] = {0.3f, 0.2f};  // the class leads by 0.1
  top2diff_init(0.5f);
  float half = top2diff_cost(out, 0, 2);
  top2diff_init(1.0f);
  float steep = top2diff_cost(out, 0, 2);
  top2diff_init(5.0f);  // clamped to 1: the same step
  float clamped = top2diff_cost(out, 0, 2);
  top2diff_init(0.0f);
  float flat = top2diff_cost(out, 0, 2);
  top2diff_init(0.5f);
  EXPECT_LT(steep, half);
  EXPECT_EQ(clamped, steep);
  EXPECT_GT(flat, half);
  // Recomputed for 0.5, the state matches the stored rounded values.
  EXPECT_NEAR(top2diff_cost(out, 0, 2), half, 1e-5);
  // The state is computed in single precision too (in double the cost
  // below would be 0.969216704).
  top2diff_init(1.0f);
  const float edge[] = {0.0f, 0.04f};
  EXPECT_EQ(top2diff_cost(edge, 0, 2), 0.969216764f);
  // The flattest step widens its logistic part by an epsilon of about 1/735,
  // which shows in the costs on it and on the straight line below it.
  top2diff_init(0.0f);
  const float behind[] = {0.0f, 0.5f};
  EXPECT_EQ(top2diff_cost(edge, 0, 2), 0.718587637f);
  EXPECT_EQ(top2diff_cost(behind, 0, 2), 0.853431046f);
  top2diff_init(0.5f);
}

}  // namespace
