// Shared fixture of the viewer's Xvfb tests: one server per test process, the
// viewer started on a 400 x 300 plot whose space is one unit per pixel.
#ifndef TESTS_TSYVIEW_VIEWER_FIXTURE_H
#define TESTS_TSYVIEW_VIEWER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "xharness.h"

constexpr int kPlotW = 400, kPlotH = 300;

class ViewerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new XServer;
    if (!server_->Start()) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << "no X server";
    dir_ = TempDir();
  }
  void TearDown() override {
    viewer_.Kill();
    ExpectNoSanitizerReport();
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
  }

  Display *dpy() const { return server_->dpy(); }

  // A sanitized build of the viewer reports on its stderr; any report fails.
  void ExpectNoSanitizerReport() {
    std::string err = viewer_.Err();
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }

  // Starts the viewer with args after the size options and waits for its
  // window; false when it does not appear.
  // closed: standard descriptors the viewer starts without.
  bool Open(const std::vector<std::string> &args, const std::string &stdinFile = "/dev/null",
            const std::vector<int> &closed = {}) {
    std::vector<std::string> argv = {TSYVIEW_BIN, "-title", "viewer-test", "-plotwidth",
                                     std::to_string(kPlotW), "-plotheight", std::to_string(kPlotH)};
    argv.insert(argv.end(), args.begin(), args.end());
    ExpectNoSanitizerReport();  // of the previous run in this test
    if (!viewer_.Start(argv, dir_, stdinFile, closed)) return false;
    top_ = WaitTopWindow(dpy(), "viewer-test", 15);
    if (top_ == 0) return false;
    plot_ = FindBySize(dpy(), top_, kPlotW, kPlotH);
    return plot_.id != 0;
  }

  // A plot file in the test directory.
  std::string PlotFile(const std::string &name, const std::string &bytes) {
    std::string path = dir_ + "/" + name;
    WriteFile(path, bytes);
    return path;
  }

  // Top-level windows shown now, so that a dialog or menu shown later is new.
  std::vector<Window> Tops() {
    std::vector<Window> ids;
    for (const WinBox &b : Children(dpy(), DefaultRootWindow(dpy())))
      if (b.viewable) ids.push_back(b.id);
    return ids;
  }

  // Gives the dialog the keyboard focus and clicks into its text field (its
  // widest window more than 10 pixels high); fails the test when it has none.
  void FocusTextField(const WinBox &dialog) {
    WinBox field;
    for (const WinBox &form : Children(dpy(), dialog.id))
      for (const WinBox &b : Children(dpy(), form.id))
        if (b.h > 10 && b.w > field.w) field = b;
    ASSERT_NE(field.id, 0u);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(dialog.id));
    Xdo(std::string("windowfocus --sync ") + id);
    Click(field.cx(), field.cy());
  }

  static inline XServer *server_ = nullptr;
  std::string dir_;
  Child viewer_;
  Window top_ = 0;
  WinBox plot_;
};

// Plot-file bytes of the commands the tests draw with.
inline std::string Space(int x0, int y0, int x1, int y1) {
  return std::string("s").append(Le16(x0)).append(Le16(y0)).append(Le16(x1)).append(Le16(y1));
}
inline std::string Colour(const std::string &name) { return "C" + name + std::string(1, '\0'); }
// A filled rectangle: (x1 - x0) * (y1 - y0) pixels in a one-unit-per-pixel space.
inline std::string FilledBox(int x0, int y0, int x1, int y1) {
  // Appended piece by piece, as Space does: the chain of + draws a false
  // -Wrestrict from g++ 12 once inlined into some tests.
  return std::string("P")
      .append(Le16(4))
      .append("p").append(Le16(x0)).append(Le16(y0))
      .append("p").append(Le16(x1)).append(Le16(y0))
      .append("p").append(Le16(x1)).append(Le16(y1))
      .append("p").append(Le16(x0)).append(Le16(y1))
      .append("E");
}
inline std::string BoxPlot(const std::string &colour, int x0, int y0, int x1, int y1) {
  return Space(0, 0, kPlotW, kPlotH) + Colour(colour) + FilledBox(x0, y0, x1, y1);
}

#endif
