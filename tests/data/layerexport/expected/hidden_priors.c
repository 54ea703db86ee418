/* hidden.param */
/* norm: SIMPLE */
/* 2 features : 2 0 */

/* cost_func: SQ_ERR */
/* sigm: SIGM */
/* net: 2,3,2 */

#include <stdio.h>
#include <math.h>


 /* function declarations */
extern int classify(/* float *,float * */);
extern int normalize(/* float * */);


#define NRAW 3
#define NINPUTS 2
#define NH1 3
#define NCLASSES 2

int classify (inputs, outputs)
   float *inputs,*outputs;
{
  int n, best, j, k;
  float h1[NH1];
  float y[NCLASSES];

static float new_priors_list[NCLASSES] = {
	  5.000000e-01,   5.000000e-01, };

static float old_priors_list[NCLASSES] = {
	  4.000000e-01,   6.000000e-01, };
  float total;

static float x_h1[NH1+1][NINPUTS+1] = {
	{  5.000000e-01,  -2.500000e-01,   1.000000e-01, },
	{  1.000000e+00,   1.500000e+00,  -5.000000e-01, },
	{ -1.000000e+00,   7.500000e-01,   0.000000e+00, },
	{  0.000000e+00,   0.000000e+00,   0.000000e+00, },
 };

static float h1_y[NCLASSES+1][NH1+1] = {
	{  1.000000e+00,  -2.000000e+00,   5.000000e-01,   2.000000e-01, },
	{ -1.000000e+00,   2.000000e+00,  -5.000000e-01,  -2.000000e-01, },
	{  0.000000e+00,   0.000000e+00,   0.000000e+00,   0.000000e+00, },
 };
  float x[NRAW];
  int i;

  /* load inputs */
  for(i = 0; i < NRAW; i++)
    x[i] = inputs[i];

  /* normalize loaded data */
  normalize(x);

  /* calculate hidden layer outputs */
  for(j = 0; j < NH1; j++){
    h1[j] = x_h1[j][NINPUTS];
    for(k = 0; k < NINPUTS; k++){
      h1[j] += x[k] * x_h1[j][k];
    }
  }
  /* take sigmoids */
  for(j = 0; j < NH1; j++){
    h1[j] = 1. / (1. + exp(- 1.000000 * h1[j]));
  }

  /* calculate outputs */
  for(j = 0; j < NCLASSES; j++){
    y[j] = h1_y[j][NH1];
    for(k = 0; k < NH1; k++){
      y[j] += h1[k] * h1_y[j][k];
    }
  }
  /* take output sigmoid */
  for(j = 0; j < NCLASSES; j++){
    y[j] = 1. / (1. + exp(- 1.000000 * y[j]));
  }

  /* copy outputs */
  for(n = 0; n < NCLASSES; n++)
    outputs[n] = y[n];

  /* scale outputs by priors */
  for(i = 0; i < NCLASSES; i++){
    outputs[i] *= new_priors_list[i];
    outputs[i] /= old_priors_list[i];
  }
  /* rescale the new outputs to sum to 1 again */
  total = 0;
  for(i = 0; i < NCLASSES; i++) total += outputs[i];
  for(i = 0; i < NCLASSES; i++) outputs[i] /= total;

  /* find highest output */
  for(best = n = 0; n < NCLASSES; n++)
    if(outputs[best] < outputs[n]) best = n;
  return(best);
}


int normalize(inputs)
   float *inputs;
{

static int features[NINPUTS] = {
	     2,      0,  };
  int n;
  float new_inputs[NRAW];
/* normalization parameters for selected features */

static float means[NINPUTS] = {
	  3.000000e+00,   1.000000e+00, 
 };

static float sdevs[NINPUTS] = {
	  5.000000e-01,   2.000000e+00, 
 };

  for(n = 0; n < NINPUTS; n++){
    new_inputs[n] = (inputs[features[n]]- means[n]) / sdevs[n];
  }

  for(n = 0; n < NINPUTS; n++){
    inputs[n] = new_inputs[n];
  }
  return((int) NINPUTS);
}
#undef NRAW
#undef NINPUTS
#undef NH1
#undef NCLASSES

