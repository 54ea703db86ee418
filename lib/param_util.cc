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

// An index as the writer writes it: one to nine decimal digits, then a
// blank or tab. True with out and p moved past the digits; the value is the
// one scan_int gives for them. The text holds a newline or NUL after p.
bool written_index(const char *&p, int &out) {
  const char *q = p;
  int v = 0;
  while (is_digit(*q) && q - p < 9) v = v * 10 + (*q++ - '0');
  if (q == p || (*q != ' ' && *q != '\t')) return false;
  out = v;
  p = q;
  return true;
}

// An int value: an optional '-' and one to nine decimal digits, the value
// scan_int gives for them.
bool written_int(const char *begin, const char *end, int *value, const char **stop) {
  const char *p = begin < end && *begin == '-' ? begin + 1 : begin;
  const char *q = p;
  int v = 0;
  while (q < end && is_digit(*q) && q - p < 9) v = v * 10 + (*q++ - '0');
  if (q == p) return false;
  *value = p == begin ? v : -v;
  *stop = q;
  return true;
}

// The value that ends an entry line, from p (past the index) to end, the
// line's end. True with out and p moved past it when the number is all that
// is left of the line but its newline; the value is the one scan_value gives.
template <typename T>
bool written_value(const char *&p, const char *end, T &out) {
  const char *q = p;
  while (q < end && (*q == ' ' || *q == '\t')) ++q;
  const char *stop = q;
  T v{};
  if constexpr (std::is_same_v<T, float>) {
    // A plain decimal spelling read in one pass; scan_value gives the same
    // float for it, as the number runs to the line's end.
    if (!short_decimal_float(q, end, &v, &stop) && !numparse_plain_float(q, end, &v, &stop))
      return false;
  } else if constexpr (std::is_same_v<T, int>) {
    if (!written_int(q, end, &v, &stop)) return false;
  } else {
    static_assert(std::is_same_v<T, double>);
    const char *plain = q;
    while (plain < end && (is_digit(*plain) || *plain == '-' || *plain == '.' || *plain == 'e' ||
                           *plain == 'E' || *plain == '+'))
      ++plain;
    // Only in a NUL-ended line may the C library read the number.
    if (*plain != '\0' && *plain != '\n') return false;
    if (!scan_value(stop, v)) return false;
  }
  if (!(stop == end || (*stop == '\n' && stop + 1 == end))) return false;
  out = v;
  p = stop;
  return true;
}

// The entry line text[0 .. length) (its newline included, when it has one)
// read the short way when it is spelled as the writer spells one: an index
// (a row and a column in a matrix), each ended by a blank, then the value
// right up to the line's end. True with the numbers set; false, with
// nothing decided, for any other line, which the full reader then takes:
// whatever this accepts, the full reader reads to the same numbers, and
// every check it makes (line and word lengths) holds. Reads nothing past
// the line, which need not be NUL-ended.
template <typename T>
bool written_entry(const char *text, size_t length, bool matrix, int &row, int &column, T &value) {
  if (length > kMaxLine || length == 0 || (text[length - 1] != '\n' && text[length] != '\0'))
    return false;
  const char *p = text;
  if (!written_index(p, row)) return false;
  if (matrix && !written_index(++p, column)) return false;
  while (*p == ' ' || *p == '\t') ++p;
  const char *start = p;
  if (!written_value(p, text + length, value)) return false;
  // In a vector the value is the second word, whose length the reader bounds.
  return matrix || static_cast<size_t>(p - start) <= kMaxWord;
}

// The next line of fp when all of it, newline included, lies in the
// stream's own buffer and fits the reader's line: true with its text and
// length (newline included), the stream left as it is.
bool buffered_line(FILE *fp, const char **text, size_t *length) {
#if defined(__GLIBC__)
  const char *begin = fp->_IO_read_ptr;
  const char *end = fp->_IO_read_end;
  if (begin == nullptr || begin >= end) return false;
  const size_t avail = static_cast<size_t>(end - begin);
  const void *newline = std::memchr(begin, '\n', avail < kMaxLine ? avail : kMaxLine);
  if (newline == nullptr) return false;
  *text = begin;
  *length = static_cast<size_t>(static_cast<const char *>(newline) - begin) + 1;
  return true;
#else
  (void)fp, (void)text, (void)length;
  return false;
#endif
}

