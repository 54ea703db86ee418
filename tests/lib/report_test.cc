// Tests of the result-report model: error-file lines, summaries, epoch and
// result lines, range checks and the ROC figure of merit. The expected texts
// are worked out by hand from the report formats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "class_data.h"
#include "errors.h"
#include "get_subs.h"
#include "report.h"
#include "roc_cost.h"
#include "sigm.h"
#include "test_util.h"

namespace {

using test_util::printed;

using ::testing::ExitedWithCode;

// Drives the report model through its integer-handle API and compares every printed or written
// text with one worked out by hand. A model is created by report_build with a verbosity, an
// error-file level and an output count, then set up by report_init with the database kind, input
// count, cost code and the log-output and sum-to-one flags. It is fed one trial call per pattern,
// then summarized, and finally released by report_free; freed handles are handed out again.
// Summaries are captured through test_util::printed, error files go to tmpfile or a named scratch
// file, and fatal checks run as death tests that expect status 255.
const int kClassData = 0;
const int kMapData = 1;
const int kSeqData = 2;

// Seventy-nine dashes; each summary title is followed by two of them.
const std::string R(79, '-');  // the summaries' rule

// CPU times vary: every "Time: 1.23 secs" becomes "Time: T secs".
std::string mask_time(const std::string &s) {
  const std::string key = "Time: ";
  std::string out;
  size_t from = 0;
  // Each match keeps the text up to the figure, puts T in its place and resumes at " secs"; a key
  // with no " secs" after it stops the scan, and the rest is copied unchanged.
  for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, from)) {
    size_t begin = at + key.size();
    size_t end = s.find(" secs", begin);
    if (end == std::string::npos) break;
    out.append(s, from, begin - from);
    out += "T";
    from = end;
  }
  out.append(s, from, std::string::npos);
  return out;
}

// A named scratch file, removed at the end of the test.
struct ScratchFile {
  std::string path;
  // mkstemp creates the file and fills in the Xs; only the name is kept, because the death-test
  // child reopens the file by path.
  ScratchFile() {
    char name[] = "/tmp/report_test_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~ScratchFile() { std::remove(path.c_str()); }
  // Reopens the file by path, so it sees what a child process wrote before it exited.
  std::string contents() const {
    FILE *fp = std::fopen(path.c_str(), "r");
    std::string s = test_util::contents(fp);
    std::fclose(fp);
    return s;
  }
};

// The hand-worked pass: three classes, two inputs, squared error; one right,
// one wrong, one right, one unknown (-1).
struct Pattern {
  int trial, desired, class_;
  float outputs[3];
  float inputs[2];
};
// Costs are the mean squared difference from the one-hot target: pattern 1 against {0, 1, 0} gives
// (0.04 + 0.49 + 0.25) / 3 = 0.26, and pattern 3 against {0, 0, 1} gives 0.125. Pattern 3 counts
// as an error because -1 matches no class.
const Pattern kPass[] = {
    {0, 0, 0, {0.8f, 0.1f, 0.1f}, {1.5f, -2.0f}},
    {1, 1, 2, {0.2f, 0.3f, 0.5f}, {0.25f, 4.0f}},
    {2, 1, 1, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f}},
    {3, 2, -1, {0.25f, 0.25f, 0.5f}, {3.0f, 3.0f}},
};

// The caller prints the summaries and must pass the returned handle to report_free.
int hand_worked_pass(int verbosity, int verror, FILE *error_file) {
  int model = report_build(verbosity, verror, 3);
  // Class data with two inputs and the squared-error cost; log outputs and sum-to-one are both
  // off.
  report_init(model, kClassData, 2, SQ_ERR, 0, 0);
  for (const Pattern &p : kPass) {
    float outputs[3] = {p.outputs[0], p.outputs[1], p.outputs[2]};
    report_class_trial(model, error_file, p.inputs, outputs, p.desired, p.class_, p.trial);
  }
  return model;
}

// A level-3 line holds the trial, the desired class, the computed class, the error flag and the
// cost, then the three outputs and the two inputs.
const std::string kErrorFileLevel3 =
    "0 0 0 0 2.0000e-02 8.0000e-01 1.0000e-01 1.0000e-01 1.5000e+00 -2.0000e+00 \n"
    "1 1 2 1 2.6000e-01 2.0000e-01 3.0000e-01 5.0000e-01 2.5000e-01 4.0000e+00 \n"
    "2 1 1 0 0.0000e+00 0.0000e+00 1.0000e+00 0.0000e+00 -1.0000e+00 0.0000e+00 \n"
    "3 2 -1 1 1.2500e-01 2.5000e-01 2.5000e-01 5.0000e-01 3.0000e+00 3.0000e+00 \n";

// The unknown class of pattern 3 shows only in row 2's Total, so the column totals add up to 3
// while the grand total is 4.
const std::string kConfusion =
    "\n\nClassification Confusion Matrix - vowel.err"
    "\n" + R + "\n" + R +
    "\n\nDesired                          Computed Class\n"
    " Class     0     1     2   Total\n"
    " -----   ----  ----  ----  -----\n"
    "   0       1                  1\n"
    "   1             1     1      2\n"
    "   2                          1\n"
    " -----   ----  ----  ----  -----\n"
    " Total     1     1     1      4\n\n" +
    R + "\n" + R + "\n\n\n\n";

