// The normalization reader: a stored normalization is read, applied to a few
// vectors as the data readers apply it, and written back; the written
// blocks must read again and write unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "norm_subs.h"

namespace {

std::string written() {
  return fuzz::captured([](FILE *fp) {
    if (norm_write_paramfile(fp) != 0) std::abort();
  });
}

// The vector applied; static, so that an exited run leaves nothing to free.
std::vector<float> vector_in;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::run([&] {
    norm_free();
    int kind = 0;
    if (norm_read_paramfile(fuzz::stream(data, size), &kind) != 0) return;
    const int ninputs = *static_cast<int *>(norm_param("ninputs"));
    if (kind == SIMPLE || kind == PCA || kind == LDA) {
      vector_in.assign(static_cast<size_t>(ninputs), 0.0f);
      for (int v = 0; v < 3; v++) {
        for (int i = 0; i < ninputs; i++) vector_in[static_cast<size_t>(i)] = static_cast<float>(v * 7 - i);
        norm_apply(vector_in.data());
      }
      norm_mean();
      norm_sdev();
    }
    const std::string text = written();
    fuzz::reading_own_output(true);
    if (norm_read_paramfile(fuzz::text_stream(text),
                            &kind) != 0 ||
        written() != text)
      std::abort();
    fuzz::reading_own_output(false);
  });
  norm_free();
  return 0;
}
