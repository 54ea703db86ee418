/* deep.param */
/* norm: PCA with SIMPLE */
/* 3 (all) features */

/* cost_func: CFOM */
/* net: 3,2,2,2,2 */

#include <stdio.h>
#include <math.h>


 /* function declarations */
extern int classify(/* float *,float * */);
/* classify hands its local copy of the raw values to normalize, which rewrites the first NINPUTS
   entries in place, so the copy must have room for NRAW values. */
extern int normalize(/* float * */);


/* NRAW raw values are mapped to NINPUTS network inputs, then pass through three hidden layers of
   NH1, NH2 and NH3 units into NCLASSES outputs. */
#define NRAW 3
#define NINPUTS 3
#define NH1 2
#define NH2 2
#define NH3 2
#define NCLASSES 2

/* Writes NCLASSES output values and returns the index of the largest; inputs must hold NRAW floats
   and outputs room for NCLASSES. */
int classify (inputs, outputs)
   float *inputs,*outputs;
{
  int n, best, j, k;
  float h1[NH1];
  float h2[NH2];
  float h3[NH3];
  float y[NCLASSES];

/* Row j holds unit j's weights, with its bias in the last column (index NINPUTS); the later layer
   tables follow the same layout. */
static float x_h1[NH1+1][NINPUTS+1] = {
	{  1.000000e-01,   5.000000e-02,   0.000000e+00,  -5.000000e-02, },
	{  2.000000e-01,   1.500000e-01,   1.000000e-01,   5.000000e-02, },
	{  3.000000e-01,   2.500000e-01,   2.000000e-01,   1.500000e-01, },
 };

static float h1_h2[NH2+1][NH1+1] = {
	{  1.000000e-01,   5.000000e-02,   0.000000e+00, },
	{  2.000000e-01,   1.500000e-01,   1.000000e-01, },
	{  3.000000e-01,   2.500000e-01,   2.000000e-01, },
 };

static float h2_h3[NH3+1][NH2+1] = {
	{  1.000000e-01,   5.000000e-02,   0.000000e+00, },
	{  2.000000e-01,   1.500000e-01,   1.000000e-01, },
	{  3.000000e-01,   2.500000e-01,   2.000000e-01, },
 };

static float h3_y[NCLASSES+1][NH3+1] = {
	{  1.000000e-01,   5.000000e-02,   0.000000e+00, },
	{  2.000000e-01,   1.500000e-01,   1.000000e-01, },
	{  3.000000e-01,   2.500000e-01,   2.000000e-01, },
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
    /* Each sum starts from the bias column, so the loop below adds only the weighted inputs. */
    h1[j] = x_h1[j][NINPUTS];
    for(k = 0; k < NINPUTS; k++){
      h1[j] += x[k] * x_h1[j][k];
    }
  }
  /* take sigmoids */
  for(j = 0; j < NH1; j++){
  }
  for(j = 0; j < NH2; j++){
    h2[j] = h1_h2[j][NH1];
    for(k = 0; k < NH1; k++){
      h2[j] += h1[k] * h1_h2[j][k];
    }
  }
  /* take sigmoids */
  for(j = 0; j < NH2; j++){
    /* Maps any sum into (-1, 1) with slope 1.5 scaling: a sum of 0 gives 0, large positive sums
       approach 1. */
    h2[j] = 2. / (1. + exp(- 1.500000 * h2[j])) - 1.;
  }
  for(j = 0; j < NH3; j++){
    h3[j] = h2_h3[j][NH2];
    for(k = 0; k < NH2; k++){
      h3[j] += h2[k] * h2_h3[j][k];
    }
  }
  /* take sigmoids */
  for(j = 0; j < NH3; j++){
    /* A hard step: only sums strictly above 0 become 1; a sum of exactly 0 gives 0. */
    h3[j] = (h3[j] > 0.) ? 1. : 0.;
  }

  /* calculate outputs */
  for(j = 0; j < NCLASSES; j++){
    /* The output layer stays linear, so y keeps the raw weighted sums of the 0/1 values from h3. */
    y[j] = h3_y[j][NH3];
    for(k = 0; k < NH3; k++){
      y[j] += h3[k] * h3_y[j][k];
    }
  }
  /* take output sigmoid */
  for(j = 0; j < NCLASSES; j++){
    /* linear sigmoid does not change y */
  }

  /* copy outputs */
  for(n = 0; n < NCLASSES; n++)
    outputs[n] = y[n];

  /* find highest output */
  for(best = n = 0; n < NCLASSES; n++)
    if(outputs[best] < outputs[n]) best = n;
  /* The comparison is strict, so ties keep the lower index; equal outputs return 0. */
  return(best);
}


/* Projects the raw values through transform_matrix, then subtracts means and divides by sdevs,
   overwriting inputs and returning NINPUTS. */
int normalize(inputs)
   float *inputs;
{
  int n;
  float new_inputs[NRAW];
  int m;

static float transform_matrix[NINPUTS][NRAW] = {
	{  6.000000e-01,   8.000000e-01,   0.000000e+00, },
	{ -8.000000e-01,   6.000000e-01,   0.000000e+00, },
	{  0.000000e+00,   0.000000e+00,   1.000000e+00, },
 };

static float means[NINPUTS] = {
	  5.000000e-01,  -5.000000e-01,   1.000000e+00, };

static float sdevs[NINPUTS] = {
	  2.000000e+00,   1.000000e+00,   2.500000e-01, };

  /* For raw (1, 0, 0): row 0 gives 0.6, then (0.6-0.5)/2 = 0.05; row 1 gives -0.8, then
     (-0.8+0.5)/1 = -0.3; row 2 gives 0, then (0-1)/0.25 = -4. */
  for(n = 0; n < NINPUTS; n++){

    new_inputs[n] = (float) 0.0;
    for(m = 0; m < NRAW; m++){
      new_inputs[n] += (float)  transform_matrix[n][m] * inputs[m];
    }
    new_inputs[n] = (new_inputs[n]- means[n]) / sdevs[n];
  }

  /* The copy waits until every row is done, because each row reads all the raw inputs, and an
     earlier write back would corrupt the later rows. */
  for(n = 0; n < NINPUTS; n++){
    inputs[n] = new_inputs[n];
  }
  return((int) NINPUTS);
}
#undef NRAW
#undef NINPUTS
#undef NH1
#undef NH2
#undef NH3
#undef NCLASSES

