// Tests of the drawing primitives: what they record, what reaches the viewer,
// clipping, and their fatal errors.
#include "g_prims.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "drawtest.h"
#include "g_gvt.h"
#include "g_hardcopy.h"
#include "standin.h"
#include "xdrawkit.h"

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

// Every fatal message on standard error starts with this frame, so the death tests below expect
// kFrame, then the message, then a newline.
const char kFrame[] = "\nERROR: \n----------------\n";

class PrimitivesTest : public RecordingTest {};

TEST_F(PrimitivesTest, EachPrimitiveRecordsItsCommands) {
  struct Case {
    const char *name;
    std::function<void()> draw;
    Lines recorded;
  };
  // The cases run in order on one fixture and share its state. The current colour and the current
  // point carry from one case to the next. For example, "blue", set in the block case, is the
  // colour restored after the blob and after the filled square. Reordering or removing a case
  // changes what later cases expect. A colour record holds the name's length and pixel -1, as in C
  // 4 -1 "blue". A block of four corners records P 5 and repeats its first corner to close.
  const Case cases[] = {
      {"move and draw", [] { uvmove(10, 20), uvcont(30, 40); }, {"m 10 20", "n 30 40"}},
      {"relative moves", [] { uvmove(100, 100), uvrmove(5, -5), uvrcont(10, 10); },
       {"m 100 100", "m 105 95", "n 115 105"}},
      {"point", [] { uvpoint(7, 8); }, {"m 7 8", "n 7 8"}},
      {"line from the current point", [] { uvmove(1, 2), uvline(1, 2, 3, 4); }, {"m 1 2", "n 3 4"}},
      {"line back to the current point", [] { uvmove(3, 4), uvline(1, 2, 3, 4); }, {"m 3 4", "n 1 2"}},
      {"line elsewhere", [] { uvmove(0, 0), uvline(5, 6, 7, 8); }, {"m 0 0", "m 5 6", "n 7 8"}},
      {"circle records the move first", [] { uvcircle(500, 400, 50); }, {"m 500 400", "c 500 400 50"}},
      {"empty or null colour changes nothing", [] { gcolor("red"), gcolor(""), gcolor(nullptr); },
       {"C 3 -1 \"red\""}},
      {"block in the current colour", [] { gcolor("blue"), uvblock(nullptr, 10, 20, 30, 40); },
       {"C 4 -1 \"blue\"", "P 5", "p 10 20", "p 30 20", "p 30 40", "p 10 40", "p 10 20", "E", "C 4 -1 \"blue\""}},
      {"block in its own colour", [] { gcolor("blue"), uvblock("green", 1, 2, 3, 4); },
       {"C 4 -1 \"blue\"", "C 5 -1 \"green\"", "P 5", "p 1 2", "p 3 2", "p 3 4", "p 1 4", "p 1 2", "E",
        "C 4 -1 \"blue\""}},
      {"blob keeps the current point",
       [] {
         // The blob's three vertices are recorded as they are, P 3 with no repeated first point,
         // unlike the block's closed outline of five.
         const int xs[] = {1, 5, 3};
         const int ys[] = {1, 1, 4};
         // The expected lines show that the move to 9 9 survives the blob: uvcont then draws from
         // 9 9 to 10 10 with no new move. After the polygon, the colour in force (blue, from the
         // earlier block case) is set again.
         uvmove(9, 9), uvblob("red", 3, xs, ys), uvcont(10, 10);
       },
       {"m 9 9", "C 3 -1 \"red\"", "P 3", "p 1 1", "p 5 1", "p 3 4", "E", "C 4 -1 \"blue\"", "n 10 10"}},
      {"square marker", [] { uvmove(100, 100), gsymbol(0, 5); },
       {"m 100 100", "m 105 105", "n 95 105", "n 95 95", "n 105 95", "n 105 105", "m 100 100"}},
      {"triangle marker rounds its sides", [] { uvmove(100, 100), gsymbol(1, 10); },
       {"m 100 100", "m 100 110", "n 92 95", "n 109 95", "n 101 110", "m 101 100"}},
      {"cross marker", [] { uvmove(100, 100), gsymbol(3, 10); },
       {"m 100 100", "n 93 107", "n 107 93", "n 100 100", "n 93 93", "n 107 107", "n 100 100"}},
      {"filled square marker",
       [] { uvmove(50, 50), gsymbol(6, 2); },
       {"m 50 50", "P 5", "p 48 48", "p 52 48", "p 52 52", "p 48 52", "p 48 48", "E", "C 4 -1 \"blue\"",
        "m 50 50"}},
      {"circle marker", [] { uvmove(50, 50), gsymbol(7, 3); }, {"m 50 50", "m 50 50", "c 50 50 3", "m 50 50"}},
      {"stem marker", [] { uvmove(50, 50), gsymbol(14, 4); },
       {"m 50 50", "m 46 50", "n 54 50", "m 50 50", "n 50 54", "m 50 50"}},
      {"centred text", [] { uvprintf(500, 400, 2, "%d", 1234); }, {"m 493 396", "t 6 \"\\010\\0101234\""}},
      {"centred text of odd length", [] { uvprintf(500, 400, 2, "%d", 123); }, {"m 493 396", "t 4 \"\\010123\""}},
      {"one character is not shifted back", [] { uvprintf(500, 400, 2, "%c", 'x'); }, {"m 493 396", "t 1 \"x\""}},
      {"text at the current point", [] { uvmove(10, 10), gprintf(0, "%s", "ab"); },
       {"m 10 10", "m 10 10", "t 2 \"ab\""}},
      {"shifted text at the current point", [] { uvmove(10, 10), gprintf(1, "%s", "ab"); },
       {"m 10 10", "m 3 6", "t 2 \"ab\""}},
      {"characters", [] { uvmove(50, 50), gputc(1, 'A'), gputc(0, 'B'); },
       {"m 50 50", "m 43 46", "t 1 \"A\"", "m 43 46", "t 1 \"B\""}},
      {"a percent sign passed as text", [] { uvprintf(1, 1, 0, "%s", "100%d"); }, {"m 1 1", "t 5 \"100%d\""}},
      {"newline in a label is recorded as a blank", [] { uvprintf(1, 1, 0, "%s", "a\nb"); },
       {"m 1 1", "t 3 \"a b\""}},
      {"viewport", [] { gscale(0.5f, 0.5f, 0.5f, 0.5f), greset(); }, {"s -1022 -780 1024 780", "s 0 0 1023 780"}},
      // The words read back as 2 (opaque) and 1 (transparent).
      {"fill modes are recorded by their words", [] { hc_fill(1), hc_fill(0); }, {"G 2", "G 1"}},
      {"line types and titles are not recorded", [] { gtexture(3), gflush(), gwtitle("T"), gtexture(0); }, {}},
  };
  // Each expectation is compared with what Drawn() returns after that case alone. That works
  // because Drawn() yields only the lines recorded since its last call, as the explicit Drawn()
  // calls elsewhere in this file rely on.
  for (const Case &c : cases) {
    c.draw();
    EXPECT_EQ(Drawn(), c.recorded) << c.name;
  }
}

