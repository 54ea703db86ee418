// A training program's start-up alone, for tests: the common start-up over
// the command line, one line of what it fixed, then the finish.
#include <cstdio>
#include <string>

#include "gen_class_args.h"
#include "main_subs.h"

namespace {

// Runs the shared training start-up alone and prints one line of what it settled. gen_class_argtab
// links gen's fields into gen_tab before train_setup_parse reads the command line against that
// table and the program's own probe_tab. Then train_setup_common and train_setup_comment act on
// setup and gen, printf reports the settled values, and train_setup_finish ends the run.
GEN_CLASS_ARGS gen;
ARG gen_tab[GEN_TAB_SIZE];
int probe_level = 0;
ARG probe_tab[] = {{"probe_level", ARG_INT, &probe_level, "an option of the program's own", 0, 0}};
TRAIN_SETUP setup;

// list[0] holds the count and items 1..count follow; a null list or a count of 0 prints as "-".
std::string int_list(const int *list) {
  std::string text;
  for (int i = 1; list != nullptr && i <= list[0]; i++) {
    if (i > 1) text += ',';
    text += std::to_string(list[i]);
  }
  return text.empty() ? "-" : text;
}

std::string float_list(const float *list) {
  std::string text;
  // Same layout, but the count is itself a float in list[0] and is truncated to int.
  for (int i = 1; list != nullptr && i <= static_cast<int>(list[0]); i++) {
    char item[32];
    std::snprintf(item, sizeof item, "%s%g", i > 1 ? "," : "", static_cast<double>(list[i]));
    text += item;
  }
  return text.empty() ? "-" : text;
}

}  // namespace

int main(int argc, char **argv) {
  gen_class_argtab(&gen, gen_tab);
  const ARG_TABLE own = {probe_tab, 1};
  train_setup_parse(&setup, argc, argv, "startup_probe", gen_tab, GEN_TAB_SIZE, &own, 1);
  train_setup_common(&setup, &gen);
  train_setup_comment(&setup, gen.verbosity, gen.seed);
  std::printf("nraw %d noutputs %d ninputs %d npatterns %d features %s cross_valid %d nfolds %d "
              "use_splits %d train_priors %s test_priors %s\n",
              setup.df_args->ninputs, setup.df_args->noutputs, gen.ninputs, gen.npatterns,
              int_list(gen.features).c_str(), gen.cross_valid, setup.cv_nfolds,
              setup.use_cv_splits, float_list(gen.train_priors_list).c_str(),
              float_list(gen.test_priors_list).c_str());
  train_setup_finish(&setup);
  return 0;
}
