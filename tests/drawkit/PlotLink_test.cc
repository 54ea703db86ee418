// Tests of the plot link writer against the stand-in viewer.
#include "PlotLink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "standin.h"
#include "xdrawkit.h"

namespace {

using ::testing::AnyOf;
using ::testing::Eq;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

PlotCmd record(int command) {
  PlotCmd pc = {};
  pc.command = static_cast<signed char>(command);
  return pc;
}

class PlotLinkTest : public StandinTest {};

// Sends pc until Plot refuses it, at most for seconds; returns the last
// result, with *last_call the time the last call began.
int PlotUntilRefused(const PlotCmd &pc, int seconds, Clock::time_point *last_call) {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(seconds);
  int r = 0;
  while (r == 0 && Clock::now() < give_up) {
    *last_call = Clock::now();
    r = Plot(&pc, nullptr);
  }
  return r;
}

struct OpenCase {
  const char *name;
  std::vector<const char *> tokens;  // without the terminating null
  bool null_list;
  Lines args;  // logged arguments after "tsyview -linkname <link>"
};

TEST_F(PlotLinkTest, OpenStartsViewerOnPrivateSocket) {
  const OpenCase cases[] = {
      {"null list", {}, true, {}},
      {"empty list", {}, false, {}},
      {"geometry and title", {"-geometry", "510x490", "-title", "decision_plot"}, false,
       {"arg -geometry", "arg 510x490", "arg -title", "arg decision_plot"}},
  };
  for (const OpenCase &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<const char *> argv = c.tokens;
    argv.push_back(nullptr);
    ASSERT_EQ(PlotOpen(c.null_list ? nullptr : argv.data()), 0);
    // The name is not guessable from the template, and once the viewer has
    // connected it is gone.
    const std::string path = LinkPath();
    EXPECT_NE(path, "/tmp/xpaneXXXXXX");
    EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
    PlotClose(0);
    Lines expected = {"arg tsyview", "arg -linkname", "arg <link>"};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    expected.push_back("close");  // and no "inherited socket" line
    EXPECT_EQ(Log(), expected);
  }
}

TEST_F(PlotLinkTest, RecordsAndStringChunksArriveInOrder) {
  ASSERT_EQ(PlotOpen(nullptr), 0);
  PlotCmd move = record('m');
  move.args.move.x0 = 12;
  move.args.move.y0 = -3;
  EXPECT_EQ(Plot(&move, nullptr), 0);

  // The packer leaves old argument bytes in place: the address slot and the
  // length still go out as 0 and the string's length.
  PlotCmd label = move;
  label.command = 't';
  label.args.label.length = 99;
  const std::string longest(PLOT_CHUNK_MAX, 'x');
  EXPECT_EQ(Plot(&label, longest.c_str()), 0);
  EXPECT_EQ(Plot(&label, nullptr), 0);

  PlotCmd color = record('C');
  color.args.color.pixel = PLOT_PIXEL_UNSET;
  EXPECT_EQ(Plot(&color, "red"), 0);
  PlotCmd font = record('F');
  EXPECT_EQ(Plot(&font, "fixed"), 0);
  EXPECT_EQ(PlotSetTitle("Decision regions"), 0);
  EXPECT_EQ(PlotSetTitle(nullptr), 0);
  PlotCmd end = record(PLOT_END);
  EXPECT_EQ(Plot(&end, nullptr), 0);
  PlotClose(0);

  EXPECT_EQ(Log(), (Lines{"arg tsyview", "arg -linkname", "arg <link>", "m 12 -3",
                          "t 254 \"" + longest + "\"", "t 0 \"\"", "C 3 -1 \"red\"", "F 5 \"fixed\"",
                          "title 16 \"Decision regions\"", "title 0 \"\"", "end", "close"}));
}

TEST_F(PlotLinkTest, OverlongStringIsRefusedBeforeAnythingIsSent) {
  struct Case {
    int command;
    const char *message;
  };
  const Case cases[] = {
      {'t', "Plot: label too long\n"},
      {'C', "Plot: color too long\n"},
      {'F', "Plot: font too long\n"},
      {PLOT_TITLE, "PlotTitle: title too long\n"},
  };
  ASSERT_EQ(PlotOpen(nullptr), 0);
  const std::string overlong(PLOT_CHUNK_MAX + 1, 'y');
  for (const Case &c : cases) {
    PlotCmd pc = record(c.command);
    testing::internal::CaptureStderr();
    const int r = c.command == PLOT_TITLE ? PlotSetTitle(overlong.c_str()) : Plot(&pc, overlong.c_str());
    EXPECT_EQ(r, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  // The link is still usable and the viewer never saw a record of the refused strings.
  PlotCmd erase = record('e');
  EXPECT_EQ(Plot(&erase, nullptr), 0);
  PlotClose(0);
  EXPECT_EQ(Log(), (Lines{"arg tsyview", "arg -linkname", "arg <link>", "e", "close"}));
}

TEST_F(PlotLinkTest, RefusesWhenNotOpen) {
  PlotCmd pc = record('m');
  int x = 0;
  struct timeval tv = {0, 0};
  EXPECT_EQ(Plot(&pc, nullptr), -1);
  EXPECT_EQ(PlotSetTitle("t"), -1);
  EXPECT_EQ(PlotPointerRead(&x, &x, &x, &tv), -1);
  EXPECT_EQ(PlotPointerWait(&x, &x, &x, &x, &tv), -1);
  PlotClose(1);  // nothing to do

  ASSERT_EQ(PlotOpen(nullptr), 0);
  EXPECT_EQ(Plot(nullptr, nullptr), -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(PlotOpen(nullptr), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PlotOpen: link already open\n");
}

TEST_F(PlotLinkTest, NeverConnectingViewerTimesOutAndSocketFileIsRemoved) {
  SetMode("noconnect");
  // Long enough for the stand-in to start and look at the socket file on a
  // loaded machine, before the wait ends and removes it.
  PlotSetLinkWait(2000);
  testing::internal::CaptureStderr();
  EXPECT_EQ(PlotOpen(nullptr), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PlotOpen: xpane not responding: timed out during accept\n");
  const std::string path = LinkPath();
  ASSERT_FALSE(path.empty());
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // While it was waited on, only our own user could connect.
  const Lines log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "socket mode 600"), log.end());
}

TEST_F(PlotLinkTest, ViewerThatEndsBeforeConnectingEndsTheWaitAtOnce) {
  const std::string empty_dir = dir_;  // holds no tsyview
  struct Case {
    const char *name;
    const char *mode;
    std::string path;
    const char *display;  // null: DISPLAY unset
    std::string failure;  // why the viewer did not start
  } cases[] = {
      {"not found", "", empty_dir, ":0", "the viewer tsyview is not on the command search path (PATH)"},
      {"no display", "quit", "", nullptr, "the viewer tsyview found no display (DISPLAY is unset)"},
      {"display refused", "quit", "", ":77",
       "the viewer tsyview exited with status 1 before connecting (the display \":77\" named by "
       "DISPLAY refused it, or see the viewer's own message)"},
  };
  const std::string old_path = std::getenv("PATH");
  const char *display = std::getenv("DISPLAY");
  const std::string old_display = display != nullptr ? display : "";
  PlotSetLinkWait(20000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetMode(c.mode);
    if (!c.path.empty()) setenv("PATH", c.path.c_str(), 1);
    if (c.display != nullptr)
      setenv("DISPLAY", c.display, 1);
    else
      unsetenv("DISPLAY");
    testing::internal::CaptureStderr();
    const Clock::time_point start = Clock::now();
    const int r = PlotOpen(nullptr);
    const auto took = Clock::now() - start;
    setenv("PATH", old_path.c_str(), 1);
    if (display != nullptr)
      setenv("DISPLAY", old_display.c_str(), 1);
    else
      unsetenv("DISPLAY");
    EXPECT_EQ(r, -1);
    // Not printed here: the caller's message says it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(PlotStartFailure(), c.failure);
    EXPECT_LT(took, std::chrono::seconds(5));
  }
  // The socket file went with the wait; a new link opens as usual.
  const std::string path = LinkPath();
  ASSERT_FALSE(path.empty());
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  unsetenv("TSYVIEW_STANDIN_MODE");
  EXPECT_EQ(PlotOpen(nullptr), 0);
  EXPECT_STREQ(PlotStartFailure(), "");
}

TEST_F(PlotLinkTest, ConnectionFromAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to connect under two user ids";
  // The link runs under an unprivileged effective id; the stand-in first
  // connects as root, which the peer check must refuse, then as that id.
  SetMode("foreign");
  ASSERT_EQ(seteuid(65534), 0);
  if (faccessat(AT_FDCWD, DRAWKIT_TEST_BIN "/tsyview", X_OK, AT_EACCESS) != 0) {
    ASSERT_EQ(seteuid(0), 0);
    GTEST_SKIP() << "the stand-in cannot be run under user 65534 from this build tree";
  }
  testing::internal::CaptureStderr();
  const int r = PlotOpen(nullptr);
  ASSERT_EQ(seteuid(0), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(r, 0);
  EXPECT_EQ(err, "PlotOpen: refused connection from user 0\n");
  PlotClose(0);
  EXPECT_EQ(Log(), (Lines{"arg tsyview", "arg -linkname", "arg <link>", "refused", "close"}));
}

TEST_F(PlotLinkTest, ConnectionFromAnotherProcessOfTheUserIsRefused) {
  // Any process of the user can reach the socket file; only the viewer the
  // link started may have the plot.
  SetMode("intruder");
  testing::internal::CaptureStderr();
  const int r = PlotOpen(nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(r, 0);
  EXPECT_THAT(err, testing::MatchesRegex("PlotOpen: refused connection from process [0-9]+\n"));
  PlotCmd move = record('m');
  move.args.move.x0 = 5;
  EXPECT_EQ(Plot(&move, nullptr), 0);
  PlotClose(0);
  EXPECT_EQ(Log(), (Lines{"arg tsyview", "arg -linkname", "arg <link>", "intruder refused",
                          "m 5 0", "close"}));
}

// Puts a tsyview first on PATH that reaches the stand-in through depth shell
// scripts, none of which execs the next: the stand-in then runs depth
// generations below the process the link starts. Returns the old PATH.
std::string WrapViewer(const std::string &dir, int depth) {
  const std::string wrap = dir + "/wrap";
  mkdir(wrap.c_str(), 0700);
  auto script = [&](int level) { return wrap + (level == 1 ? "/tsyview" : "/w" + std::to_string(level)); };
  for (int level = 1; level <= depth; level++) {
    const std::string next = level == depth ? std::string(DRAWKIT_TEST_BIN "/tsyview") : script(level + 1);
    std::ofstream(script(level)) << "#!/bin/sh\n\"" << next << "\" \"$@\"\nexit $?\n";
    chmod(script(level).c_str(), 0700);
  }
  const std::string old_path = std::getenv("PATH");
  setenv("PATH", (wrap + ":" + old_path).c_str(), 1);
  return old_path;
}

TEST_F(PlotLinkTest, ViewerStartedThroughWrapperScriptsGetsThePlot) {
  // One script is the usual wrapper; eight is as deep as the link looks.
  for (int depth : {1, 2, 8}) {
    SCOPED_TRACE(depth);
    TearDown();
    SetUp();
    const std::string old_path = WrapViewer(dir_, depth);
    testing::internal::CaptureStderr();
    const int r = PlotOpen(nullptr);
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(r, 0);
    PlotCmd move = record('m');
    move.args.move.x0 = 9;
    EXPECT_EQ(Plot(&move, nullptr), 0);
    PlotClose(0);
    Lines log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "arg " DRAWKIT_TEST_BIN "/tsyview");
    EXPECT_EQ(Lines(log.begin() + 1, log.end()), (Lines{"arg -linkname", "arg <link>", "m 9 0", "close"}));
    std::filesystem::remove_all(dir_ + "/wrap");
  }
}

TEST_F(PlotLinkTest, RefusedViewerTooFarBelowIsEndedWhenTheWaitRunsOut) {
  // Nine scripts put the stand-in one generation beyond the link's look:
  // refused like any other process, and once the wait has run out nothing
  // the link started is left running (a viewer would show an empty window).
  SetMode("linger");
  PlotSetLinkWait(2000);
  const std::string old_path = WrapViewer(dir_, 9);
  testing::internal::CaptureStderr();
  const int r = PlotOpen(nullptr);
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(r, -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::MatchesRegex("PlotOpen: refused connection from process [0-9]+\n"
                                    "PlotOpen: xpane not responding: timed out during accept\n"));
  const Lines log = Log();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[4], "refused");
  ASSERT_EQ(log[3].rfind("pid ", 0), 0u) << log[3];
  // Ended, with the shells above it (a zombie whose parent has gone too
  // waits only for the system to reap it).
  const std::string stat = "/proc/" + log[3].substr(4) + "/stat";
  auto ended = [&] {
    const std::string text = ReadFile(stat);
    const size_t close = text.rfind(')');
    return close == std::string::npos || text.compare(close, 4, ") Z ") == 0;
  };
  EXPECT_TRUE([&] {
    for (int i = 0; i < 200; i++, usleep(10000))
      if (ended()) return true;
    return false;
  }()) << stat << " still runs";
  std::filesystem::remove_all(dir_ + "/wrap");
}

TEST_F(PlotLinkTest, StalledViewerMakesAWriteGiveUpAfterTheLinkWait) {
  SetMode("stall");
  PlotSetLinkWait(500);
  ASSERT_EQ(PlotOpen(nullptr), 0);
  testing::internal::CaptureStderr();
  // Records go into the socket buffer until it is full.
  Clock::time_point last;
  const int r = PlotUntilRefused(record('m'), 20, &last);
  const auto took = Clock::now() - last;
  EXPECT_EQ(r, -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::MatchesRegex("Plot: link write timed out: the viewer tsyview \\(process [0-9]+\\) "
                                    "took no data for 0.5 seconds\n"));
  EXPECT_GE(took, std::chrono::milliseconds(500));
  EXPECT_LT(took, std::chrono::seconds(5));
  // Broken: no close record went out, so no echo is awaited.
  const Clock::time_point start = Clock::now();
  PlotClose(0);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400));
}

using PlotLinkDeathTest = PlotLinkTest;

TEST_F(PlotLinkDeathTest, StalledViewerEndsAPlotRunWithAFatalErrorAndNoRecordingLeft) {
  SetMode("stall");
  const std::string recording_note = dir_ + "/recording";
  EXPECT_EXIT(
      {
        PlotSetLinkWait(500);
        ginit("-title stalled");
        ghardcopy(1);
        std::ofstream(recording_note) << hc_tempname();
        for (int i = 0;; i++) uvline(i % 1000, 10, 500, 400);
      },
      testing::ExitedWithCode(255),
      "Plot: link write timed out: the viewer tsyview \\(process [0-9]+\\) took no data for 0.5 "
      "seconds\n\nERROR: \n-+\nx_plot_send_command: couldn't send plot command");
  const std::string recording = ReadFile(recording_note);
  ASSERT_FALSE(recording.empty());
  EXPECT_NE(access(recording.c_str(), F_OK), 0) << recording;
  unlink(recording_note.c_str());
}

TEST_F(PlotLinkTest, ViewerThatHasGoneBreaksTheLinkAndCloseEndsAtOnce) {
  SetMode("exit");
  PlotSetLinkWait(20000);
  ASSERT_EQ(PlotOpen(nullptr), 0);
  PlotCmd pc = record('m');
  testing::internal::CaptureStderr();
  // Records go into the socket buffer until the stand-in has gone.
  Clock::time_point last;
  EXPECT_EQ(PlotUntilRefused(pc, 10, &last), -1);
  // Which of the two the system reports depends on whether the viewer left
  // unread records behind.
  EXPECT_THAT(testing::internal::GetCapturedStderr(), AnyOf(Eq("Plot: link write error: Broken pipe\n"),
                                                           Eq("Plot: link write error: Connection reset by peer\n")));

  // Broken: nothing more is written, so nothing more is reported.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Plot(&pc, nullptr), -1);
  EXPECT_EQ(PlotSetTitle("t"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const Clock::time_point start = Clock::now();
  PlotClose(0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  // Closed: a new link can be opened.
  unsetenv("TSYVIEW_STANDIN_MODE");
  ASSERT_EQ(PlotOpen(nullptr), 0);
}

struct PointerCase {
  const char *mode;
  const char *replies;
};

TEST_F(PlotLinkTest, PointerRepliesGivePositionButtonAndModifiers) {
  // "stale" sends a reply to the other request and an outdated one first;
  // both must be skipped.
  // "split" delivers each reply in two pieces, which must be joined, not
  // taken for a link out of step.
  const PointerCase cases[] = {{"", "100 200 1 256;-1 -1 3 1028"},
                               {"stale", "100 200 1 256;-1 -1 3 1028"},
                               {"split", "100 200 1 256;-1 -1 3 1028"}};
  for (const PointerCase &c : cases) {
    SCOPED_TRACE(c.mode);
    TearDown();
    SetUp();
    SetMode(c.mode);
    SetReplies(c.replies);
    ASSERT_EQ(PlotOpen(nullptr), 0);
    int x = 0, y = 0, but = 0, mod = 0;
    struct timeval tv = {5, 0};
    EXPECT_EQ(PlotPointerRead(&x, &y, &mod, &tv), 1);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(mod, 256);
    EXPECT_EQ(PlotPointerWait(&x, &y, &but, &mod, nullptr), 1);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(but, 3);
    EXPECT_EQ(mod, 1028);
    EXPECT_EQ(PlotPointerWait(nullptr, nullptr, nullptr, nullptr, &tv), 1);
    PlotClose(0);
    EXPECT_EQ(Log(), (Lines{"arg tsyview", "arg -linkname", "arg <link>", "pointer_read", "pointer_wait",
                            "pointer_wait", "close"}));
  }
}

TEST_F(PlotLinkTest, PointerTimeoutReturnsZeroAndKeepsTheLink) {
  SetMode("mute");
  ASSERT_EQ(PlotOpen(nullptr), 0);
  int x = 7;
  struct timeval zero = {0, 0};
  struct timeval short_wait = {0, 50000};
  EXPECT_EQ(PlotPointerRead(&x, &x, &x, &zero), 0);
  EXPECT_EQ(PlotPointerWait(&x, &x, &x, &x, &short_wait), 0);
  EXPECT_EQ(x, 7);
  // A time-out of one microsecond is waited as a whole millisecond, not
  // rounded down to no wait at all.
  struct timeval one_us = {0, 1};
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(PlotPointerRead(&x, &x, &x, &one_us), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1));
  PlotCmd erase = record('e');
  EXPECT_EQ(Plot(&erase, nullptr), 0);
  PlotClose(1);
  EXPECT_EQ(Log(), (Lines{"arg tsyview", "arg -linkname", "arg <link>", "pointer_read", "pointer_wait",
                          "pointer_read", "e", "close_exit"}));
}

}  // namespace
