// The parameter-block reader: a table with an entry of every type reads
// block after block of the input. After each block the table is written
// out, and that text must read back and write again unchanged: what the
// writer writes, the reader takes as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "allocate.h"
#include "fuzz_support.h"
#include "param_util.h"

namespace {

// Storage of every entry of the table.
struct Values {
  int i = 0, flag = 0, c = 0;
  float f = 0;
  double d = 0;
  char s[50] = "none";  // a written scalar string must be a word to read back
  int iv[8] = {};
  char sv[4][12] = {};
  float fv[8] = {};
  double dv[8] = {};
  int im[3][4] = {};
  float fm[3][4] = {};
  double dm[3][4] = {};
  PARAM_GROWN_ARRAY gv{}, gm{};
};

// The written entries first: the character and the grown arrays are read
// only, so the writer is given the first kWritten entries.
constexpr int kWritten = 12;
constexpr int kEntries = 15;

void table(Values &v, PARAM (&tab)[kEntries]) {
  const PARAM entries[kEntries] = {
      {"i", PARAM_INT, &v.i, 0, 0},
      {"f", PARAM_FLOAT, &v.f, 0, 0},
      {"flag", PARAM_FLAG, &v.flag, 0, 0},
      {"s", PARAM_STRING, v.s, 0, 0},
      {"d", PARAM_DOUBLE, &v.d, 0, 0},
      {"iv", PARAM_INT_VECTOR, v.iv, 8, 0},
      {"sv", PARAM_STRING_VECTOR, v.sv, 4, 12},
      {"fv", PARAM_FLOAT_VECTOR, v.fv, 8, 0},
      {"dv", PARAM_DOUBLE_VECTOR, v.dv, 8, 0},
      {"im", PARAM_INT_MATRIX, v.im, 3, 4},
      {"fm", PARAM_FLOAT_MATRIX, v.fm, 3, 4},
      {"dm", PARAM_DOUBLE_MATRIX, v.dm, 3, 4},
      {"c", PARAM_CHAR, &v.c, 0, 0},
      {"gv", PARAM_INT_VECTOR | PARAM_GROWN, &v.gv, 100, 0},
      {"gm", PARAM_FLOAT_MATRIX | PARAM_GROWN, &v.gm, 1000000, 3},
  };
  for (int k = 0; k < kEntries; k++) tab[k] = entries[k];
}

std::string written(PARAM (&tab)[kEntries]) {
  return fuzz::captured([&](FILE *fp) { param_putblk(fp, tab, kWritten); });
}

// The values of the input's blocks and of the rewritten text; static, so
// that an exited run leaves nothing unfreed for good.
Values *read_values = nullptr;
Values *reread_values = nullptr;

void fresh(Values *&v) {
  if (v != nullptr) {
    nn_free(v->gv.data, "");
    nn_free(v->gm.data, "");
  }
  delete v;
  v = new Values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::run([&] {
    fresh(read_values);
    PARAM tab[kEntries];
    table(*read_values, tab);
    FILE *fp = fuzz::stream(data, size);
    for (int block = 0; block < 64 && param_getblk(fp, tab, kEntries) >= 0; block++) {
      const std::string text = written(tab);
      fresh(reread_values);
      PARAM again[kEntries];
      table(*reread_values, again);
      FILE *back = fuzz::text_stream(text);
      fuzz::reading_own_output(true);
      if (param_getblk(back, again, kEntries) != kWritten || written(again) != text) std::abort();
      fuzz::reading_own_output(false);
    }
  });
  return 0;
}
