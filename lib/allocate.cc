// Memory allocation: general blocks, zero-filled typed vectors and row-pointer
// matrices over one contiguous block, with the registry of matrices grown
// without moving their rows.
#include "allocate.h"

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include "errors.h"

namespace {

// Objects beyond PTRDIFF_MAX bytes cannot exist; refusing them here keeps a
// wrapped or hostile count from ever reaching the allocator.
constexpr size_t kMaxBytes = static_cast<size_t>(PTRDIFF_MAX);

// Byte count of count elements of elsize bytes; false on a negative count or
// size, or an overflow. Zero becomes 1 so every request gives a freeable block.
bool byte_count(long long count, long long elsize, size_t *bytes) {
  if (count < 0 || elsize < 0) return false;
  size_t product;
  if (__builtin_mul_overflow(static_cast<size_t>(count), static_cast<size_t>(elsize), &product))
    return false;
  if (product > kMaxBytes) return false;
  *bytes = product == 0 ? 1 : product;
  return true;
}

// Blocks of this size or more start on a huge-page boundary, and their
// whole huge pages are asked to be huge: fresh memory costs a fault on the
// first touch of every page, and touching a large matrix one small page at
// a time can cost more than all the work done in it.
constexpr size_t kLargeBytes = size_t{4} << 20;
constexpr size_t kHugePageBytes = size_t{2} << 20;

// New memory of bytes bytes, zero-filled when zeroed is set, for free();
// NULL when refused. A large block's huge pages lie wholly inside it; the
// rest after the last whole huge page (less than one) keeps small pages,
// so that touching the block's last bytes never takes up a whole huge page
// beyond it: the block costs what it holds, to within one small page. A
// large zero-filled block is not written: its pages are handed back to the
// system, which gives them again as zero pages when first touched, so
// untouched parts cost nothing, as with calloc.
void *allocate_block(size_t bytes, bool zeroed) {
  if (bytes < kLargeBytes) return zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
  void *block = nullptr;
  if (posix_memalign(&block, kHugePageBytes, bytes) != 0) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  char *start = static_cast<char *>(block);
  const size_t whole = bytes & ~(kHugePageBytes - 1);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (zeroed) {
    // Private anonymous pages read as zeros after MADV_DONTNEED; only the
    // pages wholly inside the block are handed back, the last part is
    // written.
    const size_t pages = bytes / page * page;
    if (madvise(start, pages, MADV_DONTNEED) != 0) std::memset(start, 0, pages);
    std::memset(start + pages, 0, bytes - pages);
  }
  madvise(start, whole, MADV_HUGEPAGE);  // hints only
  if (whole < bytes) madvise(start + whole, bytes - whole, MADV_NOHUGEPAGE);
#else
  if (zeroed) std::memset(block, 0, bytes);
#endif
  return block;
}

// The names and words of one kind, as its failure messages print them.
struct KindText {
  const char *allocate_vector;     // "allocate_vector:"
  const char *reallocate_vector;   // "reallocate_vector:"
  const char *allocate_matrix;     // "allocate_matrix:"
  const char *reallocate_matrix;   // "reallocate_matrix:"
  const char *noncontig_matrix;    // "reallocate_matrix_noncontig:"
  const char *vector_word;         // "float vector"
  const char *realloc_vector_word; // the int kind says "integer vector" here
  const char *matrix_word;         // "float matrix"
};

constexpr KindText kFloat = {"allocate_vector:", "reallocate_vector:", "allocate_matrix:",
                             "reallocate_matrix:", "reallocate_matrix_noncontig:",
                             "float vector", "float vector", "float matrix"};
constexpr KindText kDouble = {"allocate_dvector:", "reallocate_dvector:", "allocate_dmatrix:",
                              "reallocate_dmatrix:", "reallocate_dmatrix_noncontig:",
                              "double vector", "double vector", "double matrix"};
constexpr KindText kInt = {"allocate_ivector:", "reallocate_ivector:", "allocate_imatrix:",
                           "reallocate_imatrix:", "reallocate_imatrix_noncontig:",
                           "int vector", "integer vector", "int matrix"};
constexpr KindText kPointer = {"allocate_pvector:", "reallocate_pvector:", "allocate_pmatrix:",
                               "reallocate_pmatrix:", "reallocate_pmatrix_noncontig:",
                               "pointer vector", "pointer vector", "pointer matrix"};
constexpr KindText kStruct = {"allocate_structvector:", "reallocate_structvector:",
                              "allocate_structmatrix:", "reallocate_structmatrix:",
                              "reallocate_structmatrix_noncontig:", "struct vector",
                              "struct vector", "struct matrix"};
constexpr KindText kOffset = {"nr_allocate_vector:", "", "nr_allocate_matrix:", "", "",
                              "float vector", "", "float matrix"};

// Memory the C++ library asks for (containers, strings, new) fails like
// every request of this module: a fatal error, never an uncaught exception.
[[noreturn]] void new_failure() {
  fatal_error("operator new: Can't allocate memory %s", "for a C++ container or object");
}

// An exception nothing catches (a container asked beyond its largest size,
// say) ends the run the same way instead of aborting.
[[noreturn]] void uncaught_exception() {
  if (std::exception_ptr caught = std::current_exception()) {
    try {
      std::rethrow_exception(caught);
    } catch (const std::bad_alloc &) {
      new_failure();
    } catch (const std::length_error &) {
      new_failure();
    } catch (const std::exception &e) {
      fatal_error("Uncaught exception: %s", e.what());
    } catch (...) {
    }
  }
  fatal_error("Uncaught exception");
}

// Installs both handlers before main in every program linked with this
// module, so that no program has to remember a start-up call.
struct FailureHandlers {
  FailureHandlers() {
    std::set_new_handler(new_failure);
    std::set_terminate(uncaught_exception);
  }
};
const FailureHandlers failure_handlers;

[[noreturn]] void vector_failure(const char *name, const char *word, long long count) {
  fatal_error("%s Can't allocate memory for %s with %lld elements", name, word, count);
}

[[noreturn]] void row_failure(const char *name, const char *word, long long nrow, long long ncol,
                              long long elements) {
  fatal_error("%s Can't allocate row pointer memory for %s\nwith %lld rows, %lld columns, and "
              "%lld elements\n",
              name, word, nrow, ncol, elements);
}

[[noreturn]] void data_failure(const char *name, const char *word, long long nrow, long long ncol,
                               long long elements) {
  fatal_error("%s Can't allocate data memory for %s\nwith %lld rows, %lld columns, and "
              "%lld elements\n",
              name, word, nrow, ncol, elements);
}

// One slot of a non-contiguous registry: a row-pointer array with its row
// count, or one of its data blocks with 0; a free slot holds nullptr.
struct NoncontigSlot {
  void *pointer = nullptr;
  int rows = 0;
};

// The registry of one kind; grows by 10 slots, the first free slot is taken.
struct NoncontigRegistry {
  std::vector<NoncontigSlot> slots;

