/* norm: SIMPLE */
/* 2 features */

#define NRAW 3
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

static float means[NINPUTS] = {
	  1.000000e+00,   2.000000e+00, };

static float sdevs[NINPUTS] = {
	  1.000000e+01,   2.000000e+01, };

  /* Without a feature list, the first NINPUTS raw values are standardized in order, and the last
     raw value is left as it was: (11, 22, 5) becomes (1, 1, 5). */
  for(n = 0; n < NINPUTS; n++){
    new_inputs[n] = (inputs[n]- means[n]) / sdevs[n];
  }

  for(n = 0; n < NINPUTS; n++){
    inputs[n] = new_inputs[n];
  }
  return((int) NINPUTS);
}
#undef NRAW
#undef NINPUTS
