// End-to-end runs of bellview and blendview in "no graphics" mode: the
// decoded plot files (node circles, connections, labels), the options that
// change them, and the read failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "blend.h"
#include "gauss.h"
#include "child_usage.h"
#include "plot_lines.h"
#include "program_run.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using program_run::Result;
using program_run::unmasked;
using program_run::with;
using program_run::write_file;

// The lines a model file holds before the model: a comment and an empty
// normalization.
std::string header(int ninputs, int nclasses) {
  // The reader takes this block as the normalization parameters; a file of this text alone fails
  // with read error -1 on the model file, so model text must follow it.
  return "test model\nnormalization data\n<BEGIN_PARAM>\nnormalization  0\nninputs        " +
         std::to_string(ninputs) + "\nnclasses       " + std::to_string(nclasses) +
         "\ntotal_trials   0\nmax_features   0\n<END_PARAM>\n";
}

// tied, grand and full go to blend_build unchanged; the covariance-text test maps them to names,
// e.g. tied 0 with grand 1 or 2 gives "Grand Per Class", tied 1 with grand 0 gives "Per Mixture
// Component".
struct MixtureSpec {
  int tied, grand, full;
  std::vector<int> counts;                     // Gaussians per class
  // Base-10 logarithms: -1 stands for weight 0.1 and -100 for 1e-100, as the threshold and
  // line-width tests use them; an inner list shorter than its class's count leaves the later
  // Gaussians as blend_init set them.
  std::vector<std::vector<float>> log_weights;  // per class; empty keeps 1/count
  int ninputs = 2;
};

// Builds, initializes, overrides the given log weights, writes and frees one model, then puts the
// header in front with the class count as both nclasses and the model's output count.
std::string mixture_file(const MixtureSpec &m) {
  const int noutputs = static_cast<int>(m.counts.size());
  const int model = blend_build(m.ninputs, noutputs, m.counts.data(), m.tied, m.grand, m.full);
  blend_init(model, nullptr, 1e-5f, 1e-6f);
  // Runs over log_weights, not counts, so only the listed entries change; each is written through
  // the pointer blend_param returns for that class and Gaussian.
  for (size_t c = 0; c < m.log_weights.size(); c++)
    for (size_t g = 0; g < m.log_weights[c].size(); g++)
      *static_cast<float *>(blend_param(model, "log_weight", static_cast<int>(c), static_cast<int>(g))) =
          m.log_weights[c][g];
  // The model text is what blend_write_model puts on the stream, captured as a string.
  const std::string text =
      test_util::written([model](FILE *fp) { return blend_write_model(model, fp); });
  // The handle is freed once its text is captured; nothing after this line uses model.
  blend_free(model);
  return header(m.ninputs, noutputs) + text;
}

// nraw is the raw input count of the data the model was trained on (0: its
// own input count), which the normalization block keeps.
std::string gauss_file(int ninputs, int noutputs, int per_class, int full,
                       const std::vector<int> &features, int nraw = 0) {
  // features[0] is the number of inputs chosen and the entries after it are their raw indices: {3,
  // 3, 0, 2} picks raw inputs 3, 0 and 2, so the layout test labels its dots d, a, c.
  const int model = gauss_build(ninputs, noutputs, per_class, full);
  gauss_init(model, features.data(), 1e-5f);
  const std::string text =
      test_util::written([model](FILE *fp) { return gauss_write_model(model, fp); });
  gauss_free(model);
  // With nraw 4 and ninputs 3 the normalization block says four inputs while the model uses three.
  return header(nraw > 0 ? nraw : ninputs, noutputs) + text;
}

// Each subclass binds one program; expected texts live under the structplot test data.
class StructPlot : public program_run::ProgramTest {
 protected:
  StructPlot(const char *program, const char *name)
      : ProgramTest(program, name, fs::path(TESSALY_TEST_DATA) / "structplot", ACTUAL_DIR, unmasked) {}

  // Runs the program headless on the model text; returns the decoded plot.
  Lines plot(const std::string &model, const std::vector<std::string> &args = {}) {
    // Rewrites model.param on every call, so a test may plot several models in turn from one
    // directory.
    write_file(dir / "model.param", model);
    // -no_graphics keeps the run headless; only then is stdout just the one "Created file" line
    // and stderr empty.
    const Result r =
        run(with({"-fparam", "model.param", "-no_graphics", "-fplot", "out.plot"}, args));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Created file out.plot\n");
    EXPECT_EQ(r.err, "");
    return plot_lines((dir / "out.plot").string());
  }

