// Test harness for the viewer under Xvfb: a private X server, the viewer as a
// child process, window lookup, screenshots through xwd and input through xdotool.
#ifndef TESTS_TSYVIEW_XHARNESS_H
#define TESTS_TSYVIEW_XHARNESS_H

#include <sys/types.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

// One Xvfb on a display number it picks itself; DISPLAY is set for children.
class XServer {
 public:
  // Starts the server and connects to it; false (with a message) on failure.
  bool Start();
  ~XServer();
  Display *dpy() const { return dpy_; }
  const std::string &name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display *dpy_ = nullptr;
};

// A window with its absolute position.
struct WinBox {
  Window id = 0;
  int x = 0, y = 0, w = 0, h = 0;
  bool viewable = false;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

// A screenshot in RGB.
struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // [w * h * 3]
  long Count(int r, int g, int b) const;
};

// The viewer (or another program) as a child process with its output in files.
class Child {
 public:
  // Starts argv[0] (a path) with stdin from stdinFile (or /dev/null) and stdout
  // and stderr to files in dir, the standard descriptors in closed closed.
  // Returns false when fork fails.
  bool Start(const std::vector<std::string> &argv, const std::string &dir,
             const std::string &stdinFile = "/dev/null", const std::vector<int> &closed = {});
  // Waits up to seconds for the exit; returns the exit status, or -1 on time-out
  // or death by a signal.
  int Wait(double seconds);
  bool Running();
  void Kill();
  ~Child() { Kill(); }
  pid_t pid() const { return pid_; }
  std::string Out() const;
  // Its standard error, then the reports of sanitized builds of it and of
  // the processes it started.
  std::string Err() const;

 private:
  pid_t pid_ = -1;
  std::string out_, err_;
  std::string san_;  // stem of the sanitizer report files
};

// Top-level window whose name is name, waiting up to seconds; 0 when none.
Window WaitTopWindow(Display *dpy, const std::string &name, double seconds);
// Geometry of w (absolute, viewable state).
WinBox Box(Display *dpy, Window w);
// Direct children of w, in stacking order.
std::vector<WinBox> Children(Display *dpy, Window w);
// First descendant of w that is exactly width x height; id 0 when none.
WinBox FindBySize(Display *dpy, Window w, int width, int height);
// Viewable top-level windows that are not in known.
std::vector<WinBox> NewViewableTops(Display *dpy, const std::vector<Window> &known);
// Waits until a top-level window not in known becomes viewable; id 0 on time-out.
WinBox WaitNewTop(Display *dpy, const std::vector<Window> &known, double seconds);
// Waits until w is no longer viewable; false on time-out.
bool WaitUnmapped(Display *dpy, Window w, double seconds);

// Screenshot of window w through xwd and xwdtopnm.
Image Capture(Window w);
// Captures w until it holds exactly want pixels of (r, g, b), up to seconds;
// returns the last count.
long WaitCount(Window w, int r, int g, int b, long want, double seconds = 5);

// Runs xdotool with args on the test server; returns its exit status.
int Xdo(const std::string &args);
// Gives w the keyboard focus and types keys (xdotool key names).
void Keys(Window w, const std::string &keys);
// Types a shifted key (key names the unshifted key, e.g. "slash" for '?'),
// releasing the key before the shift, as fingers do: the viewer acts on the
// key release, which must still carry the shift.
void ShiftedKey(Window w, const std::string &key);
// Clicks button 1 at absolute (x, y).
void Click(int x, int y);

// Polls cond every 20 ms up to seconds; true when it held.
template <class F>
bool WaitFor(F cond, double seconds) {
  for (double t = 0; t < seconds; t += 0.02) {
    if (cond()) return true;
    usleep(20000);
  }
  return cond();
}

// Makes a fresh private directory; returns its path.
std::string TempDir();
// Reads a whole file ("" when missing).
std::string ReadFile(const std::string &path);
// Writes bytes to path.
void WriteFile(const std::string &path, const std::string &bytes);
bool Exists(const std::string &path);

// Plot-file bytes: a 16-bit value low byte first.
std::string Le16(int v);

#endif
