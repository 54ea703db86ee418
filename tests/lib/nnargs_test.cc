// Option tables: parsing, lists, help table, flags text and description lines.
#include "nnargs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "test_util.h"

namespace {

using test_util::reset_warnings;

using ::testing::ExitedWithCode;

// A mutable argv built from words; nnargs rewrites it in place.
class Argv {
 public:
  // Each word is copied into storage_, which is filled once and never grows, so the char pointers
  // taken from it stay valid; the parser may write into those buffers and reorder ptrs_ as it
  // likes.
  Argv(std::initializer_list<const char *> words) : storage_(words.begin(), words.end()) {
    for (std::string &w : storage_) ptrs_.push_back(w.data());
  }
  int argc() const { return static_cast<int>(ptrs_.size()); }
  char **argv() { return ptrs_.data(); }
  // Reads ptrs_ in its current order, so after a parse first(kept) gives the words the parser left
  // at the front of argv.
  std::vector<std::string> first(int n) const {
    return std::vector<std::string>(ptrs_.begin(), ptrs_.begin() + n);
  }

 private:
  std::vector<std::string> storage_;
  std::vector<char *> ptrs_;
};

// Turns what a table printer writes to its stream into a string, through test_util::printed.
std::string stream_text(void (*print)(const ARG *, int, FILE *), const ARG *tab, int n) {
  return test_util::printed([&](FILE *fp) { print(tab, n, fp); });
}

std::string data_file(const char *name) {
  // The data files are in the nnargs folder under the TESSALY_TEST_DATA directory.
  return std::string(TESSALY_TEST_DATA) + "/nnargs/" + name;
}

// The parser's allocated lists belong to the program; tests give them back.
void free_alloc_lists(ARG *tab, int n) {
  for (int i = 0; i < n; ++i) {
    // Each entry's variable is taken as the address of a list pointer, but *plist is read only
    // after the type test, so the variable of an entry of any other type is never dereferenced.
    void **plist = static_cast<void **>(tab[i].variable);
    // Only codes from ARG_INT_ALLOC_LIST to ARG_DOUBLE_ALLOC_LIST are handled, and a list that was
    // never made is skipped; any other code in that span reaches the default branch as a string
    // list.
    if (tab[i].type < ARG_INT_ALLOC_LIST || tab[i].type > ARG_DOUBLE_ALLOC_LIST || *plist == nullptr)
      continue;
    switch (tab[i].type) {
      case ARG_INT_ALLOC_LIST:
        deallocate_ivector(static_cast<int *>(*plist));
        break;
      case ARG_FLOAT_ALLOC_LIST:
        deallocate_vector(static_cast<float *>(*plist));
        break;
      case ARG_DOUBLE_ALLOC_LIST:
        deallocate_dvector(static_cast<double *>(*plist));
        break;
      default: {
        char **list = static_cast<char **>(*plist);
        // A string list holds its count as text in item 0 and that many items after it, so count +
        // 1 strings are freed.
        deallocate_string_vector(list, std::atoi(list[0]) + 1);
      }
    }
    *plist = nullptr;
  }
}

// ---------------------------------------------------------------- parsing

struct Options {
  // These defaults are also the expected value of each field a case does not set, since
  // ParseCase.expect is an Options too.
  int n = -1;
  float xmin = 0.5f;
  int verbose = 0;
  const char *name = "def";
  double weight = 0;
  int letter = 'z';
};

// Each entry gives a name, a type, a variable, a help text and two limits; equal limits, as here,
// mean no range test. Built from the caller's Options, so each parse writes into fresh variables.
std::vector<ARG> option_table(Options &o) {
  return {
      {"n", ARG_INT, &o.n, "count", 0, 0},
      {"xmin", ARG_FLOAT, &o.xmin, "lowest x", 0, 0},
      {"verbose", ARG_FLAG, &o.verbose, "talk", 0, 0},
      {"name", ARG_STRING, &o.name, "a name", 0, 0},
      {"weight", ARG_DOUBLE, &o.weight, "a weight", 0, 0},
      {"letter", ARG_CHAR, &o.letter, "a letter", 0, 0},
  };
}

struct ParseCase {
  std::initializer_list<const char *> words;
  // The words expected at the front of argv after the parse, in order.
  std::vector<std::string> kept;
  Options expect;
};

TEST(NnargsParse, StoresValuesAndKeepsOtherWordsInOrder) {
  // Integer values take C prefixes: 0x10 is 16, 010 is 8 and -0x1F is -31.
  const ParseCase cases[] = {
      // A value word may begin with '-'.
      {{"prog", "-xmin", "-3"}, {"prog"}, {.xmin = -3}},
      // -5 is an ordinary word; the words around flags keep their order.
      {{"prog", "-5", "in.dat", "-n", "7", "out"}, {"prog", "-5", "in.dat", "out"}, {.n = 7}},
      {{"prog", "-n", "0x10"}, {"prog"}, {.n = 16}},
      {{"prog", "-n", "010"}, {"prog"}, {.n = 8}},
      {{"prog", "-n", "-12"}, {"prog"}, {.n = -12}},
      {{"prog", "-n", "-0x1F"}, {"prog"}, {.n = -31}},
      {{"prog", "-n", "0"}, {"prog"}, {.n = 0}},
      // The ends of the int range are in it.
      {{"prog", "-n", "0x7fffffff"}, {"prog"}, {.n = INT_MAX}},
      {{"prog", "-n", "-2147483648"}, {"prog"}, {.n = INT_MIN}},
      // Leading blanks and trailing white space (a CR-LF file's CR) are no
      // part of the number.
      {{"prog", "-n", " \t12"}, {"prog"}, {.n = 12}},
      {{"prog", "-n", "7\r"}, {"prog"}, {.n = 7}},
      {{"prog", "-xmin", "1e-3"}, {"prog"}, {.xmin = 1e-3f}},
      {{"prog", "-xmin", ".5"}, {"prog"}, {.xmin = 0.5f}},
      // A value that is a negative number is no flag, even where the next
      // word names one.
      {{"prog", "-n", "-5", "-verbose"}, {"prog"}, {.n = -5, .verbose = 1}},
      {{"prog", "-verbose", "a"}, {"prog", "a"}, {.verbose = 1}},
      {{"prog", "-name", "first", "-name", "second"}, {"prog"}, {.name = "second"}},
      {{"prog", "-weight", "2.5e-3"}, {"prog"}, {.weight = 2.5e-3}},
      {{"prog", "-letter", "yes"}, {"prog"}, {.letter = 'y'}},
  };
  for (const ParseCase &c : cases) {
    Argv args(c.words);
    // The trace names the last word of the case, which is the word that sets it apart.
    SCOPED_TRACE(args.first(args.argc()).back());
    Options got;
    std::vector<ARG> tab = option_table(got);
    // nnargs returns how many words it kept; they sit at the front of argv in their original
    // order, the program name first.
    const int kept = nnargs(args.argc(), args.argv(), tab.data(), static_cast<int>(tab.size()));
    EXPECT_EQ(args.first(kept), c.kept);
    EXPECT_EQ(got.n, c.expect.n);
    // Float and double values are compared exactly: each word must read to the same value as the
    // literal in its case.
    EXPECT_EQ(got.xmin, c.expect.xmin);
    EXPECT_EQ(got.verbose, c.expect.verbose);
    EXPECT_STREQ(got.name, c.expect.name);
    EXPECT_EQ(got.weight, c.expect.weight);
    EXPECT_EQ(got.letter, c.expect.letter);
  }
}

TEST(NnargsParse, StringValuePointsIntoArgv) {
  Argv args({"prog", "-name", "x.dat"});
  char *word = args.argv()[2];
  Options o;
  std::vector<ARG> tab = option_table(o);
  nnargs(args.argc(), args.argv(), tab.data(), static_cast<int>(tab.size()));
  // The pointer itself is stored, not a copy of the text, so a string value lives only as long as
  // argv does.
  EXPECT_EQ(o.name, word);
}

// A value the parser cannot read whole would silently change the run (a
// cross-validation turned into a test of a stored model, say): the run stops
// and the message names the option and the word.
TEST(NnargsParseDeathTest, ValueThatIsNoNumberIsFatalNamingOptionAndValue) {
  struct BadCase {
    std::initializer_list<const char *> words;
    const char *message;
  };
  // Messages are regular expressions, so parentheses and '+' are escaped; the loop adds the
  // newline, so each message must end its line.
  const BadCase cases[] = {
      {{"prog", "-n", "ten"}, "nnargs: Argument -n has value \\(ten\\), which is not an integer"},
      // A leading 0 starts octal digits: 8 is none.
      {{"prog", "-n", "08"}, "nnargs: Argument -n has value \\(08\\), which is not an integer"},
      {{"prog", "-n", "10x"}, "nnargs: Argument -n has value \\(10x\\), which is not an integer"},
      {{"prog", "-n", "+3"}, "nnargs: Argument -n has value \\(\\+3\\), which is not an integer"},
      {{"prog", "-n", "1.5"}, "nnargs: Argument -n has value \\(1.5\\), which is not an integer"},
      {{"prog", "-n", "0x"}, "nnargs: Argument -n has value \\(0x\\), which is not an integer"},
      {{"prog", "-n", ""}, "nnargs: Argument -n has value \\(\\), which is not an integer"},
      {{"prog", "-xmin", "abc"},
       "nnargs: Argument -xmin has value \\(abc\\), which is not a number"},
      {{"prog", "-weight", "2.5e"},
       "nnargs: Argument -weight has value \\(2.5e\\), which is not a number"},
      // NaN would pass every range test; what strtod reads as infinite, or
      // what a float cannot hold, is no value either.
      {{"prog", "-xmin", "nan"}, "nnargs: Argument -xmin has value \\(nan\\), which is not a number"},
      {{"prog", "-weight", "-Infinity"},
       "nnargs: Argument -weight has value \\(-Infinity\\), which is not a number"},
      {{"prog", "-weight", "1e309"},
       "nnargs: Argument -weight has value \\(1e309\\), which is not a number"},
      {{"prog", "-xmin", "1e39"}, "nnargs: Argument -xmin has value \\(1e39\\), which is not a number"},
      // Beyond the int range, not held at its end.
      {{"prog", "-n", "99999999999"},
       "nnargs: Argument -n has value \\(99999999999\\), which is out of the integer range"},
      {{"prog", "-n", "-0x80000001"},
       "nnargs: Argument -n has value \\(-0x80000001\\), which is out of the integer range"},
  };
  for (const BadCase &c : cases) {
    Argv args(c.words);
    SCOPED_TRACE(args.first(args.argc()).back());
    Options o;
    std::vector<ARG> tab = option_table(o);
    EXPECT_EXIT(nnargs(args.argc(), args.argv(), tab.data(), static_cast<int>(tab.size())),
                ExitedWithCode(255), std::string(c.message) + "\n");
  }
}

TEST(NnargsParseDeathTest, NumberListItemThatIsNoNumberIsFatal) {
  // The fixed list takes its capacity in the fifth field, through nnargs_capacity; the two
  // allocated lists start null.
  int fixed[8] = {};
  int *ints = nullptr;
  float *floats = nullptr;
  ARG tab[] = {{"fixed", ARG_INT_LIST, fixed, "", nnargs_capacity(fixed), 0},
               {"ints", ARG_INT_ALLOC_LIST, &ints, "", 0, 0},
               {"floats", ARG_FLOAT_ALLOC_LIST, &floats, "", 0, 0}};
  struct BadCase {
    std::initializer_list<const char *> words;
    const char *message;
  };
  const BadCase cases[] = {
      {{"prog", "-fixed", "2,x"},
       "nnargs: Argument -fixed has value \\(2,x\\), whose item \\(x\\) is not an integer"},
      // List items are decimal: 0x10 would be read as 0.
      {{"prog", "-ints", "1:0x10"},
       "nnargs: Argument -ints has value \\(1:0x10\\), whose item \\(0x10\\) is not an integer"},
      {{"prog", "-floats", "0.3,0.7y"},
       "nnargs: Argument -floats has value \\(0.3,0.7y\\), whose item \\(0.7y\\) is not a number"},
      {{"prog", "-floats", "0.5:nan"},
       "nnargs: Argument -floats has value \\(0.5:nan\\), whose item \\(nan\\) is not a number"},
      {{"prog", "-ints", "1,2147483648"},
       "nnargs: Argument -ints has value \\(1,2147483648\\), whose item \\(2147483648\\) is out "
       "of the integer range"},
  };
  for (const BadCase &c : cases) {
    Argv args(c.words);
    SCOPED_TRACE(args.first(args.argc()).back());
    // EXPECT_EXIT runs the parse in a child process, so no list it makes reaches this one; these
    // messages may match anywhere in the output, with no newline added.
    EXPECT_EXIT(nnargs(args.argc(), args.argv(), tab, 3), ExitedWithCode(255), c.message);
  }
}

TEST(NnargsParseDeathTest, FlagWithoutItsValueIsFatal) {
  Options o;
  std::vector<ARG> tab = option_table(o);
  const int size = static_cast<int>(tab.size());
  // The last word of the line.
  Argv last({"prog", "file", "-n"});
  // When the flag is the last word, its message is followed by an empty line and no second line
  // names a word.
  EXPECT_EXIT(nnargs(last.argc(), last.argv(), tab.data(), size), ExitedWithCode(255),
              "nnargs: flag \"n\" must have an argument\n\n");
  // Followed by another flag of the table, whatever its type.
  Argv flag({"prog", "-n", "-verbose", "3"});
  // -verbose names a table entry, so it is not taken as the value of -n, although a negative
  // number such as -5 would be.
  EXPECT_EXIT(nnargs(flag.argc(), flag.argv(), tab.data(), size), ExitedWithCode(255),
              "nnargs: flag \"n\" must have an argument\n"
              "the word after it, -verbose, is a flag itself\n");
  // A string option is treated the same way: -xmin is refused as a value because it names a flag,
  // not because of its form.
  Argv value({"prog", "-name", "-xmin", "2"});
  EXPECT_EXIT(nnargs(value.argc(), value.argv(), tab.data(), size), ExitedWithCode(255),
              "nnargs: flag \"name\" must have an argument\n"
              "the word after it, -xmin, is a flag itself\n");
}

// A program that takes no words of its own: a word that no option takes
// would be dropped without a word, so the run stops naming it and the option
// before it, once every value of the line has been read and checked.
TEST(NnargsOptionsOnlyDeathTest, WordNoOptionTakesIsFatalNamingTheOptionBefore) {
  int n = 0, verbose = 0;
  int *features = nullptr;
  char **labels = nullptr;
  char *masks[8] = {};
  // Five entries, one of each kind that has its own follow-up message: a flag, an int, an
  // allocated int list, an allocated string list and a fixed string list.
  ARG tab[] = {{"n", ARG_INT, &n, "", 0, 0},
               {"verbose", ARG_FLAG, &verbose, "", 0, 0},
               {"features", ARG_INT_ALLOC_LIST, &features, "", 0, 0},
               {"labels", ARG_STRING_ALLOC_LIST, &labels, "", 0, 0},
               {"masks", ARG_STRING_LIST, masks, "", nnargs_capacity(masks), 0}};
  struct Case {
    std::initializer_list<const char *> words;
    int status;
    const char *message;
  };
  // Status 1 marks help and bad flags, 255 every other refusal. A joined list gets a comma between
  // two words only where neither side already has a separator: 2, and 3 give 2,3; 2, 3 and :4 give
  // 2,3:4; a-, b and c give a-b,c, since '-' splits string lists.
  const Case cases[] = {
      {{"prog", "-n", "2", "-verbose", "3"}, 255,
       "-\nprog: \"3\" follows -verbose, which takes no value\n"},
      {{"prog", "-verbose", "-5"}, 255, "-\nprog: \"-5\" follows -verbose, which takes no value\n"},
      {{"prog", "-n", "2", "3"}, 255, "-\nprog: \"3\" follows -n 2, which takes one value\n"},
      // A list cut by blanks is shown whole, up to the next option.
      {{"prog", "-features", "2,", "3", "-n", "1"}, 255,
       "-\nprog: \"3\" follows -features 2,: write a list without blanks, as 2,3\n"},
      {{"prog", "-features", "2", "3", ":4"}, 255,
       "-\nprog: \"3\" follows -features 2: write a list without blanks, as 2,3:4\n"},
      {{"prog", "-labels", "a-", "b", "c"}, 255,
       "-\nprog: \"b\" follows -labels a-: write a list without blanks, as a-b,c\n"},
      // The fixed string list cuts its word; the message shows it as typed.
      {{"prog", "-masks", "10,", "01"}, 255,
       "-\nprog: \"01\" follows -masks 10,: write a list without blanks, as 10,01\n"},
      {{"prog", "in.dat", "-n", "2"}, 255,
       "-\nprog: \"in.dat\" follows no option; only options and their values are read\n"},
      // Only the first such word is named.
      {{"prog", "-verbose", "a", "-n", "1", "b"}, 255,
       "-\nprog: \"a\" follows -verbose, which takes no value\n[^\"]*$"},
      // What nnargs refuses comes first, whatever stands before it.
      {{"prog", "3", "-n", "x"}, 255, "-\nnnargs: Argument -n has value \\(x\\), which is not an integer\n"},
      {{"prog", "3", "-bogus"}, 1, "^nnargs: bad flag \"-bogus\""},
      {{"prog", "3", "-help"}, 1, "^Arguments are:\n"},
  };
  // The message stands alone on its line of the error block.
  for (const Case &c : cases) {
    Argv args(c.words);
    SCOPED_TRACE(testing::PrintToString(args.first(args.argc())));
    // The table size 5 is written out here and must match tab.
    EXPECT_EXIT(nnargs_options_only(args.argc(), args.argv(), tab, 5), ExitedWithCode(c.status),
                c.message);
  }
}

TEST(NnargsOptionsOnly, NegativeNumbersAreValues) {
  Options o;
  std::vector<ARG> tab = option_table(o);
  // Both negative numbers are taken as values, and -verbose at the end needs none.
  Argv args({"prog", "-n", "-5", "-xmin", "-0.5", "-verbose"});
  nnargs_options_only(args.argc(), args.argv(), tab.data(), static_cast<int>(tab.size()));
  EXPECT_EQ(o.n, -5);
  EXPECT_EQ(o.xmin, -0.5f);
  EXPECT_EQ(o.verbose, 1);
}

// The partial parse takes its own option out of argv; the full parse still
// names it as the one the word follows.
TEST(NnargsOptionsOnlyDeathTest, WordAfterAnOptionOfThePartialParseNamesThatOption) {
  int use_gauss = 0, bins = 0;
  // The plug-in's own table, which nnargs_part parses first.
  ARG plug[] = {{"use_gauss", ARG_FLAG, &use_gauss, "", 0, 0},
                {"bins", ARG_INT, &bins, "", 0, 0}};
  Options o;
  std::vector<ARG> tab = option_table(o);
  const struct {
    std::initializer_list<const char *> words;
    const char *message;
  } cases[] = {
      {{"prog", "-n", "4", "-use_gauss", "3"}, "-\nprog: \"3\" follows -use_gauss, which takes no value\n"},
      {{"prog", "-bins", "4", "5", "-n", "1"}, "-\nprog: \"5\" follows -bins 4, which takes one value\n"},
      // A value of the full parse's flags is no word the partial parse kept
      // after its own.
      {{"prog", "-use_gauss", "-n", "4", "6"}, "-\nprog: \"6\" follows -n 4, which takes one value\n"},
  };
  for (const auto &c : cases) {
    Argv args(c.words);
    SCOPED_TRACE(testing::PrintToString(args.first(args.argc())));
    // Both calls run in one child, in the order a program makes them: the partial parse first,
    // then the full parse on the count of words it kept.
    EXPECT_EXIT(
        {
          const int kept = nnargs_part(args.argc(), args.argv(), plug, 2);
          nnargs_options_only(kept, args.argv(), tab.data(), static_cast<int>(tab.size()));
        },
        ExitedWithCode(255), c.message);
  }
}

TEST(NnargsParse, FirstOfTwoNamesakesWins) {
  int a = 0, b = 0;
  // Both entries are named n: the first takes the value and the second keeps its 0.
  ARG tab[] = {{"n", ARG_INT, &a, "first", 0, 0}, {"n", ARG_INT, &b, "second", 0, 0}};
  Argv args({"prog", "-n", "4"});
  nnargs(args.argc(), args.argv(), tab, 2);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 0);
}

