// The save-name proposal of the viewer's save dialog.
#include "ViewOutput.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewOutput, SaveNameIsTheTitleCutAtTheFirstDotOrBlank) {
  struct {
    const char *title, *proposal;
  } cases[] = {
      {"box.plot", "box.plot"},
      {"Overlaid Plot", "Overlaid.plot"},
      {"/tmp/xpaneAb12Cd", "/tmp/xpaneAb12Cd.plot"},  // a plot read from standard input
      {"dir.v2/a.plot", "dir.plot"},
      {"tab\there", "tab.plot"},
      {"line\nbreak", "line.plot"},
      {"", "unnamed.plot"},
      {nullptr, "unnamed.plot"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ProposeSaveName(c.title), c.proposal) << (c.title ? c.title : "(null)");
}

}  // namespace
