// The counts in the headers of model files, through every program that reads
// one: a class or input count of a model file is checked before anything is
// sized by it. Each count is swept through 0, -1, one above the limit of a
// description, 10^8 and the largest int; every run ends within a second of
// CPU time and 50 MB, a count above the limit with a message naming the
// count, the limit and the place in the file, a count of 0 or -1 refused
// unless it sizes nothing. And the model's inputs and classes against a
// description's, just inside and just outside the edge.
//
// The models: the bundled iris models of the region plots, the structure
// plots and the converters, and a vanguard model (one centre list, and one
// per class) and a tree trained on the iris data here.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "child_usage.h"
#include "mistake_programs.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::with;
using program_run::write_file;
using Strings = std::vector<std::string>;

const fs::path bundled = TESSALY_BUNDLED_DATA;

using namespace mistake_programs;

// The arguments with which a program reads the model file model (in the
// scratch directory), with the iris description where the program needs one.
Strings reading(const Program &p, const std::string &model) {
  const std::string name = p.name;
  if (name == "vanguard" || name == "splitter")
    return {"-pathdata", "./", "-fdescribe", "iris.desc", "-finput", "iris.data", "-fparam", model};
  if (name == "blendview" || name == "bellview")
    return {"-no_graphics", "-fplot", "x.plot", "-fparam", model};
  if (name == "layerexport" || name == "tallyexport") return {"-model_file", model};
  return {"-region", "-no_graphics", "-npoints", "4", "-fregion", "x.plot", "-fparam", model};
}

// How program names the model file model in its messages.
std::string place(const Program &p, const std::string &model) {
  const std::string name = p.name;
  const bool as_given = name == "blendview" || name == "bellview" || name == "layerexport" ||
                        name == "tallyexport";
  return as_given ? model : "./" + model;
}

// text with the value of the occurrence-th (from 0) line "label  value" set
// to value; "" when there is no such line.
std::string with_count(const std::string &text, const std::string &label, int occurrence,
                       const std::string &value) {
  int seen = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    const size_t gap = line.find_first_not_of(' ', label.size());
    if (line.compare(0, label.size(), label) == 0 && gap > label.size() &&
        gap != std::string::npos && seen++ == occurrence)
      return text.substr(0, start + gap) + value + text.substr(end);
    start = end + 1;
  }
  return "";
}

class ModelCounts : public program_run::ProgramTest {
 protected:
  ModelCounts()
      : ProgramTest(VANGUARD_PROGRAM, "vanguard", bundled, ACTUAL_DIR, program_run::unmasked) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    program_run::copy_files(bundled, dir);
    const Strings iris = {"-pathdata", "./", "-fdescribe", "iris.desc", "-finput", "iris.data"};
    for (const auto &[program, args] : std::vector<std::pair<Program, Strings>>{
             {vanguard, with(iris, {"-train", "-delta", "0.5", "-features", "2,3", "-fparam",
                                    "vg.param"})},
             {vanguard, with(iris, {"-train", "-cluster_by_class", "-delta", "0.5", "-features",
                                    "2,3", "-fparam", "vgc.param"})},
             {splitter, with(iris, {"-train", "-fparam", "tree.param"})}}) {
      const child_usage::Usage u = child_usage::run_program(dir.string(), program.path, args, 60,
                                                            1024);
      ASSERT_EQ(u.status, 0) << program.name << "\n" << u.err;
    }
  }

  // One count of a model file's header.
  struct Count {
    Program program;
    const char *model;    // the model file it is read from
    const char *label;    // its label in the file
    int occurrence;       // which line of that label (0: the first)
    const char *limited;  // "classes" or "inputs"
    // Above the limit the program names the count and the limit; else the
    // module's reader refuses it as a size the file does not back.
    bool program_names_limit;
    bool zero_sizes_nothing;      // a count of 0 is read as it is
    bool negative_sizes_nothing;  // so is -1
  };

  // Sweeps every count through the values no reader may size anything by.
  void sweep(const std::vector<Count> &counts) {
    for (const Count &c : counts) {
      const bool classes = std::string(c.limited) == "classes";
      const long long limit = classes ? 65536 : 1000000;
      const std::string source = file(c.model);
      for (const long long value : {0LL, -1LL, limit + 1, 100000000LL, INT_MAX + 0LL}) {
        const std::string what = std::string(c.program.name) + " " + c.model + " " + c.label +
                                 "#" + std::to_string(c.occurrence) + " = " +
                                 std::to_string(value);
        const std::string text = with_count(source, c.label, c.occurrence, std::to_string(value));
        ASSERT_FALSE(text.empty()) << what;
        write_file(dir / "count.param", text);
        const child_usage::Usage u = child_usage::run_program(
            dir.string(), c.program.path, reading(c.program, "count.param"), 20, 512);
        EXPECT_LT(u.cpu_seconds, 1.0) << what;
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(u.grown_kb, 50L * 1024) << what;
#endif
        if ((value == 0 && c.zero_sizes_nothing) || (value == -1 && c.negative_sizes_nothing)) {
          EXPECT_EQ(u.status, 0) << what << "\n" << u.err;
        } else if (value > limit && c.program_names_limit) {
          EXPECT_EQ(u.status, 255) << what << "\n" << u.err;
          const std::string message = "the model in " + place(c.program, "count.param") +
                                      " was trained on " + std::to_string(value) + " " +
                                      c.limited + ", more than the " + std::to_string(limit) +
                                      " a description may declare";
          EXPECT_NE(u.err.find(message), std::string::npos) << what << "\n" << u.err;
        } else {
          EXPECT_NE(u.status, 0) << what << "\n" << u.err;
        }
      }
    }
  }
};

