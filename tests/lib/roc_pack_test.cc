// Tests of the ROC tables: storing, the table walk, rejection, figure of
// merit, equal-error rate and printed tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "errors.h"
#include "roc_pack.h"
#include "test_util.h"

namespace {

using test_util::printed;

// Runs f with stderr captured; returns what it printed there. A distinct
// warning first keeps the warning module from folding a repeated text.
template <typename F>
std::string warnings_of(F f) {
  testing::internal::CaptureStderr();
  warning("-- start of captured warnings --");
  f();
  return testing::internal::GetCapturedStderr();
}

roc *record(int model) {
  roc *r = nullptr;
  roc_param(model, &r);
  return r;
}

struct Row {
  float threshold;
  int npat, ndr, nfa;
  float detect, false_alarm;
};

std::vector<Row> table_of(int model) {
  roc *r = record(model);
  std::vector<Row> rows;
  for (int i = 0; i < r->table_length; i++)
    rows.push_back({r->threshold[i], r->npat[i], r->ndr[i], r->nfa[i], r->detect_rate[i],
                    r->false_alarm[i]});
  return rows;
}

void expect_table(int model, const std::vector<Row> &expected) {
  std::vector<Row> rows = table_of(model);
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); i++) {
    EXPECT_FLOAT_EQ(rows[i].threshold, expected[i].threshold) << "row " << i;
    EXPECT_EQ(rows[i].npat, expected[i].npat) << "row " << i;
    EXPECT_EQ(rows[i].ndr, expected[i].ndr) << "row " << i;
    EXPECT_EQ(rows[i].nfa, expected[i].nfa) << "row " << i;
    EXPECT_FLOAT_EQ(rows[i].detect, expected[i].detect) << "row " << i;
    EXPECT_FLOAT_EQ(rows[i].false_alarm, expected[i].false_alarm) << "row " << i;
  }
}

// (0.9, 0.1) of class 0 and (0.3, 0.7) of class 1.
int two_pattern_model() {
  int model = roc_build(2, 2);
  const float a[] = {0.9f, 0.1f};
  const float b[] = {0.3f, 0.7f};
  roc_batch_train(model, 0, a);
  roc_batch_train(model, 1, b);
  return model;
}

// Target outputs 0.5 and 0.8 for class 0, 0.2 and 0.5 for class 1: a tie of
// both kinds at 0.5 (a diagonal step) and an area of 87.5 %.
int tie_model(int npatterns) {
  int model = roc_build(2, npatterns);
  const float rows[4][2] = {{0.5f, 0.5f}, {0.8f, 0.2f}, {0.2f, 0.8f}, {0.5f, 0.5f}};
  const int classes[4] = {0, 0, 1, 1};
  for (int p = 0; p < 4; p++) roc_batch_train(model, classes[p], rows[p]);
  return model;
}

TEST(RocTable, TwoPatternsGiveThreeRowsAndFullArea) {
  int model = two_pattern_model();
  roc_batch_compute(model, 0, 0.0f);
  expect_table(model, {{0.0f, 2, 1, 1, 100, 100}, {0.9f, 1, 1, 0, 100, 0}, {1.0f, 0, 0, 0, 0, 0}});
  EXPECT_FLOAT_EQ(roc_get_percent_fom(model, 0, 0.0f, 0.0f, 1.0f), 100.0f);
  EXPECT_FLOAT_EQ(roc_get_area(model, 0, 0.0f), 1.0f);
  roc_free(model);
}

TEST(RocTable, TieOfBothKindsFormsOneDiagonalStep) {
  int model = tie_model(0);
  roc_batch_compute(model, 0, 0.0f);
  expect_table(model, {{0.0f, 4, 2, 2, 100, 100},
                       {0.5f, 3, 2, 1, 100, 50},
                       {0.8f, 1, 1, 0, 50, 0},
                       {1.0f, 0, 0, 0, 0, 0}});
  EXPECT_FLOAT_EQ(roc_get_percent_fom(model, 0, 0.0f, 0.0f, 1.0f), 87.5f);
  roc_free(model);
}

