// Plot-command engine: transform, batching, labels, colours, store and plot files,
// checked against a canvas that records every drawing call.
#include "PlotEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Records drawing calls as text lines, e.g. "lines 3 (0,780)(10,770)(20,760)".
class RecordingCanvas : public PlotCanvas {
 public:
  // Every canvas call in order as a text line, so a test can compare a whole drawing sequence at
  // once.
  std::vector<std::string> ops;
  std::vector<std::string> warnings;
  // Lets tests count how often the engine asks the canvas to resolve a name, which shows the
  // engine's caching.
  std::vector<std::string> allocated;  // names passed to AllocColor
  // The last pixel given to SetColor, for tests that check the current colour rather than the call
  // order.
  unsigned long color = 0;

  void ClearWindow() override { ops.push_back("clear"); }
  void SetColor(unsigned long pixel) override {
    color = pixel;
    ops.push_back("color " + std::to_string(pixel));
  }
  void DrawLine(int x0, int y0, int x1, int y1) override {
    ops.push_back("line " + P(x0, y0) + P(x1, y1));
  }
  void DrawPoint(int x, int y) override { ops.push_back("point " + P(x, y)); }
  void DrawLines(const PlotPoint *pts, int n) override { ops.push_back(List("lines", pts, n)); }
  void DrawPoints(const PlotPoint *pts, int n) override { ops.push_back(List("points", pts, n)); }
  void FillPolygon(const PlotPoint *pts, int n) override { ops.push_back(List("fill", pts, n)); }
  void DrawArc(int x, int y, int w, int h, int a1, int a2) override {
    ops.push_back("arc " + P(x, y) + P(w, h) + P(a1, a2));
  }
  void DrawString(int x, int y, const char *text, int n, bool opaque) override {
    // The opaque flag picks "image" or "text". The label is built from n bytes, so an embedded NUL
    // stays in the recorded line.
    ops.push_back(std::string(opaque ? "image " : "text ") + P(x, y) + std::string(text, n));
  }
  // A fixed 7 pixels per byte makes label advances easy to trace. "ab" moves the current point 14
  // pixels.
  int TextWidth(const char *, int n) override { return 7 * n; }
  // Only "red" and "blue" resolve. Any other name fails, which drives the engine's unknown-colour
  // path.
  bool AllocColor(const char *name, unsigned long *pixel) override {
    allocated.push_back(name);
    if (std::strcmp(name, "red") == 0) *pixel = 0xff0000;
    else if (std::strcmp(name, "blue") == 0) *pixel = 0x0000ff;
    else return false;
    return true;
  }
  void Flush() override {}
  void Warning(const char *msg) override { warnings.push_back(msg); }
  // Prints and exits with status 1. The death tests match this with ExitedWithCode(1) and the
  // message pattern.
  [[noreturn]] void Fatal(const char *msg) override {
    std::fprintf(stderr, "Error: %s\n", msg);
    std::exit(1);
  }

  // Drawing calls only (no colour or clear lines).
  std::vector<std::string> Drawn() const {
    std::vector<std::string> out;
    // rfind with position 0 is a prefix test, so every "color N" line is dropped along with
    // "clear".
    for (const auto &op : ops)
      if (op.rfind("color", 0) != 0 && op != "clear") out.push_back(op);
    return out;
  }

 private:
  static std::string P(int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%d,%d)", x, y);
    return buf;
  }
  static std::string List(const char *what, const PlotPoint *pts, int n) {
    std::string s = std::string(what) + " " + std::to_string(n) + " ";
    for (int i = 0; i < n; i++) s += P(pts[i].x, pts[i].y);
    return s;
  }
};

// Small distinct pixels for foreground and background, so tests can tell them apart from each
// other and from the 0xff0000 and 0x0000ff that the canvas allocates.
constexpr unsigned long kFg = 1, kBg = 2;

// Fills the line operands. The expected drawings and the At(2048).args.move check show that 'm',
// 'n' and 'p' read their coordinates from the first two of these fields.
PlotCmd Cmd(char c, int a = 0, int b = 0, int d = 0, int e = 0) {
  PlotCmd cmd{};
  cmd.command = static_cast<signed char>(c);
  cmd.args.line.x0 = static_cast<short>(a);
  cmd.args.line.y0 = static_cast<short>(b);
  cmd.args.line.x1 = static_cast<short>(d);
  cmd.args.line.y1 = static_cast<short>(e);
  return cmd;
}

