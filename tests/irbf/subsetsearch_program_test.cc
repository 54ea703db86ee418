// End-to-end runs of the subsetsearch program on small fixtures: the
// search table, the result file and the per-fold cluster file against
// expected ones (dates and CPU times masked), repeatability, the settings
// the program forces or refuses, and "-help".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "allocate.h"
#include "child_usage.h"
#include "feat_sel.h"
#include "generated_c.h"
#include "norm_subs.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::Result;
using program_run::with;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "subsetsearch";

// Dates and CPU times change from run to run.
constexpr auto mask = program_run::mask_dates_and_times;

class SubsetsearchProgram : public program_run::ProgramTest {
 protected:
  SubsetsearchProgram()
      : ProgramTest(SUBSETSEARCH_PROGRAM, "subsetsearch", fixtures / "expected", ACTUAL_DIR,
                    mask) {}

  // Every fixture goes under data/, the default data path; the iris sample
  // too.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    program_run::copy_files(fixtures, dir / "data");
    for (const char *name : {"iris.data", "iris.desc"})
      fs::copy_file(fs::path(TESSALY_DATA_DIR) / name, dir / "data" / name);
  }

  // The rows of the search table that start with prefix.
  static std::vector<std::string> rows(const std::string &out, const std::string &prefix) {
    std::vector<std::string> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
};

const std::vector<std::string> signal = {"-fdescribe", "signal.desc", "-finput", "signal.data"};

// Writes the principal-component normalization of the iris sample (both
// passes of the library's estimate) to path; no program of this set writes
// one.
void write_iris_pca(const fs::path &path) {
  std::vector<int> classes;
  std::vector<std::vector<float>> patterns =
      generated_c::read_class_data(fs::path(TESSALY_DATA_DIR) / "iris.data", 4, &classes);
  ASSERT_EQ(patterns.size(), 150u);
  norm_build(4, 3, PCA);
  norm_init(0);
  for (size_t i = 0; i < patterns.size(); i++) norm_inc(patterns[i].data(), classes[i]);
  norm_update();
  for (size_t i = 0; i < patterns.size(); i++) {
    std::vector<float> x = patterns[i];
    norm_apply(x.data());
    norm_inc2(x.data(), classes[i]);
  }
  norm_update2();
  FILE *fp = std::fopen(path.c_str(), "w");
  ASSERT_NE(fp, nullptr) << path;
  EXPECT_EQ(norm_write_paramfile(fp), 0);
  EXPECT_EQ(std::fclose(fp), 0);
  norm_free();
}

// The units a table row names, as a set, and its error as printed.
std::pair<std::set<std::string>, std::string> row_subset(const std::string &row) {
  std::istringstream in(row.substr(4));
  int size = 0;
  std::string error, unit;
  in >> size >> error;
  std::set<std::string> units;
  while (in >> unit) units.insert(unit);
  return {units, error};
}

// A pipe or a FIFO cannot be read twice, and the data file is counted and
// then loaded for every candidate: the search takes every line all the same.
TEST_F(SubsetsearchProgram, DataFromAFifoGivesWhatTheFileGives) {
  expect_fifo_runs_as_file(
      {"-fdescribe", "signal.desc", "-finput", "feed.data", "-cross_valid", "3", "-seed", "1",
       "-ncenters", "4"},
      "feed.data", fixtures / "signal.data",
      [&] { return file("feat_sel.param") + file("kmeans.param"); });
}

// Each candidate's RBF pass reads back the centres its k-means pass wrote to
// kmeans.param; two searches in one folder write that file in turn, and each
// must still read its own centres.
TEST_F(SubsetsearchProgram, TwoSearchesInOneFolderEachPrintWhatTheyPrintAlone) {
  const std::vector<std::vector<std::string>> searches = {
      with(signal, {"-cross_valid", "3", "-seed", "1", "-ncenters", "4", "-epochs", "20"}),
      {"-fdescribe", "iris.desc", "-finput", "iris.data", "-cross_valid", "4", "-seed", "2",
       "-ncenters", "8", "-ncenters_list", "8", "-epochs", "10"}};
  std::vector<std::string> alone;
  for (const auto &args : searches) alone.push_back(mask(run_ok(args).out));
  ASSERT_NE(alone[0], alone[1]);
  for (int round = 0; round < 8; round++) {
    const std::vector<Result> together = run_together(searches);
    for (size_t i = 0; i < searches.size(); i++) {
      EXPECT_EQ(together[i].status, 0) << "round " << round << ": " << together[i].err;
      EXPECT_EQ(mask(together[i].out), alone[i]) << "round " << round;
    }
  }
}

