// Histogram classifiers: model records, scoring, two-pass training and the
// model file.
#include "histogram_pack.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "model.h"
#include "nearest.h"
#include "param_util.h"

namespace {

// The registry of histogram models: each number that histogram_build returns indexes its list, and
// each entry is a HISTOGRAM_PARAMS record reached through get.
MODEL_REGISTRY histpp{};

// ln(2 pi), the constant of the Gaussian log density.
constexpr double kLogTwoPi = 1.83787706640935;
// The narrowest bin: zero or negative widths become this.
constexpr float kMinBinWidth = 1e-9f;
// Empty training range: any value widens it on both sides.
constexpr float kFloatMax = 3.4028235e38f;

// Maps a model number to its record; the assert checks that the number lies inside the registry
// and names a live slot.
HISTOGRAM_PARAMS *get(int model) {
  assert(model >= 0 && model < histpp.length && histpp.list[model] != nullptr);
  return reinterpret_cast<HISTOGRAM_PARAMS *>(histpp.list[model]);
}

// True when one bin set serves every class: either one set per input shared by all classes, or a
// single user set shared by all classes and inputs.
bool shared_bins(const HISTOGRAM_PARAMS *hp) {
  return hp->grand_bins == HISTOGRAM_BINS_PER_INPUT || hp->grand_bins == HISTOGRAM_BINS_USER;
}

// Bins of a shared set: class 0's count.
int shared_count(const HISTOGRAM_PARAMS *hp) { return hp->noutputs > 0 ? hp->nbins[0] : 0; }

// The bin set of class c and input i, and the number of bins it holds.
HISTOGRAM_BIN *bin_of(HISTOGRAM_PARAMS *hp, int c, int i) {
  // The per-input kind ignores c, and the user kind ignores both c and i; every other grand_bins
  // value selects the set of class c and input i.
  if (hp->grand_bins == HISTOGRAM_BINS_PER_INPUT) return &hp->grand_bin_list[i];
  if (hp->grand_bins == HISTOGRAM_BINS_USER) return hp->user_bin;
  return &hp->bin_list[c][i];
}
// Shared sets are sized by class 0's bin count, so that count applies whatever c is.
int set_count(const HISTOGRAM_PARAMS *hp, int c) {
  return shared_bins(hp) ? shared_count(hp) : hp->nbins[c];
}

// The bins of class c that its set covers: a shared set may hold fewer than
// the class's own count in a hand-made file.
int usable_bins(const HISTOGRAM_PARAMS *hp, int c) {
  // For example, if class 2 declares 10 bins but the shared set holds 8, this gives 8, so scoring
  // and counting never index past the set's ends.
  return std::min(hp->nbins[c], set_count(hp, c));
}

// A set of nbins bins needs nbins + 1 ends: each bin's start plus the closing end. The heap starts
// at one block and histogram_inc_train1 grows it. The range is zeroed here and set to empty by
// histogram_train_init.
void init_bin(HISTOGRAM_BIN *bin, int nbins) {
  bin->bin_ends = allocate_vector(nbins + 1);
  bin->min = 0.0f;
  bin->max = 0.0f;
  bin->sorted_inputs = allocate_vector(HISTOGRAM_HEAP_BLOCK);
  bin->sorted_length = HISTOGRAM_HEAP_BLOCK;
}

void free_bin(HISTOGRAM_BIN *bin) {
  deallocate_vector(bin->bin_ends);
  deallocate_vector(bin->sorted_inputs);
}

// Every bin set of the model, whatever its kind. A model whose build
// stopped part way (memory ran out) may lack its list: it has no sets then.
template <typename F>
void for_each_set(HISTOGRAM_PARAMS *hp, F f) {
  // The visiting order is input by input for per-input sets, the single user set, or class by
  // class then input by input. This matches the order in which read_blocks stores starts and
  // histogram_write_model emits them, which histogram_read_model relies on.
  if (hp->grand_bins == HISTOGRAM_BINS_PER_INPUT) {
    if (hp->grand_bin_list == nullptr) return;
    for (int i = 0; i < hp->ninputs; i++) f(&hp->grand_bin_list[i]);
  } else if (hp->grand_bins == HISTOGRAM_BINS_USER) {
    if (hp->user_bin != nullptr) f(hp->user_bin);
  } else {
    if (hp->bin_list == nullptr) return;
    for (int c = 0; c < hp->noutputs; c++)
      for (int i = 0; i < hp->ninputs; i++) f(&hp->bin_list[c][i]);
  }
}

// Equal-width starts from min: b * w by repeated addition, the last end max.
void equal_width_starts(HISTOGRAM_BIN *bin, int nbins, float w) {
  // For example, with min 0, max 1, 4 bins and w 0.25, the ends are 0, 0.25, 0.5, 0.75, and end 4
  // is 1. Pinning the last end to max removes drift from the summed widths. With 0 bins, only end
  // 0 is written, and it is max.
  float e = bin->min;
  for (int b = 0; b < nbins; b++) {
    bin->bin_ends[b] = e;
    e += w;
  }
  bin->bin_ends[std::max(nbins, 0)] = bin->max;
}

// Reads one block into table; the block reader's code when it is missing.
int get_block(FILE *fp, PARAM *table, int n) { return param_getblk(fp, table, n) < 0 ? -1 : 0; }

// One class's density along one input as its block holds it.
struct FileProb {
  float mean = 0.0f;
  float var = 0.0f;
  ParamFileArray probs;
};

// The blocks of a model file after its sizes, each read whole before the
// next; a block that does not hold what the sizes declare stops the reading.
struct FileModel {
  ParamFileArray class_cnt, nbins;
  std::vector<FileProb> probs;   // [noutputs x ninputs], class by class
  std::vector<ParamFileArray> starts;  // one per bin set, in the writer's order
};

// Reads one density block of nbins bins into prob. Returns 0, the block
// reader's -1, or HISTOGRAM_BAD_SIZES when its bins are not all there.
int read_prob(FILE *fp, FileProb &prob, int nbins) {
  PARAM table[] = {
      {"mean", PARAM_FLOAT, &prob.mean, 0, 0},
      {"var", PARAM_FLOAT, &prob.var, 0, 0},
      {"probs", PARAM_FLOAT_VECTOR | PARAM_GROWN, &prob.probs.array, nbins, 0},
  };
  if (get_block(fp, table, 3) < 0) return -1;
  return prob.probs.holds_or_empty(nbins) ? 0 : HISTOGRAM_BAD_SIZES;
}

// Reads the starts block of a set of nbins bins (below the largest int),
// likewise.
int read_starts(FILE *fp, ParamFileArray &starts, int nbins) {
  // The check in read_blocks that rejects INT_MAX keeps nbins + 1 from overflowing here.
  PARAM table[] = {{"starts", PARAM_FLOAT_VECTOR | PARAM_GROWN, &starts.array, nbins + 1, 0}};
  if (get_block(fp, table, 1) < 0) return -1;
  return starts.holds_or_empty(nbins + 1) ? 0 : HISTOGRAM_BAD_SIZES;
}

// Reads the blocks after the sizes block. Returns 0 when every block holds
// what the sizes declare, else the first failing block's code.
int read_blocks(FILE *fp, FileModel &file, int ninputs, int noutputs, int grand) {
  // The lists block comes first because its bin counts size every density block and every starts
  // block that follows.
  PARAM lists[] = {
      {"class_cnt", PARAM_FLOAT_VECTOR | PARAM_GROWN, &file.class_cnt.array, noutputs, 0},
      {"nbins", PARAM_INT_VECTOR | PARAM_GROWN, &file.nbins.array, noutputs, 0},
  };
  if (get_block(fp, lists, 2) < 0) return -1;
  // The bin counts size every density and set: all must be there. The
  // class counts may stop short (the rest read as zeros).
  if (!file.nbins.holds_or_empty(noutputs)) return HISTOGRAM_BAD_SIZES;
  const int *nbins = file.nbins.values<int>();
  // A set of the largest int's bins has no room for its upper end.
  for (int c = 0; c < noutputs; c++)
    if (nbins[c] < 0 || nbins[c] == INT_MAX) return HISTOGRAM_BAD_SIZES;

  // Densities are read class by class and input by input, in the writer's order. A negative code
  // from any block ends the reading at once.
  for (int c = 0; c < noutputs; c++) {
    for (int i = 0; i < ninputs; i++) {
      file.probs.emplace_back();
      const int r = read_prob(fp, file.probs.back(), nbins[c]);
      if (r < 0) return r;
    }
  }
  // Shared sets take class 0's bin count, matching shared_count for the built model. With no
  // classes, this is 0.
  const int shared = noutputs > 0 ? nbins[0] : 0;
  int r = 0;
  // Each loop stops at the first block that returns a nonzero code, and that code is returned.
  if (grand == HISTOGRAM_BINS_PER_INPUT) {
    for (int i = 0; r == 0 && i < ninputs; i++) {
      file.starts.emplace_back();
      r = read_starts(fp, file.starts.back(), shared);
    }
  } else if (grand == HISTOGRAM_BINS_USER) {
    file.starts.emplace_back();
    r = read_starts(fp, file.starts.back(), shared);
  } else {
    for (int c = 0; r == 0 && c < noutputs; c++) {
      for (int i = 0; r == 0 && i < ninputs; i++) {
        file.starts.emplace_back();
        r = read_starts(fp, file.starts.back(), nbins[c]);
      }
    }
  }
  return r;
}

// Writes the set's nbins + 1 ends as one block.
void write_starts(FILE *fp, const HISTOGRAM_BIN *bin, int nbins) {
  PARAM table[] = {{"starts", PARAM_FLOAT_VECTOR, bin->bin_ends, nbins + 1, 0}};
  param_putblk(fp, table, 1);
}

// The per-density block: mean, var and the class's bin densities. A
// vector of no entries still needs somewhere to point.
PARAM prob_table(HISTOGRAM_PROB *prob, int nbins, float *none, int which) {
  // Builds one entry per call, so histogram_write_model can fill its three-entry table. A class
  // with zero bins has no bin_prob, so its vector points at none with a count of 0.
  switch (which) {
    case 0:
      return {"mean", PARAM_FLOAT, &prob->mean, 0, 0};
    case 1:
      return {"var", PARAM_FLOAT, &prob->var, 0, 0};
    default:
      return {"probs", PARAM_FLOAT_VECTOR, prob->bin_prob != nullptr ? prob->bin_prob : none, nbins,
              0};
  }
}

}  // namespace

