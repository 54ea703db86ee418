// End-to-end runs of the vanguard program on small fixtures: printed text
// (CPU times and dates masked) and written files against expected ones,
// the warnings, the fatal paths, and "-help".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "child_usage.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::read_file;
using program_run::Result;
using program_run::with;
using program_run::write_file;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "vanguard";
const fs::path expected_dir = fixtures / "expected";

// Dates and CPU times change from run to run.
constexpr auto mask = program_run::mask_dates_and_times;

// The text of a model file after its run comment.
std::string after_comment(const std::string &model) {
  const size_t at = model.find("normalization data\n");
  return at == std::string::npos ? "" : model.substr(at);
}

// One parsed error-file line.
struct ErrLine {
  int trial, desired, computed, flag;
  float cost;
  std::vector<float> outputs;
};

std::vector<ErrLine> parse_errors(const std::string &text, int noutputs) {
  std::vector<ErrLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    ErrLine e{};
    words >> e.trial >> e.desired >> e.computed >> e.flag >> e.cost;
    e.outputs.resize(static_cast<size_t>(noutputs));
    for (float &o : e.outputs) words >> o;
    EXPECT_FALSE(words.fail()) << line;
    lines.push_back(e);
  }
  return lines;
}

class VanguardProgram : public program_run::ProgramTest {
 protected:
  VanguardProgram() : ProgramTest(VANGUARD_PROGRAM, "vanguard", expected_dir, ACTUAL_DIR, mask) {}

  // Data files go under data/ (the default data path), model files into the
  // working directory (the default experiment path).
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    for (const auto &entry : fs::directory_iterator(fixtures)) {
      if (!entry.is_regular_file()) continue;
      const bool model = entry.path().extension() == ".param";
      fs::copy_file(entry.path(), (model ? dir : dir / "data") / entry.path().filename());
    }
  }
};

const std::vector<std::string> tiny = {"-fdescribe", "tiny.desc", "-finput", "tiny.data"};

TEST_F(VanguardProgram, TrainedModelTestsBackToItsTrainingAssignments) {
  Result train = run_ok(with(tiny, {"-train", "-fparam", "tiny.param"}));
  expect_text("train.out", train.out);
  expect_text("train.param", file("tiny.param"));
  EXPECT_EQ(train.err, "");
  // At verbosity 0 nothing but the log header and footer: no centre counts.
  Result quiet = run_ok(with(tiny, {"-train", "-fparam", "quiet.param", "-verbose", "0"}));
  expect_text("train_quiet.out", quiet.out);
  EXPECT_EQ(after_comment(file("quiet.param")), after_comment(file("tiny.param")));

  Result test = run_ok(with(tiny, {"-fparam", "tiny.param", "-verror", "2"}));
  expect_text("test_training_data.out", test.out);
  const std::vector<ErrLine> lines = parse_errors(file("generic.err"), 4);
  ASSERT_EQ(lines.size(), 12u);
  // The patterns that became centres 0..3 (lines 0, 3, 5, 7) sit on them;
  // every other one lies within the threshold 1 of its nearest centre.
  const int creators[] = {0, 3, 5, 7};
  for (int c = 0; c < 4; c++) {
    const ErrLine &e = lines[static_cast<size_t>(creators[c])];
    EXPECT_EQ(e.computed, c);
    EXPECT_EQ(e.cost, 0.0f);
  }
  for (size_t i = 0; i < lines.size(); i++) {
    const ErrLine &e = lines[i];
    EXPECT_EQ(e.trial, static_cast<int>(i));
    EXPECT_EQ(e.desired, e.computed);
    EXPECT_EQ(e.flag, 0);
    EXPECT_LE(e.cost, 1.0f);
    EXPECT_EQ(e.cost, e.outputs[static_cast<size_t>(e.computed)]);
    for (float o : e.outputs) EXPECT_GE(o, e.cost);
  }

  // New patterns, with the distances to every centre in the error file.
  Result fresh = run_ok({"-fdescribe", "tiny.desc", "-finput", "tiny.test", "-fparam",
                         "tiny.param", "-verror", "3", "-ferror", "fresh.err"});
  expect_text("test.out", fresh.out);
  expect_text("test.err", file("fresh.err"));
}