TEST_F(SubsetsearchProgram, ForwardSearchFindsTheInformativeInput) {
  // Input 1 carries the class, inputs 0 and 2 are noise.
  Result r = run_ok(with(signal, {"-cross_valid", "3", "-seed", "1", "-ncenters", "4"}));
  EXPECT_EQ(r.err, "");
  expect_text("signal.out", r.out);
  expect_text("signal_feat_sel.param", file("feat_sel.param"));
  // The cluster file holds the folds of the last candidate tried.
  expect_text("signal_kmeans.param", file("kmeans.param"));
  const std::vector<std::string> best = rows(r.out, "BEST");
  ASSERT_EQ(best.size(), 1u) << r.out;
  EXPECT_EQ(best[0].substr(best[0].size() - 2), "1 ") << best[0];
  EXPECT_EQ(rows(r.out, "ALL ").size(), 1u);
  EXPECT_EQ(rows(r.out, "#Features  %error  Features List").size(), 1u);
}

TEST_F(SubsetsearchProgram, SameSeedGivesTheSameRun) {
  for (const std::vector<std::string> &extra :
       {std::vector<std::string>{}, std::vector<std::string>{"-random_cv"},
        std::vector<std::string>{"-random_cv", "-random", "-add_random_offset", "-epochs", "2"}}) {
    const std::vector<std::string> args =
        with(with(signal, {"-cross_valid", "4", "-seed", "5", "-ncenters", "3"}), extra);
    Result first = run_ok(args);
    const std::string first_clusters = mask(file("kmeans.param"));
    const std::string first_result = mask(file("feat_sel.param"));
    Result second = run_ok(args);
    EXPECT_EQ(mask(second.out), mask(first.out)) << extra.size();
    EXPECT_EQ(mask(file("kmeans.param")), first_clusters) << extra.size();
    EXPECT_EQ(mask(file("feat_sel.param")), first_result) << extra.size();
  }
}

TEST_F(SubsetsearchProgram, SearchSizeLimits) {
  // More features asked than there are: a warning and the full search.
  Result wide = run_ok(with(signal, {"-cross_valid", "2", "-stop_early", "-search_n", "6"}));
  EXPECT_NE(wide.err.find("subsetsearch: Searching for more features than there are.\nDoing "
                          "full search"),
            std::string::npos)
      << wide.err;
  EXPECT_EQ(rows(wide.out, " **     3").size(), 1u) << wide.out;
  // Stopping early at two features.
  Result early = run_ok(with(signal, {"-cross_valid", "2", "-stop_early", "-search_n", "2"}));
  EXPECT_EQ(rows(early.out, " **     2").size(), 1u) << early.out;
  EXPECT_EQ(rows(early.out, "        3").size(), 0u) << early.out;
  // search_n without stop_early plays no part.
  Result full = run_ok(with(signal, {"-cross_valid", "2", "-search_n", "2"}));
  EXPECT_EQ(rows(full.out, " **     3").size(), 1u) << full.out;
  // A backward search starts from the full set alone.
  Result backward = run_ok(with(signal, {"-cross_valid", "2", "-search_type", "1"}));
  const std::vector<std::string> candidates = rows(backward.out, "    ");
  ASSERT_FALSE(candidates.empty()) << backward.out;
  EXPECT_EQ(candidates[0].substr(0, 9), "        3") << backward.out;
}