// Negative sizes and bin counts are clamped to 0, and nbins must hold noutputs entries. The kind
// of bin set follows grand_bins: one set per input sized by class 0's count, one user set, or, for
// any other value, one set per class and input. Scoring buffers stay null until
// histogram_test_alloc. Bin counts are allocated in histogram_train_init.
int histogram_build(int ninputs, int noutputs, int bin_type, const int *nbins, int grand_bins) {
  const int model =
      model_get_number(&histpp, static_cast<int>(sizeof(HISTOGRAM_PARAMS)));
  HISTOGRAM_PARAMS *hp = get(model);
  hp->ninputs = std::max(ninputs, 0);
  hp->noutputs = std::max(noutputs, 0);
  hp->bin_type = bin_type;
  hp->grand_bins = grand_bins;
  hp->use_gauss = 0;
  hp->total_npatterns = 0.0f;
  hp->outputs = hp->gauss_outputs = hp->class_priors = nullptr;
  hp->class_cnt = allocate_vector(hp->noutputs);
  hp->nbins = allocate_ivector(hp->noutputs);
  for (int c = 0; c < hp->noutputs; c++) hp->nbins[c] = std::max(nbins[c], 0);

  hp->prob_list = reinterpret_cast<HISTOGRAM_PROB **>(
      allocate_structmatrix(hp->noutputs, hp->ninputs, static_cast<int>(sizeof(HISTOGRAM_PROB))));
  for (int c = 0; c < hp->noutputs; c++) {
    for (int i = 0; i < hp->ninputs; i++) {
      HISTOGRAM_PROB *prob = &hp->prob_list[c][i];
      *prob = HISTOGRAM_PROB{};
      if (hp->nbins[c] > 0) prob->bin_prob = allocate_vector(hp->nbins[c]);
    }
  }

  // All three set pointers are nulled before one kind is built, so for_each_set and histogram_free
  // see only the built kind.
  hp->bin_list = nullptr;
  hp->grand_bin_list = nullptr;
  hp->user_bin = nullptr;
  if (grand_bins == HISTOGRAM_BINS_PER_INPUT) {
    hp->grand_bin_list = static_cast<HISTOGRAM_BIN *>(
        allocate_structvector(hp->ninputs, static_cast<int>(sizeof(HISTOGRAM_BIN))));
    for (int i = 0; i < hp->ninputs; i++) init_bin(&hp->grand_bin_list[i], shared_count(hp));
  } else if (grand_bins == HISTOGRAM_BINS_USER) {
    hp->user_bin = static_cast<HISTOGRAM_BIN *>(nn_malloc(sizeof(HISTOGRAM_BIN), "for user bin"));
    init_bin(hp->user_bin, shared_count(hp));
  } else {
    hp->bin_list = reinterpret_cast<HISTOGRAM_BIN **>(
        allocate_structmatrix(hp->noutputs, hp->ninputs, static_cast<int>(sizeof(HISTOGRAM_BIN))));
    for (int c = 0; c < hp->noutputs; c++)
      for (int i = 0; i < hp->ninputs; i++) init_bin(&hp->bin_list[c][i], hp->nbins[c]);
  }
  return model;
}