// The pixel starts unset, so the engine must resolve the string on first use. The colour tests
// then read the resolved pixel back from the stored record.
PlotCmd Color() {
  PlotCmd cmd{};
  cmd.command = 'C';
  cmd.args.color.pixel = PLOT_PIXEL_UNSET;
  return cmd;
}

PlotCmd Mode(char c, int mode) {
  PlotCmd cmd{};
  cmd.command = static_cast<signed char>(c);
  cmd.args.fill_mode.mode = mode;
  return cmd;
}

// An engine on a 100x100 window whose plot space is 0..100 by 0..100, so
// plot (x, y) lands on window pixel (x, 100 - y).
struct Fixture {
  RecordingCanvas canvas;
  PlotEngine engine;
  // Batching is on unless a test asks otherwise. The pixels and the width of 5 are set before
  // anything is plotted, and the label test's backspace shift matches that width.
  explicit Fixture(bool batching = true) : engine(&canvas, batching, 100, 100) {
    engine.SetPixels(kFg, kBg);
    engine.SetQuadWidth(5);
  }
  void Send(const PlotCmd &cmd, const char *str = nullptr) {
    // The length comes from strlen, so labels with embedded NULs must call Plot directly, as the
    // label-length test does.
    engine.Plot(cmd, str, str != nullptr ? static_cast<int>(std::strlen(str)) : 0);
  }
};

void ReadBack(const std::string &bytes, Fixture &f) {
  // fmemopen of zero bytes fails; an empty file is read from /dev/null.
  FILE *fp = bytes.empty() ? std::fopen("/dev/null", "r")
                           : fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
  ASSERT_NE(fp, nullptr);
  f.engine.ReadFile(fp);
  std::fclose(fp);
}

std::string Dumped(PlotEngine &engine, int extended, int *status = nullptr) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&buf, &size);
  int st = engine.Dump(fp, extended);
  // open_memstream updates buf and size only on flush or close, so the stream is closed before
  // either is read.
  std::fclose(fp);
  if (status != nullptr) *status = st;
  std::string out(buf, size);
  std::free(buf);
  return out;
}

// One 16-bit operand, low byte first, the form the plot file reader expects. For example, 780
// becomes 0x0c then 0x03, and -1 becomes two 0xff bytes.
std::string S(int v) {
  std::string s;
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
  return s;
}

// ---- transform -------------------------------------------------------------

TEST(PlotEngineTransform, DefaultSpaceCoversTheWindowWithYUp) {
  RecordingCanvas canvas;
  PlotEngine engine(&canvas, false, 1023, 780);
  // In the default space plot y runs upward, so plot (0,0) lands on pixel (0,780) and (1023,780)
  // on (1023,0).
  engine.Plot(Cmd('l', 0, 0, 1023, 780), nullptr, 0);
  EXPECT_EQ(canvas.Drawn(), std::vector<std::string>{"line (0,780)(1023,0)"});

  int px, py;
  // Translate maps a window pixel back to plot units. Pixel y 0 gives plot 780 and pixel y 779
  // gives plot 1, the mirror of drawing.
  engine.Translate(1022, 0, &px, &py);
  EXPECT_EQ(px, 1022);
  EXPECT_EQ(py, 780);
  engine.Translate(0, 779, &px, &py);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 1);
}

TEST(PlotEngineTransform, TranslateOutsideTheWindowGivesMinusOne) {
  Fixture f;
  // Each case lies one step outside the 100 by 100 window on a different side. Valid pixels are
  // 0..99 on each axis.
  struct { int x, y; } outside[] = {{100, 5}, {5, -1}, {-1, 5}, {5, 100}};
  for (auto o : outside) {
    int px = 0, py = 0;
    f.engine.Translate(o.x, o.y, &px, &py);
    EXPECT_EQ(px, -1) << o.x << "," << o.y;
    EXPECT_EQ(py, -1) << o.x << "," << o.y;
  }
  // Only the absence of a crash is checked here.
  f.engine.Translate(5, 5, nullptr, nullptr);  // null results: nothing happens
}