TEST_F(SubsetsearchProgram, SearchOverridesFeaturesErrorAndModelFiles) {
  Result r = run_ok(with(signal, {"-cross_valid", "2", "-ninputs", "1", "-features", "2",
                                  "-verror", "2", "-fparam", "nets.param", "-verbose", "5",
                                  "-train"}));
  // Every input is a size-1 candidate; no error or RBF model file; the
  // drivers print nothing.
  const std::vector<std::string> size_one = rows(r.out, "        1");
  EXPECT_EQ(size_one.size(), 3u) << r.out;
  EXPECT_FALSE(fs::exists(dir / "generic.err"));
  EXPECT_FALSE(fs::exists(dir / "nets.param"));
  EXPECT_EQ(r.out.find(">>>>>> FOLD"), std::string::npos);
  EXPECT_NE(r.out.find("-verbose -1"), std::string::npos) << r.out;
}

TEST_F(SubsetsearchProgram, ClusterByClassGivesEveryClassNcentersWithoutAList) {
  run_ok(with(signal, {"-cross_valid", "2", "-cluster_by_class", "-ncenters", "2"}));
  const std::string clusters = file("kmeans.param");
  EXPECT_NE(clusters.find("ncenters_list 3\n0    2\n1    2\n2    2\n"), std::string::npos)
      << clusters;
  EXPECT_NE(clusters.find("kmeans model 1\n"), std::string::npos);
  EXPECT_NE(clusters.find("clusters for class 2\n"), std::string::npos);
}

TEST_F(SubsetsearchProgram, OtherCostsAndTheRocFigureOfMerit) {
  Result top2 = run_ok(with(signal, {"-cross_valid", "3", "-cost_func", "4", "-ncenters", "4"}));
  ASSERT_EQ(rows(top2.out, "BEST").size(), 1u) << top2.out;
  // Without -roc_cost the ROC settings are not checked.
  run_ok(with(signal, {"-cross_valid", "2", "-roc_target", "7"}));
  // The ROC error of input 1 alone is 100 minus a figure of merit near 100.
  Result roc = run_ok(with(signal, {"-cross_valid", "3", "-roc_cost", "-roc_target", "2",
                                    "-ncenters", "4", "-search_verbosity", "1"}));
  const std::vector<std::string> picks = rows(roc.out, " **     1");
  ASSERT_EQ(picks.size(), 1u) << roc.out;
  EXPECT_EQ(picks[0], " **     1      0.0   1 ") << roc.out;
}

TEST_F(SubsetsearchProgram, IrisExampleOfTheReadme) {
  Result r = run_ok({"-fdescribe", "iris.desc", "-finput", "iris.data", "-cross_valid", "3",
                     "-seed", "1", "-search_verbosity", "1"});
  EXPECT_EQ(rows(r.out, "BEST"), std::vector<std::string>{"BEST    3      2.0   2 3 0 "}) << r.out;
}

// Checks a search run at search verbosity 2 against the candidate rows it
// printed: BEST shows the lowest error of any candidate (fewer units, then
// the earlier row, among equal errors) and that subset; the result file
// starts with BEST's units in BEST's order, and stores for every size the
// error of the last candidate row of exactly its first units, or 101 when
// no row scored them.
void expect_best_is_the_lowest_scored(const std::string &out, const fs::path &result) {
  std::vector<std::pair<std::set<std::string>, std::string>> scored;
  std::istringstream in(out);
  std::string best_row;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("     ", 0) == 0) scored.push_back(row_subset(line));
    if (line.rfind("BEST", 0) == 0) best_row = line;
  }
  ASSERT_FALSE(scored.empty()) << out;
  ASSERT_FALSE(best_row.empty()) << out;
  size_t best = 0;
  for (size_t i = 1; i < scored.size(); i++) {
    const float e = std::stof(scored[i].second), b = std::stof(scored[best].second);
    if (e < b || (e == b && scored[i].first.size() < scored[best].first.size())) best = i;
  }
  EXPECT_EQ(row_subset(best_row), scored[best]) << best_row << "\n" << out;

  FILE *fp = std::fopen(result.c_str(), "r");
  ASSERT_NE(fp, nullptr) << result;
  int n = 0, best_size = 0;
  int *selected = nullptr;
  float *errors = nullptr;
  const int read = feat_sel_read_model(fp, &n, &best_size, &selected, &errors);
  std::fclose(fp);
  ASSERT_GT(read, 0) << result;
  std::string first;
  for (int i = 0; i < best_size; i++) first += std::to_string(selected[i]) + " ";
  EXPECT_EQ("BEST" + best_row.substr(4, 17) + first, best_row);
  std::set<std::string> prefix;
  for (int k = 0; k < n; k++) {
    prefix.insert(std::to_string(selected[k]));
    std::string latest = "101.0";
    for (const auto &[units, error] : scored)
      if (units == prefix) latest = error;
    char stored[32];
    std::snprintf(stored, sizeof stored, "%.1f", static_cast<double>(errors[k]));
    EXPECT_EQ(stored, latest) << "size " << k + 1 << "\n" << out;
  }
  deallocate_ivector(selected);
  deallocate_vector(errors);
}

