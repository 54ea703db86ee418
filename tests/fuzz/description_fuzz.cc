// The data description reader: one logical line of option flags into a
// description record, then what the programs do with it: the label lookups
// and freeing the record.
#include <cstdint>
#include <cstdlib>

#include "allocate.h"
#include "fuzz_support.h"
#include "main_subs.h"
#include "norm_subs.h"

namespace {

// The record being read; kept across an exited run so that the next input
// frees what the read had filled in.
DEFAULTS_FILE_STRUCT *record = nullptr;

int list_count(char **list) { return list != nullptr && list[0] != nullptr ? std::atoi(list[0]) : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  free_defaults_file_struct(record);
  record = static_cast<DEFAULTS_FILE_STRUCT *>(nn_malloc(sizeof *record, "for the defaults file struct"));
  *record = DEFAULTS_FILE_STRUCT{};
  fuzz::run([&] {
    read_defaults_fp(fuzz::stream(data, size), record);
    const int nclasses = list_count(record->output_labels);
    for (int n = 0; n <= nclasses; n++) get_class_label(n, record->output_labels);
    const int nlabels = list_count(record->input_labels);
    for (int n = 0; n <= nlabels; n++) get_input_label(n, record->input_labels, nullptr, NONE);
  });
  free_defaults_file_struct(record);
  record = nullptr;
  return 0;
}
