// tsyview in link mode under Xvfb, driven by a test peer in this process that
// plays the plot program: it listens on the socket, starts the viewer with
// -linkname, sends records and reads the close echo and pointer replies.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "PlotI.h"
#include "viewer_fixture.h"

namespace {

class LinkPeer {
 public:
  ~LinkPeer() {
    Close();
    if (listen_ >= 0) close(listen_);
  }
  // Listens on path; false on failure.
  bool Listen(const std::string &path) {
    path_ = path;
    listen_ = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    return listen_ >= 0 && bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
           listen(listen_, 1) == 0;
  }
  bool Accept(int ms) {
    struct pollfd p = {listen_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    fd_ = accept(listen_, nullptr, nullptr);
    return fd_ >= 0;
  }
  void Raw(const std::string &bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  void Send(const PlotCmd &cmd) { Raw(std::string(reinterpret_cast<const char *>(&cmd), sizeof cmd)); }
  // A record with its string chunk, as the client sends them.
  void Send(PlotCmd cmd, const std::string &text) {
    if (cmd.command == 'C') cmd.args.color.length = static_cast<int>(text.size());
    if (cmd.command == 't') cmd.args.label.length = static_cast<int>(text.size());
    Send(cmd);
    Raw(std::string(1, static_cast<char>(text.size())) + text);
  }
  // Reads one whole record within ms; false on time-out or end of file.
  bool Read(PlotCmd *out, int ms) {
    char *p = reinterpret_cast<char *>(out);
    size_t got = 0;
    while (got < sizeof *out) {
      struct pollfd pf = {fd_, POLLIN, 0};
      if (poll(&pf, 1, ms) != 1) return false;
      ssize_t n = read(fd_, p + got, sizeof *out - got);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }
  // True when the viewer has closed its end (end of file within ms).
  bool AtEnd(int ms) {
    struct pollfd pf = {fd_, POLLIN, 0};
    char c;
    return poll(&pf, 1, ms) == 1 && read(fd_, &c, 1) == 0;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int listen_ = -1, fd_ = -1;
};

PlotCmd Rec(int command) {
  PlotCmd c{};
  c.command = static_cast<signed char>(command);
  return c;
}
PlotCmd Pt(char command, int x, int y) {
  PlotCmd c = Rec(command);
  c.args.move.x0 = static_cast<int16_t>(x);
  c.args.move.y0 = static_cast<int16_t>(y);
  return c;
}
PlotCmd Space() {
  PlotCmd c = Rec('s');
  c.args.space.x1 = kPlotW;
  c.args.space.y1 = kPlotH;
  return c;
}
PlotCmd Color() {
  PlotCmd c = Rec('C');
  c.args.color.pixel = PLOT_PIXEL_UNSET;
  return c;
}
PlotCmd Stamp(int command, int stamp) {
  PlotCmd c = Rec(command);
  c.args.timestamp.timestamp = stamp;
  return c;
}

class ViewerLink : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    ASSERT_TRUE(peer_.Listen(dir_ + "/link"));
    ASSERT_TRUE(Open({"-linkname", dir_ + "/link"}));
    ASSERT_TRUE(peer_.Accept(10000));
    peer_.Send(Space());
  }
  // A red box of 2000 pixels, sent as the client sends polygons.
  void RedBox() {
    peer_.Send(Color(), "red");
    PlotCmd poly = Rec('P');
    poly.args.poly.count = 4;
    peer_.Send(poly);
    peer_.Send(Pt('p', 10, 10));
    peer_.Send(Pt('p', 60, 10));
    peer_.Send(Pt('p', 60, 50));
    peer_.Send(Pt('p', 10, 50));
    peer_.Send(Rec(PLOT_POLY_END));
  }
  LinkPeer peer_;
};

TEST_F(ViewerLink, LivePlotDrawsAndTheCloseIsEchoed) {
  RedBox();
  peer_.Send(Color(), "blue");
  peer_.Send(Pt('m', 100, 100));
  peer_.Send(Pt('n', 200, 100));  // the last batch: drawn once the link is idle
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, 2000), 2000);
  EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 101), 101);

  PlotCmd close = Rec(PLOT_CLOSE);
  std::memcpy(reinterpret_cast<char *>(&close) + 4, "twelve bytes", 12);
  peer_.Send(close);
  PlotCmd echo;
  ASSERT_TRUE(peer_.Read(&echo, 5000));
  EXPECT_EQ(std::memcmp(&echo, &close, sizeof echo), 0);
  EXPECT_TRUE(peer_.AtEnd(5000));  // exactly one record, then the viewer closes
  EXPECT_TRUE(viewer_.Running());
  EXPECT_EQ(Capture(plot_.id).Count(255, 0, 0), 2000);
}

