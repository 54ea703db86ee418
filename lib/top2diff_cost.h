// The top-two-difference cost: a smooth step of the correct output minus the
// best other output, with its steepness kept as process-wide state.
#ifndef TESSALY_TOP2DIFF_COST_H
#define TESSALY_TOP2DIFF_COST_H

// Sets the steepness of the smooth step (clamped into 0..1; 0 is the
// flattest). Calling it again with the last steepness changes nothing; until
// a steepness other than 0.5 is set, the stored values for 0.5 apply.
// Cannot fail.
void top2diff_init(float steepness);

// The cost of out_vector [noutputs] with correct class correct_class: about 1
// when the correct output trails far behind the best other one, 0 when it
// leads by 1 or more (above 1 only when it trails by more than 1).
float top2diff_cost(const float *out_vector, int correct_class, int noutputs);

// Writes the derivative of top2diff_cost into d_vector [noutputs]: g at the
// correct class, -g at its closest rival, 0 elsewhere.
void d_top2diff_cost(const float *out_vector, int correct_class, int noutputs, float *d_vector);

#endif
