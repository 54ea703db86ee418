// Global graphics state, tables and shared helpers of the client library.
#include "g_gvt.h"

#include <climits>
#include <cmath>

GGState GG_;

int GGc[4] = {-7, -7, -7, -7};
int GGd[4] = {-4, -4, -4, -4};

float GGcs[361];
float GGsn[361];

char GGhc_buff[GG_HC_BUFFSIZE];
int GGhc_count;

namespace {

// Depth of nested stop guards; only the outermost blocks and restores.
int stop_guard_depth = 0;

}  // namespace

int trunc_to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0) return INT_MAX;
  if (v <= -2147483649.0) return INT_MIN;
  return static_cast<int>(v);
}

void GGviewport_space(int *s1, int *s2, int *s3, int *s4) {
  // The differences are exact in double (no int overflow for any offset) and
  // then rounded to single precision like the int difference would be.
  *s1 = trunc_to_int(static_cast<float>(0.0 - GG_.uoffset) / GG_.ufract);
  *s2 = trunc_to_int(static_cast<float>(0.0 - GG_.voffset) / GG_.vfract);
  *s3 = trunc_to_int(static_cast<float>(1023.0 - GG_.uoffset) / GG_.ufract);
  *s4 = trunc_to_int(static_cast<float>(780.0 - GG_.voffset) / GG_.vfract);
}

GGStopGuard::GGStopGuard() {
  if (stop_guard_depth++ > 0) return;
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGTSTP);
  sigprocmask(SIG_BLOCK, &block, &old_);
}

GGStopGuard::~GGStopGuard() {
  // A stop that arrived meanwhile is delivered here, between two commands.
  if (--stop_guard_depth == 0) sigprocmask(SIG_SETMASK, &old_, nullptr);
}
