// Tests of the allocation layer: zero-filled vectors and matrices, growth,
// the non-contiguous registry and the failure messages.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocate.h"

#if defined(__SANITIZE_ADDRESS__)
// A huge request must come back as NULL so that its fatal message can be
// checked; by default the sanitizer would abort the process itself.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using ::testing::ContainsRegex;
using ::testing::Eq;
using ::testing::ExitedWithCode;

std::string fatal_text(const std::string &message) {
  return "\nERROR: \n----------------\n" + message + "\n";
}

TEST(Allocate, VectorsOfEveryKindAreZeroFilled) {
  float *f = allocate_vector(5);
  double *d = allocate_dvector(5);
  int *i = allocate_ivector(5);
  void **p = allocate_pvector(5);
  auto *s = static_cast<unsigned char *>(allocate_structvector(5, 12));
  for (int k = 0; k < 5; k++) {
    EXPECT_EQ(f[k], 0.0f);
    EXPECT_EQ(d[k], 0.0);
    EXPECT_EQ(i[k], 0);
    EXPECT_EQ(p[k], nullptr);
  }
  for (int k = 0; k < 5 * 12; k++) EXPECT_EQ(s[k], 0);
  deallocate_vector(f);
  deallocate_dvector(d);
  deallocate_ivector(i);
  deallocate_pvector(p);
  deallocate_structvector(s);
}

TEST(Allocate, VectorReallocationKeepsHeadAndZeroesTail) {
  int *v = allocate_ivector(3);
  for (int k = 0; k < 3; k++) v[k] = k + 7;
  v = reallocate_ivector(v, 3, 6);
  EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{7, 8, 9, 0, 0, 0}));
  v = reallocate_ivector(v, 6, 2);
  EXPECT_EQ(std::vector<int>(v, v + 2), (std::vector<int>{7, 8}));
  deallocate_ivector(v);

  int marker = 0;
  void **p = allocate_pvector(2);
  p[0] = p[1] = &marker;
  p = reallocate_pvector(p, 2, 12);
  EXPECT_EQ(p[1], &marker);
  for (int k = 2; k < 12; k++) EXPECT_EQ(p[k], nullptr);
  deallocate_pvector(p);

  double *d = allocate_dvector(1);
  d[0] = 1.5;
  d = reallocate_dvector(d, 1, 4);
  EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{1.5, 0, 0, 0}));
  deallocate_dvector(d);
}

TEST(Allocate, ZeroSizeRequestsGiveFreeableBlocks) {
  void *block = nn_malloc(0, "for nothing");
  ASSERT_NE(block, nullptr);
  block = nn_realloc(block, 0, "for nothing");  // realloc(p, 0) would free p
  ASSERT_NE(block, nullptr);
  nn_free(block, "for nothing");

  float *v = allocate_vector(0);
  ASSERT_NE(v, nullptr);
  v = reallocate_vector(v, 0, 0);
  ASSERT_NE(v, nullptr);
  deallocate_vector(v);
  void *s = allocate_structvector(3, 0);
  ASSERT_NE(s, nullptr);
  deallocate_structvector(s);

  float **m = allocate_matrix(3, 4);
  m = reallocate_matrix(m, 3, 4, 0);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m[0], nullptr);
  m = reallocate_matrix(m, 0, 4, 2);
  EXPECT_EQ(m[1] - m[0], 4);
  EXPECT_EQ(m[1][3], 0.0f);
  deallocate_matrix(m);

  int **empty = allocate_imatrix(2, 0);
  EXPECT_EQ(empty[0], empty[1]);
  deallocate_imatrix(empty);
}

TEST(Allocate, MatrixRowsLieInOneZeroFilledBlock) {
  double **m = allocate_dmatrix(3, 4);
  for (int r = 0; r < 3; r++) {
    EXPECT_EQ(m[r], m[0] + 4 * r);
    for (int c = 0; c < 4; c++) EXPECT_EQ(m[r][c], 0.0);
  }
  deallocate_dmatrix(m);

  // Records: rows are ncol x size bytes apart.
  void **s = allocate_structmatrix(3, 2, 24);
  EXPECT_EQ(static_cast<char *>(s[2]) - static_cast<char *>(s[0]), 2 * 2 * 24);
  deallocate_structmatrix(s);

  // No rows: one entry holding the (empty) block.
  float **none = allocate_matrix(0, 5);
  ASSERT_NE(none, nullptr);
  ASSERT_NE(none[0], nullptr);
  deallocate_matrix(none);
}