TEST_F(SubsetsearchProgram, IrisOnPrincipalComponentsBestRowHasItsOwnError) {
  // A backward step reorders the units below a size whose error an earlier
  // pick set. BEST is the subset of lowest error the run scored, here the
  // pick {0,2} at 5.3 of the mixed searches, and not a later pick of higher
  // error; the error saved for every size belongs to the units the final
  // order lists for it. The forward and backward searches never reorder
  // units below a scored size.
  ASSERT_NO_FATAL_FAILURE(write_iris_pca(dir / "data" / "iris.pca"));
  const std::vector<std::string> args = {
      "-fdescribe", "iris.desc", "-finput",  "iris.data",   "-cross_valid",       "3",
      "-seed",      "1",         "-cluster_by_class",       "-ncenters",          "4",
      "-normalize", "-fnorm",    "iris.pca", "-search_verbosity", "2"};
  for (const char *type : {"0", "1", "2", "3"}) {
    Result r = run_ok(with(args, {"-search_type", type}));
    const std::string name = std::string("iris_pca_type") + type;
    expect_text(name + ".out", r.out);
    expect_text(name + "_feat_sel.param", file("feat_sel.param"));
    expect_best_is_the_lowest_scored(r.out, dir / "feat_sel.param");
  }
}

TEST_F(SubsetsearchProgram, WineSearchesEndWithTheirLowestScore) {
  // Two forward, one back picks {6,0,10,2} at 7.3 and later {6,0,10,5} at
  // 9.0: BEST is the first. The floating search scores {9,6,11,10,8} again
  // after a backward step has made it the first five units: size 5 stores
  // that score, not 101.
  struct Case {
    const char *name;
    std::vector<std::string> args;
    const char *best_row;
  };
  const Case cases[] = {
      {"wine_type2", {"-seed", "10", "-search_type", "2", "-ncenters", "8"},
       "BEST    4      7.3   6 0 10 2 "},
      {"wine_type3", {"-seed", "3", "-search_type", "3", "-ncenters", "4"},
       "BEST    7      5.6   9 6 11 2 10 8 0 "},
  };
  for (const Case &c : cases) {
    Result r = run_ok(with({"-fdescribe", "wine.defaults", "-finput", "wine.data",
                            "-cross_valid", "3", "-random_cv", "-search_verbosity", "2"},
                           c.args));
    expect_text(std::string(c.name) + ".out", r.out);
    expect_text(std::string(c.name) + "_feat_sel.param", file("feat_sel.param"));
    EXPECT_EQ(rows(r.out, "BEST"), std::vector<std::string>{c.best_row}) << c.name;
    expect_best_is_the_lowest_scored(r.out, dir / "feat_sel.param");
  }
}

struct FatalCase {
  const char *name;
  std::vector<std::string> args;
  const char *message;
};