// Empty arguments: with either result missing nothing is translated and
// the other result keeps its value, inside the window or outside it; a
// window resized to nothing holds no pixel, so every pixel gives (-1, -1).
TEST(PlotEngineTransform, TranslateWithAnEmptyArgumentLeavesTheResults) {
  Fixture f;
  const struct {
    const char *what;
    int x, y;
    bool has_px, has_py;
  } cases[] = {
      {"no y result, pixel inside", 5, 5, true, false},
      {"no x result, pixel inside", 5, 5, false, true},
      {"no y result, pixel outside", 100, 5, true, false},
      {"no x result, pixel outside", 5, -1, false, true},
  };
  for (const auto &c : cases) {
    int px = 77, py = 88;
    f.engine.Translate(c.x, c.y, c.has_px ? &px : nullptr, c.has_py ? &py : nullptr);
    EXPECT_EQ(px, 77) << c.what;
    EXPECT_EQ(py, 88) << c.what;
  }
  const struct {
    int width, height;
  } empty[] = {{0, 0}, {0, 100}, {100, 0}};
  for (const auto &e : empty) {
    // A zero width, a zero height, or both; each must hold no pixel.
    f.engine.Resize(e.width, e.height);
    int px = 77, py = 88;
    f.engine.Translate(0, 0, &px, &py);
    EXPECT_EQ(px, -1) << e.width << "x" << e.height;
    EXPECT_EQ(py, -1) << e.width << "x" << e.height;
  }
}

TEST(PlotEngineTransform, SpaceAndResizeRescale) {
  Fixture f(false);
  // A 50-unit span over 100 pixels is 2 pixels per unit. The line's ends, the space's corners,
  // land on (0,100) and (100,0).
  f.Send(Cmd('s', 10, 20, 60, 70));  // 50 x 50 units from (10, 20)
  f.Send(Cmd('l', 10, 20, 60, 70));
  // After the resize x runs 4 pixels per unit and y stays at 2, so the same line ends at (200,0).
  f.engine.Resize(200, 100);
  f.Send(Cmd('l', 10, 20, 60, 70));
  EXPECT_EQ(f.canvas.Drawn(),
            (std::vector<std::string>{"line (0,100)(100,0)", "line (0,100)(200,0)"}));
}

TEST(PlotEngineTransform, DegenerateSpacesAndWildValuesStayDefined) {
  Fixture f(false);
  f.Send(Cmd('s', 5, 5, 5, 50));     // zero width: transform unchanged
  f.Send(Cmd('s', 5, 5, 50, 5));     // zero height: unchanged
  // Both spaces above were refused, so this line still uses the 0..100 default and spans the
  // window.
  f.Send(Cmd('l', 0, 0, 100, 100));
  f.Send(Cmd('s', 0, 0, 1, 1));      // one unit spans the window
  // With 100 pixels per unit the ends fall far outside the 16-bit range. The expected output shows
  // them held at -32768 and 32767.
  f.Send(Cmd('l', -32768, -32768, 32767, 32767));
  f.Send(Cmd('s', -32768, -32768, 32767, 32767));  // span beyond 16 bits
  // A span of 65535 units is wider than a short can hold. The expected line still maps the space's
  // corners onto the window's corners.
  f.Send(Cmd('l', -32768, -32768, 32767, 32767));
  EXPECT_EQ(f.canvas.Drawn(), (std::vector<std::string>{"line (0,100)(100,0)",
                                                        "line (-32768,32767)(32767,-32768)",
                                                        "line (0,100)(100,0)"}));
  EXPECT_EQ(f.engine.Size(), 7);  // refused spaces are still kept

  RecordingCanvas canvas;
  PlotEngine zero(&canvas, true, 0, 0);  // -plotwidth 0: clamped, no division by zero
  // Plot, Replay and Translate must all run on a zero-sized window. Pixel (0,0) still counts as
  // inside it.
  zero.Plot(Cmd('l', 0, 0, 1, 1), nullptr, 0);
  zero.Replay();
  int px, py;
  zero.Translate(0, 0, &px, &py);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 1);
}

