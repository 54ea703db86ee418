// The result-report model and the error (results) file.
#include "report.h"

#include <sys/resource.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "allocate.h"
#include "class_data.h"
#include "distance.h"
#include "errors.h"
#include "map_data.h"
#include "model.h"
#include "roc_cost.h"
#include "roc_pack.h"
#include "seq_data.h"
#include "sigm.h"

namespace {

// Database kinds as the description file names them.
const int kClassData = 0;
const int kMapData = 1;
const int kSeqData = 2;

// The two halves of the 79-dash rule of the summaries.
const char kRule1[] = "--------------------------------";
const char kRule2[] = "-----------------------------------------------";

// Registry of report models. A handle is an index into errpp.list, and each entry is an
// ERROR_MODEL held until report_free.
MODEL_REGISTRY errpp{};

ERROR_MODEL *get_model(int model) {
  // Fatal for any handle out of range or already freed, so each public call below can use the
  // model it gets.
  if (model < 0 || model >= errpp.length || errpp.list[model] == nullptr)
    fatal_error("Invalid report model number %d", model);
  return reinterpret_cast<ERROR_MODEL *>(errpp.list[model]);
}

const char *text(const char *s) { return s ? s : ""; }

bool has_cost_column(const ERROR_MODEL *e) {
  // These two cost codes have no cost column in the summaries and no cost in the result lines.
  return e->cost_func != CENTERS_ONLY && e->cost_func != PERCENT_ERR_ONLY;
}

float avg_cost(const ERROR_MODEL *e) {
  return calc_avg_cost(e->cost_sum, e->trial_cnt, e->cost_func);
}

// 100 * errors / patterns, 0 for an empty pass.
float percent_of(int count, int trial_cnt) {
  // Example: 3 errors of 40 patterns give 7.5.
  if (trial_cnt < 1) return 0.0f;
  return 100.0f * static_cast<float>(count) / static_cast<float>(trial_cnt);
}

float percent_error(const ERROR_MODEL *e) { return percent_of(e->error_cnt, e->trial_cnt); }

// User plus system CPU time of the whole process so far.
float cpu_time() {
  // Seconds plus microseconds of user and system time, summed as float.
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  float user = static_cast<float>(static_cast<double>(usage.ru_utime.tv_sec) +
                                  static_cast<double>(usage.ru_utime.tv_usec) * 1e-6);
  float system = static_cast<float>(static_cast<double>(usage.ru_stime.tv_sec) +
                                    static_cast<double>(usage.ru_stime.tv_usec) * 1e-6);
  return user + system;
}

// The label of class i when the counted list has at least n non-zero
// entries, else NULL.
const char *label_of(char **labels, int n, int i) {
  // labels[0] holds the count as text and labels[i + 1] the label of class i. Example: "3" with n
  // = 3 uses labels[1..3], while "2" with n = 3, or "0", gives NULL for every class, so no labels
  // are printed.
  if (!labels || !labels[0]) return nullptr;
  long count = std::strtol(labels[0], nullptr, 10);
  if (count == 0 || count < n) return nullptr;
  return text(labels[i + 1]);
}

void write_int(FILE *fp, int value) { std::fprintf(fp, "%d ", value); }
void write_value(FILE *fp, float value) { std::fprintf(fp, "%9.4e ", static_cast<double>(value)); }

void write_values(FILE *fp, const float *values, int n) {
  for (int i = 0; i < n; i++) write_value(fp, values[i]);
}

// Writes the outputs of a classification or cluster line, normalising them
// in place first when sum_to_one is set. Log10 likelihoods are shifted by
// their log10 total and written as powers of 10 unless log_outputs asks for
// them as they are; other outputs are divided by their sum (left alone when
// it is 0 or not finite) and written as log10 values when log_outputs asks.
void write_transformed_outputs(const ERROR_MODEL *e, FILE *fp, float *outputs, bool log_likelihood) {
  // When sum_to_one is set, outputs is changed in place, so the caller sees the normalised values
  // afterwards.
  int n = e->n_outputs;
  if (log_likelihood) {
    if (e->sum_to_one) {
      // -FLT_MAX stands for the log of an empty sum, so the first logadd yields the first output.
      float total = -FLT_MAX;
      for (int j = 0; j < n; j++) total = logadd(total, outputs[j]);
      for (int j = 0; j < n; j++) outputs[j] -= total;
    }
    for (int j = 0; j < n; j++)
      write_value(fp, e->log_outputs ? outputs[j]
                                     : static_cast<float>(std::exp(outputs[j] * 2.302585092994046)));
    return;
  }
  if (e->sum_to_one) {
    float sum = 0.0f;
    for (int j = 0; j < n; j++) sum += outputs[j];
    // A zero or non-finite sum leaves the outputs as they are. A 0 output under log_outputs is
    // written as log10(0), minus infinity.
    if (sum != 0.0f && std::isfinite(sum))
      for (int j = 0; j < n; j++) outputs[j] /= sum;
  }
  for (int j = 0; j < n; j++)
    write_value(fp, e->log_outputs ? static_cast<float>(std::log10(static_cast<double>(outputs[j])))
                                   : outputs[j]);
}

void write_line_head(FILE *fp, int trial_num, int desired_class, int class_, float cost) {
  // Writes the trial number, the desired class, the computed class, 1 when the two differ, then
  // the cost.
  write_int(fp, trial_num);
  write_int(fp, desired_class);
  write_int(fp, class_);
  write_int(fp, desired_class != class_ ? 1 : 0);
  write_value(fp, cost);
}

// Counts one classified trial of cost: the totals, an error when class_
// is not desired_class and, with verbosity, the desired class's sums and
// (above 1) its confusion cell. A class of -1 (no decision) has no cell.
void count_class_trial(ERROR_MODEL *e, int desired_class, int class_, float cost) {
  // report_build allocates the per-class arrays only when verbosity is above 0 and the confusion
  // matrix only above 1. Each access here tests verbosity the same way.
  e->trial_cnt++;
  e->cost_sum += cost;
  if (class_ != desired_class) {
    e->error_cnt++;
    if (e->verbosity > 0) e->class_error_cnt[desired_class]++;
  }
  if (e->verbosity > 0) {
    e->class_trial_cnt[desired_class]++;
    e->class_cost_sum[desired_class] += cost;
    // A -1 class counts as an error and in its desired class's totals but lands in no cell, so a
    // confusion row can sum below its total.
    if (e->verbosity > 1 && class_ != -1) e->class_confusion_matrix[desired_class][class_]++;
  }
}

void set_one_hot(ERROR_MODEL *e, int desired_class) {
  // The caller range-checks desired_class. calc_cost_vector compares the outputs with this one-hot
  // vector.
  for (int j = 0; j < e->n_outputs; j++) e->desired_outputs[j] = 0.0f;
  e->desired_outputs[desired_class] = 1.0f;
}

void print_rule_lines(FILE *fp) {
  for (int k = 0; k < 2; k++) std::fprintf(fp, "%s%s\n", kRule1, kRule2);
}

void print_confusion_matrix(ERROR_MODEL *e, FILE *fp, const char *error_fname) {
  int n = e->n_outputs;
  int **confusion = e->class_confusion_matrix;
  // Row n is the column-totals row: report_overall zeroes it before this call, and the loop below
  // adds each cell into it.
  int *totals = confusion[n];
  std::fprintf(fp, "\n\n%s %s", "Classification Confusion Matrix -", error_fname);
  for (int k = 0; k < 2; k++) std::fprintf(fp, "\n%s%s", kRule1, kRule2);
  std::fprintf(fp, "\n\nDesired%41s", "Computed Class\n");
  std::fprintf(fp, " Class ");
  for (int j = 0; j < n; j++) std::fprintf(fp, "%5d ", j);
  std::fprintf(fp, "  Total\n ----- ");
  for (int j = 0; j < n; j++) std::fprintf(fp, "  ----");
  std::fprintf(fp, "  -----\n");
  for (int i = 0; i < n; i++) {
    std::fprintf(fp, "%4d  ", i);
    for (int j = 0; j < n; j++) {
      int count = confusion[i][j];
      // Zero cells print as six blanks, which keeps the columns aligned.
      if (count > 0)
        std::fprintf(fp, " %5d", count);
      else
        std::fprintf(fp, "      ");
      totals[j] += count;
    }
    // The row total is the class's trial count, not the sum of its cells.
    std::fprintf(fp, " %6d\n", e->class_trial_cnt[i]);
  }
  std::fprintf(fp, " ----- ");
  for (int j = 0; j < n; j++) std::fprintf(fp, "  ----");
  std::fprintf(fp, "  -----\n Total");
  for (int j = 0; j < n; j++) std::fprintf(fp, " %5d", totals[j]);
  std::fprintf(fp, " %6d\n\n", e->trial_cnt);
  print_rule_lines(fp);
  std::fprintf(fp, "\n\n\n");
}

// Percent and binomial standard deviation of errors out of n patterns:
// float quotients, times 100.0 in double, the root in double.
void error_rates(int errors, int n, float *percent, float *sdev) {
  // n must be above 0; the callers skip empty classes and empty passes. Example: 5 errors of 100
  // give e = 0.05 and percent 5.00. The variance 0.95 × 0.05 / 100 = 0.000475 has a root that,
  // times 100, is about 2.18, printed as (2.2).
  float e = static_cast<float>(errors) / static_cast<float>(n);
  *percent = static_cast<float>(100.0 * static_cast<double>(e));
  float variance = (1.0f - e) * e / static_cast<float>(n);
  *sdev = static_cast<float>(100.0 * std::sqrt(static_cast<double>(variance)));
}

void print_class_error_report(const ERROR_MODEL *e, FILE *fp, char **labels) {
  bool cost_column = has_cost_column(e);
  std::fprintf(fp, "%s %12s %10s %12s %6s ", "Class", "Patterns", "# Errors", "% Errors", "StdDev");
  if (cost_column) std::fprintf(fp, "%7s", cost_string(e->cost_func));
  std::fprintf(fp, "%s\n", "   Label");
  for (int i = 0; i < e->n_outputs; i++) {
    int n = e->class_trial_cnt[i];
    const char *label = label_of(labels, e->n_outputs, i);
    // An empty class prints only its count and its label, padded to the label column; its rates
    // would divide by zero.
    if (n <= 0) {
      std::fprintf(fp, "%3d %12d ", i, n);
      if (label) std::fprintf(fp, cost_column ? "%49s" : "%40s", label);
      std::fprintf(fp, "\n");
      continue;
    }
    float percent, sdev;
    error_rates(e->class_error_cnt[i], n, &percent, &sdev);
    std::fprintf(fp, "%3d %12d %10d %12.2f   (%4.1f) ", i, n, e->class_error_cnt[i],
                 static_cast<double>(percent), static_cast<double>(sdev));
    if (cost_column)
      std::fprintf(fp, "%9.3f",
                   static_cast<double>(calc_avg_cost(e->class_cost_sum[i], n, e->cost_func)));
    if (label) std::fprintf(fp, "  %s", label);
    std::fprintf(fp, "\n");
  }
}

void print_map_error_report(const ERROR_MODEL *e, FILE *fp, char **labels) {
  // Map data have no errors, only each output's average cost.
  std::fprintf(fp, "Output%8s   Label\n", cost_string(e->cost_func));
  for (int i = 0; i < e->n_outputs; i++) {
    int n = e->class_trial_cnt[i];
    const char *label = label_of(labels, e->n_outputs, i);
    if (n <= 0) {
      std::fprintf(fp, "%3d", i);
      if (label) std::fprintf(fp, " %20s", label);
    } else {
      std::fprintf(fp, "%3d %9.3f", i,
                   static_cast<double>(calc_avg_cost(e->class_cost_sum[i], n, e->cost_func)));
      if (label) std::fprintf(fp, " %s", label);
    }
    std::fprintf(fp, "\n");
  }
}

void print_map_overall(const ERROR_MODEL *e, FILE *fp) {
  std::fprintf(fp, "\nOverall %8d patterns, %7.3f cost\n\n", e->trial_cnt,
               static_cast<double>(avg_cost(e)));
}

void print_overall(const ERROR_MODEL *e, FILE *fp) {
  bool cost_column = has_cost_column(e);
  // Column heads are printed only at verbosity 0, because above it the class table printed just
  // before already carries them.
  if (e->verbosity == 0) {
    std::fprintf(fp, "\n%18s %12s %10s %9s ", "Patterns", "# Errors", "% Errors", "StdDev");
    if (cost_column) std::fprintf(fp, "%7s\n", cost_string(e->cost_func));
    std::fprintf(fp, "\n");
  }
  std::fprintf(fp, "%18s %12s %10s %6s", "--------", "--------", "-------", "------");
  if (cost_column) std::fprintf(fp, "%7s\n", "-------");
  std::fprintf(fp, "\n");
  float percent, sdev;
  error_rates(e->error_cnt, e->trial_cnt, &percent, &sdev);
  std::fprintf(fp, "Overall %8d %10d %12.2f   (%4.1f)", e->trial_cnt, e->error_cnt,
               static_cast<double>(percent), static_cast<double>(sdev));
  if (cost_column) std::fprintf(fp, "%9.3f", static_cast<double>(avg_cost(e)));
  std::fprintf(fp, "\n\n");
}

// The cost columns of an epoch header, by cost code (data_header: the form
// that ends without a blank).
void print_epoch_columns(const ERROR_MODEL *e, FILE *fp, bool data_header) {
  // data_header picks the form report_data_epoch_header uses, where the pattern count follows
  // without a trailing blank. Under ARTMAP_ERR the second column is 7 wide in that form, and 6
  // wide plus a trailing blank in the other.
  const char *name = cost_string(e->cost_func);
  const char *sep = data_header ? "" : " ";
  switch (e->cost_func) {
    case PERCENT_ERR_ONLY:
      std::fprintf(fp, "\n EPOCH %7s%s", "%error", sep);
      break;
    case AVE_SQ_ERR:
    case CLUS_LOG_LIKE:
      std::fprintf(fp, "\n EPOCH %7s ncenters%s", name, sep);
      break;
    case ARTMAP_ERR:
      if (data_header)
        std::fprintf(fp, "\n EPOCH%7s%7s%9s%9s", "%serr", "%err", "num_f2a", "num_f2b");
      else
        std::fprintf(fp, "\n EPOCH%7s%6s%9s%9s ", "%serr", "%err", "num_f2a", "num_f2b");
      break;
    default:
      std::fprintf(fp, "\n EPOCH %7s %10s", "%error", name);
      break;
  }
}

void print_cost_and_error(const ERROR_MODEL *e, FILE *fp) {
  // Ends the line and flushes, so each result line reaches the file as soon as it is printed.
  if (has_cost_column(e))
    std::fprintf(fp, "  %s: %.3g", cost_string(e->cost_func), static_cast<double>(avg_cost(e)));
  std::fprintf(fp, "  Err: %.2f%%", static_cast<double>(percent_error(e)));
  std::fprintf(fp, "\n");
  std::fflush(fp);
}

}  // namespace