// Each set's own vectors are freed before the container that holds them, and each density's
// vectors before prob_list. The record goes last, and then its number returns to the registry.
void histogram_free(int model) {
  HISTOGRAM_PARAMS *hp = get(model);
  for_each_set(hp, free_bin);
  deallocate_structmatrix(reinterpret_cast<void **>(hp->bin_list));
  deallocate_structvector(hp->grand_bin_list);
  nn_free(hp->user_bin, "for user bin");
  for (int c = 0; hp->prob_list != nullptr && c < hp->noutputs; c++) {
    for (int i = 0; i < hp->ninputs; i++) {
      deallocate_ivector(hp->prob_list[c][i].bin_npat);
      deallocate_vector(hp->prob_list[c][i].bin_prob);
    }
  }
  deallocate_structmatrix(reinterpret_cast<void **>(hp->prob_list));
  deallocate_vector(hp->outputs);
  deallocate_vector(hp->gauss_outputs);
  deallocate_vector(hp->class_priors);
  deallocate_vector(hp->class_cnt);
  deallocate_ivector(hp->nbins);
  nn_free(hp, "for histogram parameter structure");
  model_free_number(&histpp, model);
}

// Allocates the three scoring buffers once, keeping them across calls. Must run before
// histogram_test_init and histogram_eval, which write into them.
void histogram_test_alloc(int model) {
  HISTOGRAM_PARAMS *hp = get(model);
  if (hp->outputs == nullptr) hp->outputs = allocate_vector(hp->noutputs);
  if (hp->gauss_outputs == nullptr) hp->gauss_outputs = allocate_vector(hp->noutputs);
  if (hp->class_priors == nullptr) hp->class_priors = allocate_vector(hp->noutputs);
}

