/* flat.param */
/* norm: NONE */
/* 3 (all) features */

/* cost_func: MAX_LIKE */
/* sigm: SIGM */
/* net: 3,4 */

#include <stdio.h>
#include <math.h>


 /* function declarations */
extern int classify_A1(/* float *,float * */);
extern int normalize_A1(/* float * */);


#define NRAW_A1 3
#define NINPUTS_A1 3
#define NCLASSES_A1 4

int classify_A1 (inputs, outputs)
   float *inputs,*outputs;
{
  int n, best, j, k;
  float y[NCLASSES_A1];
  float out_sum;

static float new_priors_list[NCLASSES_A1] = {
	  2.500000e-01,   2.500000e-01,   2.500000e-01,   2.500000e-01, };

static float old_priors_list[NCLASSES_A1] = {
	  1.000000e-01,   2.000000e-01,   3.000000e-01,   4.000000e-01, };
  float total;

static float x_y[NCLASSES_A1+1][NINPUTS_A1+1] = {
	{  1.000000e+00,   0.000000e+00,  -1.000000e+00,   5.000000e-01, },
	{  0.000000e+00,   1.000000e+00,  -1.000000e+00,  -5.000000e-01, },
	{ -1.000000e+00,  -1.000000e+00,   1.000000e+00,   0.000000e+00, },
	{  2.500000e-01,   2.500000e-01,   2.500000e-01,   1.000000e-01, },
	{  0.000000e+00,   0.000000e+00,   0.000000e+00,   0.000000e+00, },
 };
  float x[NRAW_A1];
  int i;

  /* load inputs */
  for(i = 0; i < NRAW_A1; i++)
    x[i] = inputs[i];

  /* normalize loaded data */
  normalize_A1(x);

  /* calculate hidden layer outputs */

  /* calculate outputs */
  for(j = 0; j < NCLASSES_A1; j++){
    y[j] = x_y[j][NINPUTS_A1];
    for(k = 0; k < NINPUTS_A1; k++){
      y[j] += x[k] * x_y[j][k];
    }
  }
  /* take output sigmoid */
  for(j = 0; j < NCLASSES_A1; j++){
    y[j] = exp(0.500000 * y[j]);
  }
  /* normalize outputs */
  out_sum = y[0];
  for(n = 1; n < NCLASSES_A1; n++)
    out_sum += y[n];
  for(n = 0; n < NCLASSES_A1; n++)
    y[n] /= out_sum;

  /* copy outputs */
  for(n = 0; n < NCLASSES_A1; n++)
    outputs[n] = y[n];

  /* scale outputs by priors */
  for(i = 0; i < NCLASSES_A1; i++){
    outputs[i] *= new_priors_list[i];
    outputs[i] /= old_priors_list[i];
  }
  /* rescale the new outputs to sum to 1 again */
  total = 0;
  for(i = 0; i < NCLASSES_A1; i++) total += outputs[i];
  for(i = 0; i < NCLASSES_A1; i++) outputs[i] /= total;

  /* find highest output */
  for(best = n = 0; n < NCLASSES_A1; n++)
    if(outputs[best] < outputs[n]) best = n;
  return(best);
}


int normalize_A1(inputs)
   float *inputs;
{
  return((int) NINPUTS_A1);
}
#undef NRAW_A1
#undef NINPUTS_A1
#undef NCLASSES_A1

