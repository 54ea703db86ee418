// tsyview: the X/Motif plot viewer. Shows plot files, a plot piped on standard
// input, or a live plot from a plot program over the plot link.
#include "xpane.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>
#include <Xm/Protocols.h>

#include "Plot.h"
#include "ViewLink.h"
#include "ViewMenu.h"
#include "ViewFifo.h"
#include "ViewFiles.h"
#include "ViewOutput.h"
#include "outfile.h"
#include "plotfile.h"

XtAppContext AppContext;
Widget top;
Widget plotWidget;
Widget titleWidget;
char *ProgName;
char **PlotFiles;
int NumPlotFiles;
int CurPlotFile;
char *TempFileName;
Boolean OverlayPlotMode;
char *LinkName;
Boolean LinkMode;
int LinkSocket = -1;
XtInputId LinkId;
int LinkWaitTimestamp;

namespace {

Atom ProtProp;
Atom Protocols[3];  // WM_TAKE_FOCUS, WM_SAVE_YOURSELF, WM_DELETE_WINDOW

XrmOptionDescRec Options[] = {
    {const_cast<char *>("-plotwidth"), const_cast<char *>("*Plot.plotWidth"), XrmoptionSepArg,
     nullptr},
    {const_cast<char *>("-plotheight"), const_cast<char *>("*Plot.plotHeight"), XrmoptionSepArg,
     nullptr},
    {const_cast<char *>("-nobatch"), const_cast<char *>("*Plot.batchGraphics"), XrmoptionNoArg,
     const_cast<char *>("off")},
};

String FallbackResources[] = {
    const_cast<char *>("*background: grey"),
    const_cast<char *>("*plot.background: white"),
    const_cast<char *>("*title.background: white"),
    const_cast<char *>("*foreground: black"),
    const_cast<char *>("*XmText.background: lightBlue"),
    const_cast<char *>("*XmTextField.background: lightBlue"),
    const_cast<char *>("*filePull.XmCascadeButton.background: lightGrey"),
    const_cast<char *>("*XmPushButton.background: lightGrey"),
    const_cast<char *>("*fontList: -*-helvetica-bold-r-*-*-*-120-*-*-*-*-iso8859-1"),
    const_cast<char *>("*XmTextField.fontList:-*-courier-medium-r-*-*-*-100-*-*-*-*-iso8859-1"),
    const_cast<char *>("*XmText.fontList:-*-courier-medium-r-*-*-*-100-*-*-*-*-iso8859-1"),
    nullptr,
};

// Toolkit errors end the viewer; its copy of standard input must not
// outlive it.
void ErrorHandler(String message) {
  RemoveTempFile();
  std::fprintf(stderr, "Error: %s\n", message);
  std::exit(1);
}

// Plot-file read errors are the toolkit's fatal errors.
void PlotReadError(const char *message) { XtAppError(AppContext, const_cast<char *>(message)); }

int IOErrorHandler(Display *) {
  RemoveTempFile();
  std::fprintf(stderr, "%s: lost the connection to the X server\n", ProgName);
  std::exit(1);
}

void DoClientMessage(Widget, XtPointer, XEvent *event, Boolean *cont) {
  *cont = True;
  if (event->type != ClientMessage) return;
  const XClientMessageEvent &cm = event->xclient;
  if (cm.message_type != ProtProp || cm.format != 32) return;
  if (static_cast<Atom>(cm.data.l[0]) == Protocols[2]) {
    FifoStopSave();
    RemoveTempFile();
    std::exit(0);
  }
  // WM_TAKE_FOCUS and WM_SAVE_YOURSELF are listed but ignored.
}

// What -help prints: the options, laid out as the other programs' option
// tables, and the keyboard commands of the plot window.
const char OptionsText[] =
    "usage: tsyview [X toolkit options] [options] [plot file...]\n"
    "Shows the plot files, or a plot piped on standard input when none is named.\n"
    "The X toolkit's options (-display, -geometry, -title, -xrm, ...) are taken too.\n"
    "Arguments are:\n"
    "-plotwidth  <int>         width of the plot window in pixels  = 1023\n"
    "-plotheight <int>         height of the plot window in pixels = 780\n"
    "-nobatch    <flag>        draw each command without batching  = FALSE\n"
    "-linkname   <str>         socket of the calling plot program  = \"\"\n"
    "\n";

// Prints the options and keys on standard error and exits with status 1, as
// -help does in the other programs. Needs no display.
[[noreturn]] void PrintHelp() {
  std::fputs(OptionsText, stderr);
  std::fputs(HelpText, stderr);
  std::exit(1);
}

// Reads the viewer's own options; returns the index of the first plot file.
int ParseOwnOptions(int argc, char **argv) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (std::strcmp(argv[i], "-help") == 0) PrintHelp();
    if (std::strcmp(argv[i], "-linkname") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: -linkname requires a socket path\n", ProgName);
        std::exit(1);
      }
      LinkName = argv[++i];
      LinkMode = True;
    } else {
      std::fprintf(stderr, "%s: ignoring unknown option: %s\n", ProgName, argv[i]);
    }
  }
  return i;
}