  // The failures of both programs, each with its own purpose text and name.
  void expect_read_failures(const char *program, const char *purpose,
                            const std::string &valid, const std::string &corrupt) {
    struct Case {
      const char *file;
      std::string text, message;
    };
    const std::string p = program;
    // One case per failing stage: open, normalization block, model block, and a model block that
    // parses but holds a bad value (error -2).
    const Case cases[] = {
        {"missing.param", "", std::string("nn_fopen: Can't open file missing.param ") + purpose},
        {"empty.param", "", p + ": read error -1 on normalization parameter file empty.param"},
        {"norm_only.param", header(2, 2), p + ": read error -1 on model file norm_only.param"},
        {"bad.param", corrupt, p + ": read error -2 on model file bad.param"},
    };
    // missing.param is never written, so its open fails; each other file is written just before
    // its run.
    for (const Case &c : cases) {
      if (std::string(c.file) != "missing.param") write_file(dir / c.file, c.text);
      const Result r = run({"-fparam", c.file, "-no_graphics", "-fplot", "x.plot"});
      EXPECT_EQ(r.status, 255) << c.file;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      // A failed read leaves no plot file; the valid run at the end creates x.plot, so it must
      // stay after every one of these checks.
      EXPECT_FALSE(fs::exists(dir / "x.plot")) << c.file;
    }
    write_file(dir / "ok.param", valid);
    EXPECT_EQ(run({"-fparam", "ok.param", "-no_graphics", "-fplot", "x.plot"}).status, 0);
  }
};

class Bellview : public StructPlot {
 protected:
  Bellview() : StructPlot(BELLVIEW_PROGRAM, "bellview") {}
};

class Blendview : public StructPlot {
 protected:
  Blendview() : StructPlot(BLENDVIEW_PROGRAM, "blendview") {}
};

// Classes sit in a row at height 480, inputs at 360 with labels 30 below, 60 units apart around x
// 510; each connection runs from the input dot to the edge of the class circle.
TEST_F(Bellview, InputsAndClassesSitWhereTheLayoutPutsThem) {
  // Three inputs (raw inputs 3, 0 and 2 of four), two classes.
  write_file(dir / "four.desc", "describe -class -ninputs 4 -noutputs 2 -labels left,right -input_labels a,b,c,d\n");
  write_file(dir / "bell.param", gauss_file(3, 2, 1, 1, {3, 3, 0, 2}, 4));
  const Result r = run_ok({"-fparam", "bell.param", "-fdescribe", "four.desc", "-no_graphics", "-fplot", "b.plot"});
  EXPECT_EQ(r.out, "Created file b.plot\n");
  const Lines want = {
      "s 0 0 1023 780",
      "label 510 760 \"bell.param\"",
      "label 510 40 \"Per Class\"",
      "label 510 20 \"Full Covariance\"",
      "label 450 510 \"left\"",
      "label 510 510 \"right\"",
      "circle 450 480 20",
      "line 450 360 450 460",
      "line 510 360 458 463",
      "line 570 360 464 466",
      "circle 510 480 20",
      "line 450 360 502 463",
      "line 510 360 510 460",
      "line 570 360 518 463",
      "dot 450 360 10",
      "dot 510 360 10",
      "dot 570 360 10",
      "label 450 330 \"d\"",
      "label 510 330 \"a\"",
      "label 570 330 \"c\"",
      "m 0 0",
      "m 0 0",
      "f 2",
  };
  EXPECT_EQ(plot_lines((dir / "b.plot").string()), want);
}

// Gaussians are laid out at 360 in class order: class 0's two at 450 and 510, class 1's one at
// 570, which is why class 1's only line starts at 562.
TEST_F(Blendview, GaussiansAreNumberedThroughTheClasses) {
  // Classes of two and one Gaussians over two inputs.
  write_file(dir / "mix.param", mixture_file({0, 0, 0, {2, 1}, {}}));
  run_ok({"-fparam", "mix.param", "-no_graphics", "-fplot", "m.plot"});
  const Lines want = {
      "s 0 0 1023 780",
      "label 510 760 \"mix.param\"",
      "label 510 40 \"Per Mixture Component\"",
      "label 510 20 \"Diagonal Covariance\"",
      "label 450 510 \"0\"",
      "label 510 510 \"1\"",
      "circle 450 480 20",
      "line 450 380 450 460",
      "line 502 377 458 463",
      "circle 510 480 20",
      "line 562 377 518 463",
      "circle 450 360 20",
      "line 450 240 450 340",
      "line 510 240 458 343",
      "circle 510 360 20",
      "line 450 240 502 343",
      "line 510 240 510 340",
      "circle 570 360 20",
      "line 450 240 556 346",
      "line 510 240 562 343",
      "dot 450 240 10",
      "dot 510 240 10",
      "label 450 210 \"0\"",
      "label 510 210 \"1\"",
      "m 0 0",
      "m 0 0",
      "f 2",
  };
  EXPECT_EQ(plot_lines((dir / "m.plot").string()), want);
}