// The centred form (mode 2) puts half the text length in backspaces in front, as the 1234 case
// shows: two \010 before four characters, one before three, none before one. Mode 1 or 2 also
// shifts the start by -7,-4, for example 500 400 to 493 396.
TEST_F(PrimitivesTest, LongTextsAreBuiltWholeAndKeepTheirLast127Characters) {
  std::string text;
  // The repeating alphabet makes the kept tail depend on where the cut falls, so a cut one byte
  // off would fail the comparison.
  for (int i = 0; i < 400; i++) text += static_cast<char>('a' + i % 26);
  uvprintf(0, 0, 0, "%s", text.c_str());
  // Half the length in backspaces goes in front before the cut, so the cut
  // keeps the same tail.
  uvprintf(0, 0, 2, "%s!", text.c_str());
  // The record keeps "..." plus the last 124 characters, 127 in all. For the 400-character text
  // the tail starts at 400 - 124 = 276. The centred "%s!" text is 401 characters with 200
  // backspaces in front, and its kept 124 end with the last 123 letters and "!".
  const std::string tail = text.substr(400 - 124);
  EXPECT_EQ(Drawn(), (Lines{"m 0 0", "t 127 \"..." + tail + "\"", "m -7 -4",
                            "t 127 \"..." + tail.substr(1) + "!\""}));

  // A colour name of any length is kept and set again after a shape.
  const std::string colour(300, 'c');
  // The colour is set here, but its record is drained with the block's lines. That is why the
  // block below yields nine lines: the colour, P 5, five points, E, and the colour set again.
  gcolor(colour.c_str());
  uvblock(nullptr, 0, 0, 1, 1);
  const Lines drawn = Drawn();
  // The nine lines are the colour record, P 5, five corners (the first repeated), E, and the
  // restoring colour record.
  ASSERT_EQ(drawn.size(), 9u);
  EXPECT_EQ(drawn.back(), "C 300 -1 \"" + colour + "\"");

  // Beyond what a plot-file reader takes, the recorded name is cut so that
  // the file still reads back.
  const std::string overlong(2000, 'o');
  // The 1023-character cut matches the plot-file reader's limit: a 1023-byte string reads back,
  // and a 1024-byte one is fatal.
  gcolor(overlong.c_str());
  uvmove(1, 1);
  EXPECT_EQ(Drawn(), (Lines{"C 1023 -1 \"" + overlong.substr(0, 1023) + "\"", "m 1 1"}));
}

