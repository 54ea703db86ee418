// Plot link writer.
#include "PlotLink.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "g_cleanup.h"

namespace {

enum { LINK_OPEN = 1, LINK_BROKEN = 2 };

struct _PlotLinkRec {
  int flags = 0;         // LINK_OPEN, LINK_BROKEN
  std::string linkname;  // socket path of the last successful open
  int socket = -1;       // the connected socket
  int child = 0;         // process id of the viewer
};

_PlotLinkRec _PlotLink;

int link_wait_ms = 30000;

// Why the last open could not start the viewer ("" when it did, or failed
// for another reason).
std::string start_failure;
// How often the wait for the viewer's connection looks whether it has ended.
const int kChildCheckMs = 25;
// How far below the viewer started as child a process connecting to the link
// may be (a wrapper script, a shell it runs, the viewer).
const int kMostGenerations = 8;

const char kLinkTemplate[] = "/tmp/xpaneXXXXXX";
// A name someone else already holds is skipped; after this many the open fails.
const int kNameAttempts = 8;

using Clock = std::chrono::steady_clock;

void report_errno(const char *what, int err) { std::fprintf(stderr, "%s: %s\n", what, std::strerror(err)); }

bool usable() { return (_PlotLink.flags & LINK_OPEN) && !(_PlotLink.flags & LINK_BROKEN); }

bool is_string_command(int command) {
  return command == 't' || command == 'C' || command == 'F' || command == PLOT_TITLE;
}

// Replaces the six trailing X characters of name with random letters and digits.
bool randomize_name(char *name) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
  char *suffix = name + std::strlen(name) - 6;
  for (int i = 0; i < 6; i++) suffix[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
  return true;
}

// Waits until fd is readable, at most timeout_ms (negative: no limit), going
// on after signals with the time left. Returns 1 readable, 0 timed out, -1 error.
int wait_readable(int fd, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int left = -1;
    if (timeout_ms >= 0) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      left = ms < 0 ? 0 : static_cast<int>(ms);
    }
    pollfd p = {fd, POLLIN, 0};
    const int r = poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    return r > 0 ? 1 : 0;
  }
}

// Sends n bytes on fd, waiting for room at most timeout_ms after the last
// bytes went out. Returns 0, -1 on error (errno set), -2 when the peer takes
// nothing more, -3 when the time ran out.
int send_within(int fd, const void *data, size_t n, int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    const ssize_t r = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return -3;
      pollfd w = {fd, POLLOUT, 0};
      if (poll(&w, 1, static_cast<int>(left)) < 0 && errno != EINTR) return -1;
      continue;
    }
    if (r < 0) return -1;
    if (r == 0) return -2;
    p += r;
    n -= static_cast<size_t>(r);
    deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  }
  return 0;
}

// Sends bytes on the link under the message prefix who; a failure marks the
// link broken. A viewer that takes nothing for the link wait (it is stopped,
// or hangs) counts as a failure too, so that the program never waits on it
// for ever.
int link_send(const void *data, size_t n, const char *who) {
  const int r = send_within(_PlotLink.socket, data, n, link_wait_ms);
  if (r == 0) return 0;
  if (r == -1)
    std::fprintf(stderr, "%s: link write error: %s\n", who, std::strerror(errno));
  else if (r == -3)
    std::fprintf(stderr, "%s: link write timed out: the viewer tsyview (process %ld) took no data for %g seconds\n",
                 who, static_cast<long>(_PlotLink.child), link_wait_ms / 1000.0);
  else
    std::fprintf(stderr, "%s: link write out of sync\n", who);
  _PlotLink.flags |= LINK_BROKEN;
  return -1;
}

