// tsyview in file mode under Xvfb: showing files and standard input, the ways
// to quit, start-up errors, keys, menus, dialogs, saving and printing.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "full_disk.h"
#include "unix_socket.h"
#include "viewer_fixture.h"

namespace {

constexpr long kRedBox = 50 * 40;  // FilledBox(10, 10, 60, 50)

// How the viewer names itself in messages, and its last words when no file
// given can be shown.
const std::string kProg = TSYVIEW_BIN;
const std::string kNothingShown = kProg + ": no plot file can be shown\n";

// The viewer's open copy of standard input, found among its descriptors.
std::string OpenTempCopy(pid_t pid) {
  std::string fddir = "/proc/" + std::to_string(pid) + "/fd";
  std::string found;
  WaitFor(
      [&] {
        DIR *d = opendir(fddir.c_str());
        if (d == nullptr) return false;
        while (dirent *e = readdir(d)) {
          char target[PATH_MAX] = {};
          std::string link = fddir + "/" + e->d_name;
          if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
              std::strncmp(target, "/tmp/xpane", 10) == 0)
            found = target;
        }
        closedir(d);
        return !found.empty();
      },
      5);
  return found;
}

// The main window's form and its children: menu bar first (y 0), the bottom
// row of buttons last.
std::vector<WinBox> FormChildren(Display *dpy, Window top) {
  std::vector<WinBox> shellKids = Children(dpy, top);
  if (shellKids.empty()) return {};
  std::vector<WinBox> kids = Children(dpy, shellKids[0].id);
  return kids;
}

WinBox MenuBar(Display *dpy, Window top) {
  for (const WinBox &b : FormChildren(dpy, top))
    if (Box(dpy, b.id).y == Box(dpy, top).y && b.h < 60) return b;
  return WinBox{};
}

// Cascade i of the menu bar from the left (File 0, Overlay 1, Help 2).
WinBox Cascade(Display *dpy, Window top, int i) {
  std::vector<WinBox> c = Children(dpy, MenuBar(dpy, top).id);
  std::sort(c.begin(), c.end(), [](const WinBox &a, const WinBox &b) { return a.x < b.x; });
  return i < static_cast<int>(c.size()) ? c[i] : WinBox{};
}

// Bottom-row buttons from the left: Clear, Next, Prev, Close.
std::vector<WinBox> BottomButtons(Display *dpy, Window top) {
  std::vector<WinBox> kids = FormChildren(dpy, top), row;
  int bottom = 0;
  for (const WinBox &b : kids) bottom = std::max(bottom, b.y + b.h);
  for (const WinBox &b : kids)
    if (b.y + b.h > bottom - 15 && b.h > 10) row.push_back(b);
  std::sort(row.begin(), row.end(), [](const WinBox &a, const WinBox &b) { return a.x < b.x; });
  return row;
}

// Items of a pulldown menu shell, top to bottom.
std::vector<WinBox> MenuItems(Display *dpy, const WinBox &shell) {
  std::vector<WinBox> items;
  for (const WinBox &pane : Children(dpy, shell.id))
    if (pane.viewable)
      for (const WinBox &item : Children(dpy, pane.id)) items.push_back(item);
  std::sort(items.begin(), items.end(), [](const WinBox &a, const WinBox &b) { return a.y < b.y; });
  return items;
}

class ViewerFile : public ViewerTest {
 protected:
  // Opens menu cascade i into *pull, whose items (*items) must reach item j.
  void OpenMenu(int i, int j, WinBox *pull, std::vector<WinBox> *items) {
    std::vector<Window> known = Tops();
    WinBox cascade = Cascade(dpy(), top_, i);
    Click(cascade.cx(), cascade.cy());
    *pull = WaitNewTop(dpy(), known, 5);
    ASSERT_NE(pull->id, 0u) << "menu did not open";
    *items = MenuItems(dpy(), *pull);
    ASSERT_GT(static_cast<int>(items->size()), j);
  }

  // Opens menu cascade i and clicks its item j.
  void MenuItem(int i, int j) {
    WinBox pull;
    std::vector<WinBox> items;
    ASSERT_NO_FATAL_FAILURE(OpenMenu(i, j, &pull, &items));
    Click(items[j].cx(), items[j].cy());
    WaitUnmapped(dpy(), pull.id, 5);
  }

  // Opens menu cascade i, its cascade item j, and clicks item k of that submenu.
  void SubMenuItem(int i, int j, int k) {
    WinBox pull;
    std::vector<WinBox> items;
    ASSERT_NO_FATAL_FAILURE(OpenMenu(i, j, &pull, &items));
    std::vector<Window> known = Tops();
    Click(items[j].cx(), items[j].cy());
    WinBox sub = WaitNewTop(dpy(), known, 5);
    ASSERT_NE(sub.id, 0u) << "submenu did not open";
    items = MenuItems(dpy(), sub);
    ASSERT_GT(static_cast<int>(items.size()), k);
    Click(items[k].cx(), items[k].cy());
    WaitUnmapped(dpy(), pull.id, 5);
  }

  // Name of the top-level window that the action opens ("" when none opens).
  template <class F>
  std::string OpensWindow(F action) {
    std::vector<Window> known = Tops();
    action();
    WinBox w = WaitNewTop(dpy(), known, 5);
    char *name = nullptr;
    if (w.id == 0 || !XFetchName(dpy(), w.id, &name) || name == nullptr) return "";
    std::string out = name;
    XFree(name);
    return out;
  }

  void Key(const std::string &keys) { Keys(plot_.id, keys); }

  // The message line: the form's child right under the plot.
  WinBox MessageLine() {
    for (const WinBox &w : FormChildren(dpy(), top_))
      if (w.y == plot_.y + plot_.h) return w;
    return WinBox{};
  }

  long Red() { return Capture(plot_.id).Count(255, 0, 0); }

  // Opens a dialog with a key ("?" and "P" are typed with the shift key) and
  // waits for its window.
  WinBox Dialog(const std::string &key) {
    std::vector<Window> known = Tops();
    if (key == "?")
      ShiftedKey(plot_.id, "slash");
    else if (key == "P")
      ShiftedKey(plot_.id, "p");
    else
      Key(key);
    return WaitNewTop(dpy(), known, 5);
  }

  // The help dialog opens on its key and closes on its button: the window
  // answers, after the keys typed before.
  void Answers() {
    WinBox help = Dialog("?");
    ASSERT_NE(help.id, 0u) << "the window took no key";
    WinBox close;
    for (const WinBox &form : Children(dpy(), help.id))
      for (const WinBox &b : Children(dpy(), form.id))
        if (b.y > close.y && b.h > 10) close = b;
    Click(close.cx(), close.cy());
    ASSERT_TRUE(WaitUnmapped(dpy(), help.id, 5));
  }

  // Replaces the text of the dialog's text field and presses Return.
  void EnterText(const WinBox &dialog, const std::string &text) {
    ASSERT_NO_FATAL_FAILURE(FocusTextField(dialog));
    Xdo("key End key --repeat 120 --delay 0 BackSpace");
    Xdo("type --delay 2 '" + text + "'");
    Xdo("key Return");
  }
};