TEST(RocTable, FigureOfMeritOverRanges) {
  int model = tie_model(4);
  struct Case {
    float lo, hi, expected;
  };
  const Case cases[] = {
      {0.1f, 0.2f, 65.0f},   // one trapezoid between rows 1 and 2
      {0.0f, 0.5f, 75.0f},   // from FA 0 to 50 along the diagonal
      {0.25f, 1.0f, 7187.5f / 75.0f},  // partial diagonal, then the flat top
      {0.25f, 0.25f, 75.0f},  // equal limits: the detection at 25 %
      {1.0f, 1.0f, 100.0f},
      {0.0f, 0.0f, 50.0f},  // the highest detection at FA 0
  };
  for (const Case &c : cases)
    EXPECT_FLOAT_EQ(roc_get_percent_fom(model, 0, 0.0f, c.lo, c.hi), c.expected)
        << c.lo << " .. " << c.hi;

  float swapped = 0.0f;
  std::string err = warnings_of([&] { swapped = roc_get_percent_fom(model, 0, 0.0f, 0.2f, 0.1f); });
  EXPECT_FLOAT_EQ(swapped, 65.0f);
  EXPECT_NE(err.find("False Alarm Minimum 0.200000 is Greater Than Maximum 0.100000: Switched..."),
            std::string::npos)
      << err;

  float invalid = 1.0f;
  err = warnings_of([&] { invalid = roc_get_percent_fom(model, 0, 0.0f, -0.1f, 0.5f); });
  EXPECT_EQ(invalid, 0.0f);
  EXPECT_NE(err.find("Invalid Limits in ROC_GET_PERCENT_FOM(): -0.100000 0.500000"),
            std::string::npos)
      << err;
  roc_free(model);
}

TEST(RocTable, RejectionFlagsTheLeastConfidentPatterns) {
  int model = roc_build(2, 0);
  const float sure[] = {0.95f, 0.05f};
  const float fair[] = {0.3f, 0.7f};
  const float unsure[] = {0.55f, 0.45f};
  roc_batch_train(model, 0, sure);
  roc_batch_train(model, 1, fair);
  roc_batch_train(model, 1, unsure);
  roc_batch_compute(model, 0, 0.5f);  // (int)(3 * 0.5 + 0.5) = 2 rejected
  roc *r = record(model);
  int flagged = 0;
  for (int i = 0; i < r->npatterns; i++) flagged += r->reject_flag[i];
  EXPECT_EQ(flagged, 2);
  EXPECT_EQ(r->npatterns_left, 1);
  EXPECT_EQ(r->ninclass[0], 1);  // the sure pattern stays
  EXPECT_EQ(r->ninclass[1], 0);
  // Rejection 0 unflags them all again.
  roc_batch_compute(model, 0, 0.0f);
  EXPECT_EQ(r->npatterns_left, 3);
  roc_free(model);
}

TEST(RocTable, InvalidRequestsWarnAndGiveNothing) {
  int model = two_pattern_model();
  roc_batch_compute(model, 0, 0.0f);
  std::vector<Row> before = table_of(model);
  for (int target : {2, -1}) {
    std::string err = warnings_of([&] { roc_batch_compute(model, target, 0.0f); });
    EXPECT_NE(err.find("Invalid roc target_class " + std::to_string(target) +
                       ": (must be between 0 and 1)"),
              std::string::npos)
        << err;
    EXPECT_EQ(table_of(model).size(), before.size());
    float fom = 1.0f;
    warnings_of([&] { fom = roc_get_percent_fom(model, target, 0.0f, 0.0f, 1.0f); });
    EXPECT_EQ(fom, 0.0f);
    std::string out;
    warnings_of([&] { out = printed([&](FILE *fp) { roc_print_table(fp, model, target, 0.0f, 3); }); });
    EXPECT_EQ(out, "");
  }
  std::string err = warnings_of([&] { roc_batch_compute(model, 0, 1.5f); });
  EXPECT_NE(err.find("Invalid roc rejection value 1.500000 (must be between 0 and 1)"),
            std::string::npos)
      << err;

  // A fresh model refuses the same way and never reads its empty table.
  int fresh = roc_build(2, 0);
  float fom = 1.0f;
  warnings_of([&] { fom = roc_get_percent_fom(fresh, 5, 0.0f, 0.0f, 1.0f); });
  EXPECT_EQ(fom, 0.0f);

  err = warnings_of([&] {
    roc_init(99);
    EXPECT_EQ(roc_get_percent_fom(99, 0, 0.0f, 0.0f, 1.0f), 0.0f);
  });
  EXPECT_NE(err.find("Invalid roc model number 99"), std::string::npos) << err;
  EXPECT_NE(err.find("Invalid model number 99"), std::string::npos) << err;
  roc_free(fresh);
  roc_free(model);
}

