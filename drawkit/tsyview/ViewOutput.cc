// Print pipeline and save-name proposal.
#include "ViewOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void ReapChildren(int) {
  int saved = errno;
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = saved;
}

// Runs one command of the pipeline with the given standard input and output.
// *exec_error gets the read end of a pipe that carries exec's error number
// when the command cannot be run, and ends empty when it runs (-1 when
// there is none).
pid_t Spawn(const char *const argv[], int in, int out, int close1, int close2, int *exec_error) {
  int errors[2] = {-1, -1};
  if (pipe2(errors, O_CLOEXEC) != 0) errors[0] = errors[1] = -1;
  pid_t pid = fork();
  if (pid != 0) {
    if (errors[1] >= 0) close(errors[1]);
    if (pid < 0 && errors[0] >= 0) close(errors[0]);
    *exec_error = pid < 0 ? -1 : errors[0];
    return pid;
  }
  if (errors[0] >= 0) close(errors[0]);
  if (in != 0) {
    dup2(in, 0);
    close(in);
  }
  if (out != 1) {
    dup2(out, 1);
    close(out);
  }
  if (close1 >= 0) close(close1);
  if (close2 >= 0) close(close2);
  execvp(argv[0], const_cast<char *const *>(argv));
  const int err = errno;
  if (errors[1] >= 0 && write(errors[1], &err, sizeof err) != static_cast<ssize_t>(sizeof err))
    std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(err));
  _exit(127);
}

// Why one command of the pipeline failed, or "" when it ran and succeeded:
// its process pid and the pipe of its exec error (closed here).
std::string CommandFailure(const char *name, pid_t pid, int exec_error) {
  int err = 0;
  if (exec_error >= 0) {
    if (read(exec_error, &err, sizeof err) != static_cast<ssize_t>(sizeof err)) err = 0;
    close(exec_error);
  }
  if (pid < 0) return std::string("can't start ") + name + ": fork failed";
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (err != 0) return std::string("can't run ") + name + ": " + std::strerror(err);
  char text[96];
  if (WIFSIGNALED(status)) {
    std::snprintf(text, sizeof text, "%s was killed by signal %d", name, WTERMSIG(status));
    return text;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    std::snprintf(text, sizeof text, "%s exited with status %d", name, WEXITSTATUS(status));
    return text;
  }
  return "";
}

// Writes the reason of a failed job, one line, to report_fd (when there is
// one). Called once the pipeline's commands have ended, so that ignoring
// the broken pipe here changes nothing for them.
void Report(int report_fd, const std::string &why) {
  if (report_fd < 0 || why.empty()) return;
  // A viewer that has quit reads no report: the job must still get to
  // removing its file.
  signal(SIGPIPE, SIG_IGN);
  const std::string line = why + "\n";
  if (write(report_fd, line.data(), line.size()) < 0) {
    // The viewer has gone: nobody is left to tell.
  }
}

// The print child: detach, run plot2ps < tmpfile | lpr [pprinter], report a
// failure, clean up.
[[noreturn]] void PrintChild(const char *tmpfile, const char *pprinter, int report_fd) {
  signal(SIGCHLD, SIG_DFL);  // this child waits for its own pipeline
  int tty = open("/dev/tty", O_RDWR);
  if (tty > 0) {
    ioctl(tty, TIOCNOTTY, nullptr);
    close(tty);
  }
  setpgid(0, 0);

  int in = open(tmpfile, O_RDONLY);
  int pipefd[2] = {-1, -1};
  if (in < 0) {
    Report(report_fd, std::string("can't read ") + tmpfile + ": " + std::strerror(errno));
  } else if (pipe(pipefd) != 0) {
    Report(report_fd, std::string("can't make a pipe: ") + std::strerror(errno));
    close(in);
  } else {
    const char *conv[] = {"plot2ps", nullptr};
    const char *lpr[] = {"lpr", pprinter != nullptr && pprinter[0] != '\0' ? pprinter : nullptr,
                         nullptr};
    int conv_error = -1, lpr_error = -1;
    pid_t a = Spawn(conv, in, pipefd[1], pipefd[0], -1, &conv_error);
    pid_t b = Spawn(lpr, pipefd[0], 1, pipefd[1], in, &lpr_error);
    close(pipefd[0]);
    close(pipefd[1]);
    close(in);
    const std::string conv_failure = CommandFailure("plot2ps", a, conv_error);
    const std::string lpr_failure = CommandFailure("lpr", b, lpr_error);
    // A spooler that fails leaves the converter writing into a closed pipe:
    // the spooler's failure is the one that says why.
    Report(report_fd, !lpr_failure.empty() ? lpr_failure : conv_failure);
  }
  if (report_fd >= 0) close(report_fd);
  unlink(tmpfile);
  _exit(0);
}

}  // namespace

std::string ProposeSaveName(const char *title) {
  std::string name = title != nullptr ? title : "";
  name = name.substr(0, name.find_first_of(". \t\n"));
  if (title == nullptr || title[0] == '\0') name = "unnamed";
  return name + ".plot";
}

void InstallChildReaper() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = ReapChildren;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &sa, nullptr);
}

int StartPrintJob(const char *prog, const char *tmpfile, const char *pprinter, int report_fd) {
  std::fflush(nullptr);  // nothing buffered may be written twice
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "%s: fork failed\n", prog);
    return -1;
  }
  if (pid == 0) PrintChild(tmpfile, pprinter, report_fd);
  return pid;
}