int report_build(int verbosity_p, int verror_p, int n_outputs_p) {
  // Checked first: the matrix of a larger count costs gigabytes, and its row
  // count n_outputs + 1 stays far from the int limit.
  if (verbosity_p > 1 && n_outputs_p > REPORT_MAX_MATRIX_CLASSES)
    fatal_error("report_build: %d classes are too many for the confusion matrix: at most %d "
                "with -verbose above 1",
                n_outputs_p, REPORT_MAX_MATRIX_CLASSES);
  // model_get_number gives a handle whose list entry holds a block of ERROR_MODEL size. Every
  // field is set below, and report_free returns the block with nn_free.
  int handle = model_get_number(&errpp, static_cast<int>(sizeof(ERROR_MODEL)));
  ERROR_MODEL *e = reinterpret_cast<ERROR_MODEL *>(errpp.list[handle]);
  e->error_cnt = 0;
  e->class_error_cnt = nullptr;
  e->class_confusion_matrix = nullptr;
  e->trial_cnt = 0;
  e->class_trial_cnt = nullptr;
  // SQ_ERR and class data hold only until report_init sets each pass's own values.
  e->cost_func = SQ_ERR;
  e->cost_sum = 0.0f;
  e->class_cost = allocate_vector(n_outputs_p);
  e->class_cost_sum = nullptr;
  e->desired_outputs = allocate_vector(n_outputs_p);
  e->db_type = kClassData;
  e->verbosity = verbosity_p;
  e->verror = verror_p;
  e->n_inputs = 0;
  e->n_outputs = n_outputs_p;
  e->log_outputs = 0;
  e->sum_to_one = 0;
  e->roc_lower = 0.0f;
  e->roc_upper = 1.0f;
  e->roc_model = -1;
  e->roc_target = 0;
  // Per-class counters need a verbosity above 0 and at least one output; every later per-class
  // access tests verbosity the same way.
  if (verbosity_p > 0 && n_outputs_p > 0) {
    e->class_error_cnt = allocate_ivector(n_outputs_p);
    e->class_trial_cnt = allocate_ivector(n_outputs_p);
    e->class_cost_sum = allocate_vector(n_outputs_p);
  }
  // Holds n_outputs + 1 rows; the last keeps the column totals for print_confusion_matrix.
  if (verbosity_p > 1) e->class_confusion_matrix = allocate_imatrix(n_outputs_p + 1, n_outputs_p);
  return handle;
}

