// centerregions end to end: the text exports and decoded plots of a
// hand-made cluster set, the centre ellipses and numbers, the models that
// vanguard trains (over all classes and per class), "-help" and every model
// read error.
//
// The cluster set (tests/data/plot/centres.param): centres (-1.5, 1.5),
// (1.5, 1.5) and (0, -1.5) with standard deviations (0.5, 1), (1, 0.5) and
// (0.75, 0.75), two classes. With the default axes -3..3 the frame is
// 150..822 by 83..755, 112 units per data unit, so the centres lie at
// (318, 587), (654, 587) and (486, 251). -npoints 4 makes cells of 1.5; the
// grid rows from the top are centres 0 0 1 1, 0 2 1 1, 2 2 2 2, 2 2 2 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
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

const fs::path vanguard_fixtures = fs::path(TESSALY_TEST_DATA) / "ran_clus";

// One ellipse per 100 segments drawn in the foreground colour: its first
// point (the centre plus the horizontal radius) and its extent, as
// "u v umin umax vmin vmax".
Strings ellipses(const PlotScan &s) {
  std::vector<const PlotSegment *> segs;
  for (const PlotSegment &g : s.segments)
    if (g.color == "foreground") segs.push_back(&g);
  EXPECT_EQ(segs.size() % 100, 0u);
  Strings out;
  for (size_t i = 0; i + 99 < segs.size(); i += 100) {
    int umin = segs[i]->u1, umax = umin, vmin = segs[i]->v1, vmax = vmin;
    for (size_t k = i; k < i + 100; k++) {
      umin = std::min(umin, segs[k]->u2);
      umax = std::max(umax, segs[k]->u2);
      vmin = std::min(vmin, segs[k]->v2);
      vmax = std::max(vmax, segs[k]->v2);
    }
    out.push_back(std::to_string(segs[i]->u1) + " " + std::to_string(segs[i]->v1) + " " +
                  std::to_string(umin) + " " + std::to_string(umax) + " " + std::to_string(vmin) +
                  " " + std::to_string(vmax));
  }
  return out;
}

// The one-character texts drawn in color, each with the point it is
// centred on (it starts 7 units left of and 4 below that point).
Strings centred_texts(const PlotScan &s, const std::string &color) {
  Strings out;
  for (const PlotText &t : s.texts)
    if (t.color == color && t.text.size() == 1)
      out.push_back(t.text + " " + std::to_string(t.u + 7) + " " + std::to_string(t.v + 4));
  return out;
}

// The centre numbers: the one-character texts in the foreground colour.
Strings numbers(const PlotScan &s) { return centred_texts(s, "foreground"); }

// Runs the plot-to-PostScript converter on the plot file path: its exit
// status, the PostScript and its messages.
Result run_plot2ps(const fs::path &path) {
  const fs::path out = path.string() + ".ps", err = path.string() + ".err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    execl(PLOT2PS_PROGRAM, "plot2ps", path.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  const bool exited = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
  return {exited ? WEXITSTATUS(status) : -1, program_run::read_file(out),
          program_run::read_file(err)};
}

class Centerregions : public RegionProgramTest {
 protected:
  Centerregions() : RegionProgramTest(CENTERREGIONS_PROGRAM, "centerregions", "centres.param") {}
};

const Strings model = {"-fparam", "centres.param", "-no_graphics", "-npoints", "4"};
const Strings data = {"-fdesc", "two.desc", "-fdata", "two.data", "-npatterns", "100"};

TEST_F(Centerregions, RegionExportsAreExactAndCentreOutputsReadZero) {
  run_ok(with(model, {"-region", "-mac", "-mac_wireframe", "-ninputs", "2", "-noutputs", "2"}));
  EXPECT_EQ(file("boundary_dots.mac"),
            "0.750 0.750\n-0.750 -0.750\n0.750 -0.750\n-2.250 -2.250\n0.750 -2.250\n"
            "2.250 -2.250\n");
  // The plug-in's outputs are one zero per class; centre 2 has none and
  // reads 0 as well.
  const std::string zeros = "0.000 0.000 0.000 0.000 \n";
  EXPECT_EQ(file("wireframe.mac"), zeros + zeros + zeros + zeros);
  run_ok(with(model, {"-region", "-mac_wireframe", "-mac_wireframe_output", "1"}));
  EXPECT_EQ(file("wireframe.mac"), zeros + zeros + zeros + zeros);

  const Strings cells = {"486 587 654 755", "318 419 486 587", "486 419 654 587",
                         "150 251 318 419", "486 251 654 419", "654 251 822 419"};
  EXPECT_EQ(scan("region.plot").boxes("black"), cells);
  // Colour has no effect: the same black boundaries, no coloured cell, a
  // legend of plain symbols.
  run_ok(with(model, {"-region", "-color", "-fdesc", "two.desc"}));
  const PlotScan s = scan("region.plot");
  EXPECT_EQ(s.boxes("black"), cells);
  for (const PlotFill &f : s.fills) EXPECT_EQ(f.color, "black");
}

