// The training driver: store every training pattern, grow the full tree,
// compute its pruning order and write the model file.
#include <cstdio>
#include <cstring>
#include <string>

#include "class_data.h"
#include "errors.h"
#include "files.h"
#include "main_subs.h"
#include "norm_subs.h"
#include "path_build.h"
#include "splitter.h"

namespace {

// Holds the program name for error messages; snprintf cuts it to 255 characters if it is longer.
char prog_name[256];

}  // namespace

// Trains one tree: build it with the chosen features, set up normalization, store every training
// pattern, grow the full tree, compute its pruning order and write the model file. The debg
// argument is ignored.
void splitter_train(int nraw, int ninputs, const int *features, int noutputs, int linear,
                    int full_tree, int leaf_min_npatterns, int normalize, int npatterns,
                    int /*debg*/, int verbosity, int random_flag, const char *data_path,
                    const char *data_fname, const char *norm_fname, const char *exp_path,
                    const char *param_fname, const char *comment, int adjust_priors,
                    int priors_npatterns, const float *priors_list) {
  std::snprintf(prog_name, sizeof prog_name, "%s", get_program_name());
  const int model = splitter_build(ninputs, noutputs, verbosity);
  splitter_init(model, linear, full_tree, leaf_min_npatterns, features);

  int normalization = NONE;
  // Without a normalization file, an identity setup for nraw inputs and noutputs outputs is used.
  // This means norm_write_paramfile always has a block to write into the model file.
  if (normalize)
    normalization = read_norm_file(path_build(data_path, norm_fname));
  else
    norm_setup_none(nraw, noutputs);
  display_model_params(model, ninputs, normalization, features, verbosity);

  // With priors the data is loaded and sampled; otherwise one pass in file order.
  int data_model;
  // With priors, the whole file is loaded and may be shuffled. The patterns are then sampled to
  // match priors_list over priors_npatterns patterns.
  if (adjust_priors) {
    data_model = class_data_read(data_path, data_fname, npatterns, nraw, ninputs, noutputs,
                                 features, normalize, verbosity);
    if (random_flag) class_data_random_init(data_model);
    class_data_priors_init(data_model, priors_list, priors_npatterns);
  } else {
    data_model = class_data_single_init(data_path, data_fname, npatterns, nraw, ninputs,
                                        noutputs, features, normalize, verbosity);
  }
  int desired_class;
  // Every pattern is stored before splitter_init_tree runs. The tree can only be started once all
  // its training data is held.
  while (const float *inputs = class_data_get_next(data_model, &desired_class))
    splitter_store_pattern(model, desired_class, inputs);
  class_data_exit(data_model);

  splitter_init_tree(model);
  if (verbosity >= 0) std::printf("\n\nGROWING THE TREE: \n");
  splitter_grow_tree(model);
  if (verbosity >= 0) std::printf("\n\nPRUNING THE TREE: \n");
  splitter_prune(model);

  const std::string model_path = path_build(exp_path, param_fname);
  // The model file holds, in order: the comment line, a "normalization data" line, the
  // normalization block and the tree. The tree is written only if the normalization write
  // succeeded, and a negative code from either write is fatal.
  FILE *fp = nn_replace_open(model_path.c_str(), "for write of model file");
  std::fprintf(fp, "%s\n", comment);
  std::fprintf(fp, "normalization data\n");
  int result = norm_write_paramfile(fp);
  if (result >= 0) result = splitter_write_model(model, fp);
  if (result < 0)
    fatal_error("%s: write error %d on model file %s", prog_name, result, model_path.c_str());
  nn_replace_close(fp, model_path.c_str(), "for write of model file");
  if (verbosity > 0) std::printf("\nFinished -- model saved in \"%s\"\n", model_path.c_str());

  // Both the global normalization state and the model are released before returning.
  norm_free();
  splitter_free(model);
}
