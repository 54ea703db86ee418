// End-to-end runs of the splitter program on small fixtures: printed text
// (CPU times and dates masked) and written files against expected ones,
// the fatal paths, and "-help".
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "child_usage.h"
#include "full_disk.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::read_file;
using program_run::Result;
using program_run::with;
using program_run::write_file;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "splitter";
const fs::path expected_dir = fixtures / "expected";

// Dates and CPU times change from run to run.
constexpr auto mask = program_run::mask_dates_and_times;

class SplitterProgram : public program_run::ProgramTest {
 protected:
  SplitterProgram() : ProgramTest(SPLITTER_PROGRAM, "splitter", expected_dir, ACTUAL_DIR, mask) {}

  // Every fixture goes under data/, the default data path.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    program_run::copy_files(fixtures, dir / "data");
  }
};

const std::vector<std::string> tiny = {"-fdescribe", "tiny.desc", "-finput", "tiny.data"};

TEST_F(SplitterProgram, TrainThenTestReproducesTheTrainingDecisions) {
  Result train = run_ok(with(tiny, {"-train", "-fparam", "tiny.param"}));
  expect_text("train.out", train.out);
  expect_text("train.param", file("tiny.param"));

  // The full tree puts every training pattern into a pure leaf.
  Result test = run_ok(with(tiny, {"-fparam", "tiny.param", "-verror", "1", "-create"}));
  expect_text("test_training_data.out", test.out);
  const std::string errors = file("generic.err");
  int lines = 0;
  std::istringstream in(errors);
  for (std::string line; std::getline(in, line); lines++) {
    int trial, desired, computed, flag;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d", &trial, &desired, &computed, &flag), 4);
    EXPECT_EQ(trial, lines);
    EXPECT_EQ(computed, desired) << line;
  }
  EXPECT_EQ(lines, 25);

  // New patterns, with outputs in the error file.
  Result fresh = run_ok({"-fdescribe", "tiny.desc", "-finput", "tiny.test", "-fparam",
                         "tiny.param", "-verror", "2", "-create", "-ferror", "fresh.err"});
  expect_text("test.out", fresh.out);
  expect_text("test.err", file("fresh.err"));
  // Without -create the lines are appended; with it the file starts anew.
  run_ok({"-fdescribe", "tiny.desc", "-finput", "tiny.test", "-fparam", "tiny.param", "-verror",
          "2", "-ferror", "fresh.err"});
  EXPECT_EQ(file("fresh.err"), read_file(expected_dir / "test.err") + read_file(expected_dir / "test.err"));
  run_ok({"-fdescribe", "tiny.desc", "-finput", "tiny.test", "-fparam", "tiny.param", "-verror",
          "2", "-ferror", "fresh.err", "-create"});
  EXPECT_EQ(file("fresh.err"), read_file(expected_dir / "test.err"));
}

// A pipe or a FIFO cannot be read twice, and the data file is counted before
// it is read: training and testing take every line all the same.
TEST_F(SplitterProgram, DataFromAFifoGivesWhatTheFileGives) {
  const std::vector<std::string> feed = {"-fdescribe", "tiny.desc", "-finput", "feed.data"};
  const fs::path data = fixtures / "tiny.data";
  expect_fifo_runs_as_file(with(feed, {"-train", "-fparam", "feed.param"}), "feed.data", data,
                           [&] { return file("feed.param"); });
  expect_fifo_runs_as_file(with(feed, {"-fparam", "feed.param", "-verror", "2", "-create"}),
                           "feed.data", data, [&] { return file("generic.err"); });
  expect_fifo_runs_as_file(with(feed, {"-cross_valid", "3", "-fparam", "feed.param"}),
                           "feed.data", data, [&] { return file("feed.param"); });
}

TEST_F(SplitterProgram, TestUsesTheStoredInputsNotTheCommandLine) {
  run_ok(with(tiny, {"-train", "-fparam", "tiny.param", "-verbose", "0"}));
  Result plain = run_ok(with(tiny, {"-fparam", "tiny.param", "-verbose", "0"}));
  Result narrowed = run_ok(with(tiny, {"-fparam", "tiny.param", "-verbose", "0", "-ninputs", "1",
                                       "-features", "1"}));
  EXPECT_EQ(mask(narrowed.out).substr(mask(narrowed.out).find("non-terminal")),
            mask(plain.out).substr(mask(plain.out).find("non-terminal")));
}