// The normalization block heads every model file. Its counts size nothing
// of a model without normalization, and of a simple one only the arrays
// that the file holds; every program checks them against the limits.
TEST_F(ModelCounts, NormalizationBlock) {
  std::vector<Count> counts;
  for (const auto &[program, model, simple] :
       std::vector<std::tuple<Program, const char *, bool>>{
           {vanguard, "vg.param", false},
           {splitter, "tree.param", false},
           {centerregions, "vg.param", false},
           {codebookregions, "iris_codebook.param", false},
           {binregions, "binregions.param", false},
           {blendview, "iris_blend.param", false},
           {bellview, "iris_gauss.param", false},
           {layerexport, "iris.mlp", true},
           {tallyexport, "iris.nbayes", true}}) {
    // A simple normalization of other inputs than its arrays hold is
    // refused by its reader.
    counts.push_back({program, model, "ninputs", 0, "inputs", !simple, !simple, !simple});
    counts.push_back({program, model, "nclasses", 0, "classes", true, true, true});
  }
  sweep(counts);
}

// A cluster file's class count sizes nothing in vanguard's test run and
// only the region plot's output vector in centerregions, which is made
// after the driver has checked the count: 10^8 classes once cost 394 MB and
// seconds before the refusal. Both name the limit.
TEST_F(ModelCounts, ClusterCentres) {
  sweep({{vanguard, "vg.param", "ninputs", 1, "inputs", false, false, false},
         {vanguard, "vg.param", "noutputs", 0, "classes", true, true, false},
         {vanguard, "vgc.param", "noutputs", 0, "classes", true, false, false},
         {centerregions, "vg.param", "ninputs", 1, "inputs", false, false, false},
         {centerregions, "vg.param", "noutputs", 0, "classes", true, true, false}});
}

TEST_F(ModelCounts, CodebookAndHistogram) {
  sweep({{codebookregions, "iris_codebook.param", "ninputs", 1, "inputs", false, false, false},
         {codebookregions, "iris_codebook.param", "nclasses", 1, "classes", true, false, false},
         {binregions, "binregions.param", "nraw", 0, "inputs", false, false, false},
         {binregions, "binregions.param", "ninputs", 1, "inputs", false, false, false},
         {binregions, "binregions.param", "ninputs", 2, "inputs", false, false, false},
         {binregions, "binregions.param", "noutputs", 0, "classes", false, false, false}});
}

TEST_F(ModelCounts, GaussianModels) {
  sweep({{blendview, "iris_blend.param", "ninputs", 1, "inputs", false, false, false},
         {blendview, "iris_blend.param", "noutputs", 0, "classes", false, false, false},
         {bellview, "iris_gauss.param", "ninputs", 1, "inputs", false, false, false},
         {bellview, "iris_gauss.param", "noutputs", 0, "classes", false, false, false}});
}

TEST_F(ModelCounts, ConvertedModels) {
  sweep({{layerexport, "iris.mlp", "net_inputs", 0, "inputs", false, false, false},
         {layerexport, "iris.mlp", "net_outputs", 0, "classes", false, false, false},
         {tallyexport, "iris.nbayes", "nraw", 0, "inputs", false, false, false},
         {tallyexport, "iris.nbayes", "ninputs", 1, "inputs", false, false, false},
         {tallyexport, "iris.nbayes", "ninputs", 2, "inputs", false, false, false},
         {tallyexport, "iris.nbayes", "noutputs", 0, "classes", false, false, false}});
}

