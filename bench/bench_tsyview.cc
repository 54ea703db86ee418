// Benchmark of the viewer's drawing: loads plot files of 1,000,000 line
// records into a Plot widget and reports the time to the first complete
// picture and to a redraw after an expose, at two window sizes. Uses $DISPLAY,
// or starts its own Xvfb when none is set.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include "Plot.h"
#include "PlotEngine.h"

namespace {

// Every plot holds this many records, and each rate printed below divides it by the measured
// seconds.
constexpr int kRecords = 1000000;

// Only differences of these values are used, so they give wall-clock seconds between two points.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Keeps the low 16 bits, low byte first: 1023 becomes the bytes 0xff, 0x03.
std::string Le16(int v) {
  return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}

// A plot of kRecords short line ('l') or cont ('n') records spread over the
// space: short, so that the time is the records' and not the server's
// rasterising of long lines.
std::string MakePlot(char kind) {
  // The leading 's' record carries 0, 0, 1023, 780, the same extent the engine is built with
  // further down.
  std::string s = std::string("s") + Le16(0) + Le16(0) + Le16(1023) + Le16(780);
  // An 'l' record takes 9 bytes (kind plus four 16-bit values), so this is enough for either kind,
  // since 'n' records use 5.
  s.reserve(s.size() + kRecords * 9);
  for (int i = 0; i < kRecords; i++) {
    // x walks in steps of 37 modulo 1020 and y stays below 778, so the endpoints x+3 and y+2
    // remain inside 1023 by 780. For example, i=1021 gives x=37, y=8.
    int x = (i * 37) % 1020, y = (i / 1020 * 7 + (i % 3)) % 778;
    s += kind;
    if (kind == 'l')
      s += Le16(x) + Le16(y) + Le16(x + 3) + Le16(y + 2);
    else
      s += Le16(x % 8 + (i / 8) % 1016) + Le16(y);
  }
  return s;
}

// Xvfb picks a free display number and writes it, ended by a newline, to the descriptor named
// after -displayfd. Returns -1 when no number arrives.
pid_t StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2048x1536x24", "-nolisten",
           "tcp", static_cast<char *>(nullptr));
    _exit(127);
  }
  // With the write end closed here, the read below sees end of file if Xvfb exits before writing.
  close(fds[1]);
  std::string number;
  // Each byte gets up to 15 seconds to arrive.
  struct pollfd p = {fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (number.empty()) return -1;
  // Set before XtVaOpenApplication so the toolkit connects to this server.
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

// The first sync lets the server answer pending requests. The loop then dispatches every queued
// event, such as exposes and resizes, and the last sync waits for the drawing they caused.
void Drain(XtAppContext app, Display *dpy) {
  XSync(dpy, False);
  while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
  XSync(dpy, False);
}

// A canvas that draws nothing: the engine's own share of a redraw.
class NullCanvas : public PlotCanvas {
 public:
  // Counts requests without sending any, leaving only the engine's own work.
  void ClearWindow() override {}
  void SetColor(unsigned long) override {}
  void DrawLine(int, int, int, int) override { calls++; }
  void DrawPoint(int, int) override { calls++; }
  void DrawLines(const PlotPoint *, int) override { calls++; }
  void DrawPoints(const PlotPoint *, int) override { calls++; }
  void FillPolygon(const PlotPoint *, int) override { calls++; }
  void DrawArc(int, int, int, int, int, int) override { calls++; }
  void DrawString(int, int, const char *, int, bool) override { calls++; }
  // Each character counts as one unit of width.
  int TextWidth(const char *, int n) override { return n; }
  bool AllocColor(const char *, unsigned long *) override { return false; }
  void Flush() override {}
  void Warning(const char *) override {}
  [[noreturn]] void Fatal(const char *msg) override {
    std::fprintf(stderr, "%s\n", msg);
    std::exit(1);
  }
  // Totals every drawing call over both ReadFile and Replay.
  long calls = 0;
};

}  // namespace

int main(int argc, char **argv) {
  pid_t xvfb = -1;
  // Xvfb is started only when no DISPLAY is set.
  if (std::getenv("DISPLAY") == nullptr && (xvfb = StartXvfb()) < 0) {
    std::fprintf(stderr, "bench_tsyview: no DISPLAY and Xvfb did not start\n");
    return 1;
  }
  XtAppContext app;
  Widget top = XtVaOpenApplication(&app, "Tsyview", nullptr, 0, &argc, argv, nullptr,
                                   applicationShellWidgetClass, nullptr);
  Display *dpy = XtDisplay(top);

  for (char kind : {'l', 'n'}) {
    std::string path = "/tmp/bench_tsyview.plot";
    FILE *out = std::fopen(path.c_str(), "wb");
    std::string bytes = MakePlot(kind);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    Widget plot = XtVaCreateManagedWidget("plot", plotWidgetClass, top, "plotWidth", 512,
                                          "plotHeight", 390, nullptr);
    XtResizeWidget(top, 512, 390, 0);
    XtRealizeWidget(top);
    Drain(app, dpy);

    double t0 = Now();
    FILE *fp = std::fopen(path.c_str(), "rb");
    ReadPlot(fp, reinterpret_cast<PlotWidget>(plot));
    std::fclose(fp);
    // The timing includes the server finishing the drawing requests ReadPlot sent.
    XSync(dpy, False);
    double first = Now() - t0;
    std::printf("%d '%c' records: first complete picture %.3f s (%.0f records/s)\n", kRecords,
                kind, first, kRecords / first);

    for (int size : {1, 4}) {
      // The resize is drained before t1, so its own expose does not fall into the timed redraw.
      XtResizeWidget(top, 512 * size, 390 * size, 0);
      Drain(app, dpy);
      double t1 = Now();
      // Zero width and height clear to the window's edges, and True makes the server send an
      // Expose that Drain dispatches to the widget.
      XClearArea(dpy, XtWindow(plot), 0, 0, 0, 0, True);
      Drain(app, dpy);
      double redraw = Now() - t1;
      std::printf("  redraw after an expose at %dx%d: %.3f s (%.0f records/s)\n", 512 * size,
                  390 * size, redraw, kRecords / redraw);
    }
    // Each kind gets a fresh widget and window.
    XtDestroyWidget(plot);
    XtUnrealizeWidget(top);
    Drain(app, dpy);

    NullCanvas null;
    PlotEngine engine(&null, true, 1023, 780);
    fp = std::fopen(path.c_str(), "rb");
    double t2 = Now();
    engine.ReadFile(fp);
    double read = Now() - t2;
    std::fclose(fp);
    double t3 = Now();
    engine.Replay();
    double replay = Now() - t3;
    // Halved because the calls cover two passes, reading and replay.
    std::printf("  engine alone: read %.3f s, replay %.3f s, %ld drawing requests per pass\n",
                read, replay, null.calls / 2);
    unlink(path.c_str());
  }
  XtDestroyApplicationContext(app);
  // xvfb is positive only when this program started the server; it is stopped and reaped.
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return 0;
}