TEST_F(PrimitivesTest, DiscIsAPolygonOf91VerticesThenAMoveToItsCentre) {
  // Setting red and draining it makes the colour restored after the disc a known value, C 3 -1
  // "red".
  gcolor("red");
  Drawn();
  uvdot("blue", 100, 100, 10);
  const Lines drawn = Drawn();
  // The lines are the disc's colour, P 91, 91 vertices, E, the restored colour, and the move back
  // to the centre.
  ASSERT_EQ(drawn.size(), 1 + 1 + 91 + 1 + 1 + 1u);
  EXPECT_EQ(drawn[0], "C 4 -1 \"blue\"");
  EXPECT_EQ(drawn[1], "P 91");
  // The vertices step 4 degrees (90 steps cover 360), so index 2 + 45 is 180 degrees.
  EXPECT_EQ(drawn[2], "p 110 100");   // 0 degrees
  EXPECT_EQ(drawn[2 + 45], "p 90 100");  // 180 degrees
  // 360 degrees in single precision falls just short of a full turn.
  EXPECT_EQ(drawn[2 + 90], "p 110 99");
  EXPECT_EQ(drawn[93], "E");
  EXPECT_EQ(drawn[94], "C 3 -1 \"red\"");
  EXPECT_EQ(drawn[95], "m 100 100");
}

