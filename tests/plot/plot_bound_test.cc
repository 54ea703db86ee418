// The region-plot driver through a recording plug-in: start-up order and
// argument plumbing, priors, model sizes and work vectors, the raw plot
// space, bounded outputs, cluster mode, and every start-up error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "plot_scan.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::Result;
using program_run::with;
using Strings = std::vector<std::string>;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "plot";

// Lines of text that begin with prefix.
std::vector<std::string> lines_from(const std::string &text, const std::string &prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

class RegionDriver : public program_run::ProgramTest {
 protected:
  RegionDriver()
      : ProgramTest(REGIONS_PROBE, "regions_probe", fixtures, ACTUAL_DIR, program_run::unmasked) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    for (const auto &entry : fs::directory_iterator(fixtures))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
  }
  // A region run without display, drawing the smallest grid.
  Result region(const std::vector<std::string> &more) {
    return run_ok(
        with({"-region", "-no_graphics", "-fparam", "probe.param", "-npoints", "1"}, more));
  }
};

TEST_F(RegionDriver, PlugInTakesItsOptionsFirstAndIsCalledInOrder) {
  Result r = run_ok({"-model_inputs", "3", "-region", "-log_classify", "-no_graphics", "-npoints",
                     "1", "-fparam", "probe.param", "-total_trials", "7"});
  // classify sees the model's three inputs although no -ninputs was given:
  // the top edge, then the row's left edge and its one cell.
  EXPECT_EQ(
      r.out,
      "get_extra_plot_args argc=12 left=7: -region -no_graphics -npoints 1 -fparam probe.param\n"
      "read_model adjust=0 priors=0,0 next line: the plug-in's part\n"
      "get_outputs\n"
      "classify inputs=3,3,0 -> -1\n"
      "classify inputs=-3,-3,0 -> 0\n"
      "classify inputs=3,-3,0 -> -1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(dir / "region.plot"));
}

TEST_F(RegionDriver, PriorsReachThePlugInNormalisedOrNotAtAll) {
  const std::string no_adjust = "will not adjust prior probabilities of classes";
  const struct {
    std::vector<std::string> args;
    std::string read_model;  // the plug-in's log line up to "next line"
    std::string warning;     // expected in stderr ("" for none)
  } cases[] = {
      {{"-adjust_priors", "-noutputs", "2", "-priors_list", "1,3"},
       "read_model adjust=1 priors=0.25,0.75",
       ""},
      {{"-adjust_priors", "-uniform_priors", "-noutputs", "4", "-model_outputs", "4"},
       "read_model adjust=1 priors=0.25,0.25,0.25,0.25",
       ""},
      // Uniform priors alone fill the list but adjust nothing.
      {{"-uniform_priors", "-noutputs", "4", "-model_outputs", "4"},
       "read_model adjust=0 priors=0.25,0.25,0.25,0.25",
       ""},
      {{"-adjust_priors", "-noutputs", "3", "-model_outputs", "3", "-priors_list", "1,3"},
       "read_model adjust=0 priors=1,3,0",
       "plot_bound: priors_list length is 2, should be 3=\n" + no_adjust},
      {{"-adjust_priors", "-noutputs", "2", "-priors_list", "0,0"},
       "read_model adjust=0 priors=0,0",
       "plot_bound: priors_list sums to 0, should be above 0=\n" + no_adjust},
      // A model with more classes than the list: the extra priors read 0.
      {{"-adjust_priors", "-noutputs", "2", "-priors_list", "1,3", "-model_outputs", "3"},
       "read_model adjust=1 priors=0.25,0.75,0",
       "given number of classes is different from that in parameter file\n priors adjustment may "
       "be affected"},
  };
  for (const auto &c : cases) {
    Result r = region(c.args);
    const std::vector<std::string> lines = lines_from(r.out, "read_model");
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0], c.read_model + " next line: the plug-in's part");
    if (c.warning.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
  }
}

