// Tests of the run set-up: the cross-validation arguments and the splits
// file, the data description file, the run utilities and the common
// start-up of the training programs.
#include "main_subs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "nnargs.h"
#include "norm_subs.h"
#include "test_util.h"

namespace {

using test_util::stream_of;
using test_util::captured_warnings;
using test_util::file_text;

// Fixture directory holding the splits files, description lines and data files read below.
const std::string data_dir = std::string(TESSALY_TEST_DATA) + "/main_subs";

// The caller's arrays of a training program's main.
struct CvArgs {
  // nfolds and nsplits start at -1 so that a value the call never wrote stands out.
  int cv = 0, nfolds = -1, nsplits = -1;
  // Filled by the call with the count of numbers first, then the split bounds: the pairs
  // 0:49,50:99 give {4, 0, 49, 50, 99}.
  int splits[256] = {};
  // Count text for an empty list; entry 0 of each mask list is its count written as text.
  char zero[2] = "0";
  char *train[256] = {};
  char *test[256] = {};
  bool automatic = false;
  // Both mask lists start empty, with count "0".
  CvArgs() { train[0] = test[0] = zero; }
  // Copying is deleted because the destructor frees the lists.
  CvArgs(const CvArgs &) = delete;
  CvArgs &operator=(const CvArgs &) = delete;
  // The lists belong to the caller: automatic masks and the count texts.
  ~CvArgs() {
    // Masks of automatic folds are freed one by one; masks read from a splits file are not freed
    // here.
    for (char **list : {train, test}) {
      if (automatic)
        for (int i = 1; i <= std::atoi(list[0]); i++) nn_free(list[i], "masks");
      // The count text is freed only when the call replaced the shared "0".
      if (list[0] != zero) nn_free(list[0], "count");
    }
  }
  // Returns what fix_cross_valid_args returns: 0 for automatic folds and 1 when the folds come
  // from the file, in the cases below.
  int fix(int cross_valid, int from_file, const std::string &file = "") {
    automatic = !from_file;
    cv = cross_valid;
    return fix_cross_valid_args(&cv, &nfolds, &nsplits, splits, train, test, from_file,
                                file.c_str());
  }
};

TEST(MainSubs, AutomaticFoldsUpTo255) {
  CvArgs a;
  // 255 folds are accepted, and the test mask of the last fold is 255 characters with a 1 only in
  // its last place.
  EXPECT_EQ(a.fix(255, 0), 0);
  EXPECT_EQ(a.nfolds, 255);
  EXPECT_EQ(a.nsplits, 255);
  EXPECT_STREQ(a.train[0], "255");
  EXPECT_EQ(std::string(a.test[255]), std::string(254, '0') + "1");
  CvArgs b;
  // One fold over the limit exits with code 255 before anything is allocated.
  EXPECT_EXIT(b.fix(256, 0), testing::ExitedWithCode(255),
              "too many cross valid folds\\(256\\). Maximum 255 folds");
  CvArgs c;
  // A negative count becomes 0 folds and leaves the lists at their "0" count.
  EXPECT_EQ(c.fix(-3, 0), 0);
  EXPECT_EQ(c.cv, 0);
  EXPECT_EQ(c.nfolds, 0);
  EXPECT_STREQ(c.train[0], "0");
}

TEST(MainSubs, SplitsFileMasksOutliveTheLineBuffer) {
  CvArgs a;
  // The file's two folds replace the count of 5 that was passed in.
  EXPECT_EQ(a.fix(5, 1, data_dir + "/two.cv"), 1);
  EXPECT_EQ(a.cv, 2);
  EXPECT_EQ(a.nfolds, 2);
  EXPECT_EQ(a.nsplits, 2);
  EXPECT_EQ(std::vector<int>(a.splits, a.splits + 5), (std::vector<int>{4, 0, 49, 50, 99}));
  // Another description line overwrites the parser's line buffer.
  FILE *fp = std::fopen((data_dir + "/scribble.txt").c_str(), "r");
  // Reading another line through fill_argv reuses the parser's line buffer; the masks must still
  // read the file's text afterwards, so they were copied out of it.
  char *words[NNARGS_MAX_WORDS];
  EXPECT_GT(fill_argv(words, fp, "scribble.txt"), 1);
  std::fclose(fp);
  EXPECT_STREQ(a.train[1], "10");
  EXPECT_STREQ(a.train[2], "01");
  EXPECT_STREQ(a.test[1], "01");
  EXPECT_STREQ(a.test[2], "10");

  CvArgs b;
  // A count of 0 is also replaced by the file's own fold count.
  EXPECT_EQ(b.fix(0, 1, data_dir + "/three.cv"), 1);
  EXPECT_EQ(b.nfolds, 3);
  EXPECT_EQ(b.nsplits, 3);
  EXPECT_STREQ(b.test[3], "001");
}

// A misspelt name would turn the cross-validation into a test of the
// stored model.
TEST(MainSubs, MissingSplitsFileIsFatal) {
  CvArgs a;
  const std::string path = data_dir + "/absent.cv";
  // The exit message names the path as given.
  EXPECT_EXIT(a.fix(4, 1, path), testing::ExitedWithCode(255),
              "the splits file " + path + " of -fcross_valid is not found");
}

TEST(MainSubs, BadSplitsFileIsFatal) {
  CvArgs a;
  // The message gives the pair as written, the file and the line number.
  EXPECT_EXIT(a.fix(0, 1, data_dir + "/badpair.cv"), testing::ExitedWithCode(255),
              "cross_valid_check_args: bad pair in cv_splits: 5:3\nin .*/badpair.cv, line 1\n");
}

}  // namespace

// ---------------------------------------------------------------------------
// The data description file, the run utilities and the common start-up.