// Sends a record and, for string commands, its chunk in one write.
int send_record(const PlotCmd *pc, const char *text, const char *who, const char *too_long) {
  PlotCmd rec = *pc;
  std::memset(rec.pad, 0, sizeof rec.pad);
  unsigned char buf[sizeof(PlotCmd) + 1 + PLOT_CHUNK_MAX];
  size_t n = sizeof(PlotCmd);
  if (is_string_command(rec.command)) {
    const size_t len = text ? std::strlen(text) : 0;
    if (len > static_cast<size_t>(PLOT_CHUNK_MAX)) {
      std::fprintf(stderr, "%s", too_long);
      return -1;
    }
    if (rec.command != PLOT_TITLE) {
      // 't', 'C' and 'F' share the layout of the address slot and length.
      rec.args.label.label = 0;
      rec.args.label.length = static_cast<int32_t>(len);
    }
    buf[n++] = static_cast<unsigned char>(len);
    if (len > 0) std::memcpy(buf + n, text, len);
    n += len;
  }
  std::memcpy(buf, &rec, sizeof rec);
  return link_send(buf, n, who);
}

long long timeval_ms(const struct timeval *tv) {
  if (tv == nullptr) return -1;
  if (tv->tv_sec < 0 || (tv->tv_sec == 0 && tv->tv_usec <= 0)) return 0;
  const long long ms = static_cast<long long>(tv->tv_sec) * 1000 + (tv->tv_usec + 999) / 1000;
  return ms > INT_MAX ? INT_MAX : ms;
}

// Pointer request of code PLOT_POINTER_WAIT or PLOT_POINTER_READ; who is
// "PointerWait" or "PointerRead".
int pointer_query(int code, const char *who, int *x_ret, int *y_ret, int *but_ret, int *mod_ret,
                  struct timeval *timeout) {
  if (!usable()) return -1;
  PlotCmd req = {};
  req.command = static_cast<signed char>(code);
  req.args.timestamp.timestamp = static_cast<int32_t>(std::time(nullptr));
  if (link_send(&req, sizeof req, who) < 0) return -1;
  const int wait_ms = static_cast<int>(timeval_ms(timeout));
  for (;;) {
    const int w = wait_readable(_PlotLink.socket, wait_ms);
    if (w < 0) {
      std::fprintf(stderr, "%s: select error: %s\n", who, std::strerror(errno));
      _PlotLink.flags |= LINK_BROKEN;
      return -1;
    }
    if (w == 0) return 0;
    PlotCmd reply;
    const ssize_t got = PlotReadFull(_PlotLink.socket, &reply, sizeof reply);
    if (got < 0) {
      std::fprintf(stderr, "%s: read error: %s\n", who, std::strerror(errno));
      _PlotLink.flags |= LINK_BROKEN;
      return -1;
    }
    if (got != static_cast<ssize_t>(sizeof reply)) {
      std::fprintf(stderr, "%s: link read out of sync\n", who);
      _PlotLink.flags |= LINK_BROKEN;
      return -1;
    }
    // Replies to earlier requests and records sent on the viewer's own are dropped.
    if (reply.command != code || reply.args.pointer.timestamp < req.args.timestamp.timestamp) continue;
    if (x_ret) *x_ret = reply.args.pointer.x;
    if (y_ret) *y_ret = reply.args.pointer.y;
    if (but_ret) *but_ret = reply.args.pointer.buttons;
    if (mod_ret) *mod_ret = reply.args.pointer.modifiers;
    return 1;
  }
}

// Binds a fresh socket under a new unpredictable name. Returns the listening
// socket, or -1 after reporting the failure (nothing left on disk).
int bind_socket(char *path) {
  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    report_errno("PlotOpen: can't create socket", errno);
    return -1;
  }
  for (int attempt = 1;; attempt++) {
    std::strcpy(path, kLinkTemplate);
    if (!randomize_name(path)) {
      std::fprintf(stderr, "PlotOpen: can't create unique plot link name\n");
      close(sock);
      return -1;
    }
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path, std::strlen(path));
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::strlen(path));
    // Only our own user may connect: the socket file is created 0600.
    const mode_t old_mask = umask(0177);
    const int r = bind(sock, reinterpret_cast<const sockaddr *>(&addr), len);
    const int err = errno;
    umask(old_mask);
    if (r == 0) return sock;
    if (err == EADDRINUSE && attempt < kNameAttempts) continue;
    std::fprintf(stderr, "PlotOpen: can't bind socket to path \"%s\": %s\n", path, std::strerror(err));
    close(sock);
    return -1;
  }
}