TEST_F(SplitterProgram, PruningToANodeCount) {
  run_ok(with(tiny, {"-train", "-fparam", "tiny.param", "-verbose", "0"}));
  // The full tree has 7 split nodes; its first pruning step removes two.
  struct Case {
    const char *max_nodes;
    const char *line;
  } cases[] = {
      {"3", "\n   3 non-terminal nodes in pruned tree (3 requested)\n"},
      {"6", "\n   5 non-terminal nodes in pruned tree (6 requested)\n"},
      {"-1", "\n   7 non-terminal nodes in pruned tree (-1 requested)\n"},
      {"40", "\n   7 non-terminal nodes in pruned tree (40 requested)\n"},
  };
  for (const Case &c : cases) {
    Result r = run_ok(with(tiny, {"-fparam", "tiny.param", "-prune_tree", "-max_nodes",
                                  c.max_nodes, "-verbose", "0"}));
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.max_nodes << "\n" << r.out;
  }
  Result three = run_ok(with(tiny, {"-fparam", "tiny.param", "-prune_tree", "-max_nodes", "3"}));
  expect_text("prune3.out", three.out);
  // Without -max_nodes the tree is cut back to its root: every pattern gets
  // the class with the largest training share.
  Result root = run_ok(with(tiny, {"-fparam", "tiny.param", "-prune_tree", "-verror", "1",
                                   "-create"}));
  EXPECT_NE(root.out.find("\n   0 non-terminal nodes in pruned tree (0 requested)\n"),
            std::string::npos);
  std::istringstream in(file("generic.err"));
  for (std::string line; std::getline(in, line);) {
    int trial, desired, computed;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &trial, &desired, &computed), 3);
    EXPECT_EQ(computed, 1);
  }
}

// The first line of text that holds what ("" when none does).
std::string first_line_with(const std::string &text, const std::string &what) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return "";
  const size_t start = text.rfind('\n', at) + 1;  // npos + 1 is 0
  return text.substr(start, text.find('\n', at) - start);
}

// A cross-validation run cuts each fold's tree back where it grew it and
// stores the whole tree; a test run of the stored first fold, cut back to
// the same limit when it is read, classifies that fold's test patterns
// alike: the same count of nodes kept and the same error-file lines
// (classes, costs and outputs), at every limit below the tree's size down
// to the root alone.
TEST_F(SplitterProgram, TreeCutBackWhenTestedEqualsTheTreeCutBackWhereItGrew) {
  const std::vector<std::string> iris = {"-pathdata", TESSALY_DATA_DIR, "-fdescribe", "iris.desc",
                                         "-finput", "iris.data", "-verror", "2", "-prune_tree"};
  // The first fold's tree: 5 split nodes on 6 levels; its first pruning
  // step removes 3 of them.
  const char *limits[] = {"4", "3", "2", "1", "0"};
  for (const char *limit : limits) {
    SCOPED_TRACE(std::string("max_nodes ") + limit);
    Result cv = run_ok(with(iris, {"-cross_valid", "2", "-fparam", "cv.param", "-max_nodes", limit,
                                   "-ferror", "cv.err", "-verbose", "1"}));
    Result test = run_ok(with(iris, {"-fparam", "cv.param", "-max_nodes", limit, "-ferror",
                                     "test.err", "-create", "-verbose", "0"}));
    ASSERT_NE(file("cv.param").find("\nnlevels        6\n"), std::string::npos);
    // The kept count: the first fold's line, and the test run's.
    EXPECT_EQ(first_line_with(test.out, "non-terminal nodes"),
              first_line_with(cv.out, "non-terminal nodes"));
    EXPECT_NE(first_line_with(test.out, "non-terminal nodes").find(std::string("(") + limit),
              std::string::npos);
    // The first fold's test patterns: the lines of cv.err before the first
    // fold's count of patterns ("Overall" of its report) is reached.
    const size_t overall = cv.out.find("\nOverall ");
    ASSERT_NE(overall, std::string::npos);
    const int fold_patterns = std::atoi(cv.out.c_str() + overall + 9);
    ASSERT_EQ(fold_patterns, 75);
    std::vector<std::string> tested;  // test.err's lines by trial number
    std::istringstream test_lines(file("test.err"));
    for (std::string line; std::getline(test_lines, line);) tested.push_back(line);
    ASSERT_EQ(tested.size(), 150u);
    std::istringstream cv_lines(file("cv.err"));
    std::string line;
    for (int i = 0; i < fold_patterns && std::getline(cv_lines, line); i++) {
      const int trial = std::atoi(line.c_str());
      ASSERT_TRUE(trial >= 0 && trial < 150) << line;
      EXPECT_EQ(tested[static_cast<size_t>(trial)], line);
    }
  }
}