// Priors are either the given list or each class's share of the training patterns; for example, a
// class count of 30 out of 120 gives 0.25. LNvar caches ln(var) for the Gaussian score in
// histogram_eval.
void histogram_test_init(int model, int adjust_priors, const float *priors_list, int use_gauss) {
  HISTOGRAM_PARAMS *hp = get(model);
  for (int c = 0; c < hp->noutputs; c++)
    hp->class_priors[c] = adjust_priors ? priors_list[c] : hp->class_cnt[c] / hp->total_npatterns;
  for (int c = 0; c < hp->noutputs; c++) {
    for (int i = 0; i < hp->ninputs; i++) {
      HISTOGRAM_PROB *prob = &hp->prob_list[c][i];
      prob->LNvar = static_cast<float>(std::log(static_cast<double>(prob->var)));
    }
  }
  hp->use_gauss = use_gauss;
}

// Each class gets a log sum of its bin densities. If any input falls outside the class's bins,
// that class's histogram score drops to 0. If at least one class fits all its bins, the fitting
// classes score exp(sum) * prior and the rest score 0. Otherwise, with use_gauss set, each class
// scores exp(Gaussian log density) * prior. Returns 1 when some score was formed.
int histogram_eval(int model, const float *inputs) {
  HISTOGRAM_PARAMS *hp = get(model);
  float *outputs = hp->outputs;
  float *gauss = hp->gauss_outputs;
  bool in_bin = false;
  // A class with all its inputs in bins may still have a log sum of exactly
  // 0 (a density product of 1), so it needs its own flag; the flags are
  // kept between calls so that scoring allocates nothing.
  static std::vector<unsigned char> missed;
  if (missed.size() < static_cast<size_t>(hp->noutputs))
    missed.resize(static_cast<size_t>(hp->noutputs));
  for (int c = 0; c < hp->noutputs; c++) {
    outputs[c] = 0.0f;
    gauss[c] = 0.0f;
    bool missed_bin = false;
    const int nbins = usable_bins(hp, c);
    for (int i = 0; i < hp->ninputs; i++) {
      const float x = inputs[i];
      const HISTOGRAM_PROB &prob = hp->prob_list[c][i];
      if (!missed_bin) {
        const int b = hist_get_bin(bin_of(hp, c, i), x, nbins);
        if (b >= 0) {
          // b is below usable_bins, which never exceeds the class's own count, so b indexes
          // bin_prob within range.
          outputs[c] += static_cast<float>(std::log(static_cast<double>(prob.bin_prob[b])));
        } else {
          missed_bin = true;
          outputs[c] = 0.0f;
        }
      }
      // Each input adds -0.5 * (d*d/var + ln var + ln 2 pi); for example, x 1, mean 0 and var 1
      // give about -1.419. Once an earlier class has fit its bins, the Gaussian scores go unused,
      // so accumulation stops. When no class fits, in_bin stays false throughout and every
      // Gaussian sum is complete.
      if (!in_bin && hp->use_gauss) {
        const float d = x - prob.mean;
        const float q = d * d / prob.var;
        gauss[c] = static_cast<float>(
            static_cast<double>(gauss[c]) +
            -0.5 * (static_cast<double>(q) + static_cast<double>(prob.LNvar) + kLogTwoPi));
      }
    }
    missed[static_cast<size_t>(c)] = missed_bin;
    if (!missed_bin) in_bin = true;
  }
  for (int c = 0; c < hp->noutputs; c++) {
    const double prior = static_cast<double>(hp->class_priors[c]);
    if (in_bin) {
      // A class that missed was set to 0 and never accumulated afterwards, so it keeps its 0.
      if (!missed[static_cast<size_t>(c)])
        outputs[c] = static_cast<float>(std::exp(static_cast<double>(outputs[c])) * prior);
    } else if (hp->use_gauss) {
      outputs[c] = static_cast<float>(std::exp(static_cast<double>(gauss[c])) * prior);
    } else {
      outputs[c] = 0.0f;
    }
  }
  return in_bin || hp->use_gauss ? 1 : 0;
}