TEST_F(SubsetsearchProgram, BadSettingsStopWithTheirMessage) {
  const std::vector<std::string> cv = with(signal, {"-cross_valid", "3"});
  const FatalCase cases[] = {
      {"no description", {"-finput", "signal.data", "-cross_valid", "2"},
       "subsetsearch: -fdescribe must be set"},
      {"no outputs", {"-fdescribe", "no_outputs.desc", "-finput", "signal.data"},
       "noutputs in no_outputs.desc must be greater than 0"},
      {"no inputs", {"-fdescribe", "no_inputs.desc", "-finput", "signal.data"},
       "ninputs in no_inputs.desc must be greater than 0"},
      {"no data file", {"-fdescribe", "signal.desc"}, "subsetsearch: -finput must be set"},
      {"empty data file", {"-fdescribe", "signal.desc", "-finput", "empty.data"},
       "subsetsearch: Empty data file data/empty.data"},
      {"map data", {"-fdescribe", "map.desc", "-finput", "signal.data", "-cross_valid", "2"},
       "class data required, check defaults file"},
      {"no folds", signal, "subsetsearch: -cross_valid must be >= 2"},
      {"one fold", with(signal, {"-cross_valid", "1"}), "subsetsearch: -cross_valid must be >= 2"},
      {"too many folds", with(signal, {"-cross_valid", "256"}),
       "too many cross valid folds(256). Maximum 255 folds"},
      {"priors list length", with(cv, {"-adjust_train_priors", "-train_priors_list", "1,1"}),
       "fix_priors: train_priors_list length is 2, should be 3"},
      {"cross-entropy cost", with(cv, {"-cost_func", "1"}),
       "IRBF: Only the cost functions squared error and top2diff are available for IRBF"},
      {"centre list length", with(cv, {"-cluster_by_class", "-ncenters_list", "4,8"}),
       "kmeans_main: ncenters list is the wrong length. Is 2 long, should be 3 long"},
      {"negative centre count", with(cv, {"-ncenters", "-1"}),
       "kmeans_main: number of centers -1 is out of range [0,65536]"},
      {"centre count past 2^30", with(cv, {"-ncenters", "1073741825"}),
       "kmeans_main: number of centers 1073741825 is out of range [0,65536]"},
      {"negative class count", with(cv, {"-cluster_by_class", "-ncenters_list", "2,-3,2"}),
       "kmeans_main: number of centers -3 is out of range"},
      {"no removal step", with(cv, {"-reduce_step", "0"}),
       "kmeans_main: reduce_step 0 must be at least 1"},
      {"zero spread", with(cv, {"-hspread", "0"}), "irbf_init: hspread is negative = 0.000000"},
      {"negative spread", with(cv, {"-hspread", "-2"}),
       "irbf_init: hspread is negative = -2.000000"},
      {"zero test spread", with(cv, {"-exhspread", "0"}),
       "irbf_test_init: extra_hspread is negative = 0.000000"},
      {"zero variance floor", with(cv, {"-minvar", "0"}),
       "irbf_init: minimum_inv_var is negative = 0.000000"},
      {"ROC target past the classes", with(cv, {"-roc_cost", "-roc_target", "3"}),
       "subsetsearch: roc_target 3 is out of range [0,2]"},
      {"negative ROC target", with(cv, {"-roc_cost", "-roc_target", "-1"}),
       "subsetsearch: roc_target -1 is out of range [0,2]"},
      {"empty ROC range", with(cv, {"-roc_cost", "-roc_lower", "0.5", "-roc_upper", "0.5"}),
       "subsetsearch: roc_lower 0.500000 and roc_upper 0.500000 must satisfy"},
      {"ROC range past 1", with(cv, {"-roc_cost", "-roc_upper", "1.5"}),
       "must satisfy 0 <= roc_lower < roc_upper <= 1"},
      {"unknown search type", with(cv, {"-search_type", "4"}),
       "subsetsearch: search_type 4 is not 0, 1, 2 or 3"},
      {"negative weight step", with(cv, {"-weight_eta", "-1"}),
       "irbf_init: weight_eta -1.000000 is out of range"},
      {"experiment folder missing", with(cv, {"-pathexp", "no/such/dir"}),
       "Can't open file no/such/dir/kmeans.param for write of knn model file"},
      {"no centres at all", with(cv, {"-ncenters", "0"}),
       "irbf_read_cluster: No centers from clustering"},
  };
  for (const FatalCase &c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 255) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out.find("END"), std::string::npos) << c.name;  // no log footer
  }
}