// RMS per class is the square root of its mean cost: class 1 gives sqrt((0.26 + 0) / 2) = 0.361.
// StdDev is sqrt(p(1 - p) / n) as a percent: class 1 with p = 0.5 and n = 2 gives 35.4.
const std::string kErrorReport =
    "\nError Report - vowel.err\n" + R + "\n" + R + "\n" +
    "Class     Patterns   # Errors     % Errors StdDev RMS Err   Label\n"
    "  0            1          0         0.00   ( 0.0)     0.141\n"
    "  1            2          1        50.00   (35.4)     0.361\n"
    "  2            1          1       100.00   ( 0.0)     0.354\n";

const std::string kOverallHeader =
    "\n          Patterns     # Errors   % Errors    StdDev RMS Err\n\n";

// Overall RMS is sqrt(0.405 / 4) = 0.318 and StdDev is sqrt(0.5 * 0.5 / 4) = 25.0.
const std::string kOverall =
    "          --------     --------    ------- -------------\n\n"
    "Overall        4          2        50.00   (25.0)    0.318\n\n";

TEST(ReportPass, HandWorkedPassWritesTheErrorFileAndPrintsTheSummary) {
  // The tmpfile serves as the error file; it is read after the pass and before it is closed.
  FILE *errors = std::tmpfile();
  int model = hand_worked_pass(3, 3, errors);
  EXPECT_EQ(test_util::contents(errors), kErrorFileLevel3);
  std::fclose(errors);

  EXPECT_EQ(printed([&](FILE *fp) { report_overall(model, fp, "vowel.err", nullptr); }),
            kConfusion + kErrorReport + kOverall);
  // The column totals are summed anew by each summary, never doubled.
  EXPECT_EQ(printed([&](FILE *fp) { report_overall(model, fp, "vowel.err", nullptr); }),
            kConfusion + kErrorReport + kOverall);
  // The test, CV and last-epoch lines repeat the overall figures: 0.318 RMS and 50.00 % error.
  EXPECT_EQ(mask_time(printed([&](FILE *fp) { report_test_result(model, fp, "vowel.test"); })),
            " TEST:vowel.test    Time: T secs  RMS Err: 0.318  Err: 50.00%\n");
  EXPECT_EQ(mask_time(printed([&](FILE *fp) { report_cv_result(model, fp, "vowel", 5); })),
            " CV 5:vowel    Time: T secs  RMS Err: 0.318  Err: 50.00%\n");
  EXPECT_EQ(mask_time(printed([&](FILE *fp) { report_last_epoch(model, fp, 3); })),
            " LAST TRAIN EPOCH: 3 Time: T secs  RMS Err: 0.318  Err: 50.00%\n");
  EXPECT_FLOAT_EQ(report_get_percent_error(model), 50.0f);
  // The average cost is the overall RMS, not the mean cost 0.10125.
  EXPECT_NEAR(report_get_avg_cost(model), 0.318198, 1e-5);
  report_free(model);
}

TEST(ReportPass, EveryVerbosityPrintsExactlyItsParts) {
  struct Case {
    int verbosity;
    std::string summary;
    bool test_line;
    std::string epoch_lines;  // header, epoch, centres and clustering lines
  };
  const std::string header = "\n EPOCH  %error    RMS Err(4 patterns/epoch)\n";
  const std::string epoch = "   1      50.0    0.3182\n";
  const std::string centers = "   1      50.0         5\n";
  const std::string cluster = "   1      0.750          5\n";
  // Verbosity -1 prints nothing; 0 prints only the overall block; 1 adds the per-class report; 2
  // adds the confusion matrix and the centres and clustering epoch lines; 3 also adds the epoch
  // header and the epoch line.
  const Case cases[] = {
      {-1, "", false, ""},
      {0, kOverallHeader + kOverall, true, ""},
      {1, kErrorReport + kOverall, true, ""},
      {2, kConfusion + kErrorReport + kOverall, true, centers + cluster},
      {3, kConfusion + kErrorReport + kOverall, true, header + epoch + centers + cluster},
  };
  for (const Case &c : cases) {
    FILE *errors = std::tmpfile();
    // With error level 0 the pass writes nothing to the file, at any verbosity.
    int model = hand_worked_pass(c.verbosity, 0, errors);
    EXPECT_EQ(test_util::contents(errors), "") << "verror 0 writes no line";
    std::fclose(errors);
    EXPECT_EQ(printed([&](FILE *fp) { report_overall(model, fp, "vowel.err", nullptr); }),
              c.summary)
        << "verbosity " << c.verbosity;
    std::string test_line = printed([&](FILE *fp) { report_test_result(model, fp, "x"); });
    EXPECT_EQ(!test_line.empty(), c.test_line) << "verbosity " << c.verbosity;
    // All four epoch printers share one capture, so the exact mix for each verbosity is checked in
    // one comparison.
    EXPECT_EQ(printed([&](FILE *fp) {
                report_epoch_header(model, fp, 4);
                report_epoch(model, fp, 1);
                report_centers_epoch(model, fp, 1, 5);
                report_cluster_epoch(model, fp, 1, 5, 0.75f);
              }),
              c.epoch_lines)
        << "verbosity " << c.verbosity;
    // Counters advance at every verbosity.
    EXPECT_FLOAT_EQ(report_get_percent_error(model), 50.0f);
    report_free(model);
  }
}

