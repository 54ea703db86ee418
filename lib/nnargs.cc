// Option tables: the parser writes straight into the programs' variables
// through each entry's pointer, and the same table produces the help lines and
// the flags text, so neither is ever written twice by hand.
#include "nnargs.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "read_place.h"
#include "text_input.h"

namespace {

// Line buffer of fill_argv; the argv it hands out points into it.
std::string command;
// Flags text with the length up to and including its last line break.
std::string all_flags;
std::size_t last_cr = 0;
// The text handed out by the public flags functions.
std::string flags_result;
// nn_strtok state: scan position inside the caller's string and the token.
const char *cur_str = nullptr;
std::string token;

// The file whose line nnargs_from_file is parsing (none while the command
// line is parsed), so that a refusal can say where the word stands.
const char *source_name = nullptr;
FILE *source_fp = nullptr;
// Where fill_argv's logical line began in its file (-1: unknown), and the
// offsets in command at which each further physical line of it begins.
long line_offset = -1;
std::vector<std::size_t> line_breaks;

__attribute__((format(printf, 2, 0))) void vappendf(std::string &out, const char *fmt,
                                                    va_list ap) {
  va_list ap2;
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  if (n > 0) {
    const std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&out[old], static_cast<std::size_t>(n) + 1, fmt, ap2);
    out.resize(old + static_cast<std::size_t>(n));
  }
  va_end(ap2);
}

__attribute__((format(printf, 2, 3))) void appendf(std::string &out, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vappendf(out, fmt, ap);
  va_end(ap);
}

const char *or_empty(const char *s) { return s ? s : ""; }

// The number of the line of fp on which the description line being read
// starts, 0 when unknown.
long start_line(FILE *fp) { return line_offset == 0 ? 1 : read_place_line_of(fp, line_offset); }

// The number of the line of fp that holds offset at of the description line
// being read (continued lines counted), 0 when unknown.
long line_at(FILE *fp, std::size_t at) {
  const long first = start_line(fp);
  if (first <= 0) return 0;
  long later = 0;
  for (std::size_t b : line_breaks)
    if (b <= at) ++later;
  return first + later;
}

// The number of the line of the file being parsed that holds word (the
// line's first when word is not on it), 0 when unknown.
long word_line(const char *word) {
  const char *base = command.data();
  if (word != nullptr && word >= base && word <= base + command.size())
    return line_at(source_fp, static_cast<std::size_t>(word - base));
  const long first = start_line(source_fp);
  return first > 0 ? first : 0;
}

// The location line of a word of the file being parsed ("in F, line N"),
// "" for a word of the command line.
std::string word_place(const char *word) {
  if (source_name == nullptr) return "";
  return read_place_text(source_name, word_line(word));
}

// Ends the run with the message, followed by the location of word when it
// comes from a file.
[[noreturn]] __attribute__((format(printf, 2, 3))) void refuse(const char *word, const char *fmt,
                                                               ...) {
  std::string message;
  va_list ap;
  va_start(ap, fmt);
  vappendf(message, fmt, ap);
  va_end(ap);
  const std::string place = word_place(word);
  if (!place.empty()) {
    if (message.empty() || message.back() != '\n') message += '\n';
    message += place;
  }
  fatal_error("%s", message.c_str());
}

bool trailing_blanks_only(const char *s) {
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
  return *s == '\0';
}

// Whether the whole word (leading blanks, tabs and newlines, and trailing
// white space, aside) is an integer as stoi reads it: an optional '-', then
// "0x" and hexadecimal digits, or '0' and octal digits, or decimal digits.
bool is_stoi_word(const char *s) {
  while (*s == ' ' || *s == '\t' || *s == '\n') ++s;
  if (*s == '-') ++s;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s += 2;
    if (!std::isxdigit(static_cast<unsigned char>(*s))) return false;
    while (std::isxdigit(static_cast<unsigned char>(*s))) ++s;
  } else if (s[0] == '0') {
    while (*s >= '0' && *s <= '7') ++s;
  } else {
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
  }
  return trailing_blanks_only(s);
}

// Whether the whole word is a real number as atof reads it, and a finite
// one once stored as float (as_float) or double: "nan" passes no range test
// and fails none, and "inf" (or a number beyond the type's range) is no
// value a run can use.
bool is_number_word(const char *s, bool as_float) {
  char *end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s || !trailing_blanks_only(end)) return false;
  return std::isfinite(v) && (!as_float || std::isfinite(static_cast<float>(v)));
}

// Why a list item is no decimal integer as atoi reads it within the int
// range (nullptr when it is one). An empty item would run as 0, an input
// or a split nobody named.
const char *int_item_fault(const std::string &item) {
  if (item.empty()) return "is empty";
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(item.c_str(), &end, 10);
  if (end == item.c_str() || !trailing_blanks_only(end)) return "is not an integer";
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return "is out of the integer range";
  return nullptr;
}

