// ROC tables, figure of merit, area, equal-error rate and printed tables.
#include "roc_pack.h"

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "allocate.h"
#include "distance.h"
#include "errors.h"
#include "heap.h"
#include "model.h"
#include "sort_matrix.h"

namespace {

// Registry of ROC records indexed by handle; lookup reads its length and list, and roc_build and
// roc_free obtain and release handles through it.
MODEL_REGISTRY roc_models{};

// Rows added to every per-row array each time the pattern store fills.
const int kGrowRows = 1024;

// Checks the handle against the registry length and returns the slot's record without warning; the
// two finders below each add their own warning text.
roc *lookup(int model_number) {
  if (model_number < 0 || model_number >= roc_models.length) return nullptr;
  return reinterpret_cast<roc *>(roc_models.list[model_number]);
}

// The record of a handle, or NULL after the warning that the building and
// freeing calls give.
roc *find_roc_model(int model_number) {
  roc *r = lookup(model_number);
  if (!r) warning("Invalid roc model number %d", model_number);
  return r;
}

// The same with the warning of every other call.
roc *find_any_model(int model_number) {
  roc *r = lookup(model_number);
  if (!r) warning("Invalid model number %d", model_number);
  return r;
}

// Grows every per-pattern array by kGrowRows and keeps the stored rows; ninclass is per class and
// keeps its size. The table arrays have two more rows than there are patterns, because a table
// holds row 0, at most one walk row per pattern and the closing row.
void roc_expand_model(roc *r) {
  int n = r->nallocpatterns;
  int newn = n + kGrowRows;
  unsigned un = static_cast<unsigned>(n);
  unsigned unewn = static_cast<unsigned>(newn);
  r->output_val = reallocate_matrix(r->output_val, n, r->nclasses + 1, newn);
  r->reject_flag = reallocate_ivector(r->reject_flag, un, unewn);
  r->class_index = reallocate_ivector(r->class_index, un, unewn);
  r->npat = reallocate_ivector(r->npat, un + 2, unewn + 2);
  r->ndr = reallocate_ivector(r->ndr, un + 2, unewn + 2);
  r->nfa = reallocate_ivector(r->nfa, un + 2, unewn + 2);
  r->threshold = reallocate_vector(r->threshold, un + 2, unewn + 2);
  r->false_alarm = reallocate_vector(r->false_alarm, un + 2, unewn + 2);
  r->detect_rate = reallocate_vector(r->detect_rate, un + 2, unewn + 2);
  r->nallocpatterns = newn;
  // Resetting table_length and class_ makes the next request rebuild the table instead of reading
  // one computed on the old arrays.
  r->table_length = 0;
  r->class_ = -1;
}

// The next free row, growing the store when it is full.
float *next_row(roc *r) {
  // With nallocpatterns 0 from roc_build, the first stored pattern already triggers a growth, so
  // callers always get a writable row of nclasses + 1 floats.
  if (r->npatterns >= r->nallocpatterns) roc_expand_model(r);
  return r->output_val[r->npatterns];
}

// Keeps the row just written unless it holds a NaN; a new pattern makes the
// last table stale.
void keep_row(roc *r, int class_) {
  // The row is written in place at index npatterns. Returning early leaves npatterns unchanged, so
  // the next pattern overwrites a row that holds a NaN. The class goes into the extra last column
  // as a float, and compute_table reads it back with an int cast.
  float *row = r->output_val[r->npatterns];
  for (int j = 0; j < r->nclasses; j++)
    if (std::isnan(row[j])) return;
  row[r->nclasses] = static_cast<float>(class_);
  r->npatterns++;
  // No valid target equals -1, so table_ready recomputes on the next request.
  r->class_ = -1;
}

bool valid_class(const roc *r, int class_) {
  if (class_ >= 0 && class_ < r->nclasses) return true;
  warning("Invalid roc class %d: (must be between 0 and %d)", class_, r->nclasses - 1);
  return false;
}

// Percentage of count in total. The 1e-30 keeps a total of 0 from dividing by zero, so 0 of 0
// gives 0. For totals such as 5 the tiny term vanishes in the float cast, so 2 of 5 gives exactly
// 40.
float percent(int count, int total) {
  float denominator = static_cast<float>(static_cast<double>(total) + 1e-30);
  return 100.0f * static_cast<float>(count) / denominator;
}

// Writes table row len; it counts only when its detections or false alarms
// differ from the previous row's, else the next written row replaces it.
void write_walk_row(roc *r, int *len, float threshold, int ndr, int nfa, int D, int F) {
  // len starts at 1 in compute_table, so row i - 1 always exists.
  int i = *len;
  r->threshold[i] = threshold;
  r->npat[i] = ndr + nfa;
  r->ndr[i] = ndr;
  r->nfa[i] = nfa;
  r->detect_rate[i] = percent(ndr, D);
  r->false_alarm[i] = percent(nfa, F);
  if (r->ndr[i] != r->ndr[i - 1] || r->nfa[i] != r->nfa[i - 1]) (*len)++;
}

// Clears every flag. For a positive reject it then flags the rows named by the first nreject
// entries of heap_sort's index over each row's largest output, whose column class_index gives.
// nreject rounds half up: 10 patterns with reject 0.25 give 2.5 + 0.5, so 3 rows. A reject of 0 or
// NaN flags nothing.
void flag_rejected(roc *r, float reject) {
  int n = r->npatterns;
  for (int i = 0; i < n; i++) r->reject_flag[i] = 0;
  if (!(reject > 0.0f)) return;
  std::vector<float> largest(static_cast<size_t>(n));
  std::vector<int> index(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) largest[static_cast<size_t>(i)] = r->output_val[i][r->class_index[i]];
  heap_sort(n, largest.data(), index.data());
  int nreject = static_cast<int>(static_cast<double>(static_cast<float>(n) * reject) + 0.5);
  for (int k = 0; k < nreject && k < n; k++) r->reject_flag[index[static_cast<size_t>(k)]] = 1;
}

// Sorting reorders the rows by the target column, so class_index and reject_flag are computed
// afterwards, indexed by the sorted positions. The walk below relies on row n - 1 holding the
// lowest target output and row 0 the highest.
void compute_table(roc *r, int target, float reject) {
  r->class_ = target;
  r->reject = reject;
  int n = r->npatterns;
  int nc = r->nclasses;
  sort_matrix_rows(n, nc + 1, target, r->output_val);
  for (int i = 0; i < n; i++) {
    const float *row = r->output_val[i];
    int best = 0;
    for (int j = 1; j < nc; j++)
      if (row[j] > row[best]) best = j;
    r->class_index[i] = best;
  }
  flag_rejected(r, reject);

  // Only unrejected rows count. D is the number of target-class patterns and F the number of all
  // others; every percentage in the table is taken of these totals.
  for (int j = 0; j < nc; j++) r->ninclass[j] = 0;
  int left = 0;
  for (int i = 0; i < n; i++) {
    if (r->reject_flag[i]) continue;
    r->ninclass[static_cast<int>(r->output_val[i][nc])]++;
    left++;
  }
  r->npatterns_left = left;
  int D = r->ninclass[target];
  int F = left - D;

  // Row 0 stands for threshold 0: every unrejected pattern is at or above it, so both percentages
  // are 100.
  r->threshold[0] = 0.0f;
  r->npat[0] = left;
  r->ndr[0] = D;
  r->nfa[0] = F;
  r->false_alarm[0] = 100.0f;
  r->detect_rate[0] = 100.0f;
  int len = 1;

  // Walk from the lowest target output upwards; a row marks each change of
  // pattern type, and a tie of both types at one threshold a diagonal step.
  int d = D, f = F;
  float last_threshold = 0.0f;
  bool last_detection = false;
  bool first = true;
  bool mixed = false;
  int mixed_d = D, mixed_f = F;
  // row_d and row_f are the counts before this pattern's decrement: the detections and false
  // alarms from this row up to row 0. Example: D = F = 2 and, from the lowest, false 0.1,
  // detection 0.2, false 0.2, detection 0.5. The second pattern writes (2, 1), the tie at 0.2
  // rewrites the same counts, and 0.5 writes (1, 0). The table is (2,2), (2,1), (1,0), (0,0), with
  // a diagonal step across the tie.
  for (int i = n - 1; i >= 0; i--) {
    if (r->reject_flag[i]) continue;
    const float *row = r->output_val[i];
    // Truncation to three decimals turns 0.7369 and 0.7361 into 0.736, so both count as one
    // threshold when grouping ties.
    float threshold = std::trunc(row[target] * 1000.0f) / 1000.0f;
    bool detection = static_cast<int>(row[nc]) == target;
    if (detection)
      d--;
    else
      f--;
    int row_d = detection ? d + 1 : d;
    int row_f = detection ? f : f + 1;
    if (first) {
      last_threshold = threshold;
      last_detection = detection;
      first = false;
    } else if (threshold != last_threshold) {
      if (mixed || detection != last_detection) {
        write_walk_row(r, &len, threshold, row_d, row_f, D, F);
        last_detection = detection;
        mixed = false;
      }
      last_threshold = threshold;
      mixed_d = row_d;
      mixed_f = row_f;
    } else if (detection != last_detection) {
      mixed = true;
      write_walk_row(r, &len, threshold, mixed_d, mixed_f, D, F);
      last_detection = detection;
    }
  }

  // The closing row at threshold 1 has no pattern above it, which gives the curve's 0 %, 0 % end;
  // table_length counts it.
  r->threshold[len] = 1.0f;
  r->npat[len] = r->ndr[len] = r->nfa[len] = 0;
  r->false_alarm[len] = 0.0f;
  r->detect_rate[len] = 0.0f;
  r->table_length = len + 1;
}

// Whether target and rejection are valid for a computation (warned if not).
bool valid_request(const roc *r, int target, float reject) {
  if (target < 0 || target >= r->nclasses) {
    warning("Invalid roc target_class %d: (must be between 0 and %d)", target, r->nclasses - 1);
    return false;
  }
  if (!(reject >= 0.0f && reject <= 1.0f)) {
    warning("Invalid roc rejection value %f (must be between 0 and 1)", static_cast<double>(reject));
    return false;
  }
  return true;
}

// Whether the request is valid; recomputes the table when it differs from
// the last computation (or patterns arrived since). After a refusal no
// result reads the old table.
bool table_ready(roc *r, int target, float reject) {
  // class_ is -1 after init, growth or a new pattern, so a changed store always recomputes, while
  // an identical target and reject reuse the table.
  if (!valid_request(r, target, reject)) return false;
  if (target != r->class_ || reject != r->reject) compute_table(r, target, reject);
  return true;
}

// Detection at false alarm v between rows i - 1 and i.
float interpolate(const roc *r, float v, int i) {
  const float *FA = r->false_alarm;
  const float *DR = r->detect_rate;
  return DR[i] + (DR[i - 1] - DR[i]) * (v - FA[i]) / (FA[i - 1] - FA[i]);
}

float trapezoid(float d1, float d2, float width) {
  return static_cast<float>(static_cast<double>(d1 + d2) / 2.0 * static_cast<double>(width));
}

void add_to(float *area, float term) {
  *area = static_cast<float>(static_cast<double>(*area) + static_cast<double>(term));
}

// The mean detection percentage over false alarms [lo, hi] (percentages) of
// the current table.
float figure_of_merit(const roc *r, float lo, float hi) {
  // False alarms fall from 100 at row 0 to 0 at the last row, so i is the first row with FA at
  // most hi. Either the whole range lies within segment i - 1..i, or the area is summed from three
  // parts: a partial piece from hi down to FA[i], whole segments while FA stays above lo, and a
  // last piece down to lo. Over [0, 100], i is 0 and the result is the area in percent.
  const float *FA = r->false_alarm;
  const float *DR = r->detect_rate;
  int i = 0;
  while (FA[i] > hi) i++;  // the last row has FA 0 <= hi
  // With equal limits the result is a point value: row 0's detection when hi is 100, otherwise the
  // interpolated detection at hi.
  if (lo == hi) return i == 0 ? DR[0] : interpolate(r, hi, i);
  float area;
  if (i > 0 && lo >= FA[i]) {
    area = trapezoid(interpolate(r, hi, i), interpolate(r, lo, i), hi - lo);
  } else {
    area = 0.0f;
    if (i > 0 && FA[i] != hi) area = trapezoid(DR[i], interpolate(r, hi, i), hi - FA[i]);
    // The loop stops at the first row with FA at most lo; such a row exists because the last row's
    // FA is 0 and lo is not negative.
    for (i++; FA[i] > lo; i++) add_to(&area, trapezoid(DR[i], DR[i - 1], FA[i - 1] - FA[i]));
    if (FA[i] == lo)
      add_to(&area, trapezoid(DR[i], DR[i - 1], FA[i - 1] - FA[i]));
    else
      add_to(&area, trapezoid(DR[i - 1], interpolate(r, lo, i), FA[i - 1] - lo));
  }
  return area / (hi - lo);
}

void print_rule(FILE *fp) {
  std::fprintf(fp, "---------------------------------");
  std::fprintf(fp, "-------------------------------\n");
}

// reject is a fraction printed as a percentage, so 0.05 shows as 5.00%.
void print_head(FILE *fp, const roc *r, int target, float reject) {
  print_rule(fp);
  std::fprintf(fp, "target class = %d          reject = %.2f%%\n", target,
               100.0 * static_cast<double>(reject));
  std::fprintf(fp, "number of patterns from target class = %d\n", r->ninclass[target]);
  print_rule(fp);
  std::fprintf(fp, "%11s", "# PATTERNS ");
  std::fprintf(fp, "%11s", "# CORRECT ");
  std::fprintf(fp, "%13s", "% CORRECT");
  std::fprintf(fp, "%11s", " # FALSE  ");
  std::fprintf(fp, "%13s", "% FALSE_ALARM");
  std::fprintf(fp, "%11s", "THRESHOLD");
  std::fprintf(fp, "\n");
  for (int k = 0; k < 6; k++) std::fprintf(fp, " ---------- ");
  std::fprintf(fp, "\n");
  std::fflush(fp);
}

void print_row(FILE *fp, int npat, int ndr, float detection, int nfa, float false_alarm,
               float threshold) {
  std::fprintf(fp, "%5d%12d%14.3f%13d%12.3f%12.3f\n", npat, ndr, static_cast<double>(detection),
               nfa, static_cast<double>(false_alarm), static_cast<double>(threshold));
}

void print_table_row(FILE *fp, const roc *r, int i) {
  print_row(fp, r->npat[i], r->ndr[i], r->detect_rate[i], r->nfa[i], r->false_alarm[i],
            r->threshold[i]);
}

// The row sampled at false alarm v, found at row i (the last row with
// v <= FA[i]): the row itself when it lies on v, else interpolated towards
// row i + 1.
void print_sampled_row(FILE *fp, const roc *r, int i, float v) {
  // ratio is the fraction of the way from row j up to row i: FA[i] 20, FA[j] 10 and v 15 give 0.5.
  // Counts, detection and threshold are mixed the same way, with counts truncated to int. When i
  // is 0, the printed row keeps row 0's counts and 100 % detection, with false alarm v and
  // threshold 0.
  const float *FA = r->false_alarm;
  if (FA[i] == v || i + 1 >= r->table_length) {
    print_table_row(fp, r, i);
    return;
  }
  if (i == 0) {
    print_row(fp, r->npatterns_left, r->ndr[0], 100.0f, r->nfa[0], v, 0.0f);
    return;
  }
  int j = i + 1;
  float ratio = FA[i] == FA[j] ? 0.5f : (v - FA[j]) / (FA[i] - FA[j]);
  auto mix = [ratio](float low, float high) { return low + ratio * (high - low); };
  print_row(fp, static_cast<int>(mix(static_cast<float>(r->npat[j]), static_cast<float>(r->npat[i]))),
            static_cast<int>(mix(static_cast<float>(r->ndr[j]), static_cast<float>(r->ndr[i]))),
            mix(r->detect_rate[j], r->detect_rate[i]),
            static_cast<int>(mix(static_cast<float>(r->nfa[j]), static_cast<float>(r->nfa[i]))), v,
            mix(r->threshold[j], r->threshold[i]));
}

// The figure of merit over the full range is in percent, so this line prints a value in 0..100,
// while roc_get_area returns 0..1.
void print_area_line(FILE *fp, const roc *r, int target) {
  std::fprintf(fp, " TARGET %d ROC AREA = %f\n", target,
               static_cast<double>(figure_of_merit(r, 0.0f, 100.0f)));
}

}  // namespace

