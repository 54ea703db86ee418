/* norm: NONE */
/* 4 (all) features */

  float x[4];
  int i;

  /* load inputs */
  for(i = 0; i < 4; i++)
    x[i] = inputs[i];


int normalize(inputs)
   float *inputs;
{
  return((int) 4);
}