TEST_F(Centerregions, ScatterDrawsTheDataClassesWithoutAnErrorBlockOrErrorEntry) {
  // Patterns are drawn as the letters of their classes, whichever centre
  // they are nearest to: the legend's letter and four patterns each.
  run_ok(with(model, with(data, {"-region", "-scatter", "-internals_level", "2"})));
  PlotScan s = scan("region.plot");
  const Strings words = s.words();
  EXPECT_EQ(std::count(words.begin(), words.end(), "A"), 1 + 4);
  EXPECT_EQ(std::count(words.begin(), words.end(), "B"), 1 + 4);
  EXPECT_FALSE(s.has_text("Percent"));
  // Not even with -misses: no rate and no legend entry for the errors.
  run_ok(with(model, with(data, {"-region", "-scatter", "-misses", "-color"})));
  s = scan("region.plot");
  for (const char *word : {"Percent", " Error", "Correct", "Errors", "Total"})
    EXPECT_FALSE(s.has_text(word)) << word;
}

// A cluster set of nclasses classes whose centres lie at points, each of
// variance 0.01.
std::string cluster_set(const std::vector<std::pair<double, double>> &points, int nclasses) {
  const int n = static_cast<int>(points.size());
  std::string centres, variances;
  for (int i = 0; i < n; i++) {
    char line[96];
    std::snprintf(line, sizeof line, "%d 0    %g\n%d 1    %g\n", i, points[i].first, i,
                  points[i].second);
    centres += line;
    std::snprintf(line, sizeof line, "%d 0    0.01\n%d 1    0.01\n", i, i);
    variances += line;
  }
  return "normalization data\n<BEGIN_PARAM>\nnormalization  0\nninputs        2\nnclasses       " +
         std::to_string(nclasses) +
         "\ntotal_trials   0\nmax_features   0\n<END_PARAM>\n<BEGIN_PARAM>\nninputs        2\n"
         "noutputs       " + std::to_string(nclasses) + "\nncenters       " + std::to_string(n) +
         "\nclus_by_class  NO\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nfeatures 1\n0    "
         "0\nEND_VECTOR}\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_MATRIX\npcenter " +
         std::to_string(n) + " 2\n" + centres + "END_MATRIX}\n{BEGIN_MATRIX\npvariance " +
         std::to_string(n) + " 2\n" + variances + "END_MATRIX}\n<END_PARAM>\n";
}

// n centres of nclasses classes in a row along the first input, from -2.9
// to 2.9, all at 0 on the second.
std::string centres_in_a_row(int n, int nclasses) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < n; i++) points.push_back({-2.9 + 5.8 * i / (n - 1), 0.0});
  return cluster_set(points, nclasses);
}

// Point c of a grid of ten columns inside -2.5..2.5 by -2.5..2.5, cells of
// 0.5, filled row by row from the top left.
std::pair<double, double> grid_point(int c) {
  return {-2.5 + 0.5 * (c % 10 + 0.5), 2.5 - 0.5 * (c / 10 + 0.5)};
}

// The boxes a profile's class strip is drawn as, left to right: the boxes
// inside the frame (150..822) at the height of the first one drawn, which
// is the strip's first run.
std::vector<PlotFill> strip_runs(const PlotScan &s) {
  std::vector<PlotFill> runs;
  for (const PlotFill &f : s.fills) {
    if (!f.box || f.u1 < 150 || f.u2 > 822) continue;
    if (runs.empty() || (f.v1 == runs[0].v1 && f.v2 == runs[0].v2)) runs.push_back(f);
  }
  return runs;
}