// The copy of standard input, held for removal (outfile.h) from its creation
// until RemoveTempFile: every ending signal and every exit leaves no copy
// behind, and a print child between fork and exec leaves it alone.
char TempCopyPath[] = "/tmp/xpaneXXXXXX";
int TempCopyHold = -1;

[[noreturn]] void CopyFailed(const char *what, FILE *out) {
  std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
  std::fclose(out);
  RemoveTempFile();
  std::exit(1);
}

// Copies standard input into a fresh temporary file, which becomes the only
// plot file. Exits with status 1 on failure, leaving no file behind.
void CopyStandardInput() {
  char *name = TempCopyPath;
  // A signal between the file's creation and its hold would leave the file
  // behind: hold signals back until both are done.
  sigset_t every, old;
  sigfillset(&every);
  sigprocmask(SIG_BLOCK, &every, &old);
  int fd = mkstemp(name);
  if (fd >= 0) TempCopyHold = outfile_hold(name);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (out == nullptr) {
    if (fd >= 0) {
      outfile_drop(TempCopyHold);
      TempCopyHold = -1;
      close(fd);
      unlink(name);
    }
    std::fprintf(stderr, "%s: can't open temp file %s.\n", ProgName, name);
    std::exit(1);
  }
  TempFileName = name;
  char buf[1024];
  for (;;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      CopyFailed("pipe read error", out);
    }
    if (n == 0) break;
    if (std::fwrite(buf, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n))
      CopyFailed("Temporary file write error", out);
  }
  if (std::fflush(out) != 0) CopyFailed("Temporary file write error", out);
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "Temporary file write error: %s\n", std::strerror(errno));
    RemoveTempFile();
    std::exit(1);
  }
  close(0);
}

void SetUpPlotFiles(int first, int argc, char **argv) {
  if (first < argc) {
    NumPlotFiles = argc - first;
    PlotFiles = static_cast<char **>(std::calloc(NumPlotFiles + 1, sizeof(char *)));
    for (int i = 0; i < NumPlotFiles; i++) PlotFiles[i] = NewString(argv[first + i]);
  } else if (!isatty(0)) {
    CopyStandardInput();
    NumPlotFiles = 1;
    PlotFiles = static_cast<char **>(std::calloc(2, sizeof(char *)));
    PlotFiles[0] = NewString(TempFileName);
  } else {
    std::fprintf(stderr, "%s: no input plot specified\n", ProgName);
    std::exit(1);
  }
  CurPlotFile = 0;
}

// The plot program's caller may read its output through a pipe, which ends
// only when every process holding its write end has closed it; the viewer
// outlives the program, so once the link stands it keeps none of the
// caller's output open. Later messages still reach a terminal.
void LeaveCallerOutput() {
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0) return;  // nowhere to point them: closing them would hand the numbers out again
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd : {1, 2})
    if (fd != null && !isatty(fd)) dup2(null, fd);
  if (null > 2) close(null);  // else it took the place of a closed 1 or 2
}

// A standard descriptor closed at start gets its number back, taken by one
// that refuses every write (or read), as in the other programs: else the
// display connection would take it, and a message meant for standard error
// would be written into the connection.
void HoldClosedStandardDescriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
}

