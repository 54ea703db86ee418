// The result-report model: scores each pattern, writes the error (results)
// file, counts errors and the confusion matrix, and prints confusion
// matrices, error reports, epoch lines and TEST and CV lines.
#ifndef TESSALY_REPORT_H
#define TESSALY_REPORT_H

#include <cstdio>

// One report model, reached by handle. The vectors have n_outputs elements.
struct ERROR_MODEL {
  int error_cnt;                  // patterns whose class differs from the desired one
  int *class_error_cnt;           // [n_outputs] errors per desired class (verbosity > 0)
  int **class_confusion_matrix;   // [n_outputs + 1][n_outputs] desired row, computed column;
                                  // the last row takes column totals (verbosity > 1)
  int trial_cnt;                  // patterns scored
  int *class_trial_cnt;           // [n_outputs] patterns per desired class or cluster (verbosity > 0)
  int cost_func;                  // cost-function code
  float cost_sum;                 // sum of pattern costs
  float *class_cost;              // [n_outputs] cost vector of the last pattern
  float *class_cost_sum;          // [n_outputs] cost sums per class, cluster or output (verbosity > 0)
  float *desired_outputs;         // [n_outputs] one-hot target of the last classified pattern
  int db_type;                    // database kind: 0 class, 1 map, 2 sequence data
  int verbosity;                  // print level (negative: nothing)
  int verror;                     // error-file detail level 0..3
  int n_inputs;                   // inputs written at level 3
  int n_outputs;                  // classes, clusters or outputs
  int log_outputs;                // write outputs as log10 values
  int sum_to_one;                 // normalise outputs to sum 1 before writing
  float roc_lower;                // false-alarm range of the ROC figure of merit (cost 11),
  float roc_upper;                //   fractions 0..1
  int roc_model;                  // ROC table model, -1 when none was built
  int roc_target;                 // target class of the ROC figure of merit
};

// Most classes of a report with verbosity above 1: its confusion matrix is
// (n_outputs + 1) x n_outputs counts, kept and printed whole.
constexpr int REPORT_MAX_MATRIX_CLASSES = 4096;

// A new report model for n_outputs classes; every field is set (target 0,
// range 0..1, no ROC model), counters become valid at report_init. Fatal
// when it cannot be allocated, and with verbosity above 1 when n_outputs
// exceeds REPORT_MAX_MATRIX_CLASSES.
int report_build(int verbosity_p, int verror_p, int n_outputs_p);

// Frees the model with its ROC model; the handle becomes free. An invalid
// handle is fatal ("Invalid report model number %d"), as in every call below.
void report_free(int model);

// Starts a pass: zeroes the counters and stores the settings; with cost 11
// (re)starts the ROC model and re-creates the ROC-area cost with 10 bins.
void report_init(int model, int db_type_p, int n_inputs_p, int cost_func, int log_outputs,
                 int sum_to_one);

// Sets the ROC target and false-alarm range; ignored unless the cost is 11.
void report_roc_init(int model, int roc_target, float roc_lower, float roc_upper);

// Scores one classified pattern: cost against the one-hot desired vector,
// the error-file line when verror > 0 (outputs possibly normalised in place,
// see sum_to_one), counts. Fatal for desired_class outside 0..n_outputs-1 or
// class below -1 before anything is touched, and for class >= n_outputs
// after the line was written and the error counted.
void report_class_trial(int model, FILE *error_file, const float *inputs, float *outputs,
                        int desired_class, int class_, int trial_num);

// Scores one clustered pattern (cost = outputs[class_]); fatal for class_
// outside 0..n_outputs-1 before anything is touched.
void report_cluster_trial(int model, FILE *error_file, const float *inputs, float *outputs,
                          int class_, int trial_num);

// Scores one mapping pattern against desired_outputs [n_outputs].
void report_map_trial(int model, FILE *error_file, const float *inputs, const float *outputs,
                      const float *desired_outputs, int trial_num);

// Scores one sequence; fatal for either class outside 0..n_outputs-1.
void report_seq_trial(int model, FILE *error_file, int trial_num, const float *outputs,
                      int desired_class, int class_);

// End-of-pass summary on log_file: confusion matrix, error report, overall
// line as the verbosity asks; nothing when no pattern was scored. labels is a
// counted string list (or NULL), used when its count is at least n_outputs.
void report_overall(int model, FILE *log_file, const char *error_fname, char **labels);

// End-of-pass cluster summary; labels are not used.
void report_cluster_overall(int model, FILE *log_file, const char *error_fname, char **labels);

// Epoch table header for n_trials patterns per epoch (closes the ROC-area
// cost's epoch under cost 11 first).
void report_epoch_header(int model, FILE *report_file, int n_trials);

// As report_epoch_header with the count asked from database data_model.
void report_data_epoch_header(int model, FILE *report_file, int data_model);

// Epoch lines.
void report_epoch(int model, FILE *report_file, int epoch);
void report_centers_epoch(int model, FILE *report_file, int epoch, int centers);
void report_artmap_epoch(int model, FILE *report_file, int epoch, int err_cnt, int num_a,
                         int num_b);
void report_cluster_epoch(int model, FILE *report_file, int epoch, int centers, float cost);

// The TEST, CV and LAST TRAIN EPOCH lines, with the process's CPU time.
void report_test_result(int model, FILE *report_file, const char *dataname);
void report_cv_result(int model, FILE *report_file, const char *dataname, int nfolds);
void report_last_epoch(int model, FILE *report_file, int epoch);

// The average cost, or under cost 11 the ROC figure of merit over the stored
// range; 0 when nothing was scored.
float report_get_avg_cost(int model);

// The percent error, or under cost 11 100 minus the ROC figure of merit; 0
// when nothing was scored (under every cost).
float report_get_percent_error(int model);

#endif
