// Formatting into one block buffer replaces a formatted print per line: the
// generators write millions of lines, and printf's general conversion
// works through the exact decimal value of every number.
#include "data_out.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "errors.h"

namespace {

constexpr int kBlock = 1 << 16;
char block[kBlock];
int used = 0;
const char *program_name = "";

// The shortcut of data_out_g3 covers magnitudes from 1e-30 to 1e30; it
// scales by 10^k for k = -28 .. 34.
constexpr int kMinPow = -28;
constexpr int kMaxPow = 34;
constexpr double kSmallest = 1e-30;
constexpr double kLargest = 1e30;

// 10^k, within a few units in the last place (exact up to 10^22).
struct Powers {
  double p[kMaxPow - kMinPow + 1];
  constexpr Powers() : p() {
    double up = 1.0;
    for (int k = 0; k <= kMaxPow; k++) {
      p[k - kMinPow] = up;
      up *= 10.0;
    }
    double ten_k = 10.0;
    for (int k = -1; k >= kMinPow; k--) {
      p[k - kMinPow] = 1.0 / ten_k;
      ten_k *= 10.0;
    }
  }
  double operator()(int k) const { return p[k - kMinPow]; }
};
constexpr Powers kPow10;

// How far the scaled value may lie from a rounding boundary before the
// shortcut leaves the case to the exact conversion. The scaled value (below
// 1000) is off by a few units in the last place of a double, some 1e-13.
constexpr double kTieBand = 1e-9;

// The exact conversion: std::to_chars with a precision gives printf's
// digits, as the standard requires.
char *g3_exact(char *p, double value) {
  return std::to_chars(p, p + 24, value, std::chars_format::general, 3).ptr;
}

void write_block(void) {
  int done = 0;
  while (done < used) {
    const ssize_t n = write(STDOUT_FILENO, block + done, static_cast<size_t>(used - done));
    if (n < 0 && errno == EINTR) continue;
    // A full disk or a closed pipe reader must not pass for a complete
    // data set.
    if (n <= 0) fatal_error("%s: error writing to standard output", program_name);
    done += static_cast<int>(n);
  }
  used = 0;
}

}  // namespace

char *data_out_int(char *p, int value) { return std::to_chars(p, p + 11, value).ptr; }

char *data_out_g3(char *p, double value) {
  const double a = std::fabs(value);
  if (!(a >= kSmallest && a <= kLargest)) {
    if (value == 0.0) {
      if (std::signbit(value)) *p++ = '-';
      *p++ = '0';
      return p;
    }
    return g3_exact(p, value);
  }
  // The decimal exponent e of a, from its binary one: 10^e <= a < 10^(e+1)
  // once corrected below. (b * 1233) >> 12 is floor(b log10 2) here.
  const int b = static_cast<int>((std::bit_cast<std::uint64_t>(a) >> 52) & 0x7ff) - 1023;
  int e = (b * 1233) >> 12;
  // s = a / 10^(e-2) lies in [100, 1000): three digits before the point.
  double s = a * kPow10(2 - e);
  if (s >= 1000.0) s = a * kPow10(2 - ++e);
  if (s < 100.0) s = a * kPow10(2 - --e);
  const double whole = std::floor(s);
  const double frac = s - whole;
  if (std::fabs(frac - 0.5) < kTieBand) return g3_exact(p, value);
  int digits = static_cast<int>(whole) + (frac > 0.5 ? 1 : 0);
  if (digits == 1000) {
    digits = 100;
    e++;
  }
  const char d[3] = {static_cast<char>('0' + digits / 100), static_cast<char>('0' + digits / 10 % 10),
                     static_cast<char>('0' + digits % 10)};
  // Significant digits left once trailing zeros go, as "%g" drops them.
  const int nd = d[2] != '0' ? 3 : d[1] != '0' ? 2 : 1;
  if (value < 0.0) *p++ = '-';
  if (e >= -4 && e < 3) {
    if (e < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int z = -1; z > e; z--) *p++ = '0';
      for (int i = 0; i < nd; i++) *p++ = d[i];
      return p;
    }
    // e + 1 digits before the point, the rest after it when not zero.
    for (int i = 0; i <= e; i++) *p++ = d[i];
    if (nd > e + 1) {
      *p++ = '.';
      for (int i = e + 1; i < nd; i++) *p++ = d[i];
    }
    return p;
  }
  *p++ = d[0];
  if (nd > 1) {
    *p++ = '.';
    for (int i = 1; i < nd; i++) *p++ = d[i];
  }
  *p++ = 'e';
  *p++ = e < 0 ? '-' : '+';
  const int x = e < 0 ? -e : e;
  *p++ = static_cast<char>('0' + x / 10);
  *p++ = static_cast<char>('0' + x % 10);
  return p;
}

void data_out_start(const char *program) {
  program_name = program;
  used = 0;
}

char *data_out_line(void) {
  if (used > kBlock - kDataOutLine) write_block();
  return block + used;
}

void data_out_end_line(char *end) { used = static_cast<int>(end - block); }

void data_out_finish(void) { write_block(); }
