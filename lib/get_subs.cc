// Line readers of the toolkit's text files.
#include "get_subs.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "norm_subs.h"
#include "numparse.h"
#include "path_build.h"
#include "read_place.h"
#include "text_input.h"

namespace {

// Token buffers: the data and error lines take tokens of at most 63
// characters, the sequence list 127.
constexpr int token_length = 64;
constexpr int name_length = 128;

constexpr int token_blank = 1;
constexpr int token_newline = 0;
constexpr int token_eof = -1;
constexpr int token_full = 2;

// A token as shown in a message: a carriage return (a file with CR-LF line
// ends) is written as \r so that it does not hide the rest of the message.
const char *shown(const char *token) {
  static std::string text;
  text.clear();
  for (const char *p = token; *p; p++) {
    if (*p == '\r')
      text += "\\r";
    else
      text += *p;
  }
  return text.c_str();
}

// An optional sign and decimal digits filling the whole token, within int.
bool parse_int(const char *token, int *value) {
  return numparse_int_token(token, token + std::strlen(token), value);
}

// The data and error-file line readers take one whole line from the file at
// a time (text_input_getline moves it out of the stream's buffer in large
// pieces) and cut it into tokens in memory, as get_line_token cuts the file:
// every reader consumes its line up to and including the newline, or to the
// end of the file, whatever the line holds, so the stream is left where
// reading the tokens one character at a time left it. The readers never ask
// for a token after the one that ended the line.
struct Token {
  const char *begin;
  const char *end;  // just past its last character
  // True when the token's text is empty: no characters, or a NUL first.
  bool empty() const { return begin == end || *begin == '\0'; }
  // The token as get_line_token stores it: at most token_length - 1
  // characters, read as a C string (a NUL byte ends it).
  const char *text(char (&copy)[token_length]) const {
    const size_t n = static_cast<size_t>(end - begin);
    std::memcpy(copy, begin, n);
    copy[n] = '\0';
    return copy;
  }
};

bool parse_float(const Token &t, float *value) {
  return numparse_float_token(t.begin, t.end, value);
}

class LineReader {
 public:
  // Reads the next line of fptr, newline included, or what is left of the
  // file (nothing at its end).
  void read(FILE *fptr, const char *who, const char *filename) {
    fp_ = fptr;
    const size_t n = line_.read(fptr, who, filename);
    // The line ends with a NUL, which the scans below stop at.
    p_ = line_.text();
    end_ = p_ + n;
  }

  // The next token and how it ended, with get_line_token's codes for a
  // buffer of token_length characters.
  int next(Token *t) {
    const char *p = p_;
    while (*p == ' ' || *p == '\t') ++p;
    t->begin = p;
    for (;;) {
      // Digits, signs, points and letters lie above the blank; of the
      // characters below it only blank, tab and newline end a token (a
      // carriage return or a NUL byte inside the line is part of it).
      while (static_cast<unsigned char>(*p) > ' ') ++p;
      if (*p == ' ' || *p == '\t' || *p == '\n' || p == end_) break;
      ++p;
    }
    if (p - t->begin > token_length - 1) {
      // get_line_token keeps token_length - 1 characters and drops the next.
      t->end = t->begin + (token_length - 1);
      p_ = t->end + 1;
      return token_full;
    }
    t->end = p;
    if (p == end_) {
      p_ = p;
      return token_eof;
    }
    p_ = p + 1;
    return *p == '\n' ? token_newline : token_blank;
  }

  // The next token read as a real number: next() and then whether the
  // token reads as one (into *value, untouched otherwise), in one pass over
  // a plain decimal number that a blank, tab or newline ends.
  // The number of tokens left on the line (a carriage return counting as
  // white space); the position does not move.
  int tokens_left() const {
    int n = 0;
    bool in_token = false;
    for (const char *p = p_; p != end_ && *p != '\n'; ++p) {
      const bool blank = *p == ' ' || *p == '\t' || *p == '\r';
      if (!blank && !in_token) ++n;
      in_token = !blank;
    }
    return n;
  }

