// Compiling and running the C source that the model-to-C converters print:
// a small driver feeds test vectors to the generated classify routine and
// prints its class and outputs. Also the random normalization that the
// converters' test models start from.
#ifndef TESTS_COMMON_GENERATED_C_H
#define TESTS_COMMON_GENERATED_C_H

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace generated_c {

// What one command left: its exit status (-1 when it did not exit
// normally) and what it printed.
struct Run {
  int status;
  std::string out, err;
};

// Runs argv (argv[0] looked up through the command search path) in dir,
// without a shell.
Run run_command(const std::filesystem::path &dir, const std::vector<std::string> &argv);

// Compiles the C files sources (in dir) and links them into exe with the
// C compiler the build uses, as "-std=c99 -Wall -Werror", and the
// mathematics library.
Run compile(const std::filesystem::path &dir, const std::vector<std::string> &sources,
            const std::string &exe);

// A driver that reads vectors of nraw floats from the file named by its
// argument and prints, for each, the class classify_name returns and its
// noutputs outputs.
std::string driver_source(const std::string &classify_name, int nraw, int noutputs);

// One classified vector.
struct Answer {
  int cls;
  std::vector<double> outputs;
};

// Writes vectors into dir, runs the built driver exe on them and reads its
// answers; a failed run is a test failure (and fewer answers).
std::vector<Answer> run_driver(const std::filesystem::path &dir, const std::string &exe,
                               const std::vector<std::vector<float>> &vectors, int noutputs);

// Writes generated (the converter's output) and a driver for it into dir,
// compiles both, and returns the driver's answers for vectors. A compiler
// diagnostic is a test failure.
std::vector<Answer> classify_generated(const std::filesystem::path &dir,
                                       const std::string &generated,
                                       const std::string &classify_name, int nraw, int noutputs,
                                       const std::vector<std::vector<float>> &vectors);

// Expects the generated code's answers to match the module's: the same
// class for every vector, and each output within relative x |module's| +
// absolute. Returns how often each class was given, unknown (-1) first,
// so that a caller can see the vectors reach more than one class.
std::vector<int> expect_same_answers(const std::vector<Answer> &generated,
                                     const std::vector<Answer> &module, double relative,
                                     double absolute);

// The patterns of a class data file (a class, then nraw inputs, per line):
// their inputs, and their classes through classes.
std::vector<std::vector<float>> read_class_data(const std::filesystem::path &file, int nraw,
                                                std::vector<int> *classes);

// Sets up the normalization module for nraw inputs and noutputs classes:
// kind NONE, or a model of that kind whose means are drawn from
// [-mean_bound, mean_bound], deviations from [0.5, 2] and transform entries
// (where the kind has them) from [-1, 1], input by input, with generator.
void random_normalization(int kind, int nraw, int noutputs, float mean_bound,
                          std::mt19937 &generator);

}  // namespace generated_c

#endif  // TESTS_COMMON_GENERATED_C_H
