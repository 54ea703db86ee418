// The easy mistakes of a new user, each run through the program that meets
// it: a malformed option value, a word no option takes (on the command line
// or in a description), a description of fewer inputs than the data has,
// another program's model file, a description of other classes or inputs
// than the model, a data or description file with a fault at some line, an
// absolute file name, and axes that cannot be drawn. Each is
// refused (or, for extra values, warned about) with a message that names
// the option, the file or the line, and never gives a plausible wrong result.
//
// The data are the first four patterns of each class of the wine data (13
// inputs, 3 classes) and three of each class of the breast-cancer data (30
// inputs, 2 classes).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mistake_programs.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::read_file;
using program_run::Result;
using program_run::with;
using Strings = std::vector<std::string>;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "mistakes";

using namespace mistake_programs;

// Times text occurs in where.
size_t count_of(const std::string &where, const std::string &text) {
  size_t n = 0;
  for (size_t at = where.find(text); at != std::string::npos; at = where.find(text, at + 1)) n++;
  return n;
}

class Mistakes : public program_run::ProgramTest {
 protected:
  Mistakes()
      : ProgramTest(SPLITTER_PROGRAM, "splitter", fixtures, ACTUAL_DIR, program_run::unmasked) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    program_run::copy_files(fixtures, dir);
    // A tree of the wine data, a tree of the cancer data and the wine
    // data's cluster centres.
    for (const auto &[program, args] : std::vector<std::pair<Program, Strings>>{
             {splitter, with(wine, {"-train", "-fparam", "wine_tree.param"})},
             {splitter,
              {"-train", "-pathdata", "./", "-fdescribe", "cancer.desc", "-finput", "cancer.data",
               "-fparam", "cancer_tree.param"}},
             {vanguard, with(wine, {"-train", "-delta", "2000", "-fparam", "wine_vg.param"})}}) {
      const Result r = run_program(program, args);
      ASSERT_EQ(r.status, 0) << r.err;
    }
  }

  // Runs program in the scratch directory.
  Result run_program(const Program &program, const Strings &args) {
    const fs::path out = dir / "mistake.out", err = dir / "mistake.err";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "r", stdin) ||
          !std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
        _exit(127);
      std::vector<char *> argv{const_cast<char *>(program.name)};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.path, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  }

  // A mistake, the program that meets it and what the run must give.
  struct Case {
    const char *mistake;
    Program program;
    Strings args;
    int status;
    Strings said;      // texts the output (standard error, then standard output) must hold
    Strings not_said;  // and must not
  };

  // Runs each case: its status, and each text said exactly once or never.
  void expect_cases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.mistake);
      const Result r = run_program(c.program, c.args);
      const std::string said = r.err + r.out;
      EXPECT_EQ(r.status, c.status) << said;
      for (const std::string &text : c.said)
        EXPECT_EQ(count_of(said, text), 1u) << text << "\n" << said;
      for (const std::string &text : c.not_said) EXPECT_EQ(count_of(said, text), 0u) << said;
    }
  }

  const Strings wine = {"-pathdata", "./", "-fdescribe", "wine.desc", "-finput", "wine.data"};
};