  int next_float(Token *t, float *value, bool *read) {
    const char *p = p_;
    while (*p == ' ' || *p == '\t') ++p;
    const char *stop = nullptr;
    float v;
    if (numparse_plain_float(p, end_, &v, &stop) && stop - p <= token_length - 1 &&
        (*stop == ' ' || *stop == '\t' || *stop == '\n')) {
      t->begin = p;
      t->end = stop;
      p_ = stop + 1;
      *value = v;
      *read = true;
      return *stop == '\n' ? token_newline : token_blank;
    }
    const int code = next(t);
    *read = (code == token_blank || code == token_newline) && parse_float(*t, value);
    return code;
  }

  // The stream the line came from, for the line number of a message.
  FILE *stream() const { return fp_; }

 private:
  TextInputLine line_;
  FILE *fp_ = nullptr;
  const char *p_ = nullptr;
  const char *end_ = nullptr;
};

LineReader line_reader;

bool parse_int(const Token &t, int *value) { return numparse_int_token(t.begin, t.end, value); }

// One reader kind's raw buffer and the sizes last checked against it. The
// sizes a test run takes from a model file are checked once, whenever they
// change, so that selection and normalization never reach past the raw
// values of a line.
struct Reader {
  explicit Reader(const char *reader_name) : name(reader_name) {}
  const char *name;
  std::vector<float> raw;  // [nraw]
  bool checked = false;
  int nraw = 0;
  int ninputs = 0;
  int norm_kind = 0;
  int norm_ninputs = 0;
  const int *features = nullptr;
  std::vector<int> feature_copy;  // the entries of features that were checked
};

Reader class_reader("get_class_line");
Reader map_reader("get_map_line");
Reader seq_reader("get_seq_line");

int normalization_inputs() {
  static const int *ninputs = static_cast<const int *>(norm_param("ninputs"));
  return *ninputs;
}

bool uses_features(const int *features) { return features != nullptr && features[0] > 0; }

void check_sizes(Reader &r, int nraw, int norm_flag, const int *features, int ninputs) {
  const int kind = norm_flag ? norm_normalization() : NONE;
  const bool normalizes = kind == SIMPLE || kind == PCA || kind == LDA;
  const int norm_ninputs = normalizes ? normalization_inputs() : 0;
  const bool selects = ninputs > 0 && uses_features(features);
  const size_t nfeat = selects ? static_cast<size_t>(ninputs) + 1 : 0;
  if (r.checked && r.nraw == nraw && r.ninputs == ninputs && r.norm_kind == kind &&
      r.norm_ninputs == norm_ninputs && r.features == features && r.feature_copy.size() == nfeat &&
      (nfeat == 0 || (features[0] >= ninputs &&
                      std::memcmp(r.feature_copy.data(), features, nfeat * sizeof(int)) == 0)))
    return;

  if (normalizes && norm_ninputs != nraw)
    fatal_error("%s: the normalization has %d inputs, the data has %d", r.name, norm_ninputs, nraw);
  if (selects) {
    if (features[0] < ninputs)
      fatal_error("%s: the feature list has %d entries, fewer than the %d inputs wanted", r.name,
                  features[0], ninputs);
    for (int i = 1; i <= ninputs; i++)
      if (features[i] < 0 || features[i] >= nraw)
        fatal_error("%s: feature %d is out of range (0,%d) of the data's inputs", r.name,
                    features[i], nraw - 1);
  } else if (ninputs > nraw) {
    fatal_error("%s: %d inputs wanted, the data has only %d", r.name, ninputs, nraw);
  }
  if (static_cast<int>(r.raw.size()) != nraw)
    r.raw.resize(static_cast<size_t>(nraw > 0 ? nraw : 0));
  r.checked = true;
  r.nraw = nraw;
  r.ninputs = ninputs;
  r.norm_kind = kind;
  r.norm_ninputs = norm_ninputs;
  r.features = features;
  r.feature_copy.assign(features, features + nfeat);
}

// Normalizes the raw values and keeps the selected ones.
void select_inputs(float *raw, float *input, int nraw, int norm_flag, const int *features,
                   int ninputs) {
  if (norm_flag) norm_apply(raw);
  if (ninputs == 0) {
    if (nraw > 0) std::memcpy(input, raw, sizeof(float) * static_cast<size_t>(nraw));
  } else if (uses_features(features)) {
    for (int i = 0; i < ninputs; i++) input[i] = raw[features[i + 1]];
  } else if (ninputs > 0) {
    std::memcpy(input, raw, sizeof(float) * static_cast<size_t>(ninputs));
  }
}

// The files whose lines were found to hold more values than asked for: the
// warning comes once per file.
// (Looked up by the name as it is, so that a line of a file already warned
// about costs no copy of its name.)
std::set<std::string, std::less<>> files_with_extra_values;

// Warns, once per file, that the line just read holds more values than the
// description declares (used values: what the reader took, with the class).
void warn_extra_values(const LineReader &line, FILE *fptr, const char *filename, int used,
                       const char *declared) {
  const int extra = line.tokens_left();
  const char *name = filename != nullptr ? filename : "";
  if (extra == 0 || files_with_extra_values.count(std::string_view(name)) > 0) return;
  files_with_extra_values.emplace(name);
  warning("%s line %ld: %d values, the description declares %s; the rest are ignored", name,
          read_place_stop_line(fptr), used + extra, declared);
}

[[noreturn]] void short_line(const LineReader &line, const char *who, const char *filename, int got,
                             int wanted) {
  read_place_enter(line.stream(), filename);
  fatal_error("%s: %s %s\nOnly %d %s %d", who, "Error reading from file", filename, got,
              "elements in line, wanted", wanted);
}

[[noreturn]] void not_a_float(const LineReader &line, const char *who, const char *filename,
                              const Token &t) {
  char copy[token_length];
  read_place_enter(line.stream(), filename);
  fatal_error("%s: %s %s\nToken %s %s", who, "Error reading from file", filename,
              shown(t.text(copy)), "was not a float");
}

// A pattern value that is no finite float ("nan", "inf", a number beyond the
// float range) would pass into every sum of the run unnoticed.
[[noreturn]] void not_finite(const LineReader &line, const char *who, const char *filename,
                             const char *kind, int index, const Token &t) {
  char copy[token_length];
  read_place_enter(line.stream(), filename);
  fatal_error("%s: %s %s\n%s %d (%s) %s", who, "Error reading from file", filename, kind, index,
              shown(t.text(copy)), "is not a finite number within the float range");
}

// Reads count real numbers of the line into values. *ended tells whether the
// line has ended (on entry: before the first value). kind names the values
// of a pattern ("Input", "Output"), which must be finite, and of which an
// empty last token makes a short line; nullptr takes any number. Returns the
// last ending code, or -1 at end of file.
int read_values(LineReader &line, const char *who, const char *filename, float *values, int count,
                int wanted, bool *ended, const char *kind) {
  Token t;
  int code = token_blank;
  for (int i = 0; i < count; i++) {
    if (*ended) short_line(line, who, filename, i, wanted);
    bool read = false;
    code = line.next_float(&t, &values[i], &read);
    if (code == token_eof) return token_eof;
    // A blank before the line's end leaves an empty last token: the line
    // of a pattern is short then, not a bad number.
    if (kind != nullptr && t.empty() && code == token_newline)
      short_line(line, who, filename, i, wanted);
    if (code == token_full || !read) not_a_float(line, who, filename, t);
    if (kind != nullptr && !std::isfinite(values[i])) not_finite(line, who, filename, kind, i, t);
    *ended = code == token_newline;
  }
  return code;
}

// Error lines.

enum class ErrKind { classification, map, sequence };

const char *const integer_texts[] = {"First token not an integer", "Second token was not integer",
                                     "Third token was not integer", "Fourth token was not integer"};

int read_error_line(FILE *fptr, const char *who, const char *filename, ERROR_LINE *e, int level,
                    ErrKind kind) {
  if (level < 1) return 0;
  LineReader &line = line_reader;
  line.read(fptr, who, filename);
  Token t;
  int *fields[] = {&e->trial, &e->desired_class, &e->class_, &e->err_f};
  const int nints = kind == ErrKind::map ? 1 : 4;
  int code = token_blank;
  for (int k = 0; k < nints; k++) {
    code = line.next(&t);
    if (code == token_eof) return -1;
    const char *fault = nullptr;
    if (!t.empty() && (code == token_full || !parse_int(t, fields[k])))
      fault = integer_texts[k];
    else if (code == token_newline)
      fault = "Not enough tokens on line";
    if (fault != nullptr) {
      read_place_enter(fptr, filename);
      fatal_error("%s: %s %s\n%s", who, "Error reading from file", filename, fault);
    }
  }
  code = line.next(&t);
  if (code == token_eof) return -1;
  if (code == token_full || !parse_float(t, &e->rmserr)) {
    read_place_enter(fptr, filename);
    fatal_error("%s: %s %s\n%s", who, "Error reading from file", filename,
                "Fifth token was not float");
  }
  bool ended = code == token_newline;
  if (level > 1) {
    if (kind == ErrKind::map && read_values(line, who, filename, e->desired_outputs, e->noutputs,
                                            e->noutputs, &ended, nullptr) == token_eof)
      return -1;
    if (read_values(line, who, filename, e->outputs, e->noutputs, e->noutputs, &ended, nullptr) ==
        token_eof)
      return -1;
  }
  if (level > 2 && kind != ErrKind::sequence &&
      read_values(line, who, filename, e->inputs, e->ninputs, e->ninputs, &ended, nullptr) ==
          token_eof)
    return -1;
  return 0;
}

// The vectors of the error-line arrays this module made, by array.
std::map<const ERROR_LINE *, std::vector<std::vector<float>>> error_line_vectors;

void give_vectors(ERROR_LINE *lines, std::vector<std::vector<float>> &store, int from, int to,
                  int ninputs, int noutputs) {
  const int nin = ninputs > 0 ? ninputs : 0;
  const int nout = noutputs > 0 ? noutputs : 0;
  for (int i = from; i < to; i++) {
    store.emplace_back(static_cast<size_t>(nin + 2 * nout + 1), 0.0f);
    float *v = store.back().data();
    lines[i] = ERROR_LINE{};
    lines[i].inputs = v;
    lines[i].outputs = v + nin;
    lines[i].desired_outputs = v + nin + nout;
    lines[i].ninputs = ninputs;
    lines[i].noutputs = noutputs;
  }
}

// Sequence lists.

[[noreturn]] void bad_list_token(FILE *list_file, const char *data_path, const char *filename,
                                 const char *position, const char *token, const char *what) {
  read_place_enter(list_file, path_build(data_path, filename));
  fatal_error("get_seq_file: %s %s/%s\n%s (%s) %s", "Error reading from file", data_path, filename,
              position, shown(token), what);
}

void count_first_tokens(FILE *fp, int npatterns, int noutputs, float *priors_list) {
  for (int c = 1; c <= noutputs; c++) priors_list[c] = 0.0f;
  char token[token_length];
  for (int n = 0; n < npatterns; n++) {
    const int code = get_line_token(fp, token, token_length);
    int c = 0;
    if (code == token_eof || code == token_full || !parse_int(token, &c)) break;
    if (c < 0 || c >= noutputs) {
      warning("find_seq_priors: %s (%d) doesn't match data file", "noutputs from defaults file",
              noutputs);
      break;
    }
    priors_list[c + 1] += 1.0f;
    if (code != token_newline) skip_to_eol(fp);
  }
  std::rewind(fp);
}

}  // namespace