// Blocks of several megabytes come zero-filled without being written, even
// when their memory was used and freed before (the repeats make the
// allocator hand back memory it has had), and grow like any other block.
TEST(Allocate, LargeBlocksAreZeroFilledOverReusedMemory) {
  auto nonzero_bytes = [](const void *block, size_t bytes) {
    const auto *b = static_cast<const unsigned char *>(block);
    size_t n = 0;
    for (size_t k = 0; k < bytes; k++) n += b[k] != 0;
    return n;
  };
  const int nfloats = 3 << 20;
  const int record = 5 * 1024 * 1024 + 3;  // not a whole number of pages
  const int nrows = 1 << 20;
  for (int round = 0; round < 3; round++) {
    float *v = allocate_vector(nfloats);
    EXPECT_EQ(nonzero_bytes(v, sizeof(float) * nfloats), 0u) << "round " << round;
    std::memset(v, 0xff, sizeof(float) * nfloats);
    deallocate_vector(v);

    void *s = allocate_structvector(1, record);
    EXPECT_EQ(nonzero_bytes(s, record), 0u) << "round " << round;
    std::memset(s, 0xff, record);
    deallocate_structvector(s);

    float **m = allocate_matrix(nrows, 3);
    EXPECT_EQ(m[nrows - 1], m[0] + 3 * (nrows - 1));
    EXPECT_EQ(nonzero_bytes(m[0], sizeof(float) * 3 * nrows), 0u) << "round " << round;
    for (int r = 0; r < nrows; r++) m[r][0] = m[r][1] = m[r][2] = static_cast<float>(r + 1);
    m = reallocate_matrix(m, nrows, 3, nrows + 5);
    EXPECT_EQ(m[nrows - 1][2], static_cast<float>(nrows));
    EXPECT_EQ(m[nrows + 4][0], 0.0f);
    deallocate_matrix(m);

    void *raw = nn_malloc(static_cast<size_t>(record), "for a test");
    std::memset(raw, 0xff, record);
    raw = nn_realloc(raw, 2 * static_cast<size_t>(record), "for a test");
    EXPECT_EQ(static_cast<unsigned char *>(raw)[record - 1], 0xff);
    nn_free(raw, "for a test");
  }
}

TEST(Allocate, MatrixReallocationKeepsRowsAndZeroesAddedOnes) {
  float **m = allocate_matrix(2, 3);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) m[r][c] = static_cast<float>(10 * r + c + 1);
  m = reallocate_matrix(m, 2, 3, 4);
  for (int r = 0; r < 4; r++) {
    EXPECT_EQ(m[r], m[0] + 3 * r);
    for (int c = 0; c < 3; c++) EXPECT_EQ(m[r][c], r < 2 ? static_cast<float>(10 * r + c + 1) : 0.0f);
  }
  m = reallocate_matrix(m, 4, 3, 1);
  EXPECT_EQ(m[0][2], 3.0f);
  EXPECT_EQ(reallocate_matrix(m, 1, 3, 1), m);
  deallocate_matrix(m);

  void ***p = allocate_pmatrix(1, 2);
  int marker = 0;
  p[0][0] = p[0][1] = &marker;
  p = reallocate_pmatrix(p, 1, 2, 3);
  EXPECT_EQ(p[0][1], &marker);
  for (int r = 1; r < 3; r++)
    for (int c = 0; c < 2; c++) EXPECT_EQ(p[r][c], nullptr);
  deallocate_pmatrix(p);

  EXPECT_EQ(reallocate_matrix(nullptr, 2, 3, 4), nullptr);
  EXPECT_EQ(reallocate_matrix_noncontig(nullptr, 2, 3, 4), nullptr);
  deallocate_matrix(nullptr);
  deallocate_imatrix(nullptr);
}

TEST(Allocate, IdentityIndexAndStringVector) {
  int *index = allocate_iindex(4);
  EXPECT_EQ(std::vector<int>(index, index + 4), (std::vector<int>{0, 1, 2, 3}));
  deallocate_ivector(index);

  // A counted list: element 0 holds the count text, freed with count + 1.
  char **list = reinterpret_cast<char **>(allocate_pvector(3));
  list[0] = nn_strdup("2");
  list[1] = nn_strdup("alpha");
  list[2] = nn_strdup("beta");
  EXPECT_STREQ(list[2], "beta");
  deallocate_string_vector(list, 3);
}