void report_free(int model) {
  ERROR_MODEL *e = get_model(model);
  deallocate_vector(e->class_cost);
  deallocate_vector(e->desired_outputs);
  if (e->class_error_cnt) deallocate_ivector(e->class_error_cnt);
  if (e->class_trial_cnt) deallocate_ivector(e->class_trial_cnt);
  if (e->class_cost_sum) deallocate_vector(e->class_cost_sum);
  deallocate_imatrix(e->class_confusion_matrix);
  if (e->roc_model >= 0) roc_free(e->roc_model);
  nn_free(e, "for report model");
  model_free_number(&errpp, model);
}

void report_init(int model, int db_type_p, int n_inputs_p, int cost_func, int log_outputs,
                 int sum_to_one) {
  ERROR_MODEL *e = get_model(model);
  int n = e->n_outputs;
  // Resets every counter for a new pass but keeps every array, so one model serves many passes
  // with different databases and costs.
  e->error_cnt = 0;
  e->trial_cnt = 0;
  e->cost_sum = 0.0f;
  for (int i = 0; i < n; i++) {
    if (e->class_error_cnt) e->class_error_cnt[i] = 0;
    if (e->class_trial_cnt) e->class_trial_cnt[i] = 0;
    if (e->class_cost_sum) e->class_cost_sum[i] = 0.0f;
  }
  if (e->class_confusion_matrix)
    for (int i = 0; i <= n; i++)
      for (int j = 0; j < n; j++) e->class_confusion_matrix[i][j] = 0;
  e->db_type = db_type_p;
  e->n_inputs = n_inputs_p;
  e->cost_func = cost_func;
  e->log_outputs = log_outputs;
  e->sum_to_one = sum_to_one;
  // The ROC model is built on the first ROC pass and only reset on later ones; report_free
  // releases it.
  if (cost_func == ROC_COST) {
    if (e->roc_model < 0)
      e->roc_model = roc_build(n, 0);
    else
      roc_init(e->roc_model);
    roc_cost_init(n, 10);
  }
}