// Returns -1 when no score was formed or there are no classes; otherwise returns the class that
// max_pick chooses from the outputs.
int histogram_classify(int model, const float *inputs) {
  if (!histogram_eval(model, inputs)) return -1;
  HISTOGRAM_PARAMS *hp = get(model);
  if (hp->noutputs < 1) return -1;
  return max_pick(hp->outputs, hp->noutputs);
}

// Returns the field's address. For pointer fields such as outputs, this is the address of the
// pointer, so callers must dereference it. A "prob" request needs both class and input in range. A
// "bin" request needs a class only for per-class sets, and an input unless the set is the user
// set. Out of range or unknown names warn and return null.
void *histogram_param(int model, const char *name, int class_, int input) {
  HISTOGRAM_PARAMS *hp = get(model);
  const std::string n = name;
  if (n == "ninputs") return &hp->ninputs;
  if (n == "noutputs" || n == "nclasses") return &hp->noutputs;
  if (n == "outputs") return &hp->outputs;
  if (n == "class_cnt") return &hp->class_cnt;
  if (n == "total_npatterns") return &hp->total_npatterns;
  if (n == "nbins") return &hp->nbins;
  if (n == "grand") return &hp->grand_bins;
  if (n == "prob" || n == "bin") {
    const bool class_needed = n == "prob" || !shared_bins(hp);
    const bool input_needed = n == "prob" || hp->grand_bins != HISTOGRAM_BINS_USER;
    if ((class_needed && (class_ < 0 || class_ >= hp->noutputs)) ||
        (input_needed && (input < 0 || input >= hp->ninputs))) {
      warning("histogram_param: %s of class %d, input %d out of range", name, class_, input);
      return nullptr;
    }
    if (n == "prob") return &hp->prob_list[class_][input];
    return bin_of(hp, class_, input);
  }
  warning("histogram_param: Parameter %s not defined", name);
  return nullptr;
}

int histogram_read_model(FILE *fp) {
  int ninputs = 0, noutputs = 0, bin_type = 0, grand = 0;
  float total = 0.0f;
  PARAM sizes[] = {
      {"ninputs", PARAM_INT, &ninputs, 0, 0},    {"noutputs", PARAM_INT, &noutputs, 0, 0},
      {"total_npat", PARAM_FLOAT, &total, 0, 0}, {"bin_type", PARAM_INT, &bin_type, 0, 0},
      {"grand_type", PARAM_INT, &grand, 0, 0},
  };
  if (get_block(fp, sizes, 5) < 0) return -1;
  // A negative size would make the block loops and the build meaningless, so it is rejected before
  // any further block is read.
  if (ninputs < 0 || noutputs < 0) return HISTOGRAM_BAD_SIZES;

  // Every block is read before the model is built, so that the model's
  // tables follow what the file holds, never the sizes it declares.
  FileModel file;
  const int r = read_blocks(fp, file, ninputs, noutputs, grand);
  if (r < 0) return r;

  const int *nbins = file.nbins.values<int>();
  // The file's bin counts have passed the checks in read_blocks, so the build sizes each table to
  // exactly the blocks that were read.
  const int model = histogram_build(ninputs, noutputs, bin_type, nbins, grand);
  HISTOGRAM_PARAMS *hp = get(model);
  hp->total_npatterns = total;
  file.class_cnt.copy_to(hp->class_cnt);
  size_t next = 0;
  for (int c = 0; c < noutputs; c++) {
    for (int i = 0; i < ninputs; i++) {
      const FileProb &from = file.probs[next++];
      HISTOGRAM_PROB *prob = &hp->prob_list[c][i];
      prob->mean = from.mean;
      prob->var = from.var;
      // A class with zero bins has no bin_prob to receive a copy.
      if (prob->bin_prob != nullptr) from.probs.copy_to(prob->bin_prob);
    }
  }
  next = 0;
  // The starts were stored in the same set order that for_each_set visits, and both the count and
  // the sizes follow grand and the bin counts, so next stays in step with the list.
  for_each_set(hp, [&](HISTOGRAM_BIN *bin) { file.starts[next++].copy_to(bin->bin_ends); });
  return model;
}