namespace {

// Same fixture directory, under the name the description tests use.
const std::string desc_dir = std::string(TESSALY_TEST_DATA) + "/main_subs";

// A date line as ctime writes it, without its newline: "Mon Dec 14 06:25:52 2026".
bool is_date(const std::string &line) {
  // Template for each character: A upper case, a lower case, 9 digit, _ a space or a digit for the
  // padded day, any other character itself.
  static const char shape[] = "Aaa Aaa _9 99:99:99 9999";
  // The 24-character length is checked first, so shorter or longer lines never index past the
  // template.
  if (line.size() != sizeof shape - 1) return false;
  for (size_t i = 0; i < line.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const bool ok = shape[i] == 'A'   ? std::isupper(c)
                    : shape[i] == 'a' ? std::islower(c)
                    : shape[i] == '9' ? std::isdigit(c)
                    : shape[i] == '_' ? (c == ' ' || std::isdigit(c))
                                      : c == static_cast<unsigned char>(shape[i]);
    if (!ok) return false;
  }
  return true;
}

// The text with every date line read "<date>" and every from replaced by to.
std::string masked(const std::string &text, const std::string &from, const std::string &to) {
  // Splits the text into lines, masks each line, and joins them back together.
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (is_date(line)) line = "<date>";
    // An empty from skips the replacement, since find would match it at every position without
    // end; stepping by to.size() keeps the inserted text from being searched again.
    for (size_t at = 0; !from.empty() && (at = line.find(from, at)) != std::string::npos;
         at += to.size())
      line.replace(at, from.size(), to);
    out += line;
    // getline drops each newline, so one is put back unless the read reached the end, which keeps
    // a missing final newline missing.
    if (!in.eof()) out += "\n";
  }
  return out;
}

// A record read from one description line; freed by its owner.
struct Description {
  // Allocated with nn_malloc and filled by read_defaults_fp from an in-memory stream of the line;
  // free_defaults_file_struct releases it together with its lists.
  DEFAULTS_FILE_STRUCT *df;
  explicit Description(const std::string &line) {
    df = static_cast<DEFAULTS_FILE_STRUCT *>(nn_malloc(sizeof *df, "for the defaults file struct"));
    FILE *fp = stream_of(line);
    read_defaults_fp(fp, df);
    std::fclose(fp);
  }
  ~Description() { free_defaults_file_struct(df); }
  // Copies are deleted so that one record is never freed twice.
  Description(const Description &) = delete;
  Description &operator=(const Description &) = delete;
};

// Entry 0 holds the count as text, so count + 1 strings are taken: {"3", "a", "b", "c"}. A null
// list gives an empty vector.
std::vector<std::string> strings(char **list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  for (int i = 0; i <= std::atoi(list[0]); i++) out.emplace_back(list[i]);
  return out;
}

// Entry 0 is the count, so the vector has count + 1 elements.
std::vector<int> ints(const int *list) { return std::vector<int>(list, list + list[0] + 1); }

std::vector<float> floats(const float *list) {
  // The count is stored as a float in entry 0 and converted before it is used as a length.
  return std::vector<float>(list, list + static_cast<int>(list[0]) + 1);
}

TEST(Description, DatabaseKindFromTheFlags) {
  // -seq outranks -map, -map outranks the default of class data, and the first word can be any
  // word.
  const std::pair<const char *, DATA_BASE_TYPE> cases[] = {
      {"describe -class -map -ninputs 1 -noutputs 1\n", CLASS_DATA},
      {"describe -ninputs 1 -noutputs 1\n", CLASS_DATA},
      {"any_word -map -ninputs 1 -noutputs 1\n", MAP_DATA},
      {"describe -seq -map -ninputs 1 -noutputs 1\n", MAP_DATA},
      {"describe -seq -ninputs 1 -noutputs 1\n", SEQ_DATA},
  };
  for (const auto &[line, kind] : cases) {
    Description d(line);
    EXPECT_EQ(d.df->db_type, kind) << line;
  }
}

TEST(Description, InputTypesAndTheirValues) {
  // Each value entry holds the category count for CAT, the base for CIRC and 0 otherwise, after
  // the count in entry 0.
  Description d("describe -ninputs 4 -noutputs 2 -input_types cont,CAT:3,circ:360,bin\n");
  EXPECT_EQ(ints(d.df->input_types), (std::vector<int>{4, CONT, CAT, CIRC, BIN}));
  EXPECT_EQ(floats(d.df->input_type_values), (std::vector<float>{4, 0, 3, 360, 0}));

  // More inputs than words: the rest stay CONT; more words than inputs: ignored.
  Description longer("describe -ninputs 3 -input_types Binary,circular:2.5\n");
  EXPECT_EQ(ints(longer.df->input_types), (std::vector<int>{3, BIN, CIRC, CONT}));
  EXPECT_EQ(longer.df->input_type_values[2], 2.5f);
  Description shorter("describe -ninputs 1 -input_types bin,cat:3\n");
  EXPECT_EQ(ints(shorter.df->input_types), (std::vector<int>{1, BIN}));

  // A missing ":n" only warns, and it leaves the type set with a value of 0; captured_warnings
  // collects what is written to stderr.
  std::string err = captured_warnings([] {
    Description cat("describe -ninputs 2 -input_types cat\n");
    EXPECT_EQ(ints(cat.df->input_types), (std::vector<int>{2, CAT, CONT}));
    EXPECT_EQ(floats(cat.df->input_type_values), (std::vector<float>{2, 0, 0}));
  });
  EXPECT_NE(err.find("Error parsing input types, missing n catagories"), std::string::npos) << err;
  err = captured_warnings([] { Description circ("describe -ninputs 2 -input_types bin,circ\n"); });
  EXPECT_NE(err.find("Error parsing input types, missing circ base"), std::string::npos) << err;
}