TEST(Allocate, NoncontiguousGrowthKeepsRowAddresses) {
  int **m = allocate_imatrix(2, 3);
  m[0][0] = 1;
  m[1][2] = 6;
  int *row0 = m[0], *row1 = m[1];
  m = reallocate_imatrix_noncontig(m, 2, 3, 5);
  EXPECT_EQ(m[0], row0);
  EXPECT_EQ(m[1], row1);
  EXPECT_EQ(m[0][0], 1);
  EXPECT_EQ(m[1][2], 6);
  EXPECT_EQ(m[3], m[2] + 3);
  for (int r = 2; r < 5; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(m[r][c], 0);
  // A second growth of a registered matrix adds a third block.
  int *row4 = m[4];
  m = reallocate_imatrix_noncontig(m, 5, 3, 7);
  EXPECT_EQ(m[4], row4);
  EXPECT_EQ(m[6][2], 0);
  EXPECT_EQ(reallocate_imatrix_noncontig(m, 7, 3, 7), m);
  deallocate_imatrix(m);  // the sanitizer build reports any block left behind
}

TEST(Allocate, NoncontiguousGrowthFromNoRowsAndManyAtOnce) {
  float **empty = allocate_matrix(0, 4);
  empty = reallocate_matrix_noncontig(empty, 0, 4, 2);
  EXPECT_EQ(empty[1], empty[0] + 4);
  EXPECT_EQ(empty[1][3], 0.0f);
  deallocate_matrix(empty);

  // Each grown matrix takes three slots: more than the first ten.
  std::vector<double **> grown;
  for (int k = 0; k < 6; k++) {
    double **m = allocate_dmatrix(1, 2);
    m[0][1] = k;
    grown.push_back(reallocate_dmatrix_noncontig(m, 1, 2, 3));
  }
  for (int k = 0; k < 6; k += 2) deallocate_dmatrix(grown[k]);
  for (int k = 0; k < 6; k += 2) grown[k] = reallocate_dmatrix_noncontig(allocate_dmatrix(1, 2), 1, 2, 2);
  for (int k = 0; k < 6; k++) {
    EXPECT_EQ(grown[k][0][1], k % 2 ? k : 0);
    deallocate_dmatrix(grown[k]);
  }
  // Afterwards ordinary matrices are contiguous again.
  double **m = allocate_dmatrix(1, 2);
  m = reallocate_dmatrix(m, 1, 2, 3);
  deallocate_dmatrix(m);

  void **s = allocate_structmatrix(1, 2, 16);
  s = reallocate_structmatrix_noncontig(s, 1, 2, 3, 16);
  EXPECT_EQ(static_cast<char *>(s[2]) - static_cast<char *>(s[1]), 2 * 16);
  deallocate_structmatrix(s);
}

TEST(Allocate, NoncontiguousMatrixRefusesShrinkingAndContiguousReallocation) {
  EXPECT_EXIT(
      {
        float **m = reallocate_matrix_noncontig(allocate_matrix(2, 3), 2, 3, 5);
        if (reallocate_matrix_noncontig(m, 5, 3, 4) != m) std::exit(1);
        reallocate_matrix(m, 5, 3, 6);
      },
      ExitedWithCode(255),
      Eq("\nWARNING: \n----------------\nreallocate_matrix_noncontig: Can't decrease number of "
         "rows in a non-contiguous matrix.\nNew rows 4, old rows 5, 3 columns\nWill not alter "
         "matrix.\n" +
         fatal_text("reallocate_matrix: Can't allocate memory for float matrix\nwith 6 rows, 3 "
                    "columns, and 18 elements\nMatrix is not contiguous")));
}

// Bad sizes: negative counts and byte counts that overflow never reach the
// allocator; they end the program with the allocation's own message.
TEST(Allocate, BadSizesAreFatalWithTheRequestedCounts) {
  EXPECT_EXIT(allocate_vector(-1), ExitedWithCode(255),
              Eq(fatal_text("allocate_vector: Can't allocate memory for float vector with -1 "
                            "elements")));
  EXPECT_EXIT(allocate_structvector(INT_MAX, -8), ExitedWithCode(255),
              Eq(fatal_text("allocate_structvector: Can't allocate memory for struct vector with "
                            "2147483647 elements")));
  // Vectors are indexed by int: a wide count past INT_MAX is refused as it is.
  EXPECT_EXIT(allocate_ivector(static_cast<long long>(INT_MAX) + 1), ExitedWithCode(255),
              Eq(fatal_text("allocate_ivector: Can't allocate memory for int vector with "
                            "2147483648 elements")));
  EXPECT_EXIT(allocate_matrix(-2, 3), ExitedWithCode(255),
              Eq(fatal_text("allocate_matrix: Can't allocate row pointer memory for float "
                            "matrix\nwith -2 rows, 3 columns, and -6 elements\n")));
  EXPECT_EXIT(allocate_dmatrix(3, -1), ExitedWithCode(255),
              Eq(fatal_text("allocate_dmatrix: Can't allocate data memory for double matrix\nwith "
                            "3 rows, -1 columns, and -3 elements\n")));
  EXPECT_EXIT(allocate_structmatrix(INT_MAX, INT_MAX, 4), ExitedWithCode(255),
              Eq(fatal_text("allocate_structmatrix: Can't allocate data memory for struct "
                            "matrix\nwith 2147483647 rows, 2147483647 columns, and "
                            "4611686014132420609 elements\n")));
  EXPECT_EXIT(reallocate_dmatrix(allocate_dmatrix(1, 1), 1, INT_MAX, INT_MAX), ExitedWithCode(255),
              Eq(fatal_text("reallocate_dmatrix: Can't allocate data memory for double "
                            "matrix\nwith 2147483647 rows, 2147483647 columns, and "
                            "4611686014132420609 elements\n")));
  EXPECT_EXIT(reallocate_pmatrix_noncontig(allocate_pmatrix(1, 1), 1, INT_MAX, INT_MAX),
              ExitedWithCode(255),
              Eq(fatal_text("reallocate_pmatrix_noncontig: Can't allocate data memory for pointer "
                            "matrix\nwith 2147483647 rows, 2147483647 columns, and "
                            "4611686011984936962 elements\n")));
  EXPECT_EXIT(nn_malloc(SIZE_MAX, "for model structure"), ExitedWithCode(255),
              Eq(fatal_text("nn_malloc: Can't allocate 18446744073709551615 bytes for model "
                            "structure")));
  EXPECT_EXIT(nn_realloc(nullptr, SIZE_MAX, "for pattern list"), ExitedWithCode(255),
              Eq(fatal_text("nn_realloc: Can't reallocate 18446744073709551615 bytes for pattern "
                            "list")));
}

// Lets the address space grow by at most one gigabyte more, so that a
// request of a few gigabytes genuinely fails (overcommit would grant it).
void limit_address_space_growth() {
  unsigned long pages = 0;
  if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
  struct rlimit rl = {limit, limit};
  setrlimit(RLIMIT_AS, &rl);
}

// The end of stderr must be the framed message (a sanitizer may print a
// note of its own before it).
std::string ends_with_fatal(const std::string &message) {
  std::string regex;
  for (char c : fatal_text(message)) {
    if (std::strchr(".[]()*+?{}|^$\\", c) != nullptr) regex += '\\';
    regex += c;
  }
  return regex + "$";
}

TEST(Allocate, FailedAllocationsAreFatalWithTheRequestedCounts) {
  struct FailureCase {
    std::function<void()> request;
    std::string message;
  };
  const std::vector<FailureCase> cases = {
      {[] { nn_malloc(size_t{8} << 30, "for model structure"); },
       "nn_malloc: Can't allocate 8589934592 bytes for model structure"},
      {[] { nn_realloc(allocate_vector(4), size_t{8} << 30, "for pattern list"); },
       "nn_realloc: Can't reallocate 8589934592 bytes for pattern list"},
      {[] { allocate_vector(2000000000); },
       "allocate_vector: Can't allocate memory for float vector with 2000000000 elements"},
      // The old count, and the int kind says "integer" here.
      {[] { reallocate_ivector(allocate_ivector(3), 3, 2000000000u); },
       "reallocate_ivector: Can't allocate memory for integer vector with 3 elements"},
      {[] { allocate_matrix(100000, 100000); },
       "allocate_matrix: Can't allocate data memory for float matrix\nwith 100000 rows, 100000 "
       "columns, and 10000000000 elements\n"},
      {[] { allocate_imatrix(2000000000, 1); },
       "allocate_imatrix: Can't allocate row pointer memory for int matrix\nwith 2000000000 rows, "
       "1 columns, and 2000000000 elements\n"},
      {[] { reallocate_dmatrix(allocate_dmatrix(2, 1000), 2, 1000, 2000000); },
       "reallocate_dmatrix: Can't allocate data memory for double matrix\nwith 2000000 rows, 1000 "
       "columns, and 2000000000 elements\n"},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          limit_address_space_growth();
          c.request();
          std::exit(0);
        },
        ExitedWithCode(255), ContainsRegex(ends_with_fatal(c.message)));
  }
}

