// splitter: binary decision trees with univariate or linear-combination
// splits and cost-complexity pruning. Trains a tree, tests a stored tree, or
// cross-validates.
#include <cstdio>
#include <cstring>

#include "gen_class_args.h"
#include "main_subs.h"
#include "splitter.h"
#include "splitter_args.h"

namespace {

const char rcsid[] = "splitter";

GEN_CLASS_ARGS gen;   // the general options
SPLITTER_ARGS tree;   // the tree options
TRAIN_SETUP setup;    // description, joined table and the fold lists, for the whole run

// The report of a cross-validation run: plain squared error, no ROC figure.
constexpr int kReportCost = 0;
constexpr int kRocTarget = 0;
constexpr float kRocLower = 0.0f;
constexpr float kRocUpper = 1.0f;

}  // namespace

int main(int argc, char **argv) {
  ARG gen_tab[GEN_TAB_SIZE];
  gen_class_argtab(&gen, gen_tab);
  // A test run of this program appends to an existing error file unless
  // -create is given; its help says so.
  for (ARG &row : gen_tab) {
    if (std::strcmp(row.arg, "create") == 0) {
      row.errmsg = "if -train: create new model file. default, read in model file. "
                   "test: new error file. default, append to it";
    }
  }
  ARG splitter_tab[SPLITTER_TAB_SIZE];
  splitter_argtab(&tree, splitter_tab);
  const ARG_TABLE own_tabs[] = {{splitter_tab, SPLITTER_TAB_SIZE}};

  train_setup_parse(&setup, argc, argv, rcsid, gen_tab, GEN_TAB_SIZE, own_tabs, 1);
  train_setup_outputs(&gen, 1);
  train_setup_common(&setup, &gen);

  const int train_full_tree = !tree.stop_train_early;
  const int test_full_tree = !tree.prune_tree;
  const char *comment = train_setup_comment(&setup, gen.verbosity, gen.seed);

  const int nraw = setup.df_args->ninputs;
  const int noutputs = setup.df_args->noutputs;
  char **labels = setup.df_args->output_labels;
  float *train_priors = gen.train_priors_list ? gen.train_priors_list + 1 : nullptr;
  float *test_priors = gen.test_priors_list ? gen.test_priors_list + 1 : nullptr;

  if (gen.train_flag) {
    splitter_train(nraw, gen.ninputs, gen.features, noutputs, tree.linear, train_full_tree,
                   tree.leaf_min_npatterns, gen.normalize, gen.npatterns, gen.debug,
                   gen.verbosity, gen.random_flag, gen.data_path, gen.data_fname, gen.norm_fname,
                   gen.exp_path, gen.param_fname, comment, gen.adjust_train,
                   gen.priors_npatterns, train_priors);
  } else if (gen.cross_valid < 2) {
    splitter_test(gen.create_flag, nraw, gen.ninputs, gen.features, noutputs, test_full_tree,
                  tree.max_nodes, gen.npatterns, gen.debug, gen.verbosity, gen.verror,
                  gen.data_path, gen.data_fname, gen.exp_path, gen.error_fname, gen.param_fname,
                  gen.desc_fname, labels, gen.adjust_test, test_priors, gen.log_outputs);
  } else {
    splitter_cross_valid(nraw, gen.ninputs, gen.features, noutputs, tree.linear, train_full_tree,
                         test_full_tree, tree.leaf_min_npatterns, tree.max_nodes, gen.normalize,
                         gen.npatterns, gen.debug, gen.verbosity, gen.verror, gen.random_flag,
                         setup.cv_nfolds, setup.cv_nsplits, setup.use_cv_splits, setup.cv_splits,
                         setup.cv_train_mask + 1, setup.cv_test_mask + 1, gen.data_path,
                         gen.data_fname, gen.norm_fname, gen.exp_path, gen.error_fname,
                         gen.param_fname, labels, comment, gen.adjust_train, gen.adjust_test,
                         gen.priors_npatterns, train_priors, test_priors, gen.cv_random,
                         gen.log_outputs, kReportCost, kRocTarget, kRocLower, kRocUpper);
  }

  train_setup_finish(&setup);
  return 0;
}
