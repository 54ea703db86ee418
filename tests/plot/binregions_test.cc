// binregions end to end on a hand-made two-class model: the text exports,
// the decoded region, scatter, profile and histogram plots, the bin-edge
// overlay, Gaussian scoring of outliers, "-help" and the model read errors.
//
// The model (tests/data/plot/two.param): class 0 covers x in (-3, 1], class 1
// x in (-1, 3], both y in (-3, 3]; class 0 wins for x <= -1, class 1 above.
// With the default axes -3..3 the frame is 150..822 by 83..755, 112 units
// per data unit; -npoints 4 makes cells of 1.5 (168 units).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "region_program.h"

namespace {

namespace fs = std::filesystem;
using program_run::read_file;
using program_run::Result;
using program_run::with;
using program_run::write_file;

using Strings = std::vector<std::string>;

class Binregions : public RegionProgramTest {
 protected:
  Binregions() : RegionProgramTest(BINREGIONS_PROGRAM, "binregions", "two.param") {}
};

const Strings model = {"-fparam", "two.param", "-no_graphics", "-npoints", "4"};
const Strings data = {"-fdesc", "two.desc", "-fdata", "two.data", "-npatterns", "100"};

TEST_F(Binregions, RegionExportsAreExactWithOrWithoutAnInputCount) {
  run_ok(with(model, {"-region", "-mac", "-mac_wireframe", "-ninputs", "2", "-noutputs", "2"}));
  // A dot half a cell left of and below each sample point whose class
  // differs from its left, upper or upper-left neighbour.
  EXPECT_EQ(
      file("boundary_dots.mac"),
      "-2.250 0.750\n-0.750 0.750\n-2.250 -0.750\n-0.750 -0.750\n-2.250 -2.250\n-0.750 -2.250\n"
      "-2.250 -3.750\n-0.750 -3.750\n0.750 -3.750\n2.250 -3.750\n");
  // The output of each point's class; 0 where no class covers y = -3.
  EXPECT_EQ(file("wireframe.mac"),
            "0.040 0.020 0.040 0.040 \n0.040 0.020 0.040 0.040 \n0.040 0.020 0.040 0.040 \n"
            "0.000 0.000 0.000 0.000 \n");
  const std::string plot = file("region.plot");
  const std::string dots = file("boundary_dots.mac");
  const std::string wire = file("wireframe.mac");
  for (const char *name : {"region.plot", "boundary_dots.mac", "wireframe.mac"})
    fs::remove(dir / name);
  run_ok(with(model, {"-region", "-mac", "-mac_wireframe", "-noutputs", "2"}));
  EXPECT_EQ(file("region.plot"), plot);
  EXPECT_EQ(file("boundary_dots.mac"), dots);
  EXPECT_EQ(file("wireframe.mac"), wire);

  // Boundary mode blackens exactly the cells of the dots.
  EXPECT_EQ(scan("region.plot").boxes("black"),
            (Strings{"150 587 318 755", "318 587 486 755", "150 419 318 587", "318 419 486 587",
                     "150 251 318 419", "318 251 486 419", "150 83 318 251", "318 83 486 251",
                     "486 83 654 251", "654 83 822 251"}));
}

TEST_F(Binregions, ColourModePaintsEachRowAsRunsOfOneClass) {
  run_ok(with(model, {"-region", "-color", "-noutputs", "2"}));
  const PlotScan s = scan("region.plot");
  // The legend's square first, then each row: a run starts where the class
  // changes (the left edge itself belongs to no class).
  EXPECT_EQ(s.boxes("red"),
            (Strings{"842 655 882 695", "150 587 318 755", "150 419 318 587", "150 251 318 419"}));
  EXPECT_EQ(s.boxes("LightGoldenrod"),
            (Strings{"842 615 882 655", "318 587 822 755", "318 419 822 587", "318 251 822 419"}));
  EXPECT_EQ(s.boxes("gray"),
            (Strings{"150 587 150 755", "150 419 150 587", "150 251 150 419", "150 83 822 251"}));
}

TEST_F(Binregions, TheClassCountsColourBecomesTheUnknownClassGray) {
  const struct {
    const char *noutputs;
    const char *replaced;  // colour no longer used
    Strings class0;        // class 0's rows in the colour it gets
    const char *class0_colour;
  } cases[] = {
      {"5",
       "LimeGreen",
       {"842 655 882 695", "150 587 318 755", "150 419 318 587", "150 251 318 419"},
       "red"},
      // With no class count the unknown class is class 0, painted gray.
      {"0", "red", {"150 587 318 755", "150 419 318 587", "150 251 318 419"}, "gray"},
  };
  for (const auto &c : cases) {
    run_ok(with(model, {"-region", "-color", "-noutputs", c.noutputs}));
    const PlotScan s = scan("region.plot");
    Strings class0;
    for (const std::string &b : s.boxes(c.class0_colour))
      if (b != "150 587 150 755" && b != "150 419 150 587" && b != "150 251 150 419" &&
          b != "150 83 822 251")
        class0.push_back(b);
    EXPECT_EQ(class0, c.class0) << c.noutputs;
    const Strings gray = s.boxes("gray");
    EXPECT_NE(std::find(gray.begin(), gray.end(), "150 83 822 251"), gray.end()) << c.noutputs;
    for (const PlotFill &f : s.fills) EXPECT_NE(f.color, c.replaced) << c.noutputs;
  }
}

TEST_F(Binregions, ScatterMarksPatternsAndPrintsTheErrorRate) {
  // One of the eight patterns, class 0 at (0.5, 2), is classified 1.
  run_ok(with(model, with(data, {"-region", "-scatter", "-misses"})));
  PlotScan s = scan("region.plot");
  EXPECT_EQ(s.words(), (Strings{"LEGEND",
                                "left",
                                "right",
                                "Correct",
                                "Decision Region Plot",
                                "-2",
                                "-1",
                                "0",
                                "1",
                                "2",
                                "-2",
                                "-1",
                                "0",
                                "1",
                                "2",
                                "two.param  two.data",
                                "-3",
                                "X0 (x vs y)",
                                "3",
                                "-3",
                                "X1 ",
                                "3",
                                "Percent",
                                " Error",
                                " 12.50",
                                "+/-11.7"}));
  // Correct patterns are points (after the legend's "Correct" point); the
  // miss is its class's symbol, an open square about (542, 643).
  Strings points;
  for (const PlotSegment &g : s.segments)
    if (g.u1 == g.u2 && g.v1 == g.v2)
      points.push_back(std::to_string(g.u1) + " " + std::to_string(g.v1));
  EXPECT_EQ(points, (Strings{"862 575", "262 531", "318 363", "542 475", "710 307", "766 447",
                             "206 699", "430 195"}));
  Strings outline;
  for (const PlotSegment &g : s.segments)
    if (g.u1 >= 536 && g.u1 <= 548 && g.v1 >= 637 && g.v1 <= 649)
      outline.push_back(std::to_string(g.u1) + " " + std::to_string(g.v1) + " " +
                        std::to_string(g.u2) + " " + std::to_string(g.v2));
  EXPECT_EQ(outline,
            (Strings{"548 649 536 649", "536 649 536 637", "536 637 548 637", "548 637 548 649"}));

  // In colour every pattern is a square in its class's colour, the miss gray.
  run_ok(with(model, with(data, {"-region", "-scatter", "-misses", "-color", "-noutputs", "2"})));
  s = scan("region.plot");
  const Strings gray = s.boxes("gray");
  EXPECT_EQ(gray.back(), "536 637 548 649");
  EXPECT_EQ(s.boxes("red").back(), "200 693 212 705");
  EXPECT_TRUE(s.has_text("Errors"));
}

TEST_F(Binregions, ErrorBlockWithoutPatternsShowsZeros) {
  run_ok(with(model, with(data, {"-region", "-scatter", "-npatterns", "0"})));
  const Strings words = scan("region.plot").words();
  EXPECT_EQ(Strings(words.end() - 4, words.end()),
            (Strings{"Percent", " Error", "  0.00", "+/- 0.0"}));
}

TEST_F(Binregions, MapDataIsDrawnWithoutColourOrErrors) {
  // Two inputs, then two targets per line.
  write_file(dir / "map.data", "-2 1 0.5 0.5\n1 -1 0 1\n");
  run_ok({"-scatter", "-map", "-color", "-no_graphics", "-ninputs", "2", "-noutputs", "2", "-fdata",
          "map.data", "-npatterns", "10"});
  const PlotScan s = scan("region.plot");
  // Open squares about (262, 531) and (598, 307); the legend alone is in colour.
  Strings corners;
  for (const PlotSegment &g : s.segments)
    if (g.u1 == g.u2 + 12) corners.push_back(std::to_string(g.u1) + " " + std::to_string(g.v1));
  EXPECT_EQ(corners, (Strings{"268 537", "604 313"}));
  EXPECT_EQ(s.boxes("red"), Strings{"842 655 882 695"});
}

TEST_F(Binregions, ScatterOnlyPlotsShowPatternsNearTheUnplottedValues) {
  // One axis, x: patterns with y within 0.5 of 1 are drawn (0.5 is exactly
  // at the limit) at mid height; no model is read and no rate is printed.
  run_ok({"-scatter", "-color", "-no_graphics", "-ninputs", "2", "-noutputs", "2", "-fdata",
          "two.data", "-npatterns", "100", "-first_dim", "0", "-second_dim", "0", "-other_vars",
          "0,1"});
  const PlotScan s = scan("region.plot");
  EXPECT_EQ(s.boxes("red"), (Strings{"842 655 882 695", "256 413 268 425"}));
  EXPECT_EQ(s.boxes("LightGoldenrod"), (Strings{"842 615 882 655", "536 413 548 425"}));
  EXPECT_FALSE(s.has_text("Percent"));
  // -all draws every pattern.
  run_ok({"-scatter", "-color", "-all", "-no_graphics", "-ninputs", "2", "-noutputs", "2", "-fdata",
          "two.data", "-npatterns", "100", "-first_dim", "0", "-second_dim", "0", "-other_vars",
          "0,1"});
  EXPECT_EQ(scan("region.plot").boxes("red").size(), 1u + 4u);
}

TEST_F(Binregions, ScatterExportGroupsTheFirstTwoInputsByClass) {
  run_ok(with(model, with(data, {"-scatter", "-mac"})));
  EXPECT_EQ(file("scatter.mac"),
            "left\tleft\tright\tright\t\n"
            "-2.000\t1.000\t0.500\t0.500\t\n-1.500\t-0.500\t2.000\t-1.000\t\n"
            "0.500\t2.000\t2.500\t0.250\t\n-2.500\t2.500\t-0.500\t-2.000\t\n");
  // Three classes but two labels; a class beyond the count is skipped with a warning.
  write_file(dir / "three.data", "2 1 1\n0 4 4\n7 9 9\n2 2 2\n");
  Result r = run_ok({"-scatter", "-mac", "-no_graphics", "-ninputs", "2", "-noutputs", "3",
                     "-fdata", "three.data", "-npatterns", "10", "-fdesc", "two.desc"});
  EXPECT_NE(r.err.find("plot_bound: desired class in line 3 of file three.data is greater than "
                       "specified number of "
                       "outputs = 2"),
            std::string::npos)
      << r.err;
}

TEST_F(Binregions, ScatterExportOfOneInputHasZeroForY) {
  write_file(dir / "one.data", "0 1.5\n1 -2\n");
  run_ok({"-scatter", "-mac", "-no_graphics", "-ninputs", "1", "-noutputs", "2", "-fdata",
          "one.data", "-npatterns", "10"});
  EXPECT_EQ(file("scatter.mac"), "\n1.500\t0.000\t-2.000\t0.000\t\n");
}

// The single points of a plot ("u v"): with -misses and no model every
// pattern is one, after the legend's "Correct" point.
Strings point_marks(const PlotScan &s) {
  Strings points;
  for (const PlotSegment &g : s.segments)
    if (g.u1 == g.u2 && g.v1 == g.v2)
      points.push_back(std::to_string(g.u1) + " " + std::to_string(g.v1));
  return points;
}

TEST_F(Binregions, AutoscaleSpansEveryPatternOnBothAxes) {
  // The second pattern has the larger x and the lower y: the axes run 0..1
  // and -1..1, and the two patterns sit on opposite corners of the frame.
  write_file(dir / "corners.data", "0 0 1\n1 1 -1\n");
  run_ok({"-scatter", "-misses", "-autoscale", "-no_graphics", "-ninputs", "2", "-noutputs", "2",
          "-fdata", "corners.data", "-npatterns", "10"});
  const PlotScan s = scan("region.plot");
  const Strings words = s.words();
  EXPECT_EQ(Strings(words.end() - 6, words.end()), (Strings{"0", "X0 ", "1", "-1", "X1 ", "1"}));
  EXPECT_EQ(point_marks(s), (Strings{"862 575", "150 755", "822 83"}));
}

TEST_F(Binregions, ScatterLimitsAreClosed) {
  const struct {
    const char *what;
    const char *data;
    Strings args;
    Strings drawn;  // after the legend's point
  } cases[] = {
      {"on the frame's top edge", "0 0 1\n", {"-ymax", "1"}, {"486 755"}},
      // One axis, x; y must lie within 0.25 of 0.5, both ends included.
      {"unplotted input at either end of the distance",
       "0 -1 0.75\n1 1 0.25\n0 2 0.76\n1 -2 0.24\n",
       {"-first_dim", "0", "-second_dim", "0", "-other_vars", "0,0.5", "-distance", "0.25"},
       {"374 419", "598 419"}},
  };
  for (const auto &c : cases) {
    write_file(dir / "edge.data", c.data);
    run_ok(with({"-scatter", "-misses", "-no_graphics", "-ninputs", "2", "-noutputs", "2",
                 "-fdata", "edge.data", "-npatterns", "10"},
                c.args));
    EXPECT_EQ(point_marks(scan("region.plot")), with({"862 575"}, c.drawn)) << c.what;
  }
}

TEST_F(Binregions, TitlesAreDrawnAsTheyAreAndDataOnlyMissesAreAllCorrect) {
  run_ok({"-scatter", "-misses", "-no_graphics", "-ninputs", "2", "-noutputs", "2", "-fdata",
          "two.data", "-npatterns", "100", "-tregion", "100% %s %d"});
  const PlotScan s = scan("region.plot");
  EXPECT_TRUE(s.has_text("100% %s %d"));
  // Without a model nothing counts as misclassified: every pattern is a point.
  int points = 0;
  for (const PlotSegment &g : s.segments) points += g.u1 == g.u2 && g.v1 == g.v2;
  EXPECT_EQ(points, 1 + 8);
}

TEST_F(Binregions, ProfileSamplesTheOutputsWithAClassStrip) {
  run_ok(with(model, {"-profile", "-mac", "-fdesc", "two.desc"}));
  EXPECT_EQ(file("profile_lines.mac"),
            "-3.000 0.000 0.000\n-1.500 0.040 0.000\n0.000 0.010 0.020\n1.500 0.000 0.040\n3.000 "
            "0.000 0.040\n");
  const PlotScan s = scan("profile.plot");
  // Unknown at x = -3, class 0 at -1.5, class 1 from 0: boundaries halfway,
  // at -2.25 and -0.75, each a gray line across the whole window.
  EXPECT_EQ(s.boxes("gray").back(), "150 95 234 106");
  EXPECT_EQ(s.boxes("red").back(), "234 95 402 106");
  EXPECT_EQ(s.boxes("LightGoldenrod").back(), "402 95 822 106");
  Strings lines;
  for (const PlotSegment &g : s.segments)
    if (g.color == "gray")
      lines.push_back(std::to_string(g.u1) + " " + std::to_string(g.v1) + " " +
                      std::to_string(g.u2) + " " + std::to_string(g.v2));
  EXPECT_EQ(lines, (Strings{"234 83 234 755", "402 83 402 755"}));
  EXPECT_TRUE(s.has_text("Total"));
  EXPECT_TRUE(s.has_text("X0 (x)"));

  // Outside every bin, -use_gauss scores the classes by their Gaussians.
  run_ok(with(model, {"-profile", "-mac", "-fdesc", "two.desc", "-use_gauss"}));
  EXPECT_EQ(file("profile_lines.mac").substr(0, 19), "-3.000 0.008 0.000\n");
}

TEST_F(Binregions, HistogramStacksCorrectAndMisclassifiedPatterns) {
  run_ok(with(model, with(data, {"-histogram", "-mac", "-all"})));
  // Without a profile nothing is classified: every pattern counts as
  // correct, by interval of 1.5 from -3.
  EXPECT_EQ(file("histogram.mac"), "0 2  0  \n1 1  1  \n2 1  1  \n3 0  2  \n");
  // Counts 0..2 on an automatic axis of 0..2: 336 units per pattern. The
  // legend keys the bars' colours to the classes (first the squares).
  const PlotScan s = scan("profile.plot");
  EXPECT_EQ(s.boxes("red"),
            (Strings{"842 655 882 695", "150 83 318 755", "318 83 486 419", "486 83 654 419"}));
  EXPECT_EQ(s.boxes("LightGoldenrod"),
            (Strings{"842 615 882 655", "318 419 486 755", "486 419 654 755", "654 83 822 755"}));
  EXPECT_FALSE(s.has_text("Percent"));

  // A class the description does not have is left out, with a warning.
  write_file(dir / "seven.data", read_file(dir / "two.data") + "7 0 0\n");
  Result r = run_ok({"-histogram", "-mac", "-all", "-no_graphics", "-npoints", "4", "-fdesc",
                     "two.desc", "-fdata", "seven.data", "-npatterns", "100"});
  EXPECT_EQ(file("histogram.mac"), "0 2  0  \n1 1  1  \n2 1  1  \n3 0  2  \n");
  EXPECT_NE(r.err.find("plot_bound: desired class in line 9 of file seven.data is greater than "
                       "specified number of "
                       "outputs = 2"),
            std::string::npos)
      << r.err;

  // Both ends of the x axis lie on it: a pattern at its end is in the last
  // interval, one at its start in the first.
  write_file(dir / "ends.data", "0 3 0\n1 -3 0\n");
  r = run_ok({"-histogram", "-mac", "-all", "-no_graphics", "-npoints", "4", "-fdesc", "two.desc",
              "-fdata", "ends.data", "-npatterns", "100"});
  EXPECT_EQ(file("histogram.mac"), "0 0  1  \n1 0  0  \n2 0  0  \n3 1  0  \n");
  EXPECT_EQ(r.err, "");

  // With the profile the misclassified pattern is stacked downwards.
  run_ok(with(model, with(data, {"-histogram", "-profile", "-mac", "-all"})));
  EXPECT_EQ(file("histogram.mac"),
            "0 2  0  \n1 1  1  \n2 0  1  \n3 0  2  \n\n0 0  0  \n1 0  0  \n2 -1  0  \n3 0  0  \n");
  EXPECT_TRUE(scan("profile.plot").has_text(" 12.50"));
}

TEST_F(Binregions, InternalsDrawEveryClassesBinEdges) {
  run_ok(with(model, {"-region", "-internals", "-internals_level", "3", "-fdesc", "two.desc",
                      "-npoints", "1"}));
  const PlotScan s = scan("region.plot");
  Strings edges;
  for (size_t i = s.segments.size() - 12; i < s.segments.size(); i++) {
    const PlotSegment &g = s.segments[i];
    edges.push_back(std::to_string(g.u1) + " " + std::to_string(g.v1) + " " + std::to_string(g.u2) +
                    " " + std::to_string(g.v2));
  }
  // Class 0: x starts -3, -1, 1, then y starts -3, 0, 3; class 1: x starts -1, 1, 3, the same y
  // starts.
  EXPECT_EQ(edges,
            (Strings{"150 83 150 755", "374 83 374 755", "598 83 598 755", "150 83 822 83",
                     "150 419 822 419", "150 755 822 755", "374 83 374 755", "598 83 598 755",
                     "822 83 822 755", "150 83 822 83", "150 419 822 419", "150 755 822 755"}));
  const Strings words = s.words();
  EXPECT_EQ(Strings(words.end() - 12, words.end()),
            (Strings{"left", "left", "left", "left", "left", "left", "right", "right", "right",
                     "right", "right", "right"}));
  // Each name 10 units inside the frame from its edge's foot (x edges) or
  // left end (y edges), centred on one character (7 left, 4 down).
  Strings at;
  for (size_t i = s.texts.size() - 12; i < s.texts.size(); i++)
    at.push_back(std::to_string(s.texts[i].u) + " " + std::to_string(s.texts[i].v));
  EXPECT_EQ(at, (Strings{"143 89", "367 89", "591 89", "153 79", "153 415", "153 751", "367 89",
                         "591 89", "815 89", "153 79", "153 415", "153 751"}));
  // The names only from level 3: the same edges at level 2, nameless.
  run_ok(with(model, {"-region", "-internals", "-internals_level", "2", "-fdesc", "two.desc",
                      "-npoints", "1"}));
  const PlotScan two = scan("region.plot");
  EXPECT_EQ(two.segments.size(), s.segments.size());
  for (const PlotText &t : two.texts) EXPECT_TRUE(t.u > 822 || (t.text != "left" && t.text != "right")) << t.u;
}

TEST_F(Binregions, HelpShowsTheUseGaussTableThenTheDriversAndExitsOne) {
  Result r = run({"-help"});
  EXPECT_EQ(r.status, 1);
  expect_text("help.err", r.err);
}

// A word nothing takes, after the plug-in's own option, is refused naming
// that option, though the plug-in's parse took it off the line before the
// driver's parse met the word; also with "-help" on the line (here the
// title), which the plug-in's parse reads as a call for its table.
TEST_F(Binregions, AStrayWordAfterThePlugInsOptionNamesIt) {
  const Strings run_args = {"-region", "-no_graphics", "-fparam", "two.param"};
  for (const Strings &line : {with({"-use_gauss", "3"}, run_args),
                              with(with({"-use_gauss", "3"}, run_args), {"-tregion", "-help"})}) {
    SCOPED_TRACE(line.back());
    const Result r = run(line);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(": \"3\" follows -use_gauss, which takes no value\n"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "region.plot"));
  }
}