// 40 centres of 4 classes: more centres than the colours the classes leave.
// The strip's centres keep out of the bars' class colours, and the legend
// names the centres that share a colour in one entry.
TEST_F(Centerregions, CentresThatShareAColourShareALegendEntryAndNoneTakesAClassColour) {
  write_file(dir / "forty.param", centres_in_a_row(40, 4));
  write_file(dir / "four.data", "0 -2 0\n1 -1 0\n2 1 0\n3 2 0\n");
  run_ok({"-profile", "-histogram", "-no_graphics", "-fparam", "forty.param", "-ninputs", "2",
          "-noutputs", "4", "-fdata", "four.data", "-npatterns", "4", "-npoints", "400"});
  const PlotScan s = scan("profile.plot");
  // The strip's runs are the frame's first boxes, all at one height; the
  // bars are the other boxes left of the legend.
  std::set<std::string> strip, bars;
  const PlotFill *first_run = nullptr;
  for (const PlotFill &f : s.fills) {
    if (!f.box || f.u1 > 822) continue;
    if (first_run == nullptr) first_run = &f;
    (f.v1 == first_run->v1 && f.v2 == first_run->v2 ? strip : bars).insert(f.color);
  }
  EXPECT_EQ(bars, (std::set<std::string>{"red", "LightGoldenrod", "violet", "blue"}));
  EXPECT_EQ(strip.size(), 31u);
  for (const std::string &c : strip) EXPECT_EQ(bars.count(c), 0u) << c;
  // 35 colours less the 4 of the classes: centre k shares with k + 31.
  const Strings words = s.words();
  const auto centres = std::find(words.begin(), words.end(), "Centres");
  ASSERT_NE(centres, words.end());
  Strings expected;
  for (int k = 1; k <= 31; k++)
    expected.push_back(k <= 9 ? std::to_string(k) + "," + std::to_string(k + 31)
                              : std::to_string(k));
  ASSERT_GT(words.end() - centres, 31);
  EXPECT_EQ(Strings(centres + 1, centres + 32), expected);
  // A cluster plot prints no error block, and its legend takes the room a
  // class plot keeps for one (below 83 + 80): the 36 entries fill the first
  // column's 29 lines down to the window's foot, and no "+N more" is drawn.
  int lowest = 780;
  for (const PlotFill &f : s.fills)
    if (f.box && f.u1 > 822) lowest = std::min(lowest, f.v1);
  EXPECT_EQ(lowest, 691 - 28 * 24 - 8);
  for (const std::string &w : words) EXPECT_NE(w.rfind('+', 0), 0u) << w;
}

// The centres of a cluster model's profile strip never take a colour a
// class is drawn in, by its curve or its bars: they take the colours the
// classes leave free, and where the classes take them all (from 35 classes
// on), the strip's runs are white, marked off in black and numbered as the
// overlay numbers the centres, and the legend shows that square with the
// numbers of the centres the strip shows.
TEST_F(Centerregions, CentresNeverTakeTheColourOfAClassInTheSamePicture) {
  // 20 centres in a row along x at y 0; axes -3.2..3.2 give 105 units per
  // data unit and every run room for its number.
  const struct {
    int nclasses;
    bool histogram;
  } cases[] = {{4, false}, {4, true}, {40, false}, {40, true}, {60, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.nclasses) + (c.histogram ? " classes with the histogram" : " classes"));
    write_file(dir / "row.param", centres_in_a_row(20, c.nclasses));
    std::string patterns;
    for (int k = 0; k < c.nclasses; k++)
      patterns += std::to_string(k) + " " + std::to_string(-2.9 + 5.8 * k / c.nclasses) + " 0\n";
    write_file(dir / "row.data", patterns);
    Strings args = {"-profile", "-no_graphics", "-fparam", "row.param", "-ninputs", "2",
                    "-noutputs", std::to_string(c.nclasses), "-fdata", "row.data", "-npatterns",
                    std::to_string(c.nclasses), "-npoints", "400", "-xmin", "-3.2", "-xmax", "3.2"};
    if (c.histogram) args.push_back("-histogram");
    run_ok(args);
    const PlotScan s = scan("profile.plot");
    const std::vector<PlotFill> runs = strip_runs(s);
    ASSERT_EQ(runs.size(), 20u);
    // The colours of the classes: their curves (all 0 for a cluster
    // model, one per class) and their bars.
    std::set<std::string> classes;
    for (const PlotSegment &g : s.segments)
      if (g.color != "black" && g.color != "gray" && g.color != "foreground") classes.insert(g.color);
    for (const PlotFill &f : s.fills)
      if (f.box && f.u2 <= 822 && (f.v1 != runs[0].v1 || f.v2 != runs[0].v2)) classes.insert(f.color);
    EXPECT_GE(classes.size(), static_cast<size_t>(std::min(c.nclasses, 34)));
    for (const PlotFill &run : runs) EXPECT_EQ(classes.count(run.color), 0u) << run.color;
    const Strings words = s.words();
    const auto heading = std::find(words.begin(), words.end(), "Centres");
    ASSERT_NE(heading, words.end());
    if (c.nclasses < 35) {
      std::set<std::string> colours;
      for (const PlotFill &run : runs) colours.insert(run.color);
      EXPECT_EQ(colours.size(), std::min<size_t>(20, static_cast<size_t>(35 - c.nclasses)));
      continue;
    }
    // No colour is free: white runs with their numbers, 1 to 20 from the
    // left, each on its own run.
    Strings numbers;
    for (const PlotFill &run : runs) {
      EXPECT_EQ(run.color, "white");
      for (const PlotText &t : s.texts)
        if (t.color == "black" && t.v >= run.v1 && t.v <= run.v2 && t.u + 7 >= run.u1 &&
            t.u + 7 <= run.u2 && t.u > 150)
          numbers.push_back(t.text);
    }
    Strings expected;
    for (int k = 1; k <= 20; k++) expected.push_back(std::to_string(k));
    EXPECT_EQ(numbers, expected);
    // Marked off in black: a line along the strip's foot and one at every
    // run's left end but the first's.
    int marks = 0;
    for (const PlotSegment &g : s.segments)
      if (g.color == "black" && g.u1 == g.u2 && g.u1 > 150 && std::min(g.v1, g.v2) == runs[0].v1)
        marks++;
    EXPECT_EQ(marks, 19);
    int feet = 0;
    for (const PlotSegment &g : s.segments)
      if (g.color == "black" && g.v1 == runs[0].v1 && g.v2 == runs[0].v1 &&
          std::min(g.u1, g.u2) == runs.front().u1 && std::max(g.u1, g.u2) == runs.back().u2)
        feet++;
    EXPECT_EQ(feet, 1);
    // The legend's one centre entry: a white square framed in black, with
    // the numbers the strip shows.
    ASSERT_NE(heading + 1, words.end());
    EXPECT_EQ(*(heading + 1), "1-20");
    int framed = 0;
    for (const PlotFill &f : s.fills) {
      if (!f.box || f.u1 <= 822 || f.color != "white") continue;
      framed++;
      // Its frame starts with the top side, drawn leftwards.
      bool top = false;
      for (const PlotSegment &g : s.segments)
        top = top || (g.color == "black" && g.u1 == f.u2 && g.v1 == f.v2 && g.u2 == f.u1 &&
                      g.v2 == f.v2);
      EXPECT_TRUE(top);
    }
    EXPECT_EQ(framed, 1);
  }
}

