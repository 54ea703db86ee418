// What the model-file harnesses share: data lines that fit a model's
// inputs, for the real data reader to read as a test run reads them.
#ifndef TESSALY_TESTS_FUZZ_MODEL_H
#define TESSALY_TESTS_FUZZ_MODEL_H

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "get_subs.h"
#include "norm_subs.h"

namespace fuzz {

// The raw inputs per data line a test run needs for a model of ninputs
// inputs and this feature list under the current normalization: the
// normalization's inputs, else one past the highest feature, else ninputs.
inline int raw_inputs_for(int ninputs, const int *features) {
  const int kind = norm_normalization();
  if (kind == SIMPLE || kind == PCA || kind == LDA) return *static_cast<int *>(norm_param("ninputs"));
  int nraw = ninputs;
  if (features != nullptr && features[0] > 0) {
    nraw = 0;
    for (int i = 1; i <= features[0]; i++)
      if (features[i] + 1 > nraw) nraw = features[i] + 1;
  }
  return nraw;
}

// Four data lines of nraw values each, classes 0 to 3 (0 for an empty line).
inline std::string data_lines(int nraw) {
  std::string text;
  for (int line = 0; line < 4; line++) {
    text += std::to_string(line);
    for (int i = 0; i < nraw; i++) {
      text += ' ';
      text += std::to_string((line * 3 + i * 5) % 7 - 2.5);
    }
    text += "\n";
  }
  return text;
}

// Data lines longer than this are not made: the reader has been tested by then.
constexpr int kMaxDataRaw = 64;

// Reads data lines that fit a model of ninputs inputs and this feature list
// under the normalization in force, as a test run reads them, and hands each
// input vector ([ninputs]) to use. Nothing is read when the lines would need
// no value or more than kMaxDataRaw of them. The vector is kept between runs,
// so that an exit leaves nothing to free.
template <typename Use>
void each_data_line(int ninputs, const int *features, Use use) {
  static std::vector<float> input;
  const int nraw = raw_inputs_for(ninputs, features);
  if (nraw < 1 || nraw > kMaxDataRaw || ninputs < 1 || ninputs > kMaxDataRaw) return;
  const int kind = norm_normalization();
  const bool normalized = kind == SIMPLE || kind == PCA || kind == LDA;
  input.assign(static_cast<size_t>(ninputs), 0.0f);
  FILE *lines = text_stream(data_lines(nraw));
  while (get_class_line(lines, "data", input.data(), nraw, normalized, features, ninputs) >= 0)
    use(input.data());
}

}  // namespace fuzz

#endif  // TESSALY_TESTS_FUZZ_MODEL_H
