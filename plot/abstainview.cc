// abstainview: how much the error rate drops when a classifier may refuse its
// least confident patterns. Reads an error file, ranks the patterns by the
// output of the class each was given, prints the rejection table (sampled or
// whole) and plots percent error against percent rejected.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "abstainview_args.h"
#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "get_subs.h"
#include "nnargs.h"
#include "path_build.h"
#include "sort_matrix.h"
#include "text_input.h"
#include "xdrawkit.h"

namespace {

const char rcsid[] = "abstainview";

ABSTAINVIEW_ARGS opts;  // the options, read directly by the functions below

// The most outputs (classes) an error-file line may hold.
constexpr int kMostOutputs = 65536;

// One row of the rejection table: the patterns kept and rejected when every
// output below threshold is refused.
struct reject_table_type {
  int npatterns;        // patterns kept
  int nrejections;      // patterns rejected
  float per_rejection;  // nrejections * 100 / (npatterns + nrejections)
  int nerrors;          // errors among the kept patterns
  float per_error;      // nerrors * 100 / npatterns
  float threshold;      // outputs below it are rejected at this row
};

const char *const table_head[] = {" # PATTERNS ", "# REJECTIONS ", "% REJECTED ",
                                  " # ERRORS   ", "% ERROR   ",    " THRESHOLD  "};

// plot_exp_path joined with a file name (copied: the joining buffer is
// shared).
std::string exp_file(const char *name) { return path_build(opts.plot_exp_path, name); }

// The rows of the data matrix while the lines are read, before their number
// is known: blocks of a fixed number of rows, each allocated when the one
// before is full.
class RowBlocks {
 public:
  RowBlocks() = default;
  RowBlocks(const RowBlocks &) = delete;
  RowBlocks &operator=(const RowBlocks &) = delete;
  ~RowBlocks() {
    for (float *block : blocks_) nn_free(block, kPurpose);
  }

  // Row i (the count so far) for writing.
  float *add() {
    const size_t in_block = count_ % kRows;
    if (in_block == 0) blocks_.push_back(static_cast<float *>(nn_malloc(kRows * kRowBytes, kPurpose)));
    count_++;
    return blocks_.back() + 2 * in_block;
  }

  // A new matrix holding the rows. Each block is released as soon as it is
  // copied, and the matrix's fresh memory is only taken up as it is
  // written, so the rows are held about once, never twice.
  float **take_matrix() {
    float **m = allocate_matrix(static_cast<int>(count_), 2);
    for (size_t b = 0; b < blocks_.size(); b++) {
      const size_t rows = std::min(kRows, count_ - b * kRows);
      std::memcpy(m[0] + 2 * b * kRows, blocks_[b], rows * kRowBytes);
      nn_free(blocks_[b], kPurpose);
      blocks_[b] = nullptr;
    }
    blocks_.clear();
    count_ = 0;
    return m;
  }

 private:
  static constexpr size_t kRows = size_t{1} << 19;
  static constexpr size_t kRowBytes = 2 * sizeof(float);
  static constexpr const char *kPurpose = "for the error file's rows";
  std::vector<float *> blocks_;
  size_t count_ = 0;
};

// Whether fp is a regular file whose last character is a newline; fp is
// left at its start. Then every line the reader takes ends with a newline,
// as the lines counted do, and reading to the end counts them as well.
bool ends_with_newline(FILE *fp) {
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1) return false;
  const bool last_is_newline = fseeko(fp, -1, SEEK_END) == 0 && std::getc(fp) == '\n';
  std::rewind(fp);
  return last_is_newline;
}

