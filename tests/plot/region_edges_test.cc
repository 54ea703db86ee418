// The region-plot driver at the edges of its ranges: autoscaled axes that
// must widen both ways on both axes, and text exports whose class and
// output columns run from 0 to the count minus one, never to the count (a
// read past the plug-in's outputs or a class table shows in the sanitizer
// tree). Run through the recording plug-in, whose model is class 0 below
// x = 0, class 1 up to x = 2 and no class above, with output c = (c + 1) x.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plot_scan.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::Result;
using program_run::with;
using program_run::write_file;
using Strings = std::vector<std::string>;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "plot";

class RegionEdges : public program_run::ProgramTest {
 protected:
  RegionEdges()
      : ProgramTest(REGIONS_PROBE, "regions_probe", fixtures, ACTUAL_DIR, program_run::unmasked) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    for (const char *name : {"probe.param", "two.desc"}) fs::copy_file(fixtures / name, dir / name);
  }
  // The texts drawn in the plot file, in order.
  Strings words(const char *plot) { return ScanPlotFile((dir / plot).string()).words(); }
};

// Patterns below the low end and above the high end of x and of y, each
// met after the first pattern has set both ends, in several orders: the
// axes span them all, whichever comes first.
TEST_F(RegionEdges, AutoscaleWidensEachAxisBothWays) {
  const Strings around_zero = {"-4", "X0 ", "4", "-2", "X1 ", "6"};
  const struct {
    Strings order;
    Strings axes;  // x from, title, to; y from, title, to
  } cases[] = {
      // middle first, then low x, high x, low y, high y
      {{"0 0.5 0.5", "0 -2.5 0", "1 3.5 0", "1 0 -1.5", "0 0 4.5"}, around_zero},
      // the same, the other way round
      {{"0 0.5 0.5", "0 0 4.5", "1 0 -1.5", "1 3.5 0", "0 -2.5 0"}, around_zero},
      // the first pattern already at the high x and the low y
      {{"1 3.5 -1.5", "0 -2.5 0", "0 0 4.5"}, around_zero},
      // the first at the low x and the high y
      {{"0 -2.5 4.5", "1 3.5 0", "1 0 -1.5"}, around_zero},
      // far from 0 on both axes, so that no end can stay at 0
      {{"0 11 -22", "1 10.5 -23", "1 13.5 -21", "0 12 -24.5", "0 11 -20.5"},
       {"10", "X0 ", "14", "-25", "X1 ", "-20"}},
  };
  for (const auto &c : cases) {
    std::string data;
    for (const std::string &line : c.order) data += line + "\n";
    SCOPED_TRACE(data);
    write_file(dir / "spread.data", data);
    run_ok({"-scatter", "-autoscale", "-no_graphics", "-ninputs", "2", "-noutputs", "2", "-fdata",
            "spread.data", "-npatterns", "10"});
    const Strings w = words("region.plot");
    ASSERT_GE(w.size(), 6u);
    EXPECT_EQ(Strings(w.end() - 6, w.end()), c.axes);
    // The profile window scales x alone, the same way.
    run_ok({"-histogram", "-autoscale", "-all", "-no_graphics", "-ninputs", "2", "-noutputs", "2",
            "-fdata", "spread.data", "-npatterns", "10"});
    const Strings p = words("profile.plot");
    ASSERT_GE(p.size(), 6u);
    EXPECT_EQ(Strings(p.end() - 6, p.end() - 3), Strings(c.axes.begin(), c.axes.begin() + 3));
  }
}

