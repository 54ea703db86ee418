// Tests of the XY graphs: automatic limits, steps and ticks, what is drawn,
// the switches of the advanced form and the fatal errors.
#include "xygraph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "drawtest.h"
#include "g_gvt.h"
#include "xdrawkit.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::StartsWith;

// The header every fatal message starts with; the death tests match on its prefix.
const char kFrame[] = "\nERROR: \n----------------\n";
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The 30 parameters of a graph, with the defaults of a framed graph with
// ticks and automatic linear axes over the full square.
struct Graph {
  std::vector<float> x, y;
  // Abscissas from auto_xmin stepping by auto_xstep when auto_abscissas is 1: in
  // FixedAxesAndFrameFractions two points at 10 with step 5 give x 10 and 15.
  int npoints = -1;  // -1: the number of y values
  int symbol_mode = 0;
  const char *symbol_string = "";
  int symbol_type = 0, symbol_radius = 0, line_type = 0, grid_type = 1;
  const char *title = "";
  int auto_abscissas = 0;
  float auto_xmin = 0, auto_xstep = 0;
  // Fractions of the full plotting square. Over the full square the frame spans 83 to 755, 672
  // units each way.
  float height = 1, width = 1, xoffset = 0, yoffset = 0;
  // 1 asks for automatic limits and step; any other value keeps the given xmin, xmax and xstep.
  int xlog = 0, auto_x = 1;
  float xmin = 0, xmax = 0, xstep = 0;
  const char *xlabel = "";
  int ylog = 0, auto_y = 1;
  float ymin = 0, ymax = 0, ystep = 0;
  const char *ylabel = "";
  const char *color = "";

  // npoints can pass a count that differs from the vector sizes, as DrawingWarnsUnderItsOwnName
  // does with 0.
  int n() const { return npoints >= 0 ? npoints : static_cast<int>(y.size()); }
  // An empty x hands the graph a null abscissa array, as used together with auto_abscissas.
  const float *xs() const { return x.empty() ? nullptr : x.data(); }

  // Both draw calls must return 0; the failing cases go through EXPECT_EXIT instead.
  void Draw() const {
    EXPECT_EQ(xygraph(xs(), y.data(), n(), symbol_mode, symbol_string, symbol_type, symbol_radius, line_type,
                      grid_type, title, auto_abscissas, auto_xmin, auto_xstep, height, width, xoffset, yoffset,
                      xlog, auto_x, xmin, xmax, xstep, xlabel, ylog, auto_y, ymin, ymax, ystep, ylabel, color),
              0);
  }
  // sw needs ten entries. The switch cases below show that 0 removes the bottom ticks, 1 the top
  // ticks (and the x grid), 2 the x labels, 3 the left ticks, 5 the y labels, 6 and 7 the lower
  // and upper x end values, and 8 and 9 together the y end values.
  void DrawAdvanced(const std::vector<int> &sw) const {
    EXPECT_EQ(xygraph_advanced(xs(), y.data(), n(), symbol_mode, symbol_string, symbol_type, symbol_radius,
                               line_type, grid_type, title, auto_abscissas, auto_xmin, auto_xstep, height, width,
                               xoffset, yoffset, xlog, auto_x, xmin, xmax, xstep, xlabel, ylog, auto_y, ymin,
                               ymax, ystep, ylabel, color, sw[0], sw[1], sw[2], sw[3], sw[4], sw[5], sw[6], sw[7],
                               sw[8], sw[9]),
              0);
  }
  struct Scale {
    int ubot, vbot, utop, vtop;
    float xmin, xmax, xstep, ymin, ymax, ystep;
  };
  // xygraph_scale computes the frame corners and the axis limits and steps without drawing
  // anything, so these tests need no recording fixture.
  Scale Scaled() const {
    Scale s;
    EXPECT_EQ(xygraph_scale(xs(), y.data(), n(), symbol_mode, symbol_string, symbol_type, symbol_radius, line_type,
                            grid_type, title, auto_abscissas, auto_xmin, auto_xstep, height, width, xoffset,
                            yoffset, xlog, auto_x, xmin, xmax, xstep, xlabel, ylog, auto_y, ymin, ymax, ystep,
                            ylabel, color, &s.ubot, &s.vbot, &s.utop, &s.vtop, &s.xmin, &s.xmax, &s.xstep, &s.ymin,
                            &s.ymax, &s.ystep),
              0);
    return s;
  }
};