// Writes, in order: the sizes, the class counts and bin counts, each class-input density, and then
// the starts in for_each_set's order. The title lines sit between blocks. Returns the stream's
// write status.
int histogram_write_model(int model, FILE *fp) {
  HISTOGRAM_PARAMS *hp = get(model);
  PARAM sizes[] = {
      {"ninputs", PARAM_INT, &hp->ninputs, 0, 0},
      {"noutputs", PARAM_INT, &hp->noutputs, 0, 0},
      {"total_npat", PARAM_FLOAT, &hp->total_npatterns, 0, 0},
      {"bin_type", PARAM_INT, &hp->bin_type, 0, 0},
      {"grand_type", PARAM_INT, &hp->grand_bins, 0, 0},
  };
  param_putblk(fp, sizes, 5);
  PARAM lists[] = {
      {"class_cnt", PARAM_FLOAT_VECTOR, hp->class_cnt, hp->noutputs, 0},
      {"nbins", PARAM_INT_VECTOR, hp->nbins, hp->noutputs, 0},
  };
  param_putblk(fp, lists, 2);
  // Gives a zero-bin class's probs vector an address to point at.
  float none = 0.0f;
  for (int c = 0; c < hp->noutputs; c++) {
    for (int i = 0; i < hp->ninputs; i++) {
      std::fprintf(fp, "PROBABILITIES FOR CLASS %d, INPUT FEATURE %d\n", c, i);
      PARAM table[3];
      for (int k = 0; k < 3; k++)
        table[k] = prob_table(&hp->prob_list[c][i], hp->nbins[c], &none, k);
      param_putblk(fp, table, 3);
    }
  }
  if (hp->grand_bins == HISTOGRAM_BINS_PER_INPUT) {
    for (int i = 0; i < hp->ninputs; i++) {
      std::fprintf(fp, "BIN STARTS FOR INPUT FEATURE %d\n", i);
      write_starts(fp, &hp->grand_bin_list[i], shared_count(hp));
    }
  } else if (hp->grand_bins == HISTOGRAM_BINS_USER) {
    std::fprintf(fp, "BIN STARTS\n");
    write_starts(fp, hp->user_bin, shared_count(hp));
  } else {
    for (int c = 0; c < hp->noutputs; c++) {
      for (int i = 0; i < hp->ninputs; i++) {
        std::fprintf(fp, "BIN STARTS FOR CLASS %d, INPUT FEATURE %d\n", c, i);
        write_starts(fp, &hp->bin_list[c][i], hp->nbins[c]);
      }
    }
  }
  return nn_fwrite_status(fp);
}

// Starts the first training pass by clearing counts, means and variances. A bin-count vector is
// allocated only for a density that has bins and does not already have one. Each set's heap
// returns to one block, and its range becomes empty, with min at the largest float and max at its
// negative, so the first value sets both.
void histogram_train_init(int model) {
  HISTOGRAM_PARAMS *hp = get(model);
  for (int c = 0; c < hp->noutputs; c++) hp->class_cnt[c] = 0.0f;
  hp->total_npatterns = 0.0f;
  for (int c = 0; c < hp->noutputs; c++) {
    for (int i = 0; i < hp->ninputs; i++) {
      HISTOGRAM_PROB *prob = &hp->prob_list[c][i];
      if (prob->bin_npat == nullptr && hp->nbins[c] != 0)
        prob->bin_npat = allocate_ivector(hp->nbins[c]);
      prob->mean = 0.0f;
      prob->var = 0.0f;
    }
  }
  for_each_set(hp, [](HISTOGRAM_BIN *bin) {
    deallocate_vector(bin->sorted_inputs);
    bin->sorted_inputs = allocate_vector(HISTOGRAM_HEAP_BLOCK);
    bin->sorted_length = HISTOGRAM_HEAP_BLOCK;
    bin->min = kFloatMax;
    bin->max = -kFloatMax;
  });
}

// First pass, over every training pattern. User sets are skipped, since histogram_set_bins places
// them. n is the number of values the set has now seen: all patterns for a per-input set, or the
// class's patterns for a per-class set. Because n rises by one per call, growing by one block
// whenever the heap is full is always enough.
void histogram_inc_train1(int model, const float *inputs, int desired_class) {
  HISTOGRAM_PARAMS *hp = get(model);
  if (hp->grand_bins == HISTOGRAM_BINS_USER) return;
  hp->class_cnt[desired_class] += 1.0f;
  hp->total_npatterns += 1.0f;
  const int n =
      static_cast<int>(hp->grand_bins == HISTOGRAM_BINS_PER_INPUT ? hp->total_npatterns
                                                                  : hp->class_cnt[desired_class]);
  for (int i = 0; i < hp->ninputs; i++) {
    HISTOGRAM_BIN *bin = bin_of(hp, desired_class, i);
    const float x = inputs[i];
    if (x < bin->min) bin->min = x;
    if (x > bin->max) bin->max = x;
    if (hp->bin_type != HISTOGRAM_EQUAL_OCCUPANCY) continue;
    if (bin->sorted_length < n) {
      const int grown = bin->sorted_length + HISTOGRAM_HEAP_BLOCK;
      bin->sorted_inputs =
          reallocate_vector(bin->sorted_inputs, static_cast<unsigned>(bin->sorted_length),
                            static_cast<unsigned>(grown));
      bin->sorted_length = grown;
    }
    hist_insert_heap(x, bin->sorted_inputs, n);
  }
}