TEST(PlotEngineTransform, CircleIsOneArcAndMovesTheCurrentPoint) {
  Fixture f(false);
  PlotCmd c{};
  c.command = 'c';
  c.args.circle.center_x = 50;
  c.args.circle.center_y = 50;
  c.args.circle.radius = 10;
  f.Send(c);
  // The arc is the circle's bounding box: left 50-10=40, top 100-50-10=40, 20 by 20. It runs
  // through a full turn, 360 × 64 = 23040 in X's 64ths of a degree.
  EXPECT_EQ(f.canvas.Drawn(), std::vector<std::string>{"arc (40,40)(20,20)(0,23040)"});
  // The current point ends on the circle's right edge: centre x 50 plus radius 10.
  EXPECT_EQ(f.engine.CurrentPoint().x, 60);
  EXPECT_EQ(f.engine.CurrentPoint().y, 50);
}

// ---- batching --------------------------------------------------------------

TEST(PlotEngineBatch, LongContRunSplitsIntoJoinedPolylines) {
  Fixture f;
  f.Send(Cmd('m', 0, 0));
  // Each cont adds both ends of its segment, so a 256-point batch holds 128 conts. Conts 1-128 and
  // 129-256 fill two batches. The remaining 44 give 88 points, and the second batch starts at x
  // 28, the end of cont 128.
  for (int i = 1; i <= 300; i++) f.Send(Cmd('n', i % 100, 0));
  EXPECT_EQ(f.canvas.Drawn().size(), 2u);  // two full batches; 44 conts still held
  f.engine.FlushPending();
  std::vector<std::string> drawn = f.canvas.Drawn();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].rfind("lines 256 (0,100)(1,100)(1,100)(2,100)", 0), 0u) << drawn[0];
  EXPECT_EQ(drawn[1].rfind("lines 256 (28,100)(29,100)", 0), 0u) << drawn[1];
  EXPECT_EQ(drawn[2].rfind("lines 88 (56,100)(57,100)", 0), 0u) << drawn[2];
  EXPECT_NE(drawn[2].find("(99,100)(0,100)"), std::string::npos);  // the 300th cont
}

TEST(PlotEngineBatch, PointsBatchAndOtherCommandsFlush) {
  Fixture f;
  f.Send(Cmd('p', 1, 1));
  f.Send(Cmd('p', 2, 2));
  // Points are held until another kind of command arrives. Because a line never joins the previous
  // one, each 'l' starts its own two-point batch.
  f.Send(Cmd('l', 3, 3, 4, 4));  // flushes the points, starts a line batch
  f.Send(Cmd('l', 5, 5, 6, 6));  // a line never joins: flushes the first
  // A move ends the pending line batch, so both lines are drawn by now.
  f.Send(Cmd('m', 0, 0));
  EXPECT_EQ(f.canvas.Drawn(), (std::vector<std::string>{"points 2 (1,99)(2,98)",
                                                        "lines 2 (3,97)(4,96)",
                                                        "lines 2 (5,95)(6,94)"}));
}

TEST(PlotEngineBatch, PolygonOfManyVerticesIsFilledWhole) {
  Fixture f;
  PlotCmd poly{};
  poly.command = 'P';
  poly.args.poly.count = 300;
  f.Send(poly);
  // 300 vertices exceed the 256-point batch, yet the polygon is neither drawn nor cut until its
  // end.
  for (int i = 0; i < 300; i++) f.Send(Cmd('p', i % 100, i / 3));
  EXPECT_TRUE(f.canvas.Drawn().empty());
  f.engine.FlushPending();  // a polygon still arriving is not cut
  EXPECT_TRUE(f.canvas.Drawn().empty());
  f.Send(Cmd('E'));
  std::vector<std::string> drawn = f.canvas.Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].rfind("fill 300 (0,100)(1,100)", 0), 0u);
}

TEST(PlotEngineBatch, RedrawKeepsAPolygonFromTheLinkOpenButFillsOneEndingAFile) {
  PlotCmd poly{};
  poly.command = 'P';
  poly.args.poly.count = 4;
  Fixture live;  // the window is resized while the vertices arrive
  live.Send(poly);
  live.Send(Cmd('p', 0, 0));
  live.Send(Cmd('p', 100, 0));
  // Resizing and replaying while the polygon is still arriving draws nothing. The three vertices
  // still to come must complete it.
  live.engine.Resize(50, 50);
  live.engine.Replay();
  EXPECT_TRUE(live.canvas.Drawn().empty());
  live.Send(Cmd('p', 100, 100));
  live.Send(Cmd('p', 0, 100));
  live.Send(Cmd('E'));
  // All four vertices appear at the new 50 by 50 scale. Plot (100,0) becomes (50,50).
  EXPECT_EQ(live.canvas.Drawn(),
            std::vector<std::string>{"fill 4 (0,50)(50,50)(50,0)(0,0)"});

  Fixture file;
  std::string open = std::string("P") + S(4);  // a file ending inside a polygon
  open += std::string("p") + S(0) + S(0);
  open += std::string("p") + S(100) + S(0);
  open += std::string("p") + S(100) + S(100);
  // The file ends after three of four announced vertices. Replay then fills what arrived rather
  // than dropping it.
  ReadBack(open, file);
  file.canvas.ops.clear();
  file.engine.Replay();
  EXPECT_EQ(file.canvas.Drawn(), std::vector<std::string>{"fill 3 (0,100)(100,100)(100,0)"});
}

