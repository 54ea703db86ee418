// Table-driven writer and reader of the parameter-block text format of model files.
#ifndef TESSALY_PARAM_UTIL_H
#define TESSALY_PARAM_UTIL_H

#include <cstdio>
#include <cstring>

#include "allocate.h"

// Type codes of a PARAM entry.
enum : unsigned int {
  PARAM_INT = 0,              // int
  PARAM_FLOAT = 1,            // float
  PARAM_FLAG = 2,             // int, written "YES" (nonzero) or "NO"
  PARAM_CHAR = 3,             // int holding a character; read only
  PARAM_STRING = 4,           // char buffer of at least 50 characters
  PARAM_DOUBLE = 5,           // double
  PARAM_INT_VECTOR = 6,       // int[n_dim1]
  PARAM_STRING_VECTOR = 7,    // char[n_dim1 * n_dim2]: n_dim1 slots of n_dim2 characters
  PARAM_FLOAT_VECTOR = 8,     // float[n_dim1]
  PARAM_DOUBLE_VECTOR = 9,    // double[n_dim1]
  PARAM_INT_MATRIX = 10,      // contiguous int[n_dim1][n_dim2], passed by its first element
  PARAM_FLOAT_MATRIX = 11,    // same, float
  PARAM_DOUBLE_MATRIX = 12,   // same, double
};

// Added to the type code of an int, float or double vector or matrix entry
// (PARAM_FLOAT_MATRIX | PARAM_GROWN) whose storage the reader makes as the
// file's entries arrive, so that reading costs what the file holds, never
// the size a count in it declares. The entry's variable points to a
// PARAM_GROWN_ARRAY; n_dim1 and n_dim2 bound the file's sizes as for any
// array. Reading only: the writer prints such an entry as an unknown type.
constexpr unsigned int PARAM_GROWN = 0x100;

// Storage of a PARAM_GROWN entry; start it zeroed ({}). A block naming the
// entry replaces what it held, reusing its storage; the caller frees data
// with nn_free.
struct PARAM_GROWN_ARRAY {
  void *data;        // [nslots] elements of the entry's kind, row order; 0 where nothing was named
  long long nslots;  // the highest slot the file named (or a run filled) + 1
  int named;         // 1 once a block has held the entry
  int rows;          // the file's element count (vector) or rows (matrix)
  int columns;       // the file's columns; 1 for a vector
  size_t capacity;   // bytes that data holds
};

// A PARAM_GROWN_ARRAY that frees what it holds: a model reader reads each
// array of its file into one of these, checks that it holds what the
// file's sizes declare, and only then builds the model from it.
struct ParamFileArray {
  PARAM_GROWN_ARRAY array{};

  ParamFileArray() = default;
  ParamFileArray(ParamFileArray &&other) noexcept : array(other.array) { other.array = {}; }
  ParamFileArray(const ParamFileArray &) = delete;
  ParamFileArray &operator=(const ParamFileArray &) = delete;
  ~ParamFileArray() { clear(); }

  void clear() {
    nn_free(array.data, "for a model file array");
    array = PARAM_GROWN_ARRAY{};
  }
  // As clear, but the storage is kept for the next block to fill: a reader
  // that reads one small array per record then allocates nothing per record.
  void forget() {
    array = PARAM_GROWN_ARRAY{array.data, 0, 0, 0, 0, array.capacity};
  }
  // A block held all rows x columns values (the writer always names the last).
  bool holds(long long rows, long long columns = 1) const {
    return array.named && array.rows == rows && array.columns == columns &&
           array.nslots == rows * columns;
  }
  // As holds for a vector of n values, which may be left out when empty.
  bool holds_or_empty(long long n) const { return array.named ? holds(n) : n == 0; }
  // A block held the array and named slots 0 .. n-1 at least.
  bool covers(long long n) const { return array.named && array.nslots >= n; }
  // Element i, 0 where the file named none.
  template <typename T>
  T at(long long i) const {
    return i < array.nslots ? static_cast<const T *>(array.data)[i] : T{};
  }
  template <typename T>
  const T *values() const {
    return static_cast<const T *>(array.data);
  }
  // What the file named, at the slots it named it, into to, which holds at
  // least the file's rows x columns elements.
  template <typename T>
  void copy_to(T *to) const {
    if (array.nslots > 0) std::memcpy(to, array.data, sizeof(T) * static_cast<size_t>(array.nslots));
  }
};

