/* norm: LDA with SIMPLE */
/* 2 (all) features */

#define NRAW 2
#define NINPUTS 2
  float x[NRAW];
  int i;

  /* load inputs */
  for(i = 0; i < NRAW; i++)
    x[i] = inputs[i];


int normalize(inputs)
   float *inputs;
{
  int n;
  float new_inputs[NRAW];
  int m;

/* Each output n is the dot product of row n with the raw values, then standardized: for raw (10,
   0), row 0 gives 0, so (0-1)/10 = -0.1, and row 1 gives 10, so (10-2)/20 = 0.4. */
static float transform_matrix[NINPUTS][NRAW] = {
	{  0.000000e+00,   1.000000e-01, },
	{  1.000000e+00,   1.100000e+00, },
 };

static float means[NINPUTS] = {
	  1.000000e+00,   2.000000e+00, };

static float sdevs[NINPUTS] = {
	  1.000000e+01,   2.000000e+01, };

  for(n = 0; n < NINPUTS; n++){

    new_inputs[n] = (float) 0.0;
    for(m = 0; m < NRAW; m++){
      new_inputs[n] += (float)  transform_matrix[n][m] * inputs[m];
    }
    new_inputs[n] = (new_inputs[n]- means[n]) / sdevs[n];
  }

  /* Results are staged in new_inputs, since every row reads all of inputs. */
  for(n = 0; n < NINPUTS; n++){
    inputs[n] = new_inputs[n];
  }
  return((int) NINPUTS);
}
#undef NRAW
#undef NINPUTS
