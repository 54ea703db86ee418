// ROC models: the output vectors and true classes of scored patterns, turned
// for one target class at a time into a receiver-operating-characteristic
// table with its figure of merit, area, equal-error rate and printed forms.
#ifndef TESSALY_ROC_PACK_H
#define TESSALY_ROC_PACK_H

#include <cstdio>

// One ROC model, reached by handle.
struct roc {
  int nallocpatterns;   // rows allocated
  int npatterns;        // rows stored
  int npatterns_left;   // rows not rejected in the last computation
  int nclasses;         // classes (outputs per pattern)
  float **output_val;   // [nallocpatterns][nclasses + 1]: normalised outputs, then the class
  int class_;           // target class of the last computation, -1 for none
  float reject;         // rejection fraction of the last computation
  int *reject_flag;     // [nallocpatterns] 1 for a row rejected in the last computation
  int table_length;     // rows of the table
  int *ninclass;        // [nclasses] unrejected patterns per true class
  int *class_index;     // [nallocpatterns] index of each row's largest output
  int *npat;            // [nallocpatterns + 2] per table row: patterns at or above the threshold
  int *ndr;             // [nallocpatterns + 2] target patterns among them (detections)
  int *nfa;             // [nallocpatterns + 2] other patterns among them (false alarms)
  float *threshold;     // [nallocpatterns + 2] per table row: threshold
  float *false_alarm;   // [nallocpatterns + 2] false-alarm percentage
  float *detect_rate;   // [nallocpatterns + 2] detection percentage
};

// A new model for nclasses classes with room for npatterns rows (0 allowed:
// the store grows by 1024 rows when full). Fatal when it cannot be allocated.
int roc_build(int nclasses, int npatterns);

// Forgets the stored patterns and the last computation. An invalid handle
// warns "Invalid roc model number %d".
void roc_init(int model_number);

// Frees the model; its handle becomes free. An invalid handle warns.
void roc_free(int model_number);

// Stores the record's address through model_pointer, or NULL with the
// warning "Invalid model number %d". The module owns the record.
void roc_param(int model_number, roc **model_pointer);

// Store one pattern of class class_: the outputs [nclasses] divided by their
// sum (batch) or, for log10 outputs, minus the log10 of their total (log). A
// row holding a NaN is not kept; a class outside 0..nclasses-1 warns and is
// not kept either. Storing invalidates the last computation.
void roc_batch_train(int model_number, int class_, const float *output_vector);
void roc_log_train(int model_number, int class_, const float *output_vector);

// Builds the table of target_class after rejecting the fraction reject of
// the least confident patterns. A target outside 0..nclasses-1 or a
// rejection outside 0..1 warns and changes nothing.
void roc_batch_compute(int model_number, int target_class, float reject);

// The mean detection percentage over the false-alarm range
// [false_alarm_min, false_alarm_max] (fractions 0..1); with equal limits the
// detection at that false alarm. 0 after a warning (invalid model, limits,
// target or rejection). The table is recomputed when needed.
float roc_get_percent_fom(int model_number, int target_class, float reject, float false_alarm_min,
                          float false_alarm_max);

// The area under the curve (0..1): the figure of merit over [0, 1] / 100.
float roc_get_area(int model_number, int target_class, float reject);

// Prints "EER = %f threshold = %g\n" on fp, or warns "Prob(miss) was never
// equal to Prob(false alarm)" when there is no crossing (or no target or no
// other pattern).
void roc_get_eer(FILE *fp, int model_number, int target_class, float reject);

// Prints the table (head and rows at verbosity > 1, rows from threshold 1
// down to threshold 0) and always the " TARGET %d ROC AREA = %f" line.
// Nothing after a warning for invalid arguments.
void roc_print_table(FILE *fp, int model_number, int target_class, float reject, int verbosity);

// As roc_print_table, with rows sampled at false-alarm percentages
// table_begin, table_begin + table_step, .. up to table_end (interpolated
// between table rows; at row 0's false alarm, row 0 itself). A step of 0 or
// less warns and prints no rows.
void roc_print_sampled_table(FILE *fp, int model_number, int target_class, float reject,
                             int verbosity, float table_begin, float table_end, float table_step);

#endif