// One entry of a block table. A counted list is stored as a vector of
// count + 1 elements, element 0 included.
struct PARAM {
  const char *label;  // name at the start of the entry's line; at most 14 characters
  unsigned int type;  // PARAM_INT .. PARAM_DOUBLE_MATRIX, arrays possibly with PARAM_GROWN
  void *variable;     // where the value lives (see the type codes); not owned
  int n_dim1;         // vectors: elements; matrices: rows (reader: the most the file may hold)
  int n_dim2;         // matrices: columns; string vectors: slot width (the file must match)
};

// Writes one block ("<BEGIN_PARAM>", every entry in table order,
// "<END_PARAM>"). Returns nparam. Never fails (fprintf results unchecked).
int param_putblk(FILE *fileptr, const PARAM *tabp, int nparam);

// Skips free text up to the next "<BEGIN_PARAM>" line and reads that block
// into the table. Returns the number of entries set, or -1 when no further
// block exists. A format error prints its message on stdout and exits with
// status 1; entries the block does not name keep their values.
int param_getblk(FILE *fileptr, PARAM *tabp, int nparam);

// Sets the variable of the entry labelled name. An unknown name prints
// "param_setvarptr: Can't find parameter ..." on stdout and exits with status 1.
void param_setvarptr(const char *name, void *varp, PARAM *tabp, int nparam);

// Sets n_dim1 and n_dim2 of the entry labelled name; unknown name as above
// (naming "param_setdim"), exit status 1.
void param_setdim(const char *name, int dim1, int dim2, PARAM *tabp, int nparam);

// The first entry labelled name, or NULL. Cannot fail.
PARAM *param_find(const char *name, PARAM *tabp, int nparam);

// Advances every entry's variable by pincr 4-byte (int or float) elements.
void param_inc_allptrs(int pincr, PARAM *tabp, int nparam);

// Writes one entry: a scalar line, a vector block or a matrix block, with
// runs of equal values compressed. An unwritable type code (PARAM_CHAR or
// unknown) prints "Type %d unknown, parameter %s" on stdout and writes nothing.
void param_put(FILE *fileptr, const PARAM *paramp);

// Reads one line (or one whole array) of a block. Returns 0 at the block's
// end line, 1 for a skipped line or empty array, 2 when an entry was set,
// -1 on a format error (message already printed on stdout). Some errors
// (out-of-range indices, bad flag words) exit with status 1 directly.
int param_get(FILE *fileptr, PARAM *tabp, int nparam);

// The reader's short ways: lines spelled as the writer spells them are read
// by rules of their own, each line kind by one rule, instead of line by line
// through the full reader, which reads everything else. Each way reads the
// same values, prints the same messages and leaves the stream at the same
// place as the full reader; they differ only in speed.
enum : unsigned int {
  PARAM_SHORT_LINES = 1,        // block start and end lines, vector start lines and headers,
                                // scalar lines: read in the stream's buffer
  PARAM_SHORT_ENTRIES = 2,      // array entry, run and end lines: read in the stream's buffer,
                                // and entry lines read whole by the rule instead of by words
  PARAM_SHORT_TABLE_ORDER = 4,  // labels looked for first at the entry that follows, in
                                // table order, the one the block named last
  PARAM_SHORT_ALL = 7,
};

// Sets the short ways the reader takes (all of them from the start) and
// returns the set it took before. For measuring what each way saves and
// for comparing them with the full reader. Cannot fail.
unsigned int param_short_ways(unsigned int ways);

// Write "<BEGIN_PARAM>\n" and "<END_PARAM>\n".
void param_put_begblkstr(FILE *fp);
void param_put_endblkstr(FILE *fp);

// Reads lines of any length until one whose first word is "<BEGIN_PARAM>":
// 0 when found, -1 at end of file. Never refuses a line.
int param_find_begblk(FILE *fileptr);

// Reads one line: 0 when its first word is "<END_PARAM>"; otherwise prints
// "param_find_endblk: Next line not <END_PARAM>" (or "Can't find <END_PARAM>
// line" at end of file) on stdout and returns -1.
int param_find_endblk(FILE *fileptr);

#endif
