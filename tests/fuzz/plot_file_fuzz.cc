// The plot-file reader with the viewer's drawing engine: the input is a plot
// file, read and drawn as the viewer and the print converter draw it, then
// redrawn and saved (see plot_fuzz.h).
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "plot_fuzz.h"

namespace {

std::unique_ptr<fuzz::Viewer> viewer, reread;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::run([&] {
    viewer = std::make_unique<fuzz::Viewer>(fuzz::null_output());
    viewer->engine.ReadFile(fuzz::stream(data, size));
    fuzz::redraw_and_save(*viewer, reread);
    viewer->page.End();
  });
  viewer.reset();
  reread.reset();
  return 0;
}
