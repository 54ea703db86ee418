// abstainview with the real viewer under Xvfb: the program starts tsyview
// (found through PATH), draws the curve live, saves the plot file and ends,
// leaving the viewer showing the plot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "xharness.h"

namespace {

// The plot widget: the largest window inside top that is lower than top
// itself (the shell's form fills top; menu bar and buttons are small).
WinBox PlotWindow(Display *dpy, Window top) {
  const int top_h = Box(dpy, top).h;
  WinBox best;
  std::vector<Window> pending{top};
  while (!pending.empty()) {
    const Window w = pending.back();
    pending.pop_back();
    for (const WinBox &b : Children(dpy, w)) {
      pending.push_back(b.id);
      if (b.h < top_h && b.w * b.h > best.w * best.h) best = b;
    }
  }
  return best;
}

// Looks at the program or the window, and screenshots, before a wait gives
// up: counts, not times, so that a loaded machine only makes a wait longer.
constexpr int kLooks = 3000;
constexpr int kScreenshots = 300;

// Runs abstainview with PATH starting at path_dir, where it finds tsyview,
// and checks that the viewer shows the curve; quits the viewer.
void ShowsTheCurve(const std::string &dir, const std::string &path_dir) {
  XServer server;
  ASSERT_TRUE(server.Start()) << "no X server";
  WriteFile(dir + "/four.err", ReadFile(FOUR_ERR));
  const char *path = std::getenv("PATH");
  const std::string old_path = path ? path : "";
  setenv("PATH", (path_dir + ":" + old_path).c_str(), 1);

  Child program;
  const bool started =
      program.Start({ABSTAINVIEW_PROGRAM, "-pathexp", dir, "-ferror", "four.err", "-noutputs",
                     "2", "-fplot", "r.plot", "-verbose", "0"},
                    dir);
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(started);
  // The program ends once the viewer has echoed the close, that is once the
  // viewer has taken the whole plot: what follows waits for the window to
  // show what the viewer holds. Looks are 20 ms apart.
  EXPECT_EQ(program.Wait(kLooks * 0.02), 0) << program.Err();
  EXPECT_EQ(program.Out(), "Created file " + dir + "/r.plot\n");
  EXPECT_EQ(program.Err(), "");
  EXPECT_TRUE(Exists(dir + "/r.plot"));

  const Window top = WaitTopWindow(server.dpy(), "reject_plot", kLooks * 0.02);
  ASSERT_NE(top, 0u);
  // The curve is the only red on the screen: three segments, about 400
  // units long in all. It is drawn once two screenshots in a row agree.
  long red = -1, before = -2;
  for (int shot = 0; shot < kScreenshots && !(red > 100 && red == before); shot++) {
    before = red;
    red = Capture(top).Count(255, 0, 0);
  }
  EXPECT_GT(red, 100);
  EXPECT_LT(red, 2000);

  const WinBox plot = PlotWindow(server.dpy(), top);
  ASSERT_NE(plot.id, 0u);
  Keys(plot.id, "q");
  EXPECT_TRUE(
      WaitFor([&] { return WaitTopWindow(server.dpy(), "reject_plot", 0) == 0; }, kLooks * 0.02));
}

TEST(AbstainviewViewer, ShowsTheCurveInTheViewer) {
  const std::string dir = TempDir();
  ShowsTheCurve(dir, TSYVIEW_DIR);
  std::string cleanup = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

TEST(AbstainviewViewer, AViewerStartedByAWrapperScriptGetsTheCurve) {
  // The tsyview found first is a script that runs the viewer as its child
  // (no exec): the viewer that connects is a child of the process the link
  // started.
  const std::string dir = TempDir();
  const std::string wrap = dir + "/wrap";
  ASSERT_EQ(mkdir(wrap.c_str(), 0700), 0);
  WriteFile(wrap + "/tsyview", "#!/bin/sh\n\"" + std::string(TSYVIEW_DIR) +
                                   "/tsyview\" \"$@\"\nexit $?\n");
  ASSERT_EQ(chmod((wrap + "/tsyview").c_str(), 0700), 0);
  ShowsTheCurve(dir, wrap);
  std::string cleanup = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

}  // namespace