TEST_F(RegionDriver, OtherVarsSetTheUnplottedInputsOnlyWhenTheyCoverTheData) {
  const struct {
    std::vector<std::string> args;
    std::string first_call;
  } cases[] = {
      {{"-ninputs", "3", "-other_vars", "7,8,9"}, "classify inputs=3,3,9 -> -1"},
      {{"-ninputs", "3", "-other_vars", "0.5,1.0"}, "classify inputs=3,3,0 -> -1"},
      // The plotted inputs are set over the list's values.
      {{"-ninputs", "3", "-other_vars", "7,8,9", "-first_dim", "2", "-second_dim", "0"},
       "classify inputs=3,8,3 -> -1"},
  };
  for (const auto &c : cases) {
    Result r = region(with({"-model_inputs", "3", "-log_classify"}, c.args));
    const std::vector<std::string> calls = lines_from(r.out, "classify");
    ASSERT_FALSE(calls.empty()) << r.out;
    EXPECT_EQ(calls[0], c.first_call);
  }
}

TEST_F(RegionDriver, PlottedInputsAreClampedToTheModel) {
  const struct {
    std::vector<std::string> args;
    std::string dims;
  } cases[] = {
      {{"-model_inputs", "3", "-first_dim", "7", "-second_dim", "-1"}, "dims=2,0"},
      {{"-model_inputs", "1"}, "dims=0,0"},
      {{"-model_inputs", "3", "-first_dim", "1", "-second_dim", "2"}, "dims=1,2"},
  };
  for (const auto &c : cases) {
    Result r = run_ok(with({"-internals", "-no_graphics", "-fparam", "probe.param",
                            "-internals_scale", "2", "-internals_level", "3"},
                           c.args));
    const std::vector<std::string> calls = lines_from(r.out, "over_plot");
    ASSERT_EQ(calls.size(), 1u) << r.out;
    EXPECT_EQ(calls[0], "over_plot two_d=1 scale=2 level=3 labels=none " + c.dims +
                            " x=-3..3 y=-3..3 frame=150..822,83..755");
  }
  // The model's internals live in normalized space: not drawn with -no_norm.
  Result raw = run_ok({"-internals", "-no_norm", "-no_graphics", "-fparam", "probe.param"});
  EXPECT_TRUE(lines_from(raw.out, "over_plot").empty()) << raw.out;
}

TEST_F(RegionDriver, RawPlotSpaceNormalizesAndSelectsACopyForTheModel) {
  // Normalization (x - mean) / sdev with means 1,2,3 and sdevs 2,4,1; the
  // model uses raw inputs 2 and 0.
  const std::vector<std::string> model = {"-fparam",         "simple3.param",
                                          "-model_features", "2,0",
                                          "-log_classify",   "-no_graphics",
                                          "-npoints",        "1",
                                          "-ninputs",        "3"};
  // Plot space is raw: the top-edge point (3, 3) with input 2 at 5 is
  // (1, 0.25, 2) normalized, and the model gets inputs 2 and 0 of that.
  Result raw = run_ok(with(model, {"-region", "-no_norm", "-other_vars", "0,0,5"}));
  std::vector<std::string> calls = lines_from(raw.out, "classify");
  ASSERT_EQ(calls.size(), 3u) << raw.out;
  EXPECT_EQ(calls[0], "classify inputs=2,1 -> 1");
  // A model input taken from beyond every raw input of the plot reads 0, how
  // ever far beyond: the largest int as an index neither overflows the
  // vectors' sizing nor reads outside them.
  Result far = run_ok({"-fparam", "simple3.param", "-model_features", "2,2147483647",
                       "-log_classify", "-no_graphics", "-npoints", "1", "-ninputs", "3",
                       "-region", "-no_norm", "-other_vars", "0,0,5"});
  calls = lines_from(far.out, "classify");
  ASSERT_EQ(calls.size(), 3u) << far.out;
  EXPECT_EQ(calls[0], "classify inputs=2,0 -> 1");
  // A raw data pattern goes the same way (the internals, unlike a region,
  // classify no grid).
  Result scatter = run_ok(with(model, {"-internals", "-scatter", "-no_norm", "-fdata", "three.data",
                                       "-npatterns", "1"}));
  EXPECT_EQ(lines_from(scatter.out, "classify"),
            std::vector<std::string>{"classify inputs=2,1 -> 1"});
  // Without -no_norm the data is normalized and selected as it is read, and
  // plot space is the model's own.
  Result normed = run_ok(
      with(model, {"-internals", "-scatter", "-fdata", "three.data", "-npatterns", "1"}));
  EXPECT_EQ(lines_from(normed.out, "classify"),
            std::vector<std::string>{"classify inputs=2,1 -> 1"});
  Result grid = run_ok(with(model, {"-region"}));
  calls = lines_from(grid.out, "classify");
  ASSERT_EQ(calls.size(), 3u) << grid.out;
  EXPECT_EQ(calls[0], "classify inputs=3,3 -> -1");
}