// The "Centres" heading of a profile's legend stands over the centres'
// entries: in a roomy legend at the legend's x, set off from the classes
// by 20 units more than a line, one line above the first centre's square;
// in a crowded one at the left edge of its column's marks, one line (24
// units) above the first centre's square.
TEST_F(Centerregions, TheCentresHeadingStandsAboveTheCentresEntries) {
  write_file(dir / "forty.param", centres_in_a_row(40, 4));
  write_file(dir / "four.data", "0 -2 0\n1 -1 0\n2 1 0\n3 2 0\n");
  const struct {
    const char *layout;
    Strings args;
    std::string heading;  // "u v" of the heading's text
    std::string square;   // "u1 v1 u2 v2" of the square after it
  } cases[] = {
      // Classes 0 and 1 at 675 and 635, the heading at 635 - 60, the
      // squares of half-size 20 at the legend's x, 862.
      {"roomy", with(model, {"-profile", "-ninputs", "2", "-noutputs", "2"}), "855 571",
       "842 515 882 555"},
      // Four class squares from 691 down, the heading fifth at 595 in the
      // column from 834, the squares of half-size 8.
      {"crowded",
       {"-profile", "-histogram", "-no_graphics", "-fparam", "forty.param", "-ninputs", "2",
        "-noutputs", "4", "-fdata", "four.data", "-npatterns", "4", "-npoints", "400"},
       "834 591", "834 563 850 579"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.layout);
    run_ok(c.args);
    const PlotScan s = scan("profile.plot");
    const auto heading = std::find_if(s.texts.begin(), s.texts.end(),
                                      [](const PlotText &t) { return t.text == "Centres"; });
    ASSERT_NE(heading, s.texts.end());
    EXPECT_EQ(std::to_string(heading->u) + " " + std::to_string(heading->v), c.heading);
    // The first legend square below the heading.
    const PlotFill *square = nullptr;
    for (const PlotFill &f : s.fills)
      if (f.box && f.u1 > 822 && f.u1 <= heading->u && f.v2 < heading->v &&
          (square == nullptr || f.v2 > square->v2))
        square = &f;
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(std::to_string(square->u1) + " " + std::to_string(square->v1) + " " +
                  std::to_string(square->u2) + " " + std::to_string(square->v2),
              c.square);
  }
}

