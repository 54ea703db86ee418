// The ROC-area training cost: per output, binned histograms of hits and false
// alarms give the Wilcoxon-Mann-Whitney area and smoothed slopes at the end
// of each epoch; one state per process.
#ifndef TESSALY_ROC_COST_H
#define TESSALY_ROC_COST_H

#include <cstdio>

// Drops any existing state and creates a new one for noutputs outputs with
// nbins bins each; before the second epoch close the cost is the squared
// error. Fatal when it cannot be allocated.
void roc_cost_init(int noutputs, int nbins);

// Adds a pattern (outputs and one-hot desired_outputs, noutputs each) to the
// accumulating epoch and returns its cost as roc_calc_cost. Does nothing and
// returns 0 when no state exists.
float roc_cost_train(const float *outputs, const float *desired_outputs);

// The pattern cost: before the first closed epoch the mean squared error,
// afterwards the mean over the outputs of area plus the change the pattern
// would bring. 0 when no state exists.
float roc_calc_cost(const float *outputs, const float *desired_outputs);

// As roc_calc_cost, also writing each output's share into cost_vector
// [noutputs].
float roc_calc_cost_vector(const float *outputs, const float *desired_outputs, float *cost_vector);

// Writes the derivative [noutputs]: o - d before the first closed epoch,
// afterwards the smoothed slope of the output's own kind (hit or false alarm)
// at the pattern's bin. Returns 0. Writes nothing when no state exists.
int roc_calc_deriv(const float *outputs, const float *desired_outputs, float *derivative);

// Closes the accumulating epoch (the first call only starts one): areas and
// slopes of the closed set, then a cleared set for the next epoch. Nothing
// without a state.
void roc_cost_finish_epoch(void);

// The area under output target's ROC curve in the closed set; 0 when target
// is outside 0..noutputs-1, no epoch was closed, or no state exists.
float roc_cost_get_area(int target);

// The output count of the current state, 0 when none exists.
int roc_cost_get_noutputs(void);

// Print per bin the false-alarm and detection percentages ("%f %f \n"), or
// per bin "%d %f %f\n" with the bin and its false and true slope, of output
// target in the closed set; nothing when target is outside or no epoch was
// closed.
void roc_print_values(int target, FILE *fp);
void roc_print_slopes(int target, FILE *fp);

// Frees the state; the cost then needs a new roc_cost_init.
void roc_cost_free(void);

#endif