// Reads the error file (detail level 2) into a new matrix of one row per
// line read: the output of the line's class (divided by the line's output sum
// with -sum_to_one, unless that sum is 0) and the error flag. Class -1 (no
// decision) takes output 0. Returns the number of lines read. Fatal for a
// missing or empty file, a malformed line, or a class outside -1 to
// noutputs - 1.
int reject_read_data(float ***data_matrix) {
  const std::string name = exp_file(opts.error_fname);
  const char *fname = name.c_str();
  // A pipe or a FIFO is kept as it is read, so that counting its lines
  // leaves them to be read; with -npatterns no more lines than that are
  // counted, nor read.
  FILE *fp = text_input_open(fname, "error file");
  // The file is read once when its lines can be counted while reading.
  int npoints = ends_with_newline(fp) ? std::numeric_limits<int>::max()
                                      : text_input_count_lines(fp, opts.npatterns);
  if (opts.npatterns > 0 && opts.npatterns < npoints) npoints = opts.npatterns;
  if (npoints < 1) fatal_error("Empty data file: %s", fname);

  RowBlocks rows;
  float *outputs = allocate_vector(opts.noutputs);
  ERROR_LINE line{};
  line.outputs = outputs;
  line.noutputs = opts.noutputs;
  int nread = 0;
  while (nread < npoints && get_err_line(fp, fname, &line, 2) == 0) {
    if (line.class_ < -1 || line.class_ >= opts.noutputs)
      fatal_error("reject_read_data: line %d of %s has class %d, outside -1 to %d (-noutputs %d)",
                  nread + 1, fname, line.class_, opts.noutputs - 1, opts.noutputs);
    float output = 0.0f;
    if (line.class_ >= 0) {
      output = outputs[line.class_];
      if (opts.sum_to_one) {
        float sum = 0.0f;
        for (int k = 0; k < opts.noutputs; k++) sum += outputs[k];
        if (sum != 0.0f) output /= sum;
      }
    }
    float *row = rows.add();
    row[0] = output;
    row[1] = static_cast<float>(line.err_f);
    nread++;
  }
  deallocate_vector(outputs);
  nn_fclose(fp, fname, "for error file");
  // A file whose newlines hold no complete line gives nothing to rank.
  if (nread < 1) fatal_error("Empty data file: %s", fname);
  *data_matrix = rows.take_matrix();
  return nread;
}

// The integer part of x, as trunc gives it (the sign of a zero included),
// by a conversion to int wherever one holds it.
float truncated(float x) {
  if (!(std::fabs(x) < 2147483648.0f)) return std::trunc(x);  // also NaN
  return std::copysign(static_cast<float>(static_cast<int>(x)), x);
}

// The kept pattern's output truncated to three decimals. The product is
// formed in float; truncating it is defined for any value, however large a
// log-likelihood output is.
float truncated_threshold(float output) {
  const float scaled = output * 1000;
  return static_cast<float>(static_cast<double>(truncated(scaled)) / 1000.0);
}

// Fills the table from the matrix sorted by falling output: one row per
// distinct threshold, the one with the fewest rejections; never rejects
// every pattern. Returns the number of rows.
int reject_compute_table(float **data_matrix, int npoints, reject_table_type *reject_table) {
  // An error flag counts when its integer part is not 0 (any int a file
  // holds, stored as a float): when it is not within (-1, 1), NaN included.
  auto is_error = [data_matrix](int r) { return !(std::fabs(data_matrix[r][1]) < 1.0f); };
  int nerrors = 0;
  for (int r = 0; r < npoints; r++) nerrors += is_error(r);
  float last_threshold = -1.0f;
  int table_length = 0;
  // The last output truncated and its threshold: equal outputs, next to each
  // other once sorted, share the work.
  std::uint32_t last_output_bits = 0;
  float last_output_threshold = 0.0f;
  bool have_last_output = false;
  for (int i = 0; i < npoints && table_length < npoints; i++) {
    float threshold;
    if (i == 0) {
      threshold = 0.0f;
    } else if (i == npoints - 1) {
      threshold = 1.0f;
    } else {
      const float output = data_matrix[npoints - i - 1][0];
      std::uint32_t bits;
      std::memcpy(&bits, &output, sizeof bits);
      if (!have_last_output || bits != last_output_bits) {
        last_output_threshold = truncated_threshold(output);
        last_output_bits = bits;
        have_last_output = true;
      }
      threshold = last_output_threshold;
    }
    // Row npoints - i is the pattern rejected at this step.
    if (i > 0) nerrors -= is_error(npoints - i);
    if (threshold != last_threshold) {
      reject_table_type &row = reject_table[table_length++];
      row.threshold = threshold;
      row.npatterns = npoints - i;
      row.nrejections = i;
      row.nerrors = nerrors;
      row.per_rejection = static_cast<float>(i * 100.0 / npoints);
      row.per_error = static_cast<float>(nerrors * 100.0 / (npoints - i));
      last_threshold = threshold;
    }
  }
  return table_length;
}