// Why a viewer that ended before connecting could not start: exec's error
// number from exec_error (0 when it ran) and its wait status.
std::string why_not_started(int exec_error, int status) {
  char text[512];
  if (exec_error == ENOENT) return "the viewer tsyview is not on the command search path (PATH)";
  if (exec_error != 0) return std::string("can't run the viewer tsyview: ") + std::strerror(exec_error);
  if (WIFSIGNALED(status)) {
    std::snprintf(text, sizeof text, "the viewer tsyview was killed by signal %d before connecting",
                  WTERMSIG(status));
    return text;
  }
  // The viewer ends so at once when it cannot open its display, the cause a
  // user meets; it has said so itself when it could tell more.
  const char *display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0')
    return "the viewer tsyview found no display (DISPLAY is unset)";
  std::snprintf(text, sizeof text,
                "the viewer tsyview exited with status %d before connecting (the display \"%.200s\" "
                "named by DISPLAY refused it, or see the viewer's own message)",
                WEXITSTATUS(status), display);
  return text;
}

// True when the viewer process has ended (it is reaped then), after
// keeping why in start_failure; exec_error carries exec's error number
// when the viewer could not be run at all.
bool viewer_ended(pid_t child, int exec_error) {
  int status = 0;
  if (waitpid(child, &status, WNOHANG) != child) return false;
  int err = 0;
  if (exec_error >= 0 && read(exec_error, &err, sizeof err) != static_cast<ssize_t>(sizeof err)) err = 0;
  start_failure = why_not_started(err, status);
  return true;
}

// The parent of process pid, from /proc; 0 when it cannot be read (the
// process has gone).
pid_t parent_of(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
  FILE *fp = std::fopen(path, "r");
  if (fp == nullptr) return 0;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, fp);
  std::fclose(fp);
  buf[n] = '\0';
  // "pid (command) state ppid ...": the command may hold blanks and
  // parentheses, so the fields after it are found from its last ')'.
  const char *close = std::strrchr(buf, ')');
  char state = 0;
  long ppid = 0;
  if (close == nullptr || std::sscanf(close + 1, " %c %ld", &state, &ppid) != 2) return 0;
  return static_cast<pid_t>(ppid);
}

// Whether pid is the viewer started as child or descends from it within
// kMostGenerations: a wrapper script named tsyview that starts the viewer
// without exec (or through a shell or a tool of its own) hands the
// connection to a grandchild.
bool started_by_link(pid_t pid, pid_t child) {
  for (int generation = 0; generation <= kMostGenerations && pid > 1; generation++) {
    if (pid == child) return true;
    pid = parent_of(pid);
  }
  return false;
}

// Ends the viewer started as child and every process descending from it
// (a wrapper's viewer with its window) after a failed open, and reaps the
// child when it has gone at once.
void stop_viewer(pid_t child) {
  std::vector<pid_t> tree = {child};
  if (DIR *proc = opendir("/proc")) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // (process, parent)
    while (const dirent *e = readdir(proc)) {
      char *end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (end == e->d_name || *end != '\0' || pid <= 1) continue;
      const pid_t parent = parent_of(static_cast<pid_t>(pid));
      if (parent > 0) parents.emplace_back(static_cast<pid_t>(pid), parent);
    }
    closedir(proc);
    // Each round adds the children of the processes found so far.
    for (size_t i = 0; i < tree.size(); i++)
      for (const auto &[pid, parent] : parents)
        if (parent == tree[i]) tree.push_back(pid);
  }
  for (const pid_t pid : tree) kill(pid, SIGTERM);
  for (int i = 0; i < 40 && waitpid(child, nullptr, WNOHANG) == 0; i++) usleep(25000);
}