// Class marks of a 100-class scatter plot of a cluster model (no colour)
// with a centre at each class's patterns: each class its own printable mark,
// recorded in the plot file and printed by the converter; past the letters
// a mark is "#" and the class number, a form neither another class's mark
// nor a centre's number takes (centre 53, numbered from 1, is class 52's),
// and the legend shows it.
TEST_F(Centerregions, EveryClassOfAHundredHasAPrintableMarkOnScreenAndPaper) {
  std::string patterns;
  std::vector<std::pair<double, double>> points;
  for (int c = 0; c < 100; c++) {
    const auto [x, y] = grid_point(c);
    patterns += std::to_string(c) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    points.push_back({x, y});
  }
  write_file(dir / "hundred.data", patterns);
  write_file(dir / "hundred.param", cluster_set(points, 100));
  run_ok({"-region", "-scatter", "-internals", "-internals_level", "3", "-no_graphics", "-npoints",
          "4", "-fparam", "hundred.param", "-fdata", "hundred.data", "-npatterns", "100",
          "-ninputs", "2", "-noutputs", "100"});
  const PlotScan s = scan("region.plot");
  // The scatter's marks are the black texts inside the frame, the centre
  // numbers the foreground ones.
  Strings marks;
  std::set<std::string> centre_numbers;
  for (const PlotText &t : s.texts) {
    if (t.u + 7 < 150 || t.u > 822 || t.v + 4 < 83 || t.v > 755) continue;
    if (t.color == "black") marks.push_back(t.text);
    if (t.color == "foreground") centre_numbers.insert(t.text);
  }
  ASSERT_EQ(marks.size(), 100u);
  EXPECT_EQ(centre_numbers.size(), 100u);
  EXPECT_EQ(centre_numbers.count("53"), 1u);
  std::set<std::string> distinct(marks.begin(), marks.end());
  EXPECT_EQ(distinct.size(), 100u);
  for (const std::string &m : marks) {
    ASSERT_FALSE(m.empty());
    for (char ch : m) EXPECT_TRUE(ch > ' ' && ch < 127) << static_cast<int>(ch);
    EXPECT_EQ(centre_numbers.count(m), 0u) << m << " reads as a centre's number";
  }
  EXPECT_EQ(marks[0], "A");
  EXPECT_EQ(marks[26], "a");
  EXPECT_EQ(marks[52], "#52");
  EXPECT_EQ(marks[99], "#99");
  // The legend keys the same marks to the classes: "#52" beside 52.
  const Strings words = s.words();
  const auto key = std::find(words.begin(), words.end(), "#52");
  ASSERT_NE(key, words.end());
  ASSERT_NE(key + 1, words.end());
  EXPECT_EQ(*(key + 1), "52");
  // On paper: the converter draws each as a string of its own, the marks
  // and the centre numbers apart.
  Result ps = run_plot2ps(dir / "region.plot");
  ASSERT_EQ(ps.status, 0) << ps.err;
  for (const std::string &m : marks)
    EXPECT_NE(ps.out.find("(" + m + ") "), std::string::npos) << m;
  for (const std::string &n : centre_numbers)
    EXPECT_NE(ps.out.find("(" + n + ") "), std::string::npos) << n;
}

TEST_F(Centerregions, InternalsDrawAnEllipseOfOneDeviationAndTheNumberOfEachCentre) {
  const struct {
    Strings args;
    Strings ellipses;
    Strings numbers;
  } cases[] = {
      {{"-internals_level", "3"},
       {"374 587 262 374 475 699", "766 587 542 766 531 643", "570 251 402 570 167 335"},
       {"1 318 587", "2 654 587", "3 486 251"}},
      // Scale 2 halves every radius; numbers only from level 3.
      {{"-internals_scale", "2"},
       {"346 587 290 346 531 643", "710 587 598 710 559 615", "528 251 444 528 209 293"},
       {}},
      // (1.5, 1.5) lies beyond the x axis's end at 1 (168 units per x unit).
      {{"-internals_level", "3", "-xmax", "1"},
       {"486 587 318 486 475 699", "780 251 528 780 167 335"},
       {"1 402 587", "3 654 251"}},
      // One axis: the centres sit at the height of the x axis's middle.
      {{"-internals_level", "3", "-second_dim", "0"},
       {"374 419 262 374 363 475", "766 419 542 766 307 531", "570 419 402 570 335 503"},
       {"1 318 419", "2 654 419", "3 486 419"}},
  };
  for (const auto &c : cases) {
    run_ok(with(with(model, {"-region", "-internals", "-npoints", "1"}), c.args));
    const PlotScan s = scan("region.plot");
    EXPECT_EQ(ellipses(s), c.ellipses) << c.args[0] << " " << c.args.size();
    EXPECT_EQ(numbers(s), c.numbers) << c.args[0] << " " << c.args.size();
  }
}

TEST_F(Centerregions, NegativeVarianceDrawsWithoutFailing) {
  write_file(dir / "negative.param",
             replaced(file("centres.param"), "0 0    0.25\n", "0 0    -0.25\n"));
  run_ok({"-region", "-internals", "-internals_level", "3", "-npoints", "1", "-no_graphics",
          "-fparam", "negative.param"});
  const PlotScan s = scan("region.plot");
  // The other centres are drawn as before, and every number.
  const Strings drawn = ellipses(s);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[1], "766 587 542 766 531 643");
  EXPECT_EQ(drawn[2], "570 251 402 570 167 335");
  EXPECT_EQ(numbers(s), (Strings{"1 318 587", "2 654 587", "3 486 251"}));
}

TEST_F(Centerregions, ASetWithoutCentresIsOneCellWithoutBoundaries) {
  std::string empty = replaced(file("centres.param"), "ncenters       3", "ncenters       0");
  empty.erase(empty.find("{BEGIN_MATRIX\npcenter"),
              empty.rfind("<END_PARAM>") - empty.find("{BEGIN_MATRIX\npcenter"));
  write_file(dir / "empty.param", empty);
  run_ok(with(
      model, {"-region", "-mac", "-internals", "-internals_level", "3", "-fparam", "empty.param"}));
  EXPECT_EQ(file("boundary_dots.mac"), "");
  const PlotScan s = scan("region.plot");
  EXPECT_TRUE(s.boxes("black").empty());
  EXPECT_TRUE(ellipses(s).empty());
  EXPECT_TRUE(numbers(s).empty());
}