TEST_F(PrimitivesTest, ClippingDrawsTheVisiblePartOfASegment) {
  struct Case {
    const char *name;
    int u1, v1, u2, v2;
    Lines recorded;
  };
  const Case cases[] = {
      {"inside", 10, 10, 20, 20, {"n 20 20"}},
      {"outside on one side", -10, 10, -20, 500, {}},
      {"through the left edge", -100, 100, 100, 100, {"m 0 100", "n 100 100"}},
      {"out through the top", 500, 700, 500, 900, {"m 500 780", "n 500 700"}},
      {"across the window", -10, 390, 1100, 390, {"m 1023 390", "n 0 390"}},
      // The move onto the left edge lands on the inner end: no vertical move
      // is left to make (and none may divide by the zero height left).
      {"corner onto the inner end", -10, -20, 0, 5, {"m 0 5", "n 0 5"}},
      {"through a corner region", -10, -10, 20, 50, {"m 0 10", "n 20 50"}},
      {"through both edges of a corner", -10, -50, 20, 10, {"m 15 0", "n 20 10"}},
  };
  // The clipping cases run with gextend(1), which is set back to 0 at the end so it does not carry
  // into later tests.
  gextend(1);
  for (const Case &c : cases) {
    uvmove(c.u1, c.v1);
    // This drains the move, so the comparison sees only what uvcont records.
    Drawn();
    uvcont(c.u2, c.v2);
    // The recorded segment is not always drawn in the calling direction. Across the window, -10 to
    // 1100 on y 390 is recorded as a move to 1023 390 and a draw to 0 390.
    EXPECT_EQ(Drawn(), c.recorded) << c.name;
    // Whether the segment is drawn in full, clipped or not at all, the current point ends at the
    // requested end point.
    EXPECT_EQ(GG_.ucur, c.u2) << c.name;
  }
  gextend(0);
}

TEST(PrimitivesFatal, FailuresEndGraphicsWithAFramedMessage) {
  struct Case {
    const char *name;
    std::function<void()> call;
    std::string message;
  };
  // The not-initialised cases clear GG_.inityet directly. EXPECT_EXIT runs each call in a child
  // process, so neither that change nor any ginit here reaches the parent's state.
  const Case cases[] = {
      {"move before ginit", [] { GG_.inityet = 0, uvmove(1, 2); },
       "ginit must be called before any other graphics subroutine"},
      {"text before ginit", [] { GG_.inityet = 0, uvprintf(1, 2, 0, "x"); },
       "ginit must be called before any other graphics subroutine"},
      {"zero viewport fraction", [] { ginit("no graphics"), gscale(0.1f, 0.2f, 0.0f, 0.5f); },
       "gscale: height or width fraction is zero\nwidth fraction = 0.000000, height fraction = 0.500000"},
      {"line type 5", [] { ginit("no graphics"), gtexture(5); }, "gtexture: line type must be 0 to 4 not 5"},
      {"marker 15", [] { ginit("no graphics"), gsymbol(15, 3); }, "gsymbol: symbol must be 0 to 14 not 15"},
      {"marker -1", [] { ginit("no graphics"), gsymbol(-1, 3); }, "gsymbol: symbol must be 0 to 14 not -1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each fatal error exits with status 255 and writes only the framed message to standard error.
    EXPECT_EXIT(c.call(), ExitedWithCode(255), Eq(std::string(kFrame) + c.message + "\n"));
  }
}

// The live path: the same calls reach a viewer as link records.
class PrimitivesLiveTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    gexit(0);
    StandinTest::TearDown();
    RemoveTree(dir_);
  }
  std::string dir_;
};

TEST_F(PrimitivesLiveTest, NoGraphicsModeStartsNoViewerAndRecordsExactly) {
  const std::string path = dir_ + "/out.plot";
  ginit("no graphics");
  ghardcopy(1);
  // The temporary recording's name is taken while it exists, so the test can check below that
  // gexit removed it.
  const std::string temp = hc_tempname();
  uvmove(10, 20);
  uvcont(30, 40);
  EXPECT_STREQ(gsave(path.c_str(), 0), path.c_str());
  gexit(0);
  // gsave appends m 0 0, m 0 0 and f 2 after the drawing. The leading s 0 0 1023 780 comes from
  // ginit.
  EXPECT_EQ(DecodePlotFile(path), (Lines{"s 0 0 1023 780", "m 10 20", "n 30 40", "m 0 0", "m 0 0", "f 2"}));
  EXPECT_NE(access(temp.c_str(), F_OK), 0) << temp;
  EXPECT_EQ(Log(), Lines{});
}