// A pipe or a FIFO cannot be read twice, and the data file is counted before
// it is read: every run takes every line all the same.
TEST_F(VanguardProgram, DataFromAFifoGivesWhatTheFileGives) {
  const std::vector<std::string> feed = {"-fdescribe", "tiny.desc", "-finput", "feed.data"};
  const fs::path data = fixtures / "tiny.data";
  expect_fifo_runs_as_file(with(feed, {"-train", "-fparam", "feed.param"}), "feed.data", data,
                           [&] { return file("feed.param"); });
  expect_fifo_runs_as_file(with(feed, {"-train", "-random", "-fparam", "feed.param"}),
                           "feed.data", data, [&] { return file("feed.param"); });
  expect_fifo_runs_as_file(with(feed, {"-fparam", "feed.param", "-verror", "2"}), "feed.data",
                           data, [&] { return file("generic.err"); });
  expect_fifo_runs_as_file(with(feed, {"-cross_valid", "3", "-fparam", "feed.param"}),
                           "feed.data", data, [&] { return file("feed.param"); });
}

// With -npatterns a stream is read only as far as the run takes it: an
// endless one ends the run at once, in little memory, with the model of its
// first lines.
TEST_F(VanguardProgram, PatternLimitReadsAnEndlessStreamOnlyAsFarAsItNeeds) {
  const std::vector<std::string> feed = {"-fdescribe", "tiny.desc", "-finput", "feed.data",
                                         "-train", "-npatterns", "100", "-verbose", "0"};
  const std::string cycle = read_file(fixtures / "tiny.data");  // 12 lines
  std::string first;
  while (first.size() < 9 * cycle.size()) first += cycle;
  write_file(dir / "data" / "feed.data", first);  // 108 lines
  run_ok(with(feed, {"-fparam", "file.param"}));

  const fs::path fifo = dir / "data" / "feed.data";
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    alarm(60);
    const int fd = open(fifo.c_str(), O_WRONLY);
    // Until the reader has gone (the write fails, or SIGPIPE ends it).
    while (fd >= 0 && write(fd, cycle.data(), cycle.size()) > 0) {
    }
    _exit(0);
  }
  ASSERT_GT(writer, 0);
  const auto start = std::chrono::steady_clock::now();
  const child_usage::Usage u = child_usage::run_program(
      dir.string(), VANGUARD_PROGRAM, with(feed, {"-fparam", "fifo.param"}), 20, 1024);
  const auto took = std::chrono::steady_clock::now() - start;
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(u.status, 0) << u.err;
  EXPECT_LT(u.grown_kb, 50L * 1024);
  // A reader that waited for the end of the stream would take until the
  // writer's alarm; one that stops at its patterns ends long before, however
  // loaded the machine.
  EXPECT_LT(took, std::chrono::seconds(45));
  EXPECT_EQ(after_comment(file("fifo.param")), after_comment(file("file.param")));
}

TEST_F(VanguardProgram, ByClassTrainingStoresOneCentreListPerClass) {
  Result train = run_ok(with(tiny, {"-train", "-cluster_by_class", "-fparam", "class.param"}));
  expect_text("by_class.out", train.out);
  expect_text("by_class.param", file("class.param"));

  // The test merges the lists in class order: 8 clusters.
  Result test = run_ok(with(tiny, {"-fparam", "class.param", "-verror", "1", "-verbose", "1"}));
  expect_text("by_class_test.out", test.out);
  std::vector<int> assigned;
  for (const ErrLine &e : parse_errors(file("generic.err"), 0)) assigned.push_back(e.computed);
  // Class 0's centres are 0-1, class 1's 2-4, class 2's 5-7; each pattern
  // goes to its nearest centre, whichever class made it.
  EXPECT_EQ(assigned, (std::vector<int>{0, 5, 4, 2, 1, 3, 5, 6, 6, 1, 4, 7}));
}