// Runs vanguard in dir with args, its printing dropped; returns its exit status.
int run_vanguard(const fs::path &dir, const Strings &args) {
  std::vector<char *> argv{const_cast<char *>(VANGUARD_PROGRAM)};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || chdir(dir.c_str()) != 0) _exit(127);
    execv(VANGUARD_PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// vanguard's model files plot as they are. On the ran_clus fixture data
// (threshold 1) vanguard keeps four leader centres; the axes -1..6 give 96
// units per data unit and -npoints 7 cells of 1, sampled at whole numbers.
class CenterregionsOnVanguard : public Centerregions {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Centerregions::SetUp());
    for (const char *name : {"two.desc", "two.data"})
      fs::copy_file(vanguard_fixtures / name, dir / "data" / name);
  }
  // Trains with the extra options into model.param and plots it with the
  // region, the centres and the scatter plot of the training data.
  PlotScan trained_and_plotted(const Strings &options) {
    EXPECT_EQ(run_vanguard(dir, with({"-fdescribe", "two.desc", "-finput", "two.data", "-train",
                                      "-fparam", "model.param", "-verbose", "0"},
                                     options)),
              0);
    run_ok({"-region",
            "-internals",
            "-internals_level",
            "3",
            "-scatter",
            "-mac",
            "-fparam",
            "model.param",
            "-fdesc",
            "data/two.desc",
            "-fdata",
            "data/two.data",
            "-npatterns",
            "100",
            "-no_graphics",
            "-npoints",
            "7",
            "-xmin",
            "-1",
            "-xmax",
            "6",
            "-ymin",
            "-1",
            "-ymax",
            "6"});
    return scan("region.plot");
  }
};

// Whether the scatter plot shows a pattern of class 0 (the letter A) at (u, v).
bool has_class0_at(const PlotScan &s, int u, int v) {
  const Strings letters = centred_texts(s, "black");
  const std::string want = "A " + std::to_string(u) + " " + std::to_string(v);
  return std::find(letters.begin(), letters.end(), want) != letters.end();
}

TEST_F(CenterregionsOnVanguard, WholeModelPlotsItsCentresInTrainingOrder) {
  // Centres (0, 0), (3, 3), (5, 0), (0, 4), each of variance 0.25.
  const PlotScan s = trained_and_plotted({});
  EXPECT_EQ(file("boundary_dots.mac"),
            "1.500 4.500\n1.500 3.500\n1.500 2.500\n-0.500 1.500\n0.500 1.500\n1.500 1.500\n"
            "4.500 1.500\n5.500 1.500\n1.500 0.500\n2.500 0.500\n3.500 0.500\n2.500 -0.500\n"
            "2.500 -1.500\n");
  EXPECT_EQ(numbers(s), (Strings{"1 246 179", "2 534 467", "3 726 179", "4 246 563"}));
  const Strings drawn = ellipses(s);
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].substr(0, 7), "294 179");
  EXPECT_TRUE(has_class0_at(s, 726, 179));  // the pattern (5, 0) of class 0
}

TEST_F(CenterregionsOnVanguard, PerClassModelPlotsMergedInClassOrderThroughItsFeatures) {
  // Trained on (y, x): class 0 keeps (0, 0) and (0, 5), class 1 (3, 3) and
  // (4, 0), numbered 1 to 4 in that order.
  const PlotScan s = trained_and_plotted({"-cluster_by_class", "-features", "1,0"});
  EXPECT_EQ(file("boundary_dots.mac"),
            "2.500 4.500\n1.500 3.500\n0.500 2.500\n-0.500 1.500\n0.500 1.500\n1.500 1.500\n"
            "5.500 1.500\n1.500 0.500\n2.500 0.500\n3.500 0.500\n4.500 0.500\n2.500 -0.500\n"
            "2.500 -1.500\n");
  EXPECT_EQ(numbers(s), (Strings{"1 246 179", "2 246 659", "3 534 467", "4 630 179"}));
  // The data is read through the model's feature list: (5, 0) is plotted at (0, 5).
  EXPECT_TRUE(has_class0_at(s, 246, 659));
  EXPECT_FALSE(has_class0_at(s, 726, 179));
  EXPECT_TRUE(s.has_text("X0 (y vs x)"));
}

