// Stand-in viewer for the plot link tests. Started by the library as
// "tsyview -linkname <path> [options]", it connects, logs its arguments and
// every record it receives as text lines, echoes the close record and answers
// pointer requests at once.
//
// Environment (set by the tests):
//   TSYVIEW_STANDIN_LOG      file the lines are appended to (standard error if unset)
//   TSYVIEW_STANDIN_MODE     misbehaviour: "noconnect" (logs the socket file's
//                            permissions, never connects; leaves once the
//                            socket file is gone), "quit" (leaves with status 1
//                            without connecting, as a viewer without a
//                            display does), "exit" (connects
//                            and leaves at once), "die=N" (leaves without a word
//                            after N records), "mute" (never answers pointer
//                            requests), "stale" (sends another command's reply and
//                            an outdated reply before each answer), "split"
//                            (sends each reply and the echo in two pieces), "foreign"
//                            (first connects under the real user id, which the
//                            link must refuse, then under its own), "intruder"
//                            (a process of its own starts first and connects
//                            under the same user id, which the link must
//                            refuse as well: it descends from no process the
//                            link started; then it connects itself), "linger"
//                            (logs "pid N"; when its connection is refused it
//                            logs "refused" and stays, as a viewer window would,
//                            until it is ended), "stall" (connects and then
//                            reads nothing, as a stopped viewer; leaves once the
//                            link is closed)
//   TSYVIEW_STANDIN_REPLIES  pointer answers "x y button modifiers;..." used in
//                            turn, the last one repeated (default "100 200 1 256")
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PlotI.h"
#include "plotcmd_text.h"

namespace {

FILE *logfp = stderr;

void log_line(const std::string &line) {
  std::fprintf(logfp, "%s\n", line.c_str());
  std::fflush(logfp);
}

struct Reply {
  int x, y, button, modifiers;
};

std::vector<Reply> parse_replies(const char *spec) {
  std::vector<Reply> out;
  std::stringstream all(spec ? spec : "100 200 1 256");
  std::string one;
  while (std::getline(all, one, ';')) {
    std::istringstream in(one);
    Reply r;
    if (in >> r.x >> r.y >> r.button >> r.modifiers) out.push_back(r);
  }
  if (out.empty()) out.push_back({100, 200, 1, 256});
  return out;
}

// Sockets other than our own that came with the process: the link must not
// leak its listening socket into the viewer.
void log_inherited_sockets() {
  DIR *dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own[] = {dirfd(dir), fileno(logfp)};
  while (dirent *e = readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    if (fd <= 2 || fd == own[0] || fd == own[1]) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) log_line("inherited socket");
  }
  closedir(dir);
}

int connect_to(const char *path) {
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
    log_line(std::string("connect failed: ") + std::strerror(errno));
    std::exit(1);
  }
  return s;
}

bool read_all(int fd, void *data, size_t n, size_t *got) {
  char *p = static_cast<char *>(data);
  *got = 0;
  while (*got < n) {
    const ssize_t r = read(fd, p + *got, n - *got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    *got += static_cast<size_t>(r);
  }
  return true;
}

bool split_records = false;

// In "split" mode a record goes out in two pieces with a pause between them,
// as a stream socket may deliver it.
void send_record(int fd, const PlotCmd &rec) {
  const char *p = reinterpret_cast<const char *>(&rec);
  size_t first = split_records ? 5 : sizeof rec;
  if (send(fd, p, first, MSG_NOSIGNAL) != static_cast<ssize_t>(first)) log_line("reply failed");
  if (first == sizeof rec) return;
  usleep(20000);
  if (send(fd, p + first, sizeof rec - first, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof rec - first))
    log_line("reply failed");
}

void answer_pointer(int fd, const PlotCmd &req, const Reply &r, bool stale) {
  PlotCmd out = {};
  out.command = req.command;
  out.args.pointer.x = static_cast<int16_t>(r.x);
  out.args.pointer.y = static_cast<int16_t>(r.y);
  out.args.pointer.buttons = static_cast<int16_t>(req.command == PLOT_POINTER_WAIT ? r.button : 0);
  out.args.pointer.modifiers = static_cast<int16_t>(r.modifiers);
  out.args.pointer.timestamp = req.args.timestamp.timestamp;
  if (stale) {
    PlotCmd other = out;
    other.command = req.command == PLOT_POINTER_WAIT ? PLOT_POINTER_READ : PLOT_POINTER_WAIT;
    other.args.pointer.x = -7;
    send_record(fd, other);
    PlotCmd old = out;
    old.args.pointer.timestamp -= 1;
    old.args.pointer.x = -8;
    send_record(fd, old);
  }
  send_record(fd, out);
}

}  // namespace