// A graph whose x axis is automatic over data and whose y axis is fixed at 0
// to 1 with step 1 (no y ticks).
Graph x_axis_over(const std::vector<float> &data, int log) {
  // The y axis is fixed from 0 to 1 in one step, so the only interior ticks and labels on the
  // drawing are those of x.
  Graph g;
  g.x = data;
  g.y.assign(data.size(), 0.5f);
  g.xlog = log;
  g.auto_y = 0;
  g.ymax = 1;
  g.ystep = 1;
  return g;
}

struct Label {
  int u, v;          // anchor of the text (after the centring shift)
  std::string text;  // backspaces shown as '<'
};

// Every label of the recorded lines with the move before it.
std::vector<Label> labels_of(const Lines &lines) {
  std::vector<Label> out;
  // A t record draws at the current point, so the position of the last m record is carried to the
  // label that follows it.
  int u = 0, v = 0;
  for (const std::string &line : lines) {
    std::istringstream in(line);
    char c;
    in >> c;
    if (c == 'm') {
      in >> u >> v;
    } else if (c == 't') {
      // Everything after the opening quote; the loop below stops one short to drop the closing
      // quote.
      const std::string quoted = line.substr(line.find('"') + 1);
      std::string text;
      for (size_t i = 0; i + 1 < quoted.size(); i++) {
        // A backspace is formatted as the escape \010, four characters; it becomes '<' and i skips
        // the other three.
        if (quoted.compare(i, 4, "\\010") == 0) {
          text += '<';
          i += 3;
        } else {
          text += quoted[i];
        }
      }
      out.push_back({u, v, text});
    }
  }
  return out;
}

// The labels of one row (anchor height v), each as "<position>:<text>" with
// the position of the point it is centred on.
std::string row(const Lines &lines, int v) {
  std::string out;
  for (const Label &l : labels_of(lines))
    if (l.v == v) {
      if (!out.empty()) out += ' ';
      // Adding 7 undoes the label's centring shift, giving the position of the point it is centred
      // on: anchor 210 shows as "217:".
      out += std::to_string(l.u + 7);
      out += ':';
      out += l.text;
    }
  return out;
}

// Row of the x tick labels and end values of a full-square graph.
const int kXRow = 83 - 20 - 4;

// Colour record a graph restores at its end in tests that set no colour before drawing.
const char kForeground[] = "C 10 -1 \"foreground\"";

// Drawn() returns the records since its last call, so calling it alone discards earlier output.
class XYGraphTest : public RecordingTest {};

