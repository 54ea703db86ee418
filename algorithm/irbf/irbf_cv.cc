// The RBF cross-validation driver of subsetsearch: one net per fold, placed
// on that fold's k-means centres from the cluster file, trained on the
// fold's training part and tested on its test part.
#include <cstdio>
#include <string>

#include "allocate.h"
#include "class_data.h"
#include "clust_param.h"
#include "errors.h"
#include "files.h"
#include "irbf.h"
#include "main_subs.h"
#include "norm_subs.h"
#include "path_build.h"
#include "report.h"
#include "text_input.h"

namespace {

// Everything a fold's net is built and set up with.
struct NetSettings {
  // Checked by verify_model_params against the input count of the cluster set being used.
  int ninputs;         // the candidate's input count, checked against the file's
  const int *features; // the candidate's list
  int noutputs;
  int bias;
  int grand_flag;
  float hspread;
  float minimum_variance;
  int norm_outputs;
  float weight_eta;
  float mean_eta;
  float inv_var_eta;
  float max_magnitude;
  int cost_func;
  float cost_param;
  // Read from the cluster file, and used here only for the summary that display_model_params
  // prints.
  int normalization;
  int verbosity;
};

// Builds and sets up a net on a cluster set read from the file (which is
// then freed), checks its inputs against the candidate's and prints its
// summary; returns the net.
int build_net(const NetSettings &s, int cluster, int ninputs, int ncenters,
              const int *file_features) {
  // Order matters: the net is built and set up before its centres are placed from the cluster set.
  // The set is then freed, so every call uses up the set it is given.
  const int net = irbf_build(ninputs, ncenters, s.bias, s.noutputs, s.grand_flag);
  irbf_init(net, s.hspread, file_features, s.minimum_variance, s.norm_outputs, s.weight_eta,
            s.mean_eta, s.inv_var_eta, s.max_magnitude, s.cost_func, s.cost_param);
  irbf_initialize_cluster_centers(net, cluster);
  cluster_free(cluster);
  // irbf_param returns the address of the net's feature pointer, hence the dereference.
  const int *net_features = *static_cast<int **>(irbf_param(net, "features"));
  verify_model_params(net, s.ninputs, ninputs, s.features, net_features);
  display_model_params(net, ninputs, s.normalization, net_features, s.verbosity);
  return net;
}

// Counted lists with the same count and entries.
bool same_list(const int *a, const int *b) {
  // Entry 0 holds the count. Differing counts return at i = 0, so b is never read past its own
  // count.
  for (int i = 0; i <= a[0]; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// Called again before each epoch's trials and before testing, so each batch of the fold report
// starts afresh. The overall report is started only once, so it gathers trials from every fold.
void start_report(int report, int ninputs, int report_cost, int log_outputs, int roc_target,
                  float roc_lower, float roc_upper) {
  report_init(report, CLASS_DATA, ninputs, report_cost, log_outputs, 0);
  report_roc_init(report, roc_target, roc_lower, roc_upper);
}

}  // namespace

// Reads normalization and then one cluster set per fold, in order, from one open file. Loads the
// data once, using the first set's inputs. Each fold gets a fresh net that trains for nepochs on
// the fold's training part, is optionally written out, and is then tested. Returns the percent
// error over all folds.
float irbf_cross_valid(int /*map_flag*/, int nraw, int ninputs, const int *pfeatures, int noutputs,
                       int npatterns, int /*debg*/, int verbosity, int verror, int random_flag,
                       int cv_nfolds, int cv_nsplits, int use_cv_splits, const int *cv_splits,
                       char **cv_train_mask, char **cv_test_mask, const char *data_path,
                       const char *data_fname, const char *exp_path, const char *error_fname,
                       const char *param_fname, char **labels, const char *comment,
                       int adjust_train, int adjust_test, int priors_npatterns,
                       const float *train_priors_list, const float *test_priors_list,
                       int cv_random, int log_outputs, int report_cost, int roc_target,
                       float roc_lower, float roc_upper, int nepochs, int bias, int grand_flag,
                       float extra_hspread, float hspread, float max_magnitude,
                       const char *cluster_param_fname, float minimum_variance, float weight_eta,
                       float mean_eta, float inv_var_eta, int cost_func, float cost_param,
                       int norm_outputs, int **cv_permutation) {
  const std::string cluster_path = path_build(exp_path, cluster_param_fname);
  // The copy the k-means pass of this run kept, when there is one.
  FILE *cfp = text_input_open(cluster_path.c_str(), "for read of cluster parameters");
  if (verbosity > 1) {
    std::printf("\nReading cluster parameters from \"%s\"\n", cluster_path.c_str());
    std::fflush(stdout);
  }
  int normalization = NONE;
  // The normalization block precedes the cluster sets in the file, so it must be read first.
  const int norm_read = norm_read_paramfile(cfp, &normalization);
  if (norm_read < 0)
    fatal_error("irbf: read error %d %s %s", norm_read, "on normalization parameter file",
                cluster_path.c_str());

  NetSettings settings{ninputs,    pfeatures,      noutputs,         bias,
                       grand_flag, hspread,        minimum_variance, norm_outputs,
                       weight_eta, mean_eta,       inv_var_eta,      max_magnitude,
                       cost_func,  cost_param,     normalization,    verbosity};
  // The first set fixes the inputs and features of the data; every net is
  // built after the data is loaded.
  int data_ninputs = 0, ncenters = 0;
  int *data_features = nullptr;
  // The first set fixes the data's input count and features, and every later set is checked
  // against them.
  int cluster = irbf_read_cluster(cluster_path.c_str(), cfp, &data_ninputs, &ncenters,
                                  &data_features);
  const int data_model = class_data_read(data_path, data_fname, npatterns, nraw, data_ninputs,
                                         noutputs, data_features, normalization, verbosity);
  class_data_cv_init(data_model, cv_nsplits, use_cv_splits, cv_splits, cv_nfolds, cv_train_mask,
                     cv_test_mask, cv_random, cv_permutation);
  if (random_flag) class_data_random_init(data_model);
  if (adjust_train) class_data_priors_init(data_model, train_priors_list, priors_npatterns);
  int net = build_net(settings, cluster, data_ninputs, ncenters, data_features);

  std::string error_path;
  FILE *efp = nullptr;
  if (verror > 0) {
    error_path = path_build(exp_path, error_fname);
    efp = nn_replace_open(error_path.c_str(), "for classification errors");
  }
  // One report over all folds (it writes the error file) and one per fold.
  const int overall = report_build(verbosity, verror, noutputs);
  start_report(overall, data_ninputs, report_cost, log_outputs, roc_target, roc_lower, roc_upper);
  const int fold_report = report_build(verbosity, 0, noutputs);
  start_report(fold_report, data_ninputs, report_cost, log_outputs, roc_target, roc_lower,
               roc_upper);

  // Nets are stored only when a file name is given. The file opens with the comment and the
  // normalization data, followed by each fold's net under its own title line.
  const bool store_nets = param_fname != nullptr && param_fname[0] != '\0';
  std::string model_path;
  FILE *mfp = nullptr;
  if (store_nets) {
    model_path = path_build(exp_path, param_fname);
    mfp = nn_replace_open(model_path.c_str(), "for write of model file");
    std::fprintf(mfp, "%s\n", comment);
    std::fprintf(mfp, "normalization data\n");
    const int written = norm_write_paramfile(mfp);
    if (written < 0)
      fatal_error("%s: write error %d on model file %s", get_program_name(), written,
                  model_path.c_str());
  }

  for (int fold = 0; fold < cv_nfolds; fold++) {
    if (verbosity >= 0) std::printf(">>>>>> FOLD %d <<<<<<\n", fold);
    if (fold > 0) {
      // The previous fold's net is freed before the next set is read. fold_features is freed after
      // the build, but data_features lives to the end, because every fold is compared against it.
      irbf_free(net);
      int fold_ninputs = 0;
      int *fold_features = nullptr;
      cluster = irbf_read_cluster(cluster_path.c_str(), cfp, &fold_ninputs, &ncenters,
                                  &fold_features);
      // Every fold's set must fit the data loaded with the first one.
      const bool fits = fold_ninputs == data_ninputs && same_list(fold_features, data_features);
      if (!fits)
        fatal_error("irbf: the centres of fold %d in %s use other inputs than those of fold 0",
                    fold, cluster_path.c_str());
      net = build_net(settings, cluster, fold_ninputs, ncenters, fold_features);
      deallocate_ivector(fold_features);
    }
    // Fetched anew each fold, because each fold uses a newly built net.
    float *outputs = *static_cast<float **>(irbf_param(net, "outputs"));

    // A flag of 1 starts the fold's training part and 0 its test part; each call returns the
    // part's pattern count.
    const int ntrain = class_data_start_cv_fold(data_model, fold, 1);
    start_report(fold_report, data_ninputs, report_cost, log_outputs, roc_target, roc_lower,
                 roc_upper);
    report_epoch_header(fold_report, stdout, ntrain);
    int desired_class;
    for (int epoch = 1; epoch <= nepochs; epoch++) {
      class_data_epoch_init(data_model);
      for (int i = 0; i < ntrain; i++) {
        float *input = class_data_get_next(data_model, &desired_class);
        // The loop stops early if the data returns fewer patterns than the count.
        if (input == nullptr) break;
        const int computed = irbf_inc_ctrain(net, input, desired_class);
        report_class_trial(fold_report, nullptr, input, outputs, desired_class, computed,
                           class_data_get_input_num(data_model));
      }
      report_epoch(fold_report, stdout, epoch);
      start_report(fold_report, data_ninputs, report_cost, log_outputs, roc_target, roc_lower,
                   roc_upper);
    }

    if (store_nets) {
      std::fprintf(mfp, "irbf model %d\n", fold);
      const int written = irbf_write_model(net, mfp);
      if (written < 0)
        fatal_error("%s: write error %d on model file %s", get_program_name(), written,
                    model_path.c_str());
    }

    start_report(fold_report, data_ninputs, report_cost, log_outputs, roc_target, roc_lower,
                 roc_upper);
    class_data_end_cv_fold(data_model);
    const int ntest = class_data_start_cv_fold(data_model, fold, 0);
    // Test settings, such as the priors and the extra spread, are applied once training is done
    // and before any pattern is classified.
    irbf_test_init(net, adjust_test, test_priors_list, extra_hspread);
    for (int i = 0; i < ntest; i++) {
      float *input = class_data_get_next(data_model, &desired_class);
      if (input == nullptr) break;
      const int computed = irbf_classify(net, input);
      const int trial = class_data_get_input_num(data_model);
      // Each test trial goes to both reports, but only the overall one writes to the error file.
      report_class_trial(overall, efp, input, outputs, desired_class, computed, trial);
      report_class_trial(fold_report, nullptr, input, outputs, desired_class, computed, trial);
      if (efp) nn_fwrite_check(efp, error_path.c_str(), "for classification errors");
    }
    report_overall(fold_report, stdout, error_fname, labels);
    class_data_end_cv_fold(data_model);
  }

  nn_fclose(cfp, cluster_path.c_str(), "for read of clusters");
  if (store_nets) {
    nn_replace_close(mfp, model_path.c_str(), "for write of model file");
    if (verbosity > 0) std::printf("\nFinished -- irbf model saved in \"%s\"\n", model_path.c_str());
  }
  class_data_exit(data_model);

  if (verbosity >= 0) std::printf(">>>>>> OVERALL <<<<<<\n");
  report_overall(overall, stdout, error_fname, labels);
  report_cv_result(overall, stdout, data_fname, cv_nfolds);
  // Read before the reports are freed.
  const float percent_error = report_get_percent_error(overall);
  report_free(fold_report);
  report_free(overall);
  if (efp) nn_replace_close(efp, error_path.c_str(), "for classification errors");
  irbf_free(net);
  norm_free();
  deallocate_ivector(data_features);
  return percent_error;
}