// Counts that size the run's tables, from the description or an option:
// beyond their limits (or, for centres, beyond the 48 patterns of the data)
// a fatal error before anything is sized by them, within seconds and a few
// hundred MB; the input limit costs little before the first data line is
// refused.
TEST_F(SubsetsearchProgram, CountsStayCheap) {
  const std::vector<std::string> cv = with(signal, {"-cross_valid", "3"});
  const FatalCase cases[] = {
      {"inputs past the limit",
       {"-fdescribe", "wide.desc", "-finput", "signal.data", "-cross_valid", "3"},
       "ninputs in wide.desc must be at most 1000000"},
      {"input limit",
       {"-fdescribe", "most_inputs.desc", "-finput", "signal.data", "-cross_valid", "3"},
       "get_class_line: Error reading from file signal.data\nOnly 3 elements in line, wanted "
       "1000000"},
      {"centres past the limit", with(cv, {"-ncenters", "100000000"}),
       "kmeans_main: number of centers 100000000 is out of range [0,65536]"},
      {"class centres past the limit",
       with(cv, {"-cluster_by_class", "-ncenters_list", "2,100000000,2"}),
       "kmeans_main: number of centers 100000000 is out of range [0,65536]"},
      {"centres at the limit", with(cv, {"-ncenters", "65536"}),
       "kmeans_main: number of centers 65536 is more than the 48 patterns of signal.data"},
      {"centres past the data", with(cv, {"-ncenters", "49"}),
       "kmeans_main: number of centers 49 is more than the 48 patterns of signal.data"},
      {"class centres past the data",
       with(cv, {"-cluster_by_class", "-ncenters_list", "2,49,2"}),
       "kmeans_main: number of centers 49 is more than the 48 patterns of signal.data"},
  };
  for (const FatalCase &c : cases) {
    const child_usage::Usage u =
        child_usage::run_program((dir / "data").string(), SUBSETSEARCH_PROGRAM,
                                 with(c.args, {"-pathdata", ".", "-pathexp", "."}), 20, 1024);
    EXPECT_EQ(u.status, 255) << c.name << "\n" << u.err;
    EXPECT_NE(u.err.find(c.message), std::string::npos) << c.name << "\n" << u.err;
    EXPECT_LT(u.grown_kb, 300L * 1024) << c.name;
  }
  // As many centres as patterns is honoured.
  run_ok(with(cv, {"-ncenters", "48"}));
}

