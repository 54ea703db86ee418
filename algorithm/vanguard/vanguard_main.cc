// vanguard: leader clustering. Trains one model, or one per class, in a
// single pass; trains a fresh model on each cross-validation fold; or
// assigns each pattern of a data file to the nearest stored centre.
#include "allocate.h"
#include "errors.h"
#include "gen_class_args.h"
#include "main_subs.h"
#include "vanguard.h"
#include "vanguard_args.h"

namespace {

const char rcsid[] = "vanguard";

GEN_CLASS_ARGS gen;     // the general options
VANGUARD_ARGS leader;   // the leader-clustering options
TRAIN_SETUP setup;      // what the start-up builds (the fold masks live here)

// A counted list of n thresholds, each delta.
float *uniform_deltas(int n, float delta) {
  float *list = allocate_vector(static_cast<long long>(n) + 1);  // wide: n + 1 never wraps
  list[0] = static_cast<float>(n);
  for (int i = 1; i <= n; i++) list[i] = delta;
  return list;
}

// The program's own option checks: one threshold per model, a test run that
// always writes a new error file, and no log outputs.
void check_vanguard_args(const char *program, int noutputs) {
  if (leader.cluster_by_class) {
    if (leader.delta_list == nullptr || leader.delta_list[0] == 0.0f) {
      deallocate_vector(leader.delta_list);
      leader.delta_list = uniform_deltas(noutputs, leader.delta);
    }
    if (leader.delta_list[0] != static_cast<float>(noutputs))
      fatal_error("%s: %s. Is %.0f long, should be %d long", "vanguard_main",
                  "delta_list is the wrong length", static_cast<double>(leader.delta_list[0]),
                  noutputs);
  } else {
    deallocate_vector(leader.delta_list);
    leader.delta_list = uniform_deltas(1, leader.delta);
  }
  if (!gen.create_flag) {
    if (gen.verbosity > 3) warning("flag -create is always set for %s", program);
    gen.create_flag = 1;
  }
  if (gen.log_outputs) {
    warning("%s does not support log_outputs", program);
    gen.log_outputs = 0;
  }
}

}  // namespace

int main(int argc, char **argv) {
  ARG gen_tab[GEN_TAB_SIZE];
  gen_class_argtab(&gen, gen_tab);
  ARG vanguard_tab[VANGUARD_TAB_SIZE];
  vanguard_argtab(&leader, vanguard_tab);
  const ARG_TABLE own_tabs[] = {{vanguard_tab, VANGUARD_TAB_SIZE}};

  train_setup_parse(&setup, argc, argv, rcsid, gen_tab, GEN_TAB_SIZE, own_tabs, 1);
  train_setup_outputs(&gen, 0);
  train_setup_describe(&setup, &gen);
  train_setup_features(&setup, &gen);
  train_setup_train_or_cv(&setup, &gen);
  train_setup_cross_valid(&setup, &gen);
  // A test pass of this program never adjusts its outputs by priors.
  gen.adjust_test = 0;
  train_setup_priors(&setup, &gen);

  const int nraw = setup.df_args->ninputs;
  const int noutputs = setup.df_args->noutputs;
  check_vanguard_args(setup.program, noutputs);
  const char *comment = train_setup_comment(&setup, gen.verbosity, gen.seed);

  char **labels = setup.df_args->output_labels;
  const float *train_priors = gen.train_priors_list ? gen.train_priors_list + 1 : nullptr;
  const float *deltas = leader.delta_list + 1;

  if (gen.train_flag) {
    vanguard_train(nraw, gen.ninputs, gen.features, noutputs, gen.normalize, gen.npatterns,
                   gen.verbosity, gen.random_flag, gen.data_path, gen.data_fname, gen.norm_fname,
                   gen.exp_path, gen.param_fname, comment, gen.adjust_train,
                   gen.priors_npatterns, train_priors, deltas, leader.cluster_by_class);
  } else if (setup.cv_nfolds > 1) {
    vanguard_cross_valid(nraw, gen.ninputs, gen.features, noutputs, gen.normalize,
                         gen.npatterns, gen.verbosity, gen.random_flag, setup.cv_nfolds,
                         setup.cv_nsplits, setup.use_cv_splits, setup.cv_splits,
                         setup.cv_train_mask + 1, setup.cv_test_mask + 1, gen.data_path,
                         gen.data_fname, gen.norm_fname, gen.exp_path, gen.param_fname, comment,
                         gen.adjust_train, gen.priors_npatterns, train_priors, gen.cv_random,
                         deltas, leader.cluster_by_class);
  } else {
    vanguard_test(gen.create_flag, nraw, gen.ninputs, gen.features, noutputs, gen.npatterns,
                  gen.verbosity, gen.verror, gen.data_path, gen.data_fname, gen.exp_path,
                  gen.error_fname, gen.param_fname, gen.desc_fname, labels);
  }

  train_setup_finish(&setup);
  deallocate_vector(leader.delta_list);
  return 0;
}
