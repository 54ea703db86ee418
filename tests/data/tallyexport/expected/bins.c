/* bins.param */
/* Return UNKNOWN_CLASS when input is outside ALL bins */
/* norm: SIMPLE */
/* 2 features : 2 0 */


#include <stdio.h>
#include <math.h>


 /* macro definitions */

#ifndef M_LN10
#define M_LN10 2.30258509299404568402
#endif


 /* function declarations */
extern int classify(/* float *,float * */);
extern int normalize(/* float * */);


#define NRAW 3
#define NINPUTS 2
#define NCLASSES 2
#define NBINS 5
#define UNKNOWN_CLASS -1

int classify (inputs, outputs)
   float *inputs,*outputs;
{
  int c, b, best, in_bin = 0, nb;

static int nbins[NINPUTS] = {
	     3,      5,  };
  static float bin_ends[NINPUTS][NBINS+1] ={
	{ -1.500000e+00,  -5.000000e-01,   5.000000e-01,   1.500000e+00,  },
	{ -2.000000e+00,  -1.200000e+00,  -4.000000e-01,   4.000000e-01, 
   1.200000e+00,   2.000000e+00,  },
 };
  /* log10 likelihoods */  static float log_probs[NINPUTS][NBINS+1][NCLASSES] ={
	{	{ -5.000000e-01,  -1.250000e+00, },
	{ -2.500000e-01,  -5.000000e-01, },
	{ -1.500000e+00,  -1.250000e-01, },
	{ -2.000000e+00,  -2.000000e+00, },
	},
	{	{ -7.500000e-01,  -1.000000e+00, },
	{ -5.000000e-01,  -2.500000e-01, },
	{ -2.500000e-01,  -7.500000e-01, },
	{ -1.000000e+00,  -5.000000e-01, },
	{ -1.250000e+00,  -1.500000e+00, },
	{ -2.500000e+00,  -3.000000e+00, },
	},
	};
  double y[NCLASSES];

static float log_class_priors[NCLASSES] = {
	 -3.979400e-01,  -2.218487e-01, };
  float x[NRAW];
  int i;

  /* load inputs */
  for(i = 0; i < NRAW; i++)
    x[i] = inputs[i];

  /* normalize loaded data */
  normalize(x);
  /* find outputs for each class */
  for(c = 0; c < NCLASSES; c++){
    y[c] = 0.;
  };
  for(i = 0; i < NINPUTS; i++){
    nb = nbins[i];
    /* find the bin this input feature is in */
    if(x[i] < bin_ends[i][0]) b = nb;
    else if (x[i] == bin_ends[i][0]) b = 0;
    else {
      for(b = 0; b <= nb && x[i] > bin_ends[i][b]; b++);
      b--;
    }
    if(b != nb){
      in_bin = 1;    }
    for(c = 0; c < NCLASSES; c++){
	  y[c] += log_probs[i][b][c];
	}
  }

  /* make outputs linear and add in class priors */
  /* and find highest output */
  for(best = c = 0; c < NCLASSES; c++){
    if(y[c] != 0){
      y[c] += log_class_priors[c];
      y[c] = exp(M_LN10 * y[c]);
    }
    if(y[best] < y[c]) best = c;
  }

  /* copy outputs */
  for(c = 0; c < NCLASSES; c++)
    outputs[c] = (float) y[c];

  /* if the pattern was in no bin, return UNKNOWN */
if(in_bin) return(best);
return UNKNOWN_CLASS;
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
	  2.000000e+00,   0.000000e+00, 
 };

static float sdevs[NINPUTS] = {
	  5.000000e-01,   1.000000e+00, 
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
#undef NCLASSES
#undef NBINS
#undef UNKNOWN_CLASS