TEST(XYGraphScale, AutomaticLimitsAndSteps) {
  struct Case {
    const char *name;
    std::vector<float> data;
    int log;
    float min, max, step;
  };
  const Case cases[] = {
      {"0.13 to 0.87", {0.13f, 0.5f, 0.87f}, 0, 0, 1, 0.2f},
      {"3 to 47", {47, 3, 20}, 0, 0, 50, 10},
      {"-37 to -2: the upper limit goes to zero", {-37, -2}, 0, -40, 0, 10},
      {"20 to 100: the lower limit, one step above zero, goes to zero", {20, 100}, 0, 0, 100, 20},
      {"0.002 to 0.0035", {0.002f, 0.0035f}, 0, 0.002f, 0.0035f, 0.0005f},
      {"120 to 38000", {120, 38000}, 0, 0, 40000, 10000},
      {"-0.07 to 0.03", {-0.07f, 0.03f}, 0, -0.08f, 0.04f, 0.02f},
      {"all 5", {5, 5, 5}, 0, 0, 10, 2},
      {"all -5", {-5, -5}, 0, -10, 0, 2},
      {"all 0", {0, 0}, 0, -1, 1, 0.5f},
      {"no points", {}, 0, -1, 1, 0.5f},
      {"no finite value", {kNaN, kInf, -kInf}, 0, -1, 1, 0.5f},
      {"values that are not finite are left out", {kNaN, 3, kInf, 47, -kInf}, 0, 0, 50, 10},
      {"log over 2 to 700", {2, 700}, 1, 1, 1000, 1},
      {"log over 0.003 to 0.4", {0.003f, 0.4f}, 1, 0.001f, 1, 0.001f},
      {"log over 0.5 to 3", {0.5f, 3}, 1, 0.5f, 5, 0.1f},
      {"log over 3 to 8 falls back to linear ticks", {3, 8}, 1, 2, 10, 2},
      {"log over data at or below zero becomes linear", {-5, 5}, 1, -6, 6, 2},
      {"log over equal data becomes linear", {5, 5}, 1, 0, 10, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Graph g;
    // x and y get the same data, so both axes must come out with the same limits and step.
    g.x = g.y = c.data;
    g.xlog = g.ylog = c.log;
    const Graph::Scale s = g.Scaled();
    EXPECT_FLOAT_EQ(s.xmin, c.min);
    EXPECT_FLOAT_EQ(s.xmax, c.max);
    EXPECT_FLOAT_EQ(s.xstep, c.step);
    EXPECT_FLOAT_EQ(s.ymin, c.min);
    EXPECT_FLOAT_EQ(s.ymax, c.max);
    EXPECT_FLOAT_EQ(s.ystep, c.step);
    // Neither frame size nor offset is set, so the frame covers the full square: 83 to 755.
    EXPECT_EQ(s.ubot, 83);
    EXPECT_EQ(s.utop, 755);
  }
}

TEST(XYGraphScale, FallbackLimitsAreAnnouncedByAWarning) {
  struct Case {
    const char *name;
    std::vector<float> data;
    int log;
    std::string warnings;  // standard error of one call
  };
  const std::string w = "\nWARNING: \n----------------\n";
  const Case cases[] = {
      {"varying data", {1, 5}, 1, ""},
      {"all 0 on a linear axis is ordinary data", {0, 0}, 0, ""},
      {"no points", {}, 0,
       w + "xygraph_scale: automatic x axis has no finite data; limits -1 and 1 used\n" + w +
           "xygraph_scale: automatic y axis has no finite data; limits -1 and 1 used\n"},
      {"no finite value on a log axis: one warning per axis", {kNaN, kInf}, 1,
       w + "xygraph_scale: automatic x axis has no finite data; limits -1 and 1 used\n" + w +
           "xygraph_scale: automatic y axis has no finite data; limits -1 and 1 used\n"},
      {"log over data at or below zero", {-5, 5}, 1,
       w + "xygraph_scale: automatic log x axis limits -5.000000 and 5.000000 are not both positive; linear axis used\n" +
           w + "xygraph_scale: automatic log y axis limits -5.000000 and 5.000000 are not both positive; linear axis used\n"},
      {"log over equal data", {5, 5}, 1,
       w + "xygraph_scale: automatic log x axis limits 0.000000 and 10.000000 are not both positive; linear axis used\n" +
           w + "xygraph_scale: automatic log y axis limits 0.000000 and 10.000000 are not both positive; linear axis used\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Graph g;
    g.x = g.y = c.data;
    g.xlog = g.ylog = c.log;
    testing::internal::CaptureStderr();
    // Only standard error written during this one call is captured, so each case's expected text
    // holds exactly its own warnings.
    g.Scaled();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
  }
}

TEST_F(XYGraphTest, DrawingWarnsUnderItsOwnName) {
  Graph g;
  // The y axis is fixed, so only the automatic x axis, with no points, warns, and the warning
  // names xygraph rather than xygraph_scale.
  g.npoints = 0;
  g.auto_y = 0;
  g.ymax = 1;
  g.ystep = 1;
  testing::internal::CaptureStderr();
  g.Draw();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nWARNING: \n----------------\nxygraph: automatic x axis has no finite data; limits -1 and 1 used\n");
}

TEST(XYGraphScale, FixedAxesAndFrameFractions) {
  Graph g;
  g.y = {1, 2};
  g.auto_abscissas = 1;
  g.auto_xmin = 10;
  g.auto_xstep = 5;
  g.width = 0.5f;
  g.xoffset = 0.25f;
  g.height = 0.75f;
  g.yoffset = 0.1f;
  g.auto_y = 0;  // anything but 1 fixes the axis
  g.ymin = 10;
  g.ymax = 0;
  g.ystep = -3;
  const Graph::Scale s = g.Scaled();
  // Trace: 0.25 × 672 = 168 and 0.5 × 672 = 336, counted from 83.
  EXPECT_EQ(s.ubot, 83 + 168);
  EXPECT_EQ(s.utop, 83 + 168 + 336);
  // 0.1 × 672 = 67.2, kept as 67; 0.75 × 672 = 504.
  EXPECT_EQ(s.vbot, 83 + 67);
  EXPECT_EQ(s.vtop, 83 + 67 + 504);
  // x from the automatic abscissas 10 and 15
  EXPECT_FLOAT_EQ(s.xmin, 10);
  EXPECT_FLOAT_EQ(s.xmax, 15);
  // x is automatic over the abscissas 10 and 15; the fixed y axis below is returned exactly as
  // given, decreasing with a negative step.
  EXPECT_FLOAT_EQ(s.xstep, 1);
  EXPECT_FLOAT_EQ(s.ymin, 10);
  EXPECT_FLOAT_EQ(s.ymax, 0);
  EXPECT_FLOAT_EQ(s.ystep, -3);
}

// Limits and a step far below 1 make an axis like any other: their product,
// which single precision cannot hold, says nothing about the axis.
TEST(XYGraphScale, FixedAxesOfTinyValues) {
  Graph g;
  g.x = {1e-30f, 2e-30f};
  g.y = {1, 2};
  g.auto_x = 0;
  g.xmin = 0;
  g.xmax = 5e-30f;
  g.xstep = 1e-30f;
  g.auto_y = 0;
  g.ymin = 1e-30f;
  g.ymax = 0;
  g.ystep = -2e-31f;
  const Graph::Scale s = g.Scaled();
  // Fixed values this small pass through unchanged instead of being rejected.
  EXPECT_FLOAT_EQ(s.xmax, 5e-30f);
  EXPECT_FLOAT_EQ(s.xstep, 1e-30f);
  EXPECT_FLOAT_EQ(s.ymin, 1e-30f);
  EXPECT_FLOAT_EQ(s.ystep, -2e-31f);
}

TEST_F(XYGraphTest, TickPositionsLabelsAndEndValues) {
  struct Case {
    const char *name;
    std::vector<float> data;
    int log;
    std::string x_row;  // ticks, then the lower and the upper end value
  };
  // Trace for the first case: 0.2 on 0 to 1 lies at 83 + 0.2 × 672 = 217.4, shown as 217. Each '<'
  // is a backspace placed before the label text, and the end values sit at 83 and 755.
  const Case cases[] = {
      {"0.13 to 0.87", {0.13f, 0.87f}, 0, "217:<0.2 352:<0.4 486:<0.6 621:<0.8 83:0 755:<1"},
      {"3 to 47", {3, 47}, 0, "217:<10 352:<20 486:<30 621:<40 83:0 755:<<50"},
      {"-37 to -2: the upper end prints as 0, not -0", {-37, -2}, 0, "251:<-30 419:<-20 587:<-10 83:-40 755:<0"},
      {"0.002 to 0.0035", {0.002f, 0.0035f}, 0, "307:<<<0.0025 531:<<0.003 83:0.002 755:<<<<<<0.0035"},
      {"all 0: the middle tick is exactly 0", {0, 0}, 0, "251:<<-0.5 419:0 587:<0.5 83:-1 755:<1"},
      {"log over 2 to 700", {2, 700}, 1, "307:<10 531:<100 83:1 755:<<<<1000"},
      {"log over 3 to 8: linear ticks placed on the log scale", {3, 8}, 1, "372:4 542:6 662:8 83:2 755:<<10"},
      {"log over 5 to 10: only three linear ticks are labelled", {5, 10}, 1, "260:6 409:7 539:8 83:5 755:<<10"},
  };
  for (const Case &c : cases) {
    x_axis_over(c.data, c.log).Draw();
    EXPECT_EQ(row(Drawn(), kXRow), c.x_row) << c.name;
  }
  // The unlabelled fourth tick of the last case is still marked.
  x_axis_over({5, 10}, 1).Draw();
  const Lines drawn = Drawn();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "n 653 96"), drawn.end());
}