// class_ -1 makes the first request compute a table. With npatterns 0, the first stored pattern
// grows the store.
int roc_build(int nclasses, int npatterns) {
  int handle = model_get_number(&roc_models, static_cast<int>(sizeof(roc)));
  roc *r = reinterpret_cast<roc *>(roc_models.list[handle]);
  r->nallocpatterns = npatterns;
  r->npatterns = 0;
  r->npatterns_left = 0;
  r->nclasses = nclasses;
  r->output_val = allocate_matrix(npatterns, nclasses + 1);
  r->class_ = -1;
  r->reject = 0.0f;
  r->reject_flag = allocate_ivector(npatterns);
  r->table_length = 0;
  r->ninclass = allocate_ivector(nclasses);
  r->class_index = allocate_ivector(npatterns);
  r->npat = allocate_ivector(npatterns + 2);
  r->ndr = allocate_ivector(npatterns + 2);
  r->nfa = allocate_ivector(npatterns + 2);
  r->threshold = allocate_vector(npatterns + 2);
  r->false_alarm = allocate_vector(npatterns + 2);
  r->detect_rate = allocate_vector(npatterns + 2);
  return handle;
}

// Keeps every allocation at its grown size and only resets the counts; class_ -1 forces the next
// request to recompute.
void roc_init(int model_number) {
  roc *r = find_roc_model(model_number);
  if (!r) return;
  r->npatterns = 0;
  r->class_ = -1;
  r->reject = 0.0f;
  r->table_length = 0;
}