// Takes the line buffered_line gave from the stream.
void take_buffered(FILE *fp, size_t length) {
#if defined(__GLIBC__)
  fp->_IO_read_ptr += length;
#else
  (void)fp, (void)length;
#endif
}

// An entry line of a float array read in the stream's buffer without
// finding its end first, where the reader's longest line and a number's
// worth of characters after it lie in the buffer: the index (a row and a
// column in a matrix), each ended by a blank, blanks, and the value as the
// writer spells it right up to the newline. True with the numbers set and
// the line taken; false with the stream untouched, and written_entry then
// decides on the line. Whatever this takes, written_entry takes to the same
// numbers.
template <typename T>
bool unbounded_float_entry(FILE *fp, bool matrix, int &row, int &column, T &value) {
#if defined(__GLIBC__)
  if constexpr (std::is_same_v<T, float>) {
    const char *text = fp->_IO_read_ptr;
    const char *end = fp->_IO_read_end;
    if (text == nullptr || end - text < static_cast<ptrdiff_t>(kMaxLine + 16)) return false;
    const char *p = text;
    int r = 0;
    int c = column;
    if (!written_index(p, r) || (matrix && !written_index(++p, c))) return false;
    const char *limit = text + kMaxLine;
    while (p < limit && (*p == ' ' || *p == '\t')) ++p;
    float v = 0.0f;
    const char *stop = nullptr;
    if (!short_decimal_float(p, limit, &v, &stop) || stop >= limit || *stop != '\n' ||
        (!matrix && static_cast<size_t>(stop - p) > kMaxWord))
      return false;
    row = r;
    column = c;
    value = v;
    take_buffered(fp, static_cast<size_t>(stop + 1 - text));
    return true;
  }
#endif
  (void)fp, (void)matrix, (void)row, (void)column, (void)value;
  return false;
}

// The word at p: characters up to a blank (or the newline). NUL bytes,
// which would end a word of the full reader early, are refused.
bool written_word(const char *&p, std::string_view &word) {
  const char *start = p;
  while (!is_blank(*p)) {
    if (*p == '\0') return false;
    ++p;
  }
  word = {start, static_cast<size_t>(p - start)};
  return !word.empty() && word.size() <= kMaxWord;
}

// A scalar line text[0 .. length) (newline included) taken the short way
// when it reads as the writer writes one: a label at the start of the line,
// blanks, and an int or float value as the writer spells it (further words
// are ignored, as by the full reader). Returns what param_get returns for
// it (0 for the block's end line, 1 for a label the table does not know, 2
// with the entry set), or -1 when nothing was decided: the full reader
// then takes the line, reading it to the same result.
int written_scalar(const char *text, size_t length, PARAM *tabp, int nparam) {
  if (length == sizeof endblkstr && std::memcmp(text, endblkstr, length - 1) == 0) return 0;
  const char *p = text;
  std::string_view label, value;
  if (!written_word(p, label) || *p == '\n') return -1;
  while (*p != '\n' && is_blank(*p)) ++p;
  if (*p == '\n' || !written_word(p, value)) return -1;
  if (label == endblkstr) return -1;
  PARAM *entry = find_entry(label, tabp, nparam);
  if (entry == nullptr) return 1;
  const char *begin = value.data();
  const char *end = begin + value.size();
  if (entry->type == PARAM_INT) {
    // "0", or decimal digits not starting with 0 (which stoi reads as
    // octal), at most nine of them, with an optional '-'.
    const char *d = *begin == '-' ? begin + 1 : begin;
    if (d == end || end - d > 9 || (*d == '0' && end - d > 1)) return -1;
    int v = 0;
    for (const char *q = d; q < end; ++q) {
      if (!is_digit(*q)) return -1;
      v = v * 10 + (*q - '0');
    }
    if (d != begin && v == 0) return -1;
    *static_cast<int *>(entry->variable) = d == begin ? v : -v;
    return 2;
  }
  if (entry->type == PARAM_FLOAT) {
    float v = 0.0f;
    const char *stop = nullptr;
    if (!short_decimal_float(begin, end, &v, &stop) || stop != end) return -1;
    *static_cast<float *>(entry->variable) = v;
    return 2;
  }
  return -1;
}