// A histogram model of 35 classes: class 34 alone covers x and y in
// (-3, 0] (density 1), the others x in (-2, 3] and y in (-3, 3] (class 0
// density 0.2 on each input, the rest 0.1), one bin each.
std::string thirty_five_classes() {
  const int n = 35;
  std::string m =
      "normalization data\n<BEGIN_PARAM>\nnormalization  0\nninputs        2\nnclasses       35\n"
      "total_trials   0\nmax_features   0\n<END_PARAM>\n<BEGIN_PARAM>\nnraw           2\n"
      "ninputs        2\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nfeatures 3\n0    0\n1    0\n"
      "2    0\nEND_VECTOR}\n<END_PARAM>\n<BEGIN_PARAM>\nninputs        2\nnoutputs       35\n"
      "total_npat     35\nbin_type       0\ngrand_type     0\n<END_PARAM>\n<BEGIN_PARAM>\n";
  std::string counts = "{BEGIN_VECTOR\nclass_cnt 35\n", bins = "{BEGIN_VECTOR\nnbins 35\n";
  for (int c = 0; c < n; c++) {
    counts += std::to_string(c) + "    1\n";
    bins += std::to_string(c) + "    1\n";
  }
  m += counts + "END_VECTOR}\n" + bins + "END_VECTOR}\n<END_PARAM>\n";
  for (int c = 0; c < n; c++)
    for (int i = 0; i < 2; i++)
      m += "<BEGIN_PARAM>\nmean           0\nvar            1\n{BEGIN_VECTOR\nprobs 1\n0    " +
           std::string(c == 34 ? "1" : c == 0 ? "0.2" : "0.1") + "\nEND_VECTOR}\n<END_PARAM>\n";
  for (int c = 0; c < n; c++)
    for (int i = 0; i < 2; i++)
      m += "<BEGIN_PARAM>\n{BEGIN_VECTOR\nstarts 2\n0    " +
           std::string(c == 34 ? "-3" : i == 0 ? "-2" : "-3") + "\n1    " +
           std::string(c == 34 ? "0" : "3") + "\nEND_VECTOR}\n<END_PARAM>\n";
  return m;
}