TEST_F(XYGraphTest, TitlesAreCentredPlainTextAndYTitleKeepsClearOfTicks) {
  Graph g;
  g.x = {0, 0};
  // Title and x label are centred on 419, the middle of the frame; their format characters must
  // come out literally.
  g.y = {0, 0};  // y ticks at 251, 419 and 587
  g.title = "50% & %s";
  g.xlabel = "%n";
  // Sixty characters would need more than the 40 backspaces of right alignment.
  const std::string long_title(60, 'y');
  g.ylabel = long_title.c_str();
  g.Draw();
  const std::vector<Label> labels = labels_of(Drawn());
  auto find = [&](const std::string &text) {
    for (const Label &l : labels)
      if (l.text.find(text) != std::string::npos) return l;
    return Label{0, 0, ""};
  };
  const Label title = find("50%");
  EXPECT_EQ(title.text, "<<<<50% & %s");
  EXPECT_EQ(title.u, 419 - 7);
  EXPECT_EQ(title.v, 765 - 4);
  const Label xlabel = find("%n");
  EXPECT_EQ(xlabel.text, "<%n");
  EXPECT_EQ(xlabel.v, 43 - 4);
  // Right-aligned, but never shifted back by more than 40; moved up from the
  // middle (419) until it is 30 units clear of the tick there.
  const Label ylabel = find("yyy");
  EXPECT_EQ(ylabel.text, std::string(40, '<') + long_title);
  EXPECT_EQ(ylabel.u, 79 - 7);
  EXPECT_EQ(ylabel.v, 449 - 4);
}

