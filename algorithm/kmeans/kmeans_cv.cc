// The per-fold k-means driver of subsetsearch: centres for every fold's
// training part, written fold by fold into one cluster file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "class_data.h"
#include "errors.h"
#include "files.h"
#include "kmeans.h"
#include "main_subs.h"
#include "norm_subs.h"
#include "path_build.h"
#include "report.h"
#include "sigm.h"
#include "text_input.h"

namespace {

// The settings every (re)initialisation of a model takes.
struct KmeansSettings {
  // Counted list: entry 0 holds the count, and kmeans_init copies at most ninputs entries after
  // it.
  const int *features;
  const float *variances;  // [ninputs] all 1: removals compare plain squared distances
  float stop_percentage;
  float split_percentage;
  int max_iterations;
  int reduce_step;
  int add_random_offset;
};

// Runs after each build and again at the start of every fold. Each fold therefore trains from a
// single centre, with the error history, split count and iteration counters reset. The model's
// ncenters is left as it is.
void init_model(int model, const KmeansSettings &s) {
  kmeans_init(model, s.features, s.variances, s.stop_percentage, s.split_percentage,
              s.max_iterations, s.reduce_step, s.add_random_offset);
}

// Runs batch iterations over the fold's training set until the model is
// finished; with class_ >= 0 only that class's patterns go in. A model that
// gets no pattern loses its centres: its desired count becomes 0 for the
// rest of this call (later folds included), never in the caller's list.
void train_model(int model, int class_, int data_model, int ntrain, int report) {
  // Each pass is one epoch: every training pattern is assigned, then one batch update moves the
  // centres and decides whether to split, reduce or stop.
  for (;;) {
    class_data_epoch_init(data_model);
    int used = 0;
    int pattern_class;
    // At most ntrain patterns are read, and a null pattern ends the epoch early.
    for (int i = 0; i < ntrain; i++) {
      const float *input = class_data_get_next(data_model, &pattern_class);
      if (input == nullptr) break;
      if (class_ >= 0 && pattern_class != class_) continue;
      kmeans_batch_train(model, input);
      used++;
    }
    int iterations = 0, centers = 0, nvectors = 0;
    float ave_squared_error = 0.0f;
    int finished;
    // The guard is needed because kmeans_batch_update stops the program with a fatal error when it
    // has been given no pattern.
    if (used > 0) {
      finished = kmeans_batch_update(model, &iterations, &centers, &ave_squared_error, &nvectors);
    } else {
      warning("%s %d.\n%s", "There was no data in class", class_ < 0 ? 0 : class_,
              "Eliminating those centers");
      *static_cast<int *>(kmeans_param(model, "ncenters")) = 0;
      finished = 1;
    }
    report_cluster_epoch(report, stdout, iterations, centers, ave_squared_error);
    // kmeans_batch_update returns 0 while training goes on, and the finished centre count once the
    // desired count is reached.
    if (finished) return;
  }
}

}  // namespace

