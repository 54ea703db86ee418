// The splits-file parser: the file's folds, splits and masks, checked as a
// cross-validation run checks them, then the folds walked over a small
// class database as the drivers walk them, once in file order and once with
// random folds, random order and priors sampling.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "class_data.h"
#include "fuzz_support.h"
#include "main_subs.h"
#include "norm_subs.h"

namespace {

const char kData[] =
    "0 0.5 1.0\n1 3.5 1.0\n2 3.0 3.0\n0 1.0 3.5\n1 4.0 2.5\n2 3.5 4.0\n"
    "0 1.5 2.0\n1 5.0 1.5\n2 4.0 3.8\n0 0.2 0.1\n1 4.4 0.3\n2 2.8 3.3\n";
constexpr int kPatterns = 12;
constexpr int kClasses = 3;

// The database of the run; an exited run leaves it for the next input to free.
int database = -1;

void walk_folds(int nfolds, int nsplits, int *splits, char **train, char **test, bool shuffled) {
  static const int no_features[] = {0};
  database = class_data_read(fuzz::scratch_dir(), "data", kPatterns, 2, 2, kClasses,
                             no_features, NONE, 0);
  class_data_cv_init(database, nsplits, 1, splits, nfolds, train + 1, test + 1, shuffled);
  if (shuffled) {
    static const float priors[kClasses] = {1, 1, 1};
    class_data_random_init(database);
    class_data_priors_init(database, priors, 20);
  }
  for (int fold = 0; fold < nfolds; fold++) {
    for (int is_train : {1, 0}) {
      const int n = class_data_start_cv_fold(database, fold, is_train);
      int class_ = 0;
      for (int i = 0; i < n && class_data_get_next(database, &class_) != nullptr; i++) {
      }
      class_data_end_cv_fold(database);
    }
  }
  class_data_exit(database);
  database = -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool data_written = false;
  if (!data_written) {
    fuzz::file("data", reinterpret_cast<const uint8_t *>(kData), std::strlen(kData));
    data_written = true;
  }
  if (database >= 0) class_data_exit(database);
  database = -1;
  const char *path = fuzz::file("splits.cv", data, size);
  fuzz::run([&] {
    static char zero[] = "0";
    int splits[CV_LIST_SLOTS] = {};
    char *train[CV_LIST_SLOTS] = {zero};
    char *test[CV_LIST_SLOTS] = {zero};
    int cv = 0, nfolds = 0, nsplits = 0;
    fix_cross_valid_args(&cv, &nfolds, &nsplits, splits, train, test, 1, path);
    for (bool shuffled : {false, true}) {
      srandom(1);
      walk_folds(nfolds, nsplits, splits, train, test, shuffled);
    }
  });
  return 0;
}
