// The data-file line readers. The first bytes choose the sizes a program
// would bring (raw inputs, inputs wanted, a feature list, a normalization,
// mapping outputs); the rest is the data file, read as class lines (one by
// one and by the loader), as mapping lines and as sequence frame lines, and
// counted as the start-up and the priors count it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "allocate.h"
#include "fuzz_support.h"
#include "get_subs.h"
#include "norm_subs.h"

namespace {

// A simple normalization of nraw inputs (means 1, deviations 2), read as a
// program reads one.
void read_simple_normalization(int nraw) {
  std::string text = "<BEGIN_PARAM>\nnormalization 1\nninputs " + std::to_string(nraw) +
                     "\nnclasses 2\ntotal_trials 5\nmax_features " + std::to_string(nraw) +
                     "\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nmeans " + std::to_string(nraw) +
                     "\n0 1\n...\n" + std::to_string(nraw - 1) + " 1\nEND_VECTOR}\n{BEGIN_VECTOR\nsdevs " +
                     std::to_string(nraw) + "\n0 2\n...\n" + std::to_string(nraw - 1) +
                     " 2\nEND_VECTOR}\n<END_PARAM>\n";
  int kind = 0;
  if (norm_read_paramfile(fuzz::text_stream(text),
                          &kind) != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in{data, size};
  const int nraw = 1 + static_cast<int>(in.take() % 8);
  const unsigned choice = in.take();
  const int ninputs = static_cast<int>(choice % static_cast<unsigned>(nraw + 1));
  const bool listed = (choice & 0x10) != 0 && ninputs > 0;
  const bool normalized = (choice & 0x20) != 0;
  const int noutputs = static_cast<int>((choice >> 6) % 4);
  // A feature list of ninputs raw inputs, each chosen by a byte; one past
  // the raw inputs is a feature the reader must refuse.
  std::vector<int> features(static_cast<size_t>(ninputs) + 1, 0);
  if (listed) {
    features[0] = ninputs;
    for (int i = 1; i <= ninputs; i++) features[static_cast<size_t>(i)] = static_cast<int>(in.take() % (nraw + 1));
  }
  const int width = ninputs > 0 ? ninputs : nraw;
  std::vector<float> input(static_cast<size_t>(width));
  std::vector<float> output(static_cast<size_t>(noutputs > 0 ? noutputs : 1));
  fuzz::run([&] {
    norm_free();
    if (normalized) read_simple_normalization(nraw);
    const int *list = listed ? features.data() : nullptr;
    FILE *fp = fuzz::stream(in.data, in.size);
    get_n_lines(fp);
    get_n_tokens(fp);
    float priors[4];
    find_class_priors(fp, 64, 3, priors);
    for (int n = 0; n < 64 && get_class_line(fp, "data", input.data(), nraw, normalized, list, ninputs) >= 0; n++) {
    }
    std::rewind(fp);
    // Kept for the whole process: an exited load must not leak it.
    static float **rows = allocate_matrix(16, 8);
    int classes[16];
    load_class_data(fp, 16, nraw, ninputs, classes, rows, normalized, "data", list);
  });
  fuzz::run([&] {
    const int *list = listed ? features.data() : nullptr;
    FILE *fp = fuzz::stream(in.data, in.size);
    for (int n = 0; n < 64 && get_map_line(fp, "data", input.data(), output.data(), nraw, ninputs,
                                           noutputs, normalized, list) >= 0; n++) {
    }
  });
  fuzz::run([&] {
    const int *list = listed ? features.data() : nullptr;
    FILE *fp = fuzz::stream(in.data, in.size);
    for (int n = 0; n < 64 && get_seq_line(fp, "data", input.data(), nraw, normalized, list, ninputs) >= 0; n++) {
    }
  });
  norm_free();
  return 0;
}