TEST_F(SplitterProgram, LinearSplits) {
  Result train = run_ok(with(tiny, {"-train", "-linear", "-fparam", "linear.param"}));
  expect_text("linear_train.out", train.out);
  expect_text("linear.param", file("linear.param"));
  Result test = run_ok({"-fdescribe", "tiny.desc", "-finput", "tiny.test", "-fparam",
                        "linear.param", "-verbose", "1"});
  expect_text("linear_test.out", test.out);
}

// The weight search of a linear split goes over the inputs for at most five
// cycles and stops sooner once a cycle gains no more than 1e-5. On these
// two classes, divided by an oblique plane in four inputs with noise, the
// root's search still gains at its fifth cycle and the next node's stops
// after its second: the stored weights and constants, compared whole, show
// a change of either rule.
TEST_F(SplitterProgram, LinearWeightSearchStopsWhereTheStoredModelDid) {
  run_ok({"-fdescribe", "oblique.desc", "-finput", "oblique.data", "-train", "-linear",
          "-stop_train_early", "-leaf_min_npatterns", "8", "-fparam", "oblique.param",
          "-verbose", "0"});
  expect_text("oblique.param", file("oblique.param"));
}

TEST_F(SplitterProgram, CrossValidationWritesOneTreePerFold) {
  Result cv = run_ok(with(tiny, {"-cross_valid", "3", "-fparam", "cv.param", "-verror", "1"}));
  expect_text("cv.out", cv.out);
  expect_text("cv.param", file("cv.param"));
  expect_text("cv.err", file("generic.err"));
  const std::string model = file("cv.param");
  for (int f = 0; f < 3; f++)
    EXPECT_NE(model.find("\nsplitter model " + std::to_string(f) + "\nsplitter model\n"),
              std::string::npos);
  EXPECT_EQ(model.find("splitter model 3"), std::string::npos);
  EXPECT_EQ(model.find("normalization data"), model.rfind("normalization data"));
}

TEST_F(SplitterProgram, NormalizationTravelsInTheModelFile) {
  run_ok(with(tiny, {"-train", "-normalize", "-fnorm", "tiny.norm", "-fparam", "norm.param",
                     "-verbose", "0"}));
  EXPECT_NE(file("norm.param").find("\nnormalization  1\n"), std::string::npos);
  // Testing needs no -normalize: the stored block is applied.
  Result test = run_ok(with(tiny, {"-fparam", "norm.param", "-verbose", "0"}));
  EXPECT_NE(test.out.find("Err: 0.00%"), std::string::npos) << test.out;
}

TEST_F(SplitterProgram, TrainingTakesPrecedenceOverCrossValidation) {
  Result two = run_ok(with(tiny, {"-train", "-cross_valid", "2", "-verbose", "0"}));
  EXPECT_EQ(two.err.find("-cross_valid"), std::string::npos) << two.err;
  Result three = run_ok(with(tiny, {"-train", "-cross_valid", "3", "-verbose", "0"}));
  EXPECT_NE(three.err.find("-train and -cross_valid are both set.\n -cross_valid will be ignored"),
            std::string::npos)
      << three.err;
  EXPECT_EQ(file("generic.param").find("splitter model 0"), std::string::npos);
}

TEST_F(SplitterProgram, StopTrainEarlyUsesTheLeafMinimum) {
  auto nbins = [this](const std::string &model) {
    const std::string text = file(model);
    return std::atoi(text.c_str() + text.find("nbins") + 5);
  };
  run_ok(with(tiny, {"-train", "-fparam", "full.param", "-verbose", "0", "-leaf_min_npatterns", "9"}));
  run_ok(with(tiny, {"-train", "-fparam", "early.param", "-verbose", "0", "-stop_train_early",
                     "-leaf_min_npatterns", "9"}));
  EXPECT_EQ(nbins("full.param"), 15);
  EXPECT_LT(nbins("early.param"), 15);
}