void report_roc_init(int model, int roc_target, float roc_lower, float roc_upper) {
  ERROR_MODEL *e = get_model(model);
  // Ignored unless report_init has put the model under ROC_COST, so report_init must come first.
  if (e->cost_func != ROC_COST) return;
  e->roc_target = roc_target;
  e->roc_lower = roc_lower;
  e->roc_upper = roc_upper;
}

void report_class_trial(int model, FILE *error_file, const float *inputs, float *outputs,
                        int desired_class, int class_, int trial_num) {
  ERROR_MODEL *e = get_model(model);
  int n = e->n_outputs;
  // desired_class must be a real class. class_ may be -1, meaning no decision, but anything below
  // that is fatal here.
  if (desired_class < 0 || desired_class >= n)
    fatal_error("report_class_trial: desired class(%d) is out of range (0 - %d)", desired_class,
                n - 1);
  if (class_ < -1)
    fatal_error("report_class_trial: class from classifier(%d) is out of range (0 - %d)", class_,
                n - 1);
  set_one_hot(e, desired_class);
  // The ROC statistics take every trial's outputs before the cost is computed. roc_cost_train runs
  // only when its output count matches this model's.
  if (e->cost_func == ROC_COST) {
    roc_batch_train(e->roc_model, desired_class, outputs);
    if (roc_cost_get_noutputs() == n) roc_cost_train(outputs, e->desired_outputs);
  }
  // The cost is taken before write_transformed_outputs may normalise outputs in place.
  float cost = calc_cost_vector(outputs, e->desired_outputs, e->class_cost, n, e->cost_func);
  if (e->verror > 0) {
    write_line_head(error_file, trial_num, desired_class, class_, cost);
    if (e->verror > 1) write_transformed_outputs(e, error_file, outputs, e->cost_func == AVG_LOG_LIKE);
    if (e->verror > 2) write_values(error_file, inputs, e->n_inputs);
    std::fprintf(error_file, "\n");
  }
  // Checked only after the error line is written, so the offending trial's line is already in the
  // error file when the run stops.
  if (class_ >= n)
    fatal_error("report_class_trial: class from classifier(%d) is out of range (0 - %d)", class_,
                n - 1);
  count_class_trial(e, desired_class, class_, cost);
}