TEST_F(ViewerFile, ShowsThePlotWithExactPixelCounts) {
  std::string bytes = BoxPlot("red", 10, 10, 60, 50) + Colour("blue") + "m" + Le16(100) +
                      Le16(100) + "n" + Le16(200) + Le16(100);  // last batch drawn at the end
  ASSERT_TRUE(Open({PlotFile("box.plot", bytes)}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  Image img = Capture(plot_.id);
  EXPECT_EQ(img.Count(0, 0, 255), 101);
  EXPECT_EQ(img.Count(255, 255, 255), kPlotW * kPlotH - kRedBox - 101);

  // A resize redraws at the new scale, from the initial colour.
  XResizeWindow(dpy(), top_, 2 * kPlotW, Box(dpy(), top_).h + kPlotH);
  XSync(dpy(), False);
  WaitFor([&] { return Box(dpy(), plot_.id).w == 2 * kPlotW; }, 5);
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, 4 * kRedBox), 4 * kRedBox);
}

TEST_F(ViewerFile, NoBatchDrawsPolygonVerticesAsPoints) {
  ASSERT_TRUE(Open({"-nobatch", PlotFile("box.plot", BoxPlot("red", 10, 10, 60, 50))}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, 4), 4);
  EXPECT_TRUE(WaitFor([&] { return viewer_.Err().find("PlotCommand: polygons supported in batch "
                                                      "mode only!") != std::string::npos; }, 5));
}

TEST_F(ViewerFile, StandardInputCopyIsRemovedOnEveryWayOut) {
  std::string file = PlotFile("box.plot", BoxPlot("red", 10, 10, 60, 50));
  const char *ways[] = {"key q", "menu Quit", "Close button", "window manager delete",
                        "interrupt", "termination", "hang-up", "user signal", "alarm"};
  for (const char *way : ways) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(Open({}, file));
    std::string copy = OpenTempCopy(viewer_.pid());
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
    std::string w = way;
    const int sig = w == "interrupt"     ? SIGINT
                    : w == "termination" ? SIGTERM
                    : w == "hang-up"     ? SIGHUP
                    : w == "user signal" ? SIGUSR1
                    : w == "alarm"       ? SIGALRM
                                         : 0;
    if (sig != 0) {
      // The viewer still ends by the signal, after removing its copy.
      kill(viewer_.pid(), sig);
      EXPECT_EQ(viewer_.Wait(10), -1);
      EXPECT_FALSE(viewer_.Running());
      EXPECT_FALSE(Exists(copy));
      continue;
    }
    if (w == "key q") {
      Key("q");
    } else if (w == "menu Quit") {
      MenuItem(0, 2);
    } else if (w == "Close button") {
      std::vector<WinBox> row = BottomButtons(dpy(), top_);
      ASSERT_EQ(row.size(), 4u);
      Click(row[3].cx(), row[3].cy());
    } else {
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = top_;
      ev.xclient.message_type = XInternAtom(dpy(), "WM_PROTOCOLS", False);
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy(), "WM_DELETE_WINDOW", False));
      ev.xclient.data.l[1] = CurrentTime;
      XSendEvent(dpy(), top_, False, NoEventMask, &ev);
      XSync(dpy(), False);
    }
    EXPECT_EQ(viewer_.Wait(10), 0);
    EXPECT_FALSE(Exists(copy));
  }

  // Interrupted while still copying its input (the test holds the pipe open).
  std::string fifo = dir_ + "/input";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Child run;
  ASSERT_TRUE(run.Start({TSYVIEW_BIN}, dir_, fifo));
  int in = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(in, 0);
  std::string copy = OpenTempCopy(run.pid());
  ASSERT_FALSE(copy.empty());
  kill(run.pid(), SIGINT);
  EXPECT_EQ(run.Wait(10), -1);
  EXPECT_FALSE(run.Running());
  close(in);
  EXPECT_FALSE(Exists(copy)) << copy;
}

TEST_F(ViewerFile, StartUpMessagesAndExits) {
  std::string good = PlotFile("box.plot", BoxPlot("red", 10, 10, 60, 50));
  std::string bad = PlotFile("bad.plot", "m" + Le16(1));  // ends inside a command
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      {{"-linkname"}, "/dev/null", 1, "-linkname requires a socket path\n"},
      {{"-linkname", "/" + std::string(200, 'x')}, "/dev/null", 1,
       "tsyview: connect failed: File name too long\nError code: -1\n"},
      {{"-linkname", dir_ + "/none"}, "/dev/null", 1,
       "tsyview: connect failed: No such file or directory\nError code: -1\n"},
      // A file that ends inside its first command holds nothing to show.
      {{bad}, "/dev/null", 1,
       ": " + bad + " is not a plot file: plot command read: premature EOF\n" + kNothingShown},
      {{}, bad, 1,
       ": standard input is not a plot file: plot command read: premature EOF\n" + kNothingShown},
      {{dir_ + "/gone.plot", bad}, "/dev/null", 1,
       ": unable to open plot " + dir_ + "/gone.plot: No such file or directory\n" + kProg +
           ": " + bad + " is not a plot file: plot command read: premature EOF\n" + kNothingShown},
      {{}, "/dev/ptmx", 1, "no input plot specified\n"},  // standard input is a terminal
      // A plot window no larger than coordinates reach, and not empty.
      {{"-plotwidth", "0", good}, "/dev/null", 1,
       kProg + ": Argument -plotwidth has value (0) out of allowed range: 1 to 32767\n"},
      {{"-plotheight", "-5", good}, "/dev/null", 1,
       kProg + ": Argument -plotheight has value (-5) out of allowed range: 1 to 32767\n"},
      {{"-plotwidth", "2147483647", good}, "/dev/null", 1,
       kProg + ": Argument -plotwidth has value (2147483647) out of allowed range: 1 to 32767\n"},
      {{"-plotheight", "32768", good}, "/dev/null", 1,
       kProg + ": Argument -plotheight has value (32768) out of allowed range: 1 to 32767\n"},
      {{"-plotheight", "1", "-plotwidth", "99999999999999999999", good}, "/dev/null", 1,
       kProg + ": Argument -plotwidth has value (99999999999999999999) out of allowed range: 1 "
               "to 32767\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> argv = {TSYVIEW_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Child run;
    ASSERT_TRUE(run.Start(argv, dir_, c.input));
    EXPECT_EQ(run.Wait(10), c.status);
    std::string err = run.Err();
    EXPECT_EQ(err.substr(err.size() > c.err.size() ? err.size() - c.err.size() : 0), c.err);
  }
  // The sizes at the ends of the range are taken; a value that is no number
  // is left to the toolkit, which warns that it cannot convert it and keeps
  // the default size.
  const std::vector<std::string> taken[] = {{"-plotwidth", "32767", "-plotheight", "1"},
                                            {"-plotwidth", "0x"}};
  for (const std::vector<std::string> &sizes : taken) {
    SCOPED_TRACE(sizes[1]);
    const std::string title = "taken-" + sizes[1];
    std::vector<std::string> argv = {TSYVIEW_BIN, "-title", title};
    argv.insert(argv.end(), sizes.begin(), sizes.end());
    argv.push_back(good);
    Child run;
    ASSERT_TRUE(run.Start(argv, dir_));
    EXPECT_NE(WaitTopWindow(dpy(), title, 15), 0u) << run.Err();
    EXPECT_TRUE(run.Running());
    EXPECT_EQ(run.Err().find("out of allowed range"), std::string::npos) << run.Err();
  }
  // Unknown options are skipped with a message; a dash after the first file
  // name is one more file name.
  ASSERT_TRUE(Open({"-bogus", good, "-notanoption"}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  EXPECT_TRUE(WaitFor([&] { return viewer_.Err().find("ignoring unknown option: -bogus\n") !=
                                   std::string::npos; }, 5));
  EXPECT_EQ(viewer_.Err().find("-notanoption"), std::string::npos);
}

TEST_F(ViewerFile, BadPlotOnStandardInputLeavesNoTempCopy) {
  // Standard input is a pipe that the test holds open, so the viewer's copy
  // can be found while the viewer still waits for the end of its input.
  std::string fifo = dir_ + "/input";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Child run;
  ASSERT_TRUE(run.Start({TSYVIEW_BIN}, dir_, fifo));
  int in = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(in, 0);
  std::string copy = OpenTempCopy(run.pid());
  EXPECT_FALSE(copy.empty());
  std::string bad = BoxPlot("red", 10, 10, 60, 50) + "x";  // 'x' is no plot command
  EXPECT_EQ(write(in, bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
  close(in);
  EXPECT_EQ(run.Wait(10), 1);
  EXPECT_NE(run.Err().find(": standard input is not a plot file: byte 0x78 is no plot command\n" +
                           kNothingShown),
            std::string::npos)
      << run.Err();
  EXPECT_FALSE(Exists(copy)) << copy;
}

TEST_F(ViewerFile, NextPreviousOverlayAndClear) {
  std::string a = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  std::string b = PlotFile("b.plot", "e" + BoxPlot("blue", 100, 100, 130, 110));
  ASSERT_TRUE(Open({a, b}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);

  Key("n");  // b alone
  EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300), 300);
  EXPECT_EQ(Red(), 0);
  Key("n");  // past the last: bell only
  EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300), 300);
  Key("p");  // back to a
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  Key("p");  // before the first: bell only
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);

  MenuItem(1, 0);  // Overlay > Enable
  Key("n");        // b laid over a; its erase is ignored
  EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300), 300);
  EXPECT_EQ(Red(), kRedBox);

  std::vector<WinBox> row = BottomButtons(dpy(), top_);
  ASSERT_EQ(row.size(), 4u);
  Click(row[0].cx(), row[0].cy());  // Clear
  EXPECT_EQ(WaitCount(plot_.id, 255, 255, 255, kPlotW * kPlotH), kPlotW * kPlotH);

  Key("o");        // overlay off again
  Key("p");        // a shown alone
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  EXPECT_EQ(Capture(plot_.id).Count(0, 0, 255), 0);
  MenuItem(1, 1);  // Overlay > Disable
  Key("n");
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, 0), 0);
}