// The text one trial puts into the error file at each level 0..3.
template <typename Trial>
std::vector<std::string> error_file_levels(int db_type, int n_inputs, int n_outputs, Trial trial) {
  std::vector<std::string> texts;
  // Each level gets a fresh model at verbosity 1 running the same trial, so the four texts differ
  // only by level.
  for (int verror = 0; verror <= 3; verror++) {
    FILE *errors = std::tmpfile();
    int model = report_build(1, verror, n_outputs);
    report_init(model, db_type, n_inputs, SQ_ERR, 0, 0);
    trial(model, errors);
    texts.push_back(test_util::contents(errors));
    std::fclose(errors);
    report_free(model);
  }
  return texts;
}

TEST(ReportErrorFile, EachLevelAddsItsItems) {
  // Level 1 stops after the cost, level 2 adds the three outputs, and level 3 adds the two inputs.
  const std::vector<std::string> levels = {
      "",
      "1 1 2 1 2.6000e-01 \n",
      "1 1 2 1 2.6000e-01 2.0000e-01 3.0000e-01 5.0000e-01 \n",
      "1 1 2 1 2.6000e-01 2.0000e-01 3.0000e-01 5.0000e-01 2.5000e-01 4.0000e+00 \n",
  };
  EXPECT_EQ(error_file_levels(kClassData, 2, 3,
                              [](int model, FILE *errors) {
                                float outputs[3] = {0.2f, 0.3f, 0.5f};
                                const float inputs[2] = {0.25f, 4.0f};
                                report_class_trial(model, errors, inputs, outputs, 1, 2, 1);
                              }),
            levels);
  // Mapping lines: the cost, then the targets and outputs, then the inputs.
  const std::vector<std::string> map_levels = {
      "",
      "9 1.5625e-01 \n",
      "9 1.5625e-01 1.0000e+00 0.0000e+00 5.0000e-01 2.5000e-01 \n",
      "9 1.5625e-01 1.0000e+00 0.0000e+00 5.0000e-01 2.5000e-01 7.0000e+00 \n",
  };
  // The map cost is ((1 - 0.5)^2 + (0 - 0.25)^2) / 2 = 0.15625.
  EXPECT_EQ(error_file_levels(kMapData, 1, 2,
                              [](int model, FILE *errors) {
                                const float inputs[1] = {7.0f};
                                const float outputs[2] = {0.5f, 0.25f};
                                const float desired[2] = {1.0f, 0.0f};
                                report_map_trial(model, errors, inputs, outputs, desired, 9);
                              }),
            map_levels);
}

TEST(ReportErrorFile, LinesReadBackWithTheErrorLineReader) {
  for (int level = 1; level <= 3; level++) {
    FILE *errors = std::tmpfile();
    int model = hand_worked_pass(1, level, errors);
    // The model is freed before the file is read back, so the lines must be complete without it.
    report_free(model);
    std::rewind(errors);
    float inputs[2], outputs[3], desired[3];
    ERROR_LINE line{};
    line.inputs = inputs;
    line.ninputs = 2;
    line.outputs = outputs;
    line.desired_outputs = desired;
    line.noutputs = 3;
    // The kPass costs worked out above: 0.02, 0.26, 0 and 0.125.
    const float costs[] = {0.02f, 0.26f, 0.0f, 0.125f};
    int n = 0;
    // get_err_line returns 0 for each line it reads at the given level; anything else ends the
    // loop, which must happen after exactly four lines.
    while (get_err_line(errors, "pass.err", &line, level) == 0) {
      ASSERT_LT(n, 4);
      const Pattern &p = kPass[n];
      EXPECT_EQ(line.trial, p.trial);
      EXPECT_EQ(line.desired_class, p.desired);
      EXPECT_EQ(line.class_, p.class_);
      EXPECT_EQ(line.err_f, p.desired != p.class_ ? 1 : 0);
      EXPECT_NEAR(line.rmserr, costs[n], 1e-6);
      // Outputs appear only from level 2 and inputs only at level 3, so lower levels leave the
      // buffers unchecked.
      for (int j = 0; level > 1 && j < 3; j++) EXPECT_FLOAT_EQ(outputs[j], p.outputs[j]);
      for (int j = 0; level > 2 && j < 2; j++) EXPECT_FLOAT_EQ(inputs[j], p.inputs[j]);
      n++;
    }
    EXPECT_EQ(n, 4) << "level " << level;
    std::fclose(errors);
  }
}