  int find(const void *pointer) const {
    for (size_t i = 0; i < slots.size(); i++)
      if (slots[i].pointer != nullptr && slots[i].pointer == pointer) return static_cast<int>(i);
    return -1;
  }
  int find_block(const void *pointer) const {
    for (size_t i = 0; i < slots.size(); i++)
      if (slots[i].rows == 0 && slots[i].pointer != nullptr && slots[i].pointer == pointer)
        return static_cast<int>(i);
    return -1;
  }
  int free_entry() {
    for (size_t i = 0; i < slots.size(); i++)
      if (slots[i].pointer == nullptr) return static_cast<int>(i);
    slots.resize(slots.size() + 10);
    return static_cast<int>(slots.size() - 10);
  }
  void add(void *pointer, int rows) {
    NoncontigSlot &slot = slots[free_entry()];
    slot.pointer = pointer;
    slot.rows = rows;
  }
};

// The typed family, written once. Row is the row pointer type (float *, ...,
// void * for records); elsize is the element size in bytes; zero_added says
// whether reallocation zeroes what it adds (records are left uninitialised).
template <typename Row>
struct Kind {
  const KindText &text;
  NoncontigRegistry &registry;
  bool zero_added;

  static Row at(void *block, size_t offset) {
    return static_cast<Row>(static_cast<void *>(static_cast<char *>(block) + offset));
  }