void report_cluster_trial(int model, FILE *error_file, const float *inputs, float *outputs,
                          int class_, int trial_num) {
  ERROR_MODEL *e = get_model(model);
  if (class_ < 0 || class_ >= e->n_outputs)
    fatal_error("report_cluster_trial: cluster from classifier(%d) is out of range (0 - %d)",
                class_, e->n_outputs - 1);
  // A cluster trial's cost is the chosen cluster's output. The desired and computed classes are
  // both class_, so no error is ever counted and only the confusion matrix's diagonal fills.
  float cost = outputs[class_];
  if (e->verror > 0) {
    write_line_head(error_file, trial_num, class_, class_, cost);
    if (e->verror > 1)
      write_transformed_outputs(e, error_file, outputs,
                                e->cost_func == AVG_LOG_LIKE || e->cost_func == CLUS_LOG_LIKE);
    if (e->verror > 2) write_values(error_file, inputs, e->n_inputs);
    std::fprintf(error_file, "\n");
  }
  e->trial_cnt++;
  e->cost_sum += cost;
  if (e->verbosity > 0) {
    e->class_trial_cnt[class_]++;
    e->class_cost_sum[class_] += cost;
    if (e->verbosity > 1) e->class_confusion_matrix[class_][class_]++;
  }
}