// The plot window's size from -plotwidth and -plotheight (or the
// resources they set), read as the Plot widget will read it: a size the
// window cannot take is refused before anything is opened, as the other
// programs refuse an option value out of its range. A value that is no
// number is left to the toolkit, which warns and keeps the default.
void CheckPlotSize(Display *dpy) {
  constexpr long kLeast = 1, kMost = 32767;  // a window's pixels on an axis, as coordinates reach
  String app = nullptr, cls = nullptr;
  XtGetApplicationNameAndClass(dpy, &app, &cls);
  const struct {
    const char *option, *resource, *resourceClass;
  } sizes[] = {{"-plotwidth", XtNplotWidth, XtCPlotWidth},
               {"-plotheight", XtNplotHeight, XtCPlotHeight}};
  for (const auto &size : sizes) {
    const std::string name = std::string(app) + ".form.plot." + size.resource;
    const std::string cname = std::string(cls) + ".XmForm.Plot." + size.resourceClass;
    char *type = nullptr;
    XrmValue value{};
    if (!XrmGetResource(XtDatabase(dpy), name.c_str(), cname.c_str(), &type, &value) ||
        value.addr == nullptr)
      continue;
    const char *text = value.addr;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    while (end != text && (*end == ' ' || *end == '\t')) end++;
    if (end == text || *end != '\0') continue;
    if (errno == ERANGE || v < kLeast || v > kMost) {
      std::fprintf(stderr, "%s: Argument %s has value (%s) out of allowed range: %ld to %ld\n",
                   ProgName, size.option, text, kLeast, kMost);
      std::exit(1);
    }
  }
}

void SetWindowProtocols() {
  Display *dpy = XtDisplay(top);
  ProtProp = XInternAtom(dpy, "WM_PROTOCOLS", False);
  Atom atomType = XInternAtom(dpy, "ATOM", False);
  Protocols[0] = XInternAtom(dpy, "WM_TAKE_FOCUS", False);
  Protocols[1] = XInternAtom(dpy, "WM_SAVE_YOURSELF", False);
  Protocols[2] = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  XChangeProperty(dpy, XtWindow(top), ProtProp, atomType, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(Protocols), 3);
}

}  // namespace

char *NewString(const char *text) { return text != nullptr ? strdup(text) : nullptr; }

void RemoveTempFile() {
  if (TempFileName != nullptr) unlink(TempFileName);
  outfile_drop(TempCopyHold);
  TempCopyHold = -1;
  TempFileName = nullptr;
}

int main(int argc, char **argv) {
  HoldClosedStandardDescriptors();
  // -help first, before the toolkit asks for a display; after toolkit
  // options it is found with the viewer's own.
  if (argc > 1 && std::strcmp(argv[1], "-help") == 0) PrintHelp();
  top = XtVaOpenApplication(&AppContext, "Tsyview", Options, XtNumber(Options), &argc, argv,
                            FallbackResources, applicationShellWidgetClass, XtNinput, True,
                            XmNdeleteResponse, XmDO_NOTHING, nullptr);
  XtAppSetErrorHandler(AppContext, ErrorHandler);
  SetPlotReadErrorHandler(PlotReadError);
  XSetIOErrorHandler(IOErrorHandler);
  ProgName = NewString(argc > 0 && argv[0] != nullptr ? argv[0] : "xpane");
  CheckPlotSize(XtDisplay(top));
  int first = ParseOwnOptions(argc, argv);
  if (!LinkMode) SetUpPlotFiles(first, argc, argv);
  if (LinkMode) {
    LinkConnect(AppContext, LinkName);
    LeaveCallerOutput();
  }
  InstallChildReaper();

  // File mode shows the first file that can be shown; the others stay in
  // the list for n and p.
  std::vector<std::string> messages;
  if (!LinkMode) {
    CurPlotFile = NextShowableFile(PlotFiles, NumPlotFiles, 0, 1, TempFileName, &messages);
    if (CurPlotFile < 0) {
      ReportFileMessages(messages);
      std::fprintf(stderr, "%s: no plot file can be shown\n", ProgName);
      RemoveTempFile();
      std::exit(1);
    }
  }
  // A FIFO is read from the event loop, into the window made without a plot.
  const bool fifo = !LinkMode && FifoIs(PlotFiles[CurPlotFile]);
  const char *file = LinkMode ? nullptr : PlotFiles[CurPlotFile];
  CreateMainWindow(top, file != nullptr ? file : "Unnamed Plot", fifo ? nullptr : file);
  ReportFileMessages(messages);
  if (fifo) {
    const int first = CurPlotFile;
    CurPlotFile = -1;  // nothing shown yet
    FifoShowFrom(first, 1, messages);
  }
  XtAddEventHandler(top, NoEventMask, True, DoClientMessage, nullptr);
  XtAddEventHandler(plotWidget, KeyReleaseMask | ButtonPressMask, False, DoEvent, nullptr);
  XtRealizeWidget(top);
  // Print children must not inherit the X connection.
  fcntl(ConnectionNumber(XtDisplay(top)), F_SETFD, FD_CLOEXEC);
  SetWindowProtocols();
  XtAppMainLoop(AppContext);
  return 0;
}