  void *allocate_vector(long long n, long long elsize) const {
    size_t bytes;
    if (n > INT_MAX || !byte_count(n, elsize, &bytes))
      vector_failure(text.allocate_vector, text.vector_word, n);
    void *v = allocate_block(bytes, true);
    if (v == nullptr) vector_failure(text.allocate_vector, text.vector_word, n);
    return v;
  }

  void *reallocate_vector(void *v, unsigned int n, unsigned int newn, long long elsize) const {
    size_t bytes;
    if (!byte_count(newn, elsize, &bytes))
      vector_failure(text.reallocate_vector, text.realloc_vector_word, n);
    void *resized = std::realloc(v, bytes);
    if (resized == nullptr) vector_failure(text.reallocate_vector, text.realloc_vector_word, n);
    if (zero_added && newn > n) {
      size_t old_bytes = static_cast<size_t>(n) * static_cast<size_t>(elsize);
      std::memset(static_cast<char *>(resized) + old_bytes, 0, bytes - old_bytes);
    }
    return resized;
  }

  Row *allocate_matrix(int nrow, int ncol, long long elsize) const {
    long long elements = static_cast<long long>(nrow) * ncol;
    size_t row_bytes, data_bytes;
    if (!byte_count(nrow == 0 ? 1 : nrow, sizeof(Row), &row_bytes))
      row_failure(text.allocate_matrix, text.matrix_word, nrow, ncol, elements);
    if (ncol < 0 || !byte_count(elements, elsize, &data_bytes))
      data_failure(text.allocate_matrix, text.matrix_word, nrow, ncol, elements);
    Row *rows = static_cast<Row *>(allocate_block(row_bytes, false));
    if (rows == nullptr) row_failure(text.allocate_matrix, text.matrix_word, nrow, ncol, elements);
    void *block = allocate_block(data_bytes, true);
    if (block == nullptr) data_failure(text.allocate_matrix, text.matrix_word, nrow, ncol, elements);
    point_rows(rows, block, 0, nrow, ncol, elsize);
    if (nrow == 0) rows[0] = at(block, 0);
    return rows;
  }

  // Rows first .. last-1 point into block, whose first row is row first.
  static void point_rows(Row *rows, void *block, int first, int last, int ncol, long long elsize) {
    size_t row_size = static_cast<size_t>(ncol) * static_cast<size_t>(elsize);
    for (int i = first; i < last; i++) rows[i] = at(block, static_cast<size_t>(i - first) * row_size);
  }

  Row *reallocate_matrix(Row *rows, int nrow, int ncol, int newrow, long long elsize) const {
    if (rows == nullptr) return nullptr;
    long long elements = static_cast<long long>(newrow) * ncol;
    if (registry.find(rows) >= 0)
      fatal_error("%s Can't allocate memory for %s\nwith %lld rows, %lld columns, and %lld "
                  "elements\n%s",
                  text.reallocate_matrix, text.matrix_word, static_cast<long long>(newrow),
                  static_cast<long long>(ncol), elements, "Matrix is not contiguous");
    if (newrow == nrow) return rows;
    size_t row_bytes, data_bytes;
    if (nrow < 0 || ncol < 0 || !byte_count(elements, elsize, &data_bytes))
      data_failure(text.reallocate_matrix, text.matrix_word, newrow, ncol, elements);
    if (!byte_count(newrow == 0 ? 1 : newrow, sizeof(Row), &row_bytes))
      row_failure(text.reallocate_matrix, text.matrix_word, newrow, ncol, elements);
    void *block = std::realloc(static_cast<void *>(rows[0]), data_bytes);
    if (block == nullptr) data_failure(text.reallocate_matrix, text.matrix_word, newrow, ncol, elements);
    rows[0] = at(block, 0);  // the old block is gone even if the row array fails
    Row *resized = static_cast<Row *>(std::realloc(static_cast<void *>(rows), row_bytes));
    if (resized == nullptr)
      row_failure(text.reallocate_matrix, text.matrix_word, newrow, ncol, elements);
    point_rows(resized, block, 0, newrow, ncol, elsize);
    if (newrow == 0) resized[0] = at(block, 0);
    if (zero_added && newrow > nrow) {
      size_t row_size = static_cast<size_t>(ncol) * static_cast<size_t>(elsize);
      std::memset(static_cast<char *>(block) + static_cast<size_t>(nrow) * row_size, 0,
                  static_cast<size_t>(newrow - nrow) * row_size);
    }
    return resized;
  }