TEST_F(SplitterProgram, PriorsSamplingNeedsACountAndStoresEveryDraw) {
  // priors_npatterns defaults to 0: the sampler would hand out nothing and
  // the tree would be empty.
  Result train = run(with(tiny, {"-train", "-adjust_train_priors", "-train_uniform_priors",
                                 "-verbose", "0"}));
  EXPECT_EQ(train.status, 255);
  EXPECT_NE(train.err.find("-adjust_train_priors draws -priors_npatterns patterns for each "
                           "training epoch, and -priors_npatterns is 0: give it"),
            std::string::npos)
      << train.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "generic.param"));
  // With draws, every drawn pattern is stored, repeats included.
  run_ok(with(tiny, {"-train", "-adjust_train_priors", "-train_uniform_priors",
                     "-priors_npatterns", "60", "-verbose", "0"}));
  EXPECT_NE(file("generic.param").find("npatterns      60\n"), std::string::npos);
}

TEST_F(SplitterProgram, FatalPaths) {
  run_ok(with(tiny, {"-train", "-fparam", "tiny.param", "-verbose", "0"}));
  run_ok({"-fdescribe", "two.desc", "-finput", "two.data", "-train", "-fparam", "two.param",
          "-verbose", "0"});
  // Model files that break at the normalization, at the tree, and inside the tree.
  const std::string good = file("tiny.param");
  write_file(dir / "nonorm.param", "just a comment\n");
  write_file(dir / "notree.param", good.substr(0, good.find("splitter model")));
  std::string bad = good;
  bad.replace(bad.find("binnum         2"), 16, "binnum         99");
  write_file(dir / "badtree.param", bad);
  // Sizes no few-hundred-byte file can back: refused quickly and cheaply.
  std::string big = good;
  big.replace(big.find("nbins          15"), 17, "nbins          20000000");
  write_file(dir / "bignbins.param", big);
  std::string wide = good;
  wide.replace(wide.find("ninputs        2", wide.find("splitter model")), 16,
               "ninputs        2147483647");
  write_file(dir / "wide.param", wide);

  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-finput", "tiny.data"}, "splitter: -fdescribe must be set"},
      {{"-fdescribe", "no_outputs.desc", "-finput", "tiny.data"},
       "noutputs in no_outputs.desc must be greater than 0"},
      {{"-fdescribe", "no_inputs.desc", "-finput", "tiny.data"},
       "ninputs in no_inputs.desc must be greater than 0"},
      {{"-fdescribe", "tiny.desc"}, "splitter: -finput must be set"},
      {{"-fdescribe", "tiny.desc", "-finput", "empty.data"}, "splitter: Empty data file data/empty.data"},
      {{"-fdescribe", "map.desc", "-finput", "tiny.data"}, "class data required, check defaults file"},
      {{"-fdescribe", "tiny.desc", "-finput", "badclass.data", "-train"},
       "class of pattern (3) is out of range (0,3)"},
      {with(tiny, {"-fparam", "missing.param"}),
       "Can't open file ./missing.param for read of model file"},
      {with(tiny, {"-fparam", "nonorm.param"}),
       "splitter: read error -1 on normalization parameter file ./nonorm.param"},
      {with(tiny, {"-fparam", "notree.param"}), "splitter: read error -1 on model file ./notree.param"},
      {with(tiny, {"-fparam", "badtree.param"}), "no allocation for: binnum = 99; max = 14; bin = 2"},
      {with(tiny, {"-fparam", "bignbins.param"}),
       "splitter: read error -1 on model file ./bignbins.param"},
      {with(tiny, {"-fparam", "wide.param"}),
       "splitter_read_model: bad tree sizes: linear 0, ninputs 2147483647"},
      {{"-fdescribe", "huge_inputs.desc", "-finput", "tiny.data"},
       "nnargs: Argument -ninputs has value (99999999999), which is out of the integer range\n"
       "in data/huge_inputs.desc, line 1"},
      // A tree of other classes than the description's is refused before
      // the data is read (priors included).
      {with(tiny, {"-fparam", "two.param"}),
       "the model in ./two.param was trained on 2 classes, the description tiny.desc declares 3"},
      {{"-fdescribe", "two.desc", "-finput", "tiny.data", "-fparam", "tiny.param"},
       "the model in ./tiny.param was trained on 3 classes, the description two.desc declares 2"},
      {with(tiny, {"-fparam", "two.param", "-adjust_test_priors", "-test_uniform_priors"}),
       "the model in ./two.param was trained on 2 classes, the description tiny.desc declares 3"},
      {with(tiny, {"-train", "-adjust_train_priors", "-train_priors_list", "1,2"}),
       "fix_priors: train_priors_list length is 2, should be 3"},
      {with(tiny, {"-cross_valid", "256"}), "too many cross valid folds(256). Maximum 255 folds"},
      // A model file that cannot be written is never reported as saved.
      {with(tiny, {"-train", "-pathexp", "/dev", "-fparam", "full"}),
       "nn_fwrite: Can't write file /dev/full for write of model file: No space left on device."},
      {with(tiny, {"-cross_valid", "2", "-pathexp", "/dev", "-fparam", "full"}),
       "nn_fwrite: Can't write file /dev/full for write of model file: No space left on device."},
  };
  for (const Case &c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 255) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
  }
}