TEST(PlotEngineBatch, WithoutBatchingPolygonsWarnAndVerticesArePoints) {
  Fixture f(false);
  PlotCmd poly{};
  poly.command = 'P';
  poly.args.poly.count = 2;
  f.Send(poly);
  f.Send(Cmd('p', 1, 1));
  f.Send(Cmd('p', 2, 2));
  f.Send(Cmd('E'));
  // Without batching the polygon start only warns. The vertices fall back to single points and 'E'
  // draws nothing.
  EXPECT_EQ(f.canvas.warnings,
            std::vector<std::string>{"PlotCommand: polygons supported in batch mode only!"});
  EXPECT_EQ(f.canvas.Drawn(), (std::vector<std::string>{"point (1,99)", "point (2,98)"}));
}

TEST(PlotEngineBatch, ResizeDropsTheBatchAndReplayDrawsItAtTheNewScale) {
  Fixture f;
  f.Send(Cmd('l', 0, 0, 100, 100));
  f.engine.Resize(50, 50);
  // The resize discards the unflushed line batch, so nothing from it is ever drawn at the old
  // scale.
  EXPECT_EQ(f.engine.BatchState(), 0);
  EXPECT_TRUE(f.canvas.Drawn().empty());
  f.engine.Replay();
  EXPECT_EQ(f.canvas.Drawn(), std::vector<std::string>{"lines 2 (0,50)(50,0)"});
}

TEST(PlotEngineBatch, ArcsAreKeptButNeverDrawn) {
  Fixture f;
  PlotCmd arc{};
  arc.command = 'a';
  arc.args.arc.center_x = 50;
  f.Send(arc);
  f.Send(arc);
  f.Send(Cmd('m', 0, 0));
  f.engine.Replay();
  EXPECT_TRUE(f.canvas.Drawn().empty());
  // Both arcs and the move are stored, three records, but no replay draws an arc.
  EXPECT_EQ(f.engine.Size(), 3);
}

// ---- labels ----------------------------------------------------------------

TEST(PlotEngineLabel, BackspacesShiftLeftAndFillModeChoosesTheDrawing) {
  Fixture f(false);
  f.Send(Cmd('m', 50, 50));
  f.Send(Cmd('t'), "\b\bab");
  // Two backspaces move the label start 10 pixels left, 5 each, matching the width set in the
  // fixture. The current point then advances by the 14-pixel width of "ab".
  EXPECT_EQ(f.canvas.Drawn().back(), "text (40,50)ab");
  EXPECT_EQ(f.engine.CurrentPoint().x, 40 + 14);

  f.Send(Mode('G', 2));
  f.Send(Cmd('t'), "xyz");
  EXPECT_EQ(f.canvas.Drawn().back(), "image (54,50)xyz");

  f.Send(Mode('G', 0));  // an unknown fill mode hides labels but still moves
  size_t before = f.canvas.Drawn().size();
  f.Send(Cmd('t'), "q");
  EXPECT_EQ(f.canvas.Drawn().size(), before);
  // "xyz" advanced 21 and "q" another 7, even though "q" was not drawn.
  EXPECT_EQ(f.engine.CurrentPoint().x, 54 + 21 + 7);
}