  Row *reallocate_matrix_noncontig(Row *rows, int nrow, int ncol, int newrow, long long elsize) const {
    if (rows == nullptr) return nullptr;
    if (newrow < nrow) {
      warning("%s %s\nNew rows %d, old rows %d, %d columns\n%s", text.noncontig_matrix,
              "Can't decrease number of rows in a non-contiguous matrix.", newrow, nrow, ncol,
              "Will not alter matrix.");
      return rows;
    }
    if (newrow == nrow) return rows;
    long long added = static_cast<long long>(newrow - nrow) * ncol;
    size_t row_bytes, data_bytes;
    if (!byte_count(newrow, sizeof(Row), &row_bytes))
      fatal_error("%s Can't allocate row pointer memory for %s\nwith %d rows, %d columns\n",
                  text.noncontig_matrix, text.matrix_word, newrow, ncol);
    if (nrow < 0 || ncol < 0 || !byte_count(added, elsize, &data_bytes))
      data_failure(text.noncontig_matrix, text.matrix_word, newrow, ncol, added);
    int slot = registry.find(rows);
    Row *resized = static_cast<Row *>(std::realloc(static_cast<void *>(rows), row_bytes));
    if (resized == nullptr)
      fatal_error("%s Can't allocate row pointer memory for %s\nwith %d rows, %d columns\n",
                  text.noncontig_matrix, text.matrix_word, newrow, ncol);
    if (slot >= 0) {
      registry.slots[slot].pointer = static_cast<void *>(resized);
      registry.slots[slot].rows = newrow;
    } else {
      registry.add(static_cast<void *>(resized), newrow);
      if (nrow == 0)
        std::free(static_cast<void *>(resized[0]));
      else
        registry.add(static_cast<void *>(resized[0]), 0);
    }
    void *block = std::calloc(data_bytes, 1);
    if (block == nullptr) data_failure(text.noncontig_matrix, text.matrix_word, newrow, ncol, added);
    registry.add(block, 0);
    point_rows(resized, block, nrow, newrow, ncol, elsize);
    return resized;
  }

  void deallocate_matrix(Row *rows) const {
    if (rows == nullptr) return;
    int slot = registry.find(rows);
    if (slot < 0) {
      std::free(static_cast<void *>(rows[0]));
      std::free(static_cast<void *>(rows));
      return;
    }
    for (int i = 0; i < registry.slots[slot].rows; i++) {
      int block = registry.find_block(static_cast<void *>(rows[i]));
      if (block >= 0) {
        std::free(registry.slots[block].pointer);
        registry.slots[block] = NoncontigSlot{};
      }
    }
    registry.slots[slot] = NoncontigSlot{};
    std::free(static_cast<void *>(rows));
  }
};

NoncontigRegistry noncontig_float, noncontig_double, noncontig_int, noncontig_pointer,
    noncontig_struct, noncontig_offset;

const Kind<float *> float_kind{kFloat, noncontig_float, true};
const Kind<double *> double_kind{kDouble, noncontig_double, true};
const Kind<int *> int_kind{kInt, noncontig_int, true};
const Kind<void **> pointer_kind{kPointer, noncontig_pointer, true};
const Kind<void *> struct_kind{kStruct, noncontig_struct, false};
const Kind<float *> offset_kind{kOffset, noncontig_offset, true};

// Shifts an address by a number of elements without forming an out-of-range
// pointer in C++ terms (the offset family addresses from nlow, not 0).
template <typename T>
T *shift(T *p, long long elements) {
  return reinterpret_cast<T *>(reinterpret_cast<uintptr_t>(p) +
                               static_cast<uintptr_t>(elements * static_cast<long long>(sizeof(T))));
}

}  // namespace

void *nn_malloc(size_t n, const char *for_message) {
  void *p = n <= kMaxBytes ? allocate_block(n == 0 ? 1 : n, false) : nullptr;
  if (p == nullptr) fatal_error("nn_malloc: Can't allocate %zu bytes %s", n, for_message);
  return p;
}

