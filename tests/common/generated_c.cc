// Compiling generated classifier source with a driver, and running it; the
// converters' random test normalization.
#include "generated_c.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "norm_subs.h"
#include "program_run.h"

namespace generated_c {

namespace fs = std::filesystem;
using program_run::read_file;

// Output goes to files in dir rather than to pipes, so a command that prints a lot cannot block on
// a full pipe while the parent waits; both files are read back after it ends.
Run run_command(const fs::path &dir, const std::vector<std::string> &argv) {
  const fs::path out = dir / "command.out";
  const fs::path err = dir / "command.err";
  const pid_t pid = fork();
  if (pid == 0) {
    // chdir comes first so that relative source and executable names in argv resolve inside dir.
    if (chdir(dir.c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen(err.c_str(), "w", stderr))
      _exit(127);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // execvp searches PATH only when argv[0] has no slash, as for the compiler; run_driver passes
    // a path with slashes.
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Every call overwrites command.out and command.err, so the texts returned belong to this
  // command alone.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

Run compile(const fs::path &dir, const std::vector<std::string> &sources, const std::string &exe) {
  // -Werror turns any warning in the generated code into a failed build, and the build's compiler
  // is used in place of any on PATH.
  std::vector<std::string> argv = {TESSALY_CC, "-std=c99", "-Wall", "-Werror", "-o", exe};
  argv.insert(argv.end(), sources.begin(), sources.end());
  // -lm comes after the sources so that the linker resolves their mathematics calls against it.
  argv.push_back("-lm");
  return run_command(dir, argv);
}

std::string driver_source(const std::string &classify_name, int nraw, int noutputs) {
  std::ostringstream c;
  // main returns 2 on a bad argument or unopenable file; otherwise it keeps reading nraw numbers
  // per vector, and when fscanf fails it returns 0 if fclose succeeds, so a short last vector gets
  // no answer line.
  c << "#include <stdio.h>\n"
    << "int " << classify_name << "(float *inputs, float *outputs);\n"
    << "int main(int argc, char **argv) {\n"
    << "  float in[" << nraw << "], out[" << noutputs << "];\n"
    << "  FILE *f;\n"
    << "  int i;\n"
    << "  if (argc != 2 || (f = fopen(argv[1], \"r\")) == NULL) return 2;\n"
    << "  for (;;) {\n"
    << "    for (i = 0; i < " << nraw << "; i++)\n"
    << "      if (fscanf(f, \"%f\", &in[i]) != 1) return fclose(f) != 0;\n"
    << "    printf(\"%d\", " << classify_name << "(in, out));\n"
    << "    for (i = 0; i < " << noutputs << "; i++) printf(\" %.9g\", out[i]);\n"
    << "    printf(\"\\n\");\n"
    << "  }\n"
    << "}\n";
  return c.str();
}

std::vector<Answer> run_driver(const fs::path &dir, const std::string &exe,
                               const std::vector<std::vector<float>> &vectors, int noutputs) {
  {
    std::FILE *f = std::fopen((dir / "vectors.txt").c_str(), "w");
    for (const auto &v : vectors) {
      // %.9g prints enough digits to read each float back exactly, so the driver sees the same
      // inputs as the module.
      for (float x : v) std::fprintf(f, "%.9g ", static_cast<double>(x));
      std::fprintf(f, "\n");
    }
    std::fclose(f);
  }
  // The executable is named by a path with slashes, so execvp runs that file in dir and does not
  // search PATH.
  const Run r = run_command(dir, {(dir / exe).string(), "vectors.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Answer> answers;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Answer a{};
    a.outputs.resize(static_cast<size_t>(noutputs));
    // Each line is read as the class and then noutputs numbers; a short line sets the fail bit and
    // fails the expectation, but its answer is still kept.
    words >> a.cls;
    for (double &o : a.outputs) words >> o;
    EXPECT_FALSE(words.fail()) << line;
    answers.push_back(a);
  }
  // A driver that stopped early prints fewer lines than there are vectors, which this catches.
  EXPECT_EQ(answers.size(), vectors.size());
  return answers;
}

std::vector<Answer> classify_generated(const fs::path &dir, const std::string &generated,
                                       const std::string &classify_name, int nraw, int noutputs,
                                       const std::vector<std::vector<float>> &vectors) {
  // Each temporary ofstream is closed at the end of its statement, so both files are complete
  // before the compiler reads them.
  std::ofstream(dir / "generated.c") << generated;
  std::ofstream(dir / "driver.c") << driver_source(classify_name, nraw, noutputs);
  const Run built = compile(dir, {"generated.c", "driver.c"}, "driver");
  EXPECT_EQ(built.status, 0) << built.out << built.err;
  // Warnings are already errors; this also rejects anything the compiler prints while still
  // exiting with 0.
  EXPECT_EQ(built.err, "") << "the compiler had something to say";
  if (built.status != 0) return {};
  return run_driver(dir, "driver", vectors, noutputs);
}

std::vector<int> expect_same_answers(const std::vector<Answer> &generated,
                                     const std::vector<Answer> &module, double relative,
                                     double absolute) {
  EXPECT_EQ(generated.size(), module.size());
  std::vector<int> counts;
  for (size_t v = 0; v < generated.size() && v < module.size(); v++) {
    EXPECT_EQ(generated[v].cls, module[v].cls) << "vector " << v;
    // Classes shift by one so that unknown (-1) lands in slot 0: class 2 counts in slot 3, and
    // counts grows to fit the largest class seen.
    const size_t slot = static_cast<size_t>(module[v].cls + 1);
    if (counts.size() <= slot) counts.resize(slot + 1);
    counts[slot]++;
    // With relative 1e-5, absolute 1e-6 and a module output of 100, the outputs may differ by up
    // to 0.001001.
    for (size_t o = 0; o < module[v].outputs.size(); o++)
      EXPECT_NEAR(generated[v].outputs[o], module[v].outputs[o],
                  relative * std::fabs(module[v].outputs[o]) + absolute)
          << "vector " << v << " output " << o;
  }
  return counts;
}

std::vector<std::vector<float>> read_class_data(const fs::path &file, int nraw,
                                                std::vector<int> *classes) {
  std::vector<std::vector<float>> vectors;
  std::istringstream in(read_file(file));
  int cls;
  // Each record starts with its integer class; a record cut short at the end fails the stream and
  // is dropped, so vectors and classes keep the same length.
  while (in >> cls) {
    std::vector<float> v(static_cast<size_t>(nraw));
    for (float &x : v) in >> x;
    if (!in) break;
    vectors.push_back(v);
    classes->push_back(cls);
  }
  EXPECT_FALSE(vectors.empty()) << file;
  return vectors;
}

void random_normalization(int kind, int nraw, int noutputs, float mean_bound,
                          std::mt19937 &generator) {
  auto uniform = [&generator](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(generator);
  };
  // NONE draws nothing from generator: any earlier model is freed and norm_setup_none sets up the
  // inputs and outputs.
  if (kind == NONE) {
    norm_free();
    norm_setup_none(nraw, noutputs);
    return;
  }
  norm_build(nraw, noutputs, kind);
  // norm_param gives the address of each array pointer, hence the extra dereference; transform is
  // null for kinds without one, which the inner loop's condition checks.
  float *means = *static_cast<float **>(norm_param("means"));
  float *sdevs = *static_cast<float **>(norm_param("sdevs"));
  float **transform = *static_cast<float ***>(norm_param("transform"));
  // The draws come input by input, mean, deviation and then that input's transform row, so the
  // same seed and kind give the same model.
  for (int i = 0; i < nraw; i++) {
    means[i] = uniform(-mean_bound, mean_bound);
    sdevs[i] = uniform(0.5f, 2.0f);
    for (int j = 0; transform != nullptr && j < nraw; j++) transform[i][j] = uniform(-1.0f, 1.0f);
  }
}

}  // namespace generated_c
