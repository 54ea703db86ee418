// Print pipeline and save-name proposal.
#include "ViewOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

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
pid_t Spawn(const char *const argv[], int in, int out, int close1, int close2) {
  pid_t pid = fork();
  if (pid != 0) return pid;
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
  std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(errno));
  _exit(127);
}

// The print child: detach, run plot2ps < tmpfile | lpr [pprinter], clean up.
[[noreturn]] void PrintChild(const char *tmpfile, const char *pprinter) {
  signal(SIGCHLD, SIG_DFL);  // this child waits for its own pipeline
  int tty = open("/dev/tty", O_RDWR);
  if (tty > 0) {
    ioctl(tty, TIOCNOTTY, nullptr);
    close(tty);
  }
  setpgid(0, 0);

  int in = open(tmpfile, O_RDONLY);
  int pipefd[2] = {-1, -1};
  if (in >= 0 && pipe(pipefd) == 0) {
    const char *conv[] = {"plot2ps", nullptr};
    const char *lpr[] = {"lpr", pprinter != nullptr && pprinter[0] != '\0' ? pprinter : nullptr,
                         nullptr};
    pid_t a = Spawn(conv, in, pipefd[1], pipefd[0], -1);
    pid_t b = Spawn(lpr, pipefd[0], 1, pipefd[1], in);
    close(pipefd[0]);
    close(pipefd[1]);
    close(in);
    if (a > 0) waitpid(a, nullptr, 0);
    if (b > 0) waitpid(b, nullptr, 0);
  } else if (in >= 0) {
    close(in);
  }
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

int StartPrintJob(const char *prog, const char *tmpfile, const char *pprinter) {
  std::fflush(nullptr);  // nothing buffered may be written twice
  pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "%s: fork failed\n", prog);
    return -1;
  }
  if (pid == 0) PrintChild(tmpfile, pprinter);
  return pid;
}
