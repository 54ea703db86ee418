// Tests of the fast number conversions against the C library they replace.
#include "numparse.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// What one conversion gave: the value's bits, where it stopped and errno.
struct Result {
  uint64_t bits = 0;
  long used = 0;
  int error = 0;
  bool operator==(const Result &o) const {
    return bits == o.bits && used == o.used && error == o.error;
  }
};

template <typename T>
uint64_t bits_of(T v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof v);
  return b;
}

template <typename Convert>
Result converted(const char *text, Convert convert) {
  char *end = nullptr;
  errno = 0;
  const auto v = convert(text, &end);
  Result r;
  r.error = errno;
  r.bits = bits_of(v);
  r.used = end - text;
  return r;
}

std::string shown(const std::string &text) {
  std::string s;
  for (char c : text) {
    if (c == '\0') {
      s += "\\0";
    } else if (static_cast<unsigned char>(c) < ' ') {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", static_cast<unsigned char>(c));
      s += b;
    } else {
      s += c;
    }
  }
  return "[" + s + "]";
}

// Checks the three prefix readers on text against strtof, strtod and
// strtol: the same bits, the same end and the same errno.
void expect_as_c_library(const std::string &text) {
  const char *t = text.c_str();
  EXPECT_EQ(converted(t, numparse_strtof), converted(t, [](const char *s, char **e) {
              return std::strtof(s, e);
            })) << "strtof " << shown(text);
  EXPECT_EQ(converted(t, numparse_strtod), converted(t, [](const char *s, char **e) {
              return std::strtod(s, e);
            })) << "strtod " << shown(text);
  EXPECT_EQ(converted(t, numparse_strtol), converted(t, [](const char *s, char **e) {
              return std::strtol(s, e, 10);
            })) << "strtol " << shown(text);
}

// The token readers' meaning spelled with the C library: the token as a C
// string of its own (a NUL ends it), read whole.
bool c_library_float_token(const std::string &token, float *value) {
  const char *s = token.c_str();
  if (s[0] == '\0') return false;
  char *end = nullptr;
  const float v = std::strtof(s, &end);
  if (*end != '\0') return false;
  *value = v;
  return true;
}

