// codebookregions end to end on a hand-made codebook: the text exports, the
// decoded region, scatter and profile plots, the codebook markers with their
// labels, codebook classes the model does not have, "-help" and every model
// read error.
//
// The codebook (tests/data/plot/codebook.param): (-2, 2) of class 0, (2, 2)
// and (0, -2) of class 1. With the default axes -3..3 the frame is 150..822
// by 83..755, 112 units per data unit; -npoints 4 makes cells of 1.5. The
// grid rows from the top are 0 0 1 1, 0 1 1 1, 1 1 1 1, 1 1 1 1: the point
// (0, 1.5) lies as near to (-2, 2) as to (2, 2) and the first vector wins.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "region_program.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using program_run::Result;
using program_run::with;
using program_run::write_file;
using test_util::replaced;
using Strings = std::vector<std::string>;


// The centres of the codebook markers: every four segments drawn in the
// foreground colour are one open square.
Strings marker_centres(const PlotScan &s) {
  std::vector<const PlotSegment *> sides;
  for (const PlotSegment &g : s.segments)
    if (g.color == "foreground") sides.push_back(&g);
  Strings out;
  for (size_t i = 0; i + 3 < sides.size(); i += 4)
    out.push_back(std::to_string((sides[i]->u1 + sides[i]->u2) / 2) + " " +
                  std::to_string((sides[i + 1]->v1 + sides[i + 1]->v2) / 2));
  return out;
}

// The texts drawn in the foreground colour after the legend: the labels.
Strings marker_labels(const PlotScan &s) {
  Strings out;
  for (const PlotText &t : s.texts)
    if (t.color == "foreground" && t.text != "LEGEND") out.push_back(t.text);
  return out;
}

class Codebookregions : public RegionProgramTest {
 protected:
  Codebookregions() : RegionProgramTest(CODEBOOKREGIONS_PROGRAM, "codebookregions", "codebook.param") {}
};

const Strings model = {"-fparam", "codebook.param", "-no_graphics", "-npoints", "4"};
const Strings data = {"-fdesc", "two.desc", "-fdata", "two.data", "-npatterns", "100"};

TEST_F(Codebookregions, RegionExportsAreExactAndOutputsReadZero) {
  run_ok(with(model, {"-region", "-mac", "-mac_wireframe", "-ninputs", "2", "-noutputs", "2"}));
  EXPECT_EQ(file("boundary_dots.mac"), "0.750 0.750\n-0.750 -0.750\n-2.250 -2.250\n");
  // The codebook has no outputs: every wireframe value is 0, whichever is asked.
  EXPECT_EQ(file("wireframe.mac"),
            "0.000 0.000 0.000 0.000 \n0.000 0.000 0.000 0.000 \n"
            "0.000 0.000 0.000 0.000 \n0.000 0.000 0.000 0.000 \n");
  const std::string wire = file("wireframe.mac");
  run_ok(with(model, {"-region", "-mac_wireframe", "-mac_wireframe_output", "1"}));
  EXPECT_EQ(file("wireframe.mac"), wire);
  // Boundary mode blackens exactly the cells of the dots.
  EXPECT_EQ(scan("region.plot").boxes("black"),
            (Strings{"486 587 654 755", "318 419 486 587", "150 251 318 419"}));
}

TEST_F(Codebookregions, BoundaryCellsDifferFromTheirLeftOrUpperNeighbour) {
  // Class 0 owns the upper-left quadrant (tests/data/plot/quadrant.param).
  // Axes -2..2 with 5 cells of 0.8: sample points x, y at -1.2, -0.4, 0.4,
  // 1.2, 2 (y from the top), rows of classes 0 0 1 1 1, 0 0 1 1 1, then 1s.
  // Each cell is compared with the row above as saved and with the cell on
  // its left, and the saved row is updated cell by cell: the upper-left
  // entry has become this row's left one by the time it is read, so the
  // cell below the quadrant's corner, whose only differing neighbour is its
  // upper-left one, is no boundary. The accumulated 0.4 lies a little below
  // 0.4 and its dot a little left of 0.
  fs::copy_file(plot_data() / "quadrant.param", dir / "quadrant.param");
  run_ok({"-fparam", "quadrant.param", "-no_graphics", "-region", "-mac", "-xmin", "-2", "-xmax",
          "2", "-ymin", "-2", "-ymax", "2", "-npoints", "5"});
  EXPECT_EQ(file("boundary_dots.mac"),
            "-0.000 0.800\n-0.000 0.000\n-1.600 -0.800\n-0.800 -0.800\n");
}