TEST(NnargsParse, LimitsAcceptValuesOnTheBoundsAndEqualLimitsMeanNoTest) {
  int n = 0;
  float f = 0;
  float free_f = 0;
  double d = 0;
  // Bounds are inclusive: each value given below sits on a bound, and the free entry's limits of 5
  // and 5 are equal, so 1e6 passes.
  ARG tab[] = {{"n", ARG_INT, &n, "", 0, 10},
               {"f", ARG_FLOAT, &f, "", 0, 0.1},
               {"free", ARG_FLOAT, &free_f, "", 5, 5},
               {"d", ARG_DOUBLE, &d, "", -1, 1}};
  Argv args({"prog", "-n", "10", "-f", "0.1", "-free", "1e6", "-d", "-1"});
  nnargs(args.argc(), args.argv(), tab, 4);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(f, 0.1f);
  EXPECT_EQ(free_f, 1e6f);
  EXPECT_EQ(d, -1.0);
  // The upper bounds, a fraction that float cannot hold exactly among them.
  double fraction = 0;
  ARG upper_tab[] = {{"d", ARG_DOUBLE, &d, "", -1, 1}, {"u", ARG_DOUBLE, &fraction, "", 0, 0.7}};
  Argv upper({"prog", "-d", "1", "-u", "0.7"});
  nnargs(upper.argc(), upper.argv(), upper_tab, 2);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(fraction, 0.7);
}

