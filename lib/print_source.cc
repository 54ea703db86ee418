// Static C array initialisers printed on standard output.
#include "print_source.h"

#include <cstdio>
#include <vector>

namespace {

// "[NAME]" when a name is given, else "[SIZE]".
void print_dimension(const char *name, int size) {
  if (name != nullptr)
    std::printf("[%s]", name);
  else
    std::printf("[%d]", size);
}

// Both dimensions by name only when both names are given, so that a
// declaration never mixes a macro with the number it stands for.
void print_dimensions(const char *iname, int isize, const char *jname, int jsize) {
  // Example: iname "N" with jname NULL and sizes 3 and 5 prints "[3][5]", not "[N][5]".
  const bool named = iname != nullptr && jname != nullptr;
  print_dimension(named ? iname : nullptr, isize);
  print_dimension(named ? jname : nullptr, jsize);
}

}  // namespace

// Prints four values per line, each as %14.6e followed by ", ", so the last value carries a comma
// too, which a C initialiser accepts. Nine values make lines of 4, 4 and 1, and each later line
// starts with a space.
void print_vector(const float *vector, int isize) {
  for (int i = 0; i < isize; i++) {
    if (i > 0 && i % 4 == 0) std::printf("\n ");
    std::printf("%14.6e, ", static_cast<double>(vector[i]));
  }
}

// Works as print_vector does, for ints: %6d, eight values per line.
void print_ivector(const int *vector, int isize) {
  for (int i = 0; i < isize; i++) {
    if (i > 0 && i % 8 == 0) std::printf("\n ");
    std::printf("%6d, ", vector[i]);
  }
}

void print_vector_initialization(const char *vector_name, const float *vector, int isize,
                                 const char *iname) {
  std::printf("\nstatic float %s", vector_name);
  print_dimension(iname, isize);
  std::printf(" = {\n\t");
  print_vector(vector, isize);
  std::printf("};\n");
}

// Rows are reached through matrix[i], so they need not be contiguous, and each row becomes one
// braced line. Here each dimension is chosen on its own, so a name can stand beside a number.
void print_matrix_initialization(const char *matrix_name, const float *const *matrix, int isize,
                                 int jsize, const char *iname, const char *jname) {
  std::printf("\nstatic float %s", matrix_name);
  print_dimension(iname, isize);
  print_dimension(jname, jsize);
  std::printf(" = {\n");
  for (int i = 0; i < isize; i++) {
    std::printf("\t{");
    print_vector(matrix[i], jsize);
    std::printf("},\n");
  }
  std::printf(" };\n");
}

// features must hold isize indices into vector: element i printed is vector[features[i]]. The
// values are gathered into a temporary array so that print_vector keeps its four-per-line layout.
// A negative isize gives an empty array and no values.
void print_sampled_vector_initialization(const char *vector_name, const float *vector, int isize,
                                         const char *iname, const int *features) {
  std::printf("\nstatic float %s", vector_name);
  print_dimension(iname, isize);
  std::printf(" = {\n\t");
  std::vector<float> picked(static_cast<size_t>(isize > 0 ? isize : 0));
  for (int i = 0; i < isize; i++) picked[static_cast<size_t>(i)] = vector[features[i]];
  print_vector(picked.data(), isize);
  std::printf("\n };\n");
}

// Row i printed is matrix[features[i]], with jsize values each, so features needs isize valid row
// indices.
void print_sampled_matrix_initialization(const char *matrix_name, const float *const *matrix,
                                         int isize, int jsize, const char *iname,
                                         const char *jname, const int *features) {
  std::printf("\nstatic float %s", matrix_name);
  print_dimensions(iname, isize, jname, jsize);
  std::printf(" = {");
  for (int i = 0; i < isize; i++) {
    std::printf("\n\t{");
    print_vector(matrix[features[i]], jsize);
    std::printf("}, ");
  }
  std::printf("\n };\n");
}

// The int form of the matrix printer, without sampling: row i is matrix[i], eight values per line.
void print_imatrix_initialization(const char *matrix_name, const int *const *matrix, int isize,
                                  int jsize, const char *iname, const char *jname) {
  std::printf("\nstatic int %s", matrix_name);
  print_dimensions(iname, isize, jname, jsize);
  std::printf(" = {");
  for (int i = 0; i < isize; i++) {
    std::printf("\n\t{");
    print_ivector(matrix[i], jsize);
    std::printf("}, ");
  }
  std::printf("\n };\n");
}

void print_ivector_initialization(const char *vector_name, const int *vector, int isize,
                                  const char *iname) {
  std::printf("\nstatic int %s", vector_name);
  print_dimension(iname, isize);
  std::printf(" = {\n\t");
  print_ivector(vector, isize);
  std::printf(" };\n");
}