TEST(RocStore, GrowsStaysCurrentAndSkipsNan) {
  // The same patterns in a store that starts empty (and grows past 1024
  // rows) and in one built large enough give the same figure of merit.
  int grown = roc_build(3, 0);
  int sized = roc_build(3, 1500);
  for (int p = 0; p < 1500; p++) {
    float out[3] = {static_cast<float>((p * 37) % 101) + 1.0f, static_cast<float>(p % 7) + 1.0f,
                    50.0f};
    roc_batch_train(grown, p % 3, out);
    roc_batch_train(sized, p % 3, out);
  }
  EXPECT_EQ(record(grown)->npatterns, 1500);
  EXPECT_GE(record(grown)->nallocpatterns, 1500);
  float fom = roc_get_percent_fom(grown, 1, 0.1f, 0.0f, 0.3f);
  EXPECT_EQ(fom, roc_get_percent_fom(sized, 1, 0.1f, 0.0f, 0.3f));

  // A pattern stored after a computation is part of the next result.
  const float strong[] = {0.0f, 1.0f, 0.0f};
  for (int k = 0; k < 200; k++) roc_batch_train(grown, 1, strong);
  EXPECT_GT(roc_get_percent_fom(grown, 1, 0.1f, 0.0f, 0.3f), fom);

  // An all-zero vector normalises to NaN and is not stored.
  int before = record(sized)->npatterns;
  const float zero[] = {0.0f, 0.0f, 0.0f};
  roc_batch_train(sized, 0, zero);
  EXPECT_EQ(record(sized)->npatterns, before);

  // A class outside the model is refused.
  std::string err = warnings_of([&] { roc_batch_train(sized, 3, strong); });
  EXPECT_EQ(record(sized)->npatterns, before);
  EXPECT_NE(err.find("Invalid roc class 3"), std::string::npos) << err;
  roc_free(grown);
  roc_free(sized);
}

TEST(RocStore, LogOutputsAreShiftedByTheirLogTotal) {
  int model = roc_build(2, 0);
  const float logs[] = {static_cast<float>(std::log10(0.2)), static_cast<float>(std::log10(0.6))};
  roc_log_train(model, 1, logs);
  roc *r = record(model);
  EXPECT_NEAR(r->output_val[0][0], std::log10(0.25), 1e-6);
  EXPECT_NEAR(r->output_val[0][1], std::log10(0.75), 1e-6);
  EXPECT_EQ(r->output_val[0][2], 1.0f);
  roc_init(model);
  EXPECT_EQ(r->npatterns, 0);
  roc_free(model);
}

TEST(RocPrint, FullTableHeadRowsAndArea) {
  int model = two_pattern_model();
  const std::string dashes =
      "----------------------------------------------------------------\n";  // 33 + 31
  const std::string head = dashes + "target class = 0          reject = 0.00%\n" +
                           "number of patterns from target class = 1\n" + dashes +
                           "# PATTERNS  # CORRECT     % CORRECT  # FALSE  % FALSE_ALARM  THRESHOLD\n" +
                           " ----------  ----------  ----------  ----------  ----------  ---------- \n";
  const std::string rows =
      "    0           0         0.000            0       0.000       1.000\n"
      "    1           1       100.000            0       0.000       0.900\n"
      "    2           1       100.000            1     100.000       0.000\n";
  const std::string area = " TARGET 0 ROC AREA = 100.000000\n";
  EXPECT_EQ(printed([&](FILE *fp) { roc_print_table(fp, model, 0, 0.0f, 2); }), head + rows + area);
  EXPECT_EQ(printed([&](FILE *fp) { roc_print_table(fp, model, 0, 0.0f, 1); }), area);
  roc_free(model);
}

