// What the model-file harnesses share: data lines that fit a model's
// inputs, for the real data reader to read as a test run reads them.
#ifndef TESSALY_TESTS_FUZZ_MODEL_H
#define TESSALY_TESTS_FUZZ_MODEL_H

#include <string>

#include "fuzz_support.h"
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

}  // namespace fuzz

#endif  // TESSALY_TESTS_FUZZ_MODEL_H