TEST(NnargsParseDeathTest, ValueOutsideRangeIsFatal) {
  int n = 0;
  float table_end = 0;
  double d = 0;
  ARG tab[] = {{"n", ARG_INT, &n, "", 0, 10},
               {"table_end", ARG_FLOAT, &table_end, "", 0, 100},
               {"d", ARG_DOUBLE, &d, "", -1, 1}};
  Argv a1({"prog", "-n", "12"});
  // Integer values and limits are shown as given, floating ones in six-decimal form, both the
  // value and the two limits.
  EXPECT_EXIT(nnargs(a1.argc(), a1.argv(), tab, 3), ExitedWithCode(255),
              "nnargs: Argument -n has value \\(12\\) out of allowed range: 0 to 10\n");
  Argv a2({"prog", "-table_end", "150"});
  EXPECT_EXIT(nnargs(a2.argc(), a2.argv(), tab, 3), ExitedWithCode(255),
              "nnargs: Argument -table_end has value \\(150.000000\\) out of allowed range: "
              "0.000000 to 100.000000\n");
  Argv a3({"prog", "-d", "-1.5"});
  EXPECT_EXIT(nnargs(a3.argc(), a3.argv(), tab, 3), ExitedWithCode(255),
              "nnargs: Argument -d has value \\(-1.500000\\) out of allowed range: "
              "-1.000000 to 1.000000\n");
}

TEST(NnargsParseDeathTest, HelpAndBadFlagPrintTheTableAndExitOne) {
  int n = 3;
  ARG tab[] = {{"n", ARG_INT, &n, "count", 0, 0}};
  // The single table line: the flag padded to 12 columns and its type to 14, the help text in a
  // fixed-width field, then '= ' and the current value.
  const std::string line = "-n          <int>         count                               = 3    \n";
  Argv help({"prog", "-help"});
  EXPECT_EXIT(nnargs(help.argc(), help.argv(), tab, 1), ExitedWithCode(1),
              "^Arguments are:\n" + line + "$");
  // -- prints the same table as -help and exits 1, even after an ordinary word.
  Argv dashes({"prog", "in", "--", "-n", "4"});
  EXPECT_EXIT(nnargs(dashes.argc(), dashes.argv(), tab, 1), ExitedWithCode(1),
              "^Arguments are:\n" + line + "$");
  // An unknown flag prints the allowed ones, then a line that tells how to list them all with --,
  // naming the program from argv[0].
  Argv bad({"prog", "-x", "1", "-n", "4"});
  EXPECT_EXIT(nnargs(bad.argc(), bad.argv(), tab, 1), ExitedWithCode(1),
              "^nnargs: bad flag \"-x\".\nAllowable flags are:\n" + line +
                  "type prog -- to see all flags\n$");
}