TEST_F(XYGraphTest, DataIsConvertedAndPointsOutsideTheFrameBreakTheLine) {
  Graph g;
  g.x = {1, 2, 20, 4, 5, 6, 7};
  g.y = {1, 2, 3, 4, 5, kNaN, 7};
  // Line type 1 joins the points. x = 20 lies outside the 0 to 10 frame and y = NaN is not a
  // number, so each of them ends the line and the next point starts a new one with an m record.
  g.line_type = 1;
  g.grid_type = 0;  // only the data
  g.auto_x = g.auto_y = 0;
  g.xmax = g.ymax = 10;
  g.xstep = g.ystep = 5;
  g.color = "red";
  gcolor("blue");
  Drawn();
  g.Draw();
  // Trace: 0 to 10 over 83 to 755 puts 1 at 150.2 (150), 2 at 217, 4 at 352, 5 at 419 and 7 at
  // 553. The graph's colour is set first, and the blue current at the call is set again at the
  // end.
  EXPECT_EQ(Drawn(), (Lines{"m 0 0", "C 3 -1 \"red\"", "m 150 150", "n 217 217", "m 352 352", "n 419 419",
                            "m 553 553", "C 4 -1 \"blue\"", "m 0 0"}));

  // A log axis places nothing for values at or below zero.
  Graph log;
  log.x = {1, 2, 3};
  log.y = {10, 0, -1};
  log.grid_type = 0;
  log.auto_x = 0;
  log.xmax = 4;
  log.xstep = 1;
  log.ylog = 1;
  log.auto_y = 0;
  log.ymin = 1;
  log.ymax = 100;
  log.ystep = 10;
  log.Draw();
  // With no colour given the one current at the call is set again all the same.
  EXPECT_EQ(Drawn(), (Lines{"m 0 0", "m 251 419", "n 251 419", "C 4 -1 \"blue\"", "m 0 0"}));

  // Points exactly on the top and on the right edge of the frame are inside.
  Graph edge;
  edge.x = {5, 10};
  edge.y = {10, 5};
  edge.line_type = 1;
  edge.grid_type = 0;
  edge.auto_x = edge.auto_y = 0;
  edge.xmax = edge.ymax = 10;
  edge.xstep = edge.ystep = 5;
  edge.Draw();
  // 5 maps to 419 and 10 to 755, the frame's upper edge itself.
  EXPECT_EQ(Drawn(), (Lines{"m 0 0", "m 419 755", "n 755 419", "C 4 -1 \"blue\"", "m 0 0"}));
}

TEST_F(XYGraphTest, MarkersAndTextSymbols) {
  Graph g;
  g.y = {1};
  g.auto_abscissas = 1;
  g.auto_xmin = 1;
  g.grid_type = 0;
  g.auto_x = g.auto_y = 0;
  g.xmax = g.ymax = 2;
  g.xstep = g.ystep = 1;
  // Symbol mode 1 writes symbol_string at each point, moved back by the centring shift (412, 415),
  // and leaves any % in it as it is.
  g.symbol_mode = 1;
  g.symbol_string = "%s";
  g.Draw();
  EXPECT_EQ(Drawn(), (Lines{"m 0 0", "m 419 419", "m 412 415", "t 2 \"%s\"", "m 419 419", kForeground, "m 0 0"}));
  // Mode 2 with type 2 and radius 3 draws a cross whose arms reach 3 units each way, returning to
  // the centre after each arm.
  g.symbol_mode = 2;
  g.symbol_type = 2;
  g.symbol_radius = 3;
  g.Draw();
  EXPECT_EQ(Drawn(), (Lines{"m 0 0", "m 419 419", "n 416 419", "n 422 419", "n 419 419", "n 419 416", "n 419 422",
                            "n 419 419", "m 419 419", kForeground, "m 0 0"}));
}