int get_line_token(FILE *fptr, char *string, int length) {
  int c;
  do c = getc_unlocked(fptr);
  while (c == ' ' || c == '\t');
  int n = 0;
  for (;;) {
    if (c == EOF) {
      string[n] = '\0';
      return token_eof;
    }
    if (c == '\n') {
      string[n] = '\0';
      return token_newline;
    }
    if (c == ' ' || c == '\t') {
      string[n] = '\0';
      return token_blank;
    }
    if (n >= length - 1) {
      string[n] = '\0';
      return token_full;
    }
    string[n++] = static_cast<char>(c);
    c = getc_unlocked(fptr);
  }
}

void skip_to_eol(FILE *fp) {
  int c;
  do c = getc_unlocked(fp);
  while (c != '\n' && c != EOF);
}

int get_class_line(FILE *fptr, const char *filename, float *input, int nraw, int norm_flag,
                   const int *features, int ninputs) {
  Reader &r = class_reader;
  check_sizes(r, nraw, norm_flag, features, ninputs);
  LineReader &line = line_reader;
  line.read(fptr, "get_class_line", filename);
  Token t;
  int code = line.next(&t);
  if (code == token_eof) return -1;
  int class_ = 0;
  if (!t.empty()) {
    char copy[token_length];
    // -1 would read as the end of the file and drop the rest of the data.
    const bool integer = code != token_full && parse_int(t, &class_);
    if (!integer || class_ < 0) {
      read_place_enter(fptr, filename);
      fatal_error("get_class_line: %s %s\n%s (%s) %s", "Error reading from file", filename,
                  "First token", shown(t.text(copy)),
                  integer ? "is not a valid class" : "was not integer");
    }
  }
  bool ended = code == token_newline;
  if (read_values(line, "get_class_line", filename, r.raw.data(), nraw, nraw, &ended, "Input") ==
      token_eof)
    return -1;
  if (!ended) {
    char declared[64];
    std::snprintf(declared, sizeof declared, "%d inputs and a class", nraw);
    warn_extra_values(line, fptr, filename, nraw + 1, declared);
  }
  select_inputs(r.raw.data(), input, nraw, norm_flag, features, ninputs);
  return class_;
}

