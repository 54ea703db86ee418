/* norm: SIMPLE */
/* 3 features : 4 0 2 */

#define NRAW 5
#define NINPUTS 3
  float x[NRAW];
  int i;

  /* load inputs */
  for(i = 0; i < NRAW; i++)
    x[i] = inputs[i];


int normalize(inputs)
   float *inputs;
{

/* Output n takes raw value features[n] but uses means[n] and sdevs[n]: a raw value of 55 at index
   4 gives (55-5)/50 = 1 as output 0. */
static int features[NINPUTS] = {
	     4,      0,      2,  };
  int n;
  float new_inputs[NRAW];
/* normalization parameters for selected features */

static float means[NINPUTS] = {
	  5.000000e+00,   1.000000e+00,   3.000000e+00, 
 };

static float sdevs[NINPUTS] = {
	  5.000000e+01,   1.000000e+01,   3.000000e+01, 
 };

  for(n = 0; n < NINPUTS; n++){
    new_inputs[n] = (inputs[features[n]]- means[n]) / sdevs[n];
  }

  /* Staging is needed because output 0 would overwrite inputs[0], which output 1 still reads. */
  for(n = 0; n < NINPUTS; n++){
    inputs[n] = new_inputs[n];
  }
  return((int) NINPUTS);
}
#undef NRAW
#undef NINPUTS