// The C++ library's own requests end the same way: a fatal error with exit
// 255, never an uncaught std::bad_alloc (SIGABRT). A container asked beyond
// its largest size, inside code that cannot throw, too.
TEST(Allocate, ContainerAllocationFailuresAreFatal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reports a failed operator new itself";
#else
  const std::string message = "operator new: Can't allocate memory for a C++ container or object";
  const std::vector<std::function<void()>> requests = {
      [] { std::vector<float> v(size_t{2} << 30); },
      [] { std::string s(size_t{8} << 30, 'x'); },
      [] { std::vector<int> v(1); v.resize(size_t{1} << 31); },
  };
  for (const std::function<void()> &request : requests) {
    EXPECT_EXIT(
        {
          limit_address_space_growth();
          request();
          std::exit(0);
        },
        ExitedWithCode(255), ContainsRegex(ends_with_fatal(message)));
  }
  EXPECT_EXIT([]() noexcept { std::vector<double> v; v.reserve(v.max_size() + 1); }(),
              ExitedWithCode(255), ContainsRegex(ends_with_fatal(message)));
#endif
}

// Any other exception that leaves a program ends it with the library's fatal
// error too, never an abort.
TEST(Allocate, UncaughtExceptionsAreFatal) {
  // Thrown through a noexcept call, as an exception leaving main would end.
  const std::function<void()> throw_error = [] { throw std::runtime_error("no such state"); };
  const std::function<void()> throw_int = [] { throw 7; };
  EXPECT_EXIT([&]() noexcept { throw_error(); }(), ExitedWithCode(255),
              ContainsRegex(ends_with_fatal("Uncaught exception: no such state")));
  EXPECT_EXIT([&]() noexcept { throw_int(); }(), ExitedWithCode(255),
              ContainsRegex(ends_with_fatal("Uncaught exception")));
}