TEST_F(ViewerFile, UnopenableNextFileIsPassedOverInEitherMode) {
  std::string a = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  std::string b = PlotFile("b.plot", BoxPlot("blue", 100, 100, 130, 110));
  std::string gone = dir_ + "/gone.plot";
  const std::string unopenable = ": unable to open plot " + gone + ": No such file or directory\n";
  ASSERT_TRUE(Open({a, gone, b}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  Key("o n");  // overlay on: the missing file is passed over, b laid over a
  EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300), 300);
  EXPECT_EQ(Red(), kRedBox);
  EXPECT_TRUE(WaitFor([&] { return viewer_.Err().find(unopenable) != std::string::npos; }, 5));
  Key("o p");  // overlay off: passed over again, a shown alone
  EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 0), 0);
  EXPECT_EQ(Red(), kRedBox);
  EXPECT_TRUE(viewer_.Running());
}

TEST_F(ViewerFile, MenuItemsAndButtonsRunTheirCommands) {
  std::string a = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  std::string b = PlotFile("b.plot", BoxPlot("blue", 100, 100, 130, 110));
  ASSERT_TRUE(Open({a, b}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  std::vector<WinBox> row = BottomButtons(dpy(), top_);
  ASSERT_EQ(row.size(), 4u);
  Click(row[1].cx(), row[1].cy());  // Next
  EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300), 300);
  EXPECT_EQ(Red(), 0);
  Click(row[2].cx(), row[2].cy());  // Prev
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);

  EXPECT_EQ(OpensWindow([&] { MenuItem(2, 0); }), "Tsyview Help...");
  EXPECT_EQ(OpensWindow([&] { MenuItem(0, 1); }), "Save Plot...");
  // File > Print's two items are used by the printing test.
}

TEST_F(ViewerFile, HelpShowsAndCloses) {
  ASSERT_TRUE(Open({PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50))}));
  WinBox help = Dialog("?");
  ASSERT_NE(help.id, 0u);
  char *name = nullptr;
  ASSERT_TRUE(XFetchName(dpy(), help.id, &name));
  EXPECT_STREQ(name, "Tsyview Help...");
  XFree(name);
  // Its only button, Close, sits at the bottom right.
  WinBox close;
  for (const WinBox &form : Children(dpy(), help.id))
    for (const WinBox &b : Children(dpy(), form.id))
      if (b.y > close.y && b.h > 10) close = b;
  Click(close.cx(), close.cy());
  EXPECT_TRUE(WaitUnmapped(dpy(), help.id, 5));
}

// The buttons of the save and printer dialogs stand in one row under the
// separator, 10 pixels above the dialog's bottom, the first 20 pixels in
// from the left and each 20 pixels after the one before.
TEST_F(ViewerFile, DialogButtonsStandInARowAtTheBottom) {
  ASSERT_TRUE(Open({PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50))}));
  const std::pair<std::string, size_t> dialogs[] = {{"s", 3}, {"P", 2}};
  for (const auto &[key, count] : dialogs) {
    SCOPED_TRACE(key);
    const WinBox dialog = Dialog(key);
    ASSERT_NE(dialog.id, 0u);
    const std::vector<WinBox> forms = Children(dpy(), dialog.id);
    ASSERT_EQ(forms.size(), 1u);
    std::vector<WinBox> kids = Children(dpy(), forms[0].id);
    ASSERT_GE(kids.size(), count + 3);  // label, text field, separator
    std::sort(kids.begin(), kids.end(), [](const WinBox &a, const WinBox &b) {
      return a.y != b.y ? a.y > b.y : a.x < b.x;
    });
    std::vector<WinBox> row(kids.begin(), kids.begin() + static_cast<long>(count));
    std::sort(row.begin(), row.end(), [](const WinBox &a, const WinBox &b) { return a.x < b.x; });
    const WinBox &separator = kids[count];
    // Places on the screen.
    const WinBox &form = forms[0];
    for (size_t i = 0; i < count; i++) {
      EXPECT_EQ(row[i].y + row[i].h + 10, form.y + form.h) << i;
      EXPECT_GE(row[i].y, separator.y + separator.h + 10) << i;
      EXPECT_EQ(row[i].x, i == 0 ? form.x + 20 : row[i - 1].x + row[i - 1].w + 20) << i;
    }
  }
}