TEST(NnargsParseDeathTest, TypeCodeAbove13IsFatalWhenStoring) {
  int n = 0;
  // 14 lies past the type codes. Only storing a value into such an entry fails, and the help table
  // test below shows it printed with no line.
  ARG tab[] = {{"n", 14, &n, "", 0, 0}};
  Argv args({"prog", "-n", "1"});
  EXPECT_EXIT(nnargs(args.argc(), args.argv(), tab, 1), ExitedWithCode(255),
              "nnargs: Bad Argument Type in Table: 14\n");
}

TEST(NnargsParse, PartialParseLeavesUnknownFlagsToTheFullParse) {
  int bins = 0;
  ARG plug[] = {{"bins", ARG_INT, &bins, "bins per axis", 0, 0}};
  Options o;
  std::vector<ARG> tab = option_table(o);
  // -q is unknown to both tables; the partial parse passes it on, with its value and the other
  // words, in their order.
  Argv args({"prog", "-bins", "4", "-xmin", "-3", "-q", "7", "file"});
  int kept = nnargs_part(args.argc(), args.argv(), plug, 1);
  EXPECT_EQ(args.first(kept),
            (std::vector<std::string>{"prog", "-xmin", "-3", "-q", "7", "file"}));
  EXPECT_EQ(bins, 4);
  // The full parse meets the plug-in's unknowns; drop -q so it can finish.
  Argv rest({"prog", "-xmin", "-3", "file"});
  // -xmin -3 is stored, and only prog and file remain.
  kept = nnargs(rest.argc(), rest.argv(), tab.data(), static_cast<int>(tab.size()));
  EXPECT_EQ(o.xmin, -3.0f);
  EXPECT_EQ(rest.first(kept), (std::vector<std::string>{"prog", "file"}));
}

TEST(NnargsParse, PartialParseStopsAtHelpForTheFullParseToPrint) {
  int bins = 0;
  int *features = nullptr;
  ARG plug[] = {{"bins", ARG_INT, &bins, "", 0, 0},
                {"features", ARG_INT_ALLOC_LIST, &features, "", 0, 0}};
  // The partial parse stops at -help. The words past it are left out of the kept count, the second
  // -bins 9 is never stored, and the allocated list stays null instead of becoming an empty list.
  Argv args({"prog", "-bins", "4", "-help", "x", "-bins", "9"});
  testing::internal::CaptureStderr();
  const int kept = nnargs_part(args.argc(), args.argv(), plug, 2);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(args.first(kept), (std::vector<std::string>{"prog", "-help"}));
  EXPECT_EQ(bins, 4);
  EXPECT_EQ(features, nullptr);
  // Its own table goes out first; "--" stops the same way.
  EXPECT_EQ(printed,
            "Arguments are:\n"
            "-bins       <int>                                             = 4    \n"
            "-features   <int_list>                                        = <empty>\n");
  Argv dashes({"prog", "--", "-bins", "9"});
  testing::internal::CaptureStderr();
  // With -- the kept count is 2 as well: prog and the --.
  EXPECT_EQ(nnargs_part(dashes.argc(), dashes.argv(), plug, 2), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Arguments are:\n", 0), 0u);
  EXPECT_EQ(bins, 4);
}

// ---------------------------------------------------------------- integers

TEST(NnargsStoi, ReadsSignAndBase) {
  const struct {
    const char *word;
    int value;
  } cases[] = {
      {"42", 42},       {"010", 8},       {"08", 0},         {"0x1F", 31},
      {"0XfF", 255},    {" \t\n-12", -12}, {"+5", 0},         {"abc", 0},
      {"12abc", 12},    {"-0x10", -16},   {"0x", 0},         {"0", 0},
      {"2147483647", INT_MAX},            {"-2147483648", INT_MIN},
      {"99999999999999999999", INT_MAX},  {"-0x7fffffffffffffffff", INT_MIN},
  };
  // Leading white space is skipped, 0x or 0X starts hex and a leading 0 octal, and digits stop at
  // the first one outside the base. A '+' gives 0, and values beyond int are held at INT_MAX or
  // INT_MIN.
  for (const auto &c : cases) EXPECT_EQ(stoi(c.word), c.value) << c.word;
  // Whether the word's number lies within int, ends included.
  for (const char *word : {"2147483647", "-2147483648", "0x7fffffff", "-017777777777", "abc"})
    EXPECT_TRUE(stoi_fits(word)) << word;
  // Each of these is one past an end of the int range, or far beyond it.
  for (const char *word : {"2147483648", "-2147483649", "0x80000000", "99999999999999999999"})
    EXPECT_FALSE(stoi_fits(word)) << word;
}

// ---------------------------------------------------------------- lists

TEST(NnargsLists, StrtokGivesEmptyTokensAndNoTrailingOne) {
  const std::string text = "1,,2:";
  std::vector<std::string> tokens;
  // Two separators side by side give an empty token, while a separator at the end gives none.
  for (char *t = nn_strtok(text.c_str(), ",:"); t != nullptr; t = nn_strtok(nullptr, ",:"))
    tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"1", "", "2"}));
  // nn_strtok writes nothing into the text it is given.
  EXPECT_EQ(text, "1,,2:");
  // With no separators the whole word is one token, and the next call with nullptr ends the
  // series.
  EXPECT_STREQ(nn_strtok("x,y", nullptr), "x,y");
  EXPECT_EQ(nn_strtok(nullptr, ","), nullptr);
  EXPECT_EQ(nn_strtok("", ","), nullptr);
  const std::string longword(5000, 'w');
  // A token of 5000 characters comes back whole.
  EXPECT_EQ(std::string(nn_strtok((longword + ",a").c_str(), ",")), longword);
}

TEST(NnargsLists, AllocatedListsAreCountedAndKeepEmptyItems) {
  const struct {
    unsigned int type;
    const char *word;
    std::vector<double> items;
  } cases[] = {
      {ARG_FLOAT_ALLOC_LIST, "1,,2", {1, 0, 2}},
      {ARG_INT_ALLOC_LIST, "010,2,", {10, 2}},
      {ARG_INT_ALLOC_LIST, "", {}},
      {ARG_DOUBLE_ALLOC_LIST, "0.5:-2", {0.5, -2}},
  };
  // Empty items inside a list read as 0 and a trailing separator adds none; list items are
  // decimal, so 010 is 10.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    void *list = nullptr;
    ARG tab[] = {{"l", c.type, &list, "", 0, 0}};
    Argv args({"prog", "-l", c.word});
    nnargs(args.argc(), args.argv(), tab, 1);
    ASSERT_NE(list, nullptr);
    std::vector<double> got;
    const int n = static_cast<int>(c.items.size());
    // Item 0 of an allocated list is the item count and the items follow it, so n + 1 values are
    // read.
    for (int i = 0; i <= n; ++i) {
      if (c.type == ARG_INT_ALLOC_LIST) got.push_back(static_cast<int *>(list)[i]);
      if (c.type == ARG_FLOAT_ALLOC_LIST) got.push_back(static_cast<float *>(list)[i]);
      if (c.type == ARG_DOUBLE_ALLOC_LIST) got.push_back(static_cast<double *>(list)[i]);
    }
    std::vector<double> want{static_cast<double>(n)};
    want.insert(want.end(), c.items.begin(), c.items.end());
    EXPECT_EQ(got, want);
    // The parse also writes the count into the entry's lower_limit field.
    EXPECT_EQ(tab[0].lower_limit, n);
    free_alloc_lists(tab, 1);
  }
}

TEST(NnargsLists, StringAllocatedListCopiesItemsSplitAtDashes) {
  char **labels = nullptr;
  ARG tab[] = {{"labels", ARG_STRING_ALLOC_LIST, &labels, "", 0, 0}};
  Argv args({"prog", "-labels", "a-b:c"});
  char *word = args.argv()[2];
  nnargs(args.argc(), args.argv(), tab, 1);
  ASSERT_NE(labels, nullptr);
  // Item 0 is the count written as text, and '-' splits items as ',' and ':' do.
  EXPECT_STREQ(labels[0], "3");
  EXPECT_STREQ(labels[1], "a");
  EXPECT_STREQ(labels[2], "b");
  EXPECT_STREQ(labels[3], "c");
  EXPECT_EQ(tab[0].lower_limit, 3);
  word[0] = 'x';  // the items are copies, not pointers into argv
  EXPECT_STREQ(labels[1], "a");
  free_alloc_lists(tab, 1);
}