// None of the n characters at text (which may be read in whole 8-byte
// words up to n rounded up) is a blank or a control character (at most ' ').
bool all_above_blank(const char *text, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  if constexpr (std::endian::native != std::endian::little) {
    for (size_t i = 0; i < n; ++i)
      if (static_cast<unsigned char>(text[i]) <= ' ') return false;
    return true;
  }
  for (size_t i = 0; i < n; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    // The bytes past the n characters are counted as harmless.
    if (n - i < 8) word |= ~uint64_t{0} << (8 * (n - i));
    // Nonzero when some byte is below 0x21, and only then.
    if (((word - kOnes * 0x21) & ~word & kHighs) != 0) return false;
  }
  return true;
}

// What the short readers of a block's next line return when they decided
// nothing.
constexpr int kUndecided = -2;

// Where a block's lines have reached in table order: the entry the next
// line names when the block is in that order, and a mark for the first
// character and length of each label before it (all of which lines have
// set in order), so that an entry whose mark is new is known to be the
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

// No entry before tabp[k] has its label, of the given length (find_entry
// finds tabp[k] by it).
bool first_of_label(const PARAM *tabp, int k, size_t length, const BlockCursor &cursor) {
  const char *label = tabp[k].label;
  if (!cursor.has(BlockCursor::mark(label, length))) return true;
  for (int j = 0; j < k; ++j) {
    const char *other = tabp[j].label;
    if (other == nullptr) continue;
    size_t i = 0;
    while (other[i] == label[i] && label[i] != '\0') ++i;
    if (other[i] == label[i]) return false;
  }
  return true;
}

