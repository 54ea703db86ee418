// Parameter blocks: the writer's exact line formats and the reader's
// matching, skipping and checks. Format errors are the user's file, not a
// program fault: they are reported on stdout and end the run with status 1.
#include "param_util.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <sys/types.h>

#include "allocate.h"
#include "nnargs.h"
#include "numparse.h"
#include "read_place.h"
#include "text_input.h"

namespace {

const char begblkstr[] = "<BEGIN_PARAM>";
const char endblkstr[] = "<END_PARAM>";
const char begvecstr[] = "{BEGIN_VECTOR";
const char endvecstr[] = "END_VECTOR}";
const char begmatstr[] = "{BEGIN_MATRIX";
const char endmatstr[] = "END_MATRIX}";
const char runstr[] = "...";

// Inside a block a line must fit a 100-character buffer (newline included)
// and a word a 50-character one. The writer's lines stay far below this;
// anything longer is a damaged file, never split into pieces.
constexpr size_t kMaxLine = 99;
constexpr size_t kMaxWord = 49;
// A PARAM_STRING variable holds one word and its terminator.
constexpr size_t kStringScalarSize = kMaxWord + 1;

// The one line buffer of the reader, reused from line to line; holds the
// line as read, newline included. A line beyond the longest any text input
// may hold is fatal, naming the file.
TextInputLine g_line;

// False at end of file (or a read error).
bool read_line(FILE *fp) { return g_line.read(fp, "param_get", nullptr) > 0; }

// isspace in the "C" locale, which the toolkit never leaves: blank, tab,
// newline, vertical tab, form feed and carriage return. Inline, since every
// character of a model file passes here.
bool is_blank(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= static_cast<unsigned char>('\r' - '\t');
}

// p moved past the blanks it starts with.
const char *skip_blanks(const char *p) {
  while (*p != '\0' && is_blank(*p)) ++p;
  return p;
}

// The next blank-separated word at p (empty at the end of the text); p moves
// past it.
std::string_view next_word(const char *&p) {
  p = skip_blanks(p);
  const char *start = p;
  while (*p != '\0' && !is_blank(*p)) ++p;
  return {start, static_cast<size_t>(p - start)};
}

std::string_view first_word(const char *text) { return next_word(text); }

// scanf "%d": blanks, an optional sign, at least one decimal digit. A number
// outside the int range is refused like a missing one.
bool scan_int(const char *&p, int &out) {
  const char *q = skip_blanks(p);
  const char *digits = (*q == '+' || *q == '-') ? q + 1 : q;
  if (*digits < '0' || *digits > '9') return false;
  errno = 0;
  char *end = nullptr;
  long value = numparse_strtol(q, &end);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  out = static_cast<int>(value);
  p = end;
  return true;
}

// scanf "%d", "%f" or "%lf" by the type of out. A float is read directly
// as float; underflow to a denormal is a valid value, so errno is not
// consulted. The blanks before the number are skipped here, as strtof
// would skip them, so that the number itself takes the fast path.
template <typename T>
bool scan_value(const char *&p, T &out) {
  if constexpr (std::is_same_v<T, int>) {
    return scan_int(p, out);
  } else {
    const char *q = skip_blanks(p);
    char *end = nullptr;
    if constexpr (std::is_same_v<T, float>) {
      out = numparse_strtof(q, &end);
    } else {
      out = numparse_strtod(q, &end);
    }
    if (end == q) return false;
    p = end;
    return true;
  }
}

// ---------------------------------------------------------------- reader

enum class LineRead { kLine, kEof, kBad };

// Ends the run after a format error's message: a model file being read
// (read_place_enter) is named with the line the reader stopped at.
[[noreturn]] void format_error_exit() {
  const char *place = read_place_current();
  if (place[0] != '\0') std::printf("%s\n", place);
  std::exit(1);
}

void print_bad_line(const char *routine) {
  std::printf("%s: Bad line, %s\n", routine, g_line.text());
}

void print_unexpected_eof(const char *routine, const char *expecting) {
  std::printf("%s: Unexpected EOF, expecting %s\n", routine, expecting);
}

// The first two words of the line in g_line, found once per line.
struct LineWords {
  std::string_view first;
  std::string_view second;
};
LineWords g_words;

// Finds the words of the line just read into g_line. A line or one of its
// first two words too long for the reader's buffers is refused ("Bad line"
// printed).
LineRead check_block_line() {
  const char *p = g_line.text();
  g_words.first = next_word(p);
  g_words.second = next_word(p);
  if (g_line.length() > kMaxLine || g_words.first.size() > kMaxWord ||
      g_words.second.size() > kMaxWord) {
    print_bad_line("param_get");
    return LineRead::kBad;
  }
  return LineRead::kLine;
}

// Reads one line inside a block into g_line and its words into g_words.
LineRead read_block_line(FILE *fp) {
  if (!read_line(fp)) return LineRead::kEof;
  return check_block_line();
}

// Reads the next line of a block into g_line for routine, which expects
// endstr before the end of the file. False after a printed format error:
// "Unexpected EOF" at the end of the file, "Bad line" for a line too long.
bool read_entry_line(FILE *fp, const char *routine, const char *endstr) {
  switch (read_block_line(fp)) {
    case LineRead::kEof:
      print_unexpected_eof(routine, endstr);
      return false;
    case LineRead::kBad:
      return false;
    case LineRead::kLine:
      break;
  }
  return true;
}

PARAM *find_entry(std::string_view name, PARAM *tabp, int nparam) {
  // Labels are told apart by their first character, then compared up to
  // the name's length, never measured whole.
  const char first = name.empty() ? '\0' : name[0];
  for (int i = 0; i < nparam; ++i) {
    const char *label = tabp[i].label;
    if (label != nullptr && label[0] == first &&
        std::strncmp(label, name.data(), name.size()) == 0 && label[name.size()] == '\0')
      return &tabp[i];
  }
  return nullptr;
}

bool is_vector_type(unsigned int type) {
  return type >= PARAM_INT_VECTOR && type <= PARAM_DOUBLE_VECTOR;
}

bool is_matrix_type(unsigned int type) {
  return type >= PARAM_INT_MATRIX && type <= PARAM_DOUBLE_MATRIX;
}

// Stores one scalar word; exits with status 1 on a bad flag word or a
// non-scalar entry.
void param_setscalar(const PARAM *paramp, const char *value) {
  switch (paramp->type) {
    case PARAM_INT:
      *static_cast<int *>(paramp->variable) = stoi(value);
      break;
    case PARAM_FLOAT:
      // Read directly as float so that the writer's shortest text gives back
      // exactly the float it was written from.
      *static_cast<float *>(paramp->variable) = numparse_strtof(value, nullptr);
      break;
    case PARAM_FLAG:
      if (std::strcmp(value, "YES") == 0) {
        *static_cast<int *>(paramp->variable) = 1;
      } else if (std::strcmp(value, "NO") == 0) {
        *static_cast<int *>(paramp->variable) = 0;
      } else {
        std::printf("%s: Unknown flag value %s for %s\n", "param_setscalar", value,
                    paramp->label);
        format_error_exit();
      }
      break;
    case PARAM_CHAR:
      *static_cast<int *>(paramp->variable) = value[0];
      break;
    case PARAM_STRING: {
      // Words are at most 49 characters inside a block; cut anyway so a
      // 50-character destination can never be overrun.
      char *dest = static_cast<char *>(paramp->variable);
      size_t n = strnlen(value, kStringScalarSize - 1);
      std::memcpy(dest, value, n);
      dest[n] = '\0';
      break;
    }
    case PARAM_DOUBLE:
      *static_cast<double *>(paramp->variable) = numparse_strtod(value, nullptr);
      break;
    default:
      std::printf("%s: Bad argument type %d\n", "param_setscalar",
                  static_cast<int>(paramp->type));
      format_error_exit();
  }
}

// Reads lines up to one whose first word is endstr (an array whose label
// the table does not know). Returns 1, or -1 after a printed format error.
int skip_array(FILE *fp, const char *endstr) {
  for (;;) {
    if (!read_entry_line(fp, "param_setarray", endstr)) return -1;
    if (g_words.first == endstr) return 1;
  }
}

[[noreturn]] void indices_out_of_range(const PARAM *paramp, int row, int column) {
  std::printf("%s: %s indices (%d,%d) out of range\n", "param_setarray", paramp->label, row,
              column);
  format_error_exit();
}

unsigned int base_type(unsigned int type) { return type & ~PARAM_GROWN; }

bool is_grown(const PARAM *paramp) { return (paramp->type & PARAM_GROWN) != 0; }

// Where the entries of one array go: the caller's storage, which holds the
// file's size, or a grown array that is made as far as the highest slot the
// file names, doubling up to the file's size.
template <typename T>
class ArrayStore {
 public:
  ArrayStore(const PARAM *paramp, int rows, int columns) {
    if (!is_grown(paramp)) {
      fixed_ = static_cast<T *>(paramp->variable);
      return;
    }
    grown_ = static_cast<PARAM_GROWN_ARRAY *>(paramp->variable);
    // The storage of an earlier block is kept and cleared, so that reading
    // one small array per record allocates nothing per record.
    void *data = grown_->data;
    const size_t bytes = data != nullptr ? grown_->capacity : 0;
    if (bytes > 0) {
      std::memset(data, 0, bytes);
    } else {
      nn_free(data, "for a parameter array");
      data = nullptr;
    }
    *grown_ = PARAM_GROWN_ARRAY{data, 0, 1, rows, columns, bytes};
    capacity_ = static_cast<long long>(bytes / sizeof(T));
    limit_ = static_cast<long long>(rows) * columns;
  }

