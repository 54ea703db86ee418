/* norm: NONE */
/* 3 (all) features */

#define NRAW 3
#define NINPUTS 3
  float x[NRAW];
  int i;

  /* load inputs */
  for(i = 0; i < NRAW; i++)
    x[i] = inputs[i];


int normalize(inputs)
   float *inputs;
{
  return((int) NINPUTS);
}
#undef NRAW
#undef NINPUTS
