// Shared fixture of the plot programs' Xvfb tests: the programs find the
// viewer through the command search path, and the viewer they leave
// running is ended after each test.
#ifndef TESTS_PLOT_PROGRAM_VIEWER_H
#define TESTS_PLOT_PROGRAM_VIEWER_H

#include <cstdlib>
#include <string>

#include "viewer_fixture.h"

// The window of the largest area under w: the viewer's plot area.
inline WinBox LargestDescendant(Display *dpy, Window w) {
  WinBox best;
  for (const WinBox &b : Children(dpy, w)) {
    const WinBox inner = LargestDescendant(dpy, b.id);
    for (const WinBox &c : {b, inner})
      if (c.id != 0 && c.w * c.h > best.w * best.h) best = c;
  }
  return best;
}

// top_ is the viewer window the program opened (0 when none).
class ProgramViewerTest : public ViewerTest {
 protected:
  static void SetUpTestSuite() {
    ViewerTest::SetUpTestSuite();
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
};

#endif  // TESTS_PLOT_PROGRAM_VIEWER_H