// The README's model: vanguard's centres of the bundled iris petals, one
// list per class (1, 3 and 4 centres), plotted along petal length.
class CenterregionsOnIris : public Centerregions {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Centerregions::SetUp());
    for (const char *name : {"iris.desc", "iris.data"})
      fs::copy_file(fs::path(TESSALY_DATA_DIR) / name, dir / name);
    ASSERT_EQ(run_vanguard(dir, {"-train", "-cluster_by_class", "-delta", "0.5", "-features",
                                 "2,3", "-fparam", "iris_petal.param", "-pathdata", "./",
                                 "-fdescribe", "iris.desc", "-finput", "iris.data"}),
              0);
  }
};

// The rows of one block of the histogram export, as numbers per interval
// (the interval's number dropped).
std::vector<std::vector<int>> histogram_rows(const std::string &block) {
  std::vector<std::vector<int>> rows;
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<int> row;
    int v;
    words >> v;
    while (words >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(CenterregionsOnIris, TheHistogramCountsEveryPatternAsCorrectAndTheLegendKeysClassesAndCentres) {
  run_ok({"-profile", "-histogram", "-mac", "-no_graphics", "-fparam", "iris_petal.param",
          "-fdesc", "iris.desc", "-fdata", "iris.data", "-npatterns", "150", "-xmin", "0",
          "-xmax", "8", "-npoints", "40", "-all"});
  // Centre numbers are no classes: nothing is stacked downwards, every
  // class counts its 50 patterns upwards.
  const std::string histogram = file("histogram.mac");
  const size_t gap = histogram.find("\n\n");
  ASSERT_NE(gap, std::string::npos) << histogram;
  std::vector<int> sums(3, 0);
  for (const std::vector<int> &row : histogram_rows(histogram.substr(0, gap + 1))) {
    ASSERT_EQ(row.size(), 3u);
    for (size_t c = 0; c < 3; c++) sums[c] += row[c];
  }
  EXPECT_EQ(sums, (std::vector<int>{50, 50, 50}));
  for (const std::vector<int> &row : histogram_rows(histogram.substr(gap + 2)))
    EXPECT_EQ(row, (std::vector<int>{0, 0, 0})) << histogram;

  const PlotScan s = scan("profile.plot");
  EXPECT_FALSE(s.has_text("Percent"));
  // The histogram's y axis starts at 0: no negative tick label.
  const Strings words = s.words();
  for (const std::string &word : words) EXPECT_NE(word[0], '-') << word;
  // The bars are coloured by class and the legend keys those colours to
  // the classes; the strip shows centres in colours of their own, which the
  // legend lists under "Centres", numbered as the overlay numbers them.
  // The strip's runs are the frame's first boxes (drawn before the bars),
  // all at one height.
  std::set<std::string> bars, strip;
  Strings legend_colours;
  const PlotFill *first_run = nullptr;
  for (const PlotFill &f : s.fills) {
    if (!f.box) continue;
    if (f.u1 > 822) {
      legend_colours.push_back(f.color);
      continue;
    }
    if (first_run == nullptr) first_run = &f;
    if (f.v1 == first_run->v1 && f.v2 == first_run->v2)
      strip.insert(f.color);
    else
      bars.insert(f.color);
  }
  EXPECT_EQ(bars, (std::set<std::string>{"red", "LightGoldenrod", "violet"}));
  ASSERT_GE(legend_colours.size(), 3u + strip.size());
  EXPECT_EQ(Strings(legend_colours.begin(), legend_colours.begin() + 3),
            (Strings{"red", "LightGoldenrod", "violet"}));
  EXPECT_EQ(Strings(words.begin() + 1, words.begin() + 4),
            (Strings{"setosa", "versicolor", "virginica"}));
  const std::set<std::string> centre_colours(legend_colours.begin() + 3, legend_colours.end());
  EXPECT_EQ(centre_colours, strip);
  EXPECT_EQ(centre_colours.size(), legend_colours.size() - 3);
  for (const std::string &c : strip) EXPECT_EQ(bars.count(c), 0u) << c;
  EXPECT_GE(strip.size(), 3u);
  const auto centres = std::find(words.begin(), words.end(), "Centres");
  ASSERT_NE(centres, words.end());
  ASSERT_GE(words.end() - centres, static_cast<long>(centre_colours.size()) + 1);
  // Centre k takes the colour of class k + 3, after the classes'; no centre
  // is drawn in the unclassified gray.
  const Strings colours = {"blue",      "salmon",        "LimeGreen", "SteelBlue",
                           "brown",     "PaleVioletRed", "OliveDrab", "DeepSkyBlue"};
  int last = 0;
  for (size_t i = 3; i < legend_colours.size(); i++) {
    const int number = std::atoi(centres[static_cast<long>(i) - 2].c_str());
    ASSERT_GT(number, last);
    ASSERT_LE(number, 8);
    EXPECT_EQ(legend_colours[i], colours[static_cast<size_t>(number - 1)]) << number;
    last = number;
  }

  // A profile without the histogram has no bars, but draws each class's
  // curve (all 0) in the class's colour: its strip colours the centres after
  // the classes', as with the histogram, and the legend's plain symbols name
  // the classes while its squares key the strip's colours under "Centres".
  run_ok({"-profile", "-no_graphics", "-fparam", "iris_petal.param", "-fdesc", "iris.desc",
          "-fdata", "iris.data", "-xmin", "0", "-xmax", "8", "-npoints", "40"});
  const PlotScan profile = scan("profile.plot");
  const Strings profile_words = profile.words();
  const auto heading = std::find(profile_words.begin(), profile_words.end(), "Centres");
  ASSERT_NE(heading, profile_words.end());
  std::set<std::string> profile_strip;
  Strings keyed;
  for (const PlotFill &f : profile.fills) {
    if (!f.box) continue;
    if (f.u1 > 822)
      keyed.push_back(f.color);
    else
      profile_strip.insert(f.color);
  }
  EXPECT_EQ(std::set<std::string>(keyed.begin(), keyed.end()), profile_strip);
  EXPECT_EQ(keyed.size(), profile_strip.size());
  ASSERT_GE(profile_words.end() - heading, static_cast<long>(keyed.size()) + 1);
  for (size_t i = 0; i < keyed.size(); i++) {
    const int number = std::atoi(heading[static_cast<long>(i) + 1].c_str());
    ASSERT_GE(number, 1);
    ASSERT_LE(number, 8);
    EXPECT_EQ(keyed[i], colours[static_cast<size_t>(number - 1)]) << number;
  }
}

TEST_F(CenterregionsOnIris, DataWithoutAnInputCountPointsAtTheOptionsThatGiveIt) {
  Result r = run({"-region", "-scatter", "-no_graphics", "-fparam", "iris_petal.param", "-fdata",
                  "iris.data", "-npatterns", "150"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("ERROR: centerregions\n----------------\n"
                       "plot_bound: data has 0 inputs, model needs 4\n"
                       "(the data's input count comes from -fdesc or -ninputs)\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "region.plot"));
}

TEST_F(Centerregions, HelpShowsTheDriversTableAndTheProgramHasNoOptionOfItsOwn) {
  Result r = run({"-help"});
  EXPECT_EQ(r.status, 1);
  // binregions' help is its one option's table, then the driver's.
  const std::string binregions_help = program_run::read_file(plot_data() / "expected" / "help.err");
  EXPECT_EQ(r.err, binregions_help.substr(binregions_help.find("Arguments are:", 1)));
  r = run(with(model, {"-region", "-use_gauss"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir / "region.plot"));
}

TEST_F(Centerregions, ModelReadErrorsAreFatal) {
  const std::string good = file("centres.param");
  const std::string scalars = "ninputs        2\nnoutputs       2\n";
  const std::string by_class_counts =
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nncenters_list 2\n0    -1\n1    4\nEND_VECTOR}\n<END_PARAM>\n";
  const std::string features = "features 1\n0    0\n";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {good.substr(0, good.find(scalars) - 14), "read_model -- read error -1 on model file"},
      {good.substr(0, good.find("{BEGIN_MATRIX\npcenter") - 14),
       "read_model -- read error -1 on model file"},
      {replaced(good, scalars, "ninputs        2\nnoutputs       -1\n"),
       "read_model -- read error -2 on model file"},
      {replaced(good, scalars, "ninputs        0\nnoutputs       2\n"),
       "read_model -- read error -2 on model file"},
      {replaced(good, scalars, "ninputs        2147483647\nnoutputs       2\n"),
       "read_model -- read error -2 on model file"},
      {replaced(good, "ncenters       3", "ncenters       -3"),
       "read_model -- read error -2 on model file"},
      // By class, a class with a negative number of centres.
      {replaced(replaced(good, "clus_by_class  NO", "clus_by_class  YES"),
                "<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_MATRIX",
                "<END_PARAM>\n" + by_class_counts + "<BEGIN_PARAM>\n{BEGIN_MATRIX"),
       "read_model -- read error -2 on model file"},
      // Feature lists: a count above the inputs, a negative input, and a
      // count neither 0 nor the model's inputs.
      {replaced(good, features, "features 3\n0    3\n1    0\n2    1\n"),
       "read_model -- read error -2 on model file"},
      {replaced(good, features, "features 3\n0    2\n1    -1\n2    1\n"),
       "read_model -- read error -2 on model file"},
      {replaced(good, features, "features 2\n0    1\n1    1\n"),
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
  write_file(dir / "bad.param",
             replaced(good, features, "features 4\n0    3\n1    0\n2    1\n3    1\n"));
  Result r = run({"-region", "-no_graphics", "-fparam", "bad.param"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Dimension of \"features\": file (4) > table (3)"), std::string::npos)
      << r.out;
  r = run({"-region", "-no_graphics", "-fparam", "missing.param"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("for read of parameter file"), std::string::npos) << r.err;
}

}  // namespace