// noutputs is the class count, which by-class clustering also uses as the number of models; every
// fold's centres go to one file named by exp_path and param_fname.
void kmeans_cross_valid(int nraw, int ninputs, const int *features, int noutputs, int normalize,
                        int npatterns, int /*debg*/, int verbosity, int random_flag, int cv_nfolds,
                        int cv_nsplits, int use_cv_splits, const int *cv_splits,
                        char **cv_train_mask, char **cv_test_mask, const char *data_path,
                        const char *data_fname, const char *norm_fname, const char *exp_path,
                        const char *param_fname, const char *comment, int adjust_priors,
                        int priors_npatterns, const float *priors_list, int cv_random,
                        int max_iterations, float split_percentage, float stop_percentage,
                        int cluster_by_class, int add_random_offset, int reduce_step,
                        const int *desired_ncenter, int **cv_permutation) {
  // With cluster_by_class there is one model per class, and desired_ncenter must hold that many
  // counts; otherwise only its first entry is read.
  const int nmodels = cluster_by_class ? noutputs : 1;
  // kmeans_init rejects a zero variance and weights each input by its inverse, so all ones give
  // every input weight 1.
  const std::vector<float> unit_variances(static_cast<size_t>(ninputs > 0 ? ninputs : 0), 1.0f);
  const KmeansSettings settings{features,        unit_variances.data(), stop_percentage,
                                split_percentage, max_iterations,        reduce_step,
                                add_random_offset};
  int normalization = NONE;
  if (normalize)
    normalization = read_norm_file(path_build(data_path, norm_fname));
  else
    norm_setup_none(nraw, noutputs);

  // kmeans_build stops the program for a count below 0 or above KMEANS_MAX_CENTERS.
  std::vector<int> models(static_cast<size_t>(nmodels));
  for (int j = 0; j < nmodels; j++) {
    models[static_cast<size_t>(j)] = kmeans_build(ninputs, desired_ncenter[j]);
    init_model(models[static_cast<size_t>(j)], settings);
  }

  const int report = report_build(verbosity, 0, noutputs);
  report_init(report, CLASS_DATA, ninputs, AVE_SQ_ERR, 0, 0);
  // Only the first model's settings are shown, since all models share them.
  display_model_params(models[0], ninputs, normalization, features, verbosity);

  const int data_model = class_data_read(data_path, data_fname, npatterns, nraw, ninputs,
                                         noutputs, features, normalization, verbosity);
  class_data_cv_init(data_model, cv_nsplits, use_cv_splits, cv_splits, cv_nfolds, cv_train_mask,
                     cv_test_mask, cv_random, cv_permutation);
  if (random_flag) class_data_random_init(data_model);
  if (adjust_priors) class_data_priors_init(data_model, priors_list, priors_npatterns);

  const std::string cluster_path = path_build(exp_path, param_fname);
  // The named file is opened before training, but it receives the text only after the last fold.
  FILE *file = nn_replace_open(cluster_path.c_str(), "for write of knn model file");
  // The centres go to memory first: the RBF pass reads this run's own copy
  // back, which another run writing the named file cannot change, and the
  // file gets the same text at the end.
  char *centres = nullptr;
  size_t centres_size = 0;
  // open_memstream grows the buffer as text is written; centres and centres_size hold their final
  // values only after the stream is closed.
  FILE *fp = open_memstream(&centres, &centres_size);
  if (fp == nullptr)
    fatal_error("%s: Can't allocate memory for the centres of %s", get_program_name(),
                cluster_path.c_str());
  std::fprintf(fp, "%s", comment);
  std::fprintf(fp, "normalization data\n");
  const int norm_written = norm_write_paramfile(fp);
  if (norm_written < 0)
    fatal_error("%s: write error %d on model file %s", get_program_name(), norm_written,
                cluster_path.c_str());

  for (int fold = 0; fold < cv_nfolds; fold++) {
    if (verbosity >= 0) std::printf(">>>>>> FOLD %d <<<<<<\n", fold);
    // The fold's training-pattern count bounds each epoch's reads in train_model.
    const int ntrain = class_data_start_cv_fold(data_model, fold, 1);
    for (int j = 0; j < nmodels; j++) {
      const int model = models[static_cast<size_t>(j)];
      // Re-initialising drops the previous fold's working centres, whose published copy is already
      // in the buffer.
      init_model(model, settings);
      if (cluster_by_class && verbosity > 1) std::printf("training centers for class %d", j);
      report_epoch_header(report, stdout,
                          cluster_by_class ? class_data_get_npatterns_class(data_model, j)
                                           : ntrain);
      train_model(model, cluster_by_class ? j : -1, data_model, ntrain, report);
    }
    // Each section carries its fold index, so the buffer ends up with the normalization block
    // followed by cv_nfolds models.
    std::fprintf(fp, "kmeans model %d\n", fold);
    // By class, all noutputs models are written as one set per fold.
    const int written = cluster_by_class ? kmeans_write_model_list(models.data(), noutputs, fp)
                                         : kmeans_write_model(models[0], noutputs, fp);
    if (written < 0)
      fatal_error("%s: write error %d on model file %s", get_program_name(), written,
                  cluster_path.c_str());
    class_data_end_cv_fold(data_model);
  }

  // Closing the stream finalises centres and centres_size, and both are used only after this.
  std::fclose(fp);
  text_input_keep(cluster_path.c_str(), centres, centres_size);
  std::fwrite(centres, 1, centres_size, file);
  // The buffer is released only after it has been handed on and written to the file.
  std::free(centres);
  nn_replace_close(file, cluster_path.c_str(), "for write of model file");
  if (verbosity > 0) std::printf("\nFinished -- model saved in \"%s\"\n", cluster_path.c_str());
  for (int model : models) kmeans_free(model);
  report_free(report);
  norm_free();
  class_data_exit(data_model);
}
