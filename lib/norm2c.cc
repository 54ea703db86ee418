// The stored normalization and feature selection as generated C source.
#include "norm2c.h"

#include <cstdio>
#include <string>

#include "errors.h"
#include "norm_subs.h"
#include "print_source.h"

namespace {

int norm_type = NONE;           // kind; anything outside SIMPLE..LDA is kept as NONE
int norm_ninputs = 0;           // raw inputs the normalization was made for
float *means = nullptr;         // [norm_ninputs] of the normalization module
float *sdevs = nullptr;         // [norm_ninputs]
float **transform_matrix = nullptr;  // [norm_ninputs][norm_ninputs], PCA and LDA
const int *features = nullptr;  // the classifier's counted list (caller's)
int ninputs = 0;                // the classifier's inputs

// Decimal texts of the two sizes, used until print_norm_macros names them.
char N2C1[16];
char N2C2[16];
std::string nraw_text;     // NRAW in the generated text
std::string ninputs_text;  // NINPUTS in the generated text

int feature_count() { return features != nullptr ? features[0] : 0; }

// The generated routine picks listed features only when the classifier
// does not take every normalized input.
bool sampled() { return ninputs != norm_ninputs && feature_count() != 0; }

bool transformed() { return norm_type == PCA || norm_type == LDA; }

const char *nraw() { return nraw_text.c_str(); }
const char *ninp() { return ninputs_text.c_str(); }

void print_parameters() {
  if (sampled()) {
    std::printf("/* normalization parameters for selected features */\n");
    const int *picked = features + 1;
    if (transformed()) {
      std::printf("  int m;\n");
      print_sampled_matrix_initialization("transform_matrix", transform_matrix, ninputs,
                                          norm_ninputs, ninp(), nraw(), picked);
    }
    if (norm_type != NONE) {
      print_sampled_vector_initialization("means", means, ninputs, ninp(), picked);
      print_sampled_vector_initialization("sdevs", sdevs, ninputs, ninp(), picked);
    }
    return;
  }
  if (transformed()) {
    std::printf("  int m;\n");
    print_matrix_initialization("transform_matrix", transform_matrix, ninputs, norm_ninputs,
                                ninp(), nraw());
  }
  if (norm_type != NONE) {
    print_vector_initialization("means", means, ninputs, ninp());
    print_vector_initialization("sdevs", sdevs, ninputs, ninp());
  }
}

void print_loop_body() {
  const char *input = sampled() ? "inputs[features[n]]" : "inputs[n]";
  switch (norm_type) {
    case SIMPLE:
      std::printf("    new_inputs[n] = (%s- means[n]) / sdevs[n];\n", input);
      break;
    case PCA:
    case LDA:
      std::printf("\n    new_inputs[n] = (float) 0.0;\n");
      std::printf("    for(m = 0; m < %s; m++){\n", nraw());
      std::printf("      new_inputs[n] += (float)  transform_matrix[n][m] * inputs[m];\n");
      std::printf("    }\n");
      std::printf("    new_inputs[n] = (new_inputs[n]- means[n]) / sdevs[n];\n");
      break;
    default:
      std::printf("    new_inputs[n] = (float) %s;\n", input);
      break;
  }
}

}  // namespace

void get_norm_params(int model, int ninputs_, const int *features_) {
  (void)model;
  ninputs = ninputs_;
  features = features_;
  const int kind = *static_cast<int *>(norm_param("normalization"));
  norm_type = (kind == SIMPLE || kind == PCA || kind == LDA) ? kind : NONE;
  const int stored = *static_cast<int *>(norm_param("ninputs"));
  norm_ninputs = stored != 0 ? stored : ninputs;
  means = *static_cast<float **>(norm_param("means"));
  sdevs = *static_cast<float **>(norm_param("sdevs"));
  transform_matrix = *static_cast<float ***>(norm_param("transform"));

  // The generated routine copies NRAW inputs and writes NINPUTS of them:
  // every check keeps its arrays in bounds.
  if (ninputs > norm_ninputs)
    fatal_error("get_norm_params: %d classifier inputs, but the normalization has %d", ninputs,
                norm_ninputs);
  if (feature_count() < 0 || feature_count() > ninputs)
    fatal_error("get_norm_params: feature count %d outside 0..%d", feature_count(), ninputs);
  // The routine picks ninputs features: a shorter list would have it pick
  // entries past the list's count, which the model never listed.
  if (sampled() && feature_count() < ninputs)
    fatal_error("get_norm_params: feature list of %d entries for %d inputs", feature_count(),
                ninputs);
  if (sampled())
    for (int i = 1; i <= ninputs; i++)
      if (features[i] < 0 || features[i] >= norm_ninputs)
        fatal_error("get_norm_params: feature %d out of range [0,%d-1]", features[i],
                    norm_ninputs);

  std::snprintf(N2C1, sizeof N2C1, "%d", norm_ninputs);
  std::snprintf(N2C2, sizeof N2C2, "%d", ninputs);
  nraw_text = N2C1;
  ninputs_text = N2C2;
}

void print_norm_comments(void) {
  switch (norm_type) {
    case SIMPLE: std::printf("/* norm: SIMPLE */\n"); break;
    case PCA: std::printf("/* norm: PCA with SIMPLE */\n"); break;
    case LDA: std::printf("/* norm: LDA with SIMPLE */\n"); break;
    default: std::printf("/* norm: NONE */\n"); break;
  }
  if (ninputs == norm_ninputs) {
    std::printf("/* %d (all) features */\n", ninputs);
  } else {
    std::printf("/* %d features ", ninputs);
    if (feature_count() != 0) {
      std::printf(": ");
      for (int i = 1; i <= feature_count(); i++) std::printf("%d ", features[i]);
    }
    std::printf("*/\n");
  }
  std::printf("\n");
}

void print_norm_macros(const char *nraw_name, const char *ninputs_name) {
  nraw_text = nraw_name;
  ninputs_text = ninputs_name;
  std::printf("#define %s %d\n", nraw(), norm_ninputs);
  std::printf("#define %s %d\n", ninp(), ninputs);
}

void print_copy_inputs(void) {
  std::printf("  float x[%s];\n", nraw());
  std::printf("  int i;\n");
  std::printf("\n  /* load inputs */\n");
  std::printf("  for(i = 0; i < %s; i++)\n", nraw());
  std::printf("    x[i] = inputs[i];\n");
}

void print_normalize_code(const char *normalize_name) {
  std::printf("\n\nint %s(inputs)\n", normalize_name);
  std::printf("   float *inputs;\n");
  std::printf("{\n");
  if (norm_type == NONE && !sampled()) {
    std::printf("  return((int) %s);\n", ninp());
    std::printf("}\n");
    return;
  }
  // PCA and LDA pick through the sampled transform rows and never index a
  // features array; an unused static array would not compile warning-free.
  if (sampled() && !transformed())
    print_ivector_initialization("features", features + 1, ninputs, ninp());
  std::printf("  int n;\n");
  std::printf("  float new_inputs[%s];\n", nraw());
  print_parameters();
  std::printf("\n");
  std::printf("  for(n = 0; n < %s; n++){\n", ninp());
  print_loop_body();
  std::printf("  }\n");
  std::printf("\n");
  std::printf("  for(n = 0; n < %s; n++){\n", ninp());
  std::printf("    inputs[n] = new_inputs[n];\n");
  std::printf("  }\n");
  std::printf("  return((int) %s);\n", ninp());
  std::printf("}\n");
}

void clear_norm_macros(void) {
  std::printf("#undef %s\n", nraw());
  std::printf("#undef %s\n", ninp());
}