TEST_F(VanguardProgram, ThresholdListGivesEachClassItsOwnThreshold) {
  // Class 0 keeps every pattern, class 1 the first two far-apart ones,
  // class 2 only its first.
  Result r = run_ok(with(tiny, {"-train", "-cluster_by_class", "-delta_list", "-1,1,100",
                                "-fparam", "list.param", "-verbose", "1"}));
  EXPECT_NE(r.out.find("CLASS NCENTERS\n0\t4\n1\t3\n2\t1\n--------------\nTOTAL\t8\n"),
            std::string::npos)
      << r.out;
  // Without -cluster_by_class the list is ignored and -delta alone counts.
  run_ok(with(tiny, {"-train", "-delta_list", "-1,1,100", "-fparam", "ignored.param"}));
  run_ok(with(tiny, {"-train", "-fparam", "plain.param"}));
  EXPECT_EQ(after_comment(file("ignored.param")), after_comment(file("plain.param")));
  EXPECT_NE(after_comment(file("plain.param")), "");
}

TEST_F(VanguardProgram, TestTakesTheFeaturesFromTheModel) {
  // Trained on y alone: the centres are y = 0, 3, 5 (threshold 1).
  run_ok(with(tiny, {"-train", "-features", "1", "-fparam", "y.param", "-verbose", "0"}));
  EXPECT_NE(file("y.param").find("features 2\n0    1\n1    1\n"), std::string::npos)
      << file("y.param");
  // The command line asks for x; the model's list wins.
  run_ok({"-fdescribe", "tiny.desc", "-finput", "tiny.test", "-fparam", "y.param", "-features",
          "0", "-verror", "3", "-verbose", "0"});
  const std::string errors = file("generic.err");
  std::istringstream in(errors);
  const float ys[] = {0.2f, 2.0f, 0.5f, 4.0f, 9.0f};
  const int nearest[] = {0, 1, 0, 1, 2};
  int n = 0;
  for (std::string line; std::getline(in, line); n++) {
    std::istringstream words(line);
    int trial, desired, computed, flag;
    float cost, out0, out1, out2, input;
    words >> trial >> desired >> computed >> flag >> cost >> out0 >> out1 >> out2 >> input;
    ASSERT_FALSE(words.fail()) << line;
    std::string rest;
    EXPECT_FALSE(words >> rest) << "one input only: " << line;
    EXPECT_EQ(input, ys[n]) << line;
    EXPECT_EQ(computed, nearest[n]) << line;
  }
  EXPECT_EQ(n, 5);
}

TEST_F(VanguardProgram, RandomOrderKeepsTheFileOrderInThisSinglePass) {
  run_ok(with(tiny, {"-train", "-fparam", "plain.param"}));
  run_ok(with(tiny, {"-train", "-random", "-seed", "7", "-fparam", "random.param"}));
  EXPECT_EQ(after_comment(file("random.param")), after_comment(file("plain.param")));
}

TEST_F(VanguardProgram, NormalizedModelCarriesItsNormalizationIntoTheTest) {
  // Inputs become (x - 2) / 2, so the threshold 0.25 equals 1 on raw inputs.
  run_ok(with(tiny, {"-train", "-fparam", "raw.param", "-verbose", "0"}));
  run_ok(with(tiny, {"-train", "-normalize", "-fnorm", "tiny.norm", "-delta", "0.25", "-fparam",
                     "norm.param", "-verbose", "0"}));
  EXPECT_NE(file("norm.param").find("normalization  1"), std::string::npos);
  run_ok(with(tiny, {"-fparam", "raw.param", "-verror", "1", "-ferror", "raw.err"}));
  run_ok(with(tiny, {"-fparam", "norm.param", "-verror", "1", "-ferror", "norm.err"}));
  const auto raw = parse_errors(file("raw.err"), 0);
  const auto norm = parse_errors(file("norm.err"), 0);
  ASSERT_EQ(raw.size(), norm.size());
  for (size_t i = 0; i < raw.size(); i++) {
    EXPECT_EQ(norm[i].computed, raw[i].computed) << i;
    // Error files keep five significant digits.
    EXPECT_NEAR(norm[i].cost, raw[i].cost / 2, 1e-4) << i;
  }
}

