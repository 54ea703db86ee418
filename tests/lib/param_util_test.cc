// Tests of the parameter-block writer and reader.
#include "param_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "allocate.h"
#include "nnargs.h"
#include "read_place.h"
#include "test_util.h"

namespace {

using test_util::FilePtr;
using test_util::stream_with;
using test_util::contents;

std::string written_block(const std::vector<PARAM> &tab) {
  FilePtr fp(std::tmpfile(), &std::fclose);
  EXPECT_EQ(param_putblk(fp.get(), tab.data(), static_cast<int>(tab.size())),
            static_cast<int>(tab.size()));
  return contents(fp.get());
}

// A regular expression matching exactly text, for the death tests.
std::string exactly(const std::string &text) {
  std::string re = "^";
  re += test_util::regex_quoted(text);
  re += '$';
  return re;
}

// The reader reports format errors on stdout: join it to stderr inside the
// death test so that the whole text can be matched.
#define EXPECT_EXIT_WITH_STDOUT(statement, status, text)                \
  EXPECT_EXIT(                                                          \
      {                                                                 \
        std::fflush(stdout);                                            \
        dup2(STDERR_FILENO, STDOUT_FILENO);                             \
        statement;                                                      \
      },                                                                \
      ::testing::ExitedWithCode(status), exactly(text))

// A block with one entry of each kind the error cases need. The arrays live
// on the heap so that a write past them is caught by AddressSanitizer.
struct SmallModel {
  int ninputs = -1;
  int by_class = -1;
  char name[50] = "unset";
  std::vector<int> features = std::vector<int>(6, -1);
  std::vector<float> transform = std::vector<float>(9, -1.0f);
  std::vector<char> names = std::vector<char>(2 * 8, 'z');

