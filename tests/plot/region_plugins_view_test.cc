// codebookregions and centerregions with the real viewer under Xvfb: each
// program starts tsyview, draws its regions into it live, saves the same
// plot file as a run without graphics and leaves the viewer showing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