TEST(Allocate, OffsetIndexedFamilyAddressesFromItsLowBounds) {
  float *v = nr_allocate_vector(-2, 2);
  for (int k = -2; k <= 2; k++) EXPECT_EQ(v[k], 0.0f);
  v[-2] = 1.0f;
  v[2] = 5.0f;
  nr_deallocate_vector(v, -2, 2);

  float **m = nr_allocate_matrix(-1, 1, -1, 2);
  EXPECT_EQ(&m[0][-1], &m[-1][-1] + 4);
  EXPECT_EQ(&m[1][2], &m[-1][-1] + 11);
  for (int r = -1; r <= 1; r++)
    for (int c = -1; c <= 2; c++) EXPECT_EQ(m[r][c], 0.0f);
  m[1][2] = 3.0f;
  nr_deallocate_matrix(m, -1, 1, -1, 2);
}

// Resident memory of this process in bytes.
long long resident_bytes() {
  FILE *fp = std::fopen("/proc/self/statm", "r");
  long long pages = 0;
  long long resident = 0;
  if (fp == nullptr) return -1;
  if (std::fscanf(fp, "%lld %lld", &pages, &resident) != 2) resident = -1;
  std::fclose(fp);
  return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

// A large block costs about what it holds once written: no rounding up to
// a coarser boundary that the first touch of its last bytes fills. Blocks
// just over 4 MB, each written whole, are held with at most 1/16 more.
TEST(Allocate, LargeBlocksWrittenWholeCostAboutTheirSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow of every block counts as resident memory";
#endif
  if (resident_bytes() < 0) GTEST_SKIP() << "no /proc/self/statm";
  constexpr int kBlocks = 12;
  constexpr long long kFloats = (4LL << 20) / 4 + 1;  // 4 MB and 4 bytes
  const long long before = resident_bytes();
  std::vector<float *> blocks;
  for (int b = 0; b < kBlocks; b++) {
    float *v = allocate_vector(kFloats);
    for (long long i = 0; i < kFloats; i++) v[i] = 1.0f;
    blocks.push_back(v);
  }
  const long long grown = resident_bytes() - before;
  for (float *v : blocks) deallocate_vector(v);
  const long long held = kBlocks * kFloats * 4;
  EXPECT_LE(grown, held + held / 16) << "resident growth " << grown << " for " << held << " bytes";
}

}  // namespace