void write_class_line(FILE *fptr, const char *filename, const float *inputs, int class_,
                      int ninputs) {
  bool ok = std::fprintf(fptr, "%d", class_) >= 0;
  for (int i = 0; ok && i < ninputs; i++) ok = std::fprintf(fptr, " %g", inputs[i]) >= 0;
  if (ok) ok = std::fputc('\n', fptr) != EOF;
  if (!ok || std::ferror(fptr)) fatal_error("write_class_line: Error writing to file %s", filename);
}

int get_map_line(FILE *fptr, const char *filename, float *input, float *output, int nraw,
                 int ninputs, int noutputs, int norm_flag, const int *features) {
  Reader &r = map_reader;
  check_sizes(r, nraw, norm_flag, features, ninputs);
  const int wanted = nraw + noutputs;
  LineReader &line = line_reader;
  line.read(fptr, "get_map_line", filename);
  bool ended = false;
  int code =
      read_values(line, "get_map_line", filename, r.raw.data(), nraw, wanted, &ended, "Input");
  if (code == token_eof) return -1;
  // The target index restarts at 0 in the short-line message.
  code = read_values(line, "get_map_line", filename, output, noutputs, wanted, &ended, "Output");
  if (code == token_eof) return -1;
  if (!ended) {
    char declared[80];
    std::snprintf(declared, sizeof declared, "%d inputs and %d outputs", nraw, noutputs);
    warn_extra_values(line, fptr, filename, wanted, declared);
  }
  select_inputs(r.raw.data(), input, nraw, norm_flag, features, ninputs);
  return 0;
}