// Frees each array, then the record, then releases the handle in the registry.
void roc_free(int model_number) {
  roc *r = find_roc_model(model_number);
  if (!r) return;
  deallocate_matrix(r->output_val);
  deallocate_ivector(r->reject_flag);
  deallocate_ivector(r->ninclass);
  deallocate_ivector(r->class_index);
  deallocate_ivector(r->npat);
  deallocate_ivector(r->ndr);
  deallocate_ivector(r->nfa);
  deallocate_vector(r->threshold);
  deallocate_vector(r->false_alarm);
  deallocate_vector(r->detect_rate);
  nn_free(r, "for freeing roc model");
  model_free_number(&roc_models, model_number);
}

void roc_param(int model_number, roc **model_pointer) {
  *model_pointer = find_any_model(model_number);
}

// Normalises by the sum: outputs (1, 3) are stored as (0.25, 0.75). All-zero outputs give 0/0 =
// NaN, so keep_row drops that pattern.
void roc_batch_train(int model_number, int class_, const float *output_vector) {
  roc *r = find_any_model(model_number);
  if (!r || !valid_class(r, class_)) return;
  float *row = next_row(r);
  float sum = 0.0f;
  for (int j = 0; j < r->nclasses; j++) sum += output_vector[j];
  for (int j = 0; j < r->nclasses; j++) row[j] = output_vector[j] / sum;
  keep_row(r, class_);
}