TEST(RocPrint, SampledTableInterpolatesAndRefusesABadStep) {
  int model = tie_model(0);
  std::string out = printed([&](FILE *fp) { roc_print_sampled_table(fp, model, 0, 0.0f, 2, 0.0f, 100.0f, 25.0f); });
  // v = 0 lies on the last row (threshold 1); 25 falls between rows 1 and 2;
  // 50 finds row 1 again, already used; 75 falls between rows 0 and 1 (row
  // 0's own form); 100 finds row 0 again.
  const std::string rows =
      "    0           0         0.000            0       0.000       1.000\n"
      "    2           1        75.000            0      25.000       0.650\n"
      "    4           2       100.000            2      75.000       0.000\n";
  const std::string area = " TARGET 0 ROC AREA = 87.500000\n";
  ASSERT_GE(out.size(), rows.size() + area.size());
  EXPECT_EQ(out.substr(out.size() - rows.size() - area.size()), rows + area);

  std::string err = warnings_of([&] {
    out = printed([&](FILE *fp) { roc_print_sampled_table(fp, model, 0, 0.0f, 2, 0.0f, 100.0f, 0.0f); });
  });
  EXPECT_NE(err.find("table step"), std::string::npos) << err;
  EXPECT_EQ(out.find("    2           1"), std::string::npos);
  EXPECT_NE(out.find(area), std::string::npos);
  roc_free(model);
}