TEST_F(RegionDriver, OutputsAreReadWithinTheModelsClassesOrAsZero) {
  // Grid points x = 1 (class 1, outputs 1 and 2) and x = 4 (unclassified,
  // outputs 4 and 8) in both rows.
  const std::vector<std::string> grid = {
      "-region", "-mac_wireframe", "-noutputs", "2", "-xmin", "-2", "-xmax", "4", "-npoints", "2"};
  const struct {
    std::vector<std::string> args;
    std::string row;
  } cases[] = {
      {{}, "2.000 0.000 \n"},
      {{"-mac_wireframe_output", "0"}, "1.000 4.000 \n"},
      {{"-mac_wireframe_output", "2"}, "0.000 0.000 \n"},
      {{"-mac_wireframe_output", "-7"}, "2.000 0.000 \n"},
      {{"-null_outputs"}, "0.000 0.000 \n"},
  };
  for (const auto &c : cases) {
    region(with(grid, c.args));
    EXPECT_EQ(file("wireframe.mac"), c.row + c.row);
  }
  // The profile reads every class's output: none from a model without them.
  run_ok({"-profile", "-mac", "-npoints", "2", "-null_outputs", "-noutputs", "2", "-no_graphics",
          "-fparam", "probe.param"});
  EXPECT_EQ(file("profile_lines.mac"),
            "-3.000 0.000 0.000\n0.000 0.000 0.000\n3.000 0.000 0.000\n");
  run_ok({"-profile", "-mac", "-npoints", "2", "-noutputs", "2", "-no_graphics", "-fparam",
          "probe.param"});
  EXPECT_EQ(file("profile_lines.mac"),
            "-3.000 -3.000 -6.000\n0.000 0.000 0.000\n3.000 3.000 6.000\n");
}

TEST_F(RegionDriver, AnyNegativeResultIsTheUnknownClass) {
  const std::vector<std::string> colour = {"-color", "-noutputs", "2",     "-npoints",
                                           "4",      "-fregion",  "a.plot"};
  region(colour);
  region(with(colour, {"-unknown", "-5", "-fregion", "b.plot"}));
  const PlotScan a = ScanPlotFile((dir / "a.plot").string());
  EXPECT_FALSE(a.boxes("gray").empty());
  EXPECT_EQ(a.lines, ScanPlotFile((dir / "b.plot").string()).lines);
}