// The next line of fp taken the short way when it is the scalar line of the
// entry the block's lines have reached in table order (the writer writes a
// block's entries in that order): the entry's label at the start of the
// line, spaces, and an int or float value as the writer spells it, right up
// to the newline, all of it in the stream's buffer. The end line of the
// block is taken too. Returns what param_get returns for the line (0 for
// the end line, 2 with the entry set and the cursor moved past it), or
// kUndecided with the stream untouched when the line is anything else:
// param_get then reads it to the same result. Only an entry that is the first of its label
// is set, as find_entry finds that one.
int written_next_scalar(FILE *fp, PARAM *tabp, int nparam, BlockCursor *cursor) {
#if defined(__GLIBC__)
  const char *text = fp->_IO_read_ptr;
  const char *end = fp->_IO_read_end;
  // Only where a whole line of the reader's longest, and a number's worth of
  // characters after it, lie in the buffer, so that nothing below needs to
  // look for the buffer's end.
  if (text == nullptr || end - text < static_cast<ptrdiff_t>(kMaxLine + 16)) return kUndecided;
  if (*text == '<') {
    constexpr size_t n = sizeof endblkstr;  // the end line, newline included
    if (std::memcmp(text, endblkstr, n - 1) == 0 && text[n - 1] == '\n') {
      take_buffered(fp, n);
      return 0;
    }
    return kUndecided;
  }
  const int k = cursor->next;
  if (k >= nparam || *text == '{') return kUndecided;
  PARAM *entry = &tabp[k];
  const char *label = entry->label;
  if (label == nullptr || (entry->type != PARAM_INT && entry->type != PARAM_FLOAT)) return kUndecided;
  // The label word: the label's characters, none of them blank or a control
  // character, then a space. The line starts with a character other than
  // '<', so the word is never the end line's.
  const size_t label_length = std::strlen(label);
  if (label_length == 0 || label_length > kMaxWord || text[label_length] != ' ' ||
      std::memcmp(text, label, label_length) != 0 || !all_above_blank(text, label_length))
    return kUndecided;
  const char *p = text + label_length;
  // The blanks up to the value: eight at a time, none past the longest line.
  const char *limit = text + kMaxLine;
  uint64_t eight;
  while (p + 8 <= limit && (std::memcpy(&eight, p, 8), eight == 0x2020202020202020u)) p += 8;
  while (p < limit && *p == ' ') ++p;
  const char *value = p;
  if (entry->type == PARAM_INT) {
    // As written_scalar takes it: "0", or one to nine decimal digits not
    // starting with 0, with an optional '-' ("-0" left to the full reader).
    const char *d = *p == '-' ? p + 1 : p;
    const char *q = d;
    int v = 0;
    while (is_digit(*q) && q - d < 9) v = v * 10 + (*q++ - '0');
    // A tenth digit is not the newline, and refuses the line below.
    if (q == d || (*d == '0' && q - d > 1) || (d != value && v == 0)) return kUndecided;
    p = q;
    if (p >= limit || *p != '\n' || !first_of_label(tabp, k, label_length, *cursor)) return kUndecided;
    *static_cast<int *>(entry->variable) = d == value ? v : -v;
  } else {
    float v = 0.0f;
    const char *stop = nullptr;
    if (!short_decimal_float(p, limit, &v, &stop) || stop >= limit || *stop != '\n' ||
        static_cast<size_t>(stop - value) > kMaxWord || !first_of_label(tabp, k, label_length, *cursor))
      return kUndecided;
    p = stop;
    *static_cast<float *>(entry->variable) = v;
  }
  // p is the newline, within the longest line: the line is one the reader takes.
  take_buffered(fp, static_cast<size_t>(p + 1 - text));
  cursor->add(BlockCursor::mark(label, label_length));
  cursor->next = k + 1;
  return 2;
#else
  (void)fp, (void)tabp, (void)nparam, (void)cursor;
  return kUndecided;
#endif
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
  for (;;) {
    int row = 0;
    int column = 0;
    T value{};
    // The line read the short way in the stream's buffer when all of it is
    // there and it is an entry or the end line as the writer writes them.
    const char *text = nullptr;
    size_t length = 0;
    if (unbounded_float_entry<T>(fp, matrix, row, column, value)) {
      // read in the stream's buffer without looking for the line's end first
    } else if (const bool buffered = buffered_line(fp, &text, &length);
               buffered && written_entry(text, length, matrix, row, column, value)) {
      take_buffered(fp, length);
    } else if (buffered && length == std::strlen(endstr) + 1 &&
               std::memcmp(text, endstr, length - 1) == 0) {
      take_buffered(fp, length);
      return 0;
    } else if (!read_line(fp)) {
      print_unexpected_eof("param_setarray", endstr);
      return -1;
    } else if (!written_entry(g_line.text(), g_line.length(), matrix, row, column, value)) {
      if (check_block_line() == LineRead::kBad) return -1;
      const std::string_view word = g_words.first;
      if (word == endstr) return 0;
      if (word == runstr) {
        run_start = next;
        continue;
      }
      const char *p = g_line.text();
      if (!scan_int(p, row) || (matrix && !scan_int(p, column)) || !scan_value(p, value)) {
        print_bad_line("param_setarray");
        return -1;
      }
    }
    if (row < 0 || row >= rows || column < 0 || column >= columns) {
      indices_out_of_range(paramp, row, column);
    }
    long long slot = static_cast<long long>(row) * columns + column;
    T *data = store.reach(slot);
    data[slot] = value;
    for (long long s = run_start; s >= 0 && s < slot; ++s) data[s] = last;
    run_start = -1;
    last = value;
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

// The number vector of the entry the block's lines have reached in table
// order, taken the short way when its start line and its header ("label
// count", the label the entry's) are spelled as the writer spells them,
// both in the stream's buffer. Returns what param_get returns for the start
// line (2 with the entry set and the cursor moved past it, -1 after a
// format error in the entries, printed), or kUndecided with the stream
// untouched: param_get then reads the vector to the same result.
int written_next_vector(FILE *fp, PARAM *tabp, int nparam, BlockCursor *cursor) {
#if defined(__GLIBC__)
  const char *text = fp->_IO_read_ptr;
  const char *end = fp->_IO_read_end;
  constexpr size_t start_length = sizeof begvecstr;  // newline included
  if (text == nullptr || end - text < static_cast<ptrdiff_t>(start_length + kMaxLine + 16) ||
      std::memcmp(text, begvecstr, start_length - 1) != 0 || text[start_length - 1] != '\n')
    return kUndecided;
  const int k = cursor->next;
  if (k >= nparam) return kUndecided;
  PARAM *entry = &tabp[k];
  const char *label = entry->label;
  const unsigned int type = base_type(entry->type);
  if (label == nullptr || !is_vector_type(type) || type == PARAM_STRING_VECTOR) return kUndecided;
  // The header's label: the entry's, no blank or control character in it,
  // and neither end line's word, which the full reader takes as such.
  const char *header = text + start_length;
  const size_t label_length = std::strlen(label);
  if (label_length == 0 || label_length > kMaxWord || header[label_length] != ' ' ||
      std::memcmp(header, label, label_length) != 0 || !all_above_blank(header, label_length) ||
      (label_length == sizeof endvecstr - 1 && std::memcmp(label, endvecstr, label_length) == 0) ||
      (label_length == sizeof endblkstr - 1 && std::memcmp(label, endblkstr, label_length) == 0))
    return kUndecided;
  const char *limit = header + kMaxLine;
  const char *p = header + label_length;
  while (p < limit && *p == ' ') ++p;
  const char *digits = p;
  int count = 0;
  while (is_digit(*p) && p - digits < 9) count = count * 10 + (*p++ - '0');
  if (p == digits || p >= limit || *p != '\n' || count > entry->n_dim1 ||
      !first_of_label(tabp, k, label_length, *cursor))
    return kUndecided;
  take_buffered(fp, static_cast<size_t>(p + 1 - text));
  cursor->add(BlockCursor::mark(label, label_length));
  cursor->next = k + 1;
  return param_setarray(entry, count, 1, fp) < 0 ? -1 : 2;
#else
  (void)fp, (void)tabp, (void)nparam, (void)cursor;
  return kUndecided;
#endif
}

// The vector after a "{BEGIN_VECTOR" line: header "label count" (string
// vectors "label count width"), entries, "END_VECTOR}".
int get_vector(FILE *fp, PARAM *tabp, int nparam) {
  // The header of a number vector the table holds, as the writer writes it
  // ("label count"), read in the stream's buffer; anything else (and any
  // header the checks below refuse) is read the full way.
  const char *text = nullptr;
  size_t length = 0;
  if (buffered_line(fp, &text, &length)) {
    const char *p = text;
    std::string_view label;
    int count = 0;
    if (written_word(p, label) && label != endblkstr && label != endvecstr && *p == ' ') {
      while (*p == ' ') ++p;
      const char *digits = p;
      while (is_digit(*p) && p - digits < 9) count = count * 10 + (*p++ - '0');
      PARAM *entry = p > digits && *p == '\n' ? find_entry(label, tabp, nparam) : nullptr;
      const unsigned int type = entry != nullptr ? base_type(entry->type) : 0;
      if (entry != nullptr && is_vector_type(type) && type != PARAM_STRING_VECTOR &&
          count <= entry->n_dim1) {
        take_buffered(fp, length);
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
  PARAM *entry = find_entry(label, tabp, nparam);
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
// entries, "END_MATRIX}".
int get_matrix(FILE *fp, PARAM *tabp, int nparam) {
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
  PARAM *entry = find_entry(label, tabp, nparam);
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
  const char *text = nullptr;
  size_t length = 0;
  if (buffered_line(fileptr, &text, &length) && length == sizeof begblkstr &&
      std::memcmp(text, begblkstr, length - 1) == 0) {
    take_buffered(fileptr, length);
    return 0;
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
  const char *text = nullptr;
  size_t length = 0;
  if (buffered_line(fileptr, &text, &length)) {
    if (length == sizeof begvecstr && std::memcmp(text, begvecstr, length - 1) == 0) {
      take_buffered(fileptr, length);
      return get_vector(fileptr, tabp, nparam);
    }
    const int result = written_scalar(text, length, tabp, nparam);
    if (result >= 0) {
      take_buffered(fileptr, length);
      return result;
    }
  }
  if (!read_entry_line(fileptr, "param_get", endblkstr)) return -1;
  const std::string_view word1 = g_words.first;
  const std::string_view word2 = g_words.second;
  if (word1.empty()) {
    print_bad_line("param_get");
    return -1;
  }
  if (word1 == endblkstr) return 0;
  if (!word2.empty()) {
    PARAM *entry = find_entry(word1, tabp, nparam);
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
  if (word1 == begvecstr) return get_vector(fileptr, tabp, nparam);
  if (word1 == begmatstr) return get_matrix(fileptr, tabp, nparam);
  std::printf("%s: Can't find array begin string\n", "param_get");
  std::printf("\tLine: %s\n", g_line.text());
  return -1;
}

int param_getblk(FILE *fileptr, PARAM *tabp, int nparam) {
  if (param_find_begblk(fileptr) != 0) return -1;
  int nset = 0;
  BlockCursor cursor;
  for (;;) {
    int result = written_next_scalar(fileptr, tabp, nparam, &cursor);
    if (result == kUndecided) result = written_next_vector(fileptr, tabp, nparam, &cursor);
    if (result == kUndecided) result = param_get(fileptr, tabp, nparam);
    switch (result) {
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