  std::vector<PARAM> table() {
    return {
        {"ninputs", PARAM_INT, &ninputs, 0, 0},
        {"clus_by_class", PARAM_FLAG, &by_class, 0, 0},
        {"name", PARAM_STRING, name, 0, 0},
        {"features", PARAM_INT_VECTOR, features.data(), 6, 0},
        {"transform", PARAM_FLOAT_MATRIX, transform.data(), 3, 3},
        {"names", PARAM_STRING_VECTOR, names.data(), 2, 8},
    };
  }
};

// Reads one block of text into the model; returns param_getblk's result.
int read_block(SmallModel &model, const std::string &text) {
  FilePtr fp = stream_with(text);
  std::vector<PARAM> tab = model.table();
  return param_getblk(fp.get(), tab.data(), static_cast<int>(tab.size()));
}

TEST(ParamUtil, WriterFollowsTheLineFormats) {
  // The documented example: a run of four 1s keeps its first two members.
  int ninputs = 2;
  int by_class = 0;
  int features[6] = {5, 1, 1, 1, 1, 9};
  EXPECT_EQ(written_block({{"ninputs", PARAM_INT, &ninputs, 0, 0},
                           {"clus_by_class", PARAM_FLAG, &by_class, 0, 0},
                           {"features", PARAM_INT_VECTOR, features, 6, 0}}),
            "<BEGIN_PARAM>\n"
            "ninputs        2\n"
            "clus_by_class  NO   \n"
            "{BEGIN_VECTOR\n"
            "features 6\n"
            "0    5\n"
            "1    1\n"
            "2    1\n"
            "...\n"
            "5    9\n"
            "END_VECTOR}\n"
            "<END_PARAM>\n");

  float radius = 0.1f;        // 6 digits read back
  float fine = 1.0000001f;    // 6 digits give 1: written with 9
  double third = 1.0 / 3.0;
  char name[50] = "blobs";
  int yes = 7;
  int code = 'x';
  float weights[7] = {1, 2, 2, 2, 2, 2, 3};
  int sevens[4] = {7, 7, 7, 7};
  int three[3] = {4, 4, 4};
  double sums[2] = {0.5, 0.5};
  int grid[2][3] = {{4, 4, 4}, {4, 4, 5}};
  float corners[2][2] = {{0.25f, -0.5f}, {3.4028235e38f, 1e-45f}};
  char slots[2][8] = {"ab", ""};
  testing::internal::CaptureStdout();
  std::string text = written_block({
      {"radius", PARAM_FLOAT, &radius, 0, 0},
      {"fine", PARAM_FLOAT, &fine, 0, 0},
      {"third", PARAM_DOUBLE, &third, 0, 0},
      {"name", PARAM_STRING, name, 0, 0},
      {"flag", PARAM_FLAG, &yes, 0, 0},
      {"code", PARAM_CHAR, &code, 0, 0},
      {"weights", PARAM_FLOAT_VECTOR, weights, 7, 0},
      {"sevens", PARAM_INT_VECTOR, sevens, 4, 0},
      {"three", PARAM_INT_VECTOR, three, 3, 0},
      {"sums", PARAM_DOUBLE_VECTOR, sums, 2, 0},
      {"grid", PARAM_INT_MATRIX, &grid[0][0], 2, 3},
      {"corners", PARAM_FLOAT_MATRIX, &corners[0][0], 2, 2},
      {"slots", PARAM_STRING_VECTOR, &slots[0][0], 2, 8},
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Type 3 unknown, parameter code\n");
  EXPECT_EQ(text,
            "<BEGIN_PARAM>\n"
            "radius         0.1\n"
            "fine           1.00000012\n"
            "third          0.3333333333333333\n"
            "name           blobs\n"
            "flag           YES  \n"
            "{BEGIN_VECTOR\nweights 7\n"
            "0    1\n1    2\n2    2\n...\n6    3\n"
            "END_VECTOR}\n"
            "{BEGIN_VECTOR\nsevens 4\n"
            "0    7\n1    7\n...\n3    7\n"
            "END_VECTOR}\n"
            "{BEGIN_VECTOR\nthree 3\n"
            "0    4\n1    4\n2    4\n"
            "END_VECTOR}\n"
            "{BEGIN_VECTOR\nsums 2\n"
            "0    0.5\n1    0.5\n"
            "END_VECTOR}\n"
            "{BEGIN_MATRIX\ngrid 2 3\n"
            "0 0    4\n0 1    4\n...\n1 2    5\n"
            "END_MATRIX}\n"
            "{BEGIN_MATRIX\ncorners 2 2\n"
            "0 0    0.25\n0 1    -0.5\n1 0    3.40282347e+38\n1 1    1.4013e-45\n"
            "END_MATRIX}\n"
            "{BEGIN_VECTOR\nslots 2 8\n"
            "0    ab\n1    \n"
            "END_VECTOR}\n"
            "<END_PARAM>\n");
}

// Every kind the writer knows, sized by the constructor; write one, read it
// into another and compare.
struct AllKinds {
  static constexpr int kLength = 1000;
  static constexpr int kRows = 40;
  static constexpr int kCols = 25;
  int count = 0;
  float gain = 0;
  int flag = 0;
  char label[50] = "";
  double rate = 0;
  std::vector<int> ints = std::vector<int>(kLength, 0);
  std::vector<float> floats = std::vector<float>(kLength, 0);
  std::vector<double> doubles = std::vector<double>(kLength, 0);
  std::vector<char> strings = std::vector<char>(3 * 6, 0);
  std::vector<int> int_matrix = std::vector<int>(kRows * kCols, 0);
  std::vector<float> float_matrix = std::vector<float>(kRows * kCols, 0);
  std::vector<double> double_matrix = std::vector<double>(kRows * kCols, 0);

  std::vector<PARAM> table() {
    return {
        {"count", PARAM_INT, &count, 0, 0},
        {"gain", PARAM_FLOAT, &gain, 0, 0},
        {"flag", PARAM_FLAG, &flag, 0, 0},
        {"label", PARAM_STRING, label, 0, 0},
        {"rate", PARAM_DOUBLE, &rate, 0, 0},
        {"ints", PARAM_INT_VECTOR, ints.data(), kLength, 0},
        {"floats", PARAM_FLOAT_VECTOR, floats.data(), kLength, 0},
        {"doubles", PARAM_DOUBLE_VECTOR, doubles.data(), kLength, 0},
        {"strings", PARAM_STRING_VECTOR, strings.data(), 3, 6},
        {"int_matrix", PARAM_INT_MATRIX, int_matrix.data(), kRows, kCols},
        {"float_matrix", PARAM_FLOAT_MATRIX, float_matrix.data(), kRows, kCols},
        {"double_matrix", PARAM_DOUBLE_MATRIX, double_matrix.data(), kRows, kCols},
    };
  }
};

// Any finite float, denormals and negative zero included.
float random_float(std::mt19937 &gen) {
  for (;;) {
    uint32_t bits = static_cast<uint32_t>(gen());
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) return v;
  }
}

// Puts runs of equal values (of several lengths, and at both ends) into a.
template <typename T>
void add_runs(std::vector<T> &a) {
  const size_t n = a.size();
  for (size_t i = 0; i < 5; ++i) a[i] = a[0];           // run at the start
  for (size_t i = 100; i < 102; ++i) a[i] = a[99];      // run of three
  for (size_t i = 200; i < 400; ++i) a[i] = a[199];     // long run
  for (size_t i = 500; i < 501; ++i) a[i] = a[499];     // run of two
  for (size_t i = n - 30; i < n; ++i) a[i] = a[n - 31]; // run to the end
}

template <typename T>
bool same_bits(const std::vector<T> &a, const std::vector<T> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

TEST(ParamUtil, WriteThenReadGivesBackTheValues) {
  std::mt19937 gen(1234);
  AllKinds out;
  out.count = -123456;
  out.gain = 0.1f + 1e-8f;
  out.flag = 5;
  std::strcpy(out.label, "experiment_7");
  out.rate = 0.1;
  for (int i = 0; i < AllKinds::kLength; ++i) {
    out.ints[i] = static_cast<int>(gen());
    out.floats[i] = random_float(gen);
    out.doubles[i] = std::ldexp(static_cast<double>(gen()) - 2147483648.0, -20);
  }
  std::strcpy(&out.strings[0], "alpha");
  std::strcpy(&out.strings[12], "c");  // slot 1 stays empty
  for (int i = 0; i < AllKinds::kRows * AllKinds::kCols; ++i) {
    out.int_matrix[i] = static_cast<int>(gen() % 7) - 3;
    out.float_matrix[i] = random_float(gen);
    out.double_matrix[i] = static_cast<double>(random_float(gen)) / 3.0;
  }
  add_runs(out.ints);
  add_runs(out.floats);
  add_runs(out.doubles);
  add_runs(out.float_matrix);
  add_runs(out.double_matrix);
  out.floats[300] = -0.0f;  // signed zeros keep their sign
  out.floats[301] = 0.0f;

  std::vector<PARAM> out_tab = out.table();
  std::string text = written_block(out_tab);
  EXPECT_NE(text.find("\n...\n"), std::string::npos);

  AllKinds in;
  std::vector<PARAM> in_tab = in.table();
  FilePtr fp = stream_with(text);
  EXPECT_EQ(param_getblk(fp.get(), in_tab.data(), static_cast<int>(in_tab.size())),
            static_cast<int>(in_tab.size()));
  EXPECT_EQ(param_getblk(fp.get(), in_tab.data(), static_cast<int>(in_tab.size())), -1);

  EXPECT_EQ(in.count, out.count);
  EXPECT_EQ(in.gain, out.gain);
  EXPECT_EQ(in.flag, 1);
  EXPECT_STREQ(in.label, out.label);
  EXPECT_EQ(in.rate, out.rate);
  EXPECT_EQ(in.ints, out.ints);
  // Floats come back bit for bit: a stored model decides as the original.
  EXPECT_TRUE(same_bits(in.floats, out.floats));
  EXPECT_TRUE(same_bits(in.float_matrix, out.float_matrix));
  EXPECT_EQ(in.strings, out.strings);
  EXPECT_EQ(in.int_matrix, out.int_matrix);
  // Doubles keep 16 significant digits: compare with the text's value.
  auto reparsed = [](const std::vector<double> &v) {
    std::vector<double> r;
    char buf[40];
    for (double d : v) {
      std::snprintf(buf, sizeof buf, "%.16g", d);
      r.push_back(std::strtod(buf, nullptr));
    }
    return r;
  };
  EXPECT_EQ(in.doubles, reparsed(out.doubles));
  EXPECT_EQ(in.double_matrix, reparsed(out.double_matrix));
}

// Numbers in blocks are read as the C library reads them, spellings that no
// writer of the toolkit produces included: signs, blanks and tabs before the
// value, hexadecimal, infinities and NaNs, subnormals, overflow, halfway
// cases, long digit strings and text after the number (which ends it).
TEST(ParamUtil, NumberSpellingsReadAsTheCLibraryReadsThem) {
  const std::string spellings[] = {
      "+1.5", "-.25", "7.", "1e-40", "1e-310", "1.1754943e-38", "2.2250738585072011e-308",
      "1e39", "-1e309", "3.40282356e38", "0x1p-3", "-0X1.8P1", "inf", "-Infinity", "nan",
      "nan(12)", "16777217", "9007199254740993", std::string(40, '9'), "2.5x", "1e5e5",
      "\t+3", "0.1", "-0",
  };
  const int n = static_cast<int>(std::size(spellings));
  std::vector<float> floats(static_cast<size_t>(n), -1.0f);
  std::vector<double> doubles(static_cast<size_t>(n), -1.0);
  std::vector<float> matrix(static_cast<size_t>(n), -1.0f);
  float gain = -1.0f;
  double rate = -1.0;
  std::string text = "<BEGIN_PARAM>\n{BEGIN_VECTOR\nfloats " + std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) text += std::to_string(i) + "    " + spellings[i] + "\n";
  text += "END_VECTOR}\n{BEGIN_VECTOR\ndoubles " + std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) text += " \t" + std::to_string(i) + "\t" + spellings[i] + "\n";
  text += "END_VECTOR}\n{BEGIN_MATRIX\nmatrix " + std::to_string(n) + " 1\n";
  for (int i = 0; i < n; ++i) text += std::to_string(i) + " 0 " + spellings[i] + "\n";
  text += "END_MATRIX}\ngain           +2.5e-40\nrate           -0x1p-1074\n<END_PARAM>\n";
  std::vector<PARAM> tab = {
      {"floats", PARAM_FLOAT_VECTOR, floats.data(), n, 0},
      {"doubles", PARAM_DOUBLE_VECTOR, doubles.data(), n, 0},
      {"matrix", PARAM_FLOAT_MATRIX, matrix.data(), n, 1},
      {"gain", PARAM_FLOAT, &gain, 0, 0},
      {"rate", PARAM_DOUBLE, &rate, 0, 0},
  };
  FilePtr fp = stream_with(text);
  ASSERT_EQ(param_getblk(fp.get(), tab.data(), static_cast<int>(tab.size())), 5);
  std::vector<float> want_floats;
  std::vector<double> want_doubles;
  for (const std::string &s : spellings) {
    want_floats.push_back(std::strtof(s.c_str(), nullptr));
    want_doubles.push_back(std::strtod(s.c_str(), nullptr));
  }
  EXPECT_TRUE(same_bits(floats, want_floats));
  EXPECT_TRUE(same_bits(doubles, want_doubles));
  EXPECT_TRUE(same_bits(matrix, want_floats));
  EXPECT_TRUE(same_bits(std::vector<float>{gain}, {std::strtof("+2.5e-40", nullptr)}));
  EXPECT_TRUE(same_bits(std::vector<double>{rate}, {std::strtod("-0x1p-1074", nullptr)}));
}

// Entry lines spelled as the writer spells them are read the short way,
// others the full way; both must give what the C library gives for the
// value's text. Random decimal spellings of up to 17 significant digits
// and powers of ten around the range the short way takes, numbers that lie
// exactly halfway between two floats (or round in double to that point),
// and lines that only look like the writer's.
TEST(ParamUtil, ShortDecimalsReadAsStrtofReadsThem) {
  std::mt19937 gen(77);
  std::vector<std::string> spellings = {
      "16777217", "16777219", "0.1", "-0", "0", "00012.5000", "1e+05", "1E5", "1e-0005", ".5",
      "5.", "-.75", "3.4028235e38", "3.4028236e38", "1.17549435e-38", "1.1754942e-38",
      "8.589973e9", "1.00000005960464477539", "0.000000000000000000001", "1e22", "1e23",
      "123456789012345", "1234567890123456", "4.9e-324", "1e-45", "7.0064923e-45",
      // halfway between 1 and the next float, with a short spelling in double
      "1.000000059604644775390625", "1.0000000596046448", "1.00000006"};
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(gen() % 17);
    std::string mantissa;
    for (int d = 0; d < digits; ++d) mantissa += static_cast<char>('0' + gen() % 10);
    const int point = static_cast<int>(gen() % (digits + 1));
    std::string text = gen() % 2 ? "-" : "";
    if (point == 0 && gen() % 2) text += "0";  // "0.123" as well as ".123"
    text += mantissa.substr(0, point);
    text += ".";
    text += mantissa.substr(point);
    if (gen() % 2) {
      text += 'e';
      text += std::to_string(static_cast<int>(gen() % 61) - 30);
    }
    spellings.push_back(text);
  }
  // Floats written as the writer writes them, and the halfway points of
  // neighbouring floats printed with few digits where they have them.
  for (int i = 0; i < 20000; ++i) {
    const float f = std::ldexp(static_cast<float>(gen() % 16777216) / 16777216.0f,
                               static_cast<int>(gen() % 80) - 40);
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
    spellings.push_back(text);
    const double half = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f * f + 1.0f))) / 2;
    std::snprintf(text, sizeof text, "%.15g", half);
    spellings.push_back(text);
  }
  const int n = static_cast<int>(spellings.size());
  // The same values in lines the short way refuses: a carriage return, tabs,
  // a plus sign, text after the number.
  const std::string tails[] = {"\n", "\r\n", "\t\n", "  x\n"};
  for (const std::string &tail : tails) {
    SCOPED_TRACE(testing::PrintToString(tail));
    std::vector<float> vec(static_cast<size_t>(n), -1.0f);
    std::vector<float> mat(static_cast<size_t>(n), -1.0f);
    std::string text = "<BEGIN_PARAM>\n{BEGIN_VECTOR\nv " + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) text += std::to_string(i) + "    " + spellings[i] + tail;
    text += "END_VECTOR}\n{BEGIN_MATRIX\nm " + std::to_string(n) + " 1\n";
    for (int i = 0; i < n; ++i) text += std::to_string(i) + " 0\t" + spellings[i] + tail;
    text += "END_MATRIX}\n<END_PARAM>\n";
    PARAM tab[] = {{"v", PARAM_FLOAT_VECTOR, vec.data(), n, 0},
                   {"m", PARAM_FLOAT_MATRIX, mat.data(), n, 1}};
    FilePtr fp = stream_with(text);
    ASSERT_EQ(param_getblk(fp.get(), tab, 2), 2);
    int wrong = 0;
    for (int i = 0; i < n; ++i) {
      const float want = std::strtof(spellings[i].c_str(), nullptr);
      if (!same_bits(std::vector<float>{vec[i]}, {want}) || !same_bits(std::vector<float>{mat[i]}, {want})) {
        if (++wrong <= 5) ADD_FAILURE() << spellings[i] << ": read " << vec[i] << " and " << mat[i] << ", strtof " << want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Scalar lines as the writer writes them are read the short way, others
// the full way; ints read as stoi reads them (octal and hexadecimal
// spellings included), floats as strtof, whatever follows the value.
TEST(ParamUtil, ScalarLinesReadAsStoiAndStrtofReadThem) {
  const char *ints[] = {"0", "-0", "7", "-5", "010", "0x1F", "123456789", "1234567890", "+3",
                        "12abc"};
  const char *floats[] = {"2.5", "-.5", "1e-40", "3.4028236e38", "16777217", "0.1", "1e5x", "+1"};
  const char *tails[] = {"\n", "   \n", "\r\n", "  more words\n"};
  for (const char *tail : tails) {
    for (const char *i : ints) {
      int got = -99;
      PARAM tab[] = {{"count", PARAM_INT, &got, 0, 0}};
      FilePtr fp = stream_with(std::string("<BEGIN_PARAM>\ncount          ") + i + tail + "<END_PARAM>\n");
      EXPECT_EQ(param_getblk(fp.get(), tab, 1), 1) << i;
      EXPECT_EQ(got, stoi(i)) << i << testing::PrintToString(tail);
    }
    for (const char *f : floats) {
      float got = -99.0f;
      PARAM tab[] = {{"gain", PARAM_FLOAT, &got, 0, 0}};
      FilePtr fp = stream_with(std::string("<BEGIN_PARAM>\ngain           ") + f + tail + "<END_PARAM>\n");
      EXPECT_EQ(param_getblk(fp.get(), tab, 1), 1) << f;
      EXPECT_TRUE(same_bits(std::vector<float>{got}, {std::strtof(f, nullptr)})) << f;
    }
  }
}

// A block read whole (which takes the lines that name the entries in table
// order the short way) sets what reading it line by line sets, for lines in
// and out of order, a repeated label, a label with a blank, and spellings
// the short way leaves to the full reader; the stream ends at the same place.
TEST(ParamUtil, BlocksInTableOrderReadAsLineByLine) {
  struct Values {
    int count = -99, level = -99, fifth = -99;
    float gain = -99.0f;
    float shares[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  };
  // The fifth entry's label: "count" again (never set: the first of a label
  // wins), or one with a blank (never set: the line's first word is "a").
  const auto table = [](Values &v, const char *fifth) {
    return std::vector<PARAM>{{"count", PARAM_INT, &v.count, 0, 0},
                              {"gain", PARAM_FLOAT, &v.gain, 0, 0},
                              {"level", PARAM_INT, &v.level, 0, 0},
                              {"shares", PARAM_FLOAT_VECTOR, v.shares, 4, 0},
                              {fifth, PARAM_INT, &v.fifth, 0, 0}};
  };
  const std::string in_order =
      "count          7\ngain           0.679165661\nlevel          -12\n"
      "{BEGIN_VECTOR\nshares 4\n0    0.25\n1    0.123456789012\n2    0.123456789012\n...\n"
      "3    1e-3\nEND_VECTOR}\n";
  const struct {
    const char *what;
    const char *fifth;
    std::string lines;
  } cases[] = {
      {"in table order", "count", in_order},
      {"a repeated label", "count", in_order + "count          8\n"},
      {"a label with a blank", "a b", in_order + "a b            5\n"},
      {"out of order, unknown labels", "count",
       "level          3\nnoise          4\ngain           1.5\ncount          2\n"},
      {"labels that are prefixes of others", "count",
       "countx         5\ncoun           4\ngain2 1\n"},
      {"spellings left to the full reader", "count",
       "count\t7\ngain           1e5x\nlevel          -0\n{BEGIN_VECTOR\nshares  2 9\n"
       "0\t0.5\n1    +2\nEND_VECTOR}\ncount          007\n"},
      {"long values and spaces", "count",
       "count          1234567890\ngain           0.12345678901234567890123\nlevel" +
           std::string(80, ' ') + "6\ngain  .5e+3\n"},
      {"carriage returns and trailing words", "count",
       "count          7 more\r\ngain           2.5   \nlevel          9\r\n"
       "{BEGIN_VECTOR\nshares 3\r\n0    1\r\nEND_VECTOR}\r\n"},
      {"a vector shorter than the table's, and an empty one", "count",
       "count          1\ngain           2\nlevel          3\n{BEGIN_VECTOR\nshares 0\nEND_VECTOR}\n"
       "{BEGIN_VECTOR\nshares 2\n1    4\nEND_VECTOR}\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A comment after the block keeps the whole block far from the end of
    // the stream's buffer, where the short way gives up.
    const std::string text =
        "<BEGIN_PARAM>\n" + c.lines + "<END_PARAM>\n" + std::string(300, '#') + "\n";
    Values whole, by_line;
    std::vector<PARAM> tab_whole = table(whole, c.fifth);
    std::vector<PARAM> tab_lines = table(by_line, c.fifth);
    FilePtr fp_whole = stream_with(text);
    FilePtr fp_lines = stream_with(text);
    const int n = static_cast<int>(tab_whole.size());
    const int nset = param_getblk(fp_whole.get(), tab_whole.data(), n);
    ASSERT_EQ(param_find_begblk(fp_lines.get()), 0);
    int nset_lines = 0;
    for (int r; (r = param_get(fp_lines.get(), tab_lines.data(), n)) != 0;) {
      ASSERT_GT(r, 0);
      if (r == 2) ++nset_lines;
    }
    EXPECT_EQ(nset, nset_lines);
    EXPECT_EQ(std::memcmp(&whole, &by_line, sizeof whole), 0);
    EXPECT_EQ(std::ftell(fp_whole.get()), std::ftell(fp_lines.get()));
    EXPECT_EQ(whole.fifth, -99);
  }
}

// A stream over text that reads it through a buffer of exactly size bytes
// on the heap, so that a read past the buffer is caught by AddressSanitizer.
class SmallBufferStream {
 public:
  SmallBufferStream(const std::string &text, size_t size) : buffer_(new char[size]) {
    FilePtr file = stream_with(text);
    const int fd = dup(fileno(file.get()));
    EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    fp_.reset(fdopen(fd, "r"));
    EXPECT_EQ(std::setvbuf(fp_.get(), buffer_.get(), _IOFBF, size), 0);
  }
  FILE *get() const { return fp_.get(); }

 private:
  std::unique_ptr<char[]> buffer_;  // outlives the stream
  FilePtr fp_{nullptr, &std::fclose};
};

// An entry line with an index and no value is a bad line, and the reader
// reads nothing past it: not the next line, and not past the stream's
// buffer when the line's newline is the buffer's last byte (some buffer
// size below puts it there).
TEST(ParamUtil, EntryLineWithoutAValueIsReadNoFurtherThanItsEnd) {
  std::vector<int> ints(3, -1);
  std::vector<float> floats(3, -1.0f);
  std::vector<double> doubles(3, -1.0);
  std::vector<double> matrix(6, -1.0);
  const struct {
    const char *what;
    PARAM entry;
    const char *array;  // the array's start and header lines and its first entry
    const char *bad;    // the entry line without a value
  } cases[] = {
      {"int vector", {"v", PARAM_INT_VECTOR, ints.data(), 3, 0}, "{BEGIN_VECTOR\nv 3\n0    1\n",
       "2    \n"},
      {"float vector", {"v", PARAM_FLOAT_VECTOR, floats.data(), 3, 0},
       "{BEGIN_VECTOR\nv 3\n0    1.5\n", "2    \n"},
      {"double vector", {"v", PARAM_DOUBLE_VECTOR, doubles.data(), 3, 0},
       "{BEGIN_VECTOR\nv 3\n0    1.5\n", "2    \n"},
      {"double vector, tab", {"v", PARAM_DOUBLE_VECTOR, doubles.data(), 3, 0},
       "{BEGIN_VECTOR\nv 3\n0    1.5\n", "2\t\n"},
      {"double matrix", {"m", PARAM_DOUBLE_MATRIX, matrix.data(), 3, 2},
       "{BEGIN_MATRIX\nm 3 2\n0 0    1.5\n", "2 1    \n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string head = std::string("<BEGIN_PARAM>\n") + c.array;
    const std::string text = head + c.bad + "1    2.5\n";
    for (size_t size = 1; size <= 64; ++size) {
      SCOPED_TRACE(size);
      SmallBufferStream fp(text, size);
      PARAM tab[] = {c.entry};
      ASSERT_EQ(param_find_begblk(fp.get()), 0);
      testing::internal::CaptureStdout();
      const int result = param_get(fp.get(), tab, 1);
      EXPECT_EQ(testing::internal::GetCapturedStdout(),
                std::string("param_setarray: Bad line, ") + c.bad + "\n");
      EXPECT_EQ(result, -1);
      EXPECT_EQ(std::ftell(fp.get()), static_cast<long>(head.size() + std::strlen(c.bad)));
    }
  }
}

// Storage of a table with an entry of every kind, a repeated label, labels
// that are prefixes of others, the longest label and one with a blank.
struct EveryKind {
  static constexpr int kLength = 40;
  static constexpr int kRows = 6;
  static constexpr int kCols = 5;
  int i = -1, ii = -1, flag = -1, c = -1, again = -1, longest = -1, blank = -1;
  float f = -1.0f;
  double d = -1.0;
  char s[50] = "unset";
  int iv[kLength];
  float fv[kLength];
  double dv[kLength];
  char sv[3 * 8];
  int im[kRows * kCols];
  float fm[kRows * kCols];
  double dm[kRows * kCols];
  PARAM_GROWN_ARRAY gv{}, gm{};

  EveryKind() {
    std::fill(std::begin(iv), std::end(iv), -1);
    std::fill(std::begin(fv), std::end(fv), -1.0f);
    std::fill(std::begin(dv), std::end(dv), -1.0);
    std::fill(std::begin(sv), std::end(sv), 'z');
    std::fill(std::begin(im), std::end(im), -1);
    std::fill(std::begin(fm), std::end(fm), -1.0f);
    std::fill(std::begin(dm), std::end(dm), -1.0);
  }
  ~EveryKind() {
    nn_free(gv.data, "");
    nn_free(gm.data, "");
  }
  EveryKind(const EveryKind &) = delete;
  EveryKind &operator=(const EveryKind &) = delete;

  // The entries the writer writes come first.
  static constexpr int kWritten = 13;
  std::vector<PARAM> table() {
    return {
        {"i", PARAM_INT, &i, 0, 0},
        {"f", PARAM_FLOAT, &f, 0, 0},
        {"flag", PARAM_FLAG, &flag, 0, 0},
        {"s", PARAM_STRING, s, 0, 0},
        {"d", PARAM_DOUBLE, &d, 0, 0},
        {"iv", PARAM_INT_VECTOR, iv, kLength, 0},
        {"sv", PARAM_STRING_VECTOR, sv, 3, 8},
        {"fv", PARAM_FLOAT_VECTOR, fv, kLength, 0},
        {"dv", PARAM_DOUBLE_VECTOR, dv, kLength, 0},
        {"im", PARAM_INT_MATRIX, im, kRows, kCols},
        {"fm", PARAM_FLOAT_MATRIX, fm, kRows, kCols},
        {"dm", PARAM_DOUBLE_MATRIX, dm, kRows, kCols},
        {"ii", PARAM_INT, &ii, 0, 0},
        {"c", PARAM_CHAR, &c, 0, 0},
        {"gv", PARAM_INT_VECTOR | PARAM_GROWN, &gv, 100, 0},
        {"gm", PARAM_FLOAT_MATRIX | PARAM_GROWN, &gm, 1000, 3},
        {"i", PARAM_INT, &again, 0, 0},  // never set: the first of a label wins
        {"l23456789_123456789_123456789_123456789_123456789", PARAM_INT, &longest, 0, 0},
        {"a b", PARAM_INT, &blank, 0, 0},  // never set: a line's first word is "a"
    };
  }

  // Every value, bit for bit.
  std::string bits() const {
    std::string b;
    const auto add = [&b](const void *p, size_t n) { b.append(static_cast<const char *>(p), n); };
    for (const int *v : {&i, &ii, &flag, &c, &again, &longest, &blank}) add(v, sizeof *v);
    add(&f, sizeof f);
    add(&d, sizeof d);
    add(s, sizeof s);
    add(iv, sizeof iv);
    add(fv, sizeof fv);
    add(dv, sizeof dv);
    add(sv, sizeof sv);
    add(im, sizeof im);
    add(fm, sizeof fm);
    add(dm, sizeof dm);
    for (const PARAM_GROWN_ARRAY *g : {&gv, &gm}) {
      add(&g->nslots, sizeof g->nslots);
      add(&g->named, sizeof g->named);
      add(&g->rows, sizeof g->rows);
      add(&g->columns, sizeof g->columns);
      add(g->data, static_cast<size_t>(g->nslots) * 4);  // int and float slots
    }
    return b;
  }
};

// Blocks with every kind of line: one as the writer writes it, with runs,
// and lines of every shape the reader takes, as the writer spells them and
// spelled otherwise (blanks, tabs, carriage returns, signs, leading zeros,
// octal and hexadecimal, words after the value, the longest line and words,
// unknown labels and arrays, labels out of table order), between lines of
// free text. The last block's end line has no newline.
std::string every_line_shape() {
  EveryKind out;
  std::mt19937 gen(50);
  out.i = -123456;
  out.f = 0.1f + 1e-8f;
  out.flag = 1;
  std::strcpy(out.s, "experiment_7");
  out.d = 1.0 / 3.0;
  for (int k = 0; k < EveryKind::kLength; ++k) {
    out.iv[k] = k % 9 < 4 ? 7 : static_cast<int>(gen());
    out.fv[k] = k % 7 < 3 ? 2.5f : random_float(gen);
    out.dv[k] = k % 5 < 3 ? -0.5 : std::ldexp(static_cast<double>(gen()) - 2147483648.0, -40);
  }
  std::strcpy(&out.sv[0], "alpha");
  std::strcpy(&out.sv[8], "");
  std::strcpy(&out.sv[16], "c");
  for (int k = 0; k < EveryKind::kRows * EveryKind::kCols; ++k) {
    out.im[k] = k % 6 < 3 ? 4 : static_cast<int>(gen() % 1000) - 500;
    out.fm[k] = k % 4 < 2 ? 1.0f : random_float(gen);
    out.dm[k] = static_cast<double>(random_float(gen)) / 3.0;
  }
  out.ii = 42;
  std::vector<PARAM> tab = out.table();
  const std::string written = written_block({tab.begin(), tab.begin() + EveryKind::kWritten});
  // The writer's block again, its entries followed in table order by the
  // rest of the table's: the repeated label names the first entry.
  const std::string in_order =
      written.substr(0, written.size() - std::strlen("<END_PARAM>\n")) +
      "c x\n{BEGIN_VECTOR\ngv 2\n0    1\n1    2\nEND_VECTOR}\n"
      "{BEGIN_MATRIX\ngm 2 3\n0 0    1\nEND_MATRIX}\ni 99\n"
      "l23456789_123456789_123456789_123456789_123456789 3\na b 5\n<END_PARAM>\n";
  const std::string longest_line = "unknown_scalar" + std::string(83, ' ') + "7\n";  // 99
  return "a run comment\n" + std::string(120, '-') + " <BEGIN_PARAM>\n\nnormalization data\n" +
         written + in_order +
         "<BEGIN_PARAM>\n"
         "ii             5\ni              7\nf              0.679165661\n"
         "i\t8\ni 010\ni -0\ni 0x1F\ni +3\ni 1234567890\ni 12abc\ni 9 more words\ni 10   \n"
         "i 11\r\n i 12\nii 0\ni   -2147483648\n"
         "f 1e5x\nf +1\nf .5\nf 1e-40\nf 3.4028236e38\nf 1.00000005960464477539\nf -0\n"
         "f inf\nf nan\nf 0.1\tx\nf 1." + std::string(47, '0') + "\n"
         "d 0.1\nd 1e-310\nd -0x1p-1074\nd 2.5\n"
         "flag NO   \nflag YES\ns word\ns " + std::string(49, 'w') + "\nc xyz\n"
         "unknown 12\nunknown a b c\nunknown\t\tvalue\n" + longest_line +
         "l23456789_123456789_123456789_123456789_123456789 3\na b 5\n"
         "{BEGIN_VECTOR\niv 3\n0    1\n1    -2\n2    007\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\niv\t4\n0\t5\n 1    6\n...\n3    9\nEND_VECTOR} trailing\n"
         "{BEGIN_VECTOR\niv 003\n0  \t  -0\n2    2147483647\n1    -2147483648\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\niv 2 extra\n1    3\n ...\n0    4\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\nfv 9\n0    0.25\n1    1e-45\n2    -1.5e+10\n3    +2\n4    0x1p-3\n"
         "5    inf\n6    1.5 x\n7    3.4e38\r\n8    1." + std::string(47, '0') + "\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\ndv 9\n0    0.1\n1    1e-310\n2    -0\n3    nan\n4    2.5e300\n"
         "5    .5\n6    1.\n7    7\n8\t-1e-5\t\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\nsv 3 8\n0    ab\n1    \n2    toolongword\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\nmystery 3\n0    1\n...\nnot numbers\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\nEND_VECTOR}\n{BEGIN_VECTOR\nfv 0\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\ngv 100\n0    1\n50    2\n...\n99    3\nEND_VECTOR}\n"
         "{BEGIN_MATRIX\nim 3 5\n0 0    1\n0 1    1\n...\n2 4    5\nEND_MATRIX}\n"
         "{BEGIN_MATRIX\nfm 2 5\n0\t0\t1.5\n0  1 2.5\n1 3    -0\n1 4 \t 2e-3\nEND_MATRIX}\n"
         "{BEGIN_MATRIX\ndm 6 5\n0 0    0.1\n5 4    1e300\n3 3    -7\nEND_MATRIX}\n"
         "{BEGIN_MATRIX\nweights 100 100\n0 0    1.5\nEND_MATRIX}\n{BEGIN_MATRIX\nEND_MATRIX}\n"
         "{BEGIN_MATRIX\ngm 1000 3\n5 2    7.5\n999 0    -1\nEND_MATRIX}\n"
         "ii -7\n<END_PARAM> more\n"
         "text between blocks\n"
         "  <BEGIN_PARAM>  \n{BEGIN_VECTOR\nfv 2\n0    1\n1    2\nEND_VECTOR}\ni 1\n"
         "  <END_PARAM>\n"
         "<BEGIN_PARAM>\nf 2.5\n<END_PARAM>";
}

// Lines that the reader refuses without ending the run (param_get returns
// -1 after its message), each followed by what the reader then reads as
// lines of the block: an entry line without a value in every kind of
// array, a blank line, words and lines too long, and damaged array headers.
std::string refused_line_shapes() {
  return "<BEGIN_PARAM>\n"
         "{BEGIN_VECTOR\niv 3\n0    1\n1    \n2    3\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\nfv 3\n0    1.5\n1    \n2    3\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\ndv 3\n0    1.5\n1    \n2    3\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\ndv 3\n0    1.5\n1\t\n2    3\nEND_VECTOR}\n"
         "{BEGIN_MATRIX\ndm 2 5\n0 0    1.5\n1 1    \n1 2    3\nEND_MATRIX}\n"
         "{BEGIN_MATRIX\nim 2 5\n0 0    1\n1 1\n1 2    3\nEND_MATRIX}\n"
         "\n"
         "junk\n"
         "i " + std::string(50, '5') + "\n"
         "unknown_scalar" + std::string(84, ' ') + "7\n"
         "i 4294967298\n"
         "{BEGIN_VECTOR\niv 41\n0    1\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\niv -1\n"
         "{BEGIN_VECTOR\nfv 3\n0    1" + std::string(93, ' ') + "\nEND_VECTOR}\n"
         "{BEGIN_VECTOR\nfv 3\n0    1." + std::string(48, '0') + "\nEND_VECTOR}\n"
         "f 1." + std::string(48, '0') + "\n"
         "{BEGIN_VECTOR\n<END_PARAM>\n"
         "{BEGIN_VECTOR\n<END_PARAM> 2\n"
         "{BEGIN_MATRIX\nfm 3\n"
         "{BEGIN_MATRIX\nfm 7 5\n"
         "<END_PARAM>\n";
}

// The blocks of every kind of line with a block-end line before every block
// start, as a model file edited by hand may hold them: between blocks a
// block-end line is free text, whether it stands alone, indented or with
// words after it.
std::string stray_block_ends() {
  std::string text = every_line_shape();
  const std::string start = "\n<BEGIN_PARAM>\n";
  const char *strays[] = {"<END_PARAM>\n", "  <END_PARAM>\n", "<END_PARAM> 2\n<END_PARAM>\n"};
  int k = 0;
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at)) {
    const std::string stray = strays[k++ % 3];
    text.insert(at + 1, stray);
    at += 1 + stray.size() + start.size() - 1;
  }
  EXPECT_GE(k, 3);
  return "<END_PARAM>\n" + text;
}

// All that reading text with the short ways set to ways, through a stream
// buffer of size bytes (0: the C library's own), shows: every result of
// the reader, the stream's position after it, the values after each block
// bit for bit and what the reader printed. Blocks are read whole
// (param_getblk) or, with by_line, line by line (param_get), which refused
// lines do not stop, and the values are then shown after every line (by a
// hash of their bits).
std::string read_trace(const std::string &text, size_t size, unsigned int ways, bool by_line) {
  const unsigned int before = param_short_ways(ways);
  std::unique_ptr<SmallBufferStream> small;
  FilePtr plain(nullptr, &std::fclose);
  FILE *fp = nullptr;
  if (size > 0) {
    small = std::make_unique<SmallBufferStream>(text, size);
    fp = small->get();
  } else {
    plain = stream_with(text);
    fp = plain.get();
  }
  EveryKind values;
  std::vector<PARAM> tab = values.table();
  const int n = static_cast<int>(tab.size());
  std::string trace;
  const auto note = [&](int result) {
    trace += std::to_string(result) + "@" + std::to_string(std::ftell(fp)) + " ";
  };
  testing::internal::CaptureStdout();
  for (int blocks = 0; blocks < 10; ++blocks) {
    if (!by_line) {
      const int result = param_getblk(fp, tab.data(), n);
      note(result);
      if (result < 0) break;
      trace += values.bits();
      continue;
    }
    const int found = param_find_begblk(fp);
    note(found);
    if (found < 0) break;
    for (long last = -1;;) {
      const int result = param_get(fp, tab.data(), n);
      note(result);
      trace += std::to_string(std::hash<std::string>{}(values.bits())) + " ";
      if (result == 0 || std::ftell(fp) == last) break;  // the block's end, or the file's
      last = std::ftell(fp);
    }
    trace += values.bits();
  }
  trace += testing::internal::GetCapturedStdout();
  param_short_ways(before);
  return trace;
}

// The short ways read every kind of line to what the full reader reads from
// it (the same values bit for bit, results, messages and stream positions)
// with any set of them taken and a stream buffer of every size from 1 to
// 300 bytes, so that every line lies across a buffer's end and at its end.
TEST(ParamUtil, ShortWaysReadAsTheFullReaderWithBuffersOfEverySize) {
  const struct {
    const char *what;
    std::string text;
    bool by_line;
  } cases[] = {
      {"blocks read whole", every_line_shape(), false},
      {"blocks read line by line", every_line_shape(), true},
      {"refused lines", refused_line_shapes(), true},
      {"stray block-end lines between blocks, read whole", stray_block_ends(), false},
      {"stray block-end lines between blocks, line by line", stray_block_ends(), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string full = read_trace(c.text, 0, 0, c.by_line);
    ASSERT_NE(full.find("@"), std::string::npos);
    for (size_t size = 1; size <= 300; ++size) {
      for (unsigned int ways = 0; ways <= PARAM_SHORT_ALL; ++ways) {
        // Each way alone and all of them at every size; the other sets at some.
        if (std::popcount(ways) == 2 && size % 16 != 0) continue;
        SCOPED_TRACE("buffer of " + std::to_string(size) + ", ways " + std::to_string(ways));
        ASSERT_EQ(read_trace(c.text, size, ways, c.by_line), full);
      }
    }
  }
}

// A reader that reads one small array per record keeps its storage from
// record to record (forget), and each block still holds only what it names.
TEST(ParamUtil, ForgottenArraysHoldOnlyTheNextBlock) {
  ParamFileArray a;
  PARAM tab[] = {{"v", PARAM_FLOAT_VECTOR | PARAM_GROWN, &a.array, 10, 0}};
  FilePtr fp = stream_with(
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nv 4\n0    1\n1    2\n2    3\n3    4\nEND_VECTOR}\n<END_PARAM>\n"
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nv 2\n1    7\nEND_VECTOR}\n<END_PARAM>\n"
      "<BEGIN_PARAM>\n<END_PARAM>\n");
  ASSERT_EQ(param_getblk(fp.get(), tab, 1), 1);
  EXPECT_TRUE(a.holds(4));
  const void *storage = a.array.data;
  a.forget();
  ASSERT_EQ(param_getblk(fp.get(), tab, 1), 1);
  EXPECT_EQ(a.array.data, storage);
  EXPECT_TRUE(a.holds(2));
  EXPECT_EQ(a.at<float>(0), 0.0f);
  EXPECT_EQ(a.at<float>(1), 7.0f);
  EXPECT_EQ(a.at<float>(2), 0.0f);
  EXPECT_EQ(static_cast<const float *>(a.array.data)[2], 0.0f);  // the first block's 3 is gone
  a.forget();
  ASSERT_EQ(param_getblk(fp.get(), tab, 1), 0);
  EXPECT_FALSE(a.array.named);
  EXPECT_TRUE(a.holds_or_empty(0));
}

TEST(ParamUtil, ReaderFillsRunsAndOnlyTheNamedSlots) {
  struct Case {
    const char *what;
    int count;          // the file's vector length
    const char *lines;  // the entry lines
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"run between entries", 6, "0    5\n1    1\n2    1\n...\n5    9\n", {5, 1, 1, 1, 1, 9}},
      {"run line before any value", 6, "...\n3    4\n", {0, 0, 0, 4, -1, -1}},
      {"run never closed", 6, "0    2\n...\n", {2, -1, -1, -1, -1, -1}},
      {"entries in any order", 6, "4    8\n1    3\n", {-1, 3, -1, -1, 8, -1}},
      {"shorter vector than the table", 3, "0    1\n...\n2    1\n", {1, 1, 1, -1, -1, -1}},
      {"empty vector", 0, "", {-1, -1, -1, -1, -1, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SmallModel model;
    std::string text = "<BEGIN_PARAM>\n{BEGIN_VECTOR\nfeatures " + std::to_string(c.count) +
                       "\n" + c.lines + "END_VECTOR}\n<END_PARAM>\n";
    EXPECT_EQ(read_block(model, text), 1);
    EXPECT_EQ(model.features, c.expected);
  }
}

// A grown array is made as far as the highest slot the file names, so that
// a header's size costs nothing until entries back it.
TEST(ParamUtil, GrownArraysHoldWhatTheFileNames) {
  struct Case {
    const char *what;
    const char *array;  // the array lines of the block
    int named, rows, columns;
    std::vector<int> expected;  // the nslots slots made
  };
  const Case cases[] = {
      {"run to the last element", "{BEGIN_VECTOR\nv 6\n0    5\n1    1\n2    1\n...\n5    9\nEND_VECTOR}\n",
       1, 6, 1, {5, 1, 1, 1, 1, 9}},
      {"entries in any order", "{BEGIN_VECTOR\nv 6\n4    8\n1    3\nEND_VECTOR}\n", 1, 6, 1,
       {0, 3, 0, 0, 8}},
      {"huge header, one entry", "{BEGIN_MATRIX\nm 1000000000 3\n0 1    7\nEND_MATRIX}\n", 1,
       1000000000, 3, {0, 7}},
      // Slot 0 makes room for 64, slot 128 lands exactly on the doubled room.
      {"slot at the doubled room", "{BEGIN_VECTOR\nv 200\n0    1\n128    5\nEND_VECTOR}\n", 1,
       200, 1,
       [] {
         std::vector<int> slots(129, 0);
         slots[0] = 1;
         slots[128] = 5;
         return slots;
       }()},
      {"empty array", "{BEGIN_VECTOR\nv 0\nEND_VECTOR}\n", 1, 0, 1, {}},
      {"array not in the block", "", 0, 0, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PARAM_GROWN_ARRAY v{}, m{};
    PARAM tab[] = {{"v", PARAM_INT_VECTOR | PARAM_GROWN, &v, 200, 0},
                   {"m", PARAM_INT_MATRIX | PARAM_GROWN, &m, 1000000000, 3}};
    FilePtr fp = stream_with(std::string("<BEGIN_PARAM>\n") + c.array + "<END_PARAM>\n");
    EXPECT_EQ(param_getblk(fp.get(), tab, 2), c.named);
    const PARAM_GROWN_ARRAY &got = c.columns == 3 ? m : v;
    EXPECT_EQ(got.named, c.named);
    EXPECT_EQ(got.rows, c.rows);
    EXPECT_EQ(got.columns, c.columns);
    const int *data = static_cast<const int *>(got.data);
    EXPECT_EQ(std::vector<int>(data, data + got.nslots), c.expected);
    nn_free(v.data, "");
    nn_free(m.data, "");
  }
  // A second block naming the array replaces what the first gave.
  PARAM_GROWN_ARRAY v{};
  PARAM tab[] = {{"v", PARAM_FLOAT_VECTOR | PARAM_GROWN, &v, 10, 0}};
  FilePtr fp = stream_with(
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nv 3\n2    1.5\nEND_VECTOR}\n<END_PARAM>\n"
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nv 1\n0    2.5\nEND_VECTOR}\n<END_PARAM>\n");
  EXPECT_EQ(param_getblk(fp.get(), tab, 1), 1);
  EXPECT_EQ(param_getblk(fp.get(), tab, 1), 1);
  ASSERT_EQ(v.nslots, 1);
  EXPECT_EQ(v.rows, 1);
  EXPECT_EQ(static_cast<const float *>(v.data)[0], 2.5f);
  nn_free(v.data, "");
  // A slot whose storage no address space holds is refused, never wrapped.
  PARAM_GROWN_ARRAY d{};
  PARAM huge[] = {{"d", PARAM_DOUBLE_MATRIX | PARAM_GROWN, &d, INT_MAX, INT_MAX}};
  FilePtr far = stream_with(
      "<BEGIN_PARAM>\n{BEGIN_MATRIX\nd 2147483647 2147483647\n2147483646 2147483646    1\n"
      "END_MATRIX}\n<END_PARAM>\n");
  EXPECT_EXIT(param_getblk(far.get(), huge, 1), testing::ExitedWithCode(255),
              "nn_realloc: Can't reallocate 18446744073709551615 bytes for a parameter array");
}

TEST(ParamUtil, ReadsModelFileWithLongCommentLines) {
  // The run comment starts with a 200-character program path, and its
  // command line has "<BEGIN_PARAM>" just past the 99th character.
  FilePtr fp(std::fopen(TESSALY_TEST_DATA "/param_util/model.txt", "r"), &std::fclose);
  ASSERT_NE(fp, nullptr);

  int normalization = -1, ninputs = -1, nclasses = -1, total_trials = -1, max_features = -1;
  PARAM normscalars[] = {
      {"normalization", PARAM_INT, &normalization, 0, 0},
      {"ninputs", PARAM_INT, &ninputs, 0, 0},
      {"nclasses", PARAM_INT, &nclasses, 0, 0},
      {"total_trials", PARAM_INT, &total_trials, 0, 0},
      {"max_features", PARAM_INT, &max_features, 0, 0},
  };
  ASSERT_EQ(param_getblk(fp.get(), normscalars, 5), 5);
  EXPECT_EQ(normalization, 0);
  EXPECT_EQ(ninputs, 2);
  EXPECT_EQ(nclasses, 2);
  EXPECT_EQ(total_trials, 10);
  EXPECT_EQ(max_features, 2);

  int clus_ninputs = -1, by_class = -1;
  std::vector<int> features(3, -1);
  std::vector<float> centers(6, 0.0f);
  PARAM cluster[] = {
      {"ninputs", PARAM_INT, &clus_ninputs, 0, 0},
      {"clus_by_class", PARAM_FLAG, &by_class, 0, 0},
      {"features", PARAM_INT_VECTOR, nullptr, 0, 0},
      {"centers", PARAM_FLOAT_MATRIX, nullptr, 0, 0},
  };
  param_setvarptr("features", features.data(), cluster, 4);
  param_setdim("features", 3, 0, cluster, 4);
  param_setvarptr("centers", centers.data(), cluster, 4);
  param_setdim("centers", 3, 2, cluster, 4);
  ASSERT_EQ(param_getblk(fp.get(), cluster, 4), 4);
  EXPECT_EQ(clus_ninputs, 2);
  EXPECT_EQ(by_class, 1);
  EXPECT_EQ(features, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(centers, (std::vector<float>{-1.5f, -1.5f, -1.5f, -1.5f, -1.5f, 1.0000001f}));

  EXPECT_EQ(param_getblk(fp.get(), cluster, 4), -1);
}

TEST(ParamUtil, UnknownLabelsAreSkippedAndUnnamedEntriesKept) {
  SmallModel model;
  std::string longest_line = "unknown_scalar";
  while (longest_line.size() < 98) longest_line += " 7";
  longest_line += "\n";
  const std::string longest_word = std::string(49, 'w');
  ASSERT_EQ(longest_line.size(), 99u);
  std::string text =
      "<BEGIN_PARAM>\n"
      "other 12\n" +
      longest_line +
      "{BEGIN_VECTOR\n"
      "mystery 3\n"
      "0    1\n"
      "...\n"
      "not even numbers\n"
      "END_VECTOR}\n"
      "{BEGIN_MATRIX\n"
      "weights 100 100\n"
      "0 0    1.5\n"
      "END_MATRIX}\n"
      "{BEGIN_VECTOR\n"
      "END_VECTOR}\n"
      "{BEGIN_MATRIX\n"
      "END_MATRIX}\n"
      "ninputs 3 words after the second are ignored\n"
      "name " + longest_word + "\n"
      "<END_PARAM>\n";
  EXPECT_EQ(read_block(model, text), 2);
  EXPECT_EQ(model.ninputs, 3);
  EXPECT_EQ(model.name, longest_word);
  EXPECT_EQ(model.by_class, -1);
  EXPECT_EQ(model.features, std::vector<int>(6, -1));
  EXPECT_EQ(model.transform, std::vector<float>(9, -1.0f));
}

TEST(ParamUtil, StringSlotsAreCutToTheirWidth) {
  SmallModel model;
  EXPECT_EQ(read_block(model,
                       "<BEGIN_PARAM>\n{BEGIN_VECTOR\nnames 2 8\n"
                       "1    abcdefghijk\n0    short\n"
                       "END_VECTOR}\n<END_PARAM>\n"),
            1);
  EXPECT_STREQ(&model.names[0], "short");
  EXPECT_STREQ(&model.names[8], "abcdefg");
}

TEST(ParamUtil, FindEndblkChecksTheNextLine) {
  struct Case {
    const char *text;
    int result;
    const char *printed;
  };
  const Case cases[] = {
      {"  <END_PARAM> \n", 0, ""},
      {"ninputs 2\n<END_PARAM>\n", -1, "param_find_endblk: Next line not <END_PARAM>\n"},
      {"", -1, "param_find_endblk: Can't find <END_PARAM> line\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    FilePtr fp = stream_with(c.text);
    testing::internal::CaptureStdout();
    int result = param_find_endblk(fp.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(result, c.result);
  }
}

TEST(ParamUtilDeathTest, FormatErrorsPrintOnStdoutAndExitWithStatusOne) {
  const std::string too_long = "ninputs        2" + std::string(83, ' ') + "\n";  // 100
  const std::string too_long_entry = "0    1" + std::string(93, ' ') + "\n";
  const std::string long_word = "name " + std::string(50, 'a') + "\n";
  const std::string cant_finish = "param_getblk: Can't finish\n";
  struct Case {
    std::string block;  // the lines after "<BEGIN_PARAM>"
    std::string printed;
  };
  const Case cases[] = {
      {"\n", "param_get: Bad line, \n\n" + cant_finish},
      {"ninputs 2\n", "param_get: Unexpected EOF, expecting <END_PARAM>\n" + cant_finish},
      {too_long, "param_get: Bad line, " + too_long + "\n" + cant_finish},
      {long_word, "param_get: Bad line, " + long_word + "\n" + cant_finish},
      {"junk\n", "param_get: Can't find array begin string\n\tLine: junk\n\n" + cant_finish},
      {"clus_by_class yes\n", "param_setscalar: Unknown flag value yes for clus_by_class\n"},
      {"features 3\n", "param_setscalar: Bad argument type 6\n"},
      // Vector headers.
      {"{BEGIN_VECTOR\n", "param_get: Unexpected EOF, expecting END_VECTOR}\n" + cant_finish},
      {"{BEGIN_VECTOR\n<END_PARAM>\n",
       "param_get: Unexpected <END_PARAM>, expecting END_VECTOR}\n" + cant_finish},
      {"{BEGIN_VECTOR\nfeatures\n", "param_get: Bad line, features\n\n" + cant_finish},
      {"{BEGIN_VECTOR\nfeatures -1\n", "param_get: Bad line, features -1\n\n" + cant_finish},
      {"{BEGIN_VECTOR\nfeatures 7\n",
       "param_get: Dimension of \"features\": file (7) > table (6)\n" + cant_finish},
      {"{BEGIN_VECTOR\nnames 2 9\n",
       "param_get: Dimension 2 of \"names\": file (9) != table (8)\n" + cant_finish},
      {"{BEGIN_VECTOR\ntransform 9\n", "param_get: Bad line, transform 9\n\n" + cant_finish},
      {"{BEGIN_VECTOR\nninputs 1\n0    4\nEND_VECTOR}\n",
       "param_setarray: No parameter type 0\n" + cant_finish},
      {"{BEGIN_MATRIX\nname 1 1\n", "param_setarray: No parameter type 4\n" + cant_finish},
      // Matrix headers.
      {"{BEGIN_MATRIX\ntransform 3\n", "param_get: Bad line, transform 3\n\n" + cant_finish},
      {"{BEGIN_MATRIX\nother 3\n", "param_get: Bad line, other 3\n\n" + cant_finish},
      {"{BEGIN_MATRIX\n", "param_get: Unexpected EOF, expecting END_MATRIX}\n" + cant_finish},
      {"{BEGIN_MATRIX\n<END_PARAM>\n",
       "param_get: Unexpected <END_PARAM>, expecting END_MATRIX}\n" + cant_finish},
      {"{BEGIN_MATRIX\ntransform 4 3\n",
       "param_get: Dimension 1 of \"transform\": file (4) > table (3)\n" + cant_finish},
      {"{BEGIN_MATRIX\ntransform 3 4\n",
       "param_get: Dimension 2 of \"transform\": file (4) != table (3)\n" + cant_finish},
      {"{BEGIN_MATRIX\nfeatures 2 100\n",
       "param_get: Bad line, features 2 100\n\n" + cant_finish},
      // Entries.
      {"{BEGIN_VECTOR\nfeatures 6\nabc\n", "param_setarray: Bad line, abc\n\n" + cant_finish},
      {"{BEGIN_VECTOR\nfeatures 6\n3\n", "param_setarray: Bad line, 3\n\n" + cant_finish},
      {"{BEGIN_VECTOR\nfeatures 6\n" + too_long_entry,
       "param_get: Bad line, " + too_long_entry + "\n" + cant_finish},
      {"{BEGIN_VECTOR\nfeatures 3\n4    1\n",
       "param_setarray: features indices (4,0) out of range\n"},
      {"{BEGIN_MATRIX\ntransform 3 3\n0 7    1.5\n",
       "param_setarray: transform indices (0,7) out of range\n"},
      {"{BEGIN_MATRIX\ntransform 3 3\n1 -1    2\n",
       "param_setarray: transform indices (1,-1) out of range\n"},
      {"{BEGIN_MATRIX\ntransform 2 3\n2 0    2\n",
       "param_setarray: transform indices (2,0) out of range\n"},
      {"{BEGIN_MATRIX\ntransform 3 3\n0 1\n", "param_setarray: Bad line, 0 1\n\n" + cant_finish},
      {"{BEGIN_VECTOR\nnames 1 8\n0    ab\n1    cd\n",
       "param_setarray: Expecting END_VECTOR}, line=1    cd\n\n"},
      // Numbers above the int range are refused, never wrapped: a value, a
      // size and an index that would wrap to 2, 1 and 0.
      {"ninputs 4294967298\n", "param_get: Bad line, ninputs 4294967298\n\n" + cant_finish},
      {"ninputs -0x80000001\n", "param_get: Bad line, ninputs -0x80000001\n\n" + cant_finish},
      {"{BEGIN_VECTOR\nfeatures 4294967297\n",
       "param_get: Bad line, features 4294967297\n\n" + cant_finish},
      {"{BEGIN_VECTOR\nfeatures 6\n4294967296    1\n",
       "param_setarray: Bad line, 4294967296    1\n\n" + cant_finish},
      {"{BEGIN_MATRIX\ntransform 3 3\n0 4294967296    1.5\n",
       "param_setarray: Bad line, 0 4294967296    1.5\n\n" + cant_finish},
      // End of file inside an array, also one being skipped.
      {"{BEGIN_VECTOR\nfeatures 6\n0    1\n",
       "param_setarray: Unexpected EOF, expecting END_VECTOR}\n" + cant_finish},
      {"{BEGIN_MATRIX\nother 2 2\n0 0    1\n",
       "param_setarray: Unexpected EOF, expecting END_MATRIX}\n" + cant_finish},
      {"{BEGIN_VECTOR\nnames 2 8\n0    ab\n",
       "param_setarray: Unexpected EOF, expecting END_VECTOR}\n" + cant_finish},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EXIT_WITH_STDOUT(
        {
          SmallModel model;
          read_block(model, "<BEGIN_PARAM>\n" + c.block);
        },
        1, c.printed);
  }
}

// In a model file that a program marks as being read, the format error is
// followed by the file and the line the reader stopped at.
TEST(ParamUtilDeathTest, FormatErrorsInAMarkedFileNameFileAndLine) {
  const struct {
    std::string text, printed;
  } cases[] = {
      {"comment\n<BEGIN_PARAM>\nninputs 2\nclus_by_class maybe\n<END_PARAM>\n",
       "param_setscalar: Unknown flag value maybe for clus_by_class\nin m.param, line 4\n"},
      {"<BEGIN_PARAM>\nninputs 2\n\n",
       "param_get: Bad line, \n\nparam_getblk: Can't finish\nin m.param, line 3\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EXIT_WITH_STDOUT(
        {
          SmallModel model;
          FilePtr fp = stream_with(c.text);
          std::vector<PARAM> tab = model.table();
          read_place_enter(fp.get(), "m.param");
          param_getblk(fp.get(), tab.data(), static_cast<int>(tab.size()));
        },
        1, c.printed);
  }
}

TEST(ParamUtilDeathTest, UnknownNameWhenBindingExitsWithStatusOne) {
  SmallModel model;
  std::vector<PARAM> tab = model.table();
  int n = static_cast<int>(tab.size());
  EXPECT_EXIT_WITH_STDOUT(param_setvarptr("centres", nullptr, tab.data(), n), 1,
                          "param_setvarptr: Can't find parameter centres\n");
  EXPECT_EXIT_WITH_STDOUT(param_setdim("centres", 1, 1, tab.data(), n), 1,
                          "param_setdim: Can't find parameter centres\n");
}

}  // namespace