TEST_F(ViewerFile, SaveWritesTheSamePlotAndFailuresKeepTheDialog) {
  std::string bytes = BoxPlot("red", 10, 10, 60, 50) + Colour("blue") + "G" + "opaque" +
                      std::string(1, '\0') + "m" + Le16(100) + Le16(200) + "tsaved" +
                      std::string(1, '\0');
  ASSERT_TRUE(Open({PlotFile("orig.plot", bytes)}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  Image before = Capture(plot_.id);

  WinBox dialog = Dialog("s");
  ASSERT_NE(dialog.id, 0u);
  std::string saved = dir_ + "/copy.plot";
  EnterText(dialog, saved);
  EXPECT_TRUE(WaitUnmapped(dpy(), dialog.id, 5));
  EXPECT_TRUE(WaitFor([&] { return ReadFile(saved) == bytes; }, 5));

  struct Failure {
    std::string path, message;
  } failures[] = {{dir_ + "/no/such/dir.plot", "can't open"},
                  {"/dev/full", "Write Error: No space left on device"}};
  dialog = Dialog("s");
  ASSERT_NE(dialog.id, 0u);
  for (const Failure &f : failures) {
    SCOPED_TRACE(f.path);
    EnterText(dialog, f.path);
    EXPECT_TRUE(WaitFor([&] { return viewer_.Err().find(f.message) != std::string::npos; }, 5));
    EXPECT_TRUE(Box(dpy(), dialog.id).viewable);
  }
  viewer_.Kill();

  ASSERT_TRUE(Open({saved}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  EXPECT_TRUE(WaitFor([&] { return Capture(plot_.id).rgb == before.rgb; }, 5));
}

// A save onto a full disk says so and leaves the old file whole: the plot
// goes to a file beside it, which replaces it only once complete.
TEST_F(ViewerFile, SaveOntoAFullDiskKeepsTheOldFile) {
  full_disk::SmallDisk disk(dir_ + "/disk", 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const std::string old_plot = BoxPlot("blue", 10, 10, 60, 50);
  const std::string saved = dir_ + "/disk/kept.plot";
  WriteFile(saved, old_plot);
  ASSERT_TRUE(disk.fill());
  // A plot of some thousand labels: far more than a block of the disk.
  std::string bytes = BoxPlot("red", 10, 10, 60, 50) + Colour("black");
  const std::string label = Le16(100) + Le16(200) + "tlabel" + std::string(1, '\0');
  for (int i = 0; i < 2000; i++) bytes.append("m").append(label);
  ASSERT_TRUE(Open({PlotFile("big.plot", bytes)}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);

  WinBox dialog = Dialog("s");
  ASSERT_NE(dialog.id, 0u);
  EnterText(dialog, saved);
  EXPECT_TRUE(WaitFor(
      [&] { return viewer_.Err().find("No space left on device") != std::string::npos; }, 5))
      << viewer_.Err();
  EXPECT_TRUE(Box(dpy(), dialog.id).viewable);
  EXPECT_EQ(ReadFile(saved), old_plot);
  EXPECT_EQ(disk.names(), (std::vector<std::string>{"filler", "kept.plot"}));
  viewer_.Kill();
}

// A save onto a FIFO that no process reads says so in the dialog at once
// instead of freezing the window until a reader comes; with a reader the
// plot goes through the FIFO.
TEST_F(ViewerFile, SaveOntoAFifoWithoutAReaderSaysSoAtOnce) {
  const std::string bytes = BoxPlot("red", 10, 10, 60, 50);
  ASSERT_TRUE(Open({PlotFile("orig.plot", bytes)}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  const std::string fifo = dir_ + "/save.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  WinBox dialog = Dialog("s");
  ASSERT_NE(dialog.id, 0u);
  EnterText(dialog, fifo);
  const std::string message = "can't open " + fifo + ": no process is reading the FIFO";
  EXPECT_TRUE(WaitFor([&] { return viewer_.Err().find(message) != std::string::npos; }, 5))
      << viewer_.Err();
  EXPECT_TRUE(Box(dpy(), dialog.id).viewable);

  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EnterText(dialog, fifo);
  std::string got;
  WaitFor(
      [&] {
        char buf[4096];
        for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, n);
        return got.size() >= bytes.size();
      },
      5);
  close(reader);
  EXPECT_EQ(got, bytes);
  EXPECT_TRUE(WaitUnmapped(dpy(), dialog.id, 5));
}

}  // namespace

namespace {

// Print jobs the stand-in lpr has finished, oldest first: (arguments, input).
std::vector<std::pair<std::string, std::string>> PrintJobs(const std::string &dir) {
  std::vector<std::pair<long, std::string>> stems;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = d != nullptr ? readdir(d) : nullptr) {
    std::string name = e->d_name;
    if (name.size() > 9 && name.rfind("lpr.", 0) == 0 && name.substr(name.size() - 5) == ".args") {
      struct stat st;
      std::string path = dir + "/" + name;
      stat(path.c_str(), &st);
      stems.push_back({st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec,
                       path.substr(0, path.size() - 5)});
    }
  }
  if (d != nullptr) closedir(d);
  std::sort(stems.begin(), stems.end());
  std::vector<std::pair<std::string, std::string>> jobs;
  for (const auto &s : stems) jobs.push_back({ReadFile(s.second + ".args"), ReadFile(s.second + ".in")});
  return jobs;
}

// Print jobs from now on go through the stand-in spooler, which keeps them
// in log, and the recording wrapper of the real converter.
void PrintThroughStandIns(const std::string &log) {
  std::string path = std::string(STUB_DIR) + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);
  setenv("TSYVIEW_TEST_LOG", log.c_str(), 1);
  setenv("TSYVIEW_REAL_PLOT2PS", PLOT2PS_BIN, 1);
}

// The PostScript the converter makes of the plot file at path.
std::string Converted(const std::string &path) {
  const std::string dir = TempDir();
  Child run;
  if (!run.Start({PLOT2PS_BIN, path}, dir) || run.Wait(30) != 0) return "plot2ps failed";
  std::string ps = run.Out();
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  return ps;
}

// Children of pid that have ended and not been reaped.
int Zombies(pid_t pid) {
  int n = 0;
  DIR *d = opendir("/proc");
  while (dirent *e = d != nullptr ? readdir(d) : nullptr) {
    std::string stat = ReadFile(std::string("/proc/") + e->d_name + "/stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 && ppid == pid &&
        state == 'Z')
      n++;
  }
  if (d != nullptr) closedir(d);
  return n;
}

TEST_F(ViewerFile, PrintingRunsTheConverterAndSpoolerWithoutAShell) {
  PrintThroughStandIns(dir_);
  const std::string file = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  ASSERT_TRUE(Open({file}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);

  std::string bait = dir_ + "/bait";
  const std::string printers[] = {"", "lp two; touch " + bait, ""};
  const std::string expectArgs[] = {"\n", "-Plp two; touch " + bait + "\n", "\n"};
  for (int job = 0; job < 3; job++) {
    SCOPED_TRACE(job);
    // Job 1 goes through the Print menu's items, the others through the keys.
    if (job > 0) {
      std::vector<Window> known = Tops();
      if (job == 1)
        SubMenuItem(0, 0, 1);  // File > Print > Printer...
      else
        Dialog("P");
      WinBox dialog = WaitNewTop(dpy(), known, 5);
      ASSERT_NE(dialog.id, 0u);
      EnterText(dialog, printers[job]);
      ASSERT_TRUE(WaitUnmapped(dpy(), dialog.id, 5));
    }
    if (job == 1)
      SubMenuItem(0, 0, 0);  // File > Print > the current printer
    else
      Key("h");
    std::vector<std::pair<std::string, std::string>> jobs;
    ASSERT_TRUE(WaitFor([&] { return (jobs = PrintJobs(dir_)).size() == static_cast<size_t>(job + 1); }, 10));
    EXPECT_EQ(jobs[job].first, expectArgs[job]);
    // The page is the one the converter makes of the plot file.
    EXPECT_EQ(jobs[job].second, Converted(file));
  }
  EXPECT_FALSE(Exists(bait));
  // Every print child removed its temporary plot file and was reaped.
  std::string inputs = ReadFile(dir_ + "/plot2ps.stdin");
  EXPECT_EQ(std::count(inputs.begin(), inputs.end(), '\n'), 3);
  size_t start = 0;
  for (size_t nl; (nl = inputs.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string tmp = inputs.substr(start, nl - start);
    EXPECT_EQ(tmp.rfind("/tmp/xpane", 0), 0u) << tmp;
    EXPECT_TRUE(WaitFor([&] { return !Exists(tmp); }, 5)) << tmp;
  }
  EXPECT_TRUE(WaitFor([&] { return Zombies(viewer_.pid()) == 0; }, 5));
}

// A plot given as a named pipe is opened once, by the plot's reader: the
// viewer shows it and the writer ends as it should, not of a broken pipe.
TEST_F(ViewerFile, ANamedPipeIsShownAndItsWriterEndsWell) {
  const std::string plot = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  const std::string fifo = dir_ + "/ff";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer writes and closes the moment a reader has opened the pipe,
  // as a fast writer does.
  const std::string bytes = ReadFile(plot);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    signal(SIGPIPE, SIG_DFL);
    alarm(30);
    const int fd = open(fifo.c_str(), O_WRONLY);
    _exit(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  close(fd) == 0
              ? 0
              : 1);
  }
  const bool opened = Open({fifo});
  int status = -1;
  const bool ended = WaitFor([&] { return waitpid(writer, &status, WNOHANG) == writer; }, 10);
  if (!ended) {
    kill(writer, SIGKILL);
    waitpid(writer, &status, 0);
  }
  ASSERT_TRUE(opened);
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(viewer_.Running());
}

// A socket among the plot files is passed over as a file that cannot be
// opened, first or after the plot shown.
TEST_F(ViewerFile, ASocketIsPassedOverAsAFileThatCannotBeOpened) {
  const std::string a = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  const std::string sock = dir_ + "/sock";
  const int s = BoundUnixSocket(sock);
  ASSERT_GE(s, 0);
  ASSERT_EQ(listen(s, 1), 0);
  const std::string said = kProg + ": unable to open plot " + sock + ": No such device or address\n";
  const std::vector<std::string> orders[] = {{sock, a}, {a, sock}};
  for (const std::vector<std::string> &files : orders) {
    SCOPED_TRACE(files[0]);
    viewer_.Kill();
    ASSERT_TRUE(Open(files));
    EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
    if (files[0] == a) Key("n");
    EXPECT_TRUE(WaitFor([&] { return viewer_.Err().find(said) != std::string::npos; }, 5))
        << viewer_.Err();
    const WinBox line = MessageLine();
    ASSERT_NE(line.id, 0u);
    EXPECT_TRUE(WaitFor([&] { return Capture(line.id).Count(0, 0, 0) > 0; }, 5));
    EXPECT_EQ(Red(), kRedBox);
    EXPECT_TRUE(viewer_.Running());
  }
  close(s);
  // Nothing else to show: the viewer ends, saying why.
  Child run;
  ASSERT_TRUE(run.Start({TSYVIEW_BIN, sock}, dir_));
  EXPECT_EQ(run.Wait(10), 1);
  EXPECT_EQ(run.Err(), said + kNothingShown);
}

// Started with standard descriptors closed, the viewer keeps them from the
// display connection: its window comes up with the plot and the message
// about the file passed over.
TEST_F(ViewerFile, ClosedStandardDescriptorsDoNotTakeTheWindow) {
  const std::string notes = PlotFile("notes.txt", "some notes\nabout plots\n");
  const std::string plot = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  const std::vector<int> cases[] = {{2}, {0, 1, 2}};
  for (const std::vector<int> &closed : cases) {
    SCOPED_TRACE(closed.size());
    viewer_.Kill();
    ASSERT_TRUE(Open({notes, plot}, "/dev/null", closed));
    EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
    const WinBox line = MessageLine();
    ASSERT_NE(line.id, 0u);
    EXPECT_TRUE(WaitFor([&] { return Capture(line.id).Count(0, 0, 0) > 0; }, 5));
    EXPECT_TRUE(viewer_.Running());
  }
}

// A print that fails says why on standard error and in the message line:
// with no spooler on the search path, and with nothing left to print.
TEST_F(ViewerFile, AFailedPrintSaysSoInTheMessageLine) {
  const std::string bin = dir_ + "/bin";  // the converter, and no spooler
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  ASSERT_EQ(symlink(PLOT2PS_BIN, (bin + "/plot2ps").c_str()), 0);
  const std::string file = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  const std::string path = std::getenv("PATH");
  setenv("PATH", bin.c_str(), 1);
  const bool opened = Open({file});
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(opened);
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  const WinBox line = MessageLine();
  ASSERT_NE(line.id, 0u);
  EXPECT_EQ(Capture(line.id).Count(0, 0, 0), 0);
  auto told = [&](const std::string &m) {
    return WaitFor([&] { return viewer_.Err().find(kProg + ": print failed: " + m + "\n") !=
                                std::string::npos; }, 10);
  };

  Key("h");
  EXPECT_TRUE(told("can't run lpr: No such file or directory")) << viewer_.Err();
  EXPECT_TRUE(WaitFor([&] { return Capture(line.id).Count(0, 0, 0) > 0; }, 5));
  const Image no_spooler = Capture(line.id);

  Key("c");
  Key("h");
  EXPECT_TRUE(told("the plot is empty")) << viewer_.Err();
  EXPECT_TRUE(WaitFor([&] {
    const Image now = Capture(line.id);
    return now.Count(0, 0, 0) > 0 && now.rgb != no_spooler.rgb;
  }, 5));
  const Image empty = Capture(line.id);

  // With every descriptor it may open taken, the temporary file cannot be
  // made: the message line says so, and the next print works again.
  struct rlimit before{};
  ASSERT_EQ(prlimit(viewer_.pid(), RLIMIT_NOFILE, nullptr, &before), 0);
  const std::string fds = "/proc/" + std::to_string(viewer_.pid()) + "/fd/";
  rlim_t lowest_free = 0;
  while (access((fds + std::to_string(lowest_free)).c_str(), F_OK) == 0) lowest_free++;
  struct rlimit none = before;
  none.rlim_cur = lowest_free;
  ASSERT_EQ(prlimit(viewer_.pid(), RLIMIT_NOFILE, &none, nullptr), 0);
  Key("h");
  const bool said = WaitFor([&] {
    return viewer_.Err().find(kProg + ": can't open temp file /tmp/xpane") != std::string::npos;
  }, 10);
  const bool shown = WaitFor([&] {
    const Image now = Capture(line.id);
    return now.Count(0, 0, 0) > 0 && now.rgb != empty.rgb && now.rgb != no_spooler.rgb;
  }, 5);
  ASSERT_EQ(prlimit(viewer_.pid(), RLIMIT_NOFILE, &before, nullptr), 0);
  EXPECT_TRUE(said) << viewer_.Err();
  EXPECT_TRUE(shown);
  Key("h");
  EXPECT_TRUE(WaitFor([&] { return Capture(line.id).rgb == empty.rgb; }, 5));
  EXPECT_TRUE(viewer_.Running());
}

// A region plot as the plot programs record it: coloured runs of cells as
// filled polygons, the legend's squares, scatter squares outlined in the
// background colour, labels (one on an opaque box) and a circle.
std::string RegionLikePlot() {
  std::string p = Space(0, 0, kPlotW, kPlotH);
  const char *colours[] = {"red", "LightGoldenrod", "violet"};
  for (int row = 0; row < 3; row++)
    p += Colour(colours[row]) + FilledBox(20, 20 + 80 * row, 280, 100 + 80 * row);
  for (int c = 0; c < 3; c++)
    p += Colour(colours[c]) + FilledBox(300, 260 - 30 * c, 320, 280 - 30 * c) + Colour("black") +
         "m" + Le16(330) + Le16(262 - 30 * c) + "tclass " + std::to_string(c) +
         std::string(1, '\0');
  p += Colour("blue") + FilledBox(300, 100, 312, 112) + Colour("background") + "m" + Le16(300) +
       Le16(100) + "n" + Le16(312) + Le16(100) + "n" + Le16(312) + Le16(112);
  p += Colour("black") + "G" + "opaque" + std::string(1, '\0') + "m" + Le16(300) + Le16(40) +
       "tPercent" + std::string(1, '\0') + "c" + Le16(200) + Le16(150) + Le16(30) + "m" + Le16(0) +
       Le16(0) + "f" + "solid" + std::string(1, '\0');
  return p;
}

TEST_F(ViewerFile, PrintedPageOfARegionPlotIsTheConvertersPageOfTheFile) {
  PrintThroughStandIns(dir_);
  const std::string file = PlotFile("region.plot", RegionLikePlot());
  ASSERT_TRUE(Open({file}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, 260 * 80 + 20 * 20), 260 * 80 + 20 * 20);
  Key("h");
  std::vector<std::pair<std::string, std::string>> jobs;
  ASSERT_TRUE(WaitFor([&] { return (jobs = PrintJobs(dir_)).size() == 1; }, 10));
  const std::string &ps = jobs[0].second;
  EXPECT_EQ(ps, Converted(file));
  // Filled in their colours, not dotted outlines of their corners.
  EXPECT_NE(ps.find("1.0000 0.0000 0.0000 RGB"), std::string::npos);
  EXPECT_NE(ps.find("closepath F\n"), std::string::npos);
  EXPECT_EQ(ps.find(" P\n"), std::string::npos);
}

// Plot files of every kind of fault among good ones: each bad one is named
// on standard error and in the message line under the plot, and the viewer
// shows the good ones (and a damaged one as far as it goes).
TEST_F(ViewerFile, BadFilesAmongGoodOnesArePassedOverWithAMessage) {
  const std::string box = BoxPlot("red", 10, 10, 60, 50);
  // Ends inside its second box: the first one is drawn.
  std::string truncated = PlotFile("truncated.plot", box + "P" + Le16(4) + "p" + Le16(100));
  std::string a = PlotFile("a.plot", box);
  std::string gone = dir_ + "/gone.plot";
  // Text that reads as two space commands and a line cut short.
  std::string notes = PlotFile("notes.txt", "some notes\nabout plots\n");
  std::string picture = PlotFile("picture.png", std::string("\x89PNG\r\n\x1a\n", 8));
  std::string empty = PlotFile("empty.plot", "");
  std::string b = PlotFile("b.plot", BoxPlot("blue", 100, 100, 130, 110));
  const std::string said[] = {
      truncated + " is damaged, shown as far as it goes: plot command read: premature EOF",
      "unable to open plot " + gone + ": No such file or directory",
      notes + " is not a plot file: it holds only text",
      picture + " is not a plot file: byte 0x89 is no plot command",
      empty + " is not a plot file: it holds no plot command",
  };
  auto told = [&](const std::string &m) {
    return WaitFor([&] { return viewer_.Err().find(kProg + ": " + m + "\n") != std::string::npos; },
                   5);
  };
  ASSERT_TRUE(Open({truncated, a, gone, notes, picture, empty, b}));
  // The message line: the form's child right under the plot.
  WinBox line;
  for (const WinBox &w : FormChildren(dpy(), top_))
    if (w.y == plot_.y + plot_.h) line = w;
  ASSERT_NE(line.id, 0u);
  auto message_shown = [&] { return Capture(line.id).Count(0, 0, 0) > 0; };

  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  EXPECT_TRUE(told(said[0]));
  EXPECT_TRUE(WaitFor(message_shown, 5));
  const Image first = Capture(line.id);
  Key("p");  // before the first: the bell only, the message stays
  ASSERT_NO_FATAL_FAILURE(Answers());
  EXPECT_EQ(Capture(line.id).rgb, first.rgb);
  Key("n");  // a: nothing to say
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  EXPECT_TRUE(WaitFor([&] { return !message_shown(); }, 5));
  Key("n");  // four bad files passed over, each named; b shown
  EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300), 300);
  for (int i = 1; i < 5; i++) EXPECT_TRUE(told(said[i])) << said[i];
  EXPECT_TRUE(WaitFor(message_shown, 5));
  Key("n");  // past the last: b stays
  Key("p");  // back over the bad files to a
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  EXPECT_EQ(Capture(plot_.id).Count(0, 0, 255), 0);
  EXPECT_TRUE(viewer_.Running());

  // Bad files after the last good one: the plot shown stays.
  viewer_.Kill();
  ASSERT_TRUE(Open({a, notes, gone}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  Key("n");
  EXPECT_TRUE(told(said[1]));
  EXPECT_TRUE(told(said[2]));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  EXPECT_TRUE(viewer_.Running());
}

}  // namespace

namespace {

// The other end of a FIFO, as a plot program piping into the viewer: it
// opens the FIFO for writing (waiting there for a reader), writes the first
// piece, then each further piece only when the test lets it go on, and
// closes the FIFO by ending.
class FifoWriter {
 public:
  FifoWriter(const std::string &fifo, const std::vector<std::string> &pieces) {
    int go[2], ready[2];
    if (pipe(go) != 0) return;
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(go[1]);
      close(ready[0]);
      signal(SIGPIPE, SIG_DFL);
      alarm(60);  // a run that hangs ends
      if (write(ready[1], "r", 1) != 1) _exit(4);
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) _exit(2);
      for (size_t i = 0; i < pieces.size(); i++) {
        char c;
        if (i > 0 && read(go[0], &c, 1) != 1) _exit(3);
        if (write(fd, pieces[i].data(), pieces[i].size()) !=
            static_cast<ssize_t>(pieces[i].size()))
          _exit(1);
      }
      _exit(0);
    }
    close(go[0]);
    close(ready[1]);
    go_ = go[1];
    ready_ = ready[0];
  }
  ~FifoWriter() {
    Kill();
    if (go_ >= 0) close(go_);
    if (ready_ >= 0) close(ready_);
  }
  // Whether it waits in its open for a reader, within seconds: it has said
  // it goes to open the FIFO, and sleeps (its only call that can).
  bool WaitsToOpen(double seconds) {
    char c;
    struct pollfd p = {ready_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) != 1 || read(ready_, &c, 1) != 1)
      return false;
    const std::string stat = "/proc/" + std::to_string(pid_) + "/stat";
    return WaitFor([&] {
      const std::string s = ReadFile(stat);
      const size_t paren = s.rfind(')');
      return paren != std::string::npos && s.compare(paren, 4, ") S ") == 0;
    }, seconds);
  }
  // Lets it write its next piece.
  void GoOn() {
    if (write(go_, "g", 1) != 1) ADD_FAILURE() << "the writer has gone";
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Its exit status once it has ended, within seconds; -1 when it has not.
  int Wait(double seconds) {
    int status = 0;
    if (pid_ <= 0 || !WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds))
      return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1, ready_ = -1;
};

class ViewerFifo : public ViewerFile {
 protected:
  void SetUp() override {
    ViewerFile::SetUp();
    fifo_ = dir_ + "/p.fifo";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }
  bool Said(const std::string &text, double seconds = 10) {
    return WaitFor([&] { return viewer_.Err().find(text) != std::string::npos; }, seconds);
  }
  bool MessageShown() {
    const WinBox line = MessageLine();
    return line.id != 0 && WaitFor([&] { return Capture(line.id).Count(0, 0, 0) > 0; }, 5);
  }
  std::string fifo_;
};

const std::string kBlue = BoxPlot("blue", 100, 100, 130, 110);  // 300 pixels

// A writer that stalls, one that dies in the middle of a command and one
// that never comes: the window answers all the while, says what it waits
// for, and shows the plot once the writer has closed the FIFO.
TEST_F(ViewerFifo, TheWindowAnswersWhileAFifoWriterStallsDiesOrNeverComes) {
  const std::string red = BoxPlot("red", 10, 10, 60, 50);
  const std::string cut = Colour("blue") + "P" + Le16(4) + "p" + Le16(100);  // cut short
  {
    SCOPED_TRACE("stalls");
    FifoWriter writer(fifo_, {red + cut, Le16(100) + "p" + Le16(130) + Le16(100) + "p" +
                                             Le16(130) + Le16(110) + "p" + Le16(100) +
                                             Le16(110) + "E"});
    ASSERT_TRUE(Open({fifo_}));
    // The writer has come, and may have written yet.
    EXPECT_TRUE(WaitFor([&] {
      const std::string err = viewer_.Err();
      return err.find(": reading " + fifo_ + ": 0 KB so far\n") != std::string::npos ||
             err.find(": waiting for a writer on " + fifo_ + "\n") != std::string::npos;
    }, 10)) << viewer_.Err();
    EXPECT_TRUE(MessageShown());
    ASSERT_NO_FATAL_FAILURE(Answers());
    writer.GoOn();
    EXPECT_EQ(writer.Wait(10), 0);
    EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox, 10), kRedBox);
    EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300, 5), 300);
    Key("q");
    EXPECT_EQ(viewer_.Wait(10), 0);
  }
  {
    SCOPED_TRACE("dies");
    FifoWriter writer(fifo_, {red + cut, ""});
    ASSERT_TRUE(Open({fifo_}));
    ASSERT_NO_FATAL_FAILURE(Answers());
    writer.Kill();
    EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox, 10), kRedBox);
    EXPECT_TRUE(Said(": " + fifo_ +
                     " is damaged, shown as far as it goes: plot command read: premature EOF\n"))
        << viewer_.Err();
    EXPECT_TRUE(viewer_.Running());
    viewer_.Kill();
  }
  {
    SCOPED_TRACE("never comes");
    ASSERT_TRUE(Open({fifo_}));
    EXPECT_TRUE(Said(": waiting for a writer on " + fifo_ + "\n")) << viewer_.Err();
    EXPECT_TRUE(MessageShown());
    ASSERT_NO_FATAL_FAILURE(Answers());
    Key("q");
    EXPECT_EQ(viewer_.Wait(10), 0);
  }
  {
    SCOPED_TRACE("never comes, after a plot shown");
    const std::string a = PlotFile("a.plot", red);
    ASSERT_TRUE(Open({a, fifo_}));
    EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
    Key("n");  // the plot shown stays while the viewer waits
    EXPECT_TRUE(Said(": waiting for a writer on " + fifo_ + "\n")) << viewer_.Err();
    ASSERT_NO_FATAL_FAILURE(Answers());
    EXPECT_EQ(Red(), kRedBox);
    FifoWriter writer(fifo_, {kBlue});
    EXPECT_EQ(writer.Wait(10), 0);
    EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300, 10), 300);
    EXPECT_EQ(Red(), 0);
    viewer_.Kill();
  }
  {
    SCOPED_TRACE("stalls after a plot shown");
    const std::string a = PlotFile("a.plot", red);
    ASSERT_TRUE(Open({a, fifo_}));
    EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
    Key("n");
    EXPECT_TRUE(Said(": waiting for a writer on " + fifo_ + "\n")) << viewer_.Err();
    ASSERT_NO_FATAL_FAILURE(Answers());
    const WinBox line = MessageLine();
    ASSERT_NE(line.id, 0u);
    const Image waiting = Capture(line.id);
    // Once data comes, the message line says how much has been read.
    FifoWriter writer(fifo_, {kBlue.substr(0, 10), kBlue.substr(10)});
    EXPECT_TRUE(WaitFor([&] { return Capture(line.id).rgb != waiting.rgb; }, 10));
    writer.GoOn();
    EXPECT_EQ(writer.Wait(10), 0);
    EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300, 10), 300);
    viewer_.Kill();
  }
  {
    SCOPED_TRACE("writes no plot");
    FifoWriter writer(fifo_, {"some notes\n"});
    Child run;
    ASSERT_TRUE(run.Start({TSYVIEW_BIN, fifo_}, dir_));
    EXPECT_EQ(run.Wait(20), 1);
    EXPECT_NE(run.Err().find(": " + fifo_ + " is not a plot file: it holds only text\n" +
                             kNothingShown),
              std::string::npos)
        << run.Err();
  }
}