TEST_F(Codebookregions, ColourModePaintsTheNearestVectorsClass) {
  run_ok(with(model, {"-region", "-color", "-noutputs", "2"}));
  const PlotScan s = scan("region.plot");
  // The legend's square, then each row as runs of one class.
  EXPECT_EQ(s.boxes("red"), (Strings{"842 655 882 695", "150 587 486 755", "150 419 318 587"}));
  EXPECT_EQ(s.boxes("LightGoldenrod"),
            (Strings{"842 615 882 655", "486 587 822 755", "318 419 822 587", "150 251 822 419",
                     "150 83 822 251"}));
  EXPECT_TRUE(s.boxes("gray").empty());
}

TEST_F(Codebookregions, ScatterRecordsTheErrorBlock) {
  // (-1.5, -0.5) and (0.5, 2) of class 0 lie nearer to vectors of class 1.
  run_ok(with(model, with(data, {"-region", "-scatter"})));
  const Strings words = scan("region.plot").words();
  EXPECT_EQ(Strings(words.end() - 4, words.end()),
            (Strings{"Percent", " Error", " 25.00", "+/-15.3"}));
  // The scatter plot alone classifies nothing and prints no rate.
  run_ok({"-scatter", "-no_graphics", "-ninputs", "2", "-noutputs", "2", "-fdata", "two.data",
          "-npatterns", "100"});
  EXPECT_FALSE(scan("region.plot").has_text("Percent"));
}

TEST_F(Codebookregions, DataFromAFifoGivesWhatTheFileGives) {
  const Strings feed = {"-fdesc", "two.desc", "-fdata", "data/feed.data", "-npatterns", "100"};
  expect_fifo_runs_as_file(with(model, with(feed, {"-region", "-scatter", "-mac"})), "feed.data",
                           plot_data() / "two.data",
                           [&] { return file("region.plot") + file("scatter.mac"); });
  expect_fifo_runs_as_file(with(model, with(feed, {"-histogram", "-mac"})), "feed.data",
                           plot_data() / "two.data",
                           [&] { return file("profile.plot") + file("histogram.mac"); });
}

TEST_F(Codebookregions, ProfileOfAModelWithoutOutputsIsZeroWithAClassStrip) {
  run_ok(
      with(model, {"-profile", "-mac", "-ninputs", "2", "-noutputs", "2", "-other_vars", "0,2"}));
  EXPECT_EQ(file("profile_lines.mac"),
            "-3.000 0.000 0.000\n-1.500 0.000 0.000\n0.000 0.000 0.000\n1.500 0.000 0.000\n"
            "3.000 0.000 0.000\n");
  // Along y = 2 the class changes between x = 0 and 1.5: the strip at 0.75.
  const PlotScan s = scan("profile.plot");
  EXPECT_EQ(s.boxes("red").back(), "150 95 570 106");
  EXPECT_EQ(s.boxes("LightGoldenrod").back(), "570 95 822 106");
}

