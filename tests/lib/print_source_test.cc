// Tests of the C array printers: exact texts of every printer, line breaks
// of long vectors, and size names against decimal sizes.
#include "print_source.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Checks each C-source printer by capturing what it writes to stdout and comparing it with one
// exact expected text. The helper printed runs a printer while gtest captures stdout and returns
// the captured text. The table test pairs each printer call with its text, so any change of
// spacing, line breaking or size naming fails that case by name. Fixed arrays at namespace scope
// serve as data, with row-pointer tables for the matrix printers and an index list for the sampled
// printers.
std::string printed(const std::function<void()> &print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

// Five values, one more than the four a float line holds, so the last one lands after a newline.
const float five[] = {1.0f, -2.5f, 0.125f, 1e-7f, 3e20f};
// Nine values, one more than the eight an int line holds.
const int nine[] = {0, 1, -2, 30, 400, 5000, 60000, 7, 8};
const float row0[] = {1.0f, 2.0f, 3.0f};
const float row1[] = {4.0f, 5.0f, 6.0f};
const float row2[] = {7.0f, 8.0f, 9.0f};
// The matrix printers take an array of row pointers; a two-row print reads only row0 and row1.
const float *const rows[] = {row0, row1, row2};
const int irow0[] = {1, 2};
const int irow1[] = {3, 4};
const int *const irows[] = {irow0, irow1};
// Index list for the sampled printers: index 2 comes first, so sampled vectors print five[2] =
// 0.125 before five[0] = 1.0 and sampled matrices print rows[2] before rows[0].
const int picks[] = {2, 0};

TEST(PrintSource, PrintersLayOutTheirArraysExactly) {
  // Each case carries its own description in what, so a failed comparison names the printer that
  // broke.
  struct Case {
    const char *what;
    std::function<void()> print;
    const char *text;
  };
  // Null size names differ by printer: a float vector prints its count in decimal, a float matrix
  // with only a second name prints [1][C], while the sampled float matrix and the int matrix print
  // both sizes in decimal once either name is null.
  const Case cases[] = {
      {"five floats: four on a line, the fifth after a newline and a blank",
       [] { print_vector(five, 5); },
       "  1.000000e+00,  -2.500000e+00,   1.250000e-01,   1.000000e-07, \n   3.000000e+20, "},
      {"nine ints: eight on a line", [] { print_ivector(nine, 9); },
       "     0,      1,     -2,     30,    400,   5000,  60000,      7, \n      8, "},
      {"named vector", [] { print_vector_initialization("means", five, 2, "NINPUTS"); },
       "\nstatic float means[NINPUTS] = {\n\t  1.000000e+00,  -2.500000e+00, };\n"},
      {"unnamed vector", [] { print_vector_initialization("v", five, 1, nullptr); },
       "\nstatic float v[1] = {\n\t  1.000000e+00, };\n"},
      {"named matrix",
       [] { print_matrix_initialization("x_y", rows, 2, 3, "NCLASSES+1", "NINPUTS+1"); },
       "\nstatic float x_y[NCLASSES+1][NINPUTS+1] = {\n"
       "\t{  1.000000e+00,   2.000000e+00,   3.000000e+00, },\n"
       "\t{  4.000000e+00,   5.000000e+00,   6.000000e+00, },\n"
       " };\n"},
      {"matrix with one name", [] { print_matrix_initialization("m", rows, 1, 2, nullptr, "C"); },
       "\nstatic float m[1][C] = {\n\t{  1.000000e+00,   2.000000e+00, },\n };\n"},
      {"sampled vector", [] { print_sampled_vector_initialization("sdevs", five, 2, "N", picks); },
       "\nstatic float sdevs[N] = {\n\t  1.250000e-01,   1.000000e+00, \n };\n"},
      {"sampled matrix",
       [] { print_sampled_matrix_initialization("t", rows, 2, 3, "N", "R", picks); },
       "\nstatic float t[N][R] = {"
       "\n\t{  7.000000e+00,   8.000000e+00,   9.000000e+00, }, "
       "\n\t{  1.000000e+00,   2.000000e+00,   3.000000e+00, }, \n };\n"},
      {"sampled matrix with one name: both sizes decimal",
       [] { print_sampled_matrix_initialization("t", rows, 1, 2, "N", nullptr, picks); },
       "\nstatic float t[1][2] = {\n\t{  7.000000e+00,   8.000000e+00, }, \n };\n"},
      {"int matrix", [] { print_imatrix_initialization("im", irows, 2, 2, "A", "B"); },
       "\nstatic int im[A][B] = {\n\t{     1,      2, }, \n\t{     3,      4, }, \n };\n"},
      {"int matrix without names", [] { print_imatrix_initialization("im", irows, 1, 2, nullptr, "B"); },
       "\nstatic int im[1][2] = {\n\t{     1,      2, }, \n };\n"},
      {"int vector", [] { print_ivector_initialization("features", picks, 2, "NINPUTS"); },
       "\nstatic int features[NINPUTS] = {\n\t     2,      0,  };\n"},
      {"unnamed int vector", [] { print_ivector_initialization("nbins", nine, 1, nullptr); },
       "\nstatic int nbins[1] = {\n\t     0,  };\n"},
  };
  // Every case gets its own capture, so one printer's output never counts toward the next case.
  for (const Case &c : cases) EXPECT_EQ(printed(c.print), c.text) << c.what;
}

}  // namespace
