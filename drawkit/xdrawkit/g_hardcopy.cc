// Hardcopy recorder.
#include "g_hardcopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "g_cleanup.h"
#include "g_gvt.h"
#include "g_prims.h"
#include "outfile.h"
#include "plotfile.h"
#include "xdrawkit.h"

namespace {

std::string temp_plotname;  // path of the temporary recording file
int fildes = -1;            // the open temporary file
int temp_open = 0;          // 1 while fildes is open
int temp_exists = 0;        // 1 while the temporary file exists
int hc_file_count = 0;      // last number used for an automatic save name
std::string fname;          // target of the last save; gsave returns it
std::string command;        // the last outside command run, for its message
int flush_errno = 0;        // first failed buffer write of this recording, 0 if none

const char *const linetexture[5] = {"solid", "dotted", "dotdashed", "shortdashed", "longdashed"};

const char kTempName[] = "dkhcopyXXXXXX";

// Writes all n bytes, going on after partial writes and signals. Returns
// false with errno set on failure.
bool write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t r = write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      errno = EIO;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Empties the buffer into the temporary file. A failure is kept for the next
// save, which must not present a cut recording as a plot file.
void hc_flush() {
  if (GGhc_count > 0 && !write_all(fildes, GGhc_buff, static_cast<size_t>(GGhc_count)) && flush_errno == 0)
    flush_errno = errno;
  GGhc_count = 0;
}

inline void hc_byte(int c) {
  if (!GG_.hardcopy) return;
  if (GGhc_count == GG_HC_BUFFSIZE) hc_flush();
  GGhc_buff[GGhc_count++] = static_cast<char>(c);
}

// A 16-bit operand, low byte first.
void hc_short(int v) {
  const unsigned u = static_cast<unsigned>(v);
  hc_byte(static_cast<int>(u & 0xffu));
  hc_byte(static_cast<int>((u >> 8) & 0xffu));
}

// Directory of the temporary file: /usr/tmp where it is a usable directory,
// else /var/tmp, else /tmp.
const char *temp_dir() {
  for (const char *dir : {"/usr/tmp", "/var/tmp"}) {
    struct stat st;
    if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK | X_OK) == 0) return dir;
  }
  return "/tmp";
}

// A save name is taken when anything exists under it, readable or not
// (a dangling link included).
bool name_taken(const std::string &name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 || errno != ENOENT;
}

void close_temp() {
  if (temp_open) close(fildes);
  fildes = -1;
  temp_open = 0;
}

// Ends graphics, then stops: the recording on disk is not whole.
[[noreturn]] void write_fatal() {
  const std::string path = temp_plotname;
  gexit(1);
  drawkit_fatal_error("gsave: can't write to file %s", path.c_str());
}

// Copies the recording as it is on disk to the open file out. Returns 0, or
// the system error of the failing step.
int copy_to(int out) {
  static char buf[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t r = pread(fildes, buf, sizeof buf, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return 0;
    if (!write_all(out, buf, static_cast<size_t>(r))) return errno;
    offset += r;
  }
}

// Copies the recording to target through the shared replacement: a regular
// file (or a new name) is written as a temporary file beside it and renamed
// over it once complete and on the disk, keeping the old file's mode and
// owner, so a failure leaves an old file as it was and no partial one; a
// device or FIFO is written directly. Returns 0, or the system error of the
// failing step.
int copy_recording(const char *target) {
  int out = -1;
  const int handle = outfile_open(target, &out);
  if (handle < 0) return errno;
  if (const int err = copy_to(out)) {
    outfile_abort(handle);
    return err;
  }
  return outfile_commit(handle);
}

// The text of a copy to target refused or failed with the system error
// err: the folder that takes no file, else the reason the shared
// replacement gave, else the system's.
[[noreturn]] void copy_refused(const std::string &target, int err) {
  const std::string folder = outfile_failed_folder();
  const std::string why = outfile_refusal();
  if (!folder.empty())
    drawkit_fatal_error("gsave: can't copy to file %s: can't create a file in folder %s: %s",
                        target.c_str(), folder.c_str(), std::strerror(err));
  drawkit_fatal_error("gsave: can't copy to file %s: %s", target.c_str(),
                      why.empty() ? std::strerror(err) : why.c_str());
}

}  // namespace

void ghardcopy(int flag) {
  GGStopGuard guard;
  close_temp();
  // An earlier recording can no longer be reached: it goes either way.
  if (temp_exists) unlink(temp_plotname.c_str());
  gcleanup_drop(GG_CLEANUP_RECORDING);
  temp_exists = 0;
  GG_.hardcopy = 0;
  GGhc_count = 0;
  if (!flag) return;

  const char *dir = temp_dir();
  const std::string tmpl = std::string(dir) + "/" + kTempName;
  std::string path = tmpl;
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "can't create file in %s: %s\n", dir, std::strerror(errno));
    drawkit_fatal_error("ghardcopy: can't create file %s", tmpl.c_str());
  }
  temp_plotname = path;
  // Nothing of the recording may outlive the program, however it ends.
  gcleanup_hold(GG_CLEANUP_RECORDING, path.c_str());
  fildes = fd;
  temp_open = temp_exists = 1;
  flush_errno = 0;
  GG_.hardcopy = 1;
  int s1, s2, s3, s4;
  GGviewport_space(&s1, &s2, &s3, &s4);
  hc_space(s1, s2, s3, s4);
}