TEST_F(RegionDriver, ClusterPlugInsGetBoundariesWithoutErrorFigures) {
  const std::vector<std::string> run = {"-region",  "-scatter",   "-color",   "-misses",   "-fdata",
                                        "two.data", "-npatterns", "9",        "-noutputs", "2",
                                        "-ninputs", "2",          "-npoints", "4"};
  region(with(run, {"-cluster", "-fregion", "cluster.plot"}));
  region(with(run, {"-fregion", "class.plot"}));
  const PlotScan cluster = ScanPlotFile((dir / "cluster.plot").string());
  const PlotScan classes = ScanPlotFile((dir / "class.plot").string());
  // Boundary cells in black whatever -color says; no error block, no
  // "Errors" entry in the legend.
  EXPECT_FALSE(cluster.boxes("black").empty());
  EXPECT_TRUE(cluster.boxes("red").empty());
  EXPECT_FALSE(cluster.has_text("Percent"));
  EXPECT_FALSE(cluster.has_text("Errors"));
  EXPECT_TRUE(classes.has_text("Percent"));
  EXPECT_TRUE(classes.has_text("Errors"));
  EXPECT_FALSE(classes.boxes("red").empty());
}

// What a legend drew: its squares with the text drawn beside each (empty
// when none is), and where the error block begins (-1 without one).
struct Legend {
  std::vector<std::pair<PlotFill, std::string>> squares;
  std::vector<PlotText> texts;  // every text right of the frame
  int error_top = -1;           // baseline of "Percent"
};

// The legend right of the frame (which ends at 822).
Legend LegendOf(const PlotScan &s) {
  Legend legend;
  for (const PlotText &t : s.texts) {
    if (t.u <= 822) continue;
    legend.texts.push_back(t);
    if (t.text == "Percent") legend.error_top = t.v;
  }
  for (const PlotFill &f : s.fills) {
    if (!f.box || f.u1 <= 822) continue;
    std::string label;
    // A label starts a little right of its square, on its middle line
    // (a text's anchor is 4 below the point it is centred on).
    for (const PlotText &t : legend.texts)
      if (t.v == (f.v1 + f.v2) / 2 - 4 && t.u > f.u2 && t.u <= f.u2 + 13) label = t.text;
    legend.squares.push_back({f, label});
  }
  return legend;
}

TEST_F(RegionDriver, LegendsOfManyClassesFitBesideTheFrameAndNameEveryClass) {
  Strings named;
  std::string labels;
  for (int c = 0; c < 20; c++) {
    named.push_back(std::string("class_").append(std::to_string(c)));
    labels.append(c ? "," : "").append(named.back());
  }
  program_run::write_file(dir / "twenty.desc",
                          "describe -class -ninputs 2 -noutputs 20 -labels " + labels + "\n");
  Strings shared;  // 40 classes share 35 colours: 0 with 35, ...
  for (int c = 0; c < 35; c++)
    shared.push_back(c < 5 ? std::to_string(c) + "," + std::to_string(c + 35) : std::to_string(c));
  shared.push_back("Errors");
  // Named, they keep the names of the classes with a colour of their own,
  // and the legend says that the numbers of the others are class numbers.
  std::string forty_labels;
  Strings forty_named;
  for (int c = 0; c < 40; c++) forty_labels.append(c ? ",k" : "k").append(std::to_string(c));
  for (int c = 0; c < 35; c++)
    forty_named.push_back(c < 5 ? std::to_string(c) + "," + std::to_string(c + 35)
                                : std::string("k").append(std::to_string(c)));
  program_run::write_file(dir / "forty.desc",
                          "describe -class -ninputs 2 -noutputs 40 -labels " + forty_labels + "\n");
  Strings numbered = {"0", "1", "2"};
  const struct {
    Strings args;
    Strings labels;  // beside the squares, top to bottom and left to right
    bool error_block;
  } cases[] = {
      {{"-noutputs", "40", "-ninputs", "2", "-scatter", "-misses", "-fdata", "two.data"}, shared,
       true},
      {{"-noutputs", "40", "-ninputs", "2"}, Strings(shared.begin(), shared.end() - 1), false},
      {{"-fdesc", "twenty.desc", "-scatter", "-fdata", "two.data"}, named, true},
      {{"-fdesc", "forty.desc"}, forty_named, false},
      // A few classes without names: one roomy column of numbered squares.
      {{"-noutputs", "3", "-ninputs", "2"}, numbered, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1]);
    region(with({"-color", "-npatterns", "9"}, c.args));
    const Legend legend = LegendOf(ScanPlotFile((dir / "region.plot").string()));
    EXPECT_EQ(legend.error_top >= 0, c.error_block);
    Strings drawn;
    for (const auto &[square, label] : legend.squares) {
      drawn.push_back(label);
      // Inside the window, and above the error block.
      EXPECT_GE(square.v1, legend.error_top >= 0 ? legend.error_top + 21 : 0) << label;
      EXPECT_LE(square.v2, 780) << label;
      EXPECT_LE(square.u2, 1023) << label;
    }
    EXPECT_EQ(drawn, c.labels);
    // Numbers stand for given names only under the heading that says so.
    EXPECT_EQ(std::count_if(legend.texts.begin(), legend.texts.end(),
                            [](const PlotText &t) { return t.text == "Class numbers"; }),
              c.args[1] == "forty.desc" ? 1 : 0);
    // Every text ends inside the window at the widest the viewer draws it
    // (12 units a character), and none but the error block's runs into it.
    for (const PlotText &t : legend.texts) {
      EXPECT_LE(t.u + 12 * static_cast<int>(t.text.size()), 1023 + 7) << t.text;
      if (legend.error_top >= 0 && t.v > legend.error_top) {
        EXPECT_GE(t.v, legend.error_top + 21) << t.text;
      }
    }
  }
}