TEST(PlotEngineLabel, LengthIsTheBytesHeldNotTheRecordField) {
  Fixture f(false);
  PlotCmd t = Cmd('t');
  t.args.label.length = 1000;  // a lying record
  // The record's length field is ignored. The stored length becomes the 2 bytes actually passed.
  f.engine.Plot(t, "hi", 2);
  EXPECT_EQ(f.engine.At(0).args.label.length, 2);
  EXPECT_EQ(f.canvas.Drawn().back(), "text (0,0)hi");
  f.engine.Plot(t, "a\0b", 3);  // an embedded NUL is kept as sent
  // The second label starts 14 pixels right of the first, the width of "hi". All three bytes are
  // drawn, NUL included.
  EXPECT_EQ(f.canvas.Drawn().back(), std::string("text (14,0)a\0b", 14));
}

// ---- colours, erase, clear and replay ----------------------------------------

TEST(PlotEngineColor, NamesResolveOnceAndUnknownNamesDrawInForeground) {
  Fixture f(false);
  f.Send(Color(), "red");
  EXPECT_EQ(f.canvas.color, 0xff0000u);
  f.Send(Color(), "no-such-colour");
  EXPECT_EQ(f.canvas.color, kFg);
  // "background" maps to the background pixel without asking the canvas, as the allocated list
  // shows.
  f.Send(Color(), "background");
  EXPECT_EQ(f.canvas.color, kBg);
  f.Send(Color(), "red");
  f.Send(Color(), "no-such-colour");
  f.engine.Replay();
  f.engine.Replay();
  // Five colour records and two replays lead to one request per distinct name. Resolutions are
  // reused, whether they succeed or fail.
  EXPECT_EQ(f.canvas.allocated, (std::vector<std::string>{"red", "no-such-colour"}));
  EXPECT_EQ(f.engine.At(0).args.color.pixel, 0xff0000u);
  // An unknown name is stored in its record as the foreground pixel.
  EXPECT_EQ(f.engine.At(1).args.color.pixel, kFg);
}

TEST(PlotEngineColor, EveryReplayStartsInForegroundAndFillModeOne) {
  Fixture f(false);
  f.Send(Cmd('m', 0, 100));
  f.Send(Cmd('t'), "axis");  // drawn before the first colour record
  f.Send(Color(), "blue");
  f.Send(Mode('G', 2));
  f.engine.Resize(100, 100);
  f.canvas.ops.clear();
  // Replay resets to foreground and fill mode 1 before the first record. The label therefore comes
  // out as plain text, even though a later G set mode 2.
  f.engine.Replay();
  ASSERT_GE(f.canvas.ops.size(), 2u);
  EXPECT_EQ(f.canvas.ops[0], "color 1");
  EXPECT_EQ(f.canvas.ops[1], "text (0,0)axis");  // not an image string
}

TEST(PlotEngineStore, EraseClearsUnlessOverlaid) {
  Fixture f;
  f.Send(Color(), "red");
  f.Send(Cmd('e'));
  // Erase clears the window and then resets the colour to foreground, so red does not carry past
  // it.
  EXPECT_EQ(f.canvas.ops.back(), "color 1");
  EXPECT_EQ(f.canvas.ops[f.canvas.ops.size() - 2], "clear");
  f.engine.SetOverlayMode(true);
  f.canvas.ops.clear();
  f.Send(Cmd('e'));
  // In overlay mode erase makes no canvas call at all.
  EXPECT_TRUE(f.canvas.ops.empty());
}

TEST(PlotEngineStore, CommandZeroClearsEverything) {
  Fixture f;
  f.engine.SetOverlayMode(true);
  f.Send(Mode('G', 2));
  f.Send(Cmd('l', 1, 1, 2, 2));
  // Command 0 drops the store and resets fill mode, overlay mode and the batch. It also clears the
  // window.
  f.Send(Cmd(0));
  EXPECT_FALSE(f.engine.HasStore());
  EXPECT_EQ(f.engine.Size(), 0);
  EXPECT_EQ(f.engine.FillMode(), 1);
  EXPECT_FALSE(f.engine.OverlayMode());
  EXPECT_EQ(f.engine.BatchState(), 0);
  EXPECT_EQ(f.canvas.ops.back(), "clear");
  f.canvas.ops.clear();
  f.engine.Replay();
  EXPECT_TRUE(f.canvas.Drawn().empty());
  // The next command recreates the store, so plotting can start again after a reset.
  f.Send(Cmd('p', 1, 1));  // the store comes back after a clear
  EXPECT_EQ(f.engine.Size(), 1);
}