TEST_F(XYGraphTest, GridTypesAndAdvancedSwitches) {
  auto count = [](const Lines &lines, const std::string &line) {
    return std::count(lines.begin(), lines.end(), line);
  };
  Graph g;
  g.x = g.y = {3, 47};  // ticks at 217, 352, 486, 621 on both axes
  struct Case {
    const char *name;
    int grid_type;
    std::vector<int> switches;
    int bottom_ticks, top_ticks, x_grid, y_grid, left_ticks;
    std::string x_row, y_end_values;
  };
  const std::vector<int> none(10, 0);
  const std::string full_row = "217:<10 352:<20 486:<30 621:<40 83:0 755:<<50";
  const Case cases[] = {
      {"ticks", 1, none, 1, 1, 0, 0, 1, full_row, "0 50"},
      {"grid", 2, none, 0, 0, 1, 1, 0, full_row, "0 50"},
      {"labels only", 3, none, 0, 0, 0, 0, 0, full_row, "0 50"},
      {"no bottom ticks", 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 1, full_row, "0 50"},
      {"no top ticks: no x grid", 2, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 1, 0, full_row, "0 50"},
      {"no x labels", 1, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 0, 0, 1, "", "0 50"},
      {"no left ticks", 1, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 1, 1, 0, 0, 0, full_row, "0 50"},
      {"no lower x end", 1, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 1, 1, 0, 0, 1,
       "217:<10 352:<20 486:<30 621:<40 755:<<50", "0 50"},
      {"no upper x end", 1, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 1, 1, 0, 0, 1, "217:<10 352:<20 486:<30 621:<40 83:0",
       "0 50"},
      {"no y end values", 1, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 1, 1, 0, 0, 1, full_row, ""},
      {"no y labels", 1, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 1, 0, 0, 1, full_row, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g.grid_type = c.grid_type;
    g.DrawAdvanced(c.switches);
    const Lines drawn = Drawn();
    // A bottom tick runs from the axis up to 96; a top tick starts at 742 and ends on 755.
    EXPECT_EQ(count(drawn, "n 352 96"), c.bottom_ticks);
    EXPECT_EQ(count(drawn, "m 352 742"), c.top_ticks);
    // A top tick and an x grid line both end at "n 352 755", so the top ticks are taken out of
    // that count.
    EXPECT_EQ(count(drawn, "n 352 755") - c.top_ticks, c.x_grid);
    // A right-hand tick starting at 742 also ends on 755, so those starts are taken out of the y
    // grid count.
    EXPECT_EQ(count(drawn, "n 755 352") - count(drawn, "m 742 352"), c.y_grid);
    EXPECT_EQ(count(drawn, "n 96 352"), c.left_ticks);
    EXPECT_EQ(row(drawn, kXRow), c.x_row);
    std::string y_ends;
    for (const Label &l : labels_of(drawn))
      if (l.u == 72 && (l.v == 79 || l.v == 751)) {
        if (!y_ends.empty()) y_ends += ' ';
        // The leading backspaces are dropped so that only the value text is compared.
        y_ends += l.text.substr(l.text.find_first_not_of('<'));
      }
    EXPECT_EQ(y_ends, c.y_end_values);
  }
  // The plain graph draws what the advanced one does without switches.
  g.grid_type = 1;
  g.DrawAdvanced(none);
  const Lines advanced = Drawn();
  g.Draw();
  EXPECT_EQ(Drawn(), advanced);
}

TEST(XYGraphFatal, BadArgumentsAndAxesEndWithAMessage) {
  struct Case {
    const char *name;
    std::function<void(Graph &)> set;
    std::string message;  // start of the message
  };
  // Every axis message names the axis, what was asked (values in %g) and
  // why it cannot be drawn.
  const Case cases[] = {
      {"symbol mode", [](Graph &g) { g.symbol_mode = 3; }, "xygraph: symbol_mode can be 0 to 2 not 3\n"},
      {"fixed log x limit at zero", [](Graph &g) { g.xlog = 1, g.auto_x = 0, g.xmax = 10, g.xstep = 1; },
       "xygraph: X limits invalid for log scale; xmin=0, xmax=10\nthe log x axis needs both limits above 0\n"},
      {"fixed log y limit below zero", [](Graph &g) { g.ylog = 1, g.auto_y = 2, g.ymin = -1, g.ymax = 10; },
       "xygraph: Y limits invalid for log scale; ymin=-1, ymax=10\nthe log y axis needs both limits above 0\n"},
      // A limit of exactly 0 given to a log axis.
      {"fixed log y limit at zero", [](Graph &g) { g.ylog = 1, g.auto_y = 0, g.ymin = 0, g.ymax = 10, g.ystep = 1; },
       "xygraph: Y limits invalid for log scale; ymin=0, ymax=10\nthe log y axis needs both limits above 0\n"},
      {"fixed log x upper limit at zero", [](Graph &g) { g.xlog = 1, g.auto_x = 0, g.xmin = 1, g.xmax = 0, g.xstep = 1; },
       "xygraph: X limits invalid for log scale; xmin=1, xmax=0\nthe log x axis needs both limits above 0\n"},
      {"step against the direction", [](Graph &g) { g.auto_x = 0, g.xmin = 10, g.xmax = 0, g.xstep = 1; },
       "xygraph: x axis from 10 to 0 with step 1 cannot be drawn: the step leads away from the upper "
       "limit\n"},
      {"zero step", [](Graph &g) { g.auto_y = 0, g.ymax = 1; },
       "xygraph: y axis from 0 to 1 with step 0 cannot be drawn: the step is 0\n"},
      {"equal limits", [](Graph &g) { g.auto_y = 0, g.ymin = g.ymax = 1e-30f, g.ystep = 1e-31f; },
       "xygraph: y axis from 1e-30 to 1e-30 with step 1e-31 cannot be drawn: the limits are equal\n"},
      {"step not a number", [](Graph &g) { g.auto_y = 0, g.ymax = 1, g.ystep = kNaN; },
       "xygraph: y axis from 0 to 1 with step nan cannot be drawn: a limit or the step is not a "
       "finite number\n"},
      {"data range beyond single precision", [](Graph &g) { g.x = {-3e38f, 3e38f}; },
       "xygraph: automatic x axis for data from -3e+38 to 3e+38 cannot be drawn: the range is "
       "beyond single precision\n"},
      {"data range too small to scale", [](Graph &g) { g.x = {1e-40f, 2e-40f}; },
       "xygraph: automatic x axis for data from 9.99995e-41 to 2e-40 cannot be drawn: single "
       "precision cannot scale values that small\n"},
      {"log lower limit too small to scale", [](Graph &g) { g.xlog = 1, g.x = {1e-39f, 10}; },
       "xygraph: automatic log x axis for data from 1e-39 to 10 cannot be drawn: single precision "
       "cannot scale values that small\n"},
      {"59 ticks", [](Graph &g) { g.auto_x = 0, g.xmax = 60, g.xstep = 1; },
       "xygraph: To many tick marks desired. Maximum = 50\nthe x axis from 0 to 60 with step 1 asks "
       "for 59\n"},
      // Five marks, but a step of 0.02 does not move a float near 1e6.
      {"step lost beside large values",
       [](Graph &g) { g.auto_x = 0, g.xmin = 1e6f, g.xmax = 1e6f + 0.1f, g.xstep = 0.02f; },
       "xygraph: To many tick marks desired. Maximum = 50\nthe x axis from 1e+06 to 1e+06 with "
       "step 0.02: in single precision a step that small is lost beside values that large, so the "
       "marks do not advance\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Graph g;
    g.x = g.y = {1, 2};
    c.set(g);
    EXPECT_EXIT((ginit("no graphics"), g.Draw()), ExitedWithCode(255), StartsWith(kFrame + c.message));
  }
  // The axis computation alone checks the same.
  Graph g;
  g.x = g.y = {1, 2};
  // xygraph_scale alone rejects a bad symbol mode just as drawing does.
  g.symbol_mode = -1;
  EXPECT_EXIT(g.Scaled(), ExitedWithCode(255),
              StartsWith(std::string(kFrame) + "xygraph: symbol_mode can be 0 to 2 not -1\n"));
}

}  // namespace