TEST_F(VanguardProgram, CrossValidationWritesOneModelPerFold) {
  Result cv = run_ok(with(tiny, {"-cross_valid", "3", "-fparam", "cv.param"}));
  expect_text("cv.out", cv.out);
  expect_text("cv.param", file("cv.param"));
  EXPECT_EQ(cv.out.find("CV"), std::string::npos);
  EXPECT_EQ(cv.out.find("TEST"), std::string::npos);

  // Folds from a splits file, by class: two folds of six patterns each.
  Result split = run_ok(with(tiny, {"-cross_valid_from_file", "-fcross_valid", "tiny.cv",
                                    "-cluster_by_class", "-fparam", "split.param"}));
  expect_text("cv_by_class.out", split.out);
  const std::string model = file("split.param");
  EXPECT_NE(model.find("vanguard model 0\n"), std::string::npos);
  EXPECT_NE(model.find("vanguard model 1\n"), std::string::npos);
  EXPECT_EQ(model.find("vanguard model 2\n"), std::string::npos);

  // A test run reads the first fold's model.
  Result test = run_ok(with(tiny, {"-fparam", "cv.param", "-verbose", "0"}));
  EXPECT_NE(test.out.find(" TEST:tiny.data"), std::string::npos) << test.out;
}

TEST_F(VanguardProgram, TestAlwaysReplacesTheErrorFile) {
  run_ok(with(tiny, {"-train", "-fparam", "tiny.param", "-verbose", "0"}));
  write_file(dir / "generic.err", "old lines\n");
  Result quiet = run_ok(with(tiny, {"-fparam", "tiny.param", "-verror", "1"}));
  EXPECT_EQ(quiet.err, "");
  const std::string once = file("generic.err");
  EXPECT_EQ(once.find("old lines"), std::string::npos);

  // At verbosity 4 the forced -create is announced; test priors and
  // log_outputs change nothing, the latter with a warning.
  Result loud = run_ok(with(tiny, {"-fparam", "tiny.param", "-verror", "1", "-verbose", "4",
                                   "-log_outputs", "-adjust_test_priors"}));
  EXPECT_NE(loud.err.find("flag -create is always set for vanguard"), std::string::npos)
      << loud.err;
  EXPECT_NE(loud.err.find("vanguard does not support log_outputs"), std::string::npos);
  EXPECT_NE(loud.err.find("2 non-fatal errors occurred"), std::string::npos) << loud.err;
  EXPECT_EQ(file("generic.err"), once);
}

TEST_F(VanguardProgram, ModelWithoutCentresIsRefusedBeforeTheTest) {
  // Priors sampling with the default of 0 patterns would train on nothing:
  // refused, no model written.
  Result train = run(with(tiny, {"-train", "-adjust_train_priors", "-train_uniform_priors",
                                 "-fparam", "empty.param", "-verbose", "1"}));
  EXPECT_EQ(train.status, 255);
  EXPECT_NE(train.err.find("vanguard: -adjust_train_priors draws -priors_npatterns patterns"),
            std::string::npos)
      << train.err;
  EXPECT_FALSE(fs::exists(dir / "empty.param"));
  // A model file of no centres (as such a training once wrote).
  Result test = run(with(tiny, {"-fparam", "no_centres.param", "-verror", "1"}));
  EXPECT_EQ(test.status, 255);
  EXPECT_NE(test.err.find("vanguard: model file ./no_centres.param holds no cluster centres"),
            std::string::npos)
      << test.err;
  EXPECT_FALSE(fs::exists(dir / "generic.err"));
}

TEST_F(VanguardProgram, HelpPrintsTheJoinedOptionTable) {
  Result r = run({"-help"});
  EXPECT_EQ(r.status, 1);
  expect_text("help.err", r.err);
}

struct FatalCase {
  const char *name;
  std::vector<std::string> args;
  const char *message;
};