void report_map_trial(int model, FILE *error_file, const float *inputs, const float *outputs,
                      const float *desired_outputs, int trial_num) {
  ERROR_MODEL *e = get_model(model);
  int n = e->n_outputs;
  // The per-output sums below add up class_cost as calc_cost_vector left it for this trial.
  float cost = calc_cost_vector(outputs, desired_outputs, e->class_cost, n, e->cost_func);
  if (e->verror > 0) {
    write_int(error_file, trial_num);
    write_value(error_file, cost);
    if (e->verror > 1) {
      write_values(error_file, desired_outputs, n);
      write_values(error_file, outputs, n);
    }
    if (e->verror > 2) write_values(error_file, inputs, e->n_inputs);
    std::fprintf(error_file, "\n");
  }
  e->trial_cnt++;
  e->cost_sum += cost;
  // For map data, class_trial_cnt counts patterns per output, so every output's count rises with
  // each trial.
  if (e->verbosity > 0)
    for (int i = 0; i < n; i++) {
      e->class_trial_cnt[i]++;
      e->class_cost_sum[i] += e->class_cost[i];
    }
}

void report_seq_trial(int model, FILE *error_file, int trial_num, const float *outputs,
                      int desired_class, int class_) {
  ERROR_MODEL *e = get_model(model);
  int n = e->n_outputs;
  if (desired_class < 0 || desired_class >= n)
    fatal_error("report_seq_trial: desired class(%d) is out of range (0 - %d)", desired_class,
                n - 1);
  // Unlike report_class_trial, a sequence decision must name a real class; -1 is fatal.
  if (class_ < 0 || class_ >= n)
    fatal_error("report_seq_trial: class(%d) is out of range (0 - %d)", class_, n - 1);
  set_one_hot(e, desired_class);
  float cost = calc_cost_vector(outputs, e->desired_outputs, e->class_cost, n, e->cost_func);
  if (e->verror > 0) {
    write_line_head(error_file, trial_num, desired_class, class_, cost);
    if (e->verror > 1) write_values(error_file, outputs, n);
    std::fprintf(error_file, "\n");
  }
  count_class_trial(e, desired_class, class_, cost);
}

void report_overall(int model, FILE *log_file, const char *error_fname, char **labels) {
  ERROR_MODEL *e = get_model(model);
  // An empty pass prints nothing, which also keeps error_rates from dividing by 0.
  if (e->trial_cnt <= 0) return;
  // The total row is summed anew by each summary.
  if (e->class_confusion_matrix)
    for (int j = 0; j < e->n_outputs; j++) e->class_confusion_matrix[e->n_outputs][j] = 0;
  const char *fname = text(error_fname);
  // Prints in order: the confusion matrix (verbosity 2 and up, never for map data), the per-class
  // report (1 and up), then the overall line (0 and up). A negative verbosity prints nothing.
  if (e->verbosity >= 2 && e->db_type != kMapData) print_confusion_matrix(e, log_file, fname);
  if (e->verbosity >= 1) {
    std::fprintf(log_file, "\n%s %s\n", "Error Report -", fname);
    print_rule_lines(log_file);
    if (e->db_type == kMapData)
      print_map_error_report(e, log_file, labels);
    else
      print_class_error_report(e, log_file, labels);
  }
  if (e->verbosity >= 0) {
    if (e->db_type == kMapData)
      print_map_overall(e, log_file);
    else
      print_overall(e, log_file);
  }
}