int get_seq_line(FILE *fptr, const char *filename, float *input, int nraw, int norm_flag,
                 const int *features, int ninputs) {
  if (nraw <= 0) return -1;
  Reader &r = seq_reader;
  check_sizes(r, nraw, norm_flag, features, ninputs);
  LineReader &line = line_reader;
  line.read(fptr, "get_seq_line", filename);
  bool ended = false;
  const int code =
      read_values(line, "get_seq_line", filename, r.raw.data(), nraw, nraw, &ended, "Input");
  if (code == token_eof) return -1;
  select_inputs(r.raw.data(), input, nraw, norm_flag, features, ninputs);
  return code;
}

int get_err_line(FILE *fptr, const char *filename, ERROR_LINE *err_line_p,
                 int error_file_verbosity) {
  return read_error_line(fptr, "get_err_line", filename, err_line_p, error_file_verbosity,
                         ErrKind::classification);
}

int get_map_err_line(FILE *fptr, const char *filename, ERROR_LINE *err_line_p,
                     int error_file_verbosity) {
  return read_error_line(fptr, "get_map_err_line", filename, err_line_p, error_file_verbosity,
                         ErrKind::map);
}

int get_seq_err_line(FILE *fptr, const char *filename, ERROR_LINE *err_line_p,
                     int error_file_verbosity) {
  return read_error_line(fptr, "get_seq_err_line", filename, err_line_p, error_file_verbosity,
                         ErrKind::sequence);
}

