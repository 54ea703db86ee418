// Reading saved plot files back for the region-plot tests.
#include "plot_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "plotcmd_text.h"
#include "plotfile.h"

namespace {

// Only a closed five-point polygon whose every vertex lies on a min or max corner is marked as a
// box. For example, (0,0) (4,0) (4,2) (0,2) (0,0) gives box 0 0 4 2. Any other polygon keeps box
// false and its corners at 0.
void finish_box(PlotFill &f) {
  if (f.points.size() != 5 || f.points[0] != f.points[4]) return;
  int umin = f.points[0].first, umax = umin, vmin = f.points[0].second, vmax = vmin;
  for (const auto &[u, v] : f.points) {
    umin = std::min(umin, u);
    umax = std::max(umax, u);
    vmin = std::min(vmin, v);
    vmax = std::max(vmax, v);
  }
  for (const auto &[u, v] : f.points)
    if ((u != umin && u != umax) || (v != vmin && v != vmax)) return;
  f.box = true;
  f.u1 = umin;
  f.v1 = vmin;
  f.u2 = umax;
  f.v2 = vmax;
}

}  // namespace

PlotScan ScanPlotFile(const std::string &path) {
  PlotScan scan;
  FILE *fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return scan;
  // Shapes drawn before any colour command are counted as foreground.
  std::string color = "foreground";
  int u = 0, v = 0;
  // Set only by 'P', right after its own push_back, and cleared by 'E'. Points outside a P..E run
  // are dropped.
  PlotFill *fill = nullptr;
  PlotCmd pc;
  char *text;
  while (ReadPlotCommand(fp, &pc, &text) != 0) {
    const std::string s = text ? text : "";
    std::free(text);
    // Every command is listed, including those the switch ignores.
    scan.lines.push_back(FormatPlotCmd(pc, s, false));
    const auto &a = pc.args;
    switch (pc.command) {
      case 'C':
        color = s;
        break;
      case 'm':
        u = a.move.x0;
        v = a.move.y0;
        break;
      case 'n':
        // A draw runs from the current point and then moves it, so successive draws chain. For
        // example, m 0 0, n 5 0, n 5 5 gives the segments (0,0)-(5,0) and (5,0)-(5,5).
        scan.segments.push_back({color, u, v, a.cont.x0, a.cont.y0});
        u = a.cont.x0;
        v = a.cont.y0;
        break;
      case 'P':
        scan.fills.push_back({color, {}});
        fill = &scan.fills.back();
        break;
      case 'p':
        if (fill != nullptr) fill->points.emplace_back(a.point.x0, a.point.y0);
        break;
      case 'E':
        if (fill != nullptr) finish_box(*fill);
        fill = nullptr;
        break;
      case 't': {
        size_t n = 0;
        while (n < s.size() && s[n] == '\b') n++;
        // The label sits at the current point, with its leading backspaces counted and stripped.
        scan.texts.push_back({color, u, v, static_cast<int>(n), s.substr(n)});
        break;
      }
      default:
        break;
    }
  }
  std::fclose(fp);
  return scan;
}

// Fills that are not boxes are skipped, and the rest keep their drawing order.
std::vector<std::string> PlotScan::boxes(const std::string &color) const {
  std::vector<std::string> out;
  for (const PlotFill &f : fills)
    if (f.box && f.color == color)
      out.push_back(std::to_string(f.u1) + " " + std::to_string(f.v1) + " " + std::to_string(f.u2) +
                    " " + std::to_string(f.v2));
  return out;
}

std::vector<std::string> PlotScan::words() const {
  std::vector<std::string> out;
  for (const PlotText &t : texts) out.push_back(t.text);
  return out;
}

// Matches whole texts only, after backspaces were stripped.
bool PlotScan::has_text(const std::string &word) const {
  const std::vector<std::string> all = words();
  return std::find(all.begin(), all.end(), word) != all.end();
}