TEST_F(VanguardProgram, FatalPathsExitWithTheirMessage) {
  const FatalCase cases[] = {
      {"no description", {"-finput", "tiny.data"}, "vanguard: -fdescribe must be set"},
      {"missing description", {"-fdescribe", "none.desc", "-finput", "tiny.data"},
       "Can't open file data/none.desc for data base description file"},
      {"no outputs", {"-fdescribe", "no_outputs.desc", "-finput", "tiny.data"},
       "noutputs in no_outputs.desc must be greater than 0"},
      {"no inputs", {"-fdescribe", "no_inputs.desc", "-finput", "tiny.data"},
       "ninputs in no_inputs.desc must be greater than 0"},
      {"no data file", {"-fdescribe", "tiny.desc"}, "vanguard: -finput must be set"},
      {"empty data file", {"-fdescribe", "tiny.desc", "-finput", "empty.data"},
       "vanguard: Empty data file data/empty.data"},
      {"map data", {"-fdescribe", "map.desc", "-finput", "tiny.data"},
       "class data required, check defaults file"},
      {"feature out of range", with(tiny, {"-train", "-features", "0,2"}),
       "entry in feature list out of range [0,2-1]"},
      {"priors list length", with(tiny, {"-train", "-adjust_train_priors", "-train_priors_list",
                                         "1,1"}),
       "fix_priors: train_priors_list length is 2, should be 3"},
      {"too many folds", with(tiny, {"-cross_valid", "256"}),
       "too many cross valid folds(256). Maximum 255 folds"},
      {"wrong-length threshold list",
       with(tiny, {"-train", "-cluster_by_class", "-delta_list", "0.5,0.5"}),
       "vanguard_main: delta_list is the wrong length. Is 2 long, should be 3 long"},
      {"too long threshold list",
       with(tiny, {"-train", "-cluster_by_class", "-delta_list", "0.5,0.5,0.5,0.5"}),
       "vanguard_main: delta_list is the wrong length. Is 4 long, should be 3 long"},
      {"unwritable model file", with(tiny, {"-train", "-pathexp", "no/such/dir"}),
       "Can't open file no/such/dir/generic.param for write of model file"},
      // A model file that cannot be written is never reported as saved.
      {"full model file", with(tiny, {"-train", "-pathexp", "/dev", "-fparam", "full"}),
       "nn_fwrite: Can't write file /dev/full for write of model file: No space left on device."},
      {"full per-fold model file",
       with(tiny, {"-cross_valid", "2", "-pathexp", "/dev", "-fparam", "full"}),
       "nn_fwrite: Can't write file /dev/full for write of model file: No space left on device."},
      {"missing model file", with(tiny, {"-fparam", "none.param"}),
       "Can't open file ./none.param for read of vanguard model file"},
      {"no normalization block", with(tiny, {"-fparam", "no_norm.param"}),
       "vanguard: read error -1 on normalization parameter file ./no_norm.param"},
      {"no cluster blocks", with(tiny, {"-fparam", "no_model.param"}),
       "vanguard: error reading model file ./no_model.param"},
      // Models that do not fit the two-input data: refused before any
      // pattern is read.
      // Counts no few-hundred-byte file can back: refused quickly and cheaply.
      {"inputs beyond int", with(tiny, {"-fparam", "huge_inputs.param"}),
       "vanguard: error reading model file ./huge_inputs.param"},
      {"description inputs beyond int", {"-fdescribe", "huge_inputs.desc", "-finput", "tiny.data"},
       "ninputs in huge_inputs.desc must be at most 1000000"},
      {"more inputs than the data", with(tiny, {"-fparam", "wide.param"}),
       "vanguard: error reading model file ./wide.param"},
      {"feature beyond the data", with(tiny, {"-fparam", "far_feature.param"}),
       "entry in feature list out of range [0,2-1]"},
      {"feature count above the inputs", with(tiny, {"-fparam", "long_features.param"}),
       "vanguard: error reading model file ./long_features.param"},
      {"feature count below the inputs", with(tiny, {"-fparam", "short_features.param"}),
       "vanguard: error reading model file ./short_features.param"},
      // The model's raw inputs are those of the description it was trained
      // with, which its normalization block keeps.
      {"normalization of other inputs", with(tiny, {"-fparam", "wide_norm.param"}),
       "the model in ./wide_norm.param was trained on 3 inputs, the description tiny.desc "
       "declares 2"},
  };
  for (const FatalCase &c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 255) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    // The log header is printed, the footer never.
    EXPECT_EQ(r.out.find("END"), std::string::npos) << c.name;
  }
}