void report_cluster_overall(int model, FILE *log_file, const char *error_fname, char ** /*labels*/) {
  ERROR_MODEL *e = get_model(model);
  if (e->trial_cnt <= 0) return;
  // Cluster summaries have no error columns, only patterns and average cost per cluster, then the
  // overall line.
  bool cost_column = has_cost_column(e);
  const char *name = cost_string(e->cost_func);
  if (e->verbosity >= 1) {
    std::fprintf(log_file, "\n%s %s\n", "Error Report -", text(error_fname));
    print_rule_lines(log_file);
    std::fprintf(log_file, "%s %12s ", "Cluster", "Patterns");
    if (cost_column)
      std::fprintf(log_file, "%7s\n", name);
    else
      std::fprintf(log_file, "\n");
    for (int i = 0; i < e->n_outputs; i++) {
      int n = e->class_trial_cnt[i];
      std::fprintf(log_file, "%3d %12d ", i, n);
      if (n > 0 && cost_column)
        std::fprintf(log_file, "%9.3f",
                     static_cast<double>(calc_avg_cost(e->class_cost_sum[i], n, e->cost_func)));
      std::fprintf(log_file, "\n");
    }
  }
  if (e->verbosity < 0) return;
  if (e->db_type == kMapData) {
    print_map_overall(e, log_file);
    return;
  }
  // As in print_overall, the column heads appear only at verbosity 0.
  if (e->verbosity == 0) {
    std::fprintf(log_file, "\n%18s ", "Patterns");
    if (cost_column) std::fprintf(log_file, "%7s\n", name);
    std::fprintf(log_file, "\n");
  }
  std::fprintf(log_file, "%18s ", "--------");
  if (cost_column) std::fprintf(log_file, "%7s\n", "-------");
  std::fprintf(log_file, "\n");
  std::fprintf(log_file, "Overall %8d", e->trial_cnt);
  if (cost_column) std::fprintf(log_file, "%9.3f", static_cast<double>(avg_cost(e)));
  std::fprintf(log_file, "\n\n");
}

void report_epoch_header(int model, FILE *report_file, int n_trials) {
  ERROR_MODEL *e = get_model(model);
  // Closes the ROC cost's epoch even when a verbosity below 3 prints no header.
  if (e->cost_func == ROC_COST) roc_cost_finish_epoch();
  if (e->verbosity < 3) return;
  if (e->db_type == kMapData)
    std::fprintf(report_file, "\n EPOCH %7s ", cost_string(e->cost_func));
  else
    print_epoch_columns(e, report_file, false);
  std::fprintf(report_file, "(%d patterns/epoch)\n", n_trials);
  std::fflush(report_file);
}

void report_data_epoch_header(int model, FILE *report_file, int data_model) {
  ERROR_MODEL *e = get_model(model);
  // Each epoch header closes the ROC-area cost's epoch, whichever form it has.
  if (e->cost_func == ROC_COST) roc_cost_finish_epoch();
  if (e->verbosity < 3) return;
  if (e->db_type == kMapData) {
    std::fprintf(report_file, "\n EPOCH %7s (%d patterns/epoch)\n", cost_string(e->cost_func),
                 map_data_get_npatterns(data_model));
  } else {
    print_epoch_columns(e, report_file, true);
    // Pattern counts come from the database module of the kind report_init set; a kind other than
    // class, map or sequence data prints 0.
    if (e->db_type == kSeqData)
      std::fprintf(report_file, " (%d sequences, %d frames/epoch)\n",
                   seq_data_get_nfiles(data_model), seq_data_get_nframes(data_model));
    else
      std::fprintf(report_file, " (%d patterns/epoch)\n",
                   e->db_type == kClassData ? class_data_get_npatterns(data_model) : 0);
  }
  std::fflush(report_file);
}

void report_epoch(int model, FILE *report_file, int epoch) {
  ERROR_MODEL *e = get_model(model);
  if (e->verbosity < 3) return;
  // Map data print only the average cost. Other kinds print percent error, then the cost unless
  // the code is PERCENT_ERR_ONLY.
  if (e->db_type == kMapData) {
    std::fprintf(report_file, "%4d%10.4g\n", epoch, static_cast<double>(avg_cost(e)));
  } else {
    std::fprintf(report_file, "%4d%10.1f", epoch, static_cast<double>(percent_error(e)));
    if (e->cost_func == PERCENT_ERR_ONLY)
      std::fprintf(report_file, "\n");
    else
      std::fprintf(report_file, "%10.4g\n", static_cast<double>(avg_cost(e)));
  }
  std::fflush(report_file);
}

