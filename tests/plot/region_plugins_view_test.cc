// codebookregions and centerregions with the real viewer under Xvfb: each
// program starts tsyview, draws its regions into it live, saves the same
// plot file as a run without graphics and leaves the viewer showing it; a
// crowded legend's texts, as the viewer draws them in the programs' own
// window, keep apart and inside it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plot_scan.h"
#include "program_viewer.h"

namespace {

const std::string fixtures = std::string(TESSALY_TEST_DATA) + "/plot/";

class RegionPluginView : public ProgramViewerTest {
 protected:
  // Runs program on the model with the scatter plot of two.data, live and
  // without graphics; checks both runs and the saved files and returns the
  // viewer's plot area (id 0 on failure).
  WinBox Shows(const char *program, const char *model, const std::vector<std::string> &more) {
    for (const char *name : {model, "two.data", "two.desc"})
      WriteFile(dir_ + "/" + name, ReadFile(fixtures + name));
    std::vector<std::string> args = {
        program,  "-region",          "-scatter", "-fparam",          model,
        "-fdesc", dir_ + "/two.desc", "-fdata",   dir_ + "/two.data", "-npatterns",
        "100",    "-pathexp",         dir_,       "-npoints",         "20"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<std::string> live = args;
    live.insert(live.end(), {"-fregion", "live.plot"});
    Child run;
    EXPECT_TRUE(run.Start(live, dir_));
    // The program ends once the viewer has echoed its close; the viewer stays.
    EXPECT_EQ(run.Wait(60), 0) << run.Err();
    EXPECT_EQ(run.Err().find("Sanitizer"), std::string::npos) << run.Err();
    top_ = WaitTopWindow(dpy(), "decision_plot", 15);
    EXPECT_NE(top_, 0u) << run.Err();
    if (top_ == 0) return {};

    std::vector<std::string> headless = args;
    headless.insert(headless.end(), {"-fregion", "quiet.plot", "-no_graphics"});
    Child quiet;
    EXPECT_TRUE(quiet.Start(headless, dir_));
    EXPECT_EQ(quiet.Wait(30), 0) << quiet.Err();
    const std::string saved = ReadFile(dir_ + "/live.plot");
    EXPECT_FALSE(saved.empty());
    EXPECT_EQ(saved, ReadFile(dir_ + "/quiet.plot"));
    return LargestDescendant(dpy(), top_);
  }
};

TEST_F(RegionPluginView, CodebookregionsShowsTheClassRegions) {
  const WinBox plot = Shows(CODEBOOKREGIONS_PROGRAM, "codebook.param", {"-color"});
  ASSERT_NE(plot.id, 0u);
  EXPECT_TRUE(WaitFor([&] { return Capture(plot.id).Count(255, 0, 0) > 1000; }, 10))
      << "no red region shown";
  EXPECT_GT(Capture(plot.id).Count(238, 221, 130), 1000) << "no LightGoldenrod region shown";
}

TEST_F(RegionPluginView, CenterregionsShowsBlackCellBoundariesAndNoColour) {
  const WinBox plot = Shows(CENTERREGIONS_PROGRAM, "centres.param",
                            {"-color", "-internals", "-internals_level", "3"});
  ASSERT_NE(plot.id, 0u);
  // The boundary cells between the three centres' cells are black: twice
  // the black of the frame, texts, patterns and ellipses alone.
  EXPECT_TRUE(WaitFor([&] { return Capture(plot.id).Count(0, 0, 0) > 12000; }, 10))
      << Capture(plot.id).Count(0, 0, 0);
  EXPECT_EQ(Capture(plot.id).Count(255, 0, 0), 0) << "a class colour is shown";
}

// A cluster set of ncentres centres of nclasses classes on a grid of ten
// columns inside -2.5..2.5 by -2.5..2.5 (variance 0.01), patterns of every
// class at its own grid point, and a description naming the classes k0,
// k1, ...: what the crowded-legend runs plot.
void WriteManyClasses(const std::string &dir, int ncentres, int nclasses) {
  auto point = [](int i, int n) {
    const int rows = (n + 9) / 10;
    return std::to_string(-2.5 + 5.0 * (i % 10 + 0.5) / 10) + " " +
           std::to_string(2.5 - 5.0 * (i / 10 + 0.5) / rows);
  };
  std::string centres, variances, patterns, labels;
  for (int i = 0; i < ncentres; i++) {
    const std::string at = point(i, ncentres);
    const std::string x = at.substr(0, at.find(' ')), y = at.substr(at.find(' ') + 1);
    centres += std::to_string(i) + " 0    " + x + "\n" + std::to_string(i) + " 1    " + y + "\n";
    variances += std::to_string(i) + " 0    0.01\n" + std::to_string(i) + " 1    0.01\n";
  }
  for (int c = 0; c < nclasses; c++) {
    patterns += std::to_string(c) + " " + point(c, nclasses) + "\n";
    labels += (c ? ",k" : "k") + std::to_string(c);
  }
  const std::string n = std::to_string(ncentres), k = std::to_string(nclasses);
  WriteFile(dir + "/many.param",
            "normalization data\n<BEGIN_PARAM>\nnormalization  0\nninputs        2\nnclasses       " + k +
                "\ntotal_trials   0\nmax_features   0\n<END_PARAM>\n<BEGIN_PARAM>\nninputs        2\n"
                "noutputs       " + k + "\nncenters       " + n +
                "\nclus_by_class  NO\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nfeatures 1\n0    0\n"
                "END_VECTOR}\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_MATRIX\npcenter " + n + " 2\n" +
                centres + "END_MATRIX}\n{BEGIN_MATRIX\npvariance " + n + " 2\n" + variances +
                "END_MATRIX}\n<END_PARAM>\n");
  WriteFile(dir + "/many.data", patterns);
  WriteFile(dir + "/many.desc",
            "describe -class -ninputs 2 -noutputs " + k + " -labels " + labels + "\n");
}

// The viewer's plot area: of the windows under w smaller than the whole
// window, the largest (the whole window holds the menu bar, the message
// line and the buttons around it).
WinBox PlotArea(Display *dpy, Window w, int whole) {
  WinBox best;
  for (const WinBox &b : Children(dpy, w)) {
    const WinBox inner = PlotArea(dpy, b.id, whole);
    for (const WinBox &c : {b, inner})
      if (c.id != 0 && c.w * c.h < whole && c.w * c.h > best.w * best.h) best = c;
  }
  return best;
}

// The font the viewer's plot area draws labels in: the toolkit's default,
// the first font of 12 points in ISO 8859, else "fixed".
XFontStruct *ViewerFont(Display *dpy) {
  XFontStruct *font = XLoadQueryFont(dpy, "-*-*-*-R-*-*-*-120-*-*-*-*-ISO8859-*");
  return font != nullptr ? font : XLoadQueryFont(dpy, "fixed");
}

// Where the viewer draws a text of the plot file in a plot area of w x h
// pixels showing 1023 x 780 units: its start moved back one quad width per
// backspace, its advance, and its ink above the baseline (descenders may
// reach into the line below, as the legends' lines are 24 units apart).
struct DrawnText {
  std::string text;
  int x1, x2, y1, y2;  // [x1, x2) x [y1, y2) in pixels
};
DrawnText Drawn(const PlotText &t, XFontStruct *font, int w, int h) {
  unsigned long quad = 0;
  if (!XGetFontProperty(font, XA_QUAD_WIDTH, &quad)) quad = static_cast<unsigned long>(XTextWidth(font, " ", 1));
  const int x = static_cast<int>(t.u * static_cast<double>(w) / 1023) - t.backspaces * static_cast<int>(quad);
  const int y = static_cast<int>(t.v * -(static_cast<double>(h) / 780) + h);
  int direction, ascent, descent;
  XCharStruct ink;
  XTextExtents(font, t.text.c_str(), static_cast<int>(t.text.size()), &direction, &ascent, &descent, &ink);
  return {t.text, x, x + ink.width, y - ink.ascent, y};
}

// Crowded legends drawn live, in the programs' own window of 510 x 490
// pixels (its plot area 510 x 350): as many classes as fit and more, named
// or numbered, with class marks past the letters, and a profile's legend of
// classes and numbered centres. No two legend texts overlap, and every one
// lies inside the plot area.
TEST_F(RegionPluginView, CrowdedLegendTextsKeepApartAndInsideTheLiveWindow) {
  const struct {
    int ncentres, nclasses;
    std::vector<std::string> args;
    const char *window;
    const char *plot;
  } cases[] = {
      {60, 60, {"-region", "-scatter", "-internals", "-internals_level", "3", "-fdesc"},
       "decision_plot", "region.plot"},
      {100, 100, {"-region", "-scatter", "-internals_level", "2", "-ninputs", "2", "-noutputs", "100"},
       "decision_plot", "region.plot"},
      {52, 40, {"-profile", "-histogram", "-all", "-ninputs", "2", "-noutputs", "40"}, "profile_plot",
       "profile.plot"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.nclasses) + " classes, " + c.plot);
    WriteManyClasses(dir_, c.ncentres, c.nclasses);
    std::vector<std::string> args = {CENTERREGIONS_PROGRAM, "-fparam", "many.param", "-fdata",
                                     dir_ + "/many.data", "-npatterns", std::to_string(c.nclasses),
                                     "-pathexp", dir_, "-npoints", "40"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (args.back() == "-fdesc") args.push_back(dir_ + "/many.desc");
    Child run;
    ASSERT_TRUE(run.Start(args, dir_));
    ASSERT_EQ(run.Wait(60), 0) << run.Err();
    top_ = WaitTopWindow(dpy(), c.window, 15);
    ASSERT_NE(top_, 0u) << run.Err();
    const WinBox window = Box(dpy(), top_);
    const WinBox plot = PlotArea(dpy(), top_, window.w * window.h);
    ASSERT_NE(plot.id, 0u);
    XFontStruct *font = ViewerFont(dpy());
    ASSERT_NE(font, nullptr);
    std::vector<DrawnText> texts;
    for (const PlotText &t : ScanPlotFile(dir_ + "/" + c.plot).texts)
      if (t.u > 822) texts.push_back(Drawn(t, font, plot.w, plot.h));
    XFreeFont(dpy(), font);
    ASSERT_GT(texts.size(), 30u);
    // The font is the viewer's: "LEGEND" is inked up to its measured end,
    // and no further.
    const auto heading = std::find_if(texts.begin(), texts.end(),
                                      [](const DrawnText &d) { return d.text == "LEGEND"; });
    ASSERT_NE(heading, texts.end());
    Image shot;
    auto inked = [&](int x1, int x2) {
      for (int y = heading->y1; y < heading->y2; y++)
        for (int x = std::max(x1, 0); x < std::min(x2, shot.w); x++) {
          const unsigned char *p = &shot.rgb[(static_cast<size_t>(y) * shot.w + x) * 3];
          if (p[0] < 100 && p[1] < 100 && p[2] < 100) return true;
        }
      return false;
    };
    // The viewer draws once the window is shown: wait for the heading.
    ASSERT_TRUE(WaitFor(
        [&] {
          shot = Capture(plot.id);
          return shot.w == plot.w && inked(heading->x1, heading->x2);
        },
        10));
    EXPECT_TRUE(inked(heading->x2 - 3, heading->x2));
    EXPECT_FALSE(inked(heading->x2, heading->x2 + 4));
    for (size_t i = 0; i < texts.size(); i++) {
      const DrawnText &a = texts[i];
      EXPECT_TRUE(a.x1 >= 0 && a.x2 <= plot.w && a.y1 >= 0 && a.y2 <= plot.h)
          << a.text << " at " << a.x1 << ".." << a.x2 << " x " << a.y1 << ".." << a.y2;
      for (size_t j = i + 1; j < texts.size(); j++) {
        const DrawnText &b = texts[j];
        EXPECT_FALSE(a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2)
            << a.text << " at " << a.x1 << ".." << a.x2 << " overlaps " << b.text << " at " << b.x1
            << ".." << b.x2 << " (rows " << a.y1 << ".." << a.y2 << ", " << b.y1 << ".." << b.y2
            << ")";
      }
    }
    XKillClient(dpy(), top_);
    XSync(dpy(), False);
    WaitUnmapped(dpy(), top_, 10);
    top_ = 0;
  }
}

}  // namespace