TEST(NnargsLists, UnsetAllocatedListsBecomeEmptyListsAndAreSkippedInFlags) {
  int *ints = nullptr;
  float *floats = nullptr;
  double *doubles = nullptr;
  char **strings = nullptr;
  int n = 1;
  ARG tab[] = {{"i", ARG_INT_ALLOC_LIST, &ints, "", 0, 0},
               {"f", ARG_FLOAT_ALLOC_LIST, &floats, "", 0, 0},
               {"d", ARG_DOUBLE_ALLOC_LIST, &doubles, "", 0, 0},
               {"s", ARG_STRING_ALLOC_LIST, &strings, "", 0, 0},
               {"n", ARG_INT, &n, "", 0, 0}};
  Argv args({"prog"});
  // With no words at all, every allocated list still comes back as an empty list: a count of 0, or
  // "0" for strings.
  nnargs(args.argc(), args.argv(), tab, 5);
  ASSERT_TRUE(ints && floats && doubles && strings);
  EXPECT_EQ(ints[0], 0);
  EXPECT_EQ(floats[0], 0.0f);
  EXPECT_EQ(doubles[0], 0.0);
  EXPECT_STREQ(strings[0], "0");
  // nnargs_get_flags leaves the empty lists out entirely, so only the int appears.
  EXPECT_STREQ(nnargs_get_flags(tab, 5), "-n 1\n");
  free_alloc_lists(tab, 5);
}

TEST(NnargsLists, FixedListTakesCapacityMinusOneAndWarnsOnTheNext) {
  int list[256] = {};
  // With capacity 256, slot 0 holds the count and 255 items fit: list[0] and list[255] both end at
  // 255, and the 256th item only draws the warning.
  ARG tab[] = {{"l", ARG_INT_LIST, list, "", nnargs_capacity(list), 0}};
  std::string word;
  for (int i = 1; i <= 256; ++i) {
    if (i > 1) word += ',';
    word += std::to_string(i);
  }
  Argv args({"prog", "-l", word.c_str()});
  reset_warnings();
  testing::internal::CaptureStderr();
  nnargs(args.argc(), args.argv(), tab, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(list[0], 255);
  EXPECT_EQ(list[255], 255);
  EXPECT_NE(err.find("Number of integer list entries has exceeded 255 The list has been truncated.\n"),
            std::string::npos)
      << err;
}

TEST(NnargsLists, FixedListsWarnWithTheirOwnTextsAndWriteNothingPastCapacity) {
  // Each array holds capacity 4 plus a guard slot at -7. With slot 0 as the count, 3 items fit, so
  // the fourth is dropped with its warning and the guard is left alone.
  int ints[5] = {0, 0, 0, 0, -7};
  float floats[5] = {0, 0, 0, 0, -7};
  double doubles[5] = {0, 0, 0, 0, -7};
  char *strings[5] = {};
  char sentinel[] = "sentinel";
  strings[4] = sentinel;
  // The string list cuts this word in place, so it must be writable: p, q and r are kept and s is
  // dropped.
  char word[] = "p,q-r:s";
  const struct {
    std::function<void()> fill;
    std::function<bool()> guard_intact;
    const char *text;
  } cases[] = {
      {[&] { nnargs_get_int_list("1,2,3,4", ints, 4); }, [&] { return ints[4] == -7 && ints[0] == 3; },
       "Number of integer list entries has exceeded 3 The list has been truncated.\n"},
      {[&] { nnargs_get_float_list("1,2,3,4", floats, 4); },
       [&] { return floats[4] == -7 && floats[0] == 3; },
       "Number of float list entries has exceeded 3 .  The list has been truncated.\n"},
      {[&] { nnargs_get_double_list("1,2,3,4", doubles, 4); },
       [&] { return doubles[4] == -7 && doubles[0] == 3; },
       "Number of double list entries has exceeded 3 The list has been truncated.\n"},
      {[&] { nnargs_get_string_list(word, strings, 4); },
       [&] { return strings[4] == sentinel && std::strcmp(strings[0], "3") == 0; },
       "Number of labels has exceeded 3 The list has been truncated.\n"},
  };
  for (const auto &c : cases) {
    reset_warnings();
    testing::internal::CaptureStderr();
    c.fill();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(c.guard_intact()) << c.text;
    EXPECT_NE(err.find(c.text), std::string::npos) << err;
  }
  // The fixed string list's items point into word; item 3 is its r.
  EXPECT_STREQ(strings[3], "r");
  // Item 0, the count as text, was allocated and is given back here.
  nn_free(strings[0], "");
}

TEST(NnargsLists, FixedStringListCutsTheWordAndSkipsEmptyItems) {
  char *labels[256] = {};
  // A capacity field of 0 gives 255 items, as the help table test shows for such lists.
  ARG tab[] = {{"labels", ARG_STRING_LIST, labels, "", 0, 0}};
  Argv args({"prog", "-labels", "a,,b-c"});
  char *word = args.argv()[2];
  nnargs(args.argc(), args.argv(), tab, 1);
  EXPECT_STREQ(labels[0], "3");
  // Items point into argv's word, which the parse has cut; the empty item between the commas is
  // skipped, unlike in the number lists.
  EXPECT_EQ(labels[1], word);
  EXPECT_STREQ(labels[1], "a");
  EXPECT_STREQ(labels[2], "b");
  EXPECT_STREQ(labels[3], "c");
  // Only the count text in item 0 was allocated.
  nn_free(labels[0], "");
}

TEST(NnargsLists, FixedListGivenTwiceIsRefilled) {
  int list[8] = {};
  ARG tab[] = {{"l", ARG_INT_LIST, list, "", nnargs_capacity(list), 0}};
  Argv args({"prog", "-l", "1,2,3", "-l", "9"});
  // The second -l refills the list from the start: its count becomes 1 and slot 1 holds 9.
  nnargs(args.argc(), args.argv(), tab, 1);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 9);
}

// ---------------------------------------------------------------- help table

TEST(NnargsHelp, PrintsOneLinePerEntryInTheTableFormats) {
  int n = 5;
  float x = 1.5f;
  int v = 1;
  int ch = 'q';
  char *name = nullptr;
  double d = 0.25;
  // Capacity 4 but a count of 2 in slot 0: the table shows 7,8 and the capacity less one, not the
  // 99 in slot 3.
  int il[4] = {2, 7, 8, 99};
  char *sl[256] = {};
  char word[] = "p:q";
  nnargs_get_string_list(word, sl, 256);
  float fl[256] = {};
  double dl[3] = {};
  int *ial = nullptr;
  // These helpers build the same lists a parse makes, here from a-b and 1.5,0.25.
  char **sal = nnargs_get_string_alloc_list("a-b");
  float *fal = nnargs_get_float_alloc_list("1.5,0.25");
  double *dal = nullptr;
  ARG tab[] = {
      {"n", ARG_INT, &n, "count", 0, 10},
      {"x", ARG_FLOAT, &x, "scale", 0, 0},
      {"v", ARG_FLAG, &v, nullptr, 0, 0},
      {"ch", ARG_CHAR, &ch, "letter", 0, 0},
      {"name", ARG_STRING, &name, "file name", 0, 0},
      {"d", ARG_DOUBLE, &d, "weight", -1, 1},
      {"il", ARG_INT_LIST, il, "ints", 4, 0},
      {"sl", ARG_STRING_LIST, sl, "labels", 0, 0},
      {"fl", ARG_FLOAT_LIST, fl, "floats", 0, 0},
      {"dl", ARG_DOUBLE_LIST, dl, "doubles", 3, 0},
      {"ial", ARG_INT_ALLOC_LIST, &ial, "ialloc", 0, 0},
      {"sal", ARG_STRING_ALLOC_LIST, &sal, "salloc", 0, 0},
      {"fal", ARG_FLOAT_ALLOC_LIST, &fal, "falloc", 0, 0},
      {"dal", ARG_DOUBLE_ALLOC_LIST, &dal, "dalloc", 0, 0},
      {"bad", 14, &n, "bad", 0, 0},
  };
  // A range is shown only where the limits differ. A null help text leaves its field blank, a null
  // string shows as "" and a flag of 1 as TRUE. List items are joined with commas, a fixed list
  // shows its capacity less one and an unmade allocated list shows <empty>. Code 14 gets no line,
  // and an empty line ends the table.
  EXPECT_EQ(stream_text(nnargs_print_table, tab, 15),
            "-n          <int>         count                               = 5    :0 to 10\n"
            "-x          <float>       scale                               = 1.5  \n"
            "-v          <flag>                                            = TRUE \n"
            "-ch         <char>        letter                              = q\n"
            "-name       <str>         file name                           = \"\"\n"
            "-d          <double>      weight                              = 0.25 :-1 to 1\n"
            "-il         <int_list>    ints                                = 7,8:3 long\n"
            "-sl         <string_list> labels                              = p,q:255 long\n"
            "-fl         <float_list>  floats                              = :255 long\n"
            "-dl         <double_list> doubles                             = :2 long\n"
            "-ial        <int_list>    ialloc                              = <empty>\n"
            "-sal        <string_list> salloc                              = a,b\n"
            "-fal        <float_list>  falloc                              = 1.5,0.25\n"
            "-dal        <double_list> dalloc                              = <empty>\n"
            "\n");
  // Item 0 of the fixed string list was allocated by nnargs_get_string_list; the allocated lists
  // are freed by type, and the entry of code 14 is skipped.
  nn_free(sl[0], "");
  free_alloc_lists(tab, 15);
}

