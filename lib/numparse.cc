// Fast conversion of decimal number text, exact against the C library.
#include "numparse.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The characters a decimal number can hold after its first one.
bool is_number_char(char c) {
  return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// A real number whose spelling std::from_chars reads as strtof and strtod
// do: an optional '-', then a digit or a point. Blanks, '+', "inf", "nan"
// and the rest are left to the C library.
bool plain_real_start(const char *begin, const char *end) {
  const char *p = begin < end && *begin == '-' ? begin + 1 : begin;
  return p < end && (is_digit(*p) || *p == '.');
}

// from_chars on begin .. end-1. True with *value and *ptr (where the number
// ends) set when the result is the C library's: a spelling that starts
// plainly, read without a range error, whose value is zero or a normal
// number above the least one (the C library may set ERANGE at or below it,
// where from_chars does not).
template <typename T>
bool fast_real(const char *begin, const char *end, T *value, const char **ptr) {
  if (!plain_real_start(begin, end)) return false;
  T v;
  const std::from_chars_result r = std::from_chars(begin, end, v);
  if (r.ec != std::errc()) return false;
  if (v != 0 && !(std::fabs(v) > std::numeric_limits<T>::min())) return false;
  *value = v;
  *ptr = r.ptr;
  return true;
}

// The prefix readers: the number ends where the characters a number can
// hold end (the NUL always does). A 'x' after it makes it hexadecimal,
// which from_chars does not read.
template <typename T>
bool fast_prefix(const char *text, T *value, char **end) {
  const char *last = text;
  while (is_number_char(*last)) ++last;
  const char *ptr = nullptr;
  if (!fast_real(text, last, value, &ptr) || *ptr == 'x' || *ptr == 'X') return false;
  if (end != nullptr) *end = const_cast<char *>(ptr);
  return true;
}

// A token as a C string of its own, for the C library (a NUL byte inside
// the token ends the string there).
class TokenText {
 public:
  TokenText(const char *begin, const char *end) {
    const size_t n = static_cast<size_t>(end - begin);
    if (n < sizeof small_) {
      std::memcpy(small_, begin, n);
      small_[n] = '\0';
      text_ = small_;
    } else {
      large_.assign(begin, n);
      text_ = large_.c_str();
    }
  }
  const char *c_str() const { return text_; }

 private:
  char small_[64];
  std::string large_;
  const char *text_;
};

// The token readers' way through the C library, for what the fast path
// leaves; kept out of line so that the fast path stays a small leaf.
[[gnu::noinline]] bool slow_float_token(const char *begin, const char *end, float *value) {
  const TokenText token(begin, end);
  const char *text = token.c_str();
  if (text[0] == '\0') return false;
  char *stop = nullptr;
  const float v = std::strtof(text, &stop);
  if (*stop != '\0') return false;
  *value = v;
  return true;
}

[[gnu::noinline]] bool slow_int_token(const char *begin, const char *end, int *value) {
  const TokenText token(begin, end);
  const char *text = token.c_str();
  if (text[0] == '\0') return false;
  char *stop = nullptr;
  errno = 0;
  const long v = std::strtol(text, &stop, 10);
  if (*stop != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

float numparse_strtof(const char *text, char **end) {
  float v;
  if (fast_prefix(text, &v, end)) return v;
  return std::strtof(text, end);
}

double numparse_strtod(const char *text, char **end) {
  double v;
  if (fast_prefix(text, &v, end)) return v;
  return std::strtod(text, end);
}

long numparse_strtol(const char *text, char **end) {
  // An optional '-' and decimal digits; from_chars refuses an overflow,
  // which strtol reports with ERANGE.
  const char *p = text[0] == '-' ? text + 1 : text;
  if (is_digit(*p)) {
    const char *last = p + 1;
    while (is_digit(*last)) ++last;
    long v;
    const std::from_chars_result r = std::from_chars(text, last, v);
    if (r.ec == std::errc()) {
      if (end != nullptr) *end = const_cast<char *>(r.ptr);
      return v;
    }
  }
  return std::strtol(text, end, 10);
}

bool numparse_float_token(const char *begin, const char *end, float *value) {
  float v;
  const char *ptr = nullptr;
  if (fast_real(begin, end, &v, &ptr) && ptr == end) {
    *value = v;
    return true;
  }
  return slow_float_token(begin, end, value);
}

bool numparse_plain_float(const char *begin, const char *end, float *value, const char **stop) {
  return fast_real(begin, end, value, stop);
}

bool numparse_plain_double(const char *begin, const char *end, double *value, const char **stop) {
  return fast_real(begin, end, value, stop);
}

bool numparse_int_token(const char *begin, const char *end, int *value) {
  const char *p = begin < end && *begin == '-' ? begin + 1 : begin;
  if (p < end && is_digit(*p)) {
    int v;
    const std::from_chars_result r = std::from_chars(begin, end, v);
    if (r.ec == std::errc() && r.ptr == end) {
      *value = v;
      return true;
    }
  }
  return slow_int_token(begin, end, value);
}