void reject_print_table_head(FILE *stream) {
  std::fprintf(stream, "\n ---------------------------------------");
  std::fprintf(stream, "---------------------------------------\n");
  for (const char *head : table_head) std::fprintf(stream, "%12s", head);
  std::fprintf(stream, "\n");
  for (size_t k = 0; k < sizeof table_head / sizeof table_head[0]; k++)
    std::fprintf(stream, " ---------- ");
  std::fprintf(stream, "\n");
}

// Writes value right-aligned in a field of 10 characters (wider as it is)
// and two blanks, with the digits printf gives it: to_chars prints a
// number, and a number with a precision, in printf's style. NULL when the
// number does not fit the space given (end), or when p is NULL already.
template <typename T, typename... Format>
char *put_column(char *p, char *end, T value, Format... format) {
  if (p == nullptr) return nullptr;
  constexpr int kWidth = 10;
  char digits[64];
  const auto [last, ec] = std::to_chars(digits, digits + sizeof digits, value, format...);
  const int n = static_cast<int>(last - digits);
  if (ec != std::errc{} || end - p < std::max(n, kWidth) + 2) return nullptr;
  for (int k = n; k < kWidth; k++) *p++ = ' ';
  std::memcpy(p, digits, static_cast<size_t>(n));
  p += n;
  *p++ = ' ';
  *p++ = ' ';
  return p;
}

void print_row_values(FILE *stream, int npatterns, int nrejections, float per_rejection,
                      int nerrors, float per_error, float threshold) {
  // A table has as many rows as patterns: each is put together in memory
  // rather than read from a format.
  char line[256];
  char *const end = line + sizeof line - 1;
  // Infinities and NaN are left to printf's spelling.
  const bool finite = std::isfinite(per_rejection) && std::isfinite(per_error) &&
                      std::isfinite(threshold);
  constexpr auto fixed = std::chars_format::fixed;
  char *p = finite ? line : nullptr;
  p = put_column(p, end, npatterns);
  p = put_column(p, end, nrejections);
  p = put_column(p, end, static_cast<double>(per_rejection), fixed, 6);
  p = put_column(p, end, nerrors);
  p = put_column(p, end, static_cast<double>(per_error), fixed, 6);
  p = put_column(p, end, static_cast<double>(threshold), fixed, 3);
  if (p == nullptr) {
    std::fprintf(stream, "%10d  %10d  %10f  %10d  %10f  %10.3f  \n", npatterns, nrejections,
                 static_cast<double>(per_rejection), nerrors, static_cast<double>(per_error),
                 static_cast<double>(threshold));
    return;
  }
  *p++ = '\n';
  std::fwrite(line, 1, static_cast<size_t>(p - line), stream);
}

void reject_print_table_row(FILE *stream, const reject_table_type *reject_table, int i) {
  const reject_table_type &r = reject_table[i];
  print_row_values(stream, r.npatterns, r.nrejections, r.per_rejection, r.nerrors, r.per_error,
                   r.threshold);
}