void report_centers_epoch(int model, FILE *report_file, int epoch, int centers) {
  ERROR_MODEL *e = get_model(model);
  // Printed from verbosity 2, one level below the threshold of the plain epoch lines.
  if (e->verbosity < 2) return;
  if (e->db_type == kMapData)
    std::fprintf(report_file, "%4d%10d\n", epoch, centers);
  else
    std::fprintf(report_file, "%4d%10.1f%10d\n", epoch, static_cast<double>(percent_error(e)),
                 centers);
  std::fflush(report_file);
}

void report_artmap_epoch(int model, FILE *report_file, int epoch, int err_cnt, int num_a,
                         int num_b) {
  ERROR_MODEL *e = get_model(model);
  if (e->verbosity < 2) return;
  std::fprintf(report_file, "%4d%7.0f", epoch, static_cast<double>(percent_error(e)));
  // The second column is err_cnt as a percent of this pass's trials, rounded to whole numbers by
  // %7.0f.
  std::fprintf(report_file, "%7.0f", static_cast<double>(percent_of(err_cnt, e->trial_cnt)));
  std::fprintf(report_file, "%9d%9d\n", num_a, num_b);
  std::fflush(report_file);
}

void report_cluster_epoch(int model, FILE *report_file, int epoch, int centers, float cost) {
  ERROR_MODEL *e = get_model(model);
  if (e->verbosity < 2) return;
  // The cost is the caller's, not one this model accumulated.
  std::fprintf(report_file, "%4d %10.3f %10d\n", epoch, static_cast<double>(cost), centers);
  std::fflush(report_file);
}

void report_test_result(int model, FILE *report_file, const char *dataname) {
  ERROR_MODEL *e = get_model(model);
  if (e->verbosity < 0) return;
  // cpu_time is the whole process's time so far, not this test's alone.
  std::fprintf(report_file, " TEST:%s    Time: %.2f secs", text(dataname),
               static_cast<double>(cpu_time()));
  print_cost_and_error(e, report_file);
}

void report_cv_result(int model, FILE *report_file, const char *dataname, int nfolds) {
  ERROR_MODEL *e = get_model(model);
  if (e->verbosity < 0) return;
  std::fprintf(report_file, " CV%2d:%s    Time: %.2f secs", nfolds, text(dataname),
               static_cast<double>(cpu_time()));
  print_cost_and_error(e, report_file);
}

void report_last_epoch(int model, FILE *report_file, int epoch) {
  ERROR_MODEL *e = get_model(model);
  if (e->verbosity < 0) return;
  std::fprintf(report_file, " LAST TRAIN EPOCH:");
  if (e->db_type == kMapData) {
    // Map data print the cost with %.2g and no error rate; other kinds go through
    // print_cost_and_error.
    std::fprintf(report_file, " %d Time: %.2f secs  %s: %.2g\n", epoch,
                 static_cast<double>(cpu_time()), cost_string(e->cost_func),
                 static_cast<double>(avg_cost(e)));
    std::fflush(report_file);
    return;
  }
  std::fprintf(report_file, " %d Time: %.2f secs", epoch, static_cast<double>(cpu_time()));
  print_cost_and_error(e, report_file);
}

// An empty pass gives 0 under cost 11 as well: its ROC table would be the
// bare diagonal from (0 %, 0 %) to (100 %, 100 %), a figure of merit of 50
// that no pattern backs.
float report_get_avg_cost(int model) {
  ERROR_MODEL *e = get_model(model);
  if (e->trial_cnt < 1) return 0.0f;
  // Under ROC_COST the cost is the ROC figure of merit of roc_target between roc_lower and
  // roc_upper, as report_roc_init set them.
  if (e->cost_func == ROC_COST)
    return roc_get_percent_fom(e->roc_model, e->roc_target, 0.0f, e->roc_lower, e->roc_upper);
  return avg_cost(e);
}

float report_get_percent_error(int model) {
  ERROR_MODEL *e = get_model(model);
  if (e->trial_cnt < 1) return 0.0f;
  // Example: a figure of merit of 85 percent reports 15 percent error.
  if (e->cost_func == ROC_COST)
    return 100.0f - roc_get_percent_fom(e->roc_model, e->roc_target, 0.0f, e->roc_lower,
                                        e->roc_upper);
  return percent_error(e);
}