// A model per class at the class limit: 65536 small leader models, each
// block of which a sanitizer build pads.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kByClassLimitMb = 800;
#else
constexpr long kByClassLimitMb = 500;
#endif

// Class counts from the description: beyond the limit a fatal error before
// anything is sized by them (the uniform threshold list of -cluster_by_class
// once wrapped its count + 1); at the limit every run ends within seconds and
// a few hundred MB on the 12-line data.
TEST_F(VanguardProgram, ClassCountsStayCheap) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int status;
    const char *message;  // "" for a run that succeeds
    long most_mb = 300;   // the most memory the run may take
    int seconds = 20;     // the longest it may run
  } cases[] = {
      {"int maximum by class",
       {"-fdescribe", "huge_classes.desc", "-finput", "tiny.data", "-train", "-cluster_by_class"},
       255, "noutputs in huge_classes.desc must be at most 65536"},
      {"int maximum", {"-fdescribe", "huge_classes.desc", "-finput", "tiny.data", "-train"}, 255,
       "noutputs in huge_classes.desc must be at most 65536"},
      {"limit, train", {"-fdescribe", "most_classes.desc", "-finput", "tiny.data", "-train"}, 0,
       ""},
      {"limit, folds",
       {"-fdescribe", "most_classes.desc", "-finput", "tiny.data", "-cross_valid", "3"}, 0, ""},
      {"limit, test",
       {"-fdescribe", "most_classes.desc", "-finput", "tiny.data", "-fparam", "tiny.param"}, 0,
       ""},
      // By class, the threshold list of one value per class goes into the
      // model's run comment whole, however many classes there are.
      {"thousand by class, train",
       {"-fdescribe", "thousand_classes.desc", "-finput", "tiny.data", "-train",
        "-cluster_by_class", "-fparam", "thousand.param"},
       0, ""},
      {"thousand by class, folds",
       {"-fdescribe", "thousand_classes.desc", "-finput", "tiny.data", "-cross_valid", "3",
        "-cluster_by_class", "-fparam", "thousand_cv.param"},
       0, ""},
      {"thousand by class, test",
       {"-fdescribe", "thousand_classes.desc", "-finput", "tiny.data", "-fparam",
        "thousand.param"},
       0, ""},
      // A leader model with room for its first centres for each class.
      {"limit by class, train",
       {"-fdescribe", "most_classes.desc", "-finput", "tiny.data", "-train", "-cluster_by_class",
        "-fparam", "most.param"},
       0, "", kByClassLimitMb, 120},
      {"limit by class, folds",
       {"-fdescribe", "most_classes.desc", "-finput", "tiny.data", "-cross_valid", "3",
        "-cluster_by_class", "-fparam", "most_cv.param"},
       0, "", kByClassLimitMb, 120},
      {"limit by class, test",
       {"-fdescribe", "most_classes.desc", "-finput", "tiny.data", "-fparam", "most.param"}, 0,
       "", 300, 120},
  };
  run_ok(with(tiny, {"-train", "-fparam", "tiny.param", "-verbose", "0"}));
  for (const Case &c : cases) {
    const child_usage::Usage u =
        child_usage::run_program(dir.string(), VANGUARD_PROGRAM, c.args, c.seconds,
                                 std::max(1024L, 2 * c.most_mb));
    EXPECT_EQ(u.status, c.status) << c.name << "\n" << u.err;
    EXPECT_NE(u.err.find(c.message), std::string::npos) << c.name << "\n" << u.err;
    EXPECT_LT(u.grown_kb, c.most_mb * 1024) << c.name;
  }
  // The run comment holds the whole threshold list, one value per class.
  std::string list = "-delta_list 1";
  for (int i = 1; i < 1000; i++) list += ",1";
  const std::string model = file("thousand.param");
  const size_t at = model.find(list);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(model[at + list.size()], ',');
}