// ---------------------------------------------------------------- flags text

struct FlagsTable {
  // Two string values of 35 characters make items of 38, and two such items with their two-space
  // separator fill 78 columns.
  std::string a_value = std::string(35, 'a');
  std::string b_value = std::string(35, 'b');
  const char *a = nullptr;
  const char *b = nullptr;
  int n = 7;
  int verbose = 1;
  int quiet = 0;
  const char *empty = "";
  int *features = nullptr;
  // Capacity 4 with a count of 2, so the list's flag text is -il 3,4.
  int il[4] = {2, 3, 4, 0};
  std::vector<ARG> tab() {
    // tab() repoints a and b at the current strings, so a test that changes a_value or b_value
    // calls it again.
    a = a_value.c_str();
    b = b_value.c_str();
    // quiet at 0, empty at "" and features never made stand for unset options, which the flags
    // texts leave out.
    return {{"a", ARG_STRING, &a, "", 0, 0},       {"b", ARG_STRING, &b, "", 0, 0},
            {"n", ARG_INT, &n, "", 0, 0},          {"verbose", ARG_FLAG, &verbose, "", 0, 0},
            {"quiet", ARG_FLAG, &quiet, "", 0, 0}, {"empty", ARG_STRING, &empty, "", 0, 0},
            {"features", ARG_INT_ALLOC_LIST, &features, "", 0, 0},
            {"il", ARG_INT_LIST, il, "", 4, 0}};
  }
};

TEST(NnargsFlags, BreaksBeforeAnItemThatWouldPassColumn78) {
  FlagsTable t;
  std::vector<ARG> tab = t.tab();
  const int size = static_cast<int>(tab.size());
  const std::string a = "-a " + t.a_value, b = "-b " + t.b_value;
  // 38 + 2 + 38 = 78 fills the line exactly; the next item breaks.
  EXPECT_EQ(std::string(nnargs_get_flags(tab.data(), size)),
            a + "  " + b + "\\\n -n 7  -verbose  -il 3,4\n");
  // The part text ends with a space and a backslash-newline, so more flags can follow on the next
  // line.
  EXPECT_EQ(std::string(nnargs_get_part_flags(tab.data(), size)),
            a + "  " + b + "\\\n -n 7  -verbose  -il 3,4 \\\n");
  // The one-line text puts two spaces between all items and has no break and no end of line.
  EXPECT_EQ(std::string(nnargs_get_flags_one_line(tab.data(), size)),
            a + "  " + b + "  -n 7  -verbose  -il 3,4");
  // The printed form has no backslashes and also lists the unset options, in brackets, so its
  // breaks fall elsewhere.
  EXPECT_EQ(stream_text(nnargs_print_flags, tab.data(), size),
            "ALL FLAGS:\n" + a + "  " + b +
                "\n -n 7  -verbose  [-quiet NOT SET]  [-empty NOT SET]  [-features EMPTY]\n"
                " -il 3,4\n");
  // One character more and the second item goes to the next line.
  t.b_value += 'b';
  tab = t.tab();
  // Now 38 + 2 + 39 is 79, past column 78, so -b starts the second line.
  EXPECT_EQ(std::string(nnargs_get_flags(tab.data(), size)),
            a + "\\\n -b " + t.b_value + "  -n 7  -verbose  -il 3,4\n");
}

TEST(NnargsFlags, LongFirstItemStartsTheTextWithoutABreak) {
  FlagsTable t;
  t.a_value = std::string(300, 'a');
  std::vector<ARG> tab = t.tab();
  // A first item longer than the line is written with no break before it; the break comes before
  // the next item.
  EXPECT_EQ(std::string(nnargs_get_flags(tab.data(), 2)),
            "-a " + t.a_value + "\\\n -b " + t.b_value + "\n");
}

TEST(NnargsFlags, LengthsCountTheBreakAndSeparatorOfEachItem) {
  FlagsTable t;
  t.a_value = std::string(997, 'a');  // item of 1000
  t.b_value = std::string(993, 'b');  // item of 996: 1000 + "\\\n" + " " + 996 = 1999
  std::vector<ARG> tab = t.tab();
  EXPECT_EQ(std::strlen(nnargs_get_flags(tab.data(), 2)), 2000u);  // with its "\n"
  t.b_value += 'b';
  tab = t.tab();
  EXPECT_EQ(std::strlen(nnargs_get_flags_one_line(tab.data(), 2)), 1999u);  // 1000 + "  " + 997
}

TEST(NnargsFlags, TextOfAnyLengthIsKeptWhole) {
  // Past the 2000 characters a flags text was once limited to, and a list of
  // one value per class for the most classes a description may have: the
  // run comment made of it is the whole command line.
  FlagsTable t;
  t.a_value = std::string(997, 'a');
  t.b_value = std::string(994, 'b');
  std::vector<ARG> tab = t.tab();
  EXPECT_EQ(std::string(nnargs_get_flags(tab.data(), 2)),
            "-a " + t.a_value + "\\\n -b " + t.b_value + "\n");

  // 65536 items of 0.5, so item 0 of the list holds that count.
  constexpr int kClasses = 65536;
  std::string given;
  for (int i = 0; i < kClasses; i++) given += i == 0 ? "0.5" : ",0.5";
  float *deltas = nnargs_get_float_alloc_list(given.c_str());
  ASSERT_EQ(deltas[0], static_cast<float>(kClasses));
  ARG list[] = {{"delta_list", ARG_FLOAT_ALLOC_LIST, &deltas, "", 0, 0}};
  const std::string item = "-delta_list " + given;
  // The one item, far past any line length, has no break before it, and 0.5 prints back as given,
  // so the text repeats the list word for word.
  EXPECT_EQ(std::string(nnargs_get_flags(list, 1)), item + "\n");
  EXPECT_EQ(std::string(nnargs_get_part_flags(list, 1)), item + " \\\n");
  EXPECT_EQ(stream_text(nnargs_print_flags, list, 1), "ALL FLAGS:\n" + item + "\n");
  deallocate_vector(deltas);
}

// ---------------------------------------------------------------- description lines

struct Describe {
  char **labels = nullptr;
  int ninputs = 0;
  int noutputs = 0;
  int class_flag = 0;
  const char *name = "";
  const char *lone = "";
  // tab() points each entry at this object's members, so the object must outlive the table; name
  // and lone have no help text.
  std::vector<ARG> tab() {
    return {{"labels", ARG_STRING_ALLOC_LIST, &labels, "set of labels describing outputs", 0, 0},
            {"ninputs", ARG_INT, &ninputs, "number of input dimensions", 0, 0},
            {"noutputs", ARG_INT, &noutputs, "number of output dimensions", 0, 0},
            {"class", ARG_FLAG, &class_flag, "classification data base", 0, 0},
            {"name", ARG_STRING, &name, nullptr, 0, 0},
            {"lone", ARG_STRING, &lone, nullptr, 0, 0}};
  }
};

