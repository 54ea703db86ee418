// spikegen: writes one-dimensional points, class j spread uniformly over
// the interval j to j + 1, one data line "class x" per point, cycling
// through the classes.
#include <cstdlib>

#include "data_out.h"
#include "errors.h"
#include "nnargs.h"
#include "random.h"

namespace {

int npatterns = 400;  // total; each class gets npatterns / nclasses points
int seed = 1;
int nclasses = 2;

ARG argtab[] = {
    {"npatterns", ARG_INT, &npatterns, "Number of points to generate", 0, 0},
    {"seed", ARG_INT, &seed, "Random number seed", 0, 0},
    {"noutputs", ARG_INT, &nclasses, "Number of classes", 0, 0},
};
constexpr int kArgtabSize = sizeof argtab / sizeof argtab[0];

void write_points(void) {
  const int passes = npatterns / nclasses;
  for (int p = 0; p < passes; p++) {
    for (int j = 0; j < nclasses; j++) {
      const float u = random_uniform();
      // "%d %.3g\n"
      char *end = data_out_int(data_out_line(), j);
      *end++ = ' ';
      end = data_out_g3(end, static_cast<double>(u + static_cast<float>(j)));
      *end++ = '\n';
      data_out_end_line(end);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  nnargs_options_only(argc, argv, argtab, kArgtabSize);
  // The number of passes divides by the number of classes.
  if (nclasses < 1) fatal_error("spikegen: noutputs must be at least 1");
  srandom(static_cast<unsigned int>(seed));
  data_out_start("spikegen");
  write_points();
  data_out_finish();
  return 0;
}
