// The generators' number formatting gives printf's text for every value:
// awkward values one by one, then sweeps over floats and doubles.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "data_out.h"

namespace {

std::string g3(double v) {
  char buf[kDataOutLine];
  return std::string(buf, data_out_g3(buf, v));
}

std::string printf_g3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

TEST(DataOut, AwkwardValuesPrintAsPrintfDoes) {
  struct Case {
    double value;
    const char *text;  // printf's, written out where it is the point
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
      {std::nan(""), "nan"},
      {-std::nan(""), "-nan"},
      // Exact halves of the last digit round to even, as the exact
      // decimal value says.
      {1.125, "1.12"},
      {1.375, "1.38"},
      {100.5, "100"},
      {101.5, "102"},
      {1235.0, "1.24e+03"},
      {1245.0, "1.24e+03"},
      {998.5, "998"},
      {999.5, "1e+03"},
      {-0.0078125, "-0.00781"},
      // Near halves that are not halves in binary.
      {static_cast<double>(2.675f), "2.67"},
      {2.675, "2.67"},
      {static_cast<double>(0.1f), "0.1"},
      {static_cast<double>(1.005f), "1"},
      // Trailing zeros and the point go; the switch to the exponent form is
      // decided after rounding.
      {1.0, "1"},
      {10.0, "10"},
      {12.5, "12.5"},
      {-120.0, "-120"},
      {999.4999, "999"},
      {999.96, "1e+03"},
      {0.0001, "0.0001"},
      {0.000123456, "0.000123"},
      {9.9951e-5, "0.0001"},
      {9.9949e-5, "9.99e-05"},
      {-2.5e-7, "-2.5e-07"},
      {123456789.0, "1.23e+08"},
      // The ends of the fast range and beyond it.
      {1e-30, "1e-30"},
      {9.999e-31, "1e-30"},
      {1e30, "1e+30"},
      {1.0001e30, "1e+30"},
      {1e100, "1e+100"},
      {-1.5e-300, "-1.5e-300"},
      {static_cast<double>(FLT_MAX), "3.4e+38"},
      {static_cast<double>(-FLT_MIN), "-1.18e-38"},
      {static_cast<double>(std::bit_cast<float>(1u)), "1.4e-45"},
      {DBL_MAX, "1.8e+308"},
      {std::bit_cast<double>(std::uint64_t{1}), "4.94e-324"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(printf_g3(c.value), c.text) << "the table is wrong for " << c.text;
    EXPECT_EQ(g3(c.value), c.text);
  }
}

TEST(DataOut, EveryFloatOfASweepPrintsAsPrintfDoes) {
  // Bit patterns 0, 4099, 2 x 4099, ...: every exponent and sign, many
  // mantissas; then every float next to the powers of ten and the
  // thousandths, where rounding carries into another digit.
  int mismatches = 0;
  auto check = [&](float f) {
    const double v = static_cast<double>(f);
    if (g3(v) != printf_g3(v) && ++mismatches <= 10)
      ADD_FAILURE() << std::bit_cast<std::uint32_t>(f) << ": " << g3(v) << " vs " << printf_g3(v);
  };
  for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099)
    check(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  for (int e = -45; e <= 38; e++) {
    for (double m : {1.0, 9.995, 9.985, 1.005, 1.235}) {
      const float f = static_cast<float>(m * std::pow(10.0, e));
      float lo = f, hi = f;
      for (int i = 0; i < 64; i++) {
        check(lo);
        check(-hi);
        lo = std::nextafter(lo, 0.0f);
        hi = std::nextafter(hi, INFINITY);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(DataOut, RandomDoublesPrintAsPrintfDoes) {
  std::mt19937_64 gen(17);
  int mismatches = 0;
  for (int i = 0; i < 300000; i++) {
    // Any bit pattern, and values of moderate size with full mantissas.
    const double any = std::bit_cast<double>(gen());
    const double moderate =
        std::ldexp(static_cast<double>(gen() >> 11), static_cast<int>(gen() % 200) - 150);
    for (double v : {any, moderate, -moderate}) {
      if (g3(v) != printf_g3(v) && ++mismatches <= 10)
        ADD_FAILURE() << v << ": " << g3(v) << " vs " << printf_g3(v);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(DataOut, IntegersPrintAsPrintfDoes) {
  for (int v : {0, 1, -1, 9, 10, 255, -4096, INT_MAX, INT_MIN}) {
    char buf[kDataOutLine], want[32];
    std::snprintf(want, sizeof want, "%d", v);
    EXPECT_EQ(std::string(buf, data_out_int(buf, v)), want);
  }
}

}  // namespace