TEST_F(Mistakes, EachIsRefusedNamingTheOptionFileOrLine) {
  const Strings wine_test = with(wine, {"-fparam", "wine_tree.param"});
  const Strings region = {"-region", "-no_graphics", "-npoints", "4", "-fparam", "wine_vg.param"};
  const std::string absolute = (dir / "wine_vg.param").string();
  // Faults inside model files: sizes the reader refuses, a word the block
  // reader refuses.
  write_changed("bad_tree.param", "wine_tree.param", "nclasses       3\nnpatterns",
                "nclasses       -3\nnpatterns");
  write_changed("odd_vg.param", "wine_vg.param", "clus_by_class  NO   ", "clus_by_class  MAYBE");
  // An error file with the outputs, for the rejection table, and a plot
  // file of the cluster centres.
  for (const auto &[program, args] : std::vector<std::pair<Program, Strings>>{
           {splitter, with(wine_test, {"-create", "-ferror", "wine.err", "-verror", "2"})},
           {centerregions, with(region, {"-fregion", "wine.plot"})}}) {
    const Result r = run_program(program, args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const Strings reject = {"-ferror", "wine.err", "-noutputs", "3", "-no_graphics"};
  expect_cases({
      // A value that is no number would turn the cross-validation into a
      // test of the stored tree.
      {"value not a number",
       splitter,
       with(wine_test, {"-cross_valid", "ten"}),
       255,
       {"nnargs: Argument -cross_valid has value (ten), which is not an integer"},
       {}},
      {"no octal number",
       splitter,
       with(wine_test, {"-cross_valid", "08"}),
       255,
       {"nnargs: Argument -cross_valid has value (08), which is not an integer"},
       {}},
      {"number with a tail",
       splitter,
       with(wine_test, {"-cross_valid", "10x"}),
       255,
       {"nnargs: Argument -cross_valid has value (10x), which is not an integer"},
       {}},
      // A value nothing takes would be dropped: the tree pruned to its
      // root, the features cut to the first.
      {"value after a flag",
       splitter,
       with(wine, {"-cross_valid", "3", "-verbose", "0", "-prune_tree", "3"}),
       255,
       {"splitter: \"3\" follows -prune_tree, which takes no value"},
       {"Err:"}},
      {"list split by a blank",
       splitter,
       with(wine, {"-cross_valid", "3", "-features", "2,", "3"}),
       255,
       {"splitter: \"3\" follows -features 2,: write a list without blanks, as 2,3"},
       {"Err:"}},
      {"list split by a blank in the description",
       splitter,
       {"-pathdata", "./", "-fdescribe", "spaced.desc", "-finput", "wine.data", "-cross_valid",
        "3"},
       255,
       {"./spaced.desc line 2: \"grignolino,\" follows -labels barolo,: write a list without "
        "blanks, as barolo,grignolino,barbera"},
       {"Err:"}},
      // NaN passes every range test: the table would be empty.
      {"not a number for the table's end",
       abstainview,
       with(reject, {"-table_end", "nan"}),
       255,
       {"nnargs: Argument -table_end has value (nan), which is not a number"},
       {"PATTERNS"}},
      {"not a number for the table's start",
       abstainview,
       with(reject, {"-table_begin", "nan"}),
       255,
       {"nnargs: Argument -table_begin has value (nan), which is not a number"},
       {"PATTERNS"}},
      // Held at the int's end, it would run as a number nobody typed.
      {"seed beyond the integers",
       spikegen,
       {"-seed", "99999999999", "-npatterns", "4"},
       255,
       {"nnargs: Argument -seed has value (99999999999), which is out of the integer range"},
       {}},
      {"folds beyond the integers",
       vanguard,
       with(wine, {"-cross_valid", "99999999999"}),
       255,
       {"nnargs: Argument -cross_valid has value (99999999999), which is out of the integer range"},
       {"2147483647"}},
      // Words that stay as they were: a negative number as a value, and the
      // file of a program that takes one.
      {"negative seed",
       spikegen,
       {"-seed", "-5", "-npatterns", "4"},
       0,
       {"0 0.684\n1 1.91\n0 0.961\n1 1.37\n"},
       {}},
      {"file named to the converter",
       plot2ps,
       {"wine.plot"},
       0,
       {"%!PS"},
       {}},
      {"no number of folds",
       splitter,
       with(wine_test, {"-cross_valid", "-3"}),
       255,
       {"splitter: -cross_valid -3 is no number of folds"},
       {"TEST:"}},
      {"one fold",
       splitter,
       with(wine_test, {"-cross_valid", "1"}),
       255,
       {"splitter: -cross_valid 1 is no number of folds"},
       {"TEST:"}},
      {"value left out before a flag",
       splitter,
       with(wine_test, {"-cross_valid", "-seed", "3"}),
       255,
       {"nnargs: flag \"cross_valid\" must have an argument\nthe word after it, -seed, is a flag "
        "itself"},
       {}},
      {"value left out at the end",
       splitter,
       with(wine_test, {"-cross_valid"}),
       255,
       {"nnargs: flag \"cross_valid\" must have an argument"},
       {}},
      // The description declares 12 of the 13 inputs: the run goes on, and
      // says so once.
      {"description of fewer inputs than the data",
       splitter,
       {"-pathdata", "./", "-fdescribe", "wine12.desc", "-finput", "wine.data", "-cross_valid",
        "3"},
       0,
       {"wine.data line 1: 14 values, the description declares 12 inputs and a class; the rest "
        "are ignored"},
       {}},
      {"tree plotted as cluster centres",
       centerregions,
       with(region, {"-fparam", "wine_tree.param"}),
       255,
       {"./wine_tree.param holds a decision tree, not cluster centres; centerregions plots "
        "cluster centres written by vanguard -train"},
       {}},
      {"no plot flag",
       centerregions,
       {"-no_graphics", "-fparam", "wine_vg.param"},
       255,
       {"no plot asked; give -region, -scatter or -internals"},
       {}},
      {"tree tested as cluster centres",
       vanguard,
       with(wine, {"-fparam", "wine_tree.param"}),
       255,
       {"./wine_tree.param holds a decision tree, not cluster centres; vanguard tests"},
       {}},
      {"cluster centres drawn as a Gaussian classifier",
       bellview,
       {"-fparam", "wine_vg.param", "-no_graphics"},
       255,
       {"wine_vg.param holds cluster centres, not a Gaussian classifier; bellview draws a "
        "Gaussian classifier"},
       {}},
      {"tree converted as a perceptron",
       layerexport,
       {"-model_file", "wine_tree.param"},
       255,
       {"wine_tree.param holds a decision tree, not a multi-layer perceptron"},
       {}},
      {"tree of other inputs",
       splitter,
       with(wine, {"-fparam", "cancer_tree.param"}),
       255,
       {"the model in ./cancer_tree.param was trained on 30 inputs, the description wine.desc "
        "declares 13"},
       {"inputs wanted, the data has only"}},
      {"description of fewer classes than the model",
       centerregions,
       with(region, {"-fdesc", "wine2.desc"}),
       255,
       {"the model in ./wine_vg.param was trained on 3 classes, the description wine2.desc "
        "declares 2"},
       {}},
      {"bad value in the data",
       splitter,
       {"-pathdata", "./", "-fdescribe", "wine.desc", "-finput", "badvalue.data", "-fparam",
        "wine_tree.param"},
       255,
       {"Token 2.6.7 was not a float\nin badvalue.data, line 3"},
       {}},
      {"class out of range",
       splitter,
       {"-train", "-pathdata", "./", "-fdescribe", "wine.desc", "-finput", "badclass.data"},
       255,
       {"class of pattern (3) is out of range (0,3)\nin badclass.data, line 6"},
       {}},
      {"flag typo in the description",
       splitter,
       {"-pathdata", "./", "-fdescribe", "typo.desc", "-finput", "wine.data"},
       1,
       {"nnargs: bad flag \"-ninput\"", "in ./typo.desc, line 2\n"},
       {"type describe"}},
      {"tree of impossible sizes",
       splitter,
       with(wine, {"-fparam", "bad_tree.param"}),
       255,
       {"splitter_read_model: bad tree sizes: linear 0, ninputs 13, nclasses -3, npatterns 12\n"
        "in ./bad_tree.param, line 23\n"},
       {}},
      {"unknown word in a model file",
       vanguard,
       with(wine, {"-fparam", "odd_vg.param"}),
       1,
       {"param_setscalar: Unknown flag value MAYBE for clus_by_class\nin ./odd_vg.param, line "
        "21\n"},
       {}},
      {"model file named from the root",
       centerregions,
       with(region, {"-fparam", absolute, "-fdesc", "wine.desc"}),
       0,
       {},
       {}},
      // 1e6 + 0.1 in single precision, and a step lost beside it.
      {"ticks that do not advance",
       centerregions,
       with(region, {"-xmin", "1000000", "-xmax", "1000000.1", "-xstep", "0.02"}),
       255,
       {"the x axis from 1e+06 to 1e+06 with step 0.02: in single precision a step that small "
        "is lost beside values that large"},
       {}},
      {"equal axis limits",
       centerregions,
       with(region, {"-ymin", "1e-30", "-ymax", "1e-30", "-ystep", "1e-31"}),
       255,
       {"xygraph: y axis from 1e-30 to 1e-30 with step 1e-31 cannot be drawn: the limits are "
        "equal"},
       {}},
  });
}

// Slips in the data, a list, a splits file, a label list or the priors that
// a run would take with exit status 0 and a changed result: each is refused
// with the file and line, or the option, and what to write instead.
TEST_F(Mistakes, SlipsThatWouldChangeTheResultAreRefused) {
  const Strings cv3 = with(wine, {"-cross_valid", "3"});
  const Strings wine_test = with(wine, {"-fparam", "wine_tree.param"});
  // Data values: words the C library reads as numbers that are none.
  for (const auto &[name, value] : std::vector<std::pair<std::string, std::string>>{
           {"nan.data", "nan"}, {"big.data", "1e400"}, {"minf.data", "-Infinity"}})
    write_changed(name, "wine.data", "1.78 2.14", value + " 2.14");
  write_changed("short.data", "wine.data", "3.4 1050\n", "3.4 \n");
  const auto data = [](const std::string &name) {
    return Strings{"-pathdata", "./", "-fdescribe", "wine.desc", "-finput", name};
  };
  // Splits files of the 12 wine patterns, in two splits of 6.
  const auto splits = [this](const std::string &name, const std::string &text) {
    program_run::write_file(dir / name, text);
    return with(wine, {"-cross_valid_from_file", "-fcross_valid", name, "-fparam",
                       "wine_tree.param"});
  };
  const std::string two_folds = "splits -cv_splits 0:5,6:11 -cv_train_mask 10,01 -cv_test_mask ";
  // Descriptions of the wine data.
  const auto described = [this](const std::string &name, const std::string &text) {
    program_run::write_file(dir / name, text);
    return Strings{"-pathdata", "./", "-fdescribe", name, "-finput", "wine.data",
                   "-cross_valid", "3"};
  };
  const std::string head = "describe -class -ninputs 13 -noutputs 3";
  const Strings priors = {"-adjust_train_priors", "-train_uniform_priors"};
  expect_cases({
      {"not a number in the data",
       vanguard,
       with(data("nan.data"), {"-fparam", "wine_vg.param"}),
       255,
       {"get_class_line: Error reading from file nan.data\nInput 1 (nan) is not a finite "
        "number within the float range\nin nan.data, line 2\n"},
       {"ave.sq.err"}},
      {"a number beyond the float range",
       vanguard,
       with(data("big.data"), {"-train", "-fparam", "big_vg.param"}),
       255,
       {"Input 1 (1e400) is not a finite number within the float range\nin big.data, line 2"},
       {"Finished"}},
      {"an infinity in cross-validated data",
       splitter,
       with(data("minf.data"), {"-cross_valid", "3"}),
       255,
       {"Input 1 (-Infinity) is not a finite number within the float range\nin minf.data, "
        "line 2"},
       {"Err:"}},
      {"a line cut short before a blank",
       splitter,
       with(data("short.data"), {"-fparam", "wine_tree.param"}),
       255,
       {"get_class_line: Error reading from file short.data\nOnly 12 elements in line, wanted "
        "13\nin short.data, line 2\n"},
       {"Token  was not a float"}},
      // List items that would run on inputs nobody named.
      {"an empty item between two",
       splitter,
       with(cv3, {"-features", "2,,3"}),
       255,
       {"nnargs: Argument -features has value (2,,3), whose item () is empty"},
       {"Err:"}},
      {"an empty first item",
       splitter,
       with(cv3, {"-features", ",2"}),
       255,
       {"nnargs: Argument -features has value (,2), whose item () is empty"},
       {"Err:"}},
      {"an item past the inputs after as many as the data has",
       splitter,
       with(cv3, {"-features", "0,1,2,3,4,5,6,7,8,9,10,11,12,13"}),
       255,
       {"entry in feature list out of range [0,13-1]: item 14 of -features is 13"},
       {"Err:"}},
      {"an item past the inputs after as many as asked for",
       splitter,
       with(cv3, {"-ninputs", "2", "-features", "0,1,13"}),
       255,
       {"entry in feature list out of range [0,13-1]: item 3 of -features is 13"},
       {"Err:"}},
      // Splits files that would test the stored tree, or fold the data
      // otherwise than written.
      {"an empty splits file",
       splitter,
       splits("empty.cv", ""),
       255,
       {"no folds in the splits file ./empty.cv: its first line gives -cv_train_mask and "
        "-cv_test_mask, one mask for each fold\nin ./empty.cv, line 1\n"},
       {"TEST:"}},
      {"a blank splits file",
       splitter,
       splits("blank.cv", "\n" + two_folds + "01,10\n"),
       255,
       {"no folds in the splits file ./blank.cv", "in ./blank.cv, line 1\n"},
       {"TEST:"}},
      {"a misspelt splits file",
       splitter,
       with(wine_test, {"-cross_valid_from_file", "-fcross_valid", "nosuch.cv"}),
       255,
       {"the splits file ./nosuch.cv of -fcross_valid is not found"},
       {"TEST:"}},
      {"a letter in a mask",
       splitter,
       splits("letter.cv", "splits -cv_splits 0:5,6:11 -cv_train_mask 1x,01 -cv_test_mask 01,10\n"),
       255,
       {"cross_valid_check_args: train_mask[1] 1x holds 'x': a mask holds one 0 or 1 for each "
        "split\nin ./letter.cv, line 1\n"},
       {"Overall"}},
      {"a digit other than 0 and 1 in a mask",
       splitter,
       splits("digit.cv", two_folds + "01,12\n"),
       255,
       {"cross_valid_check_args: test_mask[2] 12 holds '2'"},
       {"Overall"}},
      {"a split both trained and tested on",
       splitter,
       splits("both.cv", "splits -cv_splits 0:5,6:11 -cv_train_mask 11,01 -cv_test_mask 01,10\n"),
       255,
       {"cross_valid_check_args: split 1 is in both train_mask[1] 11 and test_mask[1] 01: a fold "
        "tests on patterns it did not train on\nin ./both.cv, line 1\n"},
       {"Overall"}},
      {"overlapping ranges",
       splitter,
       splits("overlap.cv",
              "splits -cv_splits 6:11,0:2,3:6 -cv_train_mask 110,011 -cv_test_mask 001,100\n"),
       255,
       {"cross_valid_check_args: cv_splits ranges 3:6 and 6:11 overlap: each pattern belongs to "
        "one split\nin ./overlap.cv, line 1\n"},
       {"Overall"}},
      {"a range past the data",
       splitter,
       splits("past.cv", "splits -cv_splits 0:5,6:99 -cv_train_mask 10,01 -cv_test_mask 01,10\n"),
       255,
       {"cv_splits range 6:99 of split 1 reaches past the data's last pattern, 11 (patterns "
        "count from 0)\nin ./past.cv, line 1\n"},
       {"Overall"}},
      // Carriage returns end the line, as in the data files.
      {"a splits file with CR-LF line ends",
       splitter,
       splits("crlf.cv", two_folds + "01,10\r\n"),
       0,
       {"Overall       12"},
       {"mask length"}},
      {"a description with CR-LF line ends",
       splitter,
       described("crlf.desc", head + " -labels barolo,grignolino,barbera\r\n"),
       0,
       {},
       {"\r"}},
      // Priors sampling of no patterns trains on nothing.
      {"priors sampling without a count in a cross-validation",
       splitter,
       with(cv3, priors),
       255,
       {"splitter: -adjust_train_priors draws -priors_npatterns patterns for each training "
        "epoch, and -priors_npatterns is 0: give it, as -priors_npatterns 12 for as many as the "
        "data holds"},
       {"Err:", "There are 0 patterns"}},
      {"priors sampling without a count in a training",
       vanguard,
       with(with(wine, {"-train", "-cluster_by_class", "-fparam", "priors_vg.param"}), priors),
       255,
       {"vanguard: -adjust_train_priors draws -priors_npatterns patterns"},
       {"Finished"}},
      // Label lists of other counts than the classes or inputs.
      {"a name cut at a dash",
       splitter,
       described("dash.desc", head + " -labels barolo,grigno-lino,barbera\n"),
       255,
       {"-labels in dash.desc gives 4 names (barolo, grigno, lino, barbera) for -noutputs 3: give "
        "one name for each, a name ending at each ',', ':' and '-'\nin ./dash.desc, line 1\n"},
       {"Err:"}},
      {"fewer names than classes",
       splitter,
       described("two.desc", head + " -labels a,b\n"),
       255,
       {"-labels in two.desc gives 2 names (a, b) for -noutputs 3"},
       {"Err:"}},
      {"more input names than inputs",
       splitter,
       described("inputs.desc", head + " -input_labels a,b,c,d,e,f,g,h,i,j,k,l,m,n\n"),
       255,
       {"-input_labels in inputs.desc gives 14 names (a, b, c, d, e, f, g, h, i, j, k, l, m, n) "
        "for -ninputs 13"},
       {"Err:"}},
      {"a quoted name with a blank",
       splitter,
       described("quoted.desc", head + " -labels \"iris setosa\",versicolor,virginica\n"),
       255,
       {"./quoted.desc line 1: \"versicolor,virginica\" follows -labels \"iris setosa\": a list "
        "is one word of items joined by commas, and quotes do not let an item hold a blank"},
       {"write a list without blanks"}},
      // Descriptions whose slips gave messages of no line.
      {"a blank first line of a description",
       splitter,
       described("blank.desc", "\n" + head + "\n"),
       255,
       {"no options on the first line of blank.desc: a description is one line of options, read "
        "from the file's first line\nin ./blank.desc, line 1\n"},
       {"noutputs"}},
      {"a help word in a description",
       splitter,
       described("help.desc", head + " --\n"),
       255,
       {"nnargs: \"--\" is no option; a file holds only options and their values\nin "
        "./help.desc, line 1\n"},
       {"Arguments are:"}},
      {"a NUL byte in a description",
       splitter,
       described("nul.desc", "describe -class -noutputs 3 -ninputs 13" + std::string(1, '\0') +
                                 "junk\n"),
       255,
       {"nnargs_from_file: a NUL byte on a line of ./nul.desc\nin ./nul.desc, line 1\n"},
       {"Err:"}},
      // A model file name that the join to its path would make empty.
      {"a model file name too long for a path",
       splitter,
       with(wine, {"-train", "-fparam", std::string(131000, 'a')}),
       255,
       {"splitter: -fparam joined to -pathexp is a file name of 131002 characters, more than the "
        "255 a file name may have here: ./aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..."},
       {"GROWING", "Can't open file  "}},
  });
}

// The extra values do not change what the run computes: the 12-input
// cross-validation of the wine lines, with their 13th value or without it,
// prints the same report.
TEST_F(Mistakes, ExtraValuesAreIgnored) {
  fs::create_directory(dir / "cut");
  fs::copy_file(dir / "wine12.desc", dir / "cut" / "wine12.desc");
  const std::string text = read_file(dir / "wine.data");
  std::string cut;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = text.substr(start, end - start);
    cut += line.substr(0, line.find_last_of(' ')) + "\n";
  }
  program_run::write_file(dir / "cut" / "wine.data", cut);
  const Strings args = {"-fdescribe", "wine12.desc", "-finput", "wine.data", "-cross_valid", "3"};
  const Result full = run_program(splitter, with({"-pathdata", "./"}, args));
  const Result short_lines = run_program(splitter, with({"-pathdata", "cut/"}, args));
  ASSERT_EQ(full.status, 0);
  ASSERT_EQ(short_lines.status, 0);
  EXPECT_EQ(short_lines.err, "");
  EXPECT_NE(full.err, "");
  // Everything after the last "Reading" line.
  const auto report = [](const std::string &out) {
    return program_run::mask_dates_and_times(out.substr(out.find('\n', out.rfind("Reading"))));
  };
  EXPECT_EQ(report(full.out), report(short_lines.out));
}

}  // namespace