// Waits for the viewer's connection within the link wait. Connections from
// another user, or from any process but the viewer started as child and its
// descendants, are refused and the wait goes on. A viewer that ends before it has connected
// (it could not be started, or found no display) ends the wait at once.
// Returns the connected socket or -1 after reporting the failure; *ended is
// set once the child has ended and been reaped.
int accept_viewer(int lsock, pid_t child, int exec_error, bool *ended) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(link_wait_ms);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int slice = left < 0 ? 0 : left < kChildCheckMs ? static_cast<int>(left) : kChildCheckMs;
    int w = wait_readable(lsock, slice);
    // A connection made before the viewer ended is still queued.
    if (w == 0 && !*ended && viewer_ended(child, exec_error)) {
      *ended = true;
      if ((w = wait_readable(lsock, 0)) == 0) return -1;
    }
    if (w < 0) {
      report_errno("PlotOpen: select error", errno);
      return -1;
    }
    if (w == 0 && left > slice) continue;
    if (w == 0) {
      std::fprintf(stderr, "PlotOpen: xpane not responding: timed out during accept\n");
      return -1;
    }
    const int conn = accept4(lsock, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      report_errno("PlotOpen: accept failed", errno);
      return -1;
    }
    ucred cred = {};
    socklen_t cred_len = sizeof cred;
    const bool known = getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &cred_len) == 0;
    // The child executes the viewer itself, so the viewer has its process
    // id, or a wrapper does and the viewer descends from it; any other
    // process of the user would be handed the whole plot.
    if (known && cred.uid == geteuid() && started_by_link(cred.pid, child)) return conn;
    if (known && cred.uid == geteuid())
      std::fprintf(stderr, "PlotOpen: refused connection from process %ld\n", static_cast<long>(cred.pid));
    else
      std::fprintf(stderr, "PlotOpen: refused connection from user %ld\n", static_cast<long>(cred.uid));
    close(conn);
  }
}

}  // namespace

int PlotSendFull(int fd, const void *data, size_t n) {
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    // MSG_NOSIGNAL: a peer that has gone turns into EPIPE, not a silent death.
    const ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return -2;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return 0;
}