TEST(ReportErrorFile, OutputTransforms) {
  struct Case {
    int cost_func, log_outputs, sum_to_one;
    float outputs[2];
    std::string line;
    float after[2];  // the caller's vector afterwards
  };
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float l2 = -0.69897f;    // log10 0.2
  const float l6 = -0.2218487f;  // log10 0.6
  // The cost comes from the raw outputs: {1, 3} against target {1, 0} costs (0 + 9) / 2 = 4.5,
  // while the line and the caller's vector both show the normalized 0.25 and 0.75. Log outputs are
  // written as log10 values (0.01 becomes -2) and leave the caller's vector alone. Under
  // AVG_LOG_LIKE the cost is the desired class's output l2; 10^l2 + 10^l6 = 0.8, so both drop by
  // log10 0.8 to log10 0.25 and log10 0.75.
  const Case cases[] = {
      {SQ_ERR, 0, 1, {1.0f, 3.0f}, "7 0 1 1 4.5000e+00 2.5000e-01 7.5000e-01 \n", {0.25f, 0.75f}},
      {SQ_ERR, 1, 0, {0.01f, 1.0f}, "7 0 1 1 9.9005e-01 -2.0000e+00 0.0000e+00 \n", {0.01f, 1.0f}},
      // A zero, infinite or undefined sum leaves the outputs as they are.
      {SQ_ERR, 0, 1, {1.0f, -1.0f}, "7 0 1 1 5.0000e-01 1.0000e+00 -1.0000e+00 \n", {1.0f, -1.0f}},
      {SQ_ERR, 0, 1, {kInf, 1.0f}, "7 0 1 1       inf       inf 1.0000e+00 \n", {kInf, 1.0f}},
      {SQ_ERR, 0, 1, {kNaN, 1.0f}, "7 0 1 1       nan       nan 1.0000e+00 \n", {kNaN, 1.0f}},
      // Log10 likelihoods: shifted by their log10 total, written as powers.
      {AVG_LOG_LIKE, 0, 1, {l2, l6}, "7 0 1 1 -6.9897e-01 2.5000e-01 7.5000e-01 \n",
       {-0.60206f, -0.1249387f}},
      {AVG_LOG_LIKE, 1, 1, {l2, l6}, "7 0 1 1 -6.9897e-01 -6.0206e-01 -1.2494e-01 \n",
       {-0.60206f, -0.1249387f}},
      {AVG_LOG_LIKE, 0, 0, {-1.0f, -2.0f}, "7 0 1 1 -1.0000e+00 1.0000e-01 1.0000e-02 \n",
       {-1.0f, -2.0f}},
  };
  for (const Case &c : cases) {
    FILE *errors = std::tmpfile();
    int model = report_build(1, 2, 2);
    report_init(model, kClassData, 0, c.cost_func, c.log_outputs, c.sum_to_one);
    float outputs[2] = {c.outputs[0], c.outputs[1]};
    // No inputs are configured or passed; desired class 0, computed class 1, trial 7.
    report_class_trial(model, errors, nullptr, outputs, 0, 1, 7);
    EXPECT_EQ(test_util::contents(errors), c.line);
    for (int j = 0; j < 2; j++) {
      // Non-finite values need their own checks: NaN never compares equal, and EXPECT_NEAR fails
      // on an infinite difference.
      if (std::isfinite(c.after[j]))
        EXPECT_NEAR(outputs[j], c.after[j], 1e-5) << c.line;
      else if (std::isnan(c.after[j]))
        EXPECT_TRUE(std::isnan(outputs[j])) << c.line;
      else
        EXPECT_EQ(outputs[j], c.after[j]) << c.line;
    }
    std::fclose(errors);
    report_free(model);
  }
}

TEST(ReportPass, EmptyPassPrintsZeroErrorAndNoSummary) {
  // No trials at all: the summaries print nothing, while the result and epoch lines print zeros.
  int model = report_build(3, 0, 3);
  report_init(model, kClassData, 2, SQ_ERR, 0, 0);
  EXPECT_EQ(printed([&](FILE *fp) { report_overall(model, fp, "e", nullptr); }), "");
  EXPECT_EQ(printed([&](FILE *fp) { report_cluster_overall(model, fp, "e", nullptr); }), "");
  EXPECT_EQ(mask_time(printed([&](FILE *fp) { report_test_result(model, fp, "t"); })),
            " TEST:t    Time: T secs  RMS Err: 0  Err: 0.00%\n");
  EXPECT_EQ(printed([&](FILE *fp) { report_epoch(model, fp, 1); }), "   1       0.0         0\n");
  EXPECT_EQ(printed([&](FILE *fp) { report_artmap_epoch(model, fp, 1, 0, 2, 3); }),
            "   1      0      0        2        3\n");
  EXPECT_EQ(report_get_percent_error(model), 0.0f);
  EXPECT_EQ(report_get_avg_cost(model), 0.0f);
  report_free(model);
}

