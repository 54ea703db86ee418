/* norm: NONE */
/* 2 features : 3 1 */

#define NRAW 4
#define NINPUTS 2
  float x[NRAW];
  int i;

  /* load inputs */
  for(i = 0; i < NRAW; i++)
    x[i] = inputs[i];


int normalize(inputs)
   float *inputs;
{

static int features[NINPUTS] = {
	     3,      1,  };
  int n;
  float new_inputs[NRAW];
/* normalization parameters for selected features */

  for(n = 0; n < NINPUTS; n++){
    new_inputs[n] = (float) inputs[features[n]];
  }

  for(n = 0; n < NINPUTS; n++){
    inputs[n] = new_inputs[n];
  }
  return((int) NINPUTS);
}
#undef NRAW
#undef NINPUTS