  // The storage, holding at least slots 0 .. last (last below the file's size).
  T *reach(long long last) {
    if (grown_ == nullptr) return fixed_;
    if (last >= capacity_) {
      long long capacity = capacity_ > 0 ? capacity_ * 2 : 64;
      if (capacity > limit_) capacity = limit_;
      if (capacity <= last) capacity = last + 1;
      // A size beyond any address space is asked for as such and refused.
      size_t bytes;
      if (__builtin_mul_overflow(sizeof(T), static_cast<size_t>(capacity), &bytes)) bytes = SIZE_MAX;
      auto *data = static_cast<T *>(nn_realloc(grown_->data, bytes, "for a parameter array"));
      std::memset(static_cast<void *>(data + capacity_), 0,
                  sizeof(T) * static_cast<size_t>(capacity - capacity_));
      grown_->data = data;
      grown_->capacity = bytes;
      capacity_ = capacity;
    }
    if (last >= grown_->nslots) grown_->nslots = last + 1;
    return static_cast<T *>(grown_->data);
  }

 private:
  T *fixed_ = nullptr;
  PARAM_GROWN_ARRAY *grown_ = nullptr;
  long long capacity_ = 0;
  long long limit_ = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exact powers of ten in double: 10^0 .. 10^22.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The 8 bytes of word, read from text in memory order on a little-endian
// machine, are all decimal digits: each has high nibble 3 and no carry out
// of it on adding 6.
bool eight_digits(uint64_t word) {
  return (word & 0xf0f0f0f0f0f0f0f0u) == 0x3030303030303030u &&
         ((word + 0x0606060606060606u) & 0xf0f0f0f0f0f0f0f0u) == 0x3030303030303030u;
}

// The value of eight decimal digits so read, the first the most significant:
// pairs, then fours, then all eight combined.
uint64_t eight_digits_value(uint64_t word) {
  word -= 0x3030303030303030u;
  word = word * 10 + (word >> 8);
  return (((word & 0x000000ff000000ffu) * (100 + (1000000ull << 32))) +
          (((word >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32)))) >>
         32;
}

// The float of a short decimal number at begin (not past end): an optional
// '-', digits with an optional point, an optional exponent, with at most 19
// digits whose value is at most 2^53 and a power of ten within
// 10^-22 .. 10^22, as the writer's "%.6g" and "%.9g" spell every float. The
// digits m are exact in a double, and so is the power of ten p; m x p (or
// m / p) is then the correctly rounded double d of the number, and d
// rounded to float is the correctly rounded float, strtof's, unless d falls
// exactly halfway between two floats (the number itself may lie just off
// that point): that case is left to the full reader, and so are results
// that are not normal floats (0 aside), which the full reader refuses or
// reads through the C library. True with *value and *stop (just past the
// number) when the float is certain; false, with both untouched, tells
// nothing.
bool short_decimal_float(const char *begin, const char *end, float *value, const char **stop) {
  const char *p = begin;
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  // Nineteen digits never overflow m; more are left to the full reader.
  uint64_t m = 0;
  const char *whole = p;
  while (p < end && is_digit(*p)) m = m * 10 + static_cast<uint64_t>(*p++ - '0');
  long ndigits = p - whole;
  int scale = 0;  // digits after the point
  if (p < end && *p == '.') {
    const char *fraction = ++p;
    // The fraction's digits eight at a time while eight are there (the
    // writer's "%.9g" gives up to nine), then one by one.
    if constexpr (std::endian::native == std::endian::little) {
      uint64_t word;
      while (end - p >= 8 && (std::memcpy(&word, p, 8), eight_digits(word))) {
        m = m * 100000000u + eight_digits_value(word);
        p += 8;
      }
    }
    while (p < end && is_digit(*p)) m = m * 10 + static_cast<uint64_t>(*p++ - '0');
    ndigits += p - fraction;
    scale = static_cast<int>(p - fraction < 20 ? p - fraction : 20);
  }
  if (ndigits == 0 || ndigits > 19 || m > (uint64_t{1} << 53)) return false;
  int exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char *q = p + 1;
    const bool minus = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    if (q == end || !is_digit(*q)) return false;  // "1e": strtof stops before the 'e'
    for (; q < end && is_digit(*q); ++q) {
      if (exponent > 1000) return false;
      exponent = exponent * 10 + (*q - '0');
    }
    if (minus) exponent = -exponent;
    p = q;
  }
  const int power = exponent - scale;
  if (power < -22 || power > 22) return false;
  double d = static_cast<double>(m);
  d = power < 0 ? d / kPowersOfTen[-power] : d * kPowersOfTen[power];
  // Halfway between two floats: a float has 24 significant bits, so the
  // 29 bits of d below them are then exactly 1 followed by 28 zeros.
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  if ((bits & 0x1fffffffu) == 0x10000000u) return false;
  const float f = static_cast<float>(d);
  if (f != 0.0f && !(f >= FLT_MIN && f <= FLT_MAX)) return false;
  *value = negative ? -f : f;
  *stop = p;
  return true;
}

// ------------------------------------------- lines as the writer writes them

// The short ways the reader takes (param_short_ways).
unsigned int g_short_ways = PARAM_SHORT_ALL;

bool short_way(unsigned int way) { return (g_short_ways & way) != 0; }

// Where the rules below look for one line: from text up to (not including)
// limit, never more than the reader's longest line. The rules and their
// parts are inlined wherever they are used: called, they would cost about
// as much again as their work. A rule reads no byte at
// or past limit and takes a line only when all of it, newline included,
// lies before limit, spelled as the writer spells that kind of line; it
// returns the place just past the newline, or null for any other line,
// which the full reader then reads. Whatever a rule takes, the full reader
// reads to the same numbers and result: its line and word lengths fit the
// full reader's buffers, and no rule takes a NUL byte (which ends the full
// reader's line early) or a carriage return.
struct LineWindow {
  const char *text;
  const char *limit;
};

[[gnu::always_inline]] inline
LineWindow line_window(const char *text, size_t available) {
  return {text, text + (available < kMaxLine ? available : kMaxLine)};
}

// The bytes of fp that its buffer holds, as a window; false when it holds
// none, or when the stream's buffer cannot be seen.
[[gnu::always_inline]] inline
bool buffer_window(FILE *fp, LineWindow *w) {
  const char *begin = nullptr;
  const char *end = nullptr;
  if (!text_input_window(fp, &begin, &end)) return false;
  *w = line_window(begin, static_cast<size_t>(end - begin));
  return true;
}

// Takes from fp the line that a rule read in its buffer window w, up to next.
[[gnu::always_inline]] inline
void take_line(FILE *fp, const LineWindow &w, const char *next) {
  text_input_take(fp, static_cast<size_t>(next - w.text));
}

// Just past p when p is the line's newline, before limit; else null.
[[gnu::always_inline]] inline
const char *line_end(const char *p, const char *limit) {
  return p < limit && *p == '\n' ? p + 1 : nullptr;
}

// The blanks the rules take between the words of a line.
bool is_line_blank(char c) { return c == ' ' || c == '\t'; }

[[gnu::always_inline]] inline
const char *skip_line_blanks(const char *p, const char *limit) {
  while (p < limit && is_line_blank(*p)) ++p;
  return p;
}

// The first character from p on that is a blank or a control character
// (at most ' ', NUL included), or limit.
[[gnu::always_inline]] inline
const char *word_end(const char *p, const char *limit) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    uint64_t word;
    while (limit - p >= 8) {
      std::memcpy(&word, p, 8);
      // A byte is flagged when it is below 0x21 or a borrow from a lower
      // flagged byte reaches it: the lowest flagged byte is the first one
      // below 0x21.
      const uint64_t low = (word - kOnes * 0x21) & ~word & kHighs;
      if (low != 0) return p + std::countr_zero(low) / 8;
      p += 8;
    }
  }
  while (p < limit && static_cast<unsigned char>(*p) > ' ') ++p;
  return p;
}