TEST_F(Blendview, AutoscaleFitsTheLayersIntoTheWindow) {
  // Four shared Gaussians: layer width 1020 / 360 and circles of radius 37.
  const Lines lines = plot(mixture_file({1, 2, 1, {4, 4}, {}}), {"-autoscale"});
  const Lines want = {"circle 255 586 37", "circle 510 586 37", "circle 170 360 37",
                      "circle 340 360 37", "circle 510 360 37", "circle 680 360 37"};
  EXPECT_EQ(only(lines, "circle"), want);
  EXPECT_EQ(only(lines, "dot"), (Lines{"dot 255 133 18", "dot 510 133 18"}));
  // Every shared Gaussian is connected to both classes and both inputs.
  EXPECT_EQ(only(lines, "line").size(), 16u);
  // lines[0] is the window line and lines[1] the file name, so the sharing and covariance texts
  // come third and fourth.
  EXPECT_EQ(lines[2], "label 510 40 \"Grand\"");
  EXPECT_EQ(lines[3], "label 510 20 \"Full Covariance\"");
  // The labels move with the nodes: 47 units off their centres.
  EXPECT_EQ(lines[4], "label 255 633 \"0\"");
}

TEST_F(Bellview, AutoscaleSizesTheCirclesByTheClassLayer) {
  const Lines lines = plot(gauss_file(3, 2, 0, 0, {0}), {"-autoscale"});
  EXPECT_EQ(only(lines, "circle"), (Lines{"circle 255 586 37", "circle 510 586 37"}));
  // Inputs: 1020 / 300 apart.
  EXPECT_EQ(only(lines, "dot"), (Lines{"dot 306 360 18", "dot 510 360 18", "dot 714 360 18"}));
}

TEST_F(Blendview, ThresholdHidesConnectionsBelowIt) {
  // One class of three Gaussians with weights 0.1, 0.09 and 1e-30.
  const std::string model = mixture_file({0, 0, 0, {3}, {{-1.0f, static_cast<float>(std::log10(static_cast<double>(0.09f))), -30.0f}}});
  struct Case {
    std::vector<std::string> args;
    size_t class_lines;
  };
  // A weight equal to the threshold is kept: at 0.1 only the 0.1 Gaussian stays (1 line), at 0.09
  // two, and 1e-31 is below even 1e-30 (3).
  const Case cases[] = {{{}, 3}, {{"-threshold", "0.1"}, 1}, {{"-threshold", "0.0900001"}, 1},
                        {{"-threshold", "0.09"}, 2}, {{"-threshold", "1e-31"}, 3}};
  for (const Case &c : cases) {
    const Lines lines = plot(model, c.args);
    // The class's connections come between its circle and the first
    // Gaussian's circle; each Gaussian has one line per input.
    size_t at = 0;
    while (at < lines.size() && lines[at] != "circle 510 480 20") at++;  // one class: centred
    size_t n = 0;
    // Counts lines up to the next circle, the first Gaussian's, i.e. the class's own connections.
    for (at++; at < lines.size() && lines[at].compare(0, 6, "circle") != 0; at++) n++;
    EXPECT_EQ(n, c.class_lines) << (c.args.empty() ? "" : c.args[1]);
    // The six others are three Gaussians times two inputs; the threshold thins only the class
    // connections.
    EXPECT_EQ(only(lines, "line").size(), c.class_lines + 6);
  }
}