const char *gsave(const char *name, int verbose) {
  GGStopGuard guard;
  if (!GG_.hardcopy || !temp_open) {
    gexit(1);
    drawkit_fatal_error("gsave: can't write hardcopy file if hardcopy flag isn't on");
  }
  hc_move(0, 0);
  hc_move(0, 0);
  hc_texture(0);

  if (name != nullptr) {
    fname = name;
  } else {
    do fname = "frame" + std::to_string(++hc_file_count) + ".plot";
    while (name_taken(fname));
  }

  hc_flush();
  if (flush_errno != 0) write_fatal();

  if (const int err = copy_recording(fname.c_str())) {
    const std::string target = fname;
    gexit(1);
    copy_refused(target, err);
  }
  if (verbose) {
    std::printf("Created file %s\n", fname.c_str());
    std::fflush(stdout);
  }
  return fname.c_str();
}

void gimagen(int verbose) {
  GGStopGuard guard;
  const std::string name = gsave(nullptr, 0);
  if (verbose) std::printf("Plotting file %s on the Imagen . . . .", name.c_str());
  // The printer's output must follow ours, and its child must not repeat it.
  std::fflush(stdout);
  std::fflush(stderr);
  command = "dkimprnt " + name;
  const pid_t pid = fork();
  if (pid == 0) {
    // The stop signal is held back here (and in a handler); the printer gets
    // it as usual.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    char *const argv[] = {const_cast<char *>("dkimprnt"), const_cast<char *>(name.c_str()), nullptr};
    execvp("dkimprnt", argv);
    _exit(127);
  }
  int status = 0;
  if (pid > 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  if (pid < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 127)) {
    gexit(1);
    drawkit_fatal_error("gimagen: couldn't issue shell command:\n%s", command.c_str());
  }
  if (verbose) {
    std::printf(" . . . done!\n");
    std::fflush(stdout);
  }
}

void hc_space(int x0, int y0, int x1, int y1) {
  GGStopGuard guard;
  hc_byte('s');
  hc_short(x0);
  hc_short(y0);
  hc_short(x1);
  hc_short(y1);
}

void hc_move(int xi, int yi) {
  GGStopGuard guard;
  hc_byte('m');
  hc_short(xi);
  hc_short(yi);
}

void hc_cont(int xi, int yi) {
  GGStopGuard guard;
  hc_byte('n');
  hc_short(xi);
  hc_short(yi);
}

void hc_point(int xi, int yi) {
  GGStopGuard guard;
  hc_byte('p');
  hc_short(xi);
  hc_short(yi);
}

void hc_circle(int xi, int yi, int ri) {
  GGStopGuard guard;
  hc_byte('c');
  hc_short(xi);
  hc_short(yi);
  hc_short(ri);
}

void hc_erase(void) {
  GGStopGuard guard;
  hc_byte('e');
}

void hc_texture(int mode) {
  GGStopGuard guard;
  hc_byte('f');
  hc_putstring(linetexture[mode < 0 ? 0 : mode > 4 ? 4 : mode]);
}

void hc_label(const char *s) {
  GGStopGuard guard;
  hc_byte('t');
  hc_putstring(s);
}

void hc_color(const char *s) {
  GGStopGuard guard;
  hc_byte('C');
  hc_putstring(s);
}

void hc_font(const char *s) {
  GGStopGuard guard;
  hc_byte('F');
  hc_putstring(s);
}

void hc_fill(int mode) {
  GGStopGuard guard;
  hc_byte('G');
  hc_putstring(mode > 0 ? "opaque" : "transparent");
}

void hc_poly(int count) {
  GGStopGuard guard;
  hc_byte('P');
  hc_short(count);
}

void hc_polydraw(void) {
  GGStopGuard guard;
  hc_byte(PLOT_POLY_END);
}

void hc_blob(int npoints, const int *xarray, const int *yarray) {
  GGStopGuard guard;
  hc_poly(npoints);
  for (int i = 0; i < npoints; i++) hc_point(xarray[i], yarray[i]);
  hc_polydraw();
}

void hc_putstring(const char *s) {
  GGStopGuard guard;
  if (!GG_.hardcopy) return;
  for (int i = 0; s != nullptr && s[i] != '\0' && i < PLOT_STRING_MAX; i++) hc_byte(s[i] == '\n' ? ' ' : s[i]);
  hc_byte('\0');
}

void hc_reset(void) { ghardcopy(1); }

const char *hc_tempname(void) { return temp_exists ? temp_plotname.c_str() : ""; }

void gsave_check(const char *name) {
  if (name == nullptr || outfile_check(name, 0) == 0) return;
  copy_refused(name, errno);
}