// With -cluster_by_class the list of centre counts holds one entry per
// class, and the run comment holds the whole list, up to the class limit:
// every class without patterns of the data has its centres dropped with a
// warning, and the search goes on over the classes that have them.
TEST_F(SubsetsearchProgram, ClusterByClassRunsUpToTheClassLimit) {
  // A sanitizer build pads each of the many small blocks of the classes.
#if defined(__SANITIZE_ADDRESS__)
  const long most_kb = 600L * 1024;
#else
  const long most_kb = 300L * 1024;
#endif
  const struct {
    const char *desc;
    int classes;
    std::vector<std::string> args;
    const char *errors;  // the errors of the sizes in the result file
  } cases[] = {
      {"thousand_classes.desc", 1000, {"-cross_valid", "3"},
       "errors 3\n0    0\n1    0\n2    4.16666651\n"},
      // One input and two folds: one candidate, so that the limit stays quick.
      {"most_classes.desc", 65536, {"-cross_valid", "2", "-ncenters", "1"},
       "errors 1\n0    64.5833359\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.desc);
    const child_usage::Usage u = child_usage::run_program(
        (dir / "data").string(), SUBSETSEARCH_PROGRAM,
        with(c.args, {"-fdescribe", c.desc, "-finput", "signal.data", "-cluster_by_class",
                      "-search_verbosity", "0", "-pathdata", ".", "-pathexp", "."}),
        120, 2048);
    EXPECT_EQ(u.status, 0) << u.err.substr(0, 2000);
    EXPECT_LT(u.grown_kb, most_kb);
    const std::string result = program_run::read_file(dir / "data" / "feat_sel.param");
    EXPECT_NE(result.find(c.errors), std::string::npos);
    const std::string count = c.classes == 1000 ? "16" : "1";
    std::string list = "-ncenters_list " + count;
    for (int i = 1; i < c.classes; i++) list += "," + count;
    const size_t at = result.find(list);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(result[at + list.size()], ',');
  }
}

// The widest data allowed, 2 patterns of 1,000,000 inputs, searched until
// the time runs out: its peak memory above what it inherited, and the
// candidate rows it printed.
struct WideRun {
  long grown_kb;
  int scored;
};

WideRun search_wide_data(const fs::path &dir, int seconds) {
  const fs::path rows = dir / "rows.txt";
  std::vector<std::string> words = {"subsetsearch", "-fdescribe", "most_inputs.desc", "-finput",
                                    "wide.data", "-cross_valid", "2", "-ncenters", "1",
                                    "-search_verbosity", "2"};
  const child_usage::Usage u = child_usage::run(
      [&] {
#if defined(__SANITIZE_ADDRESS__)
        // Freed blocks held back to catch late uses would count as growth.
        const char *given = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(given != nullptr ? given : "") + ":quarantine_size_mb=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
        const int out = open(rows.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0 || chdir(dir.c_str()) != 0) return 127;
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(SUBSETSEARCH_PROGRAM, argv.data());
        return 127;
      },
      seconds);
  EXPECT_EQ(u.status, -1) << "the search should still be running\n" << u.err;
  std::ifstream in(rows);
  int scored = 0;
  for (std::string line; std::getline(in, line);) scored += line.rfind("     ", 0) == 0;
  return {u.grown_kb, scored};
}

// Every subset a search scores is remembered by a few words, however many
// inputs the data has. Two runs cut short, both past the start-up (which
// takes the fixed tables of 1,000,000 inputs), differ in peak memory by far
// less than the longer one's extra subsets would take at 16 KB each (a set
// of 1,000,000 inputs as bits takes 122 KB).
TEST_F(SubsetsearchProgram, WideDataCostsFewBytesPerScoredSubset) {
  std::string line = "0";
  for (int i = 0; i < 1000000; i++) line += i % 7 == 0 ? " 1" : " 0";
  program_run::write_file(dir / "data" / "wide.data", line + "\n1" + line.substr(1) + "\n");
  int seconds = 3;
  WideRun brief = search_wide_data(dir, seconds);
  while (brief.scored < 10 && seconds < 24) brief = search_wide_data(dir, seconds *= 2);
  ASSERT_GE(brief.scored, 10) << "the search did not start within " << seconds << " s";
  const WideRun longer = search_wide_data(dir, seconds + 4);
  const int more = longer.scored - brief.scored;
  ASSERT_GE(more, 40) << "too few subsets scored to tell";
  EXPECT_LT(longer.grown_kb - brief.grown_kb, 2048 + 16L * more)
      << brief.scored << " subsets: " << brief.grown_kb << " KB; " << longer.scored
      << " subsets: " << longer.grown_kb << " KB";
}

TEST_F(SubsetsearchProgram, HelpPrintsTheFourTables) {
  Result r = run({"-help"});
  EXPECT_EQ(r.status, 1);
  for (const char *flag : {"-pathexp", "-fclparam", "-no_norm_outputs", "-ncenters_list",
                           "-reduce_step", "-search_fparam", "-roc_upper"})
    EXPECT_NE(r.err.find(flag), std::string::npos) << flag;
  EXPECT_NE(r.err.find("0-forward, 1-backward, 2-2forward,1back"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("number of clusters for each class. default: \"ncenters\" for all"),
            std::string::npos)
      << r.err;
}

// The per-class centre counts of a three-class set, one short and one over.
TEST_F(SubsetsearchProgram, CentreListsOfTheWrongLengthAreRefused) {
  const std::vector<std::string> cv = with(signal, {"-cross_valid", "3", "-cluster_by_class"});
  const std::pair<const char *, const char *> lists[] = {{"4,8", "2"}, {"4,8,8,8", "4"}};
  for (const auto &[list, length] : lists) {
    Result r = run(with(cv, {"-ncenters_list", list}));
    EXPECT_EQ(r.status, 255) << list;
    EXPECT_NE(r.err.find(std::string("kmeans_main: ncenters list is the wrong length. Is ") +
                         length + " long, should be 3 long"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
