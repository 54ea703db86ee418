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
#include <sys/stat.h>
#include <unistd.h>

#include "full_disk.h"
#include "viewer_fixture.h"

namespace {

constexpr long kRedBox = 50 * 40;  // FilledBox(10, 10, 60, 50)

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
                        "interrupt", "termination", "hang-up"};
  for (const char *way : ways) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(Open({}, file));
    std::string copy = OpenTempCopy(viewer_.pid());
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
    std::string w = way;
    const int sig = w == "interrupt" ? SIGINT : w == "termination" ? SIGTERM : w == "hang-up" ? SIGHUP : 0;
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
      {{bad}, "/dev/null", 1, "Error: plot command read: premature EOF\n"},
      {{}, bad, 1, "Error: plot command read: premature EOF\n"},
      {{}, "/dev/ptmx", 1, "no input plot specified\n"},  // standard input is a terminal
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
  std::string bad = BoxPlot("red", 10, 10, 60, 50) + "l" + Le16(1);  // ends inside a command
  EXPECT_EQ(write(in, bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
  close(in);
  EXPECT_EQ(run.Wait(10), 1);
  EXPECT_NE(run.Err().find("Error: plot command read: premature EOF\n"), std::string::npos);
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

TEST_F(ViewerFile, UnopenableNextFileWarnsInOverlayModeAndEndsTheViewerOtherwise) {
  std::string a = PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50));
  std::string b = PlotFile("b.plot", BoxPlot("blue", 100, 100, 130, 110));
  std::string gone = dir_ + "/gone.plot";
  ASSERT_TRUE(Open({a, gone, b}));
  EXPECT_EQ(WaitCount(plot_.id, 255, 0, 0, kRedBox), kRedBox);
  Key("o n");  // overlay on; the missing file is only reported
  EXPECT_TRUE(WaitFor([&] { return viewer_.Err().find(": unable to open plot " + gone + "\n") !=
                                   std::string::npos; }, 5));
  Key("n");  // the index had moved on: b is laid over a
  EXPECT_EQ(WaitCount(plot_.id, 0, 0, 255, 300), 300);
  EXPECT_EQ(Red(), kRedBox);
  Key("o p");  // overlay off: the missing file ends the viewer
  EXPECT_EQ(viewer_.Wait(10), 1);
  EXPECT_NE(viewer_.Err().find("Error: Can't open plot source file\n"), std::string::npos);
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
  std::string path = std::string(STUB_DIR) + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);
  setenv("TSYVIEW_TEST_LOG", dir_.c_str(), 1);
  setenv("TSYVIEW_REAL_PLOT2PS", PLOT2PS_BIN, 1);
  ASSERT_TRUE(Open({PlotFile("a.plot", BoxPlot("red", 10, 10, 60, 50))}));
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
    const std::string &ps = jobs[job].second;
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_NE(ps.find("%%EOF\n"), std::string::npos);
    // The standard set has no colours: the box's vertices are plain points.
    EXPECT_EQ(ps.find("1.0000 0.0000 0.0000 RGB"), std::string::npos);
    EXPECT_NE(ps.find(" P\n"), std::string::npos);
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

}  // namespace
