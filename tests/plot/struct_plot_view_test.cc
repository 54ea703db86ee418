// bellview and blendview with the real viewer under Xvfb: each program
// starts tsyview, draws its diagram into it live, saves the same plot as a
// headless run and leaves the viewer showing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "viewer_fixture.h"

namespace {

const std::string kData = std::string(TESSALY_SOURCE_DIR) + "/data/";

// The window of the largest area under w: the viewer's plot area.
WinBox LargestDescendant(Display *dpy, Window w) {
  WinBox best;
  for (const WinBox &b : Children(dpy, w)) {
    const WinBox inner = LargestDescendant(dpy, b.id);
    for (const WinBox &c : {b, inner})
      if (c.id != 0 && c.w * c.h > best.w * best.h) best = c;
  }
  return best;
}

class StructPlotView : public ViewerTest {
 protected:
  static void SetUpTestSuite() {
    ViewerTest::SetUpTestSuite();
    // The programs find the viewer through the command search path.
    const std::string path = std::string(TSYVIEW_DIR) + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
  }
  void TearDown() override {
    if (top_ != 0) {
      // The viewer outlives the program; ending its connection ends it.
      XKillClient(dpy(), top_);
      XSync(dpy(), False);
      WaitUnmapped(dpy(), top_, 10);
    }
    ViewerTest::TearDown();
  }

  // Runs program on the bundled model live and headless; checks the run,
  // the window and the saved files.
  void ShowsTheDiagram(const char *program, const char *model, const std::vector<std::string> &more) {
    Display *dpy = this->dpy();
    std::vector<std::string> args = {program, "-fparam", kData + model, "-fdescribe", kData + "iris.desc"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<std::string> live = args;
    live.insert(live.end(), {"-fplot", dir_ + "/live.plot"});
    Child run;
    ASSERT_TRUE(run.Start(live, dir_));
    EXPECT_EQ(run.Wait(60), 0) << run.Err();
    EXPECT_EQ(run.Out(), "Created file " + dir_ + "/live.plot\n");
    top_ = WaitTopWindow(dpy, "struct_plot", 15);
    ASSERT_NE(top_, 0u);
    const WinBox plot = LargestDescendant(dpy, top_);
    ASSERT_NE(plot.id, 0u);
    // Nodes, connections and texts in the foreground colour.
    EXPECT_TRUE(WaitFor([&] { return Capture(plot.id).Count(0, 0, 0) > 2000; }, 10))
        << Capture(plot.id).Count(0, 0, 0);
    EXPECT_EQ(run.Err().find("Sanitizer"), std::string::npos) << run.Err();

    std::vector<std::string> headless = args;
    headless.insert(headless.end(), {"-fplot", dir_ + "/headless.plot", "-no_graphics"});
    Child quiet;
    ASSERT_TRUE(quiet.Start(headless, dir_));
    EXPECT_EQ(quiet.Wait(30), 0);
    const std::string saved = ReadFile(dir_ + "/live.plot");
    EXPECT_FALSE(saved.empty());
    EXPECT_EQ(saved, ReadFile(dir_ + "/headless.plot"));
  }

};

TEST_F(StructPlotView, BellviewDrawsIntoTheViewer) { ShowsTheDiagram(BELLVIEW_PROGRAM, "iris_gauss.param", {}); }

TEST_F(StructPlotView, BlendviewDrawsIntoTheViewer) {
  ShowsTheDiagram(BLENDVIEW_PROGRAM, "iris_blend.param", {"-show_weight_magnitude"});
}

}  // namespace