TEST_F(Blendview, WeightMagnitudeDrawsParallelLines) {
  // Class 0: one Gaussian of weight 1, straight below it; class 1: two of
  // weight 0.1.
  const std::string model = mixture_file({0, 0, 0, {1, 2}, {{0.0f}, {-1.0f, -1.0f}}});
  struct Case {
    std::vector<std::string> args;
    Lines heavy;  // the weight-1 connection
  };
  // With -show_weight_magnitude a weight-1 connection is drawn as width/2 lines two units apart,
  // alternating right and left: the default width 10 gives five (450, 452, 448, 454, 446), width 4
  // gives two.
  const Case cases[] = {
      {{}, {"line 450 380 450 460"}},
      {{"-show_weight_magnitude"},
       {"line 450 380 450 460", "line 452 380 452 460", "line 448 380 448 460", "line 454 380 454 460",
        "line 446 380 446 460"}},
      {{"-show_weight_magnitude", "-max_line_width", "4"}, {"line 450 380 450 460", "line 452 380 452 460"}},
  };
  for (const Case &c : cases) {
    const Lines lines = only(plot(model, c.args), "line");
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(c.heavy.size())), c.heavy);
    // The light connections stay single lines, and so do the input ones.
    EXPECT_EQ(lines.size(), c.heavy.size() + 2 + 6);
  }
}

TEST_F(Blendview, WeightsFarBelowOneStillScaleToTheWidestLine) {
  // Equal weights of 1e-100: each is the heaviest, so each is drawn
  // max_line_width (10) wide, five lines, although its scale overflows a
  // float.
  const std::string model = mixture_file({0, 0, 0, {1, 2}, {{-100.0f}, {-100.0f, -100.0f}}});
  const Lines lines = only(plot(model, {"-show_weight_magnitude"}), "line");
  // Three class connections of five lines each plus six input lines: 21.
  EXPECT_EQ(lines.size(), 3u * 5 + 6);
}

TEST_F(Blendview, LineWidthOutsideOneToAHundredIsFatal) {
  // plot() below rewrites model.param with the same model for the valid run.
  write_file(dir / "model.param", mixture_file({0, 0, 0, {1, 2}, {{0.0f}, {-1.0f, -1.0f}}}));
  // The widest asked for would be hundreds of millions of parallel lines.
  for (const char *width : {"-2147483648", "0", "101", "100000000"}) {
    // Run under a 30-second and 512 MB limit, so a width that slipped past the range check would
    // not exhaust the machine.
    const child_usage::Usage u =
        child_usage::run_program(dir.string(), BLENDVIEW_PROGRAM,
                                 {"-fparam", "model.param", "-no_graphics", "-fplot", "out.plot",
                                  "-show_weight_magnitude", "-max_line_width", width},
                                 30, 512);
    EXPECT_EQ(u.status, 255) << width;
    // The range check stops the run before any plot file is written, as the next check confirms.
    EXPECT_NE(u.err.find(child_usage::fatal_block(
                  "blendview", std::string("nnargs: Argument -max_line_width has value (") +
                                   width + ") out of allowed range: 1 to 100")),
              std::string::npos)
        << u.err;
    EXPECT_FALSE(fs::exists(dir / "out.plot")) << width;
  }
  // The widest allowed: the heaviest connection is 100 wide, 50 lines.
  const Lines lines =
      only(plot(mixture_file({0, 0, 0, {1, 2}, {{0.0f}, {-1.0f, -1.0f}}}),
                {"-show_weight_magnitude", "-max_line_width", "100"}),
           "line");
  // Only one line lies on the connection's centre; the other 49 are offset from it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "line 450 380 450 460"), 1);
  // Weight 1 at width 100 gives 50 lines; each weight-0.1 connection is 10 wide, so 5 lines,
  // twice; plus six input lines.
  EXPECT_EQ(lines.size(), 50u + 2 * 5 + 6);
}

TEST_F(Blendview, CovarianceTextsNameTheMode) {
  struct Case {
    int tied, grand, full;
    const char *sharing, *kind;
  };
  const Case cases[] = {
      {0, 0, 0, "Per Mixture Component", "Diagonal Covariance"},
      {1, 0, 1, "Per Mixture Component", "Full Covariance"},
      {1, 1, 0, "Grand", "Diagonal Covariance"},
      {1, 2, 1, "Grand", "Full Covariance"},
      {0, 1, 1, "Grand Per Class", "Full Covariance"},
      {0, 2, 0, "Grand Per Class", "Diagonal Covariance"},
  };
  for (const Case &c : cases) {
    // labels[0] is the file name, so the sharing text is labels[1] and the covariance text
    // labels[2].
    const Lines labels = only(plot(mixture_file({c.tied, c.grand, c.full, {2, 2}, {}})), "label");
    EXPECT_EQ(labels[1], std::string("label 510 40 \"") + c.sharing + "\"");
    EXPECT_EQ(labels[2], std::string("label 510 20 \"") + c.kind + "\"");
  }
}