TEST(ReportPass, LabelsNeedACountOfAtLeastTheOutputs) {
  char count3[] = "3", count2[] = "2", count0[] = "0";
  char ah[] = "ah", ee[] = "ee", oo[] = "oo";
  // The first label string is a count; labels print only when it is at least the three outputs, so
  // "2", "0" and a null list all print none.
  char *three[] = {count3, ah, ee, oo};
  char *two[] = {count2, ah, ee};
  char *none[] = {count0};
  const std::string head = "\nError Report - f\n" + R + "\n" + R + "\n" +
                           "Class     Patterns   # Errors     % Errors StdDev RMS Err   Label\n";
  const std::string row0 = "  0            1          0         0.00   ( 0.0)     0.000";
  const std::string row1 = "  1            1          1       100.00   ( 0.0)     0.816";
  const std::string row2 = "  2            0 ";
  struct Case {
    char **labels;
    std::string rows;
  };
  // A class with no patterns prints a short row, padded with 47 spaces when a label follows it.
  const Case cases[] = {
      {three, row0 + "  ah\n" + row1 + "  ee\n" + row2 + std::string(47, ' ') + "oo\n"},
      {two, row0 + "\n" + row1 + "\n" + row2 + "\n"},
      {none, row0 + "\n" + row1 + "\n" + row2 + "\n"},
      {nullptr, row0 + "\n" + row1 + "\n" + row2 + "\n"},
  };
  for (const Case &c : cases) {
    int model = report_build(1, 0, 3);
    report_init(model, kClassData, 0, SQ_ERR, 0, 0);
    float right[3] = {1.0f, 0.0f, 0.0f};
    float wrong[3] = {1.0f, 0.0f, 0.0f};
    // Pattern 0 is right at zero cost; pattern 1 wants class 1 but gets class 0, costing (1 + 1 +
    // 0) / 3, which is RMS 0.816.
    report_class_trial(model, nullptr, nullptr, right, 0, 0, 0);
    report_class_trial(model, nullptr, nullptr, wrong, 1, 0, 1);
    std::string out = printed([&](FILE *fp) { report_overall(model, fp, "f", c.labels); });
    // Only the head and the class rows are compared; the overall block that follows them is left
    // out.
    EXPECT_EQ(out.substr(0, head.size() + c.rows.size()), head + c.rows);
    report_free(model);
  }
}

TEST(ReportPass, CodesSixAndSevenPrintNoCostColumn) {
  int model = report_build(0, 0, 2);
  report_init(model, kClassData, 0, PERCENT_ERR_ONLY, 0, 0);
  float out[2] = {0.0f, 1.0f};
  // Two patterns, one wrong: 50 % error with StdDev sqrt(0.25 / 2) = 35.4, and no RMS figure in
  // either the overall block or the test line.
  report_class_trial(model, nullptr, nullptr, out, 1, 1, 0);
  report_class_trial(model, nullptr, nullptr, out, 0, 1, 1);
  EXPECT_EQ(printed([&](FILE *fp) { report_overall(model, fp, "f", nullptr); }),
            "\n          Patterns     # Errors   % Errors    StdDev \n"
            "          --------     --------    ------- ------\n"
            "Overall        2          1        50.00   (35.4)\n\n");
  EXPECT_EQ(mask_time(printed([&](FILE *fp) { report_test_result(model, fp, "t"); })),
            " TEST:t    Time: T secs  Err: 50.00%\n");
  report_free(model);
}

TEST(ReportCluster, LinesAndSummaries) {
  FILE *errors = std::tmpfile();
  // Three clusters, the last one without patterns.
  int model = report_build(1, 1, 3);
  report_init(model, kClassData, 0, AVE_SQ_ERR, 0, 0);
  float first[2] = {0.5f, 2.0f};
  float second[2] = {3.0f, 1.5f};
  // The cluster's own output is its cost: cluster 0 takes first[0] = 0.5 and cluster 1 takes
  // second[1] = 1.5. Each line repeats the cluster in both class fields, with error flag 0.
  report_cluster_trial(model, errors, nullptr, first, 0, 4);
  report_cluster_trial(model, errors, nullptr, second, 1, 5);
  EXPECT_EQ(test_util::contents(errors), "4 0 0 0 5.0000e-01 \n5 1 1 0 1.5000e+00 \n");
  std::fclose(errors);
  // The overall 1.000 is the mean of 0.5 and 1.5.
  EXPECT_EQ(printed([&](FILE *fp) { report_cluster_overall(model, fp, "clus.err", nullptr); }),
            "\nError Report - clus.err\n" + R + "\n" + R + "\n" +
                "Cluster     Patterns ave.sq.err\n"
                "  0            1     0.500\n"
                "  1            1     1.500\n"
                "  2            0 \n"
                "          -------- -------\n\n"
                "Overall        2    1.000\n\n");
  EXPECT_EQ(report_get_percent_error(model), 0.0f);  // clusters count no errors
  report_free(model);

  // Verbosity 0, with and without a cost column.
  for (int code : {8, 6}) {
    // Code 8 keeps the ave.sq.err column; code 6 drops it.
    model = report_build(0, 0, 2);
    report_init(model, kClassData, 0, code, 0, 0);
    report_cluster_trial(model, nullptr, nullptr, first, 0, 4);
    report_cluster_trial(model, nullptr, nullptr, second, 1, 5);
    EXPECT_EQ(printed([&](FILE *fp) { report_cluster_overall(model, fp, "c", nullptr); }),
              code == 8 ? "\n          Patterns ave.sq.err\n\n          -------- -------\n\n"
                          "Overall        2    1.000\n\n"
                        : "\n          Patterns \n          -------- \nOverall        2\n\n");
    report_free(model);
  }
}

