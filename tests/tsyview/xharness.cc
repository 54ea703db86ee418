// Xvfb test harness: server, child processes, windows, screenshots, input.
#include "xharness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <X11/Xutil.h>

namespace {

// Returning 0 replaces Xlib's default handler, which exits the process, so that a query on a
// closed dialog or menu only makes Box return an empty WinBox.
int IgnoreXErrors(Display *, XErrorEvent *) { return 0; }  // windows vanish under us

// Collects everything the command writes to standard output; it gives "" when popen fails, and the
// exit status is dropped, so callers judge the result by its content.
std::string Run(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

// ---- server -------------------------------------------------------------------

bool XServer::Start() {
  // Xvfb writes its display number to the write end given by -displayfd, and the parent reads it
  // from the other end.
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // The server's own output goes to /dev/null so that it does not mix with the test output.
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", "-noreset", static_cast<char *>(nullptr));
    // Reached only when exec fails; the pipe then closes with nothing written, so the parent sees
    // an empty number.
    _exit(127);
  }
  // The parent must drop its copy of the write end, or read would never see end of file after the
  // server dies and the wait would hang.
  close(fds[1]);
  std::string number;
  struct pollfd p = {fds[0], POLLIN, 0};
  // The server writes its display number once it accepts connections; the
  // wait ends then, or when the server has gone (the pipe closes), however
  // long a loaded machine takes to start it.
  while (poll(&p, 1, -1) > 0) {
    char c;
    // The number ends at the newline; for example "1\n" yields the display name ":1".
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return false;
  }
  name_ = ":" + number;
  // Set in this process so that the viewer, xwd and xdotool, all started later, reach this server.
  setenv("DISPLAY", name_.c_str(), 1);
  dpy_ = XOpenDisplay(name_.c_str());
  XSetErrorHandler(IgnoreXErrors);
  return dpy_ != nullptr;
}

// The connection is closed before the server is terminated, and waitpid reaps the server so no
// zombie is left.
XServer::~XServer() {
  if (dpy_ != nullptr) XCloseDisplay(dpy_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// ---- children -------------------------------------------------------------------

bool Child::Start(const std::vector<std::string> &argv, const std::string &dir,
                  const std::string &stdinFile, const std::vector<int> &closed) {
  // The counter runs across every Start in the process, so several viewers started in one test
  // directory get separate files: child1.out, child2.out and so on.
  static int serial = 0;
  std::string stem = dir + "/child" + std::to_string(++serial);
  out_ = stem + ".out";
  err_ = stem + ".err";
  san_ = stem + ".san";
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // A viewer started by a plot program leaves the program's standard error
    // once it has connected: sanitizer reports go to files of their own,
    // one per process, which Err() adds.
    for (const char *var : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char *old = std::getenv(var);
      // Existing options are kept, for example "halt_on_error=1" becomes
      // "halt_on_error=1:log_path=<dir>/child1.san"; the sanitizer adds the process id to each
      // report file's name.
      std::string options = old != nullptr && *old != '\0' ? std::string(old) + ":" : "";
      options += "log_path=" + san_;
      setenv(var, options.c_str(), 1);
    }
    int in = open(stdinFile.c_str(), O_RDONLY);
    int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The originals would otherwise hand on files under other numbers.
    if (!closed.empty())
      for (int original : {in, out, err})
        if (original > 2) close(original);
    // These closes come after the dup2 calls, so a descriptor listed in closed ends up closed even
    // though it was just set up.
    for (int fd : closed) close(fd);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a path.
    execv(args[0], args.data());
    _exit(127);
  }
  return true;
}

// Polls with WNOHANG every 20 ms; once the child is reaped, pid_ is cleared so that Running and
// Kill never act on a process id the system has reused.
int Child::Wait(double seconds) {
  if (pid_ <= 0) return -1;
  int status = 0;
  bool done = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
  if (!done) return -1;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reaps the child when it has exited, so after a false result a later Wait returns -1 and the exit
// status is lost.
bool Child::Running() {
  if (pid_ <= 0) return false;
  int status;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

// Blocks until the killed child is reaped; it does nothing once the child has already been reaped.
void Child::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string Child::Out() const { return ReadFile(out_); }
std::string Child::Err() const {
  std::string err = ReadFile(err_);
  if (san_.empty()) return err;
  const std::string folder = san_.substr(0, san_.rfind('/'));
  // The trailing dot in the prefix keeps the reports of child10 out of those of child1; the files
  // are appended in the order readdir returns them.
  const std::string prefix = san_.substr(san_.rfind('/') + 1) + ".";
  if (DIR *d = opendir(folder.c_str())) {
    while (const struct dirent *e = readdir(d))
      if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
        err += ReadFile(folder + "/" + e->d_name);
    closedir(d);
  }
  return err;
}

// ---- windows -------------------------------------------------------------------

WinBox Box(Display *dpy, Window w) {
  WinBox b;
  b.id = w;
  XWindowAttributes a;
  // A window that has vanished gives a WinBox with id 0, which callers treat as not found.
  if (!XGetWindowAttributes(dpy, w, &a)) return WinBox{};
  Window child;
  // Translating the window's origin to root coordinates gives the absolute position that Click and
  // the test cases use.
  XTranslateCoordinates(dpy, w, a.root, 0, 0, &b.x, &b.y, &child);
  b.w = a.width;
  b.h = a.height;
  b.viewable = a.map_state == IsViewable;
  return b;
}

std::vector<WinBox> Children(Display *dpy, Window w) {
  std::vector<WinBox> out;
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  // Windows that vanish between XQueryTree and Box are left out, so the result can be shorter than
  // n.
  if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return out;
  for (unsigned i = 0; i < n; i++) {
    WinBox b = Box(dpy, kids[i]);
    if (b.id != 0) out.push_back(b);
  }
  if (kids != nullptr) XFree(kids);
  return out;
}

// The search is depth-first: a match among a child's descendants wins over that child's later
// siblings.
WinBox FindBySize(Display *dpy, Window w, int width, int height) {
  for (const WinBox &b : Children(dpy, w)) {
    if (b.w == width && b.h == height) return b;
    WinBox inner = FindBySize(dpy, b.id, width, height);
    if (inner.id != 0) return inner;
  }
  return WinBox{};
}

Window WaitTopWindow(Display *dpy, const std::string &name, double seconds) {
  Window found = 0;
  WaitFor(
      [&] {
        for (const WinBox &b : Children(dpy, DefaultRootWindow(dpy))) {
          char *wm = nullptr;
          // Only viewable direct children of the root that have a WM_NAME are matched against
          // name.
          if (b.viewable && XFetchName(dpy, b.id, &wm) && wm != nullptr) {
            bool match = name == wm;
            XFree(wm);
            if (match) {
              found = b.id;
              return true;
            }
          }
        }
        return false;
      },
      seconds);
  return found;
}

std::vector<WinBox> NewViewableTops(Display *dpy, const std::vector<Window> &known) {
  std::vector<WinBox> out;
  for (const WinBox &b : Children(dpy, DefaultRootWindow(dpy)))
    if (b.viewable && b.w > 10 && std::find(known.begin(), known.end(), b.id) == known.end())
      out.push_back(b);
  return out;
}

WinBox WaitNewTop(Display *dpy, const std::vector<Window> &known, double seconds) {
  WinBox found;
  WaitFor(
      [&] {
        std::vector<WinBox> tops = NewViewableTops(dpy, known);
        if (tops.empty()) return false;
        // Takes the last new window, which is the topmost in stacking order.
        found = tops.back();
        return true;
      },
      seconds);
  return found;
}

bool WaitUnmapped(Display *dpy, Window w, double seconds) {
  // A destroyed window gives an empty WinBox with viewable false, so it counts as unmapped too.
  return WaitFor([&] { return !Box(dpy, w).viewable; }, seconds);
}

// ---- pictures --------------------------------------------------------------------

long Image::Count(int r, int g, int b) const {
  long n = 0;
  // Each pixel is matched exactly on all three channels; the i + 2 bound ignores a trailing
  // partial pixel.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b) n++;
  return n;
}

Image Capture(Window w) {
  char cmd[128];
  std::snprintf(cmd, sizeof cmd, "xwd -id 0x%lx -silent 2>/dev/null | xwdtopnm 2>/dev/null",
                static_cast<unsigned long>(w));
  // Any failure in the pipeline shows up as output that is not valid P6, and the result is then an
  // empty Image whose Count is 0.
  std::string ppm = Run(cmd);
  Image img;
  // P6 header: magic, width, height, maxval, each followed by white space.
  std::istringstream in(ppm);
  std::string magic;
  int maxval = 0;
  in >> magic >> img.w >> img.h >> maxval;
  if (magic != "P6" || maxval != 255) return Image{};
  // Skips the single white-space byte after maxval, so tellg points at the first pixel byte.
  in.get();
  size_t at = static_cast<size_t>(in.tellg());
  // For example, the 400 x 300 plot needs 360000 bytes after the header.
  size_t size = static_cast<size_t>(img.w) * img.h * 3;
  if (ppm.size() < at + size) return Image{};
  img.rgb.assign(ppm.begin() + at, ppm.begin() + at + size);
  return img;
}

long WaitCount(Window w, int r, int g, int b, long want, double seconds) {
  // Stays -1 only if no capture was made; otherwise it is the count from the last capture, whether
  // or not it matched.
  long count = -1;
  WaitFor(
      [&] {
        count = Capture(w).Count(r, g, b);
        return count == want;
      },
      seconds);
  return count;
}

// ---- input -------------------------------------------------------------------------

int Xdo(const std::string &args) {
  // timeout keeps a hung xdotool from stalling the test.
  std::string cmd = "timeout 20 xdotool " + args + " >/dev/null 2>&1";
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void Keys(Window w, const std::string &keys) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(w));
  Xdo(std::string("windowfocus --sync ") + id + " key --delay 20 " + keys);
}

void ShiftedKey(Window w, const std::string &key) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(w));
  Xdo(std::string("windowfocus --sync ") + id + " keydown Shift_L keydown " + key + " keyup " +
      key + " keyup Shift_L");
}

void Click(int x, int y) {
  // No --sync: it waits for a motion that never comes when the pointer is
  // already there. The server handles the motion before the click anyway.
  Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// ---- files --------------------------------------------------------------------------

std::string TempDir() {
  char tmpl[] = "/tmp/tsyview-testXXXXXX";
  const char *d = mkdtemp(tmpl);
  return d != nullptr ? d : "/tmp";
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// For example, 300 becomes the bytes 0x2C 0x01, and -1 becomes 0xFF 0xFF.
std::string Le16(int v) {
  std::string s;
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
  return s;
}