TEST_F(Bellview, CovarianceTextsNameTheMode) {
  struct Case {
    int per_class, full;
    const char *sharing, *kind;
  };
  const Case cases[] = {{1, 0, "Per Class", "Diagonal Covariance"}, {0, 1, "Grand", "Full Covariance"}};
  for (const Case &c : cases) {
    const Lines labels = only(plot(gauss_file(2, 2, c.per_class, c.full, {0})), "label");
    EXPECT_EQ(labels[1], std::string("label 510 40 \"") + c.sharing + "\"");
    EXPECT_EQ(labels[2], std::string("label 510 20 \"") + c.kind + "\"");
  }
}

TEST_F(Blendview, NoTextLeavesOnlyTheFileName) {
  // -no_text drops the sharing, covariance, class and input labels; the file name stays.
  const Lines labels = only(plot(mixture_file({0, 1, 0, {1, 1}, {}}), {"-no_text"}), "label");
  EXPECT_EQ(labels, Lines{"label 510 760 \"model.param\""});
}

TEST_F(Bellview, NoTextLeavesOnlyTheFileName) {
  const Lines labels = only(plot(gauss_file(2, 2, 1, 0, {0}), {"-no_text"}), "label");
  EXPECT_EQ(labels, Lines{"label 510 760 \"model.param\""});
}

TEST_F(Blendview, UnreadableModelsAreFatal) {
  std::string corrupt = mixture_file({0, 0, 0, {2, 1}, {}});
  // 15 is the length of the searched text; a negative Gaussian count makes the model block fail
  // with error -2.
  corrupt.replace(corrupt.find("ngauss 2\n0    2"), 15, "ngauss 2\n0    -2");
  expect_read_failures("blendview", "for read of blend parameters", mixture_file({0, 0, 0, {2, 1}, {}}),
                       corrupt);
}

TEST_F(Bellview, UnreadableModelsAreFatal) {
  // The first features entry is set to 5 in a two-input model, which the reader rejects with error
  // -2.
  std::string corrupt = gauss_file(2, 2, 1, 0, {1, 0});
  corrupt.replace(corrupt.find("features 2\n0    1"), 18, "features 2\n0    5");
  expect_read_failures("bellview", "for read of gauss parameters", gauss_file(2, 2, 1, 0, {1, 0}),
                       corrupt);
}

// Without a viewer that can start, the fatal error says why and how to go
// without one: no display, or no viewer on the search path.
TEST_F(Bellview, AViewerThatCannotStartIsExplained) {
  write_file(dir / "ok.param", gauss_file(2, 2, 1, 0, {1, 0}));
  fs::create_directory(dir / "empty");
  // Copied before setenv runs, since a later setenv may invalidate the pointer getenv returned.
  const std::string path = std::getenv("PATH");
  const char *display = std::getenv("DISPLAY");
  const std::string old_display = display != nullptr ? display : "";
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {std::string(TSYVIEW_DIR) + ":" + path,
       "the viewer tsyview found no display (DISPLAY is unset)"},
      {(dir / "empty").string(), "the viewer tsyview is not on the command search path (PATH)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    setenv("PATH", c.path.c_str(), 1);
    unsetenv("DISPLAY");
    const Result r = run({"-fparam", "ok.param", "-fplot", "x.plot"});
    // The environment is restored right after the run, before any expectation, so later tests see
    // the old PATH and DISPLAY; DISPLAY is set again only if it was set before.
    setenv("PATH", path.c_str(), 1);
    if (display != nullptr) setenv("DISPLAY", old_display.c_str(), 1);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("x_plot_init: couldn't open plot window: " + c.why +
                         "\n-no_graphics writes the plot file without a viewer\n"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(Blendview, HelpListsBothOptionTables) {
  // -help exits with status 1 and lists the options on stderr.
  const Result r = run({"-help"});
  EXPECT_EQ(r.status, 1);
  for (const char *flag : {"-fparam", "-fplot", "-fdescribe", "-autoscale", "-no_text", "-no_graphics",
                           "-threshold", "-show_weight_magnitude", "-max_line_width"})
    EXPECT_NE(r.err.find(flag), std::string::npos) << flag;
}

TEST_F(Bellview, HelpListsItsOptions) {
  const Result r = run({"-help"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("-no_graphics"), std::string::npos);
  // bellview's table has no -threshold, which belongs to blendview's second table.
  EXPECT_EQ(r.err.find("-threshold"), std::string::npos);
}

}  // namespace