// -FLT_MAX serves as the empty starting total for logadd. Subtracting the final total from each
// output normalises log outputs the way dividing by the sum does in roc_batch_train.
void roc_log_train(int model_number, int class_, const float *output_vector) {
  roc *r = find_any_model(model_number);
  if (!r || !valid_class(r, class_)) return;
  float *row = next_row(r);
  float total = -FLT_MAX;
  for (int j = 0; j < r->nclasses; j++) total = logadd(total, output_vector[j]);
  for (int j = 0; j < r->nclasses; j++) row[j] = output_vector[j] - total;
  keep_row(r, class_);
}

// Unlike the query calls, this always rebuilds the table, even for the target and reject of the
// last computation.
void roc_batch_compute(int model_number, int target_class, float reject) {
  roc *r = find_roc_model(model_number);
  if (!r) return;
  if (valid_request(r, target_class, reject)) compute_table(r, target_class, reject);
}

float roc_get_percent_fom(int model_number, int target_class, float reject, float false_alarm_min,
                          float false_alarm_max) {
  roc *r = find_any_model(model_number);
  if (!r) return 0.0f;
  float lo = false_alarm_min;
  float hi = false_alarm_max;
  if (!(lo >= 0.0f && lo <= 1.0f && hi >= 0.0f && hi <= 1.0f)) {
    warning("Invalid Limits in ROC_GET_PERCENT_FOM(): %f %f", static_cast<double>(lo),
            static_cast<double>(hi));
    return 0.0f;
  }
  if (lo > hi) {
    warning("False Alarm Minimum %f is Greater Than Maximum %f: Switched...",
            static_cast<double>(lo), static_cast<double>(hi));
    std::swap(lo, hi);
  }
  lo = static_cast<float>(lo * 100.0);
  hi = static_cast<float>(hi * 100.0);
  if (!table_ready(r, target_class, reject)) return 0.0f;
  return figure_of_merit(r, lo, hi);
}

