// Tests of the plot command packer and the library's error routines.
#include "xpane_pack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "PlotLink.h"
#include "g_gvt.h"
#include "standin.h"
#include "xdrawkit.h"

namespace {

using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::ExitedWithCode;
using Lines = std::vector<std::string>;

// Header printed to standard error before every fatal message; the expected outputs of the death
// tests below begin with it.
const char kFrame[] = "\nERROR: \n----------------\n";

class PackerTest : public StandinTest {};

// Drives every drawing call once and expects one logged line per record, in order, with nothing
// extra.
TEST_F(PackerTest, ClientDrivesViewerEndToEnd) {
  EXPECT_EQ(x_plot_init("-geometry 510x490 -title decision_plot"), 0);
  x_plot_window_title("Decision regions");
  x_plot_linemode("SOLID");
  x_plot_color("red");
  x_plot_move(10, 20);
  x_plot_cont(70000, -70000);  // low 16 bits
  x_plot_point(5, 6);
  x_plot_line(1, 2, 3, 4);
  char label[] = "Class 1";
  x_plot_label(label);
  // 130 characters is over the 127 a label may carry, so the expected line shows "..." followed by
  // the last 124 characters.
  std::string long_label(130, 'x');
  x_plot_label(long_label.data());
  x_plot_font("fixed");
  // Fill 0 and -1 both log "G 1"; only 1 logs "G 2".
  x_plot_fill(0);
  x_plot_fill(-1);
  x_plot_fill(1);
  x_plot_block(10, 20, 30, 40);
  const int xs[] = {1, 2, 3};
  const int ys[] = {4, 5, 6};
  x_plot_blob(3, xs, ys);
  x_plot_arc(1, 2, 3, 4, 5, 6);
  x_plot_circle(500, 400, 50);
  x_plot_erase();
  x_plot_end();
  x_plot_exit(0);

  const Lines expected = {
      "arg tsyview", "arg -linkname", "arg <link>", "arg -geometry", "arg 510x490", "arg -title",
      "arg decision_plot", "s 0 0 1023 780", "title 16 \"Decision regions\"", "f 2", "C 3 -1 \"red\"",
      "m 10 20", "n 4464 -4464", "p 5 6", "l 1 2 3 4", "t 7 \"Class 1\"",
      "t 127 \"..." + std::string(124, 'x') + "\"", "F 5 \"fixed\"", "G 1", "G 1", "G 2",
      // block: the five corners, the first repeated
      "P 5", "p 10 20", "p 30 20", "p 30 40", "p 10 40", "p 10 20", "E",
      "P 3", "p 1 4", "p 2 5", "p 3 6", "E", "a 1 2 3 4 5 6", "c 500 400 50", "e", "end", "close"};
  EXPECT_EQ(Log(), expected);
}

TEST_F(PackerTest, InitSplitsOptionStringAtBlanksAndTabs) {
  struct Case {
    const char *options;
    Lines args;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {" \t \t", {}},
      {"x", {"arg x"}},
      {"  -a\tb   c ", {"arg -a", "arg b", "arg c"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options ? c.options : "(null)");
    // The fixture set up only once for the whole test, so tearing down and setting up again gives
    // each case a fresh directory and log; otherwise Log() would still hold the lines of earlier
    // cases.
    TearDown();
    SetUp();
    // A null, empty or all-blank option string adds no arguments after the link name.
    EXPECT_EQ(x_plot_init(c.options), 0);
    x_plot_exit(0);
    Lines expected = {"arg tsyview", "arg -linkname", "arg <link>"};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    expected.insert(expected.end(), {"s 0 0 1023 780", "close"});
    EXPECT_EQ(Log(), expected);
  }
}

TEST_F(PackerTest, MouseButtonComesFromModifierState) {
  SetReplies("1 2 0 256;3 4 0 512;5 6 0 1024;7 8 0 1;9 10 0 4;11 12 0 5;13 14 0 0;15 16 2 0");
  ASSERT_EQ(x_plot_init(""), 0);
  struct Case {
    int x, y, button;
  };
  // button-1, -2, -3 masks, shift, control, a mixed state and none
  const Case cases[] = {{1, 2, 1}, {3, 4, 2}, {5, 6, 3}, {7, 8, 4}, {9, 10, 5}, {11, 12, 0}, {13, 14, 0}};
  for (const Case &c : cases) {
    int x = 0, y = 0, button = -1;
    EXPECT_EQ(gmouse(&x, &y, &button), 0);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(button, c.button) << "modifiers of reply at " << c.x;
  }
  // A click reports the viewer's button number.
  int x = 0, y = 0, button = -1;
  // Here the reply's button field (2) is reported even though its modifiers are 0.
  EXPECT_EQ(gmouse_wait(&x, &y, &button), 0);
  EXPECT_EQ(x, 15);
  EXPECT_EQ(y, 16);
  EXPECT_EQ(button, 2);
  x_plot_exit(0);
}

// The system reports a broken pipe, or a reset when the viewer left unread
// records behind.
std::string died_message(const char *reason) {
  // Message expected when writing move records to a viewer that has gone: the system's reason,
  // then the framed fatal line naming command m.
  return std::string("Plot: link write error: ") + reason + "\n" + kFrame +
         "x_plot_send_command: couldn't send plot command m to plot window\n";
}

TEST_F(PackerTest, ViewerDyingMidStreamIsTheLibrarysFatalErrorNotSigpipe) {
  SetMode("die=3");
  EXPECT_EXIT(
      {
        x_plot_init("");
        for (int i = 0; i < 10000000; i++) x_plot_move(i, i);
        std::exit(0);
      },
      ExitedWithCode(255), AnyOf(Eq(died_message("Broken pipe")), Eq(died_message("Connection reset by peer"))));
}

TEST_F(PackerTest, ViewerNeverConnectingIsFatal) {
  SetMode("noconnect");
  PlotSetLinkWait(300);
  EXPECT_EXIT(x_plot_init("-title x"), ExitedWithCode(255),
              Eq(std::string("PlotOpen: xpane not responding: timed out during accept\n") + kFrame +
                 "x_plot_init: couldn't open plot window\n"));
}

TEST_F(PackerTest, ViewerThatCannotStartIsFatalWithWhyAndWhatToDoInstead) {
  SetMode("quit");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        x_plot_init("-title x");
      },
      ExitedWithCode(255),
              Eq(kFrame + std::string("x_plot_init: couldn't open plot window: the viewer tsyview "
                                      "found no display (DISPLAY is unset)\n"
                                      "-no_graphics writes the plot file without a viewer\n")));
}