TEST(ReportMapAndSeq, LinesAndMapSummary) {
  FILE *errors = std::tmpfile();
  int model = report_build(1, 3, 2);
  report_init(model, kMapData, 1, SQ_ERR, 0, 0);
  const float inputs[1] = {7.0f};
  const float outputs[2] = {0.5f, 0.25f};
  const float desired[2] = {1.0f, 0.0f};
  report_map_trial(model, errors, inputs, outputs, desired, 9);
  EXPECT_EQ(test_util::contents(errors),
            "9 1.5625e-01 1.0000e+00 0.0000e+00 5.0000e-01 2.5000e-01 7.0000e+00 \n");
  std::fclose(errors);
  // Per-output RMS: output 0 is sqrt(0.25) = 0.5 and output 1 is sqrt(0.0625) = 0.25; the overall
  // cost is sqrt(0.15625) = 0.395.
  EXPECT_EQ(printed([&](FILE *fp) { report_overall(model, fp, "map.err", nullptr); }),
            "\nError Report - map.err\n" + R + "\n" + R + "\n" +
                "Output RMS Err   Label\n"
                "  0     0.500\n"
                "  1     0.250\n"
                "\nOverall        1 patterns,   0.395 cost\n\n");
  report_free(model);

  model = report_build(3, 0, 2);
  report_init(model, kMapData, 1, SQ_ERR, 0, 0);
  report_map_trial(model, nullptr, inputs, outputs, desired, 9);
  // Map epoch lines have no %error column, and the last-epoch line rounds the RMS to 0.4.
  EXPECT_EQ(mask_time(printed([&](FILE *fp) {
              report_epoch_header(model, fp, 1);
              report_epoch(model, fp, 2);
              report_last_epoch(model, fp, 2);
            })),
            "\n EPOCH RMS Err (1 patterns/epoch)\n   2    0.3953\n"
            " LAST TRAIN EPOCH: 2 Time: T secs  RMS Err: 0.4\n");
  report_free(model);

  // Sequence lines: outputs as they are (no sum-to-one), never inputs.
  errors = std::tmpfile();
  model = report_build(2, 3, 2);
  // sum_to_one is 1 here, yet the sequence line keeps 3 and 7 unchanged.
  report_init(model, kSeqData, 4, SQ_ERR, 0, 1);
  const float seq_outputs[2] = {3.0f, 7.0f};
  // Against target {0, 1} the cost is (9 + 36) / 2 = 22.5; desired 1 and class 0 make one error in
  // one pattern, hence 100 %.
  report_seq_trial(model, errors, 4, seq_outputs, 1, 0);
  EXPECT_EQ(test_util::contents(errors), "4 1 0 1 2.2500e+01 3.0000e+00 7.0000e+00 \n");
  std::fclose(errors);
  EXPECT_FLOAT_EQ(report_get_percent_error(model), 100.0f);
  report_free(model);
}

// A sequence of the last class, classified as it or as the first, takes
// its line, its row of the error report and its cells of the confusion
// matrix; one class further is refused (above).
TEST(ReportMapAndSeq, SequenceOfTheLastClassIsCountedInItsRow) {
  FILE *errors = std::tmpfile();
  const int model = report_build(2, 2, 3);
  report_init(model, kSeqData, 0, SQ_ERR, 0, 0);
  const float outputs[3] = {0.0f, 0.5f, 1.0f};
  // Class 2 is the last of three outputs; the cost (0 + 0.25 + 0) / 3 = 0.0833 gives it an RMS of
  // 0.289, and one wrong out of two gives 50 % with StdDev 35.4.
  report_seq_trial(model, errors, 8, outputs, 2, 2);
  report_seq_trial(model, errors, 9, outputs, 2, 0);
  EXPECT_EQ(test_util::contents(errors),
            "8 2 2 0 8.3333e-02 0.0000e+00 5.0000e-01 1.0000e+00 \n"
            "9 2 0 1 8.3333e-02 0.0000e+00 5.0000e-01 1.0000e+00 \n");
  std::fclose(errors);
  const std::string summary =
      printed([&](FILE *fp) { report_overall(model, fp, "seq.err", nullptr); });
  EXPECT_NE(summary.find("\n   2       1           1      2\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\n Total     1     0     1      2\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\n  2            2          1        50.00   (35.4)     0.289\n"),
            std::string::npos)
      << summary;
  report_free(model);
}