// Ends the first pass. Each range is scaled about its middle; for example, min 2, max 6 and factor
// 1.5 give width 6 and a range of 1 to 7. Per-input sets are shared, so only the c = 0 loop runs
// for them. Equal-occupancy sets split their sorted values, and all other sets get equal widths no
// narrower than kMinBinWidth.
void histogram_finish_train1(int model, float range_factor) {
  HISTOGRAM_PARAMS *hp = get(model);
  if (hp->grand_bins == HISTOGRAM_BINS_USER) return;
  const bool per_input = hp->grand_bins == HISTOGRAM_BINS_PER_INPUT;
  const int nsets = per_input ? std::min(hp->noutputs, 1) : hp->noutputs;
  for (int c = 0; c < nsets; c++) {
    const int n_class = static_cast<int>(per_input ? hp->total_npatterns : hp->class_cnt[c]);
    const int nbins = hp->nbins[c];
    const int per_bin = nbins > 0 ? n_class / nbins : 0;
    const int remainder = nbins > 0 ? n_class % nbins : 0;
    for (int i = 0; i < hp->ninputs; i++) {
      HISTOGRAM_BIN *bin = bin_of(hp, c, i);
      const float width = (bin->max - bin->min) * range_factor;
      const float middle = bin->min + (bin->max - bin->min) / 2.0f;
      bin->min = middle - width / 2.0f;
      bin->max = middle + width / 2.0f;
      if (hp->bin_type == HISTOGRAM_EQUAL_OCCUPANCY) {
        const float *v = bin->sorted_inputs;
        // The max-heap sort leaves the values ascending, so v[start] is the first value of bin b.
        hist_sort_heap(bin->sorted_inputs, n_class);
        bin->bin_ends[0] = bin->min;
        int start = 0;
        int b = 1;
        for (; b < nbins; b++) {
          start += per_bin;
          // The first remainder bins take one extra value. For example, 10 values in 3 bins give
          // per_bin 3 and remainder 1, so the ends fall at the midpoints of v[3] and v[4], and of
          // v[6] and v[7], making bins of 4, 3 and 3 values.
          if (b < remainder + 1) start += 1;
          if (start >= n_class) break;
          bin->bin_ends[b] = (v[start] + v[start - 1]) / 2.0f;
        }
        // Fewer values than bins: the starts left over close at the range's end.
        for (; b < nbins; b++) bin->bin_ends[b] = bin->max;
        bin->bin_ends[std::max(nbins, 0)] = bin->max;
        // Per-class counts follow directly from this split, which is why histogram_inc_train2
        // skips counting them.
        if (!per_input) {
          int *counts = hp->prob_list[c][i].bin_npat;
          for (int k = 0; counts != nullptr && k < nbins; k++)
            counts[k] = per_bin + (k < remainder ? 1 : 0);
        }
      } else {
        float w = nbins > 0 ? width / static_cast<float>(nbins) : kMinBinWidth;
        if (!(w > kMinBinWidth)) w = kMinBinWidth;
        equal_width_starts(bin, nbins, w);
      }
    }
  }
  // The second pass counts every class again.
  for (int c = 0; c < hp->noutputs; c++) hp->class_cnt[c] = 0.0f;
  hp->total_npatterns = 0.0f;
}

// Only a model with a user set is affected. Its bins get equal widths over the given range; for
// example, -1 to 1 with 4 bins gives ends -1, -0.5, 0, 0.5 and 1.
void histogram_set_bins(int model, float min, float max) {
  HISTOGRAM_PARAMS *hp = get(model);
  if (hp->user_bin == nullptr) return;
  const int nbins = shared_count(hp);
  hp->user_bin->min = min;
  hp->user_bin->max = max;
  equal_width_starts(hp->user_bin, nbins,
                     nbins > 0 ? (max - min) / static_cast<float>(nbins) : 0.0f);
}

