// Saved plot files read back as what they show: filled shapes, segments and
// texts with the colour each was drawn in, for the region-plot tests.
#ifndef TESSALY_TESTS_PLOT_SCAN_H
#define TESSALY_TESTS_PLOT_SCAN_H

#include <string>
#include <vector>

// A filled polygon; box is set for an axis-parallel rectangle (the 5-point
// form the block primitive draws), as its corners ordered low to high.
struct PlotFill {
  std::string color;
  std::vector<std::pair<int, int>> points;
  bool box = false;
  int u1 = 0, v1 = 0, u2 = 0, v2 = 0;
};

// A drawn segment (a draw from the current point).
struct PlotSegment {
  std::string color;
  int u1, v1, u2, v2;
};

// A label at the current point, with its leading backspaces removed and
// counted.
struct PlotText {
  std::string color;
  int u, v;
  int backspaces;
  std::string text;
};

struct PlotScan {
  std::vector<PlotFill> fills;
  std::vector<PlotSegment> segments;
  std::vector<PlotText> texts;
  std::vector<std::string> lines;  // every command, as the plot decoder prints it

  // The rectangles of one colour, as "u1 v1 u2 v2" lines in drawing order.
  std::vector<std::string> boxes(const std::string &color) const;
  // The texts in drawing order.
  std::vector<std::string> words() const;
  // Whether some text equals word.
  bool has_text(const std::string &word) const;
};

// Reads the plot file at path; a missing file gives an empty scan.
PlotScan ScanPlotFile(const std::string &path);

#endif
