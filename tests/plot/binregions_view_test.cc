// binregions with the real viewer on a private X server: the viewer starts,
// shows the regions, and the saved plot file equals the one a run without
// graphics saves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plot_scan.h"
#include "xharness.h"

namespace {

const std::string fixtures = std::string(TESSALY_TEST_DATA) + "/plot/";

// The largest window inside w: the viewer's plot area.
WinBox Largest(Display *dpy, Window w) {
  WinBox best;
  for (const WinBox &b : Children(dpy, w)) {
    WinBox inner = Largest(dpy, b.id);
    if (inner.w * inner.h > best.w * best.h) best = inner;
    if (b.w * b.h > best.w * best.h && Children(dpy, b.id).empty()) best = b;
  }
  return best;
}

TEST(BinregionsViewer, ShowsThePlotAndSavesWhatARunWithoutGraphicsSaves) {
  XServer server;
  ASSERT_TRUE(server.Start()) << "no X server";
  const std::string dir = TempDir();
  for (const char *name : {"two.param", "two.data", "two.desc"})
    WriteFile(dir + "/" + name, ReadFile(fixtures + name));
  // The program finds the viewer on the command search path.
  const std::string path = std::string(TSYVIEW_DIR) + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);

  const std::vector<std::string> args = {BINREGIONS_PROGRAM, "-region",
                                         "-color",           "-scatter",
                                         "-fparam",          "two.param",
                                         "-fdesc",           dir + "/two.desc",
                                         "-fdata",           dir + "/two.data",
                                         "-npatterns",       "100",
                                         "-pathexp",         dir,
                                         "-npoints",         "20"};
  Child quiet;
  std::vector<std::string> no_graphics = args;
  no_graphics.insert(no_graphics.end(), {"-no_graphics", "-fregion", "quiet.plot"});
  ASSERT_TRUE(quiet.Start(no_graphics, dir));
  ASSERT_EQ(quiet.Wait(30), 0) << quiet.Err();

  Child shown;
  std::vector<std::string> graphics = args;
  graphics.insert(graphics.end(), {"-fregion", "shown.plot"});
  ASSERT_TRUE(shown.Start(graphics, dir));
  // The program ends once the viewer has echoed its close; the viewer stays.
  EXPECT_EQ(shown.Wait(60), 0) << shown.Err();
  const Window top = WaitTopWindow(server.dpy(), "decision_plot", 15);
  ASSERT_NE(top, 0u) << shown.Err();
  EXPECT_TRUE(WaitFor([&] { return Capture(top).Count(255, 0, 0) > 1000; }, 10))
      << "no red region shown";
  EXPECT_GT(Capture(top).Count(238, 221, 130), 1000) << "no LightGoldenrod region shown";

  const std::string saved = ReadFile(dir + "/shown.plot");
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(saved, ReadFile(dir + "/quiet.plot"));
  EXPECT_FALSE(ScanPlotFile(dir + "/shown.plot").boxes("red").empty());

  // Quit the viewer with its key.
  Keys(Largest(server.dpy(), top).id, "q");
  EXPECT_TRUE(WaitUnmapped(server.dpy(), top, 10));
  std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