// A FIFO's plot that cannot be kept once read (no descriptor left for its
// copy) is passed over with the reason, and the plot shown stays.
TEST_F(ViewerFifo, APlotThatCannotBeKeptIsPassedOverWithTheReason) {
  const std::string a = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  ASSERT_TRUE(Open({a, fifo_}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  Key("n");
  ASSERT_TRUE(Said(": waiting for a writer on " + fifo_ + "\n")) << viewer_.Err();
  // The FIFO holds the viewer's lowest free descriptor: with the limit at
  // its number, none is left for the copy once it is closed.
  const std::string fds = "/proc/" + std::to_string(viewer_.pid()) + "/fd/";
  rlim_t fifo = 0;
  for (char target[4096]; fifo < 1024; fifo++) {
    const ssize_t n = readlink((fds + std::to_string(fifo)).c_str(), target, sizeof target);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == fifo_) break;
  }
  ASSERT_LT(fifo, 1024u);
  struct rlimit before{};
  ASSERT_EQ(prlimit(viewer_.pid(), RLIMIT_NOFILE, nullptr, &before), 0);
  struct rlimit none = before;
  none.rlim_cur = fifo;
  ASSERT_EQ(prlimit(viewer_.pid(), RLIMIT_NOFILE, &none, nullptr), 0);
  FifoWriter writer(fifo_, {kBlue});
  EXPECT_EQ(writer.Wait(10), 0);
  const bool said = Said(": unable to keep plot " + fifo_ + ": Too many open files\n");
  ASSERT_EQ(prlimit(viewer_.pid(), RLIMIT_NOFILE, &before, nullptr), 0);
  EXPECT_TRUE(said) << viewer_.Err();
  ASSERT_NO_FATAL_FAILURE(Answers());
  EXPECT_EQ(Red(), kRedBox);
  EXPECT_EQ(Capture(plot_.id).Count(0, 0, 255), 0);
  EXPECT_TRUE(viewer_.Running());
}

// Coming back to a FIFO shows the plot read from it before, without
// waiting; a writer that has opened the FIFO since is read.
TEST_F(ViewerFifo, ComingBackToAFifoShowsItsPlotAndReadsOnlyANewWriter) {
  const std::string a = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  const std::string b = PlotFile("b.plot", BoxPlot("yellow", 10, 10, 60, 50));
  ASSERT_TRUE(Open({a, fifo_, b}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  {
    FifoWriter first(fifo_, {kBlue});
    Key("n");
    EXPECT_EQ(first.Wait(10), 0);
    EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300, 10), 300);
  }
  for (int visit = 0; visit < 2; visit++) {
    SCOPED_TRACE(visit);
    Key("p");
    EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox, 10), kRedBox);
    Key("n");  // no writer since: the plot read before
    EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300, 10), 300);
    EXPECT_EQ(Red(), 0);
  }
  // Coming back from the plot after it shows the FIFO's plot as well, and
  // goes no further.
  Key("n");
  EXPECT_EQ(WaitCount(plot_.id, 255, 255, 0, kRedBox, 10), kRedBox);
  Key("p");
  ASSERT_NO_FATAL_FAILURE(Answers());
  EXPECT_EQ(Capture(plot_.id).Count(0, 0, 255), 300);
  EXPECT_EQ(Red(), 0);
  // A writer that waits for its reader meanwhile is read on the next visit.
  Key("p");
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox, 10), kRedBox);
  FifoWriter second(fifo_, {BoxPlot("green", 200, 200, 210, 220)});
  ASSERT_TRUE(second.WaitsToOpen(10));
  Key("n");
  EXPECT_EQ(second.Wait(10), 0);
  EXPECT_EQ(WaitCount(plot_.id, 0, 255, 0, 200, 10), 200);
  EXPECT_EQ(Capture(plot_.id).Count(0, 0, 255), 0);
  // In overlay mode too, the copy is laid over the plot.
  Key("p");
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox, 10), kRedBox);
  Key("o n");
  EXPECT_EQ(WaitCount(plot_.id, 0, 255, 0, 200, 10), 200);
  EXPECT_EQ(Red(), kRedBox);
  EXPECT_TRUE(viewer_.Running());
}