// At the class limit by-class training costs what its patterns cost plus a
// few hundred bytes per class: four patterns of 16 inputs in a description
// of 65536 classes once took tens of seconds and more than a gigabyte (a
// block of centres made for every class before any pattern, and a scan of
// the handle list from its start for every new model). The bounds are ten
// times what a run takes; the memory one is left to the optimised build (a
// sanitizer build pads every small block of the classes).
TEST_F(VanguardProgram, ByClassRunsAtTheClassLimitCostWhatTheirPatternsCost) {
  write_file(dir / "data" / "limit16.desc", "describe -class -ninputs 16 -noutputs 65536\n");
  std::ostringstream data;
  for (int p = 0; p < 4; p++) {
    data << p * 21845;
    for (int j = 0; j < 16; j++) data << ' ' << (p * 16 + j) % 7 << ".25";
    data << '\n';
  }
  write_file(dir / "data" / "limit16.data", data.str());
  const std::vector<std::string> limit = {"-fdescribe", "limit16.desc", "-finput", "limit16.data",
                                          "-cluster_by_class", "-delta", "0.5", "-verbose", "0"};
  const struct {
    const char *name;
    std::vector<std::string> args;
  } runs[] = {
      {"train", with(limit, {"-train", "-fparam", "limit16.param"})},
      {"two folds", with(limit, {"-cross_valid", "2", "-fparam", "limit16_cv.param"})},
      {"test", with(limit, {"-fparam", "limit16.param"})},
  };
  for (const auto &run : runs) {
    const child_usage::Usage u =
        child_usage::run_program(dir.string(), VANGUARD_PROGRAM, run.args, 60, 1024);
    EXPECT_EQ(u.status, 0) << run.name << "\n" << u.err;
    EXPECT_LT(u.cpu_seconds, 10.0) << run.name;
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(u.grown_kb, 300L * 1024) << run.name;
#endif
  }
  // One centre for each of the four classes that have a pattern.
  const std::string model = file("limit16.param");
  EXPECT_NE(model.find("ncenters       4\n"), std::string::npos);
  EXPECT_NE(model.find("clusters for class 65535\n"), std::string::npos);
}

TEST_F(VanguardProgram, ErrorFileThatCannotBeOpenedIsFatal) {
  run_ok(with(tiny, {"-train", "-fparam", "tiny.param", "-verbose", "0"}));
  Result r = run(with(tiny, {"-fparam", "tiny.param", "-verror", "1", "-ferror", "no/dir/x.err"}));
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("Can't open file ./no/dir/x.err for classification errors"),
            std::string::npos)
      << r.err;
}

// One fold asks for no cross-validation, and a test of the stored model
// would stand in for it without a word.
TEST_F(VanguardProgram, OneFoldWithoutTrainingIsRefused) {
  run_ok(with(tiny, {"-train", "-fparam", "tiny.param", "-verbose", "0"}));
  Result r = run(with(tiny, {"-cross_valid", "1", "-fparam", "tiny.param", "-verbose", "0"}));
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("-cross_valid 1 is no number of folds"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find(" TEST:tiny.data"), std::string::npos) << r.out;
}

TEST_F(VanguardProgram, RunsAtOnceIntoOneModelFileLeaveOneRunsWholeModel) {
  for (const char *name : {"iris.desc", "iris.data"})
    fs::copy_file(fs::path(TESSALY_DATA_DIR) / name, dir / "data" / name);
  // Six different models, among them per-fold ones (written fold by fold).
  // Alone, each run leaves its whole model.
  const std::vector<std::vector<std::string>> ways = {
      {"-train", "-delta", "0.3"}, {"-train", "-delta", "0.5"},
      {"-train", "-delta", "1", "-cluster_by_class"},
      {"-cross_valid", "3", "-delta", "0.4"}, {"-cross_valid", "5", "-delta", "0.6"},
      {"-cross_valid", "10", "-delta", "0.2", "-cluster_by_class"}};
  std::vector<std::vector<std::string>> runs;
  for (const std::vector<std::string> &way : ways)
    runs.push_back(with(way, {"-fdescribe", "iris.desc", "-finput", "iris.data", "-fparam",
                              "shared.param", "-verbose", "0"}));
  expect_runs_at_once_leave_whole_files(runs, {"shared.param"});
}

}  // namespace