// No x_plot_init is called, so there is no link and each call must end the process with its own
// framed message.
TEST_F(PackerTest, FailuresWithoutALinkAreFatal) {
  struct Case {
    const char *name;
    std::function<void()> call;
    const char *message;
  };
  int x, y, b;
  // "dashed" is not one of the line-mode words (only the longdashed, shortdashed and dotdashed
  // forms are), so FindKeyword rejects it.
  const Case cases[] = {
      {"send", [] { x_plot_move(1, 2); }, "x_plot_send_command: couldn't send plot command m to plot window"},
      {"title", [] { x_plot_window_title("T"); }, "x_plot_window_title: Can't set title to T"},
      {"gmouse", [&] { gmouse(&x, &y, &b); }, "gmouse: pointer read error"},
      {"gmouse_wait", [&] { gmouse_wait(&x, &y, &b); }, "gmouse_wait: pointer read error"},
      {"line mode", [] { x_plot_linemode("dashed"); }, "FindKeyword: Invalid string in xpane command = dashed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.call(), ExitedWithCode(255), Eq(std::string(kFrame) + c.message + "\n"));
  }
}

TEST(Packer, FindKeywordIgnoresCase) {
  struct Case {
    const char *word;
    int value;
  };
  const Case cases[] = {{"dotted", 1}, {"solid", 2}, {"SOLID", 2}, {"SoLiD", 2}, {"LongDashed", 3},
                        {"shortdashed", 4}, {"dotdashed", 5}};
  for (const Case &c : cases) EXPECT_EQ(FindKeyword(c.word, LineModeKeyTab), c.value) << c.word;
}

TEST(Packer, NoGraphicsModeSendsNothingButStillCutsLabels) {
  // With noscreen set, init returns -1 and the calls below send nothing and start no viewer; GG_
  // is shared state and is reset at the end.
  GG_.noscreen = 1;
  EXPECT_EQ(x_plot_init("-title x"), -1);
  x_plot_window_title("title");
  x_plot_move(1, 2);
  x_plot_block(1, 2, 3, 4);
  x_plot_color("red");
  x_plot_linemode("dotted");
  int x, y, b;
  EXPECT_EQ(gmouse(&x, &y, &b), -1);
  EXPECT_EQ(gmouse_wait(&x, &y, &b), -1);
  x_plot_exit(1);

  struct Case {
    const char *name;
    std::string label;
    std::string sent;
  };
  std::string alphabet;
  for (int i = 0; i < 200; i++) alphabet += static_cast<char>('A' + i % 26);
  // After the cut of 200 characters, characters 73 and 75 come first and third.
  std::string with_backspaces = alphabet;
  with_backspaces[73] = '\b';
  with_backspaces[75] = '\b';
  const Case cases[] = {
      {"127 kept", alphabet.substr(0, 127), alphabet.substr(0, 127)},
      {"128 cut", alphabet.substr(0, 128), "..." + alphabet.substr(4, 124)},
      {"backspaces kept", with_backspaces, "\b.\b" + alphabet.substr(76, 124)},
  };
  for (const Case &c : cases) {
    std::vector<char> buf(c.label.begin(), c.label.end());
    buf.push_back('\0');
    // The cut is made in the caller's buffer, so reading buf after the call shows what would have
    // been sent.
    x_plot_label(buf.data());
    EXPECT_EQ(std::string(buf.data()), c.sent) << c.name;
  }
  x_plot_label(nullptr);
  // Restored so later tests in the same run talk to a viewer again.
  GG_.noscreen = 0;
}

// Unlike the fatal routines, a warning has its own header, formats its arguments and returns.
TEST(DrawkitErrors, WarningIsFramedAndContinues) {
  testing::internal::CaptureStderr();
  drawkit_warning("bad %s %d", "value", 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nWARNING: \n----------------\nbad value 3\n");
}

}  // namespace