float roc_get_area(int model_number, int target_class, float reject) {
  return roc_get_percent_fom(model_number, target_class, reject, 0.0f, 1.0f) / 100.0f;
}

// Walks the sorted rows from the lowest target output. pm is the share of targets from the lowest
// row up to this one, and pf is the share of other patterns above it. At the first row where pm
// reaches pf, the previous pm is chosen when the previous gap pf - pm was smaller; the printed
// threshold is always the current row's untruncated output. With D and F positive, the last row
// gives pm 1 and pf 0, so the warning follows only an empty class.
void roc_get_eer(FILE *fp, int model_number, int target_class, float reject) {
  roc *r = find_any_model(model_number);
  if (!r || !table_ready(r, target_class, reject)) return;
  int D = r->ninclass[target_class];
  int F = r->npatterns_left - D;
  if (D > 0 && F > 0) {
    // From the lowest target output towards row 0: misses grow, remaining
    // false alarms shrink.
    int misses = 0;
    int remaining = F;
    float previous_pm = 0.0f;
    float previous_difference = 1.0f;
    int nc = r->nclasses;
    for (int i = r->npatterns - 1; i >= 0; i--) {
      if (r->reject_flag[i]) continue;
      const float *row = r->output_val[i];
      if (static_cast<int>(row[nc]) == target_class)
        misses++;
      else
        remaining--;
      float pm = static_cast<float>(misses) / static_cast<float>(D);
      float pf = static_cast<float>(remaining) / static_cast<float>(F);
      if (pm >= pf) {
        float p = previous_difference < pm - pf ? previous_pm : pm;
        std::fprintf(fp, "EER = %f threshold = %g\n", static_cast<double>(p),
                     static_cast<double>(row[target_class]));
        return;
      }
      previous_pm = pm;
      previous_difference = pf - pm;
    }
  }
  warning("Prob(miss) was never equal to Prob(false alarm)");
}

