// bellview and blendview with the real viewer under Xvfb: each program
// starts tsyview, draws its diagram into it live, saves the same plot as a
// headless run and leaves the viewer showing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_viewer.h"

namespace {

const std::string kData = std::string(TESSALY_SOURCE_DIR) + "/data/";

class StructPlotView : public ProgramViewerTest {
 protected:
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

// The viewer outlives the program that started it, but once connected it
// holds none of the program's output: a pipeline reading that output ends
// with the program, and the viewer goes on showing the plot.
TEST_F(StructPlotView, APipelineEndsWhenTheProgramEnds) {
  const std::string command = std::string("'") + BELLVIEW_PROGRAM + "' -fparam '" + kData +
                              "iris_gauss.param' -fdescribe '" + kData + "iris.desc' -fplot '" +
                              dir_ + "/live.plot' 2>&1 | cat";
  Child pipeline;
  ASSERT_TRUE(pipeline.Start({"/bin/sh", "-c", command}, dir_));
  EXPECT_EQ(pipeline.Wait(60), 0) << pipeline.Err();
  EXPECT_EQ(pipeline.Out(), "Created file " + dir_ + "/live.plot\n");
  top_ = WaitTopWindow(dpy(), "struct_plot", 15);
  ASSERT_NE(top_, 0u);
  EXPECT_TRUE(Box(dpy(), top_).viewable);
}

}  // namespace