// The class names drawn at the bin edges show on every cell: white where
// the cell under the name is painted black (class 34's), in the black of
// the edges elsewhere.
TEST_F(Binregions, BinEdgeNamesOnABlackCellAreDrawnInWhite) {
  write_file(dir / "many.param", thirty_five_classes());
  std::string labels;
  for (int c = 0; c < 35; c++) labels.append(c ? ",k" : "k").append(std::to_string(c));
  write_file(dir / "many.desc", "describe -class -ninputs 2 -noutputs 35 -labels " + labels + "\n");
  run_ok({"-region", "-color", "-internals", "-internals_level", "3", "-no_graphics", "-fparam",
          "many.param", "-fdesc", "many.desc", "-npoints", "60"});
  const PlotScan s = scan("region.plot");
  int on_black = 0, elsewhere = 0;
  for (const PlotText &t : s.texts) {
    if (t.text.empty() || t.text[0] != 'k' || t.u > 822) continue;
    // The point the name is set at (centring moves it 7 left and 4 down),
    // and the cell painted last under it, if any (the frame's right edge
    // lies just past the last cell).
    const int u = t.u + 7, v = t.v + 4;
    std::string cell;
    for (const PlotFill &f : s.fills)
      if (f.box && f.u2 <= 822 && f.u1 <= u && u <= f.u2 && f.v1 <= v && v <= f.v2) cell = f.color;
    EXPECT_EQ(t.color, cell == "black" ? "white" : "black") << t.text << " " << u << " " << v;
    (cell == "black" ? on_black : elsewhere)++;
  }
  // Both kinds: class 34's edges at x -3 and y -3 lie on its black cells,
  // class 0's at x 3 and y 3 on red and gray ones.
  EXPECT_GT(on_black, 0);
  EXPECT_GT(elsewhere, 0);
}