// A line that holds word alone: the start and end lines of a block, the
// start line of a vector, the end line of an array and the run line.
[[gnu::always_inline]] inline
const char *word_line(const LineWindow &w, std::string_view word) {
  if (static_cast<size_t>(w.limit - w.text) <= word.size() || w.text[0] != word[0] ||
      std::memcmp(w.text, word.data(), word.size()) != 0)
    return nullptr;
  return line_end(w.text + word.size(), w.limit);
}

// The label at the start of a scalar line or a vector header: one to
// kMaxWord characters, none of them a blank or a control character, then
// blanks. True with the label and value at the first character after the
// blanks.
[[gnu::always_inline]] inline
bool line_label(const LineWindow &w, std::string_view &label, const char *&value) {
  const char *end = word_end(w.text, w.limit);
  if (end == w.text || static_cast<size_t>(end - w.text) > kMaxWord || end == w.limit ||
      !is_line_blank(*end))
    return false;
  label = {w.text, static_cast<size_t>(end - w.text)};
  value = skip_line_blanks(end, w.limit);
  return true;
}

// One to nine decimal digits at p, their value the one strtol gives for
// them. Just past them with out set, or null.
[[gnu::always_inline]] inline
const char *written_digits(const char *p, const char *limit, int &out) {
  const char *q = p;
  int v = 0;
  if (limit - p > 9) {
    while (is_digit(*q) && q - p < 9) v = v * 10 + (*q++ - '0');
  } else {
    while (q < limit && is_digit(*q)) v = v * 10 + (*q++ - '0');
  }
  if (q == p) return nullptr;
  out = v;
  return q;
}