void *nn_realloc(void *ptr, size_t n, const char *for_message) {
  // realloc(p, 0) would free p and return NULL: ask for one byte instead.
  void *p = n <= kMaxBytes ? std::realloc(ptr, n == 0 ? 1 : n) : nullptr;
  if (p == nullptr) fatal_error("nn_realloc: Can't reallocate %zu bytes %s", n, for_message);
  return p;
}

void nn_free(void *p, const char *for_message) {
  (void)for_message;
  std::free(p);
}

char *nn_strdup(const char *str) {
  size_t length = std::strlen(str);
  char *copy = length < kMaxBytes ? static_cast<char *>(std::malloc(length + 1)) : nullptr;
  if (copy == nullptr) fatal_error("nn_strdup: Can't allocate space for string %s", str);
  std::memcpy(copy, str, length + 1);
  return copy;
}

int *allocate_iindex(int n) {
  int *index = allocate_ivector(n);
  for (int i = 0; i < n; i++) index[i] = i;
  return index;
}

void deallocate_string_vector(char **array, int length) {
  for (int i = length - 1; i >= 0; i--) nn_free(array[i], "for deallocating string vector string");
  deallocate_pvector(reinterpret_cast<void **>(array));
}

float *allocate_vector(long long n) {
  return static_cast<float *>(float_kind.allocate_vector(n, sizeof(float)));
}
float *reallocate_vector(float *v, unsigned int n, unsigned int newn) {
  return static_cast<float *>(float_kind.reallocate_vector(v, n, newn, sizeof(float)));
}
void deallocate_vector(float *v) { std::free(v); }

double *allocate_dvector(long long n) {
  return static_cast<double *>(double_kind.allocate_vector(n, sizeof(double)));
}
double *reallocate_dvector(double *v, unsigned int n, unsigned int newn) {
  return static_cast<double *>(double_kind.reallocate_vector(v, n, newn, sizeof(double)));
}
void deallocate_dvector(double *v) { std::free(v); }

int *allocate_ivector(long long n) { return static_cast<int *>(int_kind.allocate_vector(n, sizeof(int))); }
int *reallocate_ivector(int *v, unsigned int n, unsigned int newn) {
  return static_cast<int *>(int_kind.reallocate_vector(v, n, newn, sizeof(int)));
}
void deallocate_ivector(int *v) { std::free(v); }

void **allocate_pvector(long long n) {
  return static_cast<void **>(pointer_kind.allocate_vector(n, sizeof(void *)));
}
void **reallocate_pvector(void **v, unsigned int n, unsigned int newn) {
  return static_cast<void **>(pointer_kind.reallocate_vector(v, n, newn, sizeof(void *)));
}
void deallocate_pvector(void **v) { std::free(v); }

void *allocate_structvector(long long n, int size) { return struct_kind.allocate_vector(n, size); }
void *reallocate_structvector(void *v, unsigned int n, unsigned int newn, int size) {
  return struct_kind.reallocate_vector(v, n, newn, size);
}
void deallocate_structvector(void *v) { std::free(v); }

float **allocate_matrix(int nrow, int ncol) {
  return float_kind.allocate_matrix(nrow, ncol, sizeof(float));
}
float **reallocate_matrix(float **row_pointers, int nrow, int ncol, int newrow) {
  return float_kind.reallocate_matrix(row_pointers, nrow, ncol, newrow, sizeof(float));
}
float **reallocate_matrix_noncontig(float **row_pointers, int nrow, int ncol, int newrow) {
  return float_kind.reallocate_matrix_noncontig(row_pointers, nrow, ncol, newrow, sizeof(float));
}
void deallocate_matrix(float **m) { float_kind.deallocate_matrix(m); }

double **allocate_dmatrix(int nrow, int ncol) {
  return double_kind.allocate_matrix(nrow, ncol, sizeof(double));
}
double **reallocate_dmatrix(double **row_pointers, int nrow, int ncol, int newrow) {
  return double_kind.reallocate_matrix(row_pointers, nrow, ncol, newrow, sizeof(double));
}
double **reallocate_dmatrix_noncontig(double **row_pointers, int nrow, int ncol, int newrow) {
  return double_kind.reallocate_matrix_noncontig(row_pointers, nrow, ncol, newrow, sizeof(double));
}
void deallocate_dmatrix(double **m) { double_kind.deallocate_matrix(m); }