TEST_F(Binregions, ModelReadErrorsAreFatal) {
  const std::string good = file("two.param");
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {good.substr(0, good.find("<BEGIN_PARAM>\nnraw")),
       "read_model -- read error -1 on feature selection parameters "
       "in model file"},
      {good.substr(0, good.find("<BEGIN_PARAM>\nninputs        2\nnoutputs")),
       "read_model -- read error -1 on model file"},
      {good.substr(0, good.find("noutputs       2")) + "noutputs       -2" +
           good.substr(good.find("noutputs       2") + 16),
       "read_model -- read error -2 on model file"},
  };
  for (const auto &c : cases) {
    write_file(dir / "bad.param", c.text);
    Result r = run({"-region", "-no_graphics", "-fparam", "bad.param"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// Every reading of the data (autoscale, the scatter export's two passes, the
// scatter itself, the histogram) goes through one kept copy of a pipe or a
// FIFO: each plot and export is the regular file's.
TEST_F(Binregions, DataFromAFifoGivesWhatTheFileGives) {
  const Strings feed = {"-fdesc", "two.desc", "-fdata", "data/feed.data", "-npatterns", "100"};
  const fs::path source = plot_data() / "two.data";
  const struct {
    const char *name;
    Strings args;
    Strings written;
  } cases[] = {
      {"scatter and its export", {"-region", "-scatter", "-mac"}, {"region.plot", "scatter.mac"}},
      {"autoscaled scatter", {"-scatter", "-autoscale"}, {"region.plot"}},
      {"histogram and its export", {"-profile", "-histogram", "-mac"},
       {"profile.plot", "histogram.mac", "profile_lines.mac"}},
      {"autoscaled histogram", {"-histogram", "-autoscale", "-mac"},
       {"profile.plot", "histogram.mac"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    expect_fifo_runs_as_file(with(model, with(feed, c.args)), "feed.data", source, [&] {
      std::string all;
      for (const std::string &name : c.written) all += name + ":\n" + file(name);
      return all;
    });
  }
}

TEST_F(Binregions, PlotsAtOnceIntoOneFolderLeaveOneRunsWholeFiles) {
  // Six grids of different sizes; alone, each run leaves its whole files.
  std::vector<Strings> runs;
  for (const char *n : {"10", "20", "30", "40", "50", "60"})
    runs.push_back({"-fparam", "two.param", "-no_graphics", "-npoints", n, "-region", "-mac",
                    "-mac_wireframe", "-noutputs", "2"});
  expect_runs_at_once_leave_whole_files(runs, {"wireframe.mac", "region.plot"});
}

// The feature-list block ahead of the histogram model: a count above its
// inputs, or neither 0 nor the model's inputs, stops the run; a permuted
// list of both inputs plots.
TEST_F(Binregions, FeatureListsOfAnotherLengthThanTheInputsAreRefused) {
  const std::string good = file("two.param");
  const std::string list = "features 3\n0    0\n1    0\n2    0\n";
  ASSERT_NE(good.find(list), std::string::npos);
  const struct {
    std::string features;
    std::string message;
  } cases[] = {
      {"features 3\n0    3\n1    0\n2    1\n",
       "read_model -- read error -2 on feature selection parameters in model file"},
      {"features 3\n0    1\n1    1\n2    0\n",
       "plot_bound: feature list has 1 entries, model has 2 inputs"},
  };
  for (const auto &c : cases) {
    std::string text = good;
    write_file(dir / "bad.param", text.replace(text.find(list), list.size(), c.features));
    Result r = run({"-region", "-no_graphics", "-fparam", "bad.param"});
    EXPECT_EQ(r.status, 255) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "region.plot"));
  }
  std::string text = good;
  write_file(dir / "swapped.param",
             text.replace(text.find(list), list.size(), "features 3\n0    2\n1    1\n2    0\n"));
  run_ok({"-region", "-no_graphics", "-fparam", "swapped.param"});
}

// The bundled model of the iris petals (raw inputs 2 and 3) and the iris
// data set.
class BinregionsOnIris : public Binregions {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Binregions::SetUp());
    for (const char *name : {"binregions.param", "iris.desc", "iris.data"})
      fs::copy_file(fs::path(TESSALY_DATA_DIR) / name, dir / name);
  }
};

// The scatter marks of a region plot: the corners of the filled squares
// drawn inside the frame.
Strings scatter_marks(const PlotScan &s) {
  Strings out;
  for (const PlotFill &f : s.fills)
    if (f.box && f.u2 - f.u1 == 12 && f.u1 < 822)
      out.push_back(std::to_string(f.u1) + " " + std::to_string(f.v1));
  return out;
}

TEST_F(BinregionsOnIris, ScatterAndHistogramOfANamedModelPlotItsInputs) {
  const Strings iris = {"-no_graphics", "-fparam", "binregions.param", "-fdesc", "iris.desc",
                        "-fdata",       "iris.data", "-npatterns",      "150",    "-all",
                        "-color",       "-xmin",   "0",                 "-xmax",  "8",
                        "-ymin",        "0",       "-ymax",             "3"};
  // The scatter alone marks the patterns where the region plot does: at
  // the model's petal inputs, which the axis title names.
  run_ok(with(iris, {"-scatter", "-fregion", "alone.plot"}));
  run_ok(with(iris, {"-scatter", "-region", "-npoints", "1", "-fregion", "with.plot"}));
  const PlotScan alone = scan("alone.plot"), with_regions = scan("with.plot");
  EXPECT_TRUE(alone.has_text("X0 (petal_length vs petal_width)"));
  EXPECT_TRUE(with_regions.has_text("X0 (petal_length vs petal_width)"));
  EXPECT_EQ(scatter_marks(alone).size(), 150u);
  EXPECT_EQ(scatter_marks(alone), scatter_marks(with_regions));
  // Without a model the options name the data's inputs: sepals here.
  run_ok({"-scatter", "-no_graphics", "-fdesc", "iris.desc", "-fdata", "iris.data", "-npatterns",
          "150", "-all", "-fregion", "data.plot"});
  EXPECT_TRUE(scan("data.plot").has_text("X0 (sepal_length vs sepal_width)"));

  // The histogram alone counts the patterns along petal length, as the
  // histogram under the profile does (correct and misclassified together).
  run_ok(with(iris, {"-histogram", "-mac", "-npoints", "8"}));
  EXPECT_TRUE(scan("profile.plot").has_text("X0 (petal_length)"));
  const std::string alone_counts = file("histogram.mac");
  run_ok(with(iris, {"-histogram", "-profile", "-mac", "-npoints", "8"}));
  const std::string both = file("histogram.mac");
  std::istringstream correct(both.substr(0, both.find("\n\n") + 1)),
      wrong(both.substr(both.find("\n\n") + 2));
  std::string merged;
  for (std::string c, w; std::getline(correct, c) && std::getline(wrong, w);) {
    std::istringstream cs(c), ws(w);
    int interval, n, m;
    cs >> interval;
    ws >> interval;
    merged += std::to_string(interval) + " ";
    while (cs >> n && ws >> m) merged += std::to_string(n - m) + "  ";
    merged += "\n";
  }
  EXPECT_EQ(alone_counts, merged);
  // Every setosa petal is 1 to 2 long.
  EXPECT_NE(alone_counts.find("\n1 50  0  0  \n"), std::string::npos) << alone_counts;
}

}  // namespace