int load_class_data(FILE *data_file, int n_trials, int nraw, int ninputs, int *trial_class,
                    float **trial_data, int normalize, const char *data_fname,
                    const int *features) {
  for (int i = 0; i < n_trials; i++) {
    trial_class[i] =
        get_class_line(data_file, data_fname, trial_data[i], nraw, normalize, features, ninputs);
    if (trial_class[i] == -1) return i;
  }
  return n_trials > 0 ? n_trials : 0;
}

int load_map_data(FILE *data_file, int n_trials, int nraw, int noutputs, int ninputs,
                  float **desire, float **trial_data, int normalize, const char *data_fname,
                  const int *features) {
  for (int i = 0; i < n_trials; i++) {
    if (get_map_line(data_file, data_fname, trial_data[i], desire[i], nraw, ninputs, noutputs,
                     normalize, features) == -1)
      return i;
  }
  return n_trials > 0 ? n_trials : 0;
}

int load_trial_data(FILE *data_file, int map_flag, int n_trials, int nraw, int noutputs,
                    int ninputs, int *trial_class, float **desire, float **trial_data,
                    int normalize, const char *data_fname, const int *features) {
  if (map_flag)
    return load_map_data(data_file, n_trials, nraw, noutputs, ninputs, desire, trial_data,
                         normalize, data_fname, features);
  return load_class_data(data_file, n_trials, nraw, ninputs, trial_class, trial_data, normalize,
                         data_fname, features);
}

int load_error_file_data(FILE *fptr, const char *fname, ERROR_LINE **err_lines,
                         int error_file_verbosity, int ninputs, int noutputs) {
  if (error_file_verbosity < 1) {
    *err_lines = nullptr;
    return 0;
  }
  constexpr int grow = 256;
  int size = grow;
  ERROR_LINE *lines = reallocate_error_lines(nullptr, 0, size, ninputs, noutputs);
  int n = 0;
  for (;;) {
    if (n == size) {
      lines = reallocate_error_lines(lines, size, size + grow, ninputs, noutputs);
      size += grow;
    }
    if (get_err_line(fptr, fname, &lines[n], error_file_verbosity) < 0) break;
    n++;
  }
  *err_lines = lines;
  return n;
}