TEST(ReportEpoch, HeadersByCostCodeAndDatabase) {
  struct Case {
    int db_type, cost_func;
    std::string header;
  };
  // Headers depend on the cost code and, for cross entropy, on the database as well: map data
  // drops the %error column.
  const Case cases[] = {
      {kClassData, SQ_ERR, "\n EPOCH  %error    RMS Err(4 patterns/epoch)\n"},
      {kClassData, CROSS_ENTROPY, "\n EPOCH  %error Cross Entropy(4 patterns/epoch)\n"},
      {kClassData, CENTERS_ONLY, "\n EPOCH  %error    Centers(4 patterns/epoch)\n"},
      {kClassData, PERCENT_ERR_ONLY, "\n EPOCH  %error (4 patterns/epoch)\n"},
      {kClassData, AVE_SQ_ERR, "\n EPOCH ave.sq.err ncenters (4 patterns/epoch)\n"},
      {kSeqData, CLUS_LOG_LIKE, "\n EPOCH log_like ncenters (4 patterns/epoch)\n"},
      {kClassData, ARTMAP_ERR, "\n EPOCH  %serr  %err  num_f2a  num_f2b (4 patterns/epoch)\n"},
      {kMapData, CROSS_ENTROPY, "\n EPOCH Cross Entropy (4 patterns/epoch)\n"},
  };
  for (const Case &c : cases) {
    int model = report_build(3, 0, 2);
    report_init(model, c.db_type, 0, c.cost_func, 0, 0);
    EXPECT_EQ(printed([&](FILE *fp) { report_epoch_header(model, fp, 4); }), c.header);
    report_free(model);
  }

  // The data form asks the database for the count.
  std::string data_dir = std::string(TESSALY_TEST_DATA) + "/class_data";
  // The returned handle lets report_data_epoch_header take the pattern count, 6, from the
  // database.
  int data = class_data_read(data_dir.c_str(), "six.dat", 6, 2, 2, 2, nullptr, 0, 0);
  int model = report_build(3, 0, 2);
  report_init(model, kClassData, 2, SQ_ERR, 0, 0);
  EXPECT_EQ(printed([&](FILE *fp) { report_data_epoch_header(model, fp, data); }),
            "\n EPOCH  %error    RMS Err (6 patterns/epoch)\n");
  // report_init can reconfigure a live model; this ARTMAP header spaces its columns differently
  // from the count-based form.
  report_init(model, kClassData, 2, ARTMAP_ERR, 0, 0);
  EXPECT_EQ(printed([&](FILE *fp) { report_data_epoch_header(model, fp, data); }),
            "\n EPOCH  %serr   %err  num_f2a  num_f2b (6 patterns/epoch)\n");
  report_free(model);
  class_data_exit(data);

  model = hand_worked_pass(2, 0, nullptr);
  // On the hand-worked pass the model's 50 % error comes first, then the given count 1 as a
  // percent of four patterns, 25, then the last two counts as given.
  EXPECT_EQ(printed([&](FILE *fp) { report_artmap_epoch(model, fp, 2, 1, 7, 8); }),
            "   2     50     25        7        8\n");
  report_free(model);
}

TEST(ReportRoc, PercentErrorIsOneHundredMinusTheFigureOfMerit) {
  int model = report_build(1, 0, 2);
  report_init(model, kClassData, 0, ROC_COST, 0, 0);
  report_roc_init(model, 0, 0.0f, 1.0f);
  // An empty pass gives 0 like every other percent error, not the 50 of the
  // bare diagonal an empty ROC table holds.
  EXPECT_EQ(report_get_percent_error(model), 0.0f);
  EXPECT_EQ(report_get_avg_cost(model), 0.0f);
  // Target outputs 0.5 and 0.8 of class 0, 0.2 and 0.5 of class 1: area 87.5.
  struct {
    float out[2];
    int desired, class_;
  } patterns[] = {{{0.5f, 0.5f}, 0, 0}, {{0.8f, 0.2f}, 0, 0}, {{0.2f, 0.8f}, 1, 1}, {{0.5f, 0.5f}, 1, 0}};
  for (auto &p : patterns) report_class_trial(model, nullptr, nullptr, p.out, p.desired, p.class_, 0);
  // The average cost is the ROC area itself, and the percent error is 100 - 87.5.
  EXPECT_FLOAT_EQ(report_get_avg_cost(model), 87.5f);
  EXPECT_FLOAT_EQ(report_get_percent_error(model), 12.5f);
  // The TEST and CV lines keep the plain error rate.
  std::string line = printed([&](FILE *fp) { report_cv_result(model, fp, "d", 2); });
  EXPECT_NE(line.find("  Err: 25.00%\n"), std::string::npos) << line;
  // A narrower false-alarm range: the mean detection over 10 % .. 20 %.
  report_roc_init(model, 0, 0.1f, 0.2f);
  // The mean detection over that range is 65 %, so 100 - 65 = 35.
  EXPECT_FLOAT_EQ(report_get_percent_error(model), 35.0f);
  report_free(model);

  // Without cost 11 the ROC settings are ignored.
  model = hand_worked_pass(1, 0, nullptr);
  report_roc_init(model, 1, 0.5f, 0.6f);
  EXPECT_FLOAT_EQ(report_get_percent_error(model), 50.0f);
  report_free(model);
}

TEST(ReportRoc, InitReplacesTheTrainingCostStateWithTenBins) {
  init_cost(ROC_COST, 3.0f);  // 200 bins
  int model = report_build(0, 0, 3);
  report_init(model, kClassData, 0, ROC_COST, 0, 0);
  // report_init resets the shared ROC-area cost to this model's three outputs.
  EXPECT_EQ(roc_cost_get_noutputs(), 3);
  // Each epoch header closes an epoch of the ROC-area cost.
  std::string headers = printed([&](FILE *fp) {
    report_epoch_header(model, fp, 1);
    report_epoch_header(model, fp, 1);
  });
  EXPECT_EQ(headers, "");  // verbosity 0 prints no header
  std::string slopes = printed([](FILE *fp) { roc_print_slopes(0, fp); });
  // Ten slope lines: the ten bins have replaced the 200 set up by init_cost.
  EXPECT_EQ(std::count(slopes.begin(), slopes.end(), '\n'), 10);
  report_free(model);
  // The ROC state is global, so it is freed separately from the model.
  roc_cost_free();
}

TEST(ReportRegistry, HandlesAreReusedAfterFree) {
  int a = report_build(1, 0, 2);
  int b = report_build(1, 0, 2);
  EXPECT_NE(a, b);
  report_free(a);
  // The handle freed just before is the one the next build returns.
  EXPECT_EQ(report_build(1, 0, 2), a);
  report_free(a);
  report_free(b);
  // A freed handle is rejected with status 255.
  EXPECT_EXIT(report_init(b, 0, 0, 0, 0, 0), ExitedWithCode(255),
              "Invalid report model number " + std::to_string(b));
}