int **allocate_imatrix(int nrow, int ncol) { return int_kind.allocate_matrix(nrow, ncol, sizeof(int)); }
int **reallocate_imatrix(int **row_pointers, int nrow, int ncol, int newrow) {
  return int_kind.reallocate_matrix(row_pointers, nrow, ncol, newrow, sizeof(int));
}
int **reallocate_imatrix_noncontig(int **row_pointers, int nrow, int ncol, int newrow) {
  return int_kind.reallocate_matrix_noncontig(row_pointers, nrow, ncol, newrow, sizeof(int));
}
void deallocate_imatrix(int **m) { int_kind.deallocate_matrix(m); }

void ***allocate_pmatrix(int nrow, int ncol) {
  return pointer_kind.allocate_matrix(nrow, ncol, sizeof(void *));
}
void ***reallocate_pmatrix(void ***row_pointers, int nrow, int ncol, int newrow) {
  return pointer_kind.reallocate_matrix(row_pointers, nrow, ncol, newrow, sizeof(void *));
}
void ***reallocate_pmatrix_noncontig(void ***row_pointers, int nrow, int ncol, int newrow) {
  return pointer_kind.reallocate_matrix_noncontig(row_pointers, nrow, ncol, newrow, sizeof(void *));
}
void deallocate_pmatrix(void ***m) { pointer_kind.deallocate_matrix(m); }

void **allocate_structmatrix(int nrow, int ncol, int size) {
  return struct_kind.allocate_matrix(nrow, ncol, size);
}
void **reallocate_structmatrix(void **row_pointers, int nrow, int ncol, int newrow, int size) {
  return struct_kind.reallocate_matrix(row_pointers, nrow, ncol, newrow, size);
}
void **reallocate_structmatrix_noncontig(void **row_pointers, int nrow, int ncol, int newrow,
                                         int size) {
  return struct_kind.reallocate_matrix_noncontig(row_pointers, nrow, ncol, newrow, size);
}
void deallocate_structmatrix(void **m) { struct_kind.deallocate_matrix(m); }

float *nr_allocate_vector(int nlow, int nhigh) {
  long long n = static_cast<long long>(nhigh) - nlow + 1;
  float *v = static_cast<float *>(offset_kind.allocate_vector(n, sizeof(float)));
  return shift(v, -static_cast<long long>(nlow));
}

void nr_deallocate_vector(float *v, int nlow, int nhigh) {
  (void)nhigh;
  std::free(shift(v, nlow));
}

float **nr_allocate_matrix(int row_low, int row_high, int col_low, int col_high) {
  long long nrow = static_cast<long long>(row_high) - row_low + 1;
  long long ncol = static_cast<long long>(col_high) - col_low + 1;
  long long elements = nrow * ncol;
  size_t row_bytes, data_bytes;
  if (!byte_count(nrow == 0 ? 1 : nrow, sizeof(float *), &row_bytes))
    row_failure(kOffset.allocate_matrix, kOffset.matrix_word, nrow, ncol, elements);
  if (ncol < 0 || !byte_count(elements, sizeof(float), &data_bytes))
    data_failure(kOffset.allocate_matrix, kOffset.matrix_word, nrow, ncol, elements);
  float **rows = static_cast<float **>(std::malloc(row_bytes));
  if (rows == nullptr) row_failure(kOffset.allocate_matrix, kOffset.matrix_word, nrow, ncol, elements);
  float *block = static_cast<float *>(std::calloc(data_bytes, 1));
  if (block == nullptr) data_failure(kOffset.allocate_matrix, kOffset.matrix_word, nrow, ncol, elements);
  rows[0] = shift(block, -static_cast<long long>(col_low));
  for (long long i = 1; i < nrow; i++) rows[i] = shift(block, i * ncol - col_low);
  return shift(rows, -static_cast<long long>(row_low));
}

void nr_deallocate_matrix(float **m, int row_low, int row_high, int col_low, int col_high) {
  (void)row_high;
  (void)col_high;
  float **rows = shift(m, row_low);
  std::free(shift(rows[0], col_low));
  std::free(rows);
}