// Counts from the description: beyond their limits a fatal error before
// anything is sized by them (the report set-up of a cross-validation once
// wrapped the class count + 1); at the class limit a run ends within
// seconds and a few hundred MB, or, where its confusion matrix would be
// printed, stops at once.
TEST_F(SplitterProgram, DescriptionCountsStayCheap) {
  const std::vector<std::string> most = {"-fdescribe", "most_classes.desc", "-finput",
                                         "tiny.data"};
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int status;
    const char *message;  // "" for a run that succeeds
  } cases[] = {
      {"classes past int, folds",
       {"-fdescribe", "huge_classes.desc", "-finput", "tiny.data", "-cross_valid", "3"}, 255,
       "nnargs: Argument -noutputs has value (4294967296), which is out of the integer range"},
      {"classes past int, train",
       {"-fdescribe", "huge_classes.desc", "-finput", "tiny.data", "-train"}, 255,
       "nnargs: Argument -noutputs has value (4294967296), which is out of the integer range"},
      {"inputs past the limit", {"-fdescribe", "wide.desc", "-finput", "tiny.data", "-train"},
       255, "ninputs in wide.desc must be at most 1000000"},
      // The per-input tables of the limit cost little before the first
      // data line is refused.
      {"input limit", {"-fdescribe", "most_inputs.desc", "-finput", "tiny.data", "-train"}, 255,
       "get_class_line: Error reading from file tiny.data\nOnly 2 elements in line, wanted "
       "1000000"},
      {"limit, train", with(most, {"-train", "-fparam", "most.param"}), 0, ""},
      {"limit, quiet folds", with(most, {"-cross_valid", "3", "-verbose", "1"}), 0, ""},
      {"limit, folds with the matrix", with(most, {"-cross_valid", "3"}), 255,
       "report_build: 65536 classes are too many for the confusion matrix: at most 4096 with "
       "-verbose above 1"},
      {"limit, test with the matrix", with(most, {"-fparam", "most.param"}), 255,
       "report_build: 65536 classes are too many for the confusion matrix"},
      {"limit, quiet test", with(most, {"-fparam", "most.param", "-verbose", "1"}), 0, ""},
  };
  for (const Case &c : cases) {
    const child_usage::Usage u =
        child_usage::run_program(dir.string(), SPLITTER_PROGRAM, c.args, 20, 1024);
    EXPECT_EQ(u.status, c.status) << c.name << "\n" << u.err;
    EXPECT_NE(u.err.find(c.message), std::string::npos) << c.name << "\n" << u.err;
    EXPECT_LT(u.grown_kb, 300L * 1024) << c.name;
  }
}

// A univariate tree points its nodes at rows of weights shared by the tree;
// with 46341 inputs or more their table (inputs squared) once overflowed
// its size and the run crashed. Rows are now made for the inputs split on.
TEST_F(SplitterProgram, TreeOfManyInputsTrainsTestsAndCrossValidates) {
  constexpr int kInputs = 50000;
  write_file(dir / "data" / "wide50k.desc",
             "describe -class -ninputs " + std::to_string(kInputs) + " -noutputs 2\n");
  std::ostringstream data;
  for (int p = 0; p < 6; p++) {
    data << p % 2;
    // Input 40000 tells the classes apart; the others do not.
    for (int i = 0; i < kInputs; i++) data << ' ' << (i == 40000 ? p % 2 : (p + i) % 3);
    data << '\n';
  }
  write_file(dir / "data" / "wide50k.data", data.str());
  const std::vector<std::string> wide = {"-fdescribe", "wide50k.desc", "-finput", "wide50k.data",
                                         "-verbose", "1"};
  for (const std::vector<std::string> &args :
       {with(wide, {"-train", "-fparam", "wide.param"}), with(wide, {"-fparam", "wide.param"}),
        with(wide, {"-cross_valid", "2", "-fparam", "wide_cv.param"})}) {
    const child_usage::Usage u =
        child_usage::run_program(dir.string(), SPLITTER_PROGRAM, args, 60, 1024);
    EXPECT_EQ(u.status, 0) << args[6] << "\n" << u.err;
  }
  // The root splits on input 40000; reading the tree back gives that node
  // its row of weights.
  EXPECT_NE(file("wide.param").find("split_feature  40000\n"), std::string::npos);
  const Result test = run_ok(with(wide, {"-fparam", "wide.param"}));
  EXPECT_NE(test.out.find("Err: 0.00%"), std::string::npos) << test.out;
}