// The wireframe takes the output of each sample's class, or the output
// asked for; a class the model has no output for (the unknown class at the
// class count, or any class past the model's outputs) and an output asked
// at the count give 0. Samples at x = -1.5, 0, 1.5 and 3 have classes 0,
// 1, 1 and none.
TEST_F(RegionEdges, WireframeReadsOutputsBelowTheCountOnly) {
  const struct {
    Strings args;
    const char *row;  // every row of the 4 x 4 grid
  } cases[] = {
      {{"-mac_wireframe_output", "-1"}, "-1.500 0.000 3.000 0.000 \n"},
      {{"-mac_wireframe_output", "1"}, "-3.000 0.000 3.000 6.000 \n"},
      {{"-mac_wireframe_output", "2"}, "0.000 0.000 0.000 0.000 \n"},
      {{"-mac_wireframe_output", "-1", "-model_outputs", "1"}, "-1.500 0.000 0.000 0.000 \n"},
      {{"-mac_wireframe_output", "1", "-model_outputs", "1"}, "0.000 0.000 0.000 0.000 \n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " of 1 output" : ""));
    run_ok(with({"-region", "-no_graphics", "-fparam", "probe.param", "-npoints", "4", "-noutputs",
                 "2", "-mac_wireframe"},
                c.args));
    EXPECT_EQ(file("wireframe.mac"), std::string(c.row) + c.row + c.row + c.row);
  }
}

// The profile lines have one column per class: the model's outputs for the
// classes it has, 0 for the others, and never an output past the classes.
TEST_F(RegionEdges, ProfileLinesHaveOneColumnPerClass) {
  const std::string of_two =
      "-3.000 -3.000 -6.000\n-1.500 -1.500 -3.000\n0.000 0.000 0.000\n1.500 1.500 3.000\n"
      "3.000 3.000 6.000\n";
  const struct {
    const char *model_outputs;
    std::string lines;
  } cases[] = {
      {"1", "-3.000 -3.000 0.000\n-1.500 -1.500 0.000\n0.000 0.000 0.000\n1.500 1.500 0.000\n"
            "3.000 3.000 0.000\n"},
      {"2", of_two},
      {"3", of_two},
  };
  for (const auto &c : cases) {
    run_ok({"-profile", "-mac", "-no_graphics", "-fparam", "probe.param", "-npoints", "4",
            "-noutputs", "2", "-model_outputs", c.model_outputs});
    EXPECT_EQ(file("profile_lines.mac"), c.lines) << c.model_outputs;
  }
}

// Data of classes 0 and 1 and one line of class 2, the class count: the
// scatter and histogram exports skip that line with a warning and have one
// column (pair) per class; the scatter header names the classes that have
// a label; a label list of another count than the classes is refused.
TEST_F(RegionEdges, ScatterAndHistogramExportsSkipAClassAtTheCount) {
  write_file(dir / "edge.data", "0 -2 1\n1 0.5 0.5\n2 1 1\n1 2.5 -1\n0 -1 0\n");
  const std::string skipped =
      "plot_bound: desired class in line 3 of file edge.data is greater than specified number of "
      "outputs = 2";
  const std::string rows = "-2.000\t1.000\t0.500\t0.500\t\n-1.000\t0.000\t2.500\t-1.000\t\n";
  const struct {
    const char *labels;  // of the description; nullptr: none
    std::string header;
  } scatter[] = {
      {nullptr, "\n"},
      {"a", ""},
      {"a,b", "a\ta\tb\tb\t\n"},
      {"a,b,c", ""},
  };
  for (const auto &c : scatter) {
    Strings args = {"-scatter", "-mac", "-no_graphics", "-fdata", "edge.data", "-npatterns", "10"};
    if (c.labels != nullptr) {
      write_file(dir / "l.desc", std::string("describe -class -ninputs 2 -noutputs 2 -labels ") +
                                     c.labels + "\n");
      args = with(args, {"-fdesc", "l.desc"});
    } else {
      args = with(args, {"-ninputs", "2", "-noutputs", "2"});
    }
    if (c.header.empty()) {
      // A name for one class and not the other, or for a class the data
      // lacks, would shift or drop the names.
      Result r = run(args);
      EXPECT_EQ(r.status, 255) << c.labels;
      EXPECT_NE(r.err.find(std::string("-labels in l.desc gives ") +
                           (c.labels[1] == '\0' ? "1 names (a)" : "3 names (a, b, c)") +
                           " for -noutputs 2"),
                std::string::npos)
          << r.err;
      continue;
    }
    Result r = run_ok(args);
    EXPECT_EQ(file("scatter.mac"), c.header + rows) << (c.labels ? c.labels : "no labels");
    EXPECT_NE(r.err.find(skipped), std::string::npos) << r.err;
  }
  // Intervals of 1.5 from -3: x = -2, -1, 0.5 and 2.5 fall into 0, 1, 2 and
  // 3; with the model, the pattern at 2.5 is unclassified, so missed.
  const Strings histogram = {"-histogram", "-mac",      "-all",      "-no_graphics", "-ninputs",
                             "2",          "-noutputs", "2",         "-npoints",     "4",
                             "-fdata",     "edge.data", "-npatterns", "10"};
  Result r = run_ok(histogram);
  EXPECT_EQ(file("histogram.mac"), "0 1  0  \n1 1  0  \n2 0  1  \n3 0  1  \n");
  EXPECT_NE(r.err.find(skipped), std::string::npos) << r.err;
  r = run_ok(with(histogram, {"-profile", "-fparam", "probe.param"}));
  EXPECT_EQ(file("histogram.mac"),
            "0 1  0  \n1 1  0  \n2 0  1  \n3 0  0  \n\n0 0  0  \n1 0  0  \n2 0  0  \n3 0  -1  \n");
}

}  // namespace