// A number at p as the writer spells it, right up to the line's newline,
// read to the value scan_value gives for it: an int of an optional '-' and
// one to nine digits; a float or double in a plain decimal spelling of
// zero or a normal number. Just past the newline with out set, or null.
template <typename T>
[[gnu::always_inline]] inline
const char *written_number(const char *p, const char *limit, T &out) {
  T v{};
  const char *stop = nullptr;
  if constexpr (std::is_same_v<T, int>) {
    const char *digits = p < limit && *p == '-' ? p + 1 : p;
    stop = written_digits(digits, limit, v);
    if (stop == nullptr) return nullptr;
    if (digits != p) v = -v;
  } else if constexpr (std::is_same_v<T, float>) {
    if (!short_decimal_float(p, limit, &v, &stop) && !numparse_plain_float(p, limit, &v, &stop))
      return nullptr;
  } else {
    static_assert(std::is_same_v<T, double>);
    if (!numparse_plain_double(p, limit, &v, &stop)) return nullptr;
  }
  const char *next = line_end(stop, limit);
  if (next != nullptr) out = v;
  return next;
}

// The value of a scalar line at p for entry, as the writer spells it right
// up to the newline: an int as stoi reads it ("0", or one to nine digits
// not starting with 0, which stoi reads as octal, with an optional '-';
// "-0" is left to the full reader), a float as strtof reads it. Just past
// the newline with the entry set, or null with it untouched (always for the
// other kinds of entry).
[[gnu::always_inline]] inline
const char *scalar_value(const PARAM *entry, const char *p, const char *limit) {
  if (entry->type == PARAM_INT) {
    int v = 0;
    const char *next = written_number(p, limit, v);
    if (next == nullptr) return nullptr;
    const char *digits = *p == '-' ? p + 1 : p;
    if (*digits == '0' && (digits != p || next - 1 - digits > 1)) return nullptr;
    *static_cast<int *>(entry->variable) = v;
    return next;
  }
  if (entry->type == PARAM_FLOAT) {
    float v = 0.0f;
    const char *next = written_number(p, limit, v);
    // The value is the line's second word, whose length the reader bounds.
    if (next == nullptr || static_cast<size_t>(next - 1 - p) > kMaxWord) return nullptr;
    *static_cast<float *>(entry->variable) = v;
    return next;
  }
  return nullptr;
}

// Any word right up to the newline: the value of a scalar line whose label
// the table does not know.
[[gnu::always_inline]] inline
const char *any_value(const char *p, const char *limit) {
  const char *end = word_end(p, limit);
  if (end == p || static_cast<size_t>(end - p) > kMaxWord) return nullptr;
  return line_end(end, limit);
}

// The header of a number vector, "label count": a label that is neither
// end word (the full reader takes those as such) and a count of one to
// nine digits. Just past the newline with label and count set, or null.
[[gnu::always_inline]] inline
const char *vector_header(const LineWindow &w, std::string_view &label, int &count) {
  const char *p = nullptr;
  std::string_view word;
  int n = 0;
  if (!line_label(w, word, p) || word == endvecstr || word == endblkstr) return nullptr;
  const char *stop = written_digits(p, w.limit, n);
  const char *next = stop != nullptr ? line_end(stop, w.limit) : nullptr;
  if (next != nullptr) {
    label = word;
    count = n;
  }
  return next;
}

// One entry of an array as an entry line gives it.
template <typename T>
struct ArrayEntry {
  int row = 0;
  int column = 0;  // 0 in a vector
  T value{};
};

// An entry line of an int, float or double array: the index (in a matrix a
// row, one blank and a column), of one to nine digits each, blanks, then
// the value right up to the newline (in a vector a word that the reader's
// buffer holds). Just past the newline with entry set, or null.
template <typename T>
[[gnu::always_inline]] inline
const char *entry_line(const LineWindow &w, bool matrix, ArrayEntry<T> &entry) {
  ArrayEntry<T> e;
  const char *p = written_digits(w.text, w.limit, e.row);
  if (p == nullptr || p == w.limit || !is_line_blank(*p)) return nullptr;
  if (matrix) {
    p = written_digits(p + 1, w.limit, e.column);
    if (p == nullptr || p == w.limit || !is_line_blank(*p)) return nullptr;
  }
  p = skip_line_blanks(p, w.limit);
  const char *next = written_number(p, w.limit, e.value);
  if (next == nullptr || (!matrix && static_cast<size_t>(next - 1 - p) > kMaxWord)) return nullptr;
  entry = e;
  return next;
}

// What the short ways return when they decided nothing.
constexpr int kUndecided = -2;

// Where a block's lines have reached in table order: the entry the next
// line names when the block is in that order, and a mark for the first
// character and length of each label before it (all of which lines have
// named in order), so that an entry whose mark is new is known to be the
// first of its label.
struct BlockCursor {
  int next = 0;
  uint64_t seen[4] = {};

  static unsigned mark(const char *label, size_t length) {
    return (static_cast<unsigned char>(label[0]) + 37u * static_cast<unsigned>(length)) & 255u;
  }
  bool has(unsigned m) const { return (seen[m >> 6] >> (m & 63) & 1) != 0; }
  void add(unsigned m) { seen[m >> 6] |= uint64_t{1} << (m & 63); }
};

// No entry before tabp[k] has its label (find_entry finds tabp[k] by it).
// The whole search, for the rare label whose mark was seen before.
[[gnu::noinline]] bool first_of_label(const PARAM *tabp, int k) {
  const char *label = tabp[k].label;
  for (int j = 0; j < k; ++j) {
    const char *other = tabp[j].label;
    if (other == nullptr) continue;
    size_t i = 0;
    while (other[i] == label[i] && label[i] != '\0') ++i;
    if (other[i] == label[i]) return false;
  }
  return true;
}