// The row for the rejection rate g, between rows i - 1 and i (row 0's values
// for i = 0); the rate column shows g itself.
void reject_print_interpolated_row(FILE *stream, const reject_table_type *reject_table,
                                   int table_length, int i, float g) {
  (void)table_length;
  if (i == 0) {
    const reject_table_type &r = reject_table[0];
    print_row_values(stream, r.npatterns, r.nrejections, g, r.nerrors, r.per_error, r.threshold);
    return;
  }
  const reject_table_type &a = reject_table[i - 1];
  const reject_table_type &b = reject_table[i];
  const float ratio = a.per_rejection == b.per_rejection
                          ? 0.5f
                          : (g - a.per_rejection) / (b.per_rejection - a.per_rejection);
  auto between = [ratio](float lo, float hi) { return lo + (hi - lo) * ratio; };
  auto count = [&between](int lo, int hi) {
    return static_cast<int>(between(static_cast<float>(lo), static_cast<float>(hi)));
  };
  print_row_values(stream, count(a.npatterns, b.npatterns), count(a.nrejections, b.nrejections), g,
                   count(a.nerrors, b.nerrors), between(a.per_error, b.per_error),
                   between(a.threshold, b.threshold));
}

// Sample k of the sampled table, formed from the integer k (held exactly in
// a double) so that repeated addition can neither drift nor stall.
float sample_at(double k) {
  return static_cast<float>(static_cast<double>(opts.table_begin) +
                            k * static_cast<double>(opts.table_step));
}

// The smallest sample above x. The samples up to it would all fall on the
// row whose rate is x, which is printed already, so the table jumps there
// at once and a tiny -table_step costs no more than a large one. Found by a
// search over k below 2^53, where a double holds every integer; from there
// on the step is below a millionth of the spacing of floats near x, so the
// samples meet every float and the next one above x is the answer.
float next_sample_above(float x) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  if (sample_at(0.0) > x) return sample_at(0.0);
  double lo = 0.0;  // sample lo is not above x, sample hi is
  double hi = std::floor((static_cast<double>(x) - opts.table_begin) / opts.table_step) + 1.0;
  if (!(hi >= 1.0)) hi = 1.0;
  for (double widen = 1.0; hi < kExact && sample_at(hi) <= x; widen *= 2.0) {
    lo = hi;
    hi += widen;
  }
  if (hi >= kExact) return std::nextafter(x, std::numeric_limits<float>::infinity());
  while (hi - lo > 1.0) {
    const double mid = std::floor((lo + hi) / 2.0);
    if (sample_at(mid) > x)
      hi = mid;
    else
      lo = mid;
  }
  return sample_at(hi);
}

// The table at the rejection rates table_begin, table_begin + table_step,
// ... up to table_end: each row met for the first time is printed as it is
// when its rate equals the sample, else interpolated at the sample.
void print_sampled_table(FILE *stream, const reject_table_type *reject_table, int table_length) {
  int i = 0;
  for (float g = sample_at(0.0); g <= opts.table_end;) {
    while (i < table_length && reject_table[i].per_rejection < g) i++;
    if (i >= table_length) break;
    if (reject_table[i].per_rejection == g)
      reject_print_table_row(stream, reject_table, i);
    else
      reject_print_interpolated_row(stream, reject_table, table_length, i, g);
    g = next_sample_above(reject_table[i].per_rejection);
  }
}

// Sorts the matrix by falling output, fills the table and prints it as
// verbose asks (0 or less nothing, 1 sampled, 2 or more every row). Returns
// the number of table rows.
int print_reject_table(FILE *stream, int verbose, int npoints, float **data_matrix,
                       reject_table_type *reject_table) {
  sort_matrix_rows(npoints, 2, 0, data_matrix);
  const int table_length = reject_compute_table(data_matrix, npoints, reject_table);
  if (verbose <= 0) return table_length;
  reject_print_table_head(stream);
  if (verbose >= 2) {
    for (int i = 0; i < table_length; i++) reject_print_table_row(stream, reject_table, i);
  } else {
    print_sampled_table(stream, reject_table, table_length);
  }
  return table_length;
}

// Writes the curve as "percent rejected percent error" lines.
void make_macfile(int table_length, const float *x, const float *y) {
  const std::string fname = exp_file(opts.mac_rejectlines_fname);
  FILE *fp = nn_replace_open(fname.c_str(), "to write a Mac file");
  for (int i = 0; i < table_length; i++)
    std::fprintf(fp, "%f %f\n", static_cast<double>(x[i]), static_cast<double>(y[i]));
  nn_replace_close(fp, fname.c_str(), "to write a Mac file");
}