// Save onto a FIFO goes as its reader takes the data: a reader that reads
// nothing leaves the window answering, and quitting or a new save ends the
// transfer with how much was written; a slow reader gets the whole plot; a
// reader that goes away ends it with the reason.
TEST_F(ViewerFifo, SaveOntoAFifoGoesAsItsReaderTakesTheData) {
  // Far more than a pipe holds.
  std::string bytes = BoxPlot("red", 10, 10, 60, 50) + Colour("black");
  const std::string label = Le16(100) + Le16(200) + "tlabel" + std::string(1, '\0');
  for (int i = 0; i < 8000; i++) bytes.append("m").append(label);
  const std::string total = " of " + std::to_string(bytes.size()) + " bytes written";
  enum Reader { kReadsNothing, kGoesAway, kReadsSlowly };
  enum Ending { kQuit, kNewSave, kNone };
  const struct {
    const char *what;
    Reader reader;
    Ending ending;
  } cases[] = {
      {"q while the reader reads nothing", kReadsNothing, kQuit},
      {"a new save while the reader reads nothing", kReadsNothing, kNewSave},
      {"the reader goes away", kGoesAway, kNone},
      {"a slow reader", kReadsSlowly, kNone},
  };
  const std::string plot = PlotFile("big.plot", bytes);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Open({plot}));
    EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
    const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WinBox dialog = Dialog("s");
    ASSERT_NE(dialog.id, 0u);
    EnterText(dialog, fifo_);
    std::string got;
    auto drain = [&] {
      char buf[4096];
      for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, n);
    };
    if (c.reader == kReadsSlowly) {
      EXPECT_TRUE(WaitFor([&] {
        char buf[4096];
        const ssize_t n = read(reader, buf, sizeof buf);
        if (n > 0) got.append(buf, n);
        return got.size() >= bytes.size() || n == 0;
      }, 30));
      close(reader);
      EXPECT_EQ(got, bytes);
      ASSERT_NO_FATAL_FAILURE(Answers());
      EXPECT_TRUE(viewer_.Running());
      viewer_.Kill();
      continue;
    }
    if (c.reader == kGoesAway) {
      EXPECT_TRUE(WaitUnmapped(dpy(), dialog.id, 5));
      close(reader);
      EXPECT_TRUE(Said(": can't write " + fifo_ + ": Broken pipe (")) << viewer_.Err();
      EXPECT_TRUE(Said(total + ")\n"));
      ASSERT_NO_FATAL_FAILURE(Answers());
      EXPECT_TRUE(viewer_.Running());
      viewer_.Kill();
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(Answers());
    const std::string stopped = ": save onto " + fifo_ + " stopped: ";
    if (c.ending == kQuit) {
      Key("q");
      EXPECT_EQ(viewer_.Wait(10), 0);
    } else {
      const std::string copy = dir_ + "/copy.plot";
      dialog = Dialog("s");
      ASSERT_NE(dialog.id, 0u);
      EnterText(dialog, copy);
      EXPECT_TRUE(WaitFor([&] { return ReadFile(copy) == bytes; }, 10));
      EXPECT_TRUE(viewer_.Running());
    }
    // What it says was written is what the reader finds in the FIFO.
    EXPECT_TRUE(Said(stopped)) << viewer_.Err();
    drain();
    close(reader);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), bytes.size());
    EXPECT_EQ(got, bytes.substr(0, got.size()));
    EXPECT_NE(viewer_.Err().find(stopped + std::to_string(got.size()) + total + "\n"),
              std::string::npos)
        << viewer_.Err();
    viewer_.Kill();
  }
}

}  // namespace