TEST(PlotEngineStore, BlocksKeepRecordsInPlace) {
  Fixture f;
  f.Send(Cmd('t'), "first");
  const PlotCmd *first = &f.engine.At(0);
  for (int i = 0; i < 3000; i++) f.Send(Cmd('m', i % 100, 1));
  EXPECT_EQ(f.engine.Size(), 3001);
  // Records live in fixed blocks, so 3000 further records do not move the first one. A pointer to
  // it stays valid, and its string stays readable.
  EXPECT_EQ(&f.engine.At(0), first);
  EXPECT_STREQ(f.engine.String(f.engine.At(0)), "first");
  // Index 2048 is the move sent with i = 2047, so x is 47.
  EXPECT_EQ(f.engine.At(2048).args.move.x0, 2047 % 100);
}

// ---- plot files -----------------------------------------------------------

TEST(PlotEngineFile, ExtendedDumpReadsBackToTheSameCommands) {
  // Every command of the extended set appears once, and the polygon has two vertices: 16 records
  // in all. The extended dump must give back these exact bytes.
  std::string file = std::string("s") + S(0) + S(0) + S(1023) + S(780) + "m" + S(-1) + S(32767) +
                     "n" + S(-32768) + S(5) + "p" + S(1) + S(2) + "l" + S(1) + S(2) + S(3) + S(4) +
                     "a" + S(1) + S(2) + S(3) + S(4) + S(5) + S(6) + "c" + S(7) + S(8) + S(9) + "e" +
                     "fdotdashed" + std::string(1, '\0') + "tlabel" + std::string(1, '\0') +
                     "Cred" + std::string(1, '\0') + "Gopaque" + std::string(1, '\0') + "P" + S(2) +
                     "p" + S(1) + S(1) + "p" + S(2) + S(2) + "E";
  Fixture f;
  ReadBack(file, f);
  EXPECT_EQ(f.engine.Size(), 16);
  EXPECT_EQ(Dumped(f.engine, 1), file);

  Fixture g;
  ReadBack(file, g);
  int status = -1;
  std::string standard = Dumped(g.engine, 0, &status);
  EXPECT_EQ(status, 0);
  // The standard dump omits C, G, P and E. It keeps the polygon's vertices as plain points.
  std::string expect = std::string("s") + S(0) + S(0) + S(1023) + S(780) + "m" + S(-1) + S(32767) +
                       "n" + S(-32768) + S(5) + "p" + S(1) + S(2) + "l" + S(1) + S(2) + S(3) +
                       S(4) + "a" + S(1) + S(2) + S(3) + S(4) + S(5) + S(6) + "c" + S(7) + S(8) +
                       S(9) + "e" + "fdotdashed" + std::string(1, '\0') + "tlabel" +
                       std::string(1, '\0') + "p" + S(1) + S(1) + "p" + S(2) + S(2);
  EXPECT_EQ(standard, expect);
}

TEST(PlotEngineFile, ReaderAcceptsItsVariants) {
  Fixture f;
  // This is a label ended by a newline, an upper-case line mode name, and an unknown fill name
  // stored as mode 0. Then come the byte 0x7f kept as a command, a font string, and a 1023-byte
  // label. The lone 0 byte after it ends reading, so the final move is never read.
  std::string file = std::string("tnewline\n") + "fSOLID" + std::string(1, '\0') +
                     "Gsideways" + std::string(1, '\0') + "\x7f" + "Fcourier" +
                     std::string(1, '\0') + "t" + std::string(1023, 'x') + std::string(1, '\0') +
                     std::string(1, '\0') + "m" + S(1) + S(1);  // a 0 byte ends the plot
  ReadBack(file, f);
  ASSERT_EQ(f.engine.Size(), 6);
  EXPECT_STREQ(f.engine.String(f.engine.At(0)), "newline");
  EXPECT_EQ(f.engine.At(1).args.line_mode.mode, 2);
  EXPECT_EQ(f.engine.At(2).args.fill_mode.mode, 0);
  EXPECT_EQ(f.engine.At(3).command, 0x7f);
  EXPECT_STREQ(f.engine.String(f.engine.At(4)), "courier");
  EXPECT_EQ(f.engine.At(5).args.label.length, 1023);

  Fixture empty;
  ReadBack("", empty);
  // An empty file still creates the store, holding no records.
  EXPECT_TRUE(empty.engine.HasStore());
  EXPECT_EQ(empty.engine.Size(), 0);
}

