// Scatter-only and histogram-only runs whose frame stays empty say why: the
// slice test left every pattern out (and -all draws them), or a one-input
// plot puts its patterns beside the y axis. Runs that draw something print
// nothing new.
//
// The data is the bundled iris set: four inputs, sepal length and width
// (about 4 to 8 and 2 to 4.5) and petal length and width.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "region_program.h"

namespace {

namespace fs = std::filesystem;
using program_run::Result;
using program_run::with;

using Strings = std::vector<std::string>;

class EmptyPlot : public RegionProgramTest {
 protected:
  EmptyPlot() : RegionProgramTest(BINREGIONS_PROGRAM, "binregions", "two.param") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RegionProgramTest::SetUp());
    for (const char *name : {"iris.data", "iris.desc"})
      fs::copy_file(fs::path(TESSALY_DATA_DIR) / name, dir / name);
  }
};

// The warning block the error module prints for text.
std::string warned(const std::string &text) {
  return "\nWARNING: binregions\n----------------\n" + text + "\n";
}

const char kSliced[] =
    "plot_bound: no pattern drawn: the slice test left out %d of 150 patterns (an unplotted input "
    "farther than -distance %s from its -other_vars value); -all draws them all";

std::string sliced(int n, const char *distance) {
  char text[512];
  std::snprintf(text, sizeof text, kSliced, n, distance);
  return text;
}

const std::string kSummary =
    "\nWARNING\n-------\n1 non-fatal errors occurred during program execution!\n";

TEST_F(EmptyPlot, AnEmptyScatterOrHistogramSaysWhy) {
  const Strings iris = {"-no_graphics", "-fdesc", "iris.desc", "-fdata", "iris.data",
                        "-npatterns",   "150",    "-xmin",     "0",     "-xmax",
                        "8",            "-ymin",  "0",         "-ymax", "3"};
  const Strings petals = {"-first_dim", "2", "-second_dim", "3"};
  const struct {
    Strings args;
    std::string err;  // "" for none
  } cases[] = {
      // Sepal length and width lie far from the default 0 of the unplotted inputs.
      {with(petals, {"-scatter"}), warned(sliced(150, "0.5")) + kSummary},
      {with(petals, {"-scatter", "-distance", "2"}), warned(sliced(150, "2")) + kSummary},
      {with(petals, {"-histogram"}), warned(sliced(150, "0.5")) + kSummary},
      // -all, a slice that keeps patterns, or a slice through the sepals
      // that keeps none: drawn, or said.
      {with(petals, {"-scatter", "-all"}), ""},
      {with(petals, {"-histogram", "-all"}), ""},
      {with(petals, {"-scatter", "-other_vars", "5.8,3,0,0", "-distance", "1"}), ""},
      {with(petals, {"-histogram", "-other_vars", "5.8,3,0,1.2", "-distance", "1"}), ""},
      {{"-histogram", "-first_dim", "0", "-other_vars", "0,3,4,1.2", "-distance", "0.05"},
       warned(sliced(150, "0.05")) + kSummary},
      // One input on both axes: the patterns sit at the middle of the x
      // axis, 4, above the y axis's end at 3.
      {{"-scatter", "-all", "-first_dim", "2", "-second_dim", "2"},
       warned("plot_bound: no pattern drawn: a one-input plot puts its 150 patterns at y = 4, the "
              "middle of the x axis, outside the y axis from 0 to 3 (-ymin, -ymax)") +
           kSummary},
      {{"-scatter", "-all", "-first_dim", "2", "-second_dim", "2", "-ymax", "5"}, ""},
      // No pattern read, nothing to say.
      {with(petals, {"-scatter", "-npatterns", "0"}), ""},
      {with(petals, {"-histogram", "-npatterns", "0"}), ""},
  };
  for (const auto &c : cases) {
    Result r = run_ok(with(iris, c.args));
    EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1] << " " << c.args.size();
  }
}

}  // namespace
