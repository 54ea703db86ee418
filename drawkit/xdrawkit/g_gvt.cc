// Global graphics state and tables of the client library.
#include "g_gvt.h"

GGState GG_;

int GGc[4] = {-7, -7, -7, -7};
int GGd[4] = {-4, -4, -4, -4};

float GGcs[361];
float GGsn[361];

char GGhc_buff[GG_HC_BUFFSIZE];
int GGhc_count;