TEST_F(Codebookregions, InternalsMarkEveryVectorInTheFrameWithItsLabel) {
  const struct {
    Strings args;
    Strings centres;
    Strings labels;
  } cases[] = {
      {{"-internals_level", "3"}, {"262 643", "710 643", "486 195"}, {"left", "right", "right"}},
      // Labels only from level 3.
      {{"-internals_level", "2"}, {"262 643", "710 643", "486 195"}, {}},
      // (2, 2) lies beyond the x axis's end at 1 (168 units per x unit now).
      {{"-internals_level", "3", "-xmax", "1"}, {"318 643", "654 195"}, {"left", "right"}},
      // One axis: the vectors sit at the height of the x axis's middle.
      {{"-internals_level", "3", "-second_dim", "0"},
       {"262 419", "710 419", "486 419"},
       {"left", "right", "right"}},
  };
  for (const auto &c : cases) {
    run_ok(with(with(model, {"-region", "-internals", "-fdesc", "two.desc"}), c.args));
    const PlotScan s = scan("region.plot");
    EXPECT_EQ(marker_centres(s), c.centres) << c.args[1] << c.args.size();
    EXPECT_EQ(marker_labels(s), c.labels) << c.args[1] << c.args.size();
  }
  // With -no_norm the internals are not drawn.
  run_ok(with(model, {"-region", "-internals", "-no_norm", "-ninputs", "2"}));
  EXPECT_TRUE(marker_centres(scan("region.plot")).empty());
}

TEST_F(Codebookregions, VectorsOfClassesTheModelLacksAreUnclassifiedAndUnlabelled) {
  const std::string good = file("codebook.param");
  for (const char *cls : {"7", "-3", "2"}) {
    // The first vector, (-2, 2), loses its class 0.
    write_file(dir / "odd.param", replaced(good, "0    0\n1    1\n2    1",
                                           std::string("0    ") + cls + "\n1    1\n2    1"));
    run_ok({"-region", "-color", "-internals", "-internals_level", "3", "-fdesc", "two.desc",
            "-fparam", "odd.param", "-no_graphics", "-npoints", "4"});
    const PlotScan s = scan("region.plot");
    // Its cells are the unknown class's gray; only the legend is red.
    EXPECT_EQ(s.boxes("red"), Strings{"842 655 882 695"}) << cls;
    EXPECT_EQ(s.boxes("gray"), (Strings{"150 587 486 755", "150 419 318 587"})) << cls;
    EXPECT_EQ(marker_centres(s).size(), 3u) << cls;
    EXPECT_EQ(marker_labels(s), (Strings{"right", "right"})) << cls;
  }
}

TEST_F(Codebookregions, AnEmptyCodebookLeavesEveryPointUnclassified) {
  std::string empty = replaced(file("codebook.param"), "ncenters       3", "ncenters       0");
  empty.erase(empty.find("{BEGIN_VECTOR\nclasses"),
              empty.find("{BEGIN_VECTOR\nfeatures") - empty.find("{BEGIN_VECTOR\nclasses"));
  write_file(dir / "empty.param", empty);
  run_ok({"-region", "-color", "-internals", "-noutputs", "2", "-fparam", "empty.param",
          "-no_graphics", "-npoints", "4"});
  const PlotScan s = scan("region.plot");
  EXPECT_EQ(s.boxes("gray"),
            (Strings{"150 587 822 755", "150 419 822 587", "150 251 822 419", "150 83 822 251"}));
  EXPECT_TRUE(marker_centres(s).empty());
}