TEST(PlotEngineFile, EndOfFileDrawsTheLastBatch) {
  Fixture f;
  // The file ends inside the polygon without 'E'. Reaching end of file fills the three vertices
  // read so far.
  ReadBack(std::string("P") + S(3) + "p" + S(0) + S(0) + "p" + S(10) + S(0) + "p" + S(10) + S(10), f);
  EXPECT_EQ(f.canvas.Drawn(), std::vector<std::string>{"fill 3 (0,100)(10,100)(10,90)"});
}

TEST(PlotEngineFileDeath, BadFilesStopWithTheToolkitError) {
  struct Case {
    std::string bytes;
    const char *message;
  } cases[] = {
      {std::string("m") + S(1) + std::string(1, '\1'), "plot command read: premature EOF"},
      {"tabc", "plot command read: premature EOF"},
      {"t" + std::string(1024, 'x') + std::string(1, '\0'), "plot command read: string too long"},
  };
  for (const Case &c : cases) {
    // These inputs are a move missing half an operand, a label without its NUL, and a 1024-byte
    // label. Each makes the fixture's Fatal end the child process with status 1 and the given
    // message.
    EXPECT_EXIT(
        {
          Fixture f;
          ReadBack(c.bytes, f);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

TEST(PlotEngineFile, ReadingUntilAFaultKeepsAndDrawsWhatCameBefore) {
  const std::string box = std::string("P") + S(3) + "p" + S(0) + S(0) + "p" + S(10) + S(0) + "p" +
                          S(10) + S(10) + "E";
  const struct {
    std::string tail;
    const char *fault;  // null: read whole
  } cases[] = {
      {"", nullptr},
      {std::string("m") + S(1), "plot command read: premature EOF"},
      {"t" + std::string(1024, 'x') + std::string(1, '\0'), "plot command read: string too long"},
      {std::string("x") + S(5) + S(5), "byte 0x78 is no plot command"},
  };
  for (const auto &c : cases) {
    Fixture f;
    const std::string bytes = box + c.tail;
    FILE *fp = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
    ASSERT_NE(fp, nullptr);
    // The fault comes back as a message instead of ending the process. Null means the whole file
    // was read.
    const char *fault = f.engine.ReadFileUntilFault(fp);
    std::fclose(fp);
    if (c.fault == nullptr)
      EXPECT_EQ(fault, nullptr);
    else
      EXPECT_STREQ(fault, c.fault);
    // The complete box, P, three vertices and E, is kept and drawn whatever fault follows it.
    EXPECT_EQ(f.engine.Size(), 5) << c.tail.size();
    EXPECT_EQ(f.canvas.Drawn(), std::vector<std::string>{"fill 3 (0,100)(10,100)(10,90)"});
  }
}

TEST(PlotEngineFile, UnknownModesStopTheDumpAsAFailure) {
  Fixture f;
  ReadBack(std::string("m") + S(1) + S(1) + "fwavy" + std::string(1, '\0') + "m" + S(2) + S(2), f);
  int status = 0;
  testing::internal::CaptureStderr();
  // The unknown line mode "wavy" is stored as 0. The extended dump stops there with -1, having
  // written only the first move.
  std::string out = Dumped(f.engine, 1, &status);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PlotWidget: DumpPlotFile: unknown line mode (0)\n");
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out, std::string("m") + S(1) + S(1));

  Fixture g;
  ReadBack("Gwavy" + std::string(1, '\0'), g);
  testing::internal::CaptureStderr();
  Dumped(g.engine, 1, &status);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PlotWidget: DumpPlotFile: unknown fill mode (0)\n");
  EXPECT_EQ(status, -1);
  // The standard set writes no G records, so the same store dumps as empty and succeeds.
  EXPECT_EQ(Dumped(g.engine, 0, &status), "");  // the standard set leaves G out
  EXPECT_EQ(status, 0);
}

TEST(PlotEngineFile, WriteFailureIsReported) {
  // Writes to /dev/full fail with ENOSPC. The message checked below carries that error's text.
  FILE *full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  Fixture f;
  f.Send(Cmd('l', 1, 2, 3, 4));
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.engine.Dump(full, 1), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Write Error: No space left on device"), std::string::npos) << err;
  std::fclose(full);
}

}  // namespace