ERROR_LINE *reallocate_error_lines(ERROR_LINE *error_lines, int old_size, int new_size, int ninputs,
                                   int noutputs) {
  if (old_size == 0) {
    if (error_lines != nullptr) {
      error_line_vectors.erase(error_lines);
      deallocate_structvector(error_lines);
    }
    if (new_size <= 0) return nullptr;
    auto *lines = static_cast<ERROR_LINE *>(
        allocate_structvector(new_size, static_cast<int>(sizeof(ERROR_LINE))));
    auto &store = error_line_vectors[lines];
    store.clear();
    give_vectors(lines, store, 0, new_size, ninputs, noutputs);
    return lines;
  }
  // Moving the vectors' owner keeps every line's vectors where they are.
  std::vector<std::vector<float>> store;
  auto it = error_line_vectors.find(error_lines);
  if (it != error_line_vectors.end()) {
    store = std::move(it->second);
    error_line_vectors.erase(it);
  }
  auto *lines = static_cast<ERROR_LINE *>(reallocate_structvector(
      error_lines, static_cast<unsigned>(old_size), static_cast<unsigned>(new_size),
      static_cast<int>(sizeof(ERROR_LINE))));
  if (new_size > old_size) give_vectors(lines, store, old_size, new_size, ninputs, noutputs);
  error_line_vectors[lines] = std::move(store);
  return lines;
}

FILE *get_seq_file(FILE *list_file, const char *data_path, const char *filename, DATA_BLOCK *blockp,
                   char **labels) {
  char token[name_length];
  int code = get_line_token(list_file, token, name_length);
  if (code == token_full)
    bad_list_token(list_file, data_path, filename, "First token", token, "is not a class label");
  if (code != token_blank) return nullptr;
  const int class_ = label2class(token, labels);
  if (class_ < 0)
    bad_list_token(list_file, data_path, filename, "First token", token, "is not a class label");

  code = get_line_token(list_file, token, name_length);
  if (code == token_eof) return nullptr;
  if (code == token_full)
    bad_list_token(list_file, data_path, filename, "Second token", token,
                   "is too long for a file name");
  std::snprintf(blockp->fname, sizeof blockp->fname, "%s", path_build(data_path, token));
  blockp->class_ = class_;
  blockp->start = 0;
  blockp->data_matrix = nullptr;

  int start = 0;
  int duration = 0;
  if (code == token_blank) {
    code = get_line_token(list_file, token, name_length);
    if (code == token_blank) {
      if (parse_int(token, &start)) {
        code = get_line_token(list_file, token, name_length);
        if (code == token_full || !parse_int(token, &duration)) duration = 0;
      } else {
        start = 0;
      }
    }
    if (code == token_blank || code == token_full) skip_to_eol(list_file);
  }

  FILE *frames = text_input_open(blockp->fname, "for read of sequence file");
  const int nlines = get_n_lines(frames);
  blockp->npatterns = nlines;
  blockp->ninputs = get_n_tokens(frames);
  if (start != 0 || duration != 0) {
    // A negative start or duration cannot name a part of the file.
    if (start < 0 || duration < 0 ||
        static_cast<long long>(nlines) < static_cast<long long>(start) + duration) {
      warning("get_seq_file: File %s/%s %s(%d lines) %s(%d) %s(%d)", data_path, filename,
              "is not long enough ", nlines, "for start ", start, "and duration ", duration);
    } else {
      for (int i = 0; i < start; i++) skip_to_eol(frames);
      blockp->npatterns = duration;
    }
  }
  return frames;
}