TEST_F(PrimitivesLiveTest, CallsArriveAsLinkRecordsAndSavesAreCumulative) {
  const std::string first = dir_ + "/first.plot";
  const std::string second = dir_ + "/second.plot";
  ginit("-geometry 510x490 -title decision_plot");
  ghardcopy(1);
  gwtitle("Decision Region/Scatter Plot");
  uvmove(10, 20);
  uvcont(30, 40);
  gsave(first.c_str(), 0);
  uvcircle(500, 400, 50);
  uvblock("red", 1, 2, 3, 4);
  uvline(5, 6, 7, 8);
  gtexture(1);
  uvprintf(500, 400, 2, "%s", "1234");
  gscale(0.5f, 0.5f, 0.5f, 0.5f);
  gsave(second.c_str(), 0);
  gexit(0);

  // The live log and the saved file differ. The title and gtexture's f 1 are sent but not
  // recorded. The circle is sent before its move but recorded after it. Each setup record of ginit
  // appears on the link as listed.
  EXPECT_EQ(Log(), (Lines{"arg tsyview", "arg -linkname", "arg <link>", "arg -geometry", "arg 510x490",
                          "arg -title", "arg decision_plot",
                          // ginit: the link's space, the reset's space, line mode, colour, move
                          "s 0 0 1023 780", "s 0 0 1023 780", "f 2", "C 10 -1 \"foreground\"", "m 0 0",
                          "title 28 \"Decision Region/Scatter Plot\"", "m 10 20", "n 30 40",
                          // the circle is sent before the move, recorded after it
                          "c 500 400 50", "m 500 400", "C 3 -1 \"red\"", "P 5", "p 1 2", "p 3 2", "p 3 4",
                          "p 1 4", "p 1 2", "E", "C 10 -1 \"foreground\"", "m 5 6", "n 7 8", "f 1",
                          "m 493 396", "t 6 \"\\010\\0101234\"", "s -1022 -780 1024 780", "close"}));
  const Lines saved1 = {"s 0 0 1023 780", "m 10 20", "n 30 40", "m 0 0", "m 0 0", "f 2"};
  EXPECT_EQ(DecodePlotFile(first), saved1);
  // Saves are cumulative: the second file holds the first save's content, including its trailer of
  // two moves and f 2, then everything since, then a new trailer.
  Lines saved2 = saved1;
  saved2.insert(saved2.end(), {"m 500 400", "c 500 400 50", "C 3 -1 \"red\"", "P 5", "p 1 2", "p 3 2", "p 3 4",
                               "p 1 4", "p 1 2", "E", "C 10 -1 \"foreground\"", "m 5 6", "n 7 8", "m 493 396",
                               "t 6 \"\\010\\0101234\"", "s -1022 -780 1024 780", "m 0 0", "m 0 0", "f 2"});
  EXPECT_EQ(DecodePlotFile(second), saved2);
}

TEST_F(PrimitivesLiveTest, FatalErrorMakesTheViewerExitAndRemovesTheRecording) {
  // The child prints the recording's temporary path on standard output before the fatal
  // gtexture(9), so the parent can check that the fatal path removed the file.
  const ChildResult r = RunInChild([] {
    ginit("");
    ghardcopy(1);
    std::printf("%s", hc_tempname());
    gtexture(9);
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kFrame) + "gtexture: line type must be 0 to 4 not 9\n");
  ASSERT_FALSE(r.out.empty());
  EXPECT_NE(access(r.out.c_str(), F_OK), 0) << r.out;
  // The stand-in logs the terminate record before it leaves.
  Lines log;
  for (int i = 0; i < 500 && ((log = Log()).empty() || log.back() != "close_exit"); i++) usleep(10000);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "close_exit");
}

TEST_F(PrimitivesLiveTest, SecondGinitWhileTheLinkIsOpenIsFatal) {
  // The second ginit fails in PlotOpen. That message comes unframed, followed by the framed fatal
  // message from x_plot_init.
  EXPECT_EXIT((ginit(""), ginit("")), ExitedWithCode(255),
              Eq(std::string("PlotOpen: link already open\n") + kFrame + "x_plot_init: couldn't open plot window\n"));
}

}  // namespace