// Rows are printed from the closing row at threshold 1 down to row 0, so false alarms rise down
// the listing; the area line is printed at every verbosity.
void roc_print_table(FILE *fp, int model_number, int target_class, float reject, int verbosity) {
  roc *r = find_any_model(model_number);
  if (!r || !table_ready(r, target_class, reject)) return;
  if (verbosity > 1) {
    print_head(fp, r, target_class, reject);
    for (int i = r->table_length - 1; i >= 0; i--) print_table_row(fp, r, i);
  }
  print_area_line(fp, r, target_class);
}

void roc_print_sampled_table(FILE *fp, int model_number, int target_class, float reject,
                             int verbosity, float table_begin, float table_end, float table_step) {
  roc *r = find_any_model(model_number);
  if (!r || !table_ready(r, target_class, reject)) return;
  bool step_ok = table_step > 0.0f;
  if (!step_ok)
    warning("roc_print_sampled_table: table step %f is not positive",
            static_cast<double>(table_step));
  if (verbosity > 1) {
    print_head(fp, r, target_class, reject);
    // v only grows, so the row found for it only moves towards row 0.
    int i = r->table_length - 1;
    int last_printed = -1;
    for (float v = table_begin; step_ok && v <= table_end;) {
      while (i >= 0 && !(v <= r->false_alarm[i])) i--;
      if (i < 0) break;
      // Rows of detections below the lowest false alarm share row 0's false
      // alarm: there the detection is row 0's, 100 %, as the sample at 0
      // is the last row's.
      if (r->false_alarm[i] == v && r->false_alarm[0] == v) i = 0;
      // A row index already printed for the previous sample is skipped, so several samples that
      // land on the same table row give one line.
      if (i != last_printed) {
        print_sampled_row(fp, r, i, v);
        last_printed = i;
      }
      float next = v + table_step;
      // A step too small to change v in float would otherwise loop forever.
      if (next == v) break;
      v = next;
    }
  }
  // The area line is printed even when the step was refused.
  print_area_line(fp, r, target_class);
}