// Second pass, over every training pattern. The running population mean and variance are updated
// per input. For example, a first value gives var 0 and mean x, and a second value x2 gives var
// (x2 - x)^2 / 4.
void histogram_inc_train2(int model, const float *inputs, int desired_class) {
  HISTOGRAM_PARAMS *hp = get(model);
  const int d = desired_class;
  hp->class_cnt[d] += 1.0f;
  hp->total_npatterns += 1.0f;
  const float n = hp->class_cnt[d];
  for (int i = 0; i < hp->ninputs; i++) {
    HISTOGRAM_PROB *prob = &hp->prob_list[d][i];
    const float x = inputs[i];
    const float t = (x - prob->mean) * ((x - prob->mean) / n);
    // The variance uses the old mean, so it must be updated before the mean line below it.
    prob->var = (prob->var + t) * (n - 1.0f) / n;
    prob->mean = prob->mean * (n - 1.0f) / n + x / n;
  }
  // Equal-occupancy per-class bins got their counts in the first pass.
  if (!shared_bins(hp) && hp->bin_type == HISTOGRAM_EQUAL_OCCUPANCY) return;
  const int nbins = usable_bins(hp, d);
  for (int i = 0; i < hp->ninputs; i++) {
    HISTOGRAM_BIN *bin = bin_of(hp, d, i);
    const float x = inputs[i];
    int b;
    // hist_get_bin misses values at or below the first end and above the last, so values outside
    // the range are counted in the edge bins here. With no bins, b is -1 and nothing is counted.
    if (x <= bin->min)
      b = 0;
    else if (x >= bin->max)
      b = nbins - 1;
    else
      b = hist_get_bin(bin, x, nbins);
    int *counts = hp->prob_list[d][i].bin_npat;
    if (b >= 0 && b < nbins && counts != nullptr) counts[b] += 1;
  }
}

// Density = (count + 1/total) / ((class patterns + bins/total) * width). Summed over a class's
// bins times their widths, this gives 1, and no bin is 0, so its log stays finite. For example,
// with total 100, a class of 50, 10 bins, count 5 and width 0.1: 5.01 / (50.1 * 0.1) = 1.
void histogram_finish_train2(int model, float minimum_variance) {
  HISTOGRAM_PARAMS *hp = get(model);
  const float total = hp->total_npatterns;
  for (int c = 0; c < hp->noutputs; c++) {
    const float n_class = static_cast<float>(static_cast<int>(hp->class_cnt[c]));
    const float spread = static_cast<float>(hp->nbins[c]) / total;
    const int nbins = usable_bins(hp, c);
    for (int i = 0; i < hp->ninputs; i++) {
      HISTOGRAM_PROB *prob = &hp->prob_list[c][i];
      const HISTOGRAM_BIN *bin = bin_of(hp, c, i);
      for (int b = 0; prob->bin_npat != nullptr && b < nbins; b++) {
        float w = bin->bin_ends[b + 1] - bin->bin_ends[b];
        if (!(w > kMinBinWidth)) w = kMinBinWidth;
        prob->bin_prob[b] =
            (static_cast<float>(prob->bin_npat[b]) + 1.0f / total) / ((n_class + spread) * w);
      }
    }
  }
  // The variance floor is applied after the densities and keeps the Gaussian score's division and
  // log away from tiny variances.
  for (int c = 0; c < hp->noutputs; c++)
    for (int i = 0; i < hp->ninputs; i++)
      if (hp->prob_list[c][i].var < minimum_variance) hp->prob_list[c][i].var = minimum_variance;
}

// Sifts x up from slot n - 1 of a max-heap whose first n - 1 slots already form the heap. With n
// of 0, nothing is written.
void hist_insert_heap(float x, float *array, int n) {
  int pos = n - 1;
  while (pos > 0) {
    const int parent = (pos - 1) / 2;
    if (!(array[parent] < x)) break;
    array[pos] = array[parent];
    pos = parent;
  }
  if (pos >= 0) array[pos] = x;
}

// Repeatedly swaps the heap's largest value to the end of the shrinking heap and sifts the new
// root down, leaving the n values ascending.
void hist_sort_heap(float *array, int n) {
  for (int end = n - 1; end > 0; end--) {
    std::swap(array[0], array[end]);
    int pos = 0;
    for (;;) {
      int child = 2 * pos + 1;
      if (child >= end) break;
      if (child + 1 < end && array[child] < array[child + 1]) child++;
      if (!(array[pos] < array[child])) break;
      std::swap(array[pos], array[child]);
      pos = child;
    }
  }
}

// Bin b covers the interval from just above end b up to end b + 1. For example, with ends 0, 1 and
// 2: 0.5 and 1 give bin 0, 2 gives bin 1, and 0 and 2.5 give -1.
int hist_get_bin(const HISTOGRAM_BIN *bin, float x, int nbins) {
  int i = 0;
  while (i <= nbins && x > bin->bin_ends[i]) i++;
  if (i > nbins || i == 0) return -1;
  return i - 1;
}