ssize_t PlotReadFull(int fd, void *data, size_t n) {
  char *p = static_cast<char *>(data);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

const char *PlotStartFailure() { return start_failure.c_str(); }

int PlotOpen(const char *const *argv) {
  start_failure.clear();
  if (_PlotLink.flags & LINK_OPEN) {
    std::fprintf(stderr, "PlotOpen: link already open\n");
    return -1;
  }
  char path[sizeof kLinkTemplate];
  const int lsock = bind_socket(path);
  if (lsock < 0) return -1;

  // Until the wait has ended the socket file is removed at exit or on an
  // interrupt as well.
  gcleanup_hold(GG_CLEANUP_LINK, path);
  auto fail = [&]() {
    close(lsock);
    unlink(path);
    gcleanup_drop(GG_CLEANUP_LINK);
    return -1;
  };
  if (listen(lsock, 1) < 0) {
    report_errno("PlotOpen: can't listen on socket", errno);
    return fail();
  }

  // The child only executes: its vector is built here.
  size_t ntokens = 0;
  while (argv && argv[ntokens]) ntokens++;
  char **child_argv = static_cast<char **>(std::malloc((ntokens + 4) * sizeof(char *)));
  if (child_argv == nullptr) {
    std::fprintf(stderr, "PlotOpen: can't allocate arg vector\n");
    return fail();
  }
  child_argv[0] = const_cast<char *>("tsyview");
  child_argv[1] = const_cast<char *>("-linkname");
  child_argv[2] = path;
  for (size_t i = 0; i < ntokens; i++) child_argv[3 + i] = const_cast<char *>(argv[i]);
  child_argv[3 + ntokens] = nullptr;

  // exec's error number comes back on this pipe, which a successful exec
  // closes empty.
  int exec_report[2] = {-1, -1};
  if (pipe2(exec_report, O_CLOEXEC) != 0) exec_report[0] = exec_report[1] = -1;
  const pid_t child = fork();
  if (child < 0) {
    report_errno("PlotOpen: fork failed", errno);
    std::free(child_argv);
    for (int fd : exec_report)
      if (fd >= 0) close(fd);
    return fail();
  }
  if (child == 0) {
    execvp("tsyview", child_argv);
    const int err = errno;
    if (exec_report[1] < 0 || write(exec_report[1], &err, sizeof err) != static_cast<ssize_t>(sizeof err))
      report_errno("PlotOpen: exec failed", err);
    _exit(1);  // exit() would flush the parent's stdio buffers a second time
  }
  std::free(child_argv);
  if (exec_report[1] >= 0) close(exec_report[1]);

  bool ended = false;  // the child has ended and been reaped: its id is free
  const int conn = accept_viewer(lsock, child, exec_report[0], &ended);
  if (exec_report[0] >= 0) close(exec_report[0]);
  if (conn < 0) {
    // No window of a viewer that never got the plot stays behind.
    if (!ended) stop_viewer(child);
    return fail();
  }
  // The viewer has the link (it may have ended since): its name is of no
  // more use.
  start_failure.clear();
  close(lsock);
  unlink(path);
  gcleanup_drop(GG_CLEANUP_LINK);
  _PlotLink.linkname = path;
  _PlotLink.socket = conn;
  _PlotLink.child = child;
  _PlotLink.flags = LINK_OPEN;
  return 0;
}

int Plot(const PlotCmd *pc, const char *text) {
  if (pc == nullptr || !usable()) return -1;
  const char *too_long = pc->command == 't'          ? "Plot: label too long\n"
                         : pc->command == 'C'        ? "Plot: color too long\n"
                         : pc->command == PLOT_TITLE ? "PlotTitle: title too long\n"
                                                     : "Plot: font too long\n";
  return send_record(pc, text, "Plot", too_long);
}

void PlotClose(int terminate) {
  if (!(_PlotLink.flags & LINK_OPEN)) return;
  PlotCmd rec = {};
  rec.command = terminate ? PLOT_CLOSE_EXIT : PLOT_CLOSE;
  // A broken link carries no close record, so no echo is awaited (a stopped
  // viewer would keep the program for the whole wait).
  const bool sent = Plot(&rec, nullptr) == 0;
  shutdown(_PlotLink.socket, SHUT_WR);
  // Wait for the echo; whole records are read so the command byte stays aligned.
  while (sent && wait_readable(_PlotLink.socket, link_wait_ms) > 0) {
    PlotCmd reply;
    if (PlotReadFull(_PlotLink.socket, &reply, sizeof reply) != static_cast<ssize_t>(sizeof reply)) break;
    if (reply.command == PLOT_CLOSE) break;
  }
  close(_PlotLink.socket);
  _PlotLink.socket = -1;
  _PlotLink.flags = 0;
}

int PlotPointerWait(int *x_ret, int *y_ret, int *but_ret, int *mod_ret, struct timeval *timeout) {
  return pointer_query(PLOT_POINTER_WAIT, "PointerWait", x_ret, y_ret, but_ret, mod_ret, timeout);
}

int PlotPointerRead(int *x_ret, int *y_ret, int *mod_ret, struct timeval *timeout) {
  return pointer_query(PLOT_POINTER_READ, "PointerRead", x_ret, y_ret, nullptr, mod_ret, timeout);
}

int PlotSetTitle(const char *title) {
  if (!usable()) return -1;
  PlotCmd rec = {};
  rec.command = PLOT_TITLE;
  return send_record(&rec, title, "PlotTitle", "PlotTitle: title too long\n");
}

char *newstr(const char *str) {
  if (str == nullptr) return nullptr;
  const size_t n = std::strlen(str) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, str, n);
  return copy;
}

void PlotSetLinkWait(int milliseconds) { link_wait_ms = milliseconds < 0 ? 0 : milliseconds; }