// The lowest-scored pattern (0.1) and the highest (0.9) are of the target
// class, a false alarm (0.6) lies between: the table climbs from (0 %, 0 %)
// to (50 %, 0 %), then to (50 %, 100 %) and only at threshold 0 to the one
// row of 100 % detection at 100 % false alarm. Sampled up to 100 % false
// alarm the table ends on that row (the row of 50 % at 100 % is not the
// detection there), as the figure of merit at 100 % says; a table whose
// lowest pattern is a false alarm reaches 100 % detection at 50 % already.
TEST(RocTable, LowestPatternOfTheTargetClass) {
  struct Case {
    const char *what;
    std::vector<std::vector<float>> outputs;
    std::vector<int> classes;
    std::vector<Row> table;
    float area;
    std::string sampled;  // rows sampled at 0, 50 and 100 % false alarm
  };
  const Case cases[] = {
      {"target lowest",
       {{0.1f, 0.9f}, {0.6f, 0.4f}, {0.9f, 0.1f}},
       {0, 1, 0},
       {{0.0f, 3, 2, 1, 100, 100}, {0.6f, 2, 1, 1, 50, 100}, {0.9f, 1, 1, 0, 50, 0}, {1.0f, 0, 0, 0, 0, 0}},
       50.0f,
       "    0           0         0.000            0       0.000       1.000\n"
       "    1           1        50.000            0      50.000       0.750\n"
       "    3           2       100.000            1     100.000       0.000\n"},
      {"false alarm lowest",
       {{0.1f, 0.9f}, {0.6f, 0.4f}, {0.9f, 0.1f}},
       {1, 0, 0},
       {{0.0f, 3, 2, 1, 100, 100}, {0.6f, 2, 2, 0, 100, 0}, {1.0f, 0, 0, 0, 0, 0}},
       100.0f,
       "    0           0         0.000            0       0.000       1.000\n"
       "    3           2       100.000            1      50.000       0.000\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int model = roc_build(2, 0);
    for (size_t p = 0; p < c.classes.size(); p++)
      roc_batch_train(model, c.classes[p], c.outputs[p].data());
    roc_batch_compute(model, 0, 0.0f);
    expect_table(model, c.table);
    int full = 0;
    for (const Row &row : table_of(model)) full += row.detect == 100.0f && row.false_alarm == 100.0f;
    EXPECT_EQ(full, 1);
    EXPECT_FLOAT_EQ(roc_get_percent_fom(model, 0, 0.0f, 0.0f, 1.0f), c.area);
    EXPECT_FLOAT_EQ(roc_get_percent_fom(model, 0, 0.0f, 1.0f, 1.0f), 100.0f);
    const std::string out = printed(
        [&](FILE *fp) { roc_print_sampled_table(fp, model, 0, 0.0f, 2, 0.0f, 100.0f, 50.0f); });
    const size_t rows = out.find("\n", out.find(" ---------- \n")) + 1;
    EXPECT_EQ(out.substr(rows), c.sampled + " TARGET 0 ROC AREA = " +
                                    (c.area == 50.0f ? "50.000000\n" : "100.000000\n"));
    roc_free(model);
  }
}

TEST(RocEer, CrossingAndNoCrossing) {
  int model = two_pattern_model();
  EXPECT_EQ(printed([&](FILE *fp) { roc_get_eer(fp, model, 0, 0.0f); }),
            "EER = 0.000000 threshold = 0.3\n");
  roc_free(model);

  int one_class = roc_build(2, 0);
  const float out[] = {0.6f, 0.4f};
  roc_batch_train(one_class, 0, out);
  std::string text;
  std::string err =
      warnings_of([&] { text = printed([&](FILE *fp) { roc_get_eer(fp, one_class, 0, 0.0f); }); });
  EXPECT_EQ(text, "");
  EXPECT_NE(err.find("Prob(miss) was never equal to Prob(false alarm)"), std::string::npos) << err;
  roc_free(one_class);
}

// Ties of both kinds at 0.3 and at 0.6 for target 0: the table runs along
// the diagonal, false alarms and detections 100, 50 and 0 %, so the mean
// detection over any false-alarm range is the middle of the range.
int diagonal_model() {
  int model = roc_build(2, 0);
  const float low[] = {0.3f, 0.7f};
  const float high[] = {0.6f, 0.4f};
  for (const float *out : {low, high})
    for (int c : {0, 1}) roc_batch_train(model, c, out);
  return model;
}

TEST(RocTable, RangesEndingInsideAStripTakeThePartOfIt) {
  int model = diagonal_model();
  roc_batch_compute(model, 0, 0.0f);
  expect_table(model, {{0.0f, 4, 2, 2, 100, 100}, {0.6f, 2, 1, 1, 50, 50}, {1.0f, 0, 0, 0, 0, 0}});
  const struct {
    float lo, hi;
  } ranges[] = {
      {0.1f, 0.6f},   // the first strip, 60 down to 50, lies inside the range
      {0.2f, 0.9f},   // so does the first, 90 down to 50, of the upper segment
      {0.0f, 0.7f},   // and the last strip ends on the last row
      {0.1f, 0.5f},   // the range starts on a row
      {0.5f, 0.8f},   // both ends within one segment, the lower on its row
      {0.6f, 0.8f},   // both ends inside one segment
      {0.25f, 0.75f},
  };
  for (const auto &c : ranges)
    EXPECT_NEAR(roc_get_percent_fom(model, 0, 0.0f, c.lo, c.hi), 50.0f * (c.lo + c.hi), 1e-4f)
        << c.lo << " .. " << c.hi;
  roc_free(model);
}

// Samples before the printed table's first row (false alarm 0, threshold
// 1) print that row once; the samples after them go on as they would.
TEST(RocPrint, SampledTableStartingBeforeItsFirstRow) {
  int model = tie_model(0);
  const auto sampled = [model](float begin, float end) {
    const std::string out = printed(
        [&](FILE *fp) { roc_print_sampled_table(fp, model, 0, 0.0f, 2, begin, end, 25.0f); });
    const size_t rows = out.find("\n", out.find(" ---------- \n")) + 1;
    return out.substr(rows);
  };
  const std::string area = " TARGET 0 ROC AREA = 87.500000\n";
  EXPECT_EQ(sampled(-12.5f, 100.0f),
            "    0           0         0.000            0       0.000       1.000\n"
            "    1           1        62.500            0      12.500       0.725\n"
            "    4           2       100.000            2      62.500       0.000\n" +
                area);
  EXPECT_EQ(sampled(-25.0f, 100.0f), sampled(0.0f, 100.0f));
  EXPECT_EQ(sampled(-50.0f, -25.0f),
            "    0           0         0.000            0       0.000       1.000\n" + area);
  roc_free(model);
}

}  // namespace