int main(int argc, char **argv) {
  alarm(20);  // never outlive a test that went wrong
  const std::string mode = std::getenv("TSYVIEW_STANDIN_MODE") ? std::getenv("TSYVIEW_STANDIN_MODE") : "";
  const uid_t own_euid = geteuid();
  const bool foreign = mode == "foreign" && getuid() != own_euid;
  if (foreign && seteuid(getuid()) != 0) return 2;

  if (const char *path = std::getenv("TSYVIEW_STANDIN_LOG")) {
    logfp = std::fopen(path, "a");
    if (logfp == nullptr) return 2;
  }
  for (int i = 0; i < argc; i++) log_line(std::string("arg ") + argv[i]);
  log_inherited_sockets();

  const char *linkname = nullptr;
  for (int i = 1; i + 1 < argc; i++)
    if (std::strcmp(argv[i], "-linkname") == 0) linkname = argv[i + 1];
  if (linkname == nullptr) {
    log_line("no link name");
    return 2;
  }

  if (mode == "quit") return 1;
  if (mode == "noconnect") {
    struct stat st;
    if (stat(linkname, &st) == 0) {
      char line[64];
      std::snprintf(line, sizeof line, "socket mode %o", static_cast<unsigned>(st.st_mode & 0777));
      log_line(line);
    }
    while (stat(linkname, &st) == 0) usleep(10000);
    return 0;
  }

  if (mode == "intruder") {
    // The intruder is a grandchild whose parent leaves at once: it no longer
    // descends from the stand-in. It reports through the pipe when done.
    int done[2];
    if (pipe(done) != 0) return 2;
    const pid_t middle = fork();
    if (middle == 0) {
      const pid_t parent = getpid();
      if (fork() == 0) {
        close(done[0]);
        while (getppid() == parent) usleep(1000);
        const int t = connect_to(linkname);
        char byte;
        log_line(read(t, &byte, 1) == 0 ? "intruder refused" : "intruder accepted");
        _exit(0);
      }
      _exit(0);
    }
    close(done[1]);
    char byte;
    if (middle < 0 || waitpid(middle, nullptr, 0) != middle || read(done[0], &byte, 1) != 0) return 2;
    close(done[0]);
  }
  if (mode == "linger") log_line("pid " + std::to_string(getpid()));
  int s = connect_to(linkname);
  if (mode == "linger") {
    char byte;
    if (read(s, &byte, 1) == 0) {
      log_line("refused");
      for (;;) pause();
    }
  }
  if (mode == "stall") {
    pollfd p = {s, POLLRDHUP, 0};
    while (poll(&p, 1, -1) < 0 || !(p.revents & (POLLRDHUP | POLLHUP))) {
    }
    log_line("stalled link closed");
    return 0;
  }
  if (foreign) {
    char byte;
    if (read(s, &byte, 1) == 0) log_line("refused");
    close(s);
    if (seteuid(own_euid) != 0) return 2;
    s = connect_to(linkname);
  }
  if (mode == "exit") return 0;

  split_records = mode == "split";
  int die_after = -1;
  if (mode.rfind("die=", 0) == 0) die_after = std::atoi(mode.c_str() + 4);
  const std::vector<Reply> replies = parse_replies(std::getenv("TSYVIEW_STANDIN_REPLIES"));
  size_t next_reply = 0;

  for (int count = 1;; count++) {
    PlotCmd rec;
    size_t got;
    if (!read_all(s, &rec, sizeof rec, &got)) {
      log_line(got == 0 ? "eof" : "short record");
      return got == 0 ? 0 : 1;
    }
    if (rec.pad[0] || rec.pad[1] || rec.pad[2]) log_line("nonzero padding");
    std::string text;
    const int c = rec.command;
    if (c == 't' || c == 'C' || c == 'F' || c == PLOT_TITLE) {
      if ((c != PLOT_TITLE) && rec.args.label.label != 0) log_line("nonzero string address");
      unsigned char n;
      char buf[256];
      if (!read_all(s, &n, 1, &got) || !read_all(s, buf, n, &got)) {
        log_line("short chunk");
        return 1;
      }
      text.assign(buf, n);
    }
    log_line(FormatPlotCmd(rec, text, true));
    if (die_after >= 0 && count >= die_after) _exit(3);

    if (c == PLOT_CLOSE || c == PLOT_CLOSE_EXIT) {
      rec.command = PLOT_CLOSE;
      send_record(s, rec);
      return 0;
    }
    if ((c == PLOT_POINTER_WAIT || c == PLOT_POINTER_READ) && mode != "mute") {
      answer_pointer(s, rec, replies[next_reply < replies.size() ? next_reply : replies.size() - 1],
                     mode == "stale");
      next_reply++;
    }
  }
}
