// The error-file line readers. The first bytes choose the detail level and
// the numbers of inputs and outputs a reader expects; the rest is the error
// file, read line by line as classification, mapping and sequence lines,
// and, once the classification lines have read without a fatal error, by
// the loader that collects them all.
#include <cstdint>
#include <cstdio>

#include "fuzz_support.h"
#include "get_subs.h"

namespace {

// Lines of the kind read by reader, until the end of the input. The
// vectors are static: an exited read leaves nothing allocated.
void read_lines(FILE *fp, size_t size, int (*reader)(FILE *, const char *, ERROR_LINE *, int),
                int level, int ninputs, int noutputs) {
  static float inputs[8], outputs[8], desired[8];
  ERROR_LINE line{};
  line.inputs = inputs;
  line.ninputs = ninputs;
  line.outputs = outputs;
  line.desired_outputs = desired;
  line.noutputs = noutputs;
  // Every line read takes at least one byte (level 0 reads none: one call).
  for (size_t n = 0; n <= size && reader(fp, "errors", &line, level) >= 0 && level > 0; n++) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in{data, size};
  const unsigned choice = in.take();
  const int level = static_cast<int>(choice % 4);
  const int ninputs = static_cast<int>((choice >> 2) % 6);
  const int noutputs = static_cast<int>((choice >> 5) % 6);
  const bool lines_read = fuzz::run([&] {
    read_lines(fuzz::stream(in.data, in.size), in.size, get_err_line, level, ninputs, noutputs);
  });
  fuzz::run([&] {
    read_lines(fuzz::stream(in.data, in.size), in.size, get_map_err_line, level, ninputs, noutputs);
  });
  fuzz::run([&] {
    read_lines(fuzz::stream(in.data, in.size), in.size, get_seq_err_line, level, ninputs, noutputs);
  });
  if (lines_read) {
    fuzz::run([&] {
      ERROR_LINE *lines = nullptr;
      load_error_file_data(fuzz::stream(in.data, in.size), "errors", &lines, level, ninputs,
                           noutputs);
      reallocate_error_lines(lines, 0, 0, ninputs, noutputs);
    });
  }
  return 0;
}
