// The plot-link record reader with the viewer's drawing engine: the input is
// what a plot program sends over the link, read record by record as the
// viewer reads it and handed to the engine as the viewer hands it, then
// redrawn and saved (see plot_fuzz.h).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "LinkRecord.h"
#include "fuzz_support.h"
#include "plot_fuzz.h"

namespace {

std::unique_ptr<fuzz::Viewer> viewer, reread;
int link_fd = -1;

// A pipe holding the input (its first 64 KB, what a pipe holds unread).
int link_with(const uint8_t *data, size_t size) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  if (size > 65536) size = 65536;
  if (size > 0 && write(fds[1], data, size) != static_cast<ssize_t>(size)) std::abort();
  close(fds[1]);
  return fds[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  link_fd = link_with(data, size);
  fuzz::run([&] {
    viewer = std::make_unique<fuzz::Viewer>(fuzz::null_output());
    LinkRecord in;
    while (LinkReadRecord(link_fd, &in) == LINK_RECORD_READ) {
      const int command = in.cmd.command;
      if (command == PLOT_CLOSE || command == PLOT_CLOSE_EXIT) break;
      // Pointer requests and the title are the window's business, not the engine's.
      if (command == PLOT_POINTER_WAIT || command == PLOT_POINTER_READ || command == PLOT_TITLE)
        continue;
      const bool string = command == 't' || command == 'C' || command == 'F';
      viewer->engine.Plot(in.cmd, string ? in.text : nullptr, string ? in.length : 0);
      viewer->engine.FlushPending();
    }
    fuzz::redraw_and_save(*viewer, reread);
    viewer->page.End();
  });
  close(link_fd);
  viewer.reset();
  reread.reset();
  return 0;
}
