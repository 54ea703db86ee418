// What the plot harnesses share: the viewer's engine drawing on the print
// converter's canvas (the viewer's own canvas needs an X server), redrawn,
// resized and saved. What the engine saves must read back and save to the
// same bytes.
#ifndef TESSALY_TESTS_FUZZ_PLOT_H
#define TESSALY_TESTS_FUZZ_PLOT_H

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "PlotEngine.h"
#include "PlotPs.h"
#include "fuzz_support.h"

namespace fuzz {

// An engine and its canvas; kept in statics by the harnesses, so that an
// exited run leaves nothing behind for good.
struct Viewer {
  PlotPsCanvas page;
  PlotEngine engine;
  explicit Viewer(FILE *out)
      : page(out, "fuzz"), engine(&page, true, PlotPsCanvas::kPsWidth, PlotPsCanvas::kPsHeight) {
    engine.SetPixels(0x000000, 0xffffff);
    engine.SetQuadWidth(6);
    engine.ResetColor();
    page.Begin();
  }
};

// Where the pictures go.
inline FILE *null_output() {
  static FILE *out = std::fopen("/dev/null", "w");
  return out;
}

inline std::string dumped(PlotEngine &engine, int extended) {
  return captured([&](FILE *fp) { engine.Dump(fp, extended); });
}

// Redraws and saves what viewer holds, in both command sets; the extended
// save read into a fresh viewer must save to the same bytes.
inline void redraw_and_save(Viewer &viewer, std::unique_ptr<Viewer> &reread) {
  viewer.engine.Replay();
  viewer.engine.Resize(300, 200);
  viewer.engine.Replay();
  viewer.engine.SetOverlayMode(true);
  viewer.engine.Replay();
  dumped(viewer.engine, 0);
  const std::string saved = dumped(viewer.engine, 1);
  reread = std::make_unique<Viewer>(null_output());
  reading_own_output(true);
  reread->engine.ReadFile(text_stream(saved));
  if (dumped(reread->engine, 1) != saved) std::abort();
  reading_own_output(false);
  reread->page.End();
}

}  // namespace fuzz

#endif  // TESSALY_TESTS_FUZZ_PLOT_H