TEST_F(ViewerLink, PointerReadGivesPlotCoordinatesOrMinusOne) {
  RedBox();
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, 2000), 2000);
  struct Case {
    int x, y;  // absolute screen position
    int px, py;
  } cases[] = {{plot_.x + 100, plot_.y + 50, 100, 250},
               {plot_.x + 5, plot_.y - 20, -1, -1}};  // over the title, outside the plot
  int stamp = 1000;
  for (const Case &c : cases) {
    Xdo("mousemove --sync " + std::to_string(c.x) + " " + std::to_string(c.y));
    peer_.Send(Stamp(PLOT_POINTER_READ, ++stamp));
    PlotCmd reply;
    ASSERT_TRUE(peer_.Read(&reply, 5000));
    EXPECT_EQ(reply.command, PLOT_POINTER_READ);
    EXPECT_EQ(reply.args.pointer.x, c.px);
    EXPECT_EQ(reply.args.pointer.y, c.py);
    EXPECT_EQ(reply.args.pointer.buttons, 0);
    EXPECT_EQ(reply.args.pointer.timestamp, stamp);
  }
}

TEST_F(ViewerLink, PointerWaitIsAnsweredByTheNextClickOnly) {
  peer_.Send(Stamp(PLOT_POINTER_WAIT, 77));
  PlotCmd reply;
  EXPECT_FALSE(peer_.Read(&reply, 300));  // nothing before the click
  Click(plot_.x + 20, plot_.y + 30);
  ASSERT_TRUE(peer_.Read(&reply, 5000));
  EXPECT_EQ(reply.command, PLOT_POINTER_WAIT);
  EXPECT_EQ(reply.args.pointer.x, 20);
  EXPECT_EQ(reply.args.pointer.y, kPlotH - 30);
  EXPECT_EQ(reply.args.pointer.buttons, 1);
  EXPECT_EQ(reply.args.pointer.timestamp, 77);
  Click(plot_.x + 40, plot_.y + 30);
  EXPECT_FALSE(peer_.Read(&reply, 300));  // disarmed
}

TEST_F(ViewerLink, SplitRecordsAndAVanishedProgramLeaveThePlot) {
  // A colour record and its chunk arrive in pieces; so does a polygon vertex.
  PlotCmd red = Color();
  red.args.color.length = 3;
  std::string bytes(reinterpret_cast<const char *>(&red), sizeof red);
  bytes += std::string(1, '\3') + "red";
  peer_.Raw(bytes.substr(0, 7));
  usleep(100000);
  peer_.Raw(bytes.substr(7, 12));
  usleep(100000);
  peer_.Raw(bytes.substr(19));
  PlotCmd poly = Rec('P');
  poly.args.poly.count = 4;
  peer_.Send(poly);
  peer_.Send(Pt('p', 10, 10));
  PlotCmd v = Pt('p', 60, 10);
  std::string vb(reinterpret_cast<const char *>(&v), sizeof v);
  peer_.Raw(vb.substr(0, 5));
  usleep(100000);
  peer_.Raw(vb.substr(5));
  peer_.Send(Pt('p', 60, 50));
  peer_.Send(Pt('p', 10, 50));
  peer_.Send(Rec(PLOT_POLY_END));
  peer_.Send(Color(), "blue");
  peer_.Send(Pt('m', 100, 100));
  peer_.Send(Pt('n', 200, 100));
  peer_.Send(Pt('n', 200, 150));
  peer_.Close();  // no close record: the program died

  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, 2000), 2000);
  EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 151), 151);
  EXPECT_TRUE(viewer_.Running());
  Keys(plot_.id, "c");  // still responsive
  EXPECT_EQ(WaitCount(plot_.id, 255, 255, 255, kPlotW * kPlotH), kPlotW * kPlotH);
}