int load_seq_files(const char *path, const char *filename, DATA_BLOCK **block_list, char **labels,
                   int normalize, const int *features, int ninputs, int nraw, int nsequences) {
  const std::string list_name = path_build(path, filename);
  FILE *list = text_input_open(list_name.c_str(), "for reading list of data files");
  int nlist = get_n_lines(list);
  if (nsequences < nlist) nlist = nsequences;
  if (nlist < 0) nlist = 0;
  auto *blocks =
      static_cast<DATA_BLOCK *>(allocate_structvector(nlist, static_cast<int>(sizeof(DATA_BLOCK))));
  int taken = 0;
  int frames_before = 0;
  while (taken < nlist) {
    DATA_BLOCK *b = &blocks[taken];
    FILE *frames = get_seq_file(list, path, filename, b, labels);
    if (frames == nullptr) break;
    if (b->ninputs < nraw)
      fatal_error("%s: %s %s.\nFile has %d inputs.  Needs %d", "load_seq_files",
                  "Not enough inputs in", b->fname, b->ninputs, nraw);
    if (nraw == 0) nraw = b->ninputs;
    if (b->ninputs > nraw)
      warning("%s: %s %s.\nFile has %d inputs.  Only needed %d", "load_seq_files",
              "Too many inputs in", b->fname, b->ninputs, nraw);
    b->data_matrix = allocate_matrix(b->npatterns, b->ninputs);
    int nread = 0;
    while (nread < b->npatterns && get_seq_line(frames, b->fname, b->data_matrix[nread], nraw,
                                                normalize, features, ninputs) >= 0)
      nread++;
    b->npatterns = nread;
    b->start = frames_before;
    frames_before += nread;
    nn_fclose(frames, b->fname, "for reading sequence data");
    taken++;
  }
  nn_fclose(list, list_name.c_str(), "for reading list of data files");
  *block_list = blocks;
  return taken;
}

int label2class(const char *token, char **labels) {
  int count = 0;
  if (labels != nullptr && labels[0] != nullptr) count = std::atoi(labels[0]);
  for (int i = 0; i < count; i++)
    if (labels[i + 1] != nullptr && std::strcmp(token, labels[i + 1]) == 0) return i;
  int value = 0;
  if (!parse_int(token, &value) || value < 0) return -1;
  if (count > 0 && value >= count) return -1;
  return value;
}

int get_n_lines(FILE *fp) {
  char buffer[1 << 16];
  long long n = 0;
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, fp)) > 0) {
    const char *p = buffer;
    const char *end = buffer + got;
    while ((p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) !=
           nullptr) {
      n++;
      p++;
    }
  }
  std::rewind(fp);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int get_n_tokens(FILE *fp) {
  int n = 0;
  bool in_token = false;
  int c;
  while ((c = getc_unlocked(fp)) != EOF && c != '\n') {
    const bool separator = c == ' ' || c == '\t';
    if (!separator && !in_token) n++;
    in_token = !separator;
  }
  std::rewind(fp);
  return n;
}

void find_class_priors(FILE *fp, int npatterns, int noutputs, float *priors_list) {
  count_first_tokens(fp, npatterns, noutputs, priors_list);
}

void find_seq_priors(FILE *fp, int npatterns, int noutputs, float *priors_list) {
  count_first_tokens(fp, npatterns, noutputs, priors_list);
}

int find_frame_priors(FILE *fp, int npatterns, int noutputs, float *priors_list,
                      const char *data_path, const char *filename, char **labels) {
  for (int c = 1; c <= noutputs; c++) priors_list[c] = 0.0f;
  int total = 0;
  for (int n = 0; n < npatterns; n++) {
    DATA_BLOCK block;
    FILE *frames = get_seq_file(fp, data_path, filename, &block, labels);
    if (frames == nullptr) break;
    nn_fclose(frames, block.fname, "for read of sequence file");
    if (block.class_ >= noutputs) {
      warning("find_seq_priors: %s (%d) doesn't match data file", "noutputs from defaults file",
              noutputs);
      break;
    }
    priors_list[block.class_ + 1] += static_cast<float>(block.npatterns);
    total += block.npatterns;
  }
  std::rewind(fp);
  return total;
}

void select_class_inputs(const float *raw_line, float *input, int nraw, int norm_flag,
                         const int *features, int ninputs) {
  Reader &r = class_reader;
  check_sizes(r, nraw, norm_flag, features, ninputs);
  if (nraw > 0) std::memcpy(r.raw.data(), raw_line, sizeof(float) * static_cast<size_t>(nraw));
  select_inputs(r.raw.data(), input, nraw, norm_flag, features, ninputs);
}