TEST(NnargsDescription, LineContinuedOverThreeLinesIsOneArgumentVector) {
  const std::string path = data_file("continued.desc");
  FILE *fp = std::fopen(path.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  Describe d;
  std::vector<ARG> tab = d.tab();
  const int size = static_cast<int>(tab.size());
  // Each call reads one logical line and stores its values. It returns 1 here for a line, and
  // again at end of file.
  EXPECT_EQ(nnargs_from_file(fp, path.c_str(), tab.data(), size), 1);
  ASSERT_NE(d.labels, nullptr);
  EXPECT_STREQ(d.labels[0], "2");
  EXPECT_STREQ(d.labels[1], "yes");
  EXPECT_STREQ(d.labels[2], "no");
  EXPECT_EQ(d.ninputs, 16);
  EXPECT_EQ(d.class_flag, 1);
  EXPECT_EQ(d.noutputs, 2);
  // The labels made by this line are freed and cleared before the next line allocates its own.
  free_alloc_lists(tab.data(), size);
  EXPECT_EQ(nnargs_from_file(fp, path.c_str(), tab.data(), size), 1);
  EXPECT_EQ(d.ninputs, 3);
  free_alloc_lists(tab.data(), size);
  // ninputs is cleared so that the end-of-file call can show it stores nothing; nor does that call
  // make the labels list, which stays null.
  d.ninputs = 0;
  EXPECT_EQ(nnargs_from_file(fp, path.c_str(), tab.data(), size), 1);  // end of file
  EXPECT_EQ(d.ninputs, 0);
  EXPECT_EQ(d.labels, nullptr);
  std::fclose(fp);
}

TEST(NnargsDescription, FillArgvSplitsWordsAndQuotedWords) {
  const std::string path = data_file("quoted.desc");
  FILE *fp = std::fopen(path.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  // Room for NNARGS_MAX_WORDS words; fill_argv points these at the line's words.
  char *argv[NNARGS_MAX_WORDS];
  const auto words = [&](int n) { return std::vector<std::string>(argv, argv + n); };
  // The closing quote is the line's last character: the word ends the line.
  int n = fill_argv(argv, fp, path.c_str());
  // Quoted words keep their quotes.
  EXPECT_EQ(words(n), (std::vector<std::string>{"describe", "-name", "\"two words\""}));
  // The character after a closing quote is taken as its separator; an
  // unclosed quote runs to the end of the line.
  n = fill_argv(argv, fp, path.c_str());
  EXPECT_EQ(words(n), (std::vector<std::string>{"describe", "-name", "\"a b\"", "-ninputs", "4",
                                                "-lone", "\"never closed"}));
  n = fill_argv(argv, fp, path.c_str());
  EXPECT_EQ(words(n), (std::vector<std::string>{"describe", "-ninputs", "5"}));
  // After the last line, fill_argv gives -1.
  EXPECT_EQ(fill_argv(argv, fp, path.c_str()), -1);
  std::fclose(fp);
}

TEST(NnargsDescription, FillArgvCountsBlankLinesAndEndOfFile) {
  // A blank line of a CR-LF file is blank too.
  const std::string text = "\n \t \n\r\nlast\t word\r\n-class\r\nno newline";
  FILE *fp = test_util::stream_of(text);
  char *argv[NNARGS_MAX_WORDS];
  EXPECT_EQ(fill_argv(argv, fp, "t"), 0);
  EXPECT_EQ(fill_argv(argv, fp, "t"), 0);
  EXPECT_EQ(fill_argv(argv, fp, "t"), 0);
  EXPECT_EQ(fill_argv(argv, fp, "t"), 2);
  EXPECT_STREQ(argv[1], "word");  // a CR before a plain newline ends the line with it
  EXPECT_EQ(fill_argv(argv, fp, "t"), 1);
  EXPECT_STREQ(argv[0], "-class");
  EXPECT_EQ(fill_argv(argv, fp, "t"), 2);
  EXPECT_STREQ(argv[1], "newline");
  EXPECT_EQ(fill_argv(argv, fp, "t"), -1);
  std::fclose(fp);
}

TEST(NnargsDescription, HundredWordsFitTheLine) {
  std::string text = "describe";
  // describe plus NNARGS_MAX_WORDS - 1 flags, so the line holds exactly NNARGS_MAX_WORDS words.
  for (int i = 1; i < NNARGS_MAX_WORDS; ++i) text += " -class";
  text += '\n';
  FILE *fp = test_util::stream_of(text);
  Describe d;
  std::vector<ARG> tab = d.tab();
  EXPECT_EQ(nnargs_from_file(fp, "hundred", tab.data(), static_cast<int>(tab.size())), 1);
  EXPECT_EQ(d.class_flag, 1);
  free_alloc_lists(tab.data(), static_cast<int>(tab.size()));
  std::fclose(fp);
}

TEST(NnargsDescriptionDeathTest, MoreThanHundredWordsIsFatal) {
  const std::string path = data_file("too_many_words.desc");
  FILE *fp = std::fopen(path.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  Describe d;
  std::vector<ARG> tab = d.tab();
  // One word more than a line can hold ends the run with status 255.
  EXPECT_EXIT(nnargs_from_file(fp, path.c_str(), tab.data(), static_cast<int>(tab.size())),
              ExitedWithCode(255),
              "nnargs_from_file: more than 100 words on a line of .*too_many_words.desc\n");
  std::fclose(fp);
}

// A line of too many words, or one holding a NUL byte (which would end its
// word unseen), is refused with a message that names, whole, the line on
// which the words start or that holds the byte: the file's first line, a
// line after others, a line continued over two, and one after blank and
// continued lines.
TEST(NnargsDescriptionDeathTest, RefusedLineNamesItsLine) {
  std::string many = "describe";
  // One -class more than the line of the test above, so NNARGS_MAX_WORDS + 1 words.
  for (int i = 0; i < NNARGS_MAX_WORDS; ++i) many += " -class";
  const std::string nul(1, '\0');
  const char *const kMany = "more than 100 words";
  const char *const kNul = "a NUL byte";
  // The first 40 characters of many end inside the fifth -class (8 + 4 * 7 = 36, then " -cl"), so
  // that continuation cuts a word in two, which only adds to the count. lines_before counts every
  // fill_argv call before the failing one, blank lines included.
  const struct {
    std::string text;
    int lines_before;  // description lines read first
    const char *what;
    int line;
  } cases[] = {
      {many + "\n", 0, kMany, 1},
      {"describe -class\ndescribe -ninputs 2\n" + many + "\n", 2, kMany, 3},
      {"describe -class\n" + many.substr(0, 40) + " \\\n" + many.substr(40) + "\n", 1, kMany, 2},
      {"describe -class \\\n -ninputs 2\n\n" + many + "\n", 2, kMany, 4},
      {"describe -ninputs 4" + nul + "junk\n", 0, kNul, 1},
      {"\ndescribe -ninputs 4" + nul + "junk\n", 1, kNul, 2},
      {"describe -class \\\n -ninputs 4" + nul + "\n", 0, kNul, 2},
      {"describe -class\n\ndescribe \\\n\\\n -ninputs 4" + nul + "\n", 2, kNul, 5},
  };
  for (const auto &c : cases) {
    FILE *fp = test_util::stream_of(c.text);
    // The earlier lines are read in the child too, on the same stream, before the line that fails.
    EXPECT_EXIT(
        {
          char *argv[NNARGS_MAX_WORDS];
          for (int i = 0; i < c.lines_before; ++i) fill_argv(argv, fp, "w.desc");
          fill_argv(argv, fp, "w.desc");
        },
        ExitedWithCode(255),
        std::string("nnargs_from_file: ") + c.what + " on a line of w.desc\nin w.desc, line " +
            std::to_string(c.line) + "\n")
        << c.text;
    std::fclose(fp);
  }
}

// A line of a file is no program that could list its flags: the bad flag's
// text ends with the file and the line instead of "type describe -- ...".
TEST(NnargsDescriptionDeathTest, UnknownFlagOnALineExitsOneNamingFileAndLine) {
  const std::string text = "describe -class \\\n -ninput 13 -noutputs 3\n";
  FILE *fp = test_util::stream_of(text);
  Describe d;
  std::vector<ARG> tab = d.tab();
  // (.*\n)* takes the table lines, however many there are, before the line naming the file and
  // line.
  EXPECT_EXIT(nnargs_from_file(fp, "wine.defaults", tab.data(), static_cast<int>(tab.size())),
              ExitedWithCode(1),
              "^nnargs: bad flag \"-ninput\".\nAllowable flags are:\n(.*\n)*"
              "in wine.defaults, line 2\n$");
  std::fclose(fp);
}

// Value refusals on a description line name the physical line of the word,
// also on a line continued with backslashes, and after lines read before.
TEST(NnargsDescriptionDeathTest, BadValueOnALineNamesFileAndLine) {
  struct LineCase {
    std::string text;
    int skip;  // logical lines read before the one that fails
    const char *message;
    bool piped = false;  // read from a pipe, which cannot be counted back to its lines
  };
  // skip counts nnargs_from_file calls, and a blank line is one call. A word no option takes is
  // reported as "d.desc line N:" rather than in the "in d.desc, line N" form.
  const LineCase cases[] = {
      {"describe -class -ninputs 12x\n", 0,
       "nnargs: Argument -ninputs has value \\(12x\\), which is not an integer\n"
       "in d.desc, line 1\n"},
      {"describe -class \\\n  -labels a,b \\\n  -noutputs two\n", 0,
       "nnargs: Argument -noutputs has value \\(two\\), which is not an integer\n"
       "in d.desc, line 3\n"},
      {"describe -ninputs 2\n\ndescribe \\\n -noutputs\n", 2,
       "nnargs: flag \"noutputs\" must have an argument\nin d.desc, line 4\n"},
      // A word no option takes: the line holds options only.
      {"describe -class 4\n", 0, "d.desc line 1: \"4\" follows -class, which takes no value\n"},
      {"describe -ninputs 2\n\ndescribe -class \\\n -labels setosa, \\\n versicolor, virginica\n", 2,
       "d.desc line 5: \"versicolor,\" follows -labels setosa,: write a list without blanks, as "
       "setosa,versicolor,virginica\n"},
      // Either side of a continuation: a word ending the first line is on
      // line 1, a word starting the continued line at its first column on
      // line 2; the value's line for a bad value, the flag's for a flag
      // without its value.
      {"describe -noutputs 3 -ninputs 2x \\\n-class\n", 0,
       "nnargs: Argument -ninputs has value \\(2x\\), which is not an integer\n"
       "in d.desc, line 1\n"},
      {"describe -noutputs 3 -ninputs \\\n2x\n", 0,
       "nnargs: Argument -ninputs has value \\(2x\\), which is not an integer\n"
       "in d.desc, line 2\n"},
      {"describe -ninputs 2 -noutputs \\\n-class\n", 0,
       "nnargs: flag \"noutputs\" must have an argument\nthe word after it, -class, is a flag "
       "itself\nin d.desc, line 1\n"},
      {"describe -ninputs 2 \\\n-noutputs\n", 0,
       "nnargs: flag \"noutputs\" must have an argument\nin d.desc, line 2\n"},
      // From a pipe the file is named and no line, not a wrong one.
      {"describe -ninputs 2 \\\n -noutputs two\n", 0,
       "nnargs: Argument -noutputs has value \\(two\\), which is not an integer\nin d.desc\n",
       true},
  };
  for (const LineCase &c : cases) {
    SCOPED_TRACE(c.text);
    FILE *fp = c.piped ? test_util::pipe_of(c.text) : test_util::stream_of(c.text);
    ASSERT_NE(fp, nullptr);
    Describe d;
    std::vector<ARG> tab = d.tab();
    for (int i = 0; i < c.skip; ++i) {
      // Earlier lines are parsed in this process and their lists freed, so the failing line is the
      // next one the stream gives.
      nnargs_from_file(fp, "d.desc", tab.data(), static_cast<int>(tab.size()));
      free_alloc_lists(tab.data(), static_cast<int>(tab.size()));
    }
    EXPECT_EXIT(nnargs_from_file(fp, "d.desc", tab.data(), static_cast<int>(tab.size())),
                ExitedWithCode(255), c.message);
    std::fclose(fp);
  }
}

// A continuation line may hold nothing but its backslash (with or without a
// carriage return): it joins the line before it, if any, to the line after
// it, also as the first or the last physical line.
TEST(NnargsDescription, ALineOfOnlyABackslashContinuesTheLine) {
  const struct {
    std::string text;
    std::vector<int> counts;  // fill_argv's results, line after line
    std::vector<std::string> words;  // of the first line
  } cases[] = {
      {"\\\ndescribe -ninputs 4\n", {3, -1}, {"describe", "-ninputs", "4"}},
      {"\\\r\ndescribe -ninputs 4\n", {3, -1}, {"describe", "-ninputs", "4"}},
      {"\\\n\\\r\n\\\ndescribe -ninputs 4\n", {3, -1}, {"describe", "-ninputs", "4"}},
      {"describe \\\n\\\n-ninputs 4\n", {3, -1}, {"describe", "-ninputs", "4"}},
      {"describe\\\n\\\r\n -ninputs\\\n\\\n 4\nnext\n", {3, 1, -1},
       {"describe", "-ninputs", "4"}},
      {"describe -ninputs 4\\\n\\\n", {3, -1}, {"describe", "-ninputs", "4"}},
      // Joined to a blank line, or to nothing at all.
      {"\\\n\ndescribe\n", {0, 1, -1}, {}},
      {"\\\n", {-1}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    FILE *fp = test_util::stream_of(c.text);
    char *argv[NNARGS_MAX_WORDS];
    std::vector<int> counts;
    std::vector<std::string> words;
    // Reads until fill_argv gives -1, keeping only the words of the first call.
    for (int n = 0; n >= 0;) {
      n = fill_argv(argv, fp, "t");
      counts.push_back(n);
      if (counts.size() == 1 && n > 0) words.assign(argv, argv + n);
    }
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(words, c.words);
    std::fclose(fp);
  }
}

// ---------------------------------------------------------------- joined tables

TEST(NnargsTables, JoinedTableWritesTheProgramsVariables) {
  int gen_n = 0, own_n = 0, flag = 0;
  ARG gen[] = {{"n", ARG_INT, &gen_n, "general count", 0, 0}};
  ARG own[] = {{"n", ARG_INT, &own_n, "own count", 0, 0}, {"f", ARG_FLAG, &flag, nullptr, 0, 0}};
  ARG *joined = nullptr;
  int size = 0;
  // Entries of gen come first, then those of own, so joined holds both entries named n.
  nnargs_combine_argtabs(gen, 1, own, 2, &joined, &size);
  ASSERT_EQ(size, 3);
  // The names are copies of the given ones and are freed with the table by nnargs_free_argtab; the
  // variables still point at the caller's.
  EXPECT_NE(joined[0].arg, gen[0].arg);
  EXPECT_STREQ(joined[0].arg, "n");
  EXPECT_STREQ(joined[1].errmsg, "own count");
  // A null help text stays null.
  EXPECT_EQ(joined[2].errmsg, nullptr);
  Argv args({"prog", "-n", "5", "-f"});
  nnargs(args.argc(), args.argv(), joined, size);
  // Of the two n entries, the general table's comes first and takes the value, as with any
  // namesakes.
  EXPECT_EQ(gen_n, 5);
  EXPECT_EQ(own_n, 0);
  EXPECT_EQ(flag, 1);
  // Printing only the third entry shows the flag copied with its variable, which the parse set to
  // TRUE.
  EXPECT_EQ(stream_text(nnargs_print_table, joined + 2, 1),
            "-f          <flag>                                            = TRUE \n");
  nnargs_free_argtab(joined, size);
}

TEST(NnargsTables, SetVariableAndListLengthRetargetANamedEntry) {
  int splits[6] = {0, 0, 0, 0, 0, -7};
  ARG tab[] = {{"cv_splits", ARG_INT_LIST, nullptr, nullptr, 0, 0}};
  // The entry starts with no variable: set_variable gives it splits, and set_list_length gives it
  // a length of 5, which still reads 5 in lower_limit after the parse and leaves the guard slot at
  // -7 outside the list.
  nnargs_set_variable("cv_splits", splits, tab, 1);
  nnargs_set_list_length("cv_splits", 5, tab, 1);
  // Names that no entry has are passed over, with no change and no stop.
  nnargs_set_variable("absent", nullptr, tab, 1);
  nnargs_set_list_length("absent", 1, tab, 1);
  Argv args({"prog", "-cv_splits", "0:9,10:19"});
  nnargs(args.argc(), args.argv(), tab, 1);
  EXPECT_EQ(tab[0].lower_limit, 5);
  // 0:9,10:19 gives four items, so the count 4 sits in slot 0, followed by 0, 9, 10 and 19, and
  // slot 5 keeps -7.
  EXPECT_EQ(std::vector<int>(splits, splits + 6), (std::vector<int>{4, 0, 9, 10, 19, -7}));
}

}  // namespace
