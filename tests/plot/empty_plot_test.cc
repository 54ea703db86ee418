// Scatter and histogram runs that leave patterns out say how many, of how
// many, and why: the slice test (which -all turns off), the axes, or a
// one-input plot that puts its patterns beside the y axis. Runs that draw
// every pattern they read print nothing new.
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
    for (const char *name : {"iris.data", "iris.desc", "binregions.param"})
      fs::copy_file(fs::path(TESSALY_DATA_DIR) / name, dir / name);
  }
};

// The warning block the error module prints for text.
std::string warned(const std::string &text) {
  return "\nWARNING: binregions\n----------------\n" + text + "\n";
}

const char kSliced[] =
    "plot_bound: %d of 150 patterns lie off the slice and are not drawn (an unplotted input "
    "farther than -distance %s from its -other_vars value); -all draws them all";

std::string sliced(int n, const char *distance) {
  char text[512];
  std::snprintf(text, sizeof text, kSliced, n, distance);
  return text;
}

std::string outside(int n) {
  return "plot_bound: " + std::to_string(n) + " of 150 patterns lie outside the axes and are not "
         "drawn";
}

std::string summary(int warnings) {
  return "\nWARNING\n-------\n" + std::to_string(warnings) +
         " non-fatal errors occurred during program execution!\n";
}

TEST_F(EmptyPlot, PatternsLeftOutAreCounted) {
  const Strings iris = {"-no_graphics", "-fdesc", "iris.desc", "-fdata", "iris.data",
                        "-npatterns",   "150",    "-xmin",     "0",     "-xmax",
                        "8",            "-ymin",  "0",         "-ymax", "3"};
  const Strings petals = {"-first_dim", "2", "-second_dim", "3"};
  const struct {
    Strings args;
    std::string err;  // "" for none
  } cases[] = {
      // Sepal length and width lie far from the default 0 of the unplotted inputs.
      {with(petals, {"-scatter"}), warned(sliced(150, "0.5")) + summary(1)},
      {with(petals, {"-scatter", "-distance", "2"}), warned(sliced(150, "2")) + summary(1)},
      {with(petals, {"-histogram"}), warned(sliced(150, "0.5")) + summary(1)},
      // -all draws them all; a slice through the sepals keeps some.
      {with(petals, {"-scatter", "-all"}), ""},
      {with(petals, {"-histogram", "-all"}), ""},
      {with(petals, {"-scatter", "-other_vars", "5.8,3,0,0", "-distance", "1"}),
       warned(sliced(31, "1")) + summary(1)},
      {with(petals, {"-histogram", "-other_vars", "5.8,3,0,1.2", "-distance", "1"}),
       warned(sliced(63, "1")) + summary(1)},
      {{"-histogram", "-first_dim", "0", "-other_vars", "0,3,4,1.2", "-distance", "0.05"},
       warned(sliced(150, "0.05")) + summary(1)},
      // The sepal widths above 3 lie above the y axis; sepals shorter than
      // 5 left of an x axis from 5.
      {{"-scatter", "-all"}, warned(outside(67)) + summary(1)},
      {{"-histogram", "-all", "-xmin", "5"}, warned(outside(22)) + summary(1)},
      // With the regions and the error rate as well, and both reasons at once.
      {{"-region", "-scatter", "-fparam", "binregions.param", "-npoints", "2", "-xmin", "100",
        "-xmax", "200", "-xstep", "50"},
       warned(outside(150)) + summary(1)},
      {{"-scatter", "-other_vars", "0,0,1.4,0.2", "-distance", "0.1"},
       warned(sliced(121, "0.1")) + warned(outside(23)) + summary(2)},
      // One input on both axes: the patterns sit at the middle of the x
      // axis, 4, above the y axis's end at 3.
      {{"-scatter", "-all", "-first_dim", "2", "-second_dim", "2"},
       warned(outside(150) + ": a one-input plot puts them at y = 4, the middle of the x axis, "
                             "outside the y axis from 0 to 3 (-ymin, -ymax)") +
           summary(1)},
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