// The entry that find_entry finds for name, looked for first at the entry
// that the block's lines have reached in table order (the writer writes a
// block's entries in that order), when a cursor is given. Naming that
// entry moves the cursor past it.
[[gnu::always_inline]] inline
PARAM *lookup(std::string_view name, PARAM *tabp, int nparam, BlockCursor *cursor) {
  if (cursor != nullptr && cursor->next < nparam) {
    PARAM *entry = &tabp[cursor->next];
    const char *label = entry->label;
    if (label != nullptr && std::strncmp(label, name.data(), name.size()) == 0 &&
        label[name.size()] == '\0') {
      const unsigned mark = BlockCursor::mark(label, name.size());
      if (!cursor->has(mark) || first_of_label(tabp, cursor->next)) {
        cursor->add(mark);
        ++cursor->next;
        return entry;
      }
    }
  }
  return find_entry(name, tabp, nparam);
}

// What one line of an array is.
enum class ArrayLine { kEntry, kRun, kEnd, kBad };

// The next line of an array whose end line is endstr, read the full way
// (but for an entry line read whole by its rule when short_entries):
// kEntry with e set, kRun, kEnd, or kBad after a printed format error. Kept
// out of the short way's loop, which it would slow down.
template <typename T>
[[gnu::noinline]] ArrayLine full_array_line(FILE *fp, bool matrix, const char *endstr,
                                            bool short_entries, ArrayEntry<T> &e) {
  if (!read_line(fp)) {
    print_unexpected_eof("param_setarray", endstr);
    return ArrayLine::kBad;
  }
  if (short_entries &&
      entry_line(line_window(g_line.text(), g_line.length()), matrix, e) != nullptr)
    return ArrayLine::kEntry;
  if (check_block_line() == LineRead::kBad) return ArrayLine::kBad;
  const std::string_view word = g_words.first;
  if (word == endstr) return ArrayLine::kEnd;
  if (word == runstr) return ArrayLine::kRun;
  const char *p = g_line.text();
  if (!scan_int(p, e.row) || (matrix && !scan_int(p, e.column)) || !scan_value(p, e.value)) {
    print_bad_line("param_setarray");
    return ArrayLine::kBad;
  }
  return ArrayLine::kEntry;
}

// Reads the entries of an int, float or double array of the file's size
// rows x columns (columns is 1 for a vector) up to its end line, filling
// "..." runs with the value before the run line. The caller has checked the
// file's size against the entry's capacity. Returns 0, or -1 after a
// printed format error; an index out of range exits with status 1.
template <typename T>
int read_number_array(const PARAM *paramp, int rows, int columns, bool matrix,
                      FILE *fp) {
  const char *endstr = matrix ? endmatstr : endvecstr;
  ArrayStore<T> store(paramp, rows, columns);
  T last{};            // the last value read: a run repeats it
  long long next = 0;  // the slot after the last slot set
  long long run_start = -1;
  const bool short_entries = short_way(PARAM_SHORT_ENTRIES);
  // Where the stream's buffer stands and ends, kept here from line to line.
  const char *text = nullptr;
  const char *buffer_end = nullptr;
  bool buffered = short_entries && text_input_window(fp, &text, &buffer_end);
  for (;;) {
    ArrayEntry<T> e;
    ArrayLine line = ArrayLine::kEntry;
    const char *end = nullptr;
    LineWindow w{};
    if (buffered) {
      w = line_window(text, static_cast<size_t>(buffer_end - text));
      if ((end = entry_line(w, matrix, e)) == nullptr) {
        if ((end = word_line(w, endstr)) != nullptr) {
          line = ArrayLine::kEnd;
        } else if ((end = word_line(w, runstr)) != nullptr) {
          line = ArrayLine::kRun;
        }
      }
    }
    if (end != nullptr) {
      take_line(fp, w, end);
      text = end;
      buffered = text < buffer_end;
    } else {
      line = full_array_line(fp, matrix, endstr, short_entries, e);
      buffered = short_entries && text_input_window(fp, &text, &buffer_end);
    }
    if (line == ArrayLine::kEnd) return 0;
    if (line == ArrayLine::kBad) return -1;
    if (line == ArrayLine::kRun) {
      run_start = next;
      continue;
    }
    if (e.row < 0 || e.row >= rows || e.column < 0 || e.column >= columns) {
      indices_out_of_range(paramp, e.row, e.column);
    }
    long long slot = static_cast<long long>(e.row) * columns + e.column;
    T *data = store.reach(slot);
    data[slot] = e.value;
    for (long long s = run_start; s >= 0 && s < slot; ++s) data[s] = last;
    run_start = -1;
    last = e.value;
    next = slot + 1;
  }
}

// Reads exactly count "index word" lines and the end line of a string
// vector. A word is cut to the slot (width - 1 characters); a line with an
// index alone is an empty string, as the writer writes one.
int read_string_vector(const PARAM *paramp, int count, int width, FILE *fp) {
  char *data = static_cast<char *>(paramp->variable);
  for (int i = 0; i < count; ++i) {
    if (!read_entry_line(fp, "param_setarray", endvecstr)) return -1;
    const char *p = g_line.text();
    int index = 0;
    if (!scan_int(p, index)) {
      print_bad_line("param_setarray");
      return -1;
    }
    if (index < 0 || index >= count) indices_out_of_range(paramp, index, 0);
    std::string_view word = next_word(p);
    size_t room = static_cast<size_t>(width) - 1;
    size_t n = word.size() < room ? word.size() : room;
    char *slot = data + static_cast<long long>(index) * width;
    std::memcpy(slot, word.data(), n);
    slot[n] = '\0';
  }
  if (!read_entry_line(fp, "param_setarray", endvecstr)) return -1;
  if (g_words.first != endvecstr) {
    std::printf("%s: Expecting %s, line=%s\n", "param_setarray", endvecstr, g_line.text());
    format_error_exit();
  }
  return 0;
}