// A tree's input count is backed by nothing in its file: the tree reader
// refuses one above the limit before the tree is sized, naming the count.
TEST_F(ModelCounts, Tree) {
  sweep({{splitter, "tree.param", "ninputs", 1, "inputs", false, false, false},
         {splitter, "tree.param", "nclasses", 1, "classes", false, false, false}});
  // Class counts that the file backs, one more than the limit.
  std::string classes = file("tree.param");
  const size_t at = classes.find("class_count 3\n");
  ASSERT_NE(at, std::string::npos);
  std::string counts = "class_count 65537\n";
  for (int c = 0; c < 65537; c++) counts += std::to_string(c) + "    1\n";
  const size_t end = classes.find("END_VECTOR}", at);
  classes.replace(at, end - at, counts);
  write_file(dir / "classes.param", with_count(classes, "nclasses", 1, "65537"));
  write_file(dir / "inputs.param", with_count(file("tree.param"), "ninputs", 1, "1000001"));
  const struct {
    const char *model;
    const char *message;
  } cases[] = {
      {"classes.param",
       "splitter_read_model: the tree was trained on 65537 classes, more than the 65536 a "
       "description may declare\nin ./classes.param, line "},
      {"inputs.param",
       "splitter_read_model: the tree was trained on 1000001 inputs, more than the 1000000 a "
       "description may declare\nin ./inputs.param, line "},
  };
  for (const auto &c : cases) {
    const child_usage::Usage u = child_usage::run_program(
        dir.string(), splitter.path, reading(splitter, c.model), 20, 512);
    EXPECT_EQ(u.status, 255) << c.model;
    EXPECT_NE(u.err.find(c.message), std::string::npos) << c.model << "\n" << u.err;
  }
}

// Every iris model holds 4 raw inputs and 3 classes. A description of one
// input more, or (where classes must match) of one class fewer or more, is
// refused naming both counts; the region and structure plots also take a
// description of more classes than the model (the extra ones are never
// drawn). vanguard's centres answer for no class: only the inputs count.
TEST_F(ModelCounts, ModelAgainstTheDescriptionAtTheEdge) {
  for (const auto &[name, ninputs, noutputs] :
       std::vector<std::tuple<std::string, int, int>>{{"in5.desc", 5, 3},
                                                      {"out2.desc", 4, 2},
                                                      {"out4.desc", 4, 4}})
    write_file(dir / name, "describe -class -ninputs " + std::to_string(ninputs) +
                               " -noutputs " + std::to_string(noutputs) + "\n");
  const std::string inputs = " was trained on 4 inputs, the description in5.desc declares 5";
  const std::string fewer = " was trained on 3 classes, the description out2.desc declares 2";
  const std::string more = " was trained on 3 classes, the description out4.desc declares 4";
  const struct {
    Program program;
    const char *model;
    const char *place;  // how the program names the model file
  } readers[] = {{centerregions, "vg.param", "./vg.param"},
                 {codebookregions, "iris_codebook.param", "./iris_codebook.param"},
                 {binregions, "binregions.param", "./binregions.param"},
                 {blendview, "iris_blend.param", "iris_blend.param"},
                 {bellview, "iris_gauss.param", "iris_gauss.param"},
                 {splitter, "tree.param", "./tree.param"},
                 {vanguard, "vg.param", "./vg.param"}};
  for (const auto &r : readers) {
    const std::string name = r.program.name;
    const std::string model = std::string("the model in ") + r.place;
    const bool trainer = name == "vanguard" || name == "splitter";
    const std::string desc_flag = trainer || name.find("view") != std::string::npos
                                      ? "-fdescribe"
                                      : "-fdesc";
    const Strings args = reading(r.program, r.model);
    struct Edge {
      const char *desc;
      std::string refusal;
    };
    std::vector<Edge> edges = {{"iris.desc", ""}, {"in5.desc", model + inputs}};
    if (name == "splitter") {
      edges.push_back({"out2.desc", model + fewer});
      edges.push_back({"out4.desc", model + more});
    } else if (name != "vanguard") {
      edges.push_back({"out4.desc", ""});
      edges.push_back({"out2.desc", model + fewer});
    }
    for (const Edge &e : edges) {
      Strings run_args = args;
      if (trainer) {
        run_args[3] = e.desc;
      } else {
        run_args.push_back(desc_flag);
        run_args.push_back(e.desc);
      }
      const child_usage::Usage u =
          child_usage::run_program(dir.string(), r.program.path, run_args, 20, 1024);
      const std::string what = name + " " + e.desc;
      if (e.refusal.empty()) {
        EXPECT_EQ(u.status, 0) << what << "\n" << u.err;
      } else {
        EXPECT_EQ(u.status, 255) << what;
        EXPECT_NE(u.err.find(e.refusal), std::string::npos) << what << "\n" << u.err;
      }
    }
  }
}

}  // namespace
