// blend: writes two-dimensional points drawn from a Gaussian mixture per
// class, one data line "class x y" per point, cycling through the classes.
// Every class uses the same mixture components, shifted by its own offset.
#include <cstdlib>

#include "data_out.h"
#include "errors.h"
#include "nnargs.h"
#include "random.h"

namespace {

// Counted lists: element 0 holds the number of values (at most 255).
constexpr int kListSize = 256;

int npatterns = 200;
int seed = 1;
int nclasses = 2;
int ncenters = 3;
float class_xdev[kListSize];     // x offset of each class
float class_ydev[kListSize];     // y offset of each class
float center_xdev[kListSize];    // x of each component's centre
float center_ydev[kListSize];    // y of each component's centre
float center_weights[kListSize]; // probability of each component
float center_sdevs[kListSize];   // deviation of each component, both coordinates

ARG argtab[] = {
    {"npatterns", ARG_INT, &npatterns, "Number of points to generate for each class", 0, 0},
    {"seed", ARG_INT, &seed, "Random number seed", 0, 0},
    {"nclasses", ARG_INT, &nclasses, "number of classes", 0, 0},
    {"ncenters", ARG_INT, &ncenters, "number of centers per class", 0, 0},
    {"class_xdev", ARG_FLOAT_LIST, class_xdev, "x deviation for each class",
     nnargs_capacity(class_xdev), 0},
    {"class_ydev", ARG_FLOAT_LIST, class_ydev, "y deviation for each class",
     nnargs_capacity(class_ydev), 0},
    {"center_xdev", ARG_FLOAT_LIST, center_xdev, "x deviation for each center in a class",
     nnargs_capacity(center_xdev), 0},
    {"center_ydev", ARG_FLOAT_LIST, center_ydev, "y deviation for each center in a class",
     nnargs_capacity(center_ydev), 0},
    {"weights", ARG_FLOAT_LIST, center_weights, "weights for each center in a class",
     nnargs_capacity(center_weights), 0},
    {"sdevs", ARG_FLOAT_LIST, center_sdevs, "standard deviations for each center in a class",
     nnargs_capacity(center_sdevs), 0},
};
constexpr int kArgtabSize = sizeof argtab / sizeof argtab[0];

// Every list must be given, with one value per class or per component.
void check_options(void) {
  // With no class or no component the weighted choice has nothing to pick.
  if (nclasses < 1) fatal_error("blend: nclasses must be at least 1");
  if (ncenters < 1) fatal_error("blend: ncenters must be at least 1");
  if (class_xdev[0] != static_cast<float>(nclasses))
    fatal_error("wrong number of floats in class_xdev. need %d. have %f", nclasses,
                static_cast<double>(class_xdev[0]));
  if (class_ydev[0] != static_cast<float>(nclasses))
    fatal_error("wrong number of floats in class_ydev");
  if (center_xdev[0] != static_cast<float>(ncenters))
    fatal_error("wrong number of floats in center_xdev, need %d, have %f", ncenters,
                static_cast<double>(center_xdev[0]));
  if (center_ydev[0] != static_cast<float>(ncenters))
    fatal_error("wrong number of floats in center_ydev");
  if (center_weights[0] != static_cast<float>(ncenters))
    fatal_error("wrong number of floats in weights");
  if (center_sdevs[0] != static_cast<float>(ncenters)) fatal_error("wrong number of floats in sdevs");
}

// Draws x, then y, each from a Gaussian of deviation sdev around its mean.
void make_cluster_point(float *x, float *y, float xmean, float ymean, float sdev) {
  *x = random_gauss(xmean, sdev);
  *y = random_gauss(ymean, sdev);
}

void write_points(void) {
  for (int p = 0; p < npatterns; p++) {
    for (int j = 0; j < nclasses; j++) {
      int g = random_select(center_weights + 1, ncenters);
      // Weights that sum to less than 1 leave some draws without a
      // component (random_select has warned): they take the last one, so
      // the line count and the class cycle stay as asked.
      if (g < 0) g = ncenters - 1;
      float x, y;
      make_cluster_point(&x, &y, center_xdev[g + 1] + class_xdev[j + 1],
                         center_ydev[g + 1] + class_ydev[j + 1], center_sdevs[g + 1]);
      // "%d %.3g %.3g\n"
      char *end = data_out_int(data_out_line(), j);
      *end++ = ' ';
      end = data_out_g3(end, static_cast<double>(x));
      *end++ = ' ';
      end = data_out_g3(end, static_cast<double>(y));
      *end++ = '\n';
      data_out_end_line(end);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  nnargs_options_only(argc, argv, argtab, kArgtabSize);
  check_options();
  srandom(static_cast<unsigned int>(seed));
  data_out_start("blend");
  write_points();
  data_out_finish();
  return 0;
}