// Reads the entries of one array of the file's size into the entry.
// Returns 0, or -1 after a printed format error.
int param_setarray(const PARAM *paramp, int dim1, int dim2, FILE *fp) {
  // Grown string vectors never get here: check_array_kind refuses them.
  switch (base_type(paramp->type)) {
    case PARAM_INT_VECTOR:
      return read_number_array<int>(paramp, dim1, 1, false, fp);
    case PARAM_STRING_VECTOR:
      return read_string_vector(paramp, dim1, dim2, fp);
    case PARAM_FLOAT_VECTOR:
      return read_number_array<float>(paramp, dim1, 1, false, fp);
    case PARAM_DOUBLE_VECTOR:
      return read_number_array<double>(paramp, dim1, 1, false, fp);
    case PARAM_INT_MATRIX:
      return read_number_array<int>(paramp, dim1, dim2, true, fp);
    case PARAM_FLOAT_MATRIX:
      return read_number_array<float>(paramp, dim1, dim2, true, fp);
    case PARAM_DOUBLE_MATRIX:
      return read_number_array<double>(paramp, dim1, dim2, true, fp);
    default:
      std::printf("%s: No parameter type %d\n", "param_setarray",
                  static_cast<int>(paramp->type));
      return -1;
  }
}

// Refuses an array header naming an entry that is not an array of this
// kind: a scalar or unknown type has no array reader, and an array of the
// other kind is a damaged header. True when the entry may be read.
bool check_array_kind(const PARAM *entry, bool matrix) {
  const unsigned int type = base_type(entry->type);
  if (type < PARAM_INT_VECTOR || type > PARAM_DOUBLE_MATRIX ||
      entry->type == (PARAM_STRING_VECTOR | PARAM_GROWN)) {
    std::printf("%s: No parameter type %d\n", "param_setarray", static_cast<int>(entry->type));
    return false;
  }
  if (matrix ? !is_matrix_type(type) : !is_vector_type(type)) {
    print_bad_line("param_get");
    return false;
  }
  return true;
}

void print_unexpected_end(const char *endstr) {
  std::printf("%s: Unexpected %s, expecting %s\n", "param_get", endblkstr, endstr);
}


// The vector after a "{BEGIN_VECTOR" line: header "label count" (string
// vectors "label count width"), entries, "END_VECTOR}". Labels are looked
// up with cursor (which may be null).
int get_vector(FILE *fp, PARAM *tabp, int nparam, BlockCursor *cursor) {
  // The header of a number vector the table holds, read in the stream's
  // buffer; any other header (and any the checks below refuse) is read the
  // full way.
  LineWindow w;
  if (short_way(PARAM_SHORT_LINES) && buffer_window(fp, &w)) {
    std::string_view label;
    int count = 0;
    if (const char *end = vector_header(w, label, count)) {
      PARAM *entry = lookup(label, tabp, nparam, cursor);
      const unsigned int type = entry != nullptr ? base_type(entry->type) : 0;
      if (entry != nullptr && is_vector_type(type) && type != PARAM_STRING_VECTOR &&
          count <= entry->n_dim1) {
        take_line(fp, w, end);
        return param_setarray(entry, count, 1, fp) < 0 ? -1 : 2;
      }
    }
  }
  if (!read_entry_line(fp, "param_get", endvecstr)) return -1;
  const char *p = g_line.text();
  std::string_view label = next_word(p);
  if (label.empty()) {
    print_bad_line("param_get");
    return -1;
  }
  if (label == endblkstr) {
    print_unexpected_end(endvecstr);
    return -1;
  }
  if (label == endvecstr) return 1;
  PARAM *entry = lookup(label, tabp, nparam, cursor);
  if (entry == nullptr) return skip_array(fp, endvecstr);
  if (!check_array_kind(entry, false)) return -1;
  bool strings = entry->type == PARAM_STRING_VECTOR;
  int count = 0;
  int width = 1;
  if (!scan_int(p, count) || (strings && !scan_int(p, width)) || count < 0 ||
      (strings && width < 1)) {
    print_bad_line("param_get");
    return -1;
  }
  if (count > entry->n_dim1) {
    std::printf("%s: Dimension of \"%s\": file (%d) > table (%d)\n", "param_get", entry->label,
                count, entry->n_dim1);
    return -1;
  }
  if (strings && width != entry->n_dim2) {
    std::printf("%s: Dimension 2 of \"%s\": file (%d) != table (%d)\n", "param_get",
                entry->label, width, entry->n_dim2);
    return -1;
  }
  return param_setarray(entry, count, width, fp) < 0 ? -1 : 2;
}

// The matrix after a "{BEGIN_MATRIX" line: header "label rows columns",
// entries, "END_MATRIX}". Labels are looked up with cursor (which may be null).
int get_matrix(FILE *fp, PARAM *tabp, int nparam, BlockCursor *cursor) {
  if (!read_entry_line(fp, "param_get", endmatstr)) return -1;
  const char *p = g_line.text();
  std::string_view label = next_word(p);
  if (label == endblkstr) {
    print_unexpected_end(endmatstr);
    return -1;
  }
  if (label == endmatstr) return 1;
  // Unlike a vector's, a matrix header is checked before its label is
  // looked up: an unknown matrix with a damaged header is refused.
  int rows = 0;
  int columns = 0;
  if (label.empty() || !scan_int(p, rows) || !scan_int(p, columns)) {
    print_bad_line("param_get");
    return -1;
  }
  PARAM *entry = lookup(label, tabp, nparam, cursor);
  if (entry == nullptr) return skip_array(fp, endmatstr);
  if (!check_array_kind(entry, true)) return -1;
  if (rows < 0) {
    print_bad_line("param_get");
    return -1;
  }
  if (rows > entry->n_dim1) {
    std::printf("%s: Dimension 1 of \"%s\": file (%d) > table (%d)\n", "param_get",
                entry->label, rows, entry->n_dim1);
    return -1;
  }
  if (columns != entry->n_dim2) {
    std::printf("%s: Dimension 2 of \"%s\": file (%d) != table (%d)\n", "param_get",
                entry->label, columns, entry->n_dim2);
    return -1;
  }
  return param_setarray(entry, rows, columns, fp) < 0 ? -1 : 2;
}