TEST_F(SplitterProgram, IrisCrossValidationErrorIsInTheUsualRange) {
  // Fully grown univariate trees on the bundled measurement set: CART-style
  // trees report about 4 to 8% 10-fold cross-validated error here.
  Result cv = run_ok({"-pathdata", TESSALY_DATA_DIR, "-fdescribe", "iris.desc", "-finput",
                      "iris.data", "-cross_valid", "10", "-verbose", "0"});
  const size_t at = cv.out.find(" CV10:iris.data");
  ASSERT_NE(at, std::string::npos) << cv.out;
  const std::string line = cv.out.substr(at, cv.out.find('\n', at) - at);
  const float error = std::strtof(line.c_str() + line.rfind("Err: ") + 5, nullptr);
  EXPECT_GE(error, 4.0f);
  EXPECT_LE(error, 8.0f);
}

TEST_F(SplitterProgram, HelpPrintsTheOptionTables) {
  Result r = run({"-help"});
  EXPECT_EQ(r.status, 1);
  expect_text("help.txt", r.err);
}

// The real iris set, for runs whose files must be larger than a block.
const std::vector<std::string> iris = {"-fdescribe", "iris.desc", "-finput", "iris.data"};

void copy_iris(const fs::path &to) {
  for (const char *name : {"iris.desc", "iris.data"})
    fs::copy_file(fs::path(TESSALY_DATA_DIR) / name, to / name);
}

TEST_F(SplitterProgram, FullDiskStopsTheRunAndKeepsTheOldFiles) {
  full_disk::SmallDisk disk(dir / "disk", 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  copy_iris(dir / "data");
  const std::vector<std::string> on_disk = with(iris, {"-pathexp", "disk", "-fparam", "iris.param"});
  run_ok(with(on_disk, {"-train", "-verbose", "0"}));
  write_file(dir / "disk" / "s.err", "old error file\n");
  ASSERT_TRUE(disk.fill());
  const std::string failed =
      "nn_fwrite: Can't write file disk/s.err for classification errors: No space left on device.";

  // A new error file replaces the old one only when complete.
  Result r = run(with(on_disk, {"-verror", "3", "-ferror", "s.err", "-create"}));
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find(failed), std::string::npos) << r.err;
  EXPECT_EQ(file("disk/s.err"), "old error file\n");
  EXPECT_EQ(disk.names(), (std::vector<std::string>{"filler", "iris.param", "s.err"}));

  // Lines appended to it are checked as well.
  r = run(with(on_disk, {"-verror", "3", "-ferror", "s.err"}));
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find(failed), std::string::npos) << r.err;
  EXPECT_EQ(file("disk/s.err").rfind("old error file\n", 0), 0u);

  // A model that cannot be written whole leaves the old one.
  const std::string model = file("disk/iris.param");
  r = run(with(on_disk, {"-train", "-verbose", "0"}));
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("nn_fwrite: Can't write file disk/iris.param for write of model file: No "
                       "space left on device."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(file("disk/iris.param"), model);
  EXPECT_EQ(disk.names(), (std::vector<std::string>{"filler", "iris.param", "s.err"}));
}

TEST_F(SplitterProgram, RunsAtOnceIntoOneModelFileLeaveOneRunsWholeModel) {
  copy_iris(dir / "data");
  // Six different models: trees of another number of patterns each and
  // cross-validations (which write their file fold by fold) of another
  // number of folds. Alone, each run leaves its whole model.
  const std::vector<std::vector<std::string>> ways = {
      {"-train", "-npatterns", "150"}, {"-train", "-npatterns", "90"},
      {"-train", "-npatterns", "50"},  {"-cross_valid", "3"},
      {"-cross_valid", "5"},           {"-cross_valid", "10"}};
  std::vector<std::vector<std::string>> runs;
  for (const std::vector<std::string> &way : ways)
    runs.push_back(with(with(iris, way), {"-fparam", "shared.param", "-verbose", "0"}));
  expect_runs_at_once_leave_whole_files(runs, {"shared.param"});
}

}  // namespace