TEST_F(Codebookregions, HelpShowsTheDriversTableAndTheProgramHasNoOptionOfItsOwn) {
  Result r = run({"-help"});
  EXPECT_EQ(r.status, 1);
  // binregions' help is its one option's table, then the driver's.
  const std::string binregions_help = program_run::read_file(plot_data() / "expected" / "help.err");
  const size_t driver = binregions_help.find("Arguments are:", 1);
  ASSERT_NE(driver, std::string::npos);
  EXPECT_EQ(r.err, binregions_help.substr(driver));
  r = run(with(model, {"-region", "-use_gauss"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir / "region.plot"));
}

TEST_F(Codebookregions, ModelReadErrorsAreFatal) {
  const std::string good = file("codebook.param");
  const std::string sizes = "ninputs        2\nnclasses       2\nncenters       3\n";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {good.substr(0, good.find(sizes) - 14), "read_model -- read error -1 on model file"},
      {good.substr(0, good.find("{BEGIN_VECTOR\nclasses") - 14),
       "read_model -- read error -1 on model file"},
      {replaced(good, "ncenters       3", "ncenters       -1"),
       "read_model -- read error -2 on model file"},
      {replaced(good, "nclasses       2\nncenters", "nclasses       0\nncenters"),
       "read_model -- read error -2 on model file"},
      {replaced(good, "ninputs        2\nnclasses       2\nncenters",
                "ninputs        2147483647\nnclasses       2\nncenters"),
       "read_model -- read error -2 on model file"},
      // Feature lists: a count above the inputs, a negative input, and a
      // count neither 0 nor the model's inputs.
      {replaced(good, "features 1\n0    0\n", "features 3\n0    3\n1    0\n2    1\n"),
       "read_model -- read error -2 on model file"},
      {replaced(good, "features 1\n0    0\n", "features 3\n0    2\n1    -1\n2    1\n"),
       "read_model -- read error -2 on model file"},
      {replaced(good, "features 1\n0    0\n", "features 2\n0    1\n1    1\n"),
       "plot_bound: feature list has 1 entries, model has 2 inputs"},
  };
  for (const auto &c : cases) {
    write_file(dir / "bad.param", c.text);
    Result r = run({"-region", "-no_graphics", "-fparam", "bad.param"});
    EXPECT_EQ(r.status, 255) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "region.plot"));
  }
  // A list with more entries than the model has inputs is a format error
  // of the block reader.
  write_file(dir / "bad.param", replaced(good, "features 1\n0    0\n",
                                         "features 4\n0    3\n1    0\n2    1\n3    1\n"));
  Result r = run({"-region", "-no_graphics", "-fparam", "bad.param"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Dimension of \"features\": file (4) > table (3)"), std::string::npos)
      << r.out;
  r = run({"-region", "-no_graphics", "-fparam", "missing.param"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("for read of parameter file"), std::string::npos) << r.err;
}

// A codebook of n vectors of n classes on a grid of cols columns inside
// -2.5..2.5 by -2.5..2.5; *centres gets each vector's point in plot units
// (the default axes: 112 units per data unit from (150, 83)).
std::string grid_codebook(int n, int cols, std::vector<std::pair<int, int>> *centres) {
  const int rows = (n + cols - 1) / cols;
  std::string classes, vectors, alphas;
  for (int i = 0; i < n; i++) {
    const double x = -2.5 + 5.0 * (i % cols + 0.5) / cols;
    const double y = 2.5 - 5.0 * (i / cols + 0.5) / rows;
    centres->push_back({150 + static_cast<int>((x + 3) * 112), 83 + static_cast<int>((y + 3) * 112)});
    char line[96];
    std::snprintf(line, sizeof line, "%d    %d\n", i, i);
    classes += line;
    std::snprintf(line, sizeof line, "%d 0    %g\n%d 1    %g\n", i, x, i, y);
    vectors += line;
    std::snprintf(line, sizeof line, "%d    0.3\n", i);
    alphas += line;
  }
  const std::string count = std::to_string(n);
  return "normalization data\n<BEGIN_PARAM>\nnormalization  0\nninputs        2\nnclasses       " +
         count + "\ntotal_trials   0\nmax_features   0\n<END_PARAM>\n<BEGIN_PARAM>\nninputs        2\n"
         "nclasses       " + count + "\nncenters       " + count +
         "\nalpha0         0.3\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nclasses " + count + "\n" +
         classes + "END_VECTOR}\n{BEGIN_MATRIX\ncenters " + count + " 2\n" + vectors +
         "END_MATRIX}\n{BEGIN_VECTOR\nalphas " + count + "\n" + alphas +
         "END_VECTOR}\n{BEGIN_VECTOR\nfeatures 1\n0    0\nEND_VECTOR}\n<END_PARAM>\n";
}

// Colours of class fills, bars and legend squares that would not show a
// class: the unclassified gray, the light grey like it, the page's white.
const Strings kNoClassColours = {"gray", "LightGrey", "white"};