// A confusion matrix grows with the square of the classes: past its limit
// the build stops before allocating; without the matrix the count is free.
TEST(ReportRegistry, ConfusionMatrixClassLimit) {
  // 4096 classes is the most a confusion matrix allows; at verbosity 1 no matrix is built, so
  // 65536 classes pass.
  report_free(report_build(2, 0, REPORT_MAX_MATRIX_CLASSES));
  report_free(report_build(1, 0, 65536));
  EXPECT_EXIT(report_build(2, 0, REPORT_MAX_MATRIX_CLASSES + 1), ExitedWithCode(255),
              "report_build: 4097 classes are too many for the confusion matrix: at most 4096 "
              "with -verbose above 1");
  // The largest int count is refused with the same message at verbosity 3.
  EXPECT_EXIT(report_build(3, 0, 2147483647), ExitedWithCode(255), "2147483647 classes");
}

// Out-of-range indices stop before anything is touched; a computed class at
// or above the outputs stops after its line and its error were recorded.
TEST(ReportRangeChecks, BadIndicesAreFatal) {
  struct Case {
    std::string name;
    void (*call)(int model, FILE *fp);
    std::string message;
    std::string file;  // error file afterwards
  };
  // Static, so the capture-free lambdas, which convert to plain function pointers, can reach it.
  static float outputs[3] = {0.2f, 0.3f, 0.5f};
  // The class-above case writes its line before it exits: against target {1, 0, 0} its cost is
  // (0.64 + 0.09 + 0.25) / 3 = 0.3267, with error flag 1.
  const Case cases[] = {
      {"desired above", [](int m, FILE *fp) { report_class_trial(m, fp, nullptr, outputs, 3, 0, 5); },
       "report_class_trial: desired class\\(3\\) is out of range \\(0 - 2\\)", ""},
      {"desired below", [](int m, FILE *fp) { report_class_trial(m, fp, nullptr, outputs, -1, 0, 5); },
       "report_class_trial: desired class\\(-1\\) is out of range \\(0 - 2\\)", ""},
      {"class below -1", [](int m, FILE *fp) { report_class_trial(m, fp, nullptr, outputs, 0, -2, 5); },
       "report_class_trial: class from classifier\\(-2\\) is out of range \\(0 - 2\\)", ""},
      {"class above", [](int m, FILE *fp) { report_class_trial(m, fp, nullptr, outputs, 0, 3, 5); },
       "report_class_trial: class from classifier\\(3\\) is out of range \\(0 - 2\\)",
       "5 0 3 1 3.2667e-01 \n"},
      {"cluster above", [](int m, FILE *fp) { report_cluster_trial(m, fp, nullptr, outputs, 3, 5); },
       "report_cluster_trial: cluster from classifier\\(3\\) is out of range \\(0 - 2\\)", ""},
      {"cluster -1", [](int m, FILE *fp) { report_cluster_trial(m, fp, nullptr, outputs, -1, 5); },
       "report_cluster_trial: cluster from classifier\\(-1\\) is out of range \\(0 - 2\\)", ""},
      {"sequence class -1", [](int m, FILE *fp) { report_seq_trial(m, fp, 5, outputs, 0, -1); },
       "report_seq_trial: class\\(-1\\) is out of range \\(0 - 2\\)", ""},
      {"sequence desired", [](int m, FILE *fp) { report_seq_trial(m, fp, 5, outputs, 4, 0); },
       "report_seq_trial: desired class\\(4\\) is out of range \\(0 - 2\\)", ""},
      // Just past the last class.
      {"sequence desired 3", [](int m, FILE *fp) { report_seq_trial(m, fp, 5, outputs, 3, 2); },
       "report_seq_trial: desired class\\(3\\) is out of range \\(0 - 2\\)", ""},
      {"sequence class 3", [](int m, FILE *fp) { report_seq_trial(m, fp, 5, outputs, 2, 3); },
       "report_seq_trial: class\\(3\\) is out of range \\(0 - 2\\)", ""},
  };
  for (const Case &c : cases) {
    // A named file for each case: the child writes it, and the parent checks it after the child
    // has exited.
    ScratchFile file;
    // Verbosity 2 and error level 1, so any trial that passes the index checks writes its line.
    EXPECT_EXIT(
        {
          FILE *fp = std::fopen(file.path.c_str(), "w");
          int model = report_build(2, 1, 3);
          report_init(model, kClassData, 0, SQ_ERR, 0, 0);
          c.call(model, fp);
        },
        ExitedWithCode(255), c.message)
        << c.name;
    EXPECT_EQ(file.contents(), c.file) << c.name;
  }

  // No outputs at all: every cluster index is out of range.
  EXPECT_EXIT(
      {
        int model = report_build(2, 0, 0);
        report_init(model, kClassData, 0, AVE_SQ_ERR, 0, 0);
        report_cluster_trial(model, nullptr, nullptr, outputs, 0, 1);
      },
      ExitedWithCode(255), "report_cluster_trial: cluster from classifier\\(0\\) is out of range \\(0 - -1\\)");
}

}  // namespace