bool c_library_int_token(const std::string &token, int *value) {
  const char *s = token.c_str();
  if (s[0] == '\0') return false;
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

// Checks a fast path alone (numparse_plain_float or numparse_plain_double)
// on the token at begin .. end against the C library's reader of its kind.
template <typename T, typename Plain, typename Strto>
void expect_plain_as_c_library(const std::string &token, const char *begin, const char *end,
                               Plain plain_reader, Strto strto) {
  T plain = -7;
  const char *stop = nullptr;
  if (plain_reader(begin, end, &plain, &stop)) {
    ASSERT_TRUE(stop > begin && stop <= end) << shown(token);
    const std::string number(begin, stop);
    char *used = nullptr;
    const T want = strto(number.c_str(), &used);
    EXPECT_EQ(*used, '\0') << shown(token);
    EXPECT_EQ(bits_of(plain), bits_of(want)) << shown(token);
  } else {
    EXPECT_EQ(bits_of(plain), bits_of(T{-7})) << shown(token);
    EXPECT_EQ(stop, nullptr) << shown(token);
  }
}

// Checks both token readers on the token against their C library meaning.
// The token is read from a copy on the heap, followed by a separator as in
// a line, so that a read past its end is caught by AddressSanitizer or by
// the separator being taken.
void expect_token_as_c_library(const std::string &token) {
  std::vector<char> line(token.begin(), token.end());
  line.push_back(' ');
  const char *begin = line.data();
  const char *end = begin + token.size();
  float want_f = -7.0f, got_f = -7.0f;
  const bool want_float = c_library_float_token(token, &want_f);
  EXPECT_EQ(numparse_float_token(begin, end, &got_f), want_float) << shown(token);
  EXPECT_EQ(bits_of(got_f), bits_of(want_f)) << shown(token);
  int want_i = -7, got_i = -7;
  const bool want_int = c_library_int_token(token, &want_i);
  EXPECT_EQ(numparse_int_token(begin, end, &got_i), want_int) << shown(token);
  EXPECT_EQ(got_i, want_i) << shown(token);
  // The fast paths alone: what one takes is a number strtof (strtod) reads
  // whole, to the same bits; when it declines it leaves its outputs alone.
  expect_plain_as_c_library<float>(token, begin, end, numparse_plain_float,
                                   [](const char *t, char **e) { return std::strtof(t, e); });
  expect_plain_as_c_library<double>(token, begin, end, numparse_plain_double,
                                    [](const char *t, char **e) { return std::strtod(t, e); });
}

// Spellings where a fast reader could part from the C library: signs,
// blanks, exponents with and without digits, points alone, hexadecimal,
// infinities and NaNs, overflow, the normal range's lower edge (where
// strtof sets ERANGE, even for a value that rounds up to the least normal
// number), subnormals, underflow to zero, halfway cases, very long digit
// strings, integer limits and trailing garbage.
const std::string awkward[] = {
    "0", "-0", "+0", "7", "-7", "+7", "0.5", "-.5", "+.5", ".5", "5.", "-5.", ".", "-.", "-",
    "+", "", "e5", ".e5", "1e", "1e+", "1e-", "1E5", "1e+05", "1e-05", "1.e3", "1..2", "1e5.5",
    "1e5e5", "--1", "+-1", "-+1", " 1.5", "\t-2", "\n3", " \v\f\r4", "  +.25e1", "1 2", "1.5x",
    "1,5", "123abc", "1.5\r", "0x", "0X", "0x1", "0x1p3", "-0x1.8p1", "0X1P-2", "0xg", "0x.8",
    "1x", "0b101", "inf", "-INF", "+Inf", "infinity", "-Infinity", "infin", "nan", "-nan",
    "NAN", "nan(12)", "nan(0x7fffff)", "nan(", "nanx", "in", "n",
    // Float and double range edges.
    "3.4028235e38", "3.40282347e38", "3.40282356e38", "3.4028236e38", "-3.4028236e38", "1e39",
    "1e308", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
    "1e309", "-1e400", "1e99999999999999999999", "1.17549435e-38", "1.1754943e-38",
    "1.17549435082228750797e-38", "1.1754944e-38", "1.1754942e-38", "1e-40", "-1e-40",
    "1.4e-45", "1.401298464324817e-45", "7.006492321624086e-46", "7e-46", "1e-46",
    "2.2250738585072014e-308", "2.2250738585072011e-308", "2.225073858507201e-308", "4.9e-324",
    "2.4703282292062328e-324", "2.4e-324", "1e-400", "1e-99999999999999999999",
    "0e99999999999999999999", "0.0000e-999", "-0e-5",
    // Halfway cases of float (2^24 + 1) and of double (2^53 + 1), exact and
    // just above, and long digit strings.
    "16777217", "16777217.000000000000000000000000001", "16777219", "9007199254740993",
    "9007199254740993.0000000000000000000000001", "0.1", "0.30000000000000004",
    std::string(80, '9'), "0." + std::string(70, '0') + "1", std::string(400, '1') + "e-400",
    "1" + std::string(60, '0') + "e-60", "-" + std::string(20, '0') + "12.5",
    // Integers at the edges of int and long.
    "2147483647", "2147483648", "-2147483648", "-2147483649", "9223372036854775807",
    "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
    "99999999999999999999999", "00012", "-00012",
};

TEST(Numparse, AwkwardSpellingsReadAsTheCLibraryReadsThem) {
  for (const std::string &text : awkward) expect_as_c_library(text);
}

TEST(Numparse, AwkwardTokensReadAsTheCLibraryReadsThem) {
  for (const std::string &text : awkward) expect_token_as_c_library(text);
  // A NUL byte ends the token's text; a token of nothing but one, or one
  // longer than a small buffer, is read the same way.
  for (const std::string &token :
       {"1.5\0abc"s, "\0"s, "7\0"s, "-\0" "1"s, "12\0x"s, "0x1\0p3"s, std::string(90, '2'),
        std::string(90, '2') + "x", "-" + std::string(70, '0') + "3"})
    expect_token_as_c_library(token);
}

// v printed one of the ways the toolkit and other programs print numbers.
std::string printed(int way, double v) {
  char text[512];
  switch (way) {
    case 0: std::snprintf(text, sizeof text, "%g", v); break;
    case 1: std::snprintf(text, sizeof text, "%.9g", v); break;
    case 2: std::snprintf(text, sizeof text, "%9.4e", v); break;
    case 3: std::snprintf(text, sizeof text, "%.3f", v); break;
    case 4: std::snprintf(text, sizeof text, "%.16g", v); break;
    default: std::snprintf(text, sizeof text, "%.17g", v); break;
  }
  return text;
}

// Numbers as files hold them, many of each kind: floats and doubles of
// every bit pattern, printed in several ways, integers, and short random
// strings of number characters.
TEST(Numparse, GeneratedNumbersReadAsTheCLibraryReadsThem) {
  std::mt19937_64 gen(20240611);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  const std::string alphabet = "0123456789.eE+-xXpPinfaINFA() \t\r";
  for (int i = 0; i < 60000; i++) {
    const uint64_t bits = gen();
    const uint32_t bits32 = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &bits32, sizeof f);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    const std::string float_text = printed(pick(4), static_cast<double>(f));
    expect_as_c_library(float_text);
    expect_token_as_c_library(float_text);
    expect_as_c_library(printed(pick(6), d));
    const std::string int_text =
        std::to_string(static_cast<long long>(bits >> pick(64)) * (pick(2) ? 1 : -1));
    expect_as_c_library(int_text);
    expect_token_as_c_library(int_text);
    std::string s;
    for (int k = pick(12); k > 0; k--) s += alphabet[static_cast<size_t>(pick(33))];
    expect_as_c_library(s);
    expect_token_as_c_library(s);
    if (::testing::Test::HasFailure()) break;
  }
}

// Tokens around the length of the token readers' small copy (63 characters
// and its terminator): a sign and digits, which the C library reads, of every
// length from 60 to 66, as integers and as reals with a point or an
// exponent. A byte written past the copy shows in the sanitizer tree.
TEST(Numparse, TokensAtTheSmallCopysEdgeReadAsTheCLibraryReadsThem) {
  for (size_t length = 60; length <= 66; length++) {
    for (const char *sign : {"+", "-", " ", "+-"}) {
      const std::string head(sign);
      const size_t room = length - head.size();
      expect_token_as_c_library(head + std::string(room - 1, '0') + "7");
      expect_token_as_c_library(head + "1." + std::string(room - 2, '5'));
      expect_token_as_c_library(head + std::string(room - 4, '0') + "1e-3");
      expect_token_as_c_library(head + std::string(room - 1, '9') + "x");
    }
  }
}

}  // namespace