// The next line of a block read in fp's buffer by the rules above: the
// block's end line (0), a vector's start line (then the vector, as
// get_vector reads it), or a scalar line (2 with the entry set, 1 for a
// label the table does not know). kUndecided, with the stream untouched,
// for any other line.
[[gnu::always_inline]] inline
int buffered_block_line(FILE *fp, PARAM *tabp, int nparam, BlockCursor *cursor) {
  LineWindow w;
  if (!short_way(PARAM_SHORT_LINES) || !buffer_window(fp, &w)) return kUndecided;
  // A line that starts as the end line or a vector's start line does is
  // either that line or left to the full reader.
  if (w.text[0] == endblkstr[0]) {
    const char *end = word_line(w, endblkstr);
    if (end == nullptr) return kUndecided;
    take_line(fp, w, end);
    return 0;
  }
  if (w.text[0] == begvecstr[0]) {
    const char *end = word_line(w, begvecstr);
    if (end == nullptr) return kUndecided;
    take_line(fp, w, end);
    return get_vector(fp, tabp, nparam, cursor);
  }
  std::string_view label;
  const char *value = nullptr;
  if (!line_label(w, label, value)) return kUndecided;
  PARAM *entry = lookup(label, tabp, nparam, cursor);
  const char *end =
      entry != nullptr ? scalar_value(entry, value, w.limit) : any_value(value, w.limit);
  if (end == nullptr) return kUndecided;
  take_line(fp, w, end);
  return entry != nullptr ? 2 : 1;
}

// param_get the full way, with labels looked up with cursor (which may be
// null). Kept out of the short ways' code, which it would slow down.
[[gnu::noinline]] int full_block_line(FILE *fp, PARAM *tabp, int nparam, BlockCursor *cursor) {
  if (!read_entry_line(fp, "param_get", endblkstr)) return -1;
  const std::string_view word1 = g_words.first;
  const std::string_view word2 = g_words.second;
  if (word1.empty()) {
    print_bad_line("param_get");
    return -1;
  }
  if (word1 == endblkstr) return 0;
  if (!word2.empty()) {
    PARAM *entry = lookup(word1, tabp, nparam, cursor);
    if (entry == nullptr) return 1;
    char value[kMaxWord + 1];  // word2 fits: read_block_line checked it
    std::memcpy(value, word2.data(), word2.size());
    value[word2.size()] = '\0';
    // An int beyond the int range is refused as sizes and indices are, not
    // cut to the nearest int.
    if (entry->type == PARAM_INT && !stoi_fits(value)) {
      print_bad_line("param_get");
      return -1;
    }
    param_setscalar(entry, value);
    return 2;
  }
  if (word1 == begvecstr) return get_vector(fp, tabp, nparam, cursor);
  if (word1 == begmatstr) return get_matrix(fp, tabp, nparam, cursor);
  std::printf("%s: Can't find array begin string\n", "param_get");
  std::printf("\tLine: %s\n", g_line.text());
  return -1;
}

// param_get, with labels looked up with cursor (which may be null).
[[gnu::always_inline]] inline
int get_line(FILE *fp, PARAM *tabp, int nparam, BlockCursor *cursor) {
  const int result = buffered_block_line(fp, tabp, nparam, cursor);
  return result != kUndecided ? result : full_block_line(fp, tabp, nparam, cursor);
}

[[noreturn]] void cannot_find_parameter(const char *routine, const char *name) {
  std::printf("%s: Can't find parameter %s\n", routine, name);
  std::exit(1);
}

// ---------------------------------------------------------------- writer

// Value texts of the entry lines. Floats keep 6 significant digits unless
// those do not read back to the same float; then 9, which always do, so a
// reloaded model decides exactly as the stored one.
struct ValueText {
  char text[40];
};

ValueText value_text(int v) {
  ValueText t;
  std::snprintf(t.text, sizeof t.text, "%d", v);
  return t;
}

ValueText value_text(float v) {
  ValueText t;
  std::snprintf(t.text, sizeof t.text, "%-.6g", static_cast<double>(v));
  if (!std::isnan(v) && std::strtof(t.text, nullptr) != v) {
    std::snprintf(t.text, sizeof t.text, "%-.9g", static_cast<double>(v));
  }
  return t;
}

ValueText value_text(double v) {
  ValueText t;
  std::snprintf(t.text, sizeof t.text, "%-.16g", v);
  return t;
}

// Writes n elements in row order with run compression: of three or more
// equal neighbours the first two are written, then one "..." line; the
// first two and the last element are always written.
template <typename T>
void put_elements(FILE *fp, const T *data, long long n, int columns, bool matrix) {
  bool in_run = false;
  for (long long i = 0; i < n; ++i) {
    if (i >= 2 && i <= n - 2 && data[i] == data[i - 1] && data[i] == data[i - 2]) {
      if (!in_run) std::fputs("...\n", fp);
      in_run = true;
      continue;
    }
    in_run = false;
    ValueText t = value_text(data[i]);
    if (matrix) {
      std::fprintf(fp, "%d %d    %s\n", static_cast<int>(i / columns),
                   static_cast<int>(i % columns), t.text);
    } else {
      std::fprintf(fp, "%d    %s\n", static_cast<int>(i), t.text);
    }
  }
}

template <typename T>
void put_vector(FILE *fp, const PARAM *paramp) {
  std::fprintf(fp, "%s\n", begvecstr);
  std::fprintf(fp, "%s %d\n", paramp->label, paramp->n_dim1);
  put_elements(fp, static_cast<const T *>(paramp->variable), paramp->n_dim1, 1, false);
  std::fprintf(fp, "%s\n", endvecstr);
}

template <typename T>
void put_matrix(FILE *fp, const PARAM *paramp) {
  std::fprintf(fp, "%s\n", begmatstr);
  std::fprintf(fp, "%s %d %d\n", paramp->label, paramp->n_dim1, paramp->n_dim2);
  long long n = paramp->n_dim1 > 0 && paramp->n_dim2 > 0
                    ? static_cast<long long>(paramp->n_dim1) * paramp->n_dim2
                    : 0;
  put_elements(fp, static_cast<const T *>(paramp->variable), n, paramp->n_dim2, true);
  std::fprintf(fp, "%s\n", endmatstr);
}