TEST_F(ViewerLink, RepliesToAGoneProgramDoNotKillTheViewer) {
  peer_.Send(Stamp(PLOT_POINTER_READ, 5));
  peer_.Send(Rec(PLOT_CLOSE));
  peer_.Close();
  usleep(200000);
  EXPECT_TRUE(viewer_.Running());
  Keys(plot_.id, "c");  // the window stays usable
  EXPECT_EQ(WaitCount(plot_.id, 255, 255, 255, kPlotW * kPlotH), kPlotW * kPlotH);
  EXPECT_TRUE(viewer_.Running());
}

TEST_F(ViewerLink, CloseExitEchoesAndEnds) {
  PlotCmd title = Rec(PLOT_TITLE);
  peer_.Send(title, std::string(200, 'T'));
  peer_.Send(Rec(PLOT_CLOSE_EXIT));
  PlotCmd echo;
  ASSERT_TRUE(peer_.Read(&echo, 5000));
  EXPECT_EQ(echo.command, PLOT_CLOSE);
  EXPECT_EQ(viewer_.Wait(10), 0);
}

// The title label between the menu bar and the plot, edge to edge.
WinBox TitleLabel(Display *dpy, Window top, const WinBox &plot) {
  std::vector<WinBox> shellKids = Children(dpy, top);
  if (shellKids.empty()) return WinBox{};
  for (const WinBox &b : Children(dpy, shellKids[0].id))
    if (b.y + b.h == plot.y && b.w == plot.w) return b;
  return WinBox{};
}

TEST_F(ViewerLink, TitleChunksSetTheTitleLabel) {
  WinBox title = TitleLabel(dpy(), top_, plot_);
  ASSERT_NE(title.id, 0u);
  EXPECT_GT(Capture(title.id).Count(0, 0, 0), 0);  // "Unnamed Plot"
  RedBox();
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, 2000), 2000);

  // The label's text is what the save dialog proposes: saving under the
  // proposal writes the file that the title names.
  std::string named = dir_ + "/linktitle";
  peer_.Send(Rec(PLOT_TITLE), named + ".v2 " + std::string(200, 'x'));  // length byte over 127
  PlotCmd reply;
  peer_.Send(Stamp(PLOT_POINTER_READ, 1));  // the title has been handled once this is answered
  ASSERT_TRUE(peer_.Read(&reply, 5000));
  std::vector<Window> known = Tops();
  Keys(plot_.id, "s");
  WinBox dialog = WaitNewTop(dpy(), known, 5);
  ASSERT_NE(dialog.id, 0u);
  ASSERT_NO_FATAL_FAILURE(FocusTextField(dialog));
  Xdo("key Return");
  EXPECT_TRUE(WaitUnmapped(dpy(), dialog.id, 5));
  EXPECT_TRUE(WaitFor([&] { return Exists(named + ".plot"); }, 5));
  EXPECT_EQ(ReadFile(named + ".plot").substr(0, 1), "s");

  peer_.Send(Rec(PLOT_TITLE), "");
  EXPECT_EQ(WaitCount(title.id, 0, 0, 0, 0), 0);  // emptied
}

TEST_F(ViewerLink, NextAndPreviousOnlyRingTheBell) {
  RedBox();
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, 2000), 2000);
  Keys(plot_.id, "n p");
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, 2000), 2000);
  EXPECT_TRUE(viewer_.Running());
}

}  // namespace