TEST(Description, AbsentListsAndLabels) {
  // With no labels given both label lists are null, the category list holds only its count of 0,
  // and every input is CONT.
  Description d("describe -class -ninputs 2 -noutputs 3\n");
  EXPECT_EQ(d.df->output_labels, nullptr);
  EXPECT_EQ(d.df->input_labels, nullptr);
  EXPECT_EQ(ints(d.df->categories), std::vector<int>{0});
  EXPECT_EQ(ints(d.df->input_types), (std::vector<int>{2, CONT, CONT}));
  // The label and category counts come from the words themselves; no -ninputs or -noutputs is
  // needed.
  Description labelled("describe -labels a,b,c -input_labels x -categories 0,1\n");
  EXPECT_EQ(strings(labelled.df->output_labels), (std::vector<std::string>{"3", "a", "b", "c"}));
  EXPECT_EQ(strings(labelled.df->input_labels), (std::vector<std::string>{"1", "x"}));
  EXPECT_EQ(ints(labelled.df->categories), (std::vector<int>{2, 0, 1}));
  // A blank first line would leave every count at 0, to be refused later
  // naming no line.
  EXPECT_EXIT(Description("\n-ninputs 2 -noutputs 3\n"), testing::ExitedWithCode(255),
              "no options on the first line of data base description: a description is one line "
              "of options, read from the file's first line\nin data base description, line 1\n");
  // A null record is accepted.
  free_defaults_file_struct(nullptr);
}

TEST(Description, NegativeCountsAreRefused) {
  EXPECT_EXIT(Description("describe -ninputs -1 -noutputs 2\n"), testing::ExitedWithCode(255),
              "ninputs in data base description must be greater than 0");
  EXPECT_EXIT(Description("describe -ninputs 1 -noutputs -2\n"), testing::ExitedWithCode(255),
              "noutputs in data base description must be greater than 0");
  // An unknown flag is refused by the option parser with exit code 1, not the 255 of the count
  // checks.
  EXPECT_EXIT(Description("describe -bogus\n"), testing::ExitedWithCode(1), "bad flag");
}

// Counts beyond the limits are refused before anything is sized by them
// (the option parser refuses numbers beyond the int range); the limits
// themselves are read.
TEST(Description, CountsBeyondTheLimitsAreRefused) {
  struct Case {
    const char *counts;
    const char *message;
  } cases[] = {
      {"-ninputs 2147483647 -noutputs 2", "ninputs in data base description must be at most 1000000"},
      {"-ninputs 99999999999 -noutputs 2",
       "nnargs: Argument -ninputs has value \\(99999999999\\), which is out of the integer range"},
      {"-ninputs 0x7fffffff -noutputs 2", "ninputs in data base description must be at most 1000000"},
      {"-ninputs 1000001 -noutputs 2", "ninputs in data base description must be at most 1000000"},
      {"-ninputs 4 -noutputs 65537", "noutputs in data base description must be at most 65536"},
      {"-ninputs 4 -noutputs 4294967296",
       "nnargs: Argument -noutputs has value \\(4294967296\\), which is out of the integer range"},
  };
  // Counts inside the int range reach the limit check, hex text included; wider numbers are
  // stopped by the parser first.
  for (const Case &c : cases)
    EXPECT_EXIT(Description{std::string("describe -class ") + c.counts + "\n"},
                testing::ExitedWithCode(255), c.message)
        << c.counts;
  // The limits themselves are accepted, and the type list is sized by the full million inputs.
  Description most("describe -class -ninputs 1000000 -noutputs 65536\n");
  EXPECT_EQ(most.df->ninputs, MAX_INPUT_COUNT);
  EXPECT_EQ(most.df->noutputs, MAX_CLASS_COUNT);
  EXPECT_EQ(most.df->input_types[0], 1000000);
}

TEST(Description, WrittenRecordReadsBackTheSame) {
  Description d(
      "x -labels no,yes -input_labels age,sex,angle,flag -seq -ninputs 4 -noutputs 2 "
      "-input_types cont,cat:3,circ:360,bin -categories 0,1,2,3\n");
  FILE *fp = std::tmpfile();
  // The line is written starting with "describe " whatever its first word was, and long lines are
  // continued with a backslash and a newline.
  write_defaults_stream(fp, d.df);
  std::rewind(fp);
  char start[16] = {};
  // fgets reads at most 9 characters here, enough for "describe ".
  ASSERT_NE(std::fgets(start, 10, fp), nullptr);
  EXPECT_STREQ(start, "describe ");
  std::rewind(fp);
  // The circular input's base is written "%f", not only read back.
  EXPECT_EQ(test_util::contents(fp),
            "describe -labels no,yes  -input_labels age,sex,angle,flag  -seq  -ninputs 4\\\n"
            " -noutputs 2  -input_types CONT,CAT,3,CIRC,360.000000,BIN  -categories 0,1,2,3\n");
  std::rewind(fp);
  auto *back = static_cast<DEFAULTS_FILE_STRUCT *>(nn_malloc(sizeof(DEFAULTS_FILE_STRUCT), "back"));
  // Reading the written text back must give the same record, field by field.
  read_defaults_fp(fp, back);
  std::fclose(fp);
  EXPECT_EQ(back->db_type, SEQ_DATA);
  EXPECT_EQ(back->ninputs, 4);
  EXPECT_EQ(back->noutputs, 2);
  EXPECT_EQ(strings(back->output_labels), strings(d.df->output_labels));
  EXPECT_EQ(strings(back->input_labels), strings(d.df->input_labels));
  EXPECT_EQ(ints(back->input_types), ints(d.df->input_types));
  EXPECT_EQ(floats(back->input_type_values), floats(d.df->input_type_values));
  EXPECT_EQ(ints(back->categories), ints(d.df->categories));
  free_defaults_file_struct(back);

  char path[] = "/tmp/desc_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // Writes only the labels, the raw input count, the output count and the kind; set_desc_args
  // reads them back into fresh variables.
  write_desc_args(path, d.df->output_labels, 3, 2, MAP_DATA);
  char **labels = nullptr;
  int nraw = 0, noutputs = 0;
  DATA_BASE_TYPE kind = CLASS_DATA;
  set_desc_args(path, &labels, &nraw, &noutputs, &kind);
  std::remove(path);
  EXPECT_EQ(strings(labels), (std::vector<std::string>{"2", "no", "yes"}));
  EXPECT_EQ(nraw, 3);
  EXPECT_EQ(noutputs, 2);
  EXPECT_EQ(kind, MAP_DATA);
  // The label list is allocated by set_desc_args; 3 covers the count entry and both labels.
  deallocate_string_vector(labels, 3);
}