// Every slot written whole, no runs; a slot's text never reaches past the
// slot even when it lacks its terminator.
void put_string_vector(FILE *fp, const PARAM *paramp) {
  const char *data = static_cast<const char *>(paramp->variable);
  int width = paramp->n_dim2 > 0 ? paramp->n_dim2 : 0;
  std::fprintf(fp, "%s\n", begvecstr);
  std::fprintf(fp, "%s %d %d\n", paramp->label, paramp->n_dim1, paramp->n_dim2);
  for (int i = 0; i < paramp->n_dim1; ++i) {
    const char *slot = data + static_cast<long long>(i) * width;
    std::fprintf(fp, "%d    %.*s\n", i, static_cast<int>(strnlen(slot, width)), slot);
  }
  std::fprintf(fp, "%s\n", endvecstr);
}

}  // namespace

// ---------------------------------------------------------------- public

void param_put_begblkstr(FILE *fp) { std::fprintf(fp, "%s\n", begblkstr); }

void param_put_endblkstr(FILE *fp) { std::fprintf(fp, "%s\n", endblkstr); }

void param_put(FILE *fileptr, const PARAM *paramp) {
  const char *label = paramp->label;
  const void *var = paramp->variable;
  switch (paramp->type) {
    case PARAM_INT:
      std::fprintf(fileptr, "%-15s%d\n", label, *static_cast<const int *>(var));
      break;
    case PARAM_FLOAT:
      std::fprintf(fileptr, "%-15s%s\n", label,
                   value_text(*static_cast<const float *>(var)).text);
      break;
    case PARAM_FLAG:
      std::fprintf(fileptr, "%-15s%-5s\n", label,
                   *static_cast<const int *>(var) != 0 ? "YES" : "NO");
      break;
    case PARAM_STRING:
      std::fprintf(fileptr, "%-15s%s\n", label, static_cast<const char *>(var));
      break;
    case PARAM_DOUBLE:
      std::fprintf(fileptr, "%-15s%s\n", label,
                   value_text(*static_cast<const double *>(var)).text);
      break;
    case PARAM_INT_VECTOR:
      put_vector<int>(fileptr, paramp);
      break;
    case PARAM_STRING_VECTOR:
      put_string_vector(fileptr, paramp);
      break;
    case PARAM_FLOAT_VECTOR:
      put_vector<float>(fileptr, paramp);
      break;
    case PARAM_DOUBLE_VECTOR:
      put_vector<double>(fileptr, paramp);
      break;
    case PARAM_INT_MATRIX:
      put_matrix<int>(fileptr, paramp);
      break;
    case PARAM_FLOAT_MATRIX:
      put_matrix<float>(fileptr, paramp);
      break;
    case PARAM_DOUBLE_MATRIX:
      put_matrix<double>(fileptr, paramp);
      break;
    default:  // PARAM_CHAR is read only
      std::printf("Type %d unknown, parameter %s\n", static_cast<int>(paramp->type), label);
      break;
  }
}

int param_putblk(FILE *fileptr, const PARAM *tabp, int nparam) {
  param_put_begblkstr(fileptr);
  for (int i = 0; i < nparam; ++i) param_put(fileptr, &tabp[i]);
  param_put_endblkstr(fileptr);
  return nparam;
}

int param_find_begblk(FILE *fileptr) {
  // The block start line as the writer writes it, in the stream's buffer.
  LineWindow w;
  if (short_way(PARAM_SHORT_LINES) && buffer_window(fileptr, &w)) {
    if (const char *end = word_line(w, begblkstr)) {
      take_line(fileptr, w, end);
      return 0;
    }
  }
  // Free text between blocks (run comments with long program paths, section
  // titles) is never refused: only its first word counts.
  while (read_line(fileptr)) {
    if (first_word(g_line.text()) == begblkstr) return 0;
  }
  return -1;
}

int param_find_endblk(FILE *fileptr) {
  if (!read_line(fileptr)) {
    std::printf("%s: Can't find %s line\n", "param_find_endblk", endblkstr);
    return -1;
  }
  if (first_word(g_line.text()) == endblkstr) return 0;
  std::printf("%s: Next line not %s\n", "param_find_endblk", endblkstr);
  return -1;
}

int param_get(FILE *fileptr, PARAM *tabp, int nparam) {
  return get_line(fileptr, tabp, nparam, nullptr);
}

int param_getblk(FILE *fileptr, PARAM *tabp, int nparam) {
  if (param_find_begblk(fileptr) != 0) return -1;
  int nset = 0;
  BlockCursor table_order;
  BlockCursor *cursor = short_way(PARAM_SHORT_TABLE_ORDER) ? &table_order : nullptr;
  for (;;) {
    switch (get_line(fileptr, tabp, nparam, cursor)) {
      case 0:
        return nset;
      case 1:
        break;
      case 2:
        ++nset;
        break;
      case -1:
        std::printf("%s: Can't finish\n", "param_getblk");
        format_error_exit();
      default:
        std::printf("%s: param_get returned unknowned value\n", "param_getblk");
        format_error_exit();
    }
  }
}

PARAM *param_find(const char *name, PARAM *tabp, int nparam) {
  return find_entry(name, tabp, nparam);
}

void param_setvarptr(const char *name, void *varp, PARAM *tabp, int nparam) {
  PARAM *entry = find_entry(name, tabp, nparam);
  if (entry == nullptr) cannot_find_parameter("param_setvarptr", name);
  entry->variable = varp;
}

void param_setdim(const char *name, int dim1, int dim2, PARAM *tabp, int nparam) {
  PARAM *entry = find_entry(name, tabp, nparam);
  if (entry == nullptr) cannot_find_parameter("param_setdim", name);
  entry->n_dim1 = dim1;
  entry->n_dim2 = dim2;
}

void param_inc_allptrs(int pincr, PARAM *tabp, int nparam) {
  for (int i = 0; i < nparam; ++i) {
    if (tabp[i].variable == nullptr) continue;  // unbound: nothing to advance
    tabp[i].variable = static_cast<int *>(tabp[i].variable) + pincr;
  }
}

unsigned int param_short_ways(unsigned int ways) {
  const unsigned int previous = g_short_ways;
  g_short_ways = ways & PARAM_SHORT_ALL;
  return previous;
}