const char *number_item_fault(const std::string &item, bool as_float) {
  return item.empty() || is_number_word(item.c_str(), as_float) ? nullptr : "is not a number";
}

// Refuses a list word with an item that is no number of the list's kind.
void check_list_items(const ARG *argp, const char *value) {
  const bool ints = argp->type == ARG_INT_LIST || argp->type == ARG_INT_ALLOC_LIST;
  const bool floats = argp->type == ARG_FLOAT_LIST || argp->type == ARG_FLOAT_ALLOC_LIST;
  std::string item;
  for (const char *p = value;; ++p) {
    if (*p != '\0' && *p != ',' && *p != ':') {
      item += *p;
      continue;
    }
    // Nothing after the last separator (or an empty word) makes no item.
    if (*p == '\0' && item.empty()) break;
    if (const char *fault = ints ? int_item_fault(item) : number_item_fault(item, floats)) {
      refuse(value, "%s -%s %s (%s), %s (%s) %s", "nnargs: Argument", argp->arg, "has value", value,
             "whose item", item.c_str(), fault);
    }
    if (*p == '\0') break;
    item.clear();
  }
}

// double -> int without undefined behaviour for values outside int.
int clamp_to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// Decimal integer of a list item as atoi reads it, clamped instead of
// overflowing.
int item_to_int(const char *s) {
  const long v = std::strtol(s, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Capacity of a fixed list, element 0 included.
int fixed_capacity(int length) { return length <= 0 ? 256 : length; }

// Count text kept in element 0 of a string list; 12 bytes hold any int
// (8 would cut counts of ten million and more).
char *count_text(int n) {
  constexpr std::size_t kSize = 12;
  char *text = static_cast<char *>(nn_malloc(kSize, "for string length allocation\n"));
  std::snprintf(text, kSize, "%d", n);
  return text;
}

// A new nn_malloc copy of s under the purpose text for_message.
char *copy_text(const char *s, const char *for_message) {
  const std::size_t len = std::strlen(s);
  char *copy = static_cast<char *>(nn_malloc(len + 1, for_message));
  std::memcpy(copy, s, len + 1);
  return copy;
}

int string_list_count(char *const *list) {
  if (list == nullptr || list[0] == nullptr) return 0;
  return item_to_int(list[0]);
}

std::size_t count_separators(const char *s, const char *seps) {
  std::size_t n = 0;
  for (; *s; ++s)
    if (std::strchr(seps, *s)) ++n;
  return n;
}

int alloc_size(const char *string, const char *seps) {
  const std::size_t n = count_separators(string, seps) + 2;
  if (n > static_cast<std::size_t>(INT_MAX))
    fatal_error("%s: list of %zu items is too long", "nnargs", n - 1);
  return static_cast<int>(n);
}

// Tag of each type code in the help table.
const char *const kTypeTag[14] = {
    "<int>",      "<float>",       "<flag>",       "<char>",        "<str>",
    "<double>",   "<int_list>",    "<string_list>", "<float_list>", "<double_list>",
    "<int_list>", "<string_list>", "<float_list>", "<double_list>",
};

template <typename T>
void append_number_items(std::string &out, const T *list, int first, int n) {
  for (int i = first; i < first + n; ++i) {
    if constexpr (std::is_same_v<T, int>)
      appendf(out, i == first ? "%d" : ",%d", list[i]);
    else
      appendf(out, i == first ? "%g" : ",%g", static_cast<double>(list[i]));
  }
}

void append_string_items(std::string &out, char *const *list, int n) {
  for (int i = 1; i <= n; ++i) appendf(out, i == 1 ? "%s" : ",%s", or_empty(list[i]));
}

// Appends the items of a list entry as "a,b,c" and returns how many there
// were. A fixed list shows at most capacity - 1 items.
int append_list_items(std::string &out, const ARG &a) {
  const bool fixed = a.type <= ARG_DOUBLE_LIST;
  const int max_items = fixed_capacity(clamp_to_int(a.lower_limit)) - 1;
  void *list = fixed ? a.variable : *static_cast<void **>(a.variable);
  if (list == nullptr) return 0;
  int n = 0;
  switch (a.type) {
    case ARG_INT_LIST:
    case ARG_INT_ALLOC_LIST:
      n = static_cast<int *>(list)[0];
      break;
    case ARG_FLOAT_LIST:
    case ARG_FLOAT_ALLOC_LIST:
      n = clamp_to_int(static_cast<float *>(list)[0]);
      break;
    case ARG_DOUBLE_LIST:
    case ARG_DOUBLE_ALLOC_LIST:
      n = clamp_to_int(static_cast<double *>(list)[0]);
      break;
    default:
      n = string_list_count(static_cast<char **>(list));
      break;
  }
  if (n < 0) n = 0;
  if (fixed && n > max_items) n = max_items;
  switch (a.type) {
    case ARG_INT_LIST:
    case ARG_INT_ALLOC_LIST:
      append_number_items(out, static_cast<int *>(list), 1, n);
      break;
    case ARG_FLOAT_LIST:
    case ARG_FLOAT_ALLOC_LIST:
      append_number_items(out, static_cast<float *>(list), 1, n);
      break;
    case ARG_DOUBLE_LIST:
    case ARG_DOUBLE_ALLOC_LIST:
      append_number_items(out, static_cast<double *>(list), 1, n);
      break;
    default:
      append_string_items(out, static_cast<char **>(list), n);
      break;
  }
  return n;
}

ARG *findarg(const char *name, ARG *tabp, int tabsize) {
  for (int i = 0; i < tabsize; ++i)
    if (tabp[i].arg != nullptr && std::strcmp(tabp[i].arg, name) == 0) return &tabp[i];
  return nullptr;
}

bool is_number_list(unsigned int type) {
  return type == ARG_INT_LIST || type == ARG_FLOAT_LIST || type == ARG_DOUBLE_LIST ||
         type == ARG_INT_ALLOC_LIST || type == ARG_FLOAT_ALLOC_LIST ||
         type == ARG_DOUBLE_ALLOC_LIST;
}

void setarg(ARG *argp, const char *value) {
  void *var = argp->variable;
  if (is_number_list(argp->type)) check_list_items(argp, value);
  switch (argp->type) {
    case ARG_INT: {
      // A word read only in part would silently change the run: "08" is 0,
      // "10x" is 10.
      if (!is_stoi_word(value)) {
        refuse(value, "%s -%s %s (%s), %s", "nnargs: Argument", argp->arg, "has value", value,
               "which is not an integer");
      }
      // Held at the int's end, it would run as a number nobody typed.
      if (!stoi_fits(value)) {
        refuse(value, "%s -%s %s (%s), %s", "nnargs: Argument", argp->arg, "has value", value,
               "which is out of the integer range");
      }
      const int v = stoi(value);
      *static_cast<int *>(var) = v;
      if (argp->lower_limit != argp->upper_limit &&
          (v < argp->lower_limit || v > argp->upper_limit)) {
        refuse(value, "%s -%s %s (%d) %s %d to %d\n", "nnargs: Argument", argp->arg, "has value", v,
               "out of allowed range:", clamp_to_int(argp->lower_limit),
               clamp_to_int(argp->upper_limit));
      }
      break;
    }
    case ARG_FLOAT: {
      if (!is_number_word(value, true)) {
        refuse(value, "%s -%s %s (%s), %s", "nnargs: Argument", argp->arg, "has value", value,
               "which is not a number");
      }
      const float v = static_cast<float>(std::atof(value));
      *static_cast<float *>(var) = v;
      // The limits are compared as floats too, so that a value typed exactly
      // as a limit is accepted.
      const float lower = static_cast<float>(argp->lower_limit);
      const float upper = static_cast<float>(argp->upper_limit);
      if (argp->lower_limit != argp->upper_limit && (v < lower || v > upper)) {
        refuse(value, "%s -%s %s (%f) %s: %f to %f\n", "nnargs: Argument", argp->arg, "has value",
               static_cast<double>(v), "out of allowed range", static_cast<double>(lower),
               static_cast<double>(upper));
      }
      break;
    }
    case ARG_DOUBLE: {
      if (!is_number_word(value, false)) {
        refuse(value, "%s -%s %s (%s), %s", "nnargs: Argument", argp->arg, "has value", value,
               "which is not a number");
      }
      const double v = std::atof(value);
      *static_cast<double *>(var) = v;
      if (argp->lower_limit != argp->upper_limit &&
          (v < argp->lower_limit || v > argp->upper_limit)) {
        refuse(value, "%s -%s %s (%f) %s: %f to %f\n", "nnargs: Argument", argp->arg, "has value",
               v, "out of allowed range", argp->lower_limit, argp->upper_limit);
      }
      break;
    }
    case ARG_FLAG:
      *static_cast<int *>(var) = 1;
      break;
    case ARG_CHAR:
      *static_cast<int *>(var) = value[0];
      break;
    case ARG_STRING:
      *static_cast<const char **>(var) = value;
      break;
    case ARG_INT_LIST:
      nnargs_get_int_list(value, static_cast<int *>(var), clamp_to_int(argp->lower_limit));
      break;
    case ARG_STRING_LIST:
      // The word is cut in place, as the C library's strtok does.
      nnargs_get_string_list(const_cast<char *>(value), static_cast<char **>(var),
                             clamp_to_int(argp->lower_limit));
      break;
    case ARG_FLOAT_LIST:
      nnargs_get_float_list(value, static_cast<float *>(var), clamp_to_int(argp->lower_limit));
      break;
    case ARG_DOUBLE_LIST:
      nnargs_get_double_list(value, static_cast<double *>(var), clamp_to_int(argp->lower_limit));
      break;
    case ARG_INT_ALLOC_LIST: {
      int *list = nnargs_get_int_alloc_list(value);
      *static_cast<int **>(var) = list;
      argp->lower_limit = list[0];
      break;
    }
    case ARG_STRING_ALLOC_LIST: {
      char **list = nnargs_get_string_alloc_list(value);
      *static_cast<char ***>(var) = list;
      argp->lower_limit = string_list_count(list);
      break;
    }
    case ARG_FLOAT_ALLOC_LIST: {
      float *list = nnargs_get_float_alloc_list(value);
      *static_cast<float **>(var) = list;
      argp->lower_limit = list[0];
      break;
    }
    case ARG_DOUBLE_ALLOC_LIST: {
      double *list = nnargs_get_double_alloc_list(value);
      *static_cast<double **>(var) = list;
      argp->lower_limit = list[0];
      break;
    }
    default:
      fatal_error("%s %d\n", "nnargs: Bad Argument Type in Table:", static_cast<int>(argp->type));
  }
}

// Programs can always read element 0 of an allocated list, given or not.
void set_allocated_lists(ARG *tabp, int tabsize) {
  for (int i = 0; i < tabsize; ++i) {
    const ARG &a = tabp[i];
    if (a.type < ARG_INT_ALLOC_LIST || a.type > ARG_DOUBLE_ALLOC_LIST) continue;
    void **plist = static_cast<void **>(a.variable);
    if (*plist != nullptr) continue;
    switch (a.type) {
      case ARG_INT_ALLOC_LIST:
        *plist = allocate_ivector(1);
        break;
      case ARG_FLOAT_ALLOC_LIST:
        *plist = allocate_vector(1);
        break;
      case ARG_DOUBLE_ALLOC_LIST:
        *plist = allocate_dvector(1);
        break;
      default: {
        char **list = reinterpret_cast<char **>(allocate_pvector(1));
        list[0] = static_cast<char *>(nn_malloc(2, "for empty string length allocation"));
        std::strcpy(list[0], "0");
        *plist = list;
        break;
      }
    }
  }
}

// What a full parse does with a word that is neither an option nor its value.
enum class Leftover {
  kept,     // handed back in argv, for a program that takes words of its own
  refused,  // fatal once the whole line is read: nothing would use the word
};

// The option a word follows on its line, with the value it took.
struct Before {
  std::string flag;  // name without the '-'; empty when the word follows no option
  unsigned int type = ARG_FLAG;
  std::string value;  // as typed (a fixed string list cuts its word in place)
};

// Words the last partial parse kept right after one of its own options: the
// full parse that follows no longer sees that option before them.
std::vector<std::pair<const char *, Before>> part_followers;

bool is_list(unsigned int type) { return type >= ARG_INT_LIST && type <= ARG_DOUBLE_ALLOC_LIST; }

// Whether a word begins a new option rather than going on with a value
// ("-5" is a number).
bool looks_like_option(const char *word) {
  return word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

// The fatal message for argv[i], a word that nothing uses, which follows
// before: where it stands, the word, and what the option before it takes.
// A list cut by blanks is shown joined, from its value through the words
// after it up to the next option.
std::string leftover_message(int argc, char **argv, int i, const Before &before) {
  std::string message;
  if (source_name != nullptr) {
    const long line = word_line(argv[i]);
    if (line > 0)
      appendf(message, "%s line %ld: ", source_name, line);
    else
      appendf(message, "%s: ", source_name);
  } else {
    appendf(message, "%s: ", or_empty(argv[0]));
  }
  appendf(message, "\"%s\" ", argv[i]);
  if (before.flag.empty()) {
    message += "follows no option; only options and their values are read";
  } else if (before.type == ARG_FLAG) {
    appendf(message, "follows -%s, which takes no value", before.flag.c_str());
  } else if (is_list(before.type)) {
    const char *seps = before.type == ARG_STRING_LIST || before.type == ARG_STRING_ALLOC_LIST
                           ? ",:-"
                           : ",:";
    std::string joined = before.value;
    for (int j = i; j < argc && !looks_like_option(argv[j]); ++j) {
      const char *w = argv[j];
      if (!joined.empty() && !std::strchr(seps, joined.back()) && !std::strchr(seps, w[0]))
        joined += ',';
      joined += w;
    }
    // The joined list is advice only where the option would take it as
    // one word: a quote or a blank inside it ends the word again.
    if (joined.find_first_of(" \t\"") == std::string::npos)
      appendf(message, "follows -%s %s: write a list without blanks, as %s", before.flag.c_str(),
              before.value.c_str(), joined.c_str());
    else
      appendf(message,
              "follows -%s %s: a list is one word of items joined by commas, and quotes do "
              "not let an item hold a blank",
              before.flag.c_str(), before.value.c_str());
  } else {
    appendf(message, "follows -%s %s, which takes one value", before.flag.c_str(),
            before.value.c_str());
  }
  return message;
}

int nnargs_parse_table(int argc, char **argv, ARG *tabp, int tabsize, int part_flag,
                       Leftover leftover) {
  int kept = 1;
  // The option whose flag or value was the last word read (flag empty:
  // none yet), and the message for the first word nothing uses.
  Before before;
  std::string refusal;
  std::vector<std::pair<const char *, Before>> followers;
  // Keeps a word that is no option of this table.
  const auto keep = [&](char *word, int i) {
    argv[kept++] = word;
    if (part_flag) {
      if (!before.flag.empty()) followers.emplace_back(word, before);
    } else if (leftover == Leftover::refused && refusal.empty()) {
      const Before *real = &before;
      for (const auto &[w, b] : part_followers)
        if (w == word) real = &b;
      refusal = leftover_message(argc, argv, i, *real);
    }
    before = Before{};
  };
  for (int i = 1; i < argc; ++i) {
    char *word = argv[i];
    if (word[0] != '-') {
      keep(word, i);
      continue;
    }
    if (std::strcmp(word, "--") == 0 || std::strcmp(word, "-help") == 0) {
      // In a file the word asks for no help: it is a slip of the file.
      if (source_name != nullptr)
        refuse(word, "nnargs: \"%s\" is no option; a file holds only options and their values",
               word);
      std::fprintf(stderr, "Arguments are:\n");
      nnargs_print_table(tabp, tabsize, stderr);
      // A partial parse keeps the word so that the full parse that follows
      // prints its own table after this one and exits.
      if (part_flag) {
        argv[kept++] = word;
        part_followers = std::move(followers);
        return kept;
      }
      std::exit(1);
    }
    const char *name = word + 1;
    ARG *argp = findarg(name, tabp, tabsize);
    if (argp == nullptr) {
      if (std::isdigit(static_cast<unsigned char>(name[0]))) {
        keep(word, i);
        continue;
      }
      if (part_flag) {
        // A flag of the full parse, which sees it before what follows.
        argv[kept++] = word;
        before = Before{};
        continue;
      }
      std::fprintf(stderr, "nnargs: bad flag \"-%s\".\nAllowable flags are:\n", name);
      nnargs_print_table(tabp, tabsize, stderr);
      // A line of a file has no program to ask for its flags: say where it is.
      if (source_name != nullptr)
        std::fprintf(stderr, "%s\n", word_place(word).c_str());
      else
        std::fprintf(stderr, "type %s -- %s\n", argv[0], "to see all flags");
      std::exit(1);
    }
    before.flag = argp->arg;
    before.type = argp->type;
    before.value.clear();
    if (argp->type == ARG_FLAG) {
      *static_cast<int *>(argp->variable) = 1;
      continue;
    }
    // A flag that lost its value would leave its default in force, or take
    // the next flag's name as its value.
    if (i + 1 >= argc) {
      refuse(word, "nnargs: flag \"%s\" must have an argument\n", name);
    }
    const char *next = argv[i + 1];
    if (next[0] == '-' && findarg(next + 1, tabp, tabsize) != nullptr) {
      refuse(word, "nnargs: flag \"%s\" must have an argument\nthe word after it, %s, %s", name,
             next, "is a flag itself");
    }
    before.value = argv[++i];
    setarg(argp, argv[i]);
  }
  if (part_flag) {
    part_followers = std::move(followers);
  } else {
    part_followers.clear();
    // Every value of the line was stored and checked first: a wrong value
    // or flag is named as before, and only a run that would have gone on
    // stops here.
    if (!refusal.empty()) fatal_error("%s", refusal.c_str());
  }
  set_allocated_lists(tabp, tabsize);
  return kept;
}

// Formats one flags-text item; false when the entry adds nothing.
bool format_flag_item(const ARG &a, int csh_flag, std::string &item) {
  const void *var = a.variable;
  switch (a.type) {
    case ARG_INT:
      appendf(item, "-%s %d", a.arg, *static_cast<const int *>(var));
      return true;
    case ARG_FLOAT:
      appendf(item, "-%s %g", a.arg, static_cast<double>(*static_cast<const float *>(var)));
      return true;
    case ARG_DOUBLE:
      appendf(item, "-%s %g", a.arg, *static_cast<const double *>(var));
      return true;
    case ARG_CHAR:
      appendf(item, "-%s %c", a.arg, *static_cast<const int *>(var));
      return true;
    case ARG_FLAG:
      if (*static_cast<const int *>(var) >= 1) {
        appendf(item, "-%s", a.arg);
        return true;
      }
      if (csh_flag != 0) return false;
      appendf(item, "[-%s NOT SET]", a.arg);
      return true;
    case ARG_STRING: {
      const char *s = *static_cast<char *const *>(var);
      if (s != nullptr && s[0] != '\0') {
        appendf(item, "-%-s %s", a.arg, s);
        return true;
      }
      if (csh_flag != 0) return false;
      appendf(item, "[-%-s NOT SET]", a.arg);
      return true;
    }
    default: {
      if (a.type > ARG_DOUBLE_ALLOC_LIST) return false;
      appendf(item, "-%s ", a.arg);
      if (append_list_items(item, a) > 0) return true;
      item.clear();
      if (csh_flag != 0) return false;
      appendf(item, "[-%s EMPTY]", a.arg);
      return true;
    }
  }
}

// Appends an item to all_flags, breaking the line before it when it would
// pass column 78 (csh_flag 0 and 1). The first item starts the text with no
// break and no separator. The text has no bound: a run comment holds the
// whole command line, and the readers of the files it goes into take lines
// up to the line cap of any text input.
void nnargs_add_string(const std::string &item, int csh_flag) {
  const char *brk = "";
  const char *sep = "";
  if (all_flags.empty()) {
    last_cr = 0;
  } else {
    sep = "  ";
    if ((csh_flag == 0 || csh_flag == 1) && (all_flags.size() - last_cr) + item.size() + 2 > 78) {
      brk = csh_flag == 1 ? "\\\n" : "\n";
      sep = " ";
    }
  }
  if (brk[0] != '\0') {
    all_flags += brk;
    last_cr = all_flags.size();
  }
  all_flags += sep;
  all_flags += item;
}

void nnargs_local_get_flags(const ARG *tabp, int tabsize, int csh_flag) {
  all_flags.clear();
  last_cr = 0;
  std::string item;
  for (int i = 0; i < tabsize; ++i) {
    item.clear();
    if (format_flag_item(tabp[i], csh_flag, item)) nnargs_add_string(item, csh_flag);
  }
}

char *publish_flags(const char *tail) {
  flags_result = all_flags;
  flags_result += tail;
  return flags_result.data();
}

// Fills a fixed counted list from items split by nn_strtok.
template <typename T, typename Convert>
void fill_fixed_list(const char *string, T *list, int length, const char *text, const char *tail,
                     Convert convert) {
  const int max_items = fixed_capacity(length) - 1;
  int n = 0;
  for (const char *item = nn_strtok(string, ",:"); item != nullptr; item = nn_strtok(nullptr, ",:")) {
    if (n >= max_items) {
      warning("%s %d %s\n", text, max_items, tail);
      break;
    }
    list[++n] = convert(item);
  }
  list[0] = static_cast<T>(n);
}

// Counted list sized to the word: separators + 2 elements.
template <typename T, typename Allocate, typename Convert>
T *make_alloc_list(const char *string, Allocate allocate, Convert convert) {
  T *list = allocate(alloc_size(string, ",:"));
  int n = 0;
  for (const char *item = nn_strtok(string, ",:"); item != nullptr; item = nn_strtok(nullptr, ",:"))
    list[++n] = convert(item);
  list[0] = static_cast<T>(n);
  return list;
}

}  // namespace

namespace {

// The number stoi reads, with magnitudes beyond 2^31 held at 2^31 + 1, so
// that a value outside the int range still shows as one.
long long stoi_wide(const char *str) {
  while (*str == ' ' || *str == '\t' || *str == '\n') ++str;
  bool negative = false;
  if (*str == '-') {
    negative = true;
    ++str;
  }
  int base = 10;
  if (str[0] == '0' && (str[1] == 'x' || str[1] == 'X')) {
    base = 16;
    str += 2;
  } else if (str[0] == '0') {
    base = 8;
  }
  constexpr long long kCap = (1LL << 31) + 1;
  long long magnitude = 0;
  for (;; ++str) {
    int digit;
    const char c = *str;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    if (digit >= base) break;
    magnitude = magnitude * base + digit;
    if (magnitude > kCap) magnitude = kCap;
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace

int stoi(const char *str) {
  const long long value = stoi_wide(str);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int stoi_fits(const char *str) {
  const long long value = stoi_wide(str);
  return value >= INT_MIN && value <= INT_MAX;
}

char *nn_strtok(const char *str, const char *tokEnd) {
  if (str != nullptr) cur_str = str;
  if (cur_str == nullptr || *cur_str == '\0') return nullptr;
  const std::size_t len = tokEnd ? std::strcspn(cur_str, tokEnd) : std::strlen(cur_str);
  token.assign(cur_str, len);
  cur_str += len;
  if (*cur_str != '\0') ++cur_str;  // past the separator
  return token.data();
}

int nnargs(int argc, char **argv, ARG *tabp, int tabsize) {
  source_name = nullptr;
  return nnargs_parse_table(argc, argv, tabp, tabsize, 0, Leftover::kept);
}

void nnargs_options_only(int argc, char **argv, ARG *tabp, int tabsize) {
  source_name = nullptr;
  nnargs_parse_table(argc, argv, tabp, tabsize, 0, Leftover::refused);
}

int nnargs_part(int argc, char **argv, ARG *tabp, int tabsize) {
  source_name = nullptr;
  return nnargs_parse_table(argc, argv, tabp, tabsize, 1, Leftover::kept);
}

int fill_argv(char **argv, FILE *describe_file, const char *dfname) {
  command.clear();
  line_breaks.clear();
  line_offset = std::ftell(describe_file);
  bool at_eof = false;
  for (;;) {
    const int c = std::getc(describe_file);
    if (c == EOF) {
      at_eof = true;
      break;
    }
    if (c == '\n') {
      const std::size_t n = command.size();
      if (n >= 1 && command[n - 1] == '\\') {
        command.resize(n - 1);
        line_breaks.push_back(command.size());
        continue;
      }
      if (n >= 2 && command[n - 1] == '\r' && command[n - 2] == '\\') {
        command.resize(n - 2);
        line_breaks.push_back(command.size());
        continue;
      }
      // A carriage return before the newline (a file written with CR-LF
      // line ends) ends the line with it, as in the data files; kept, it
      // would end the line's last word.
      if (n >= 1 && command[n - 1] == '\r') command.resize(n - 1);
      break;
    }
    // A stream without line ends (a device of endless bytes) stops here.
    if (command.size() >= TEXT_INPUT_MAX_LINE)
      fatal_error("nnargs_from_file: more than %zu bytes on a line of %s\n%s", TEXT_INPUT_MAX_LINE,
                  or_empty(dfname),
                  read_place_text(or_empty(dfname), read_place_stop_line(describe_file)));
    command.push_back(static_cast<char>(c));
  }

  // A NUL byte would end its word there and drop the rest of it unseen.
  if (const std::size_t nul = command.find('\0'); nul != std::string::npos) {
    fatal_error("nnargs_from_file: a NUL byte on a line of %s\n%s", or_empty(dfname),
                read_place_text(or_empty(dfname), line_at(describe_file, nul)));
  }

  // Split in place; word starts are kept as offsets until the line is final.
  std::vector<std::size_t> starts;
  const std::size_t len = command.size();
  std::size_t pos = 0;
  while (pos < len) {
    while (pos < len && (command[pos] == ' ' || command[pos] == '\t')) ++pos;
    if (pos >= len) break;
    starts.push_back(pos);
    if (command[pos] == '"') {
      const std::size_t close = command.find('"', pos + 1);
      if (close == std::string::npos || close + 1 >= len) {
        // Unclosed, or closed by the line's last character: the word ends the line.
        pos = len;
      } else {
        command[close + 1] = '\0';  // the character after the quote is its separator
        pos = close + 2;
      }
    } else {
      while (pos < len && command[pos] != ' ' && command[pos] != '\t') ++pos;
      if (pos < len) command[pos++] = '\0';
    }
  }

  if (starts.size() > static_cast<std::size_t>(NNARGS_MAX_WORDS)) {
    const long first = start_line(describe_file);
    fatal_error("nnargs_from_file: more than %d words on a line of %s\n%s", NNARGS_MAX_WORDS,
                or_empty(dfname), read_place_text(or_empty(dfname), first));
  }
  if (starts.empty()) return at_eof ? -1 : 0;
  for (std::size_t i = 0; i < starts.size(); ++i) argv[i] = command.data() + starts[i];
  return static_cast<int>(starts.size());
}

int nnargs_from_file(FILE *describe_file, const char *describe_fname, ARG *tabp, int tabsize) {
  char *words[NNARGS_MAX_WORDS];
  const int n = fill_argv(words, describe_file, describe_fname);
  if (n <= 0) return 1;
  source_name = or_empty(describe_fname);
  source_fp = describe_file;
  // The line holds options only: its first word stands in the program-name
  // place, and nothing reads any other.
  const int kept = nnargs_parse_table(n, words, tabp, tabsize, 0, Leftover::refused);
  source_name = nullptr;
  source_fp = nullptr;
  return kept;
}

void nnargs_print_table(const ARG *tabp, int tabsize, FILE *fp) {
  std::string line;
  for (int i = 0; i < tabsize; ++i) {
    const ARG &a = tabp[i];
    line.clear();
    if (a.type <= ARG_DOUBLE_ALLOC_LIST) {
      const void *var = a.variable;
      appendf(line, "-%-10s %-13s %-35s = ", or_empty(a.arg), kTypeTag[a.type], or_empty(a.errmsg));
      switch (a.type) {
        case ARG_INT:
          appendf(line, "%-5d", *static_cast<const int *>(var));
          if (clamp_to_int(a.lower_limit) != clamp_to_int(a.upper_limit))
            appendf(line, ":%d to %d", clamp_to_int(a.lower_limit), clamp_to_int(a.upper_limit));
          break;
        case ARG_FLOAT:
        case ARG_DOUBLE:
          appendf(line, "%-5g",
                  a.type == ARG_FLOAT ? static_cast<double>(*static_cast<const float *>(var))
                                      : *static_cast<const double *>(var));
          if (a.lower_limit != a.upper_limit)
            appendf(line, ":%g to %g", a.lower_limit, a.upper_limit);
          break;
        case ARG_FLAG:
          appendf(line, "%-5s", *static_cast<const int *>(var) ? "TRUE" : "FALSE");
          break;
        case ARG_CHAR:
          appendf(line, "%c", *static_cast<const int *>(var));
          break;
        case ARG_STRING:
          appendf(line, "\"%s\"", or_empty(*static_cast<char *const *>(var)));
          break;
        default:
          if (a.type <= ARG_DOUBLE_LIST) {
            append_list_items(line, a);
            appendf(line, ":%d long", fixed_capacity(clamp_to_int(a.lower_limit)) - 1);
          } else if (append_list_items(line, a) == 0) {
            line += "<empty>";
          }
          break;
      }
    }
    line += '\n';
    std::fputs(line.c_str(), fp);
  }
}

char *nnargs_get_flags(const ARG *tabp, int tabsize) {
  nnargs_local_get_flags(tabp, tabsize, 1);
  return publish_flags("\n");
}

char *nnargs_get_part_flags(const ARG *tabp, int tabsize) {
  nnargs_local_get_flags(tabp, tabsize, 1);
  return publish_flags(" \\\n");
}

char *nnargs_get_flags_one_line(const ARG *tabp, int tabsize) {
  nnargs_local_get_flags(tabp, tabsize, 2);
  return publish_flags("");
}

void nnargs_print_flags(const ARG *tabp, int tabsize, FILE *fp) {
  nnargs_local_get_flags(tabp, tabsize, 0);
  std::fprintf(fp, "ALL FLAGS:\n%s\n", all_flags.c_str());
}

void nnargs_get_int_list(const char *string, int *list, int length) {
  fill_fixed_list(string, list, length, "Number of integer list entries has exceeded",
                  "The list has been truncated.", item_to_int);
}

void nnargs_get_float_list(const char *string, float *list, int length) {
  fill_fixed_list(string, list, length, "Number of float list entries has exceeded",
                  ".  The list has been truncated.",
                  [](const char *s) { return static_cast<float>(std::atof(s)); });
}

void nnargs_get_double_list(const char *string, double *list, int length) {
  fill_fixed_list(string, list, length, "Number of double list entries has exceeded",
                  "The list has been truncated.", [](const char *s) { return std::atof(s); });
}

void nnargs_get_string_list(char *string, char **list, int length) {
  const int max_items = fixed_capacity(length) - 1;
  int n = 0;
  char *save = nullptr;
  for (char *item = strtok_r(string, ",:-", &save); item != nullptr;
       item = strtok_r(nullptr, ",:-", &save)) {
    if (n >= max_items) {
      warning("%s %d %s\n", "Number of labels has exceeded", max_items,
              "The list has been truncated.");
      break;
    }
    list[++n] = item;
  }
  list[0] = count_text(n);
}

int *nnargs_get_int_alloc_list(const char *string) {
  return make_alloc_list<int>(string, allocate_ivector, item_to_int);
}

float *nnargs_get_float_alloc_list(const char *string) {
  return make_alloc_list<float>(string, allocate_vector,
                                [](const char *s) { return static_cast<float>(std::atof(s)); });
}

double *nnargs_get_double_alloc_list(const char *string) {
  return make_alloc_list<double>(string, allocate_dvector,
                                 [](const char *s) { return std::atof(s); });
}

char **nnargs_get_string_alloc_list(const char *string) {
  char **list = reinterpret_cast<char **>(allocate_pvector(alloc_size(string, ",:-")));
  int n = 0;
  for (const char *item = nn_strtok(string, ",:-"); item != nullptr;
       item = nn_strtok(nullptr, ",:-"))
    list[++n] = copy_text(item, "for string list string");
  list[0] = count_text(n);
  return list;
}

void nnargs_set_variable(const char *name, void *variable, ARG *tabp, int tabsize) {
  if (ARG *argp = findarg(name, tabp, tabsize)) argp->variable = variable;
}

void nnargs_set_list_length(const char *name, int length, ARG *tabp, int tabsize) {
  if (ARG *argp = findarg(name, tabp, tabsize)) argp->lower_limit = length;
}

void nnargs_combine_argtabs(const ARG *first_tab, int first_size, const ARG *second_tab,
                            int second_size, ARG **pnew_tab, int *pnew_size) {
  const int size = first_size + second_size;
  ARG *tab = static_cast<ARG *>(allocate_structvector(size, static_cast<int>(sizeof(ARG))));
  auto copy_entry_text = [](const char *s) -> const char * {
    return s == nullptr ? nullptr : copy_text(s, "for argument table entries");
  };
  for (int i = 0; i < size; ++i) {
    const ARG &src = i < first_size ? first_tab[i] : second_tab[i - first_size];
    tab[i] = src;
    tab[i].arg = copy_entry_text(src.arg);
    tab[i].errmsg = copy_entry_text(src.errmsg);
  }
  *pnew_tab = tab;
  *pnew_size = size;
}

void nnargs_free_argtab(ARG *tab, int size) {
  for (int i = 0; i < size; ++i) {
    if (tab[i].arg != nullptr) nn_free(const_cast<char *>(tab[i].arg), "for name in argtab");
    if (tab[i].errmsg != nullptr) nn_free(const_cast<char *>(tab[i].errmsg), "for help in argtab");
  }
  deallocate_structvector(tab);
}