TEST(Description, OlderFormCheckTakesTheFilesValues) {
  const std::string err = captured_warnings([] {
    // A missing file only warns, and the null output pointers are never reached.
    check_desc_args("/nonexistent/old.desc", nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_NE(err.find("Data description parameter file /nonexistent/old.desc is not found.  This "
                     "will be a fatal error in later versions"),
            std::string::npos)
      << err;

  char path[] = "/tmp/old_desc_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string line = "old -labels up,down -map -ninputs 5 -noutputs 2 -npatterns 20\n";
  ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(fd);
  char *labels[256] = {};
  char zero[] = "0";
  labels[0] = zero;
  // Starting values that differ from the file's show which ones the call replaces: nraw matches
  // the file's 5, so no input warning is expected.
  int nraw = 5, noutputs = 3, map_flag = 0, npatterns = 50;
  const std::string diffs = captured_warnings(
      [&] { check_desc_args(path, labels, &nraw, &noutputs, &map_flag, &npatterns); });
  // The file's line buffer is reused by the next description line read.
  Description other("describe -labels overwritten,words,here\n");
  std::remove(path);
  EXPECT_EQ(strings(labels), (std::vector<std::string>{"2", "up", "down"}));
  // The copied labels and their count text belong to the caller.
  for (int i = 0; i <= 2; i++) nn_free(labels[i], "label");
  EXPECT_EQ(nraw, 5);
  EXPECT_EQ(noutputs, 2);
  EXPECT_EQ(map_flag, 1);
  EXPECT_EQ(npatterns, 20);
  EXPECT_EQ(diffs.find("Number of inputs"), std::string::npos);
  EXPECT_NE(diffs.find("check_desc_args: Number of outputs specified (3) not equal to number in "
                       "data file (2)"),
            std::string::npos)
      << diffs;
  EXPECT_NE(diffs.find("Map flag specified (0) not equal to map flag in data file (1)"),
            std::string::npos);
  EXPECT_NE(diffs.find("Number of patterns specified (50) greater than number in data file (20)"),
            std::string::npos);
}

TEST(RunUtilities, LabelsByIndex) {
  Description d("describe -labels a,b,c -input_labels x0,x1,x2 -ninputs 3\n");
  char **classes = d.df->output_labels;
  char **inputs = d.df->input_labels;
  // An index past the labels, a -1 or a null list gives the number itself as text.
  EXPECT_STREQ(get_class_label(1, classes), "b");
  EXPECT_STREQ(get_class_label(3, classes), "3");
  EXPECT_STREQ(get_class_label(-1, classes), "-1");  // the unclassified class
  EXPECT_STREQ(get_class_label(0, nullptr), "0");
  const int features[] = {2, 2, 7};
  struct Case {
    int n;
    const int *features;
    int normalization;
    const char *name;
  };
  // With no feature list the index names a label directly; with one, the index first goes through
  // the list, so 0 picks input 2 and "x2". PCA and LDA give numbers instead of labels.
  const Case cases[] = {
      {1, nullptr, NONE, "x1"},   {3, nullptr, SIMPLE, "3"}, {-2, nullptr, NONE, "-2"},
      {1, nullptr, PCA, "1"},     {0, nullptr, LDA, "0"},    {0, features, NONE, "x2"},
      {1, features, NONE, "7"},   {2, features, NONE, "2"},  {0, features, PCA, "2"},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(get_input_label(c.n, inputs, c.features, c.normalization), c.name) << c.n;
}

TEST(RunUtilities, PriorsListsAreCheckedAndNormalised) {
  // adjust_train, uniform, list; adjust_test, uniform, list; train, cross_valid.
  float *train = nnargs_get_float_alloc_list("1,3");
  float *test = nullptr;
  fix_priors(1, 0, &train, 0, 0, &test, 1, 0, 2);
  EXPECT_EQ(floats(train), (std::vector<float>{2, 0.25f, 0.75f}));
  deallocate_vector(train);

  // An empty list with uniform priors is replaced by 1/nclasses for each class.
  train = allocate_vector(1);  // an empty list, as the parser leaves it
  fix_priors(1, 1, &train, 0, 0, &test, 0, 5, 2);
  EXPECT_EQ(floats(train), (std::vector<float>{2, 0.5f, 0.5f}));
  deallocate_vector(train);

  // Not training: the train list is not looked at; the test list is.
  train = nullptr;
  test = nnargs_get_float_alloc_list("2,2,4");
  fix_priors(1, 0, &train, 1, 0, &test, 0, 0, 3);
  EXPECT_EQ(train, nullptr);
  EXPECT_EQ(floats(test), (std::vector<float>{3, 0.25f, 0.25f, 0.5f}));
  // Training: the test list is not looked at.
  float *bad = nnargs_get_float_alloc_list("-1");
  // A negative test list passes without an exit because only the train list is checked when
  // training.
  fix_priors(0, 0, &train, 1, 0, &bad, 1, 0, 3);
  deallocate_vector(bad);
  deallocate_vector(test);

  struct Case {
    int adjust_train, adjust_test;
    const char *list;  // nullptr: none
    const char *message;
  };
  const Case cases[] = {
      {1, 0, nullptr, "fix_priors: train_priors_list length is 0, should be 2"},
      {1, 0, "1,1,1", "fix_priors: train_priors_list length is 3, should be 2"},
      {1, 0, "1,-1", "fix_priors: train_priors_list must be non-negative with a positive sum"},
      {1, 0, "0,0", "fix_priors: train_priors_list must be non-negative with a positive sum"},
      {0, 1, "0,0", "fix_priors: test_priors_list must be non-negative with a positive sum"},
      {0, 1, "3", "fix_priors: test_priors_list length is 1, should be 2"},
  };
  for (const Case &c : cases) {
    float *list = c.list ? nnargs_get_float_alloc_list(c.list) : nullptr;
    float *other = nullptr;
    if (c.adjust_train)
      EXPECT_EXIT(fix_priors(1, 0, &list, 0, 0, &other, 1, 0, 2), testing::ExitedWithCode(255),
                  c.message);
    else
      EXPECT_EXIT(fix_priors(0, 0, &other, 1, 0, &list, 0, 0, 2), testing::ExitedWithCode(255),
                  c.message);
    deallocate_vector(list);
  }
}

TEST(RunUtilities, FileLengthFillsThePatternCount) {
  const std::string ten = desc_dir + "/ten.dat";
  // A requested count that is 0, negative or larger than the file's 10 lines becomes 10; a smaller
  // count is kept.
  const std::pair<int, int> cases[] = {{0, 10}, {4, 4}, {50, 10}, {-3, 10}, {10, 10}};
  for (const auto &[given, expected] : cases) {
    int npatterns = given;
    check_file_length(ten.c_str(), &npatterns);
    EXPECT_EQ(npatterns, expected) << given;
  }
  int none = 0;
  // An empty file leaves the count at 0.
  check_file_length((desc_dir + "/empty.dat").c_str(), &none);
  EXPECT_EQ(none, 0);
  EXPECT_EXIT(check_file_length("/nonexistent/data", &none), testing::ExitedWithCode(255),
              "nn_fopen: Can't open file /nonexistent/data for checking file length");
}

TEST(RunUtilities, InputTypesFollowTheFeatures) {
  {
    Description d("describe -ninputs 4 -input_types cont,cat:3,circ:360,bin\n");
    const int features[] = {2, 3, 1};
    // Features {2, 3, 1} list two inputs, 3 and 1, so their types BIN and CAT are kept in that
    // order with their values.
    fix_input_types(d.df, 0, 2, features);
    EXPECT_EQ(ints(d.df->input_types), (std::vector<int>{2, BIN, CAT}));
    EXPECT_EQ(floats(d.df->input_type_values), (std::vector<float>{2, 0, 3}));
  }
  {
    Description d("describe -ninputs 4 -input_types cont,cat:3,circ:360,bin\n");
    // With no feature list the first ninputs types are kept, which drops the CIRC in the third
    // place.
    fix_input_types(d.df, 1, 2, nullptr);  // the circular input is cut away
    EXPECT_EQ(ints(d.df->input_types), (std::vector<int>{2, CONT, CAT}));
  }
  {
    Description d("describe -ninputs 2\n");
    fix_input_types(d.df, 0, 9, nullptr);  // never more than the description has
    EXPECT_EQ(d.df->input_types[0], 2);
  }
  // Normalisation is refused while any of the kept inputs is circular.
  auto circular_normalized = [] {
    Description d("describe -ninputs 4 -input_types cont,cat:3,circ:360,bin\n");
    fix_input_types(d.df, 1, 4, nullptr);
  };
  EXPECT_EXIT(circular_normalized(), testing::ExitedWithCode(255),
              "Normalization cannot be used when there are circular variables");
  auto feature_outside = [] {
    // Feature 2 is outside the two inputs 0 and 1.
    Description d("describe -ninputs 2\n");
    const int features[] = {1, 2};
    fix_input_types(d.df, 0, 1, features);
  };
  EXPECT_EXIT(feature_outside(), testing::ExitedWithCode(255),
              "entry in feature list out of range \\[0,2-1\\]");
  auto types_disagree = [] {
    Description d("describe -ninputs 2\n");
    // A count in entry 0 of either list that differs from the record's input count is fatal.
    d.df->input_types[0] = 3;
    fix_input_types(d.df, 0, 2, nullptr);
  };
  EXPECT_EXIT(types_disagree(), testing::ExitedWithCode(255),
              "the number of input types specified is not the same as the number of inputs in "
              "the data base");
  auto values_disagree = [] {
    Description d("describe -ninputs 2\n");
    d.df->input_type_values[0] = 1.0f;
    fix_input_types(d.df, 0, 2, nullptr);
  };
  EXPECT_EXIT(values_disagree(), testing::ExitedWithCode(255),
              "the number of input type values specified is not the same as the number of inputs "
              "in the data base");
}

TEST(RunUtilities, ModelSummaryAndCheck) {
  const int features[] = {2, 3, 1};
  testing::internal::CaptureStdout();
  // The call with 5 as the last argument prints nothing while the other two print; the features
  // are the entries after the count, here 3,1.
  display_model_params(4, 2, SIMPLE, features, 5);
  display_model_params(4, 2, SIMPLE, features, 4);
  const int empty[] = {0};
  display_model_params(0, 3, NONE, empty, 9);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\nModel 4 initialized:  ninputs = 2  normalization = Simple  features = 3,1\n"
            "\nModel 0 initialized:  ninputs = 3  normalization = None  features = \n");

  // The two lists are compared entry by entry, the count in entry 0 included, only as far as the
  // shorter list reaches; entry 1 holds 3 in both and is not reported.
  const int model_features[] = {3, 3, 2, 0};
  const std::string err =
      captured_warnings([&] { verify_model_params(0, 2, 3, features, model_features); });
  EXPECT_NE(err.find("verify_model_params: ninputs parameter 2 not equal to model value 3 (model "
                     "value is used)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("verify_model_params: features[0] parameter 2 not equal to model value 3"),
            std::string::npos);
  EXPECT_NE(err.find("verify_model_params: features[2] parameter 1 not equal to model value 2"),
            std::string::npos);
  EXPECT_EQ(err.find("features[1]"), std::string::npos);
  EXPECT_EQ(err.find("features[3]"), std::string::npos);  // past the shorter list
}

TEST(RunUtilities, CommentLogLinesAndPidFile) {
  char name[] = "trainer";
  char *argv[] = {name, nullptr};
  // Sets the program name that the comment string and the log rules print.
  init_nnsubs(1, argv, "test");
  const std::string comment = make_comment_string("-train  -seed 3\n");
  // The comment string is the program name, the options and the date, one to a line.
  EXPECT_EQ(masked(comment, "", ""), "trainer\n-train  -seed 3\n<date>\n");
  testing::internal::CaptureStdout();
  print_log_header();
  print_log_footer();
  const std::string rule(64, '=');
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n" + rule + " trainer BEGIN\n" + rule + " trainer   END\n");

  char path[] = "/tmp/pid_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // The pid file holds this process's id and is deleted by remove_pid_file.
  store_pid(path);
  std::ifstream in(path);
  int pid = 0;
  in >> pid;
  EXPECT_EQ(pid, getpid());
  remove_pid_file(path);
  EXPECT_FALSE(std::ifstream(path).good());
  exit_nnsubs();
}

// ---------------------------------------------------------------- start-up

struct ProbeRun {
  // Exit code of the probe, or -1 when it did not exit normally.
  int status;
  std::string out, err;
};

// Runs the start-up probe in the fixture directory with -pathdata . and the
// given options; the program path reads "probe" and dates "<date>".
ProbeRun run_probe(const std::string &options) {
  char out_path[] = "/tmp/probe_out_XXXXXX";
  char err_path[] = "/tmp/probe_err_XXXXXX";
  // The files are only created here; the shell redirect then fills them.
  close(mkstemp(out_path));
  close(mkstemp(err_path));
  // The probe runs in the fixture directory, so -pathdata . makes every data file name relative to
  // it.
  const std::string command = "cd '" + desc_dir + "' && '" TESSALY_STARTUP_PROBE "' -pathdata . " +
                              options + " >" + out_path + " 2>" + err_path;
  const int raw = std::system(command.c_str());
  ProbeRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, file_text(out_path), file_text(err_path)};
  std::remove(out_path);
  std::remove(err_path);
  // The probe's full path is replaced by "probe" and dates by "<date>", so the output can be
  // compared as text.
  for (std::string *text : {&run.out, &run.err}) *text = masked(*text, TESSALY_STARTUP_PROBE, "probe");
  return run;
}

TEST(StartUp, PrintsHeaderCommentAndFooter) {
  const ProbeRun run = run_probe("-fdescribe two.desc -finput ten.dat -features 2,0 -seed 7");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string rule(64, '=');
  // The probe echoes every option with its value, defaults included, and then prints one line of
  // the values the start-up settled on.
  EXPECT_EQ(run.out,
            "\n" + rule + " probe BEGIN\n"
            "probe\n"
            "-pathexp ./  -ferror generic.err  -fparam generic.param  -pathdata .\\\n"
            " -finput ten.dat  -fdescribe two.desc  -npatterns 10  -ninputs 2\\\n"
            " -features 2,0  -fnorm vowel.norm.simple  -cross_valid 0\\\n"
            " -fcross_valid vowel.test.cv  -seed 7  -priors_npatterns 0  -debug 0\\\n"
            " -verbose 3  -verror 0  -probe_level 0\n"
            "<date>\n"
            "nraw 3 noutputs 2 ninputs 2 npatterns 10 features 2,0 cross_valid 0 nfolds 0 "
            "use_splits 0 train_priors - test_priors -\n" +
            rule + " probe   END\n");
  EXPECT_EQ(run.err, "");
}

TEST(StartUp, FixesCountsFoldsAndPriors) {
  struct Case {
    const char *options;
    const char *fixed;    // expected within the probe's line
    const char *warning;  // expected on stderr, "" for none
  };
  const Case cases[] = {
      {"-npatterns 4", "ninputs 3 npatterns 4 ", ""},
      {"-npatterns 50", "npatterns 10 ", ""},
      {"-npatterns -5", "npatterns 10 ", ""},
      {"-ninputs -2", "ninputs 3 ", ""},
      {"-ninputs 9", "ninputs 3 ", ""},
      {"-ninputs 1 -features 2,0", "ninputs 1 npatterns 10 features 2 ", ""},
      {"-train -cross_valid 3", "cross_valid 0 nfolds 0 ",
       "-train and -cross_valid are both set.\n -cross_valid will be ignored"},
      {"-train -cross_valid 2", "cross_valid 2 nfolds 2 use_splits 0", ""},
      // Training, or folds from a splits file, make the count no matter.
      {"-train -cross_valid -3", "cross_valid 0 nfolds 0 ", ""},
      {"-cross_valid 1 -cross_valid_from_file -fcross_valid two.cv",
       "cross_valid 2 nfolds 2 use_splits 1", ""},
      {"-cross_valid 4", "cross_valid 4 nfolds 4 ", ""},
      {"-cross_valid_from_file -fcross_valid two.cv", "cross_valid 2 nfolds 2 use_splits 1", ""},
      {"-train -adjust_train_priors -train_uniform_priors -priors_npatterns 10",
       "train_priors 0.5,0.5 ", ""},
      {"-train -adjust_train_priors -train_priors_list 3,1 -priors_npatterns 10",
       "train_priors 0.75,0.25 ", ""},
      {"-train -adjust_test_priors", "test_priors -", ""},
      {"-adjust_test_priors -test_priors_list 1,1", "test_priors 0.5,0.5", ""},
  };
  for (const Case &c : cases) {
    const ProbeRun run =
        run_probe(std::string("-fdescribe two.desc -finput ten.dat ") + c.options);
    EXPECT_EQ(run.status, 0) << c.options << "\n" << run.err;
    EXPECT_NE(run.out.find(c.fixed), std::string::npos) << c.options << "\n" << run.out;
    if (c.warning[0] == '\0') {
      EXPECT_EQ(run.err, "") << c.options;
    } else {
      EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.options << "\n" << run.err;
    }
  }
}

TEST(StartUp, EachFailureExitsWithItsText) {
  struct Case {
    const char *options;
    const char *message;
  };
  // Failures exit with code 255, and each message is found as a substring of stderr.
  const Case cases[] = {
      {"-finput ten.dat", "probe: -fdescribe must be set"},
      {"-fdescribe no_outputs.desc -finput ten.dat", "noutputs in no_outputs.desc must be greater than 0"},
      {"-fdescribe no_inputs.desc -finput ten.dat", "ninputs in no_inputs.desc must be greater than 0"},
      // Negative counts too name the file as given, not the joined path.
      {"-fdescribe negative_inputs.desc -finput ten.dat",
       "ninputs in negative_inputs.desc must be greater than 0"},
      {"-fdescribe negative_outputs.desc -finput ten.dat",
       "noutputs in negative_outputs.desc must be greater than 0\nin ./negative_outputs.desc, "
       "line 1\n"},
      {"-fdescribe missing.desc -finput ten.dat",
       "nn_fopen: Can't open file ./missing.desc for data base description file"},
      {"-fdescribe two.desc", "probe: -finput must be set"},
      {"-fdescribe two.desc -finput empty.dat", "probe: Empty data file ./empty.dat"},
      {"-fdescribe map.desc -finput ten.dat", "class data required, check defaults file"},
      {"-fdescribe two.desc -finput ten.dat -features 1,3", "entry in feature list out of range [0,3-1]"},
      {"-fdescribe two.desc -finput ten.dat -train -adjust_train_priors",
       "fix_priors: train_priors_list length is 0, should be 2"},
      // Sampling of no patterns would train on nothing.
      {"-fdescribe two.desc -finput ten.dat -cross_valid 2 -adjust_train_priors "
       "-train_uniform_priors",
       "probe: -adjust_train_priors draws -priors_npatterns patterns for each training epoch, and "
       "-priors_npatterns is 0: give it, as -priors_npatterns 10 for as many as the data holds"},
      // A misspelt splits file would test the stored model instead.
      {"-fdescribe two.desc -finput ten.dat -cross_valid 3 -cross_valid_from_file -fcross_valid "
       "missing.cv",
       "the splits file ./missing.cv of -fcross_valid is not found"},
      {"-fdescribe two.desc -finput ten.dat -cross_valid 2 -adjust_train_priors "
       "-train_priors_list 0,0",
       "fix_priors: train_priors_list must be non-negative with a positive sum"},
      {"-fdescribe two.desc -finput ten.dat -adjust_test_priors -test_priors_list 2,-1",
       "fix_priors: test_priors_list must be non-negative with a positive sum"},
      {"-fdescribe two.desc -finput ten.dat -cross_valid 256",
       "too many cross valid folds(256). Maximum 255 folds"},
      // Without -train they would test whatever model file is there.
      {"-fdescribe two.desc -finput ten.dat -cross_valid 1",
       "probe: -cross_valid 1 is no number of folds; give 2 or more to cross-validate, or 0 (the "
       "default) to test the stored model\n"},
      {"-fdescribe two.desc -finput ten.dat -cross_valid -3",
       "probe: -cross_valid -3 is no number of folds"},
  };
  const std::string rule(64, '=');
  for (const Case &c : cases) {
    const ProbeRun run = run_probe(c.options);
    // The exit code 255 is the same for every failure, so only the message tells them apart.
    EXPECT_EQ(run.status, 255) << c.options;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.options << "\n" << run.err;
    // The header is printed, the footer never.
    EXPECT_EQ(run.out, "\n" + rule + " probe BEGIN\n") << c.options;
  }
}

}  // namespace

// ------------------------------------------------- start-up ownership

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its interface header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the heap hands out at the moment.
size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's count of live bytes, since its allocator takes the place of malloc's arena.
  return __sanitizer_get_current_allocated_bytes();
#else
  // Bytes in blocks malloc has handed out and not taken back.
  return mallinfo2().uordblks;
#endif
}

// One whole start-up and finish with the set-up a local, as a main may keep it.
void start_and_finish(const std::vector<std::string> &options) {
  // The option table writes into gen, so gen must outlive the parse and the common set-up.
  GEN_CLASS_ARGS gen{};
  ARG gen_tab[GEN_TAB_SIZE];
  gen_class_argtab(&gen, gen_tab);
  std::vector<std::string> words = {"trainer",  "-pathdata", desc_dir, "-fdescribe",
                                    "two.desc", "-finput",   "ten.dat"};
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char *> argv;
  // The strings in words own the text that argv points into, so they must outlive the start-up.
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  TRAIN_SETUP setup;
  train_setup_parse(&setup, static_cast<int>(words.size()), argv.data(), "trainer", gen_tab,
                    GEN_TAB_SIZE, nullptr, 0);
  // Parse, common set-up and finish are called in this order, as a main calls them.
  train_setup_common(&setup, &gen);
  train_setup_finish(&setup);
  // The option lists belong to the main.
  deallocate_ivector(gen.features);
  deallocate_vector(gen.train_priors_list);
  deallocate_vector(gen.test_priors_list);
}

// The finish frees what the cross-validation step allocated: repeated runs
// of the start-up hold no more heap than the first one left (100 automatic
// folds would keep some 20 kB a run; the margin is for the option parser's
// own text buffers). With a splits file the masks live in the module's
// copies: freeing them would abort.
TEST(StartUp, FinishFreesTheFoldLists) {
  const std::vector<std::vector<std::string>> cases = {
      {"-cross_valid", "100"},
      {"-cross_valid_from_file", "-fcross_valid", "two.cv"},
  };
  for (const std::vector<std::string> &options : cases) {
    // Runs in a child process so that its heap count and any abort stay apart from the other
    // tests; stdout is discarded because each start-up prints its header.
    EXPECT_EXIT(
        {
          if (std::freopen("/dev/null", "w", stdout) == nullptr) std::exit(2);
          start_and_finish(options);
          const size_t before = heap_in_use();
          for (int run = 0; run < 3; run++) start_and_finish(options);
          const size_t after = heap_in_use();
          std::fprintf(stderr, "heap grew by %zu bytes\n", after > before ? after - before : 0);
          std::exit(after <= before + 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << options[0];
  }
}

}  // namespace

namespace {

// A line holding only a backslash continues a description line and a
// splits-file line like any other continuation, first line or not.
TEST(Description, LinesOfOnlyABackslashContinueDescriptionAndSplitsLines) {
  // One text opens with a line holding only a backslash, the other uses CRLF line endings, and
  // both hold a backslash-only line in the middle.
  for (const char *text : {"\\\ndescribe -labels a,b -ninputs 3 \\\n\\\n-noutputs 2\n",
                           "describe -labels a,b \\\r\n\\\r\n-ninputs 3 -noutputs 2\n"}) {
    Description d(text);
    EXPECT_EQ(d.df->ninputs, 3) << text;
    EXPECT_EQ(d.df->noutputs, 2) << text;
    EXPECT_EQ(strings(d.df->output_labels), (std::vector<std::string>{"2", "a", "b"})) << text;
  }
  char path[] = "/tmp/splits_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The same kinds of backslash-only lines in a splits file, at its start and between the options.
  const std::string splits =
      "\\\nsplits -nfolds 2 \\\n\\\n-nsplits 2 -cv_splits 0:49,50:99 \\\n\\\n"
      "-cv_train_mask 10,01 -cv_test_mask 01,10\n";
  ASSERT_EQ(write(fd, splits.data(), splits.size()), static_cast<ssize_t>(splits.size()));
  close(fd);
  CvArgs a;
  // 1 means the folds came from the file.
  EXPECT_EQ(a.fix(0, 1, path), 1);
  unlink(path);
  EXPECT_EQ(a.nfolds, 2);
  EXPECT_EQ(a.nsplits, 2);
  EXPECT_EQ(std::vector<int>(a.splits, a.splits + 5), (std::vector<int>{4, 0, 49, 50, 99}));
  EXPECT_STREQ(a.test[2], "10");
}

// Priors lists of a three-class run, one short and one over, in training
// and in testing: each is refused with its length. Uniform priors replace
// a short list and refuse a long one.
TEST(RunUtilities, PriorsListsOneShortOrOneOverAreRefused) {
  struct Case {
    bool train;  // the training list, else the test list
    int uniform;
    const char *list;
    const char *message;  // nullptr: accepted
  };
  const Case cases[] = {
      {true, 0, "1,1", "fix_priors: train_priors_list length is 2, should be 3"},
      {true, 0, "1,1,1,1", "fix_priors: train_priors_list length is 4, should be 3"},
      {false, 0, "1,1", "fix_priors: test_priors_list length is 2, should be 3"},
      {false, 0, "1,1,1,1", "fix_priors: test_priors_list length is 4, should be 3"},
      {true, 1, "1,1,1,1", "fix_priors: train_priors_list length is 4, should be 3"},
      {false, 1, "1,1,1,1", "fix_priors: test_priors_list length is 4, should be 3"},
      {true, 1, "1,1", nullptr},
      {false, 1, "1,1", nullptr},
      {true, 0, "1,2,1", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.train ? "train " : "test ") + c.list);
    float *list = nnargs_get_float_alloc_list(c.list);
    float *none = nullptr;
    // Only one of the two lists is set; the other slot points to a null list that is not checked.
    float **train = c.train ? &list : &none;
    float **test = c.train ? &none : &list;
    const auto fix = [&] {
      // The case's direction sets both the adjust flag and the train flag, and uniform priors go
      // only to the list under test.
      fix_priors(c.train, c.train ? c.uniform : 0, train, !c.train, c.train ? 0 : c.uniform, test,
                 c.train, 0, 3);
    };
    if (c.message != nullptr) {
      // The message is quoted for regex use, since EXPECT_EXIT matches its text as a regular
      // expression.
      EXPECT_EXIT(fix(), testing::ExitedWithCode(255), test_util::regex_quoted(c.message));
    } else {
      fix();
      // Uniform priors give 1/3 each; the list 1,2,1 normalises to 0.25, 0.5, 0.25.
      const std::vector<float> want =
          c.uniform ? std::vector<float>{3, 1.0f / 3, 1.0f / 3, 1.0f / 3}
                    : std::vector<float>{3, 0.25f, 0.5f, 0.25f};
      EXPECT_EQ(floats(list), want);
    }
    deallocate_vector(list);
  }
}

}  // namespace