// Draws percent error against percent rejected with the title below the
// frame, saves the plot file and ends the graphics, leaving the viewer
// showing the plot.
void abstainview(int table_length, const reject_table_type *reject_table) {
  std::vector<float> x(static_cast<size_t>(table_length)), y(static_cast<size_t>(table_length));
  for (int i = 0; i < table_length; i++) {
    x[i] = reject_table[i].per_rejection;
    y[i] = reject_table[i].per_error;
  }
  if (opts.mac_reject_flag) make_macfile(table_length, x.data(), y.data());

  ginit(opts.no_graphics ? "no graphics" : "-geometry 500x520 -title reject_plot ");
  ghardcopy(1);
  gwtitle("Error Rate Plot");

  int ubot, vbot, utop, vtop;
  float axis_xmin, axis_xmax, axis_xstep, axis_ymin, axis_ymax, axis_ystep;
  xygraph_scale(x.data(), y.data(), table_length, 2, nullptr, 0, 0, 0, 1, opts.reject_plot_label,
                0, 0.0f, 1.0f, 0.9f, 1.0f, 0.1f, 0.1f, 0, 0, opts.reject_xmin, opts.reject_xmax,
                opts.reject_xstep, "", 0, 0, opts.reject_ymin, opts.reject_ymax, opts.reject_ystep,
                "", "red", &ubot, &vbot, &utop, &vtop, &axis_xmin, &axis_xmax, &axis_xstep,
                &axis_ymin, &axis_ymax, &axis_ystep);
  uvprintf((ubot + utop) / 2, vbot - 90, 2, "%s", opts.reject_plot_label);

  const std::string plot_fname = exp_file(opts.abstainview_fname);
  // The axis titles are drawn as plain text, so one percent sign shows one.
  xygraph(x.data(), y.data(), table_length, 0, nullptr, 0, 0, 1, 1, plot_fname.c_str(), 0, 0.0f, 1.0f,
          0.9f, 1.0f, 0.1f, 0.1f, 0, 0, axis_xmin, axis_xmax, axis_xstep, "% Rejection", 0, 0,
          axis_ymin, axis_ymax, axis_ystep, "% Error", "red");

  gsave(plot_fname.c_str(), 1);
  gexit(0);
  exit_nnsubs();
}

}  // namespace

int main(int argc, char **argv) {
  init_nnsubs(argc, argv, rcsid);
  ARG reject_argtab[ABSTAINVIEW_TAB_SIZE];
  abstainview_argtab(&opts, reject_argtab);
  nnargs_options_only(argc, argv, reject_argtab, ABSTAINVIEW_TAB_SIZE);
  if (!(opts.table_step > 0.0f)) fatal_error("table_step must be greater than 0");
  // Each line's chosen output is looked up among its noutputs outputs.
  if (opts.noutputs < 1)
    fatal_error("noutputs must be at least 1 (the number of outputs on each error-file line)");
  // It sizes the outputs read from each line before a line is read.
  if (opts.noutputs > kMostOutputs)
    fatal_error("noutputs must be at most %d, not %d (the number of outputs on each error-file "
                "line)", kMostOutputs, opts.noutputs);

  // The files the run writes, checked before it reads the error file.
  if (opts.mac_reject_flag)
    nn_output_check(exp_file(opts.mac_rejectlines_fname).c_str(), "to write a Mac file", 0);
  gsave_check(exp_file(opts.abstainview_fname).c_str());

  float **data_matrix = nullptr;
  const int npoints = reject_read_data(&data_matrix);
  // Zeroed by the allocator: only the rows the table fills are ever touched.
  auto *reject_table = static_cast<reject_table_type *>(
      allocate_structvector(npoints, static_cast<int>(sizeof(reject_table_type))));
  const int table_length = print_reject_table(stdout, opts.verbose, npoints, data_matrix,
                                              reject_table);
  abstainview(table_length, reject_table);
  deallocate_structvector(reject_table);
  deallocate_matrix(data_matrix);
  return 0;
}