// A legend of more entries than it has room for ends with "+N more" in its
// last place, N the entries it leaves out. Classes marked by letters, one
// entry each: with the most classes that fit, every class is named and no
// such entry is drawn; with one class more, the first classes are named in
// order, then "+N more", the named and the left-out making all the classes.
TEST_F(RegionDriver, CrowdedLegendEndsWithTheCountOfEntriesLeftOut) {
  struct Drawn {
    Strings numbers;  // the classes named beside their letters, in order
    std::string last;  // the legend's last text
  };
  auto legend_of = [&](int nclasses) {
    region({"-noutputs", std::to_string(nclasses), "-ninputs", "2", "-internals_level", "2"});
    Drawn d;
    for (const PlotText &t : LegendOf(ScanPlotFile((dir / "region.plot").string())).texts) {
      // Past the letters a class's mark is its number, drawn just before
      // the same number as its name: one class, counted once.
      const bool number = t.text.find_first_not_of("0123456789") == std::string::npos;
      if (number && (d.numbers.empty() || d.numbers.back() != t.text)) d.numbers.push_back(t.text);
      d.last = t.text;
    }
    return d;
  };
  auto classes = [](int first, int end) {
    Strings s;
    for (int c = first; c < end; c++) s.push_back(std::to_string(c));
    return s;
  };
  // The most classes that fit, between 20 (that fit) and 400 (that do not).
  int fit = 20, past = 400;
  ASSERT_EQ(legend_of(fit).numbers, classes(0, fit));
  ASSERT_EQ(legend_of(past).last.rfind('+', 0), 0u);
  while (past - fit > 1) {
    const int mid = (fit + past) / 2;
    (legend_of(mid).last.rfind('+', 0) == 0 ? past : fit) = mid;
  }
  SCOPED_TRACE(std::to_string(fit) + " classes fit");
  const Drawn inside = legend_of(fit);
  EXPECT_EQ(inside.numbers, classes(0, fit));
  EXPECT_EQ(inside.last, std::to_string(fit - 1));

  const Drawn outside = legend_of(fit + 1);
  const int named = static_cast<int>(outside.numbers.size());
  ASSERT_GT(named, 0);
  EXPECT_EQ(outside.numbers, classes(0, named));
  const std::string left_out = std::to_string(fit + 1 - named);
  EXPECT_EQ(outside.last, std::string("+").append(left_out).append(" more"));
}