// Classes that share a colour are this many apart.
constexpr int kColourPeriod = 35;

TEST_F(Codebookregions, NoClassIsDrawnInTheUnclassifiedColour) {
  for (const int n : {23, 37, 60}) {
    SCOPED_TRACE(n);
    std::vector<std::pair<int, int>> centres;
    write_file(dir / "many.param", grid_codebook(n, 10, &centres));
    run_ok({"-region", "-color", "-no_graphics", "-fparam", "many.param", "-ninputs", "2",
            "-noutputs", std::to_string(n), "-npoints", "60"});
    const PlotScan s = scan("region.plot");
    // Every point lies nearest to some vector: nothing is unclassified, and
    // no class takes the unclassified gray, the light grey like it or the
    // white of the page.
    for (const PlotFill &f : s.fills)
      for (const std::string &hidden : kNoClassColours) EXPECT_NE(f.color, hidden);
    // The colour of each class's cell: classes share a colour only when
    // their numbers are kColourPeriod apart.
    Strings colour(static_cast<size_t>(n));
    for (int c = 0; c < n; c++) {
      const auto [u, v] = centres[static_cast<size_t>(c)];
      for (const PlotFill &f : s.fills)
        if (f.box && f.u2 <= 822 && f.u1 <= u && u <= f.u2 && f.v1 <= v && v <= f.v2)
          colour[static_cast<size_t>(c)] = f.color;
      ASSERT_FALSE(colour[static_cast<size_t>(c)].empty()) << c;
    }
    for (int a = 0; a < n; a++)
      for (int b = a + 1; b < n; b++)
        EXPECT_EQ(colour[static_cast<size_t>(a)] == colour[static_cast<size_t>(b)],
                  b - a == kColourPeriod)
            << a << " " << b << " " << colour[static_cast<size_t>(a)];
  }
  // The histogram's bars of 60 classes, one pattern of each at its own
  // vector, and their legend squares.
  std::vector<std::pair<int, int>> centres;
  write_file(dir / "many.param", grid_codebook(60, 10, &centres));
  std::string patterns;
  for (int c = 0; c < 60; c++)
    patterns += std::to_string(c) + " " + std::to_string(-2.5 + 0.5 * (c % 10 + 0.5)) + " " +
                std::to_string(2.5 - 5.0 * (c / 10 + 0.5) / 6) + "\n";
  write_file(dir / "sixty.data", patterns);
  run_ok({"-profile", "-histogram", "-no_graphics", "-fparam", "many.param", "-ninputs", "2",
          "-noutputs", "60", "-npoints", "10", "-fdata", "sixty.data", "-npatterns", "60"});
  const PlotScan h = scan("profile.plot");
  std::set<std::string> seen;
  for (const PlotFill &f : h.fills) {
    seen.insert(f.color);
    for (const std::string &hidden : kNoClassColours) EXPECT_NE(f.color, hidden) << f.u1;
  }
  EXPECT_GE(seen.size(), static_cast<size_t>(kColourPeriod));
}

// A description naming n classes k0, k1, ...
std::string named_classes(int n) {
  std::string labels;
  for (int c = 0; c < n; c++) labels.append(c ? ",k" : "k").append(std::to_string(c));
  return "describe -class -ninputs 2 -noutputs " + std::to_string(n) + " -labels " + labels + "\n";
}

// A codebook vector's square and name show on whatever cell they are drawn
// on: on class 34's black cell they are drawn in white, on every other
// class's cell in the foreground as always.
TEST_F(Codebookregions, MarksAndNamesOnABlackCellAreDrawnInAColourThatShows) {
  std::vector<std::pair<int, int>> centres;
  write_file(dir / "many.param", grid_codebook(40, 10, &centres));
  write_file(dir / "forty.desc", named_classes(40));
  run_ok({"-region", "-color", "-internals", "-internals_level", "3", "-no_graphics", "-fparam",
          "many.param", "-fdesc", "forty.desc", "-npoints", "60"});
  const PlotScan s = scan("region.plot");
  for (int c = 0; c < 40; c++) {
    SCOPED_TRACE(c);
    const auto [u, v] = centres[static_cast<size_t>(c)];
    std::string cell;
    for (const PlotFill &f : s.fills)
      if (f.box && f.u2 <= 822 && f.u1 <= u && u <= f.u2 && f.v1 <= v && v <= f.v2) cell = f.color;
    // The square of half-size 2 starts with its top side, drawn leftwards.
    std::string square;
    for (const PlotSegment &g : s.segments)
      if (g.u1 == u + 2 && g.v1 == v + 2 && g.u2 == u - 2 && g.v2 == v + 2) square = g.color;
    std::string name;
    for (const PlotText &t : s.texts)
      if (t.text == std::string("k").append(std::to_string(c)) && t.u < 822) name = t.color;
    EXPECT_EQ(cell == "black", c == 34) << cell;
    const std::string ink = c == 34 ? "white" : "foreground";
    EXPECT_EQ(square, ink);
    EXPECT_EQ(name, ink);
  }
}

// What the README says of the colours and the marks is what is drawn: the
// number of colours, after which classes share one and a legend entry
// (its example entry), and the mark of a class past the letters.
TEST_F(Codebookregions, TheReadmeDescribesTheColoursAndMarksAsDrawn) {
  // The README's text with each run of blanks and line ends one blank.
  std::string readme;
  for (const char ch :
       program_run::read_file(fs::path(TESSALY_DATA_DIR).parent_path().parent_path() / "README.md"))
    if (!std::isspace(static_cast<unsigned char>(ch)))
      readme += ch;
    else if (!readme.empty() && readme.back() != ' ')
      readme += ' ';
  // What follows a phrase of the README, up to the end mark.
  auto after = [&](const std::string &phrase, const std::string &end) {
    const size_t at = readme.find(phrase);
    if (at == std::string::npos) return std::string();
    const size_t from = at + phrase.size();
    return readme.substr(from, readme.find(end, from) - from);
  };
  const std::string colours = after("Classes take ", " colours");
  const std::string shared = after("legend entry (\"", "\")");
  const std::string mark = after("the class number (\"", "\")");
  ASSERT_FALSE(colours.empty());
  ASSERT_FALSE(shared.empty());
  ASSERT_EQ(mark.rfind('#', 0), 0u) << mark;
  const int period = std::stoi(colours);
  EXPECT_EQ(period, kColourPeriod);
  // One class more than the colours: the first entry names the two classes
  // of the first colour, as the README's example does.
  std::vector<std::pair<int, int>> centres;
  write_file(dir / "many.param", grid_codebook(period + 1, 10, &centres));
  run_ok({"-region", "-color", "-no_graphics", "-fparam", "many.param", "-ninputs", "2",
          "-noutputs", std::to_string(period + 1), "-npoints", "4"});
  const Strings words = scan("region.plot").words();
  ASSERT_GT(words.size(), 1u);
  EXPECT_EQ(words[1], std::string("0,").append(std::to_string(period)));
  EXPECT_EQ(shared, words[1]);
  // The class of the README's mark, drawn as text: its pattern carries
  // that mark.
  const int c = std::stoi(mark.substr(1));
  write_file(dir / "many.param", grid_codebook(c + 1, 10, &centres));
  std::string patterns;
  for (int k = 0; k <= c; k++) patterns += std::to_string(k) + " 0 0\n";
  write_file(dir / "marks.data", patterns);
  run_ok({"-region", "-scatter", "-internals_level", "2", "-no_graphics", "-fparam", "many.param",
          "-ninputs", "2", "-noutputs", std::to_string(c + 1), "-fdata", "marks.data",
          "-npatterns", std::to_string(c + 1), "-npoints", "4"});
  const PlotScan s = scan("region.plot");
  int drawn = 0;
  for (const PlotText &t : s.texts)
    if (t.text == mark && t.u < 822) drawn++;
  EXPECT_EQ(drawn, 1);
}

}  // namespace