TEST_F(RegionDriver, OnlyOneWindowAndNoModelForDataOnlyPlots) {
  // A region and a profile asked together: the region window only.
  region({"-profile", "-histogram", "-fdata", "two.data"});
  EXPECT_TRUE(fs::exists(dir / "region.plot"));
  EXPECT_FALSE(fs::exists(dir / "profile.plot"));
  // Scatter or histogram alone read no model unless one is named: the
  // default model file need not exist. A named one is read (its inputs are
  // the ones plotted), so it must.
  for (const char *kind : {"-scatter", "-histogram"}) {
    Result r = run_ok({kind, "-no_graphics", "-fdata", "two.data", "-ninputs", "2"});
    EXPECT_TRUE(lines_from(r.out, "read_model").empty()) << r.out;
    r = run_ok({kind, "-no_graphics", "-fparam", "probe.param", "-fdata", "two.data", "-ninputs",
                "2"});
    EXPECT_EQ(lines_from(r.out, "read_model").size(), 1u) << r.out;
    r = run({kind, "-no_graphics", "-fparam", "missing.param", "-fdata", "two.data", "-ninputs",
             "2"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("for read of parameter file"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::exists(dir / "profile.plot"));
  // No plot kind: a fatal error that lists the plot flags, and no plot.
  fs::remove(dir / "region.plot");
  Result none = run({"-no_graphics", "-fparam", "probe.param"});
  EXPECT_EQ(none.status, 255);
  EXPECT_NE(none.err.find("plot_bound: no plot asked; give -region, -scatter or -internals (a "
                          "region plot), or -profile or -histogram (a profile plot)\n"),
            std::string::npos)
      << none.err;
  EXPECT_TRUE(lines_from(none.out, "read_model").empty()) << none.out;
  EXPECT_FALSE(fs::exists(dir / "region.plot"));
}

TEST_F(RegionDriver, HelpShowsThePlugInsTableThenTheDriversAndExitsOne) {
  Result r = run({"-help"});
  EXPECT_EQ(r.status, 1);
  const size_t plug_in = r.err.find("-model_inputs");
  const size_t driver = r.err.find("-autoscale");
  ASSERT_NE(plug_in, std::string::npos) << r.err;
  ASSERT_NE(driver, std::string::npos) << r.err;
  EXPECT_LT(plug_in, driver);
  EXPECT_EQ(r.err.rfind("Arguments are:\n", 0), 0u);
  EXPECT_NE(r.err.find("Arguments are:\n", plug_in), std::string::npos);
}

TEST_F(RegionDriver, StartUpErrorsAreFatal) {
  const std::string long_path(300, 'p');
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-ninputs", "-1"}, "plot_bound: -ninputs is -1, must not be negative"},
      {{"-noutputs", "-2"}, "plot_bound: -noutputs is -2, must not be negative"},
      {{"-npoints", "-3", "-region"}, "plot_bound: -npoints is -3, must be 1 to 4096"},
      // No grid point: no region, a strip of one class, an empty histogram.
      {{"-npoints", "0", "-region"}, "plot_bound: -npoints is 0, must be 1 to 4096"},
      {{"-npoints", "0", "-profile", "-histogram", "-fparam", "probe.param", "-fdata", "two.data",
        "-ninputs", "2"},
       "plot_bound: -npoints is 0, must be 1 to 4096"},
      {{"-uniform_priors", "-noutputs", "256"},
       "plot_bound: uniform priors for 256 classes, at most 255 are supported"},
      {{"-region", "-fparam", "missing.param"},
       "nn_fopen: Can't open file ./missing.param for read of parameter file: No such file or "
       "directory."},
      {{"-region", "-fparam", "noblocks.param"},
       "plot_bound: read error -1 on normalization parameter file ./noblocks.param"},
      {{"-scatter", "-fdesc", "missing.desc"}, "nn_fopen: Can't open file missing.desc"},
      {{"-region", "-fparam", "probe.param", "-model_features", "1"},
       "plot_bound: feature list has 1 entries, model has 2 inputs"},
      {{"-region", "-fparam", "probe.param", "-model_features", "-1,0"},
       "plot_bound: feature 0 of the model is negative (-1)"},
      {{"-region", "-fparam", "probe.param", "-model_inputs", "-1"},
       "plot_bound: model has -1 inputs and 2 classes"},
      {{"-region", "-scatter", "-fparam", "probe.param", "-fdata", "two.data", "-ninputs", "2",
        "-model_inputs", "3"},
       "plot_bound: data has 2 inputs, model needs 3"},
      {{"-profile", "-autoscale", "-fparam", "probe.param", "-fdata", "two.data", "-ninputs", "2",
        "-model_features", "4,1"},
       "plot_bound: data has 2 inputs, model needs 5"},
      {{"-region", "-scatter", "-fparam", "simple3.param", "-fdata", "two.data", "-ninputs", "2"},
       "plot_bound: data has 2 inputs, model needs 3"},
      {{"-scatter", "-fdata", "two.data", "-ninputs", "2", "-pathexp", long_path},
       "plot_bound: plot file path from " + long_path + " and region.plot is too long"},
      {{"-scatter", "-mac", "-fdata", "two.data", "-ninputs", "2"},
       "plot_bound: number of output classes is 0"},
      // A negative class would read as the end of the data.
      {{"-scatter", "-fdata", "negative.data", "-ninputs", "2", "-npatterns", "5"},
       "get_class_line: Error reading from file negative.data\nFirst token (-1) is not a valid "
       "class"},
  };
  for (const auto &c : cases) {
    Result r = run(with({"-no_graphics"}, c.args));
    EXPECT_EQ(r.status, 255) << c.message;
    EXPECT_NE(r.err.find("ERROR: regions_probe\n----------------\n" + c.message), std::string::npos)
        << r.err;
  }
}

// A priors list one short of the classes or one over them warns and
// adjusts nothing; other_vars of the wrong length sets no unplotted input.
TEST_F(RegionDriver, ListsOfTheWrongLengthAdjustAndSetNothing) {
  const std::string no_adjust = "will not adjust prior probabilities of classes";
  const struct {
    const char *list;
    const char *read_model;
    const char *warning;
  } priors[] = {
      {"1,3", "read_model adjust=0 priors=1,3,0",
       "plot_bound: priors_list length is 2, should be 3="},
      {"1,3,1,3", "read_model adjust=0 priors=1,3,1",
       "plot_bound: priors_list length is 4, should be 3="},
      {"1,2,1", "read_model adjust=1 priors=0.25,0.5,0.25", nullptr},
  };
  for (const auto &c : priors) {
    Result r = region({"-adjust_priors", "-noutputs", "3", "-model_outputs", "3", "-priors_list",
                       c.list});
    const std::vector<std::string> lines = lines_from(r.out, "read_model");
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0], std::string(c.read_model) + " next line: the plug-in's part");
    if (c.warning == nullptr)
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(std::string(c.warning) + "\n" + no_adjust), std::string::npos) << r.err;
  }
  const std::pair<const char *, const char *> other_vars[] = {
      {"7,8", "classify inputs=3,3,0 -> -1"},
      {"7,8,9,10", "classify inputs=3,3,0 -> -1"},
      {"7,8,9", "classify inputs=3,3,9 -> -1"},
  };
  for (const auto &[list, first_call] : other_vars) {
    Result r = region({"-model_inputs", "3", "-log_classify", "-ninputs", "3", "-other_vars", list});
    const std::vector<std::string> calls = lines_from(r.out, "classify");
    ASSERT_FALSE(calls.empty()) << r.out;
    EXPECT_EQ(calls[0], first_call) << list;
  }
}

}  // namespace
