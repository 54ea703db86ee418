// The save-name proposal of the viewer's save dialog, and what a print job
// reports when it fails.
#include "ViewOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(ViewOutput, SaveNameIsTheTitleCutAtTheFirstDotOrBlank) {
  struct {
    const char *title, *proposal;
  } cases[] = {
      {"box.plot", "box.plot"},
      {"Overlaid Plot", "Overlaid.plot"},
      {"/tmp/xpaneAb12Cd", "/tmp/xpaneAb12Cd.plot"},  // a plot read from standard input
      {"dir.v2/a.plot", "dir.plot"},
      {"tab\there", "tab.plot"},
      {"line\nbreak", "line.plot"},
      {"", "unnamed.plot"},
      {nullptr, "unnamed.plot"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ProposeSaveName(c.title), c.proposal) << (c.title ? c.title : "(null)");
}

// Print jobs run with stand-ins of the converter and the spooler, each a
// script that reads its input and exits with a given status, found through
// a search path of their folder alone. The job reports the reason of a
// failure on its pipe and nothing when both succeed, and removes its file.
TEST(ViewOutput, APrintJobReportsWhyItFailed) {
  char tmpl[] = "/tmp/view-output-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  auto script = [&](const std::string &name, int status) {
    const std::string path = dir + "/" + name;
    FILE *fp = std::fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    std::fprintf(fp, "#!/bin/sh\n/bin/cat > /dev/null\nexit %d\n", status);
    std::fclose(fp);
    ASSERT_EQ(chmod(path.c_str(), 0700), 0);
  };
  const struct {
    int converter, spooler;  // exit statuses; -1: not on the search path
    std::string report;
  } cases[] = {
      {0, 0, ""},
      {0, -1, "can't run lpr: No such file or directory"},
      {-1, 0, "can't run plot2ps: No such file or directory"},
      {0, 3, "lpr exited with status 3"},
      {1, 0, "plot2ps exited with status 1"},
      {1, 3, "lpr exited with status 3"},
  };
  // Runs a job of a one-command plot file: its report (nothing read when
  // read_report is false: the reader is closed at once, as by a viewer that
  // has quit) and its exit status.
  const std::string plot = dir + "/job.plot";
  struct Job {
    std::string said;
    int status = -1;
  };
  auto run_job = [&](bool read_report) {
    Job job;
    FILE *fp = std::fopen(plot.c_str(), "w");
    if (fp == nullptr) return job;
    std::fputs("e", fp);
    std::fclose(fp);
    int report[2];
    if (pipe(report) != 0) return job;
    if (!read_report) close(report[0]);
    const int pid = StartPrintJob("viewer", plot.c_str(), "", report[1]);
    close(report[1]);
    char buf[256];
    if (read_report) {
      for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;)
        job.said.append(buf, static_cast<size_t>(n));
      close(report[0]);
    }
    if (pid <= 0 || waitpid(pid, &job.status, 0) != pid) job.status = -1;
    return job;
  };
  const std::string path = std::getenv("PATH");
  setenv("PATH", dir.c_str(), 1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.report);
    unlink((dir + "/plot2ps").c_str());
    unlink((dir + "/lpr").c_str());
    if (c.converter >= 0) script("plot2ps", c.converter);
    if (c.spooler >= 0) script("lpr", c.spooler);
    const Job job = run_job(true);
    EXPECT_TRUE(WIFEXITED(job.status) && WEXITSTATUS(job.status) == 0) << job.status;
    EXPECT_EQ(job.said, c.report.empty() ? "" : c.report + "\n");
    EXPECT_NE(access(plot.c_str(), F_OK), 0);
  }
  // A viewer that has quit reads no report: the failing job still ends as
  // it should and removes its file.
  unlink((dir + "/lpr").c_str());
  const Job unread = run_job(false);
  EXPECT_TRUE(WIFEXITED(unread.status) && WEXITSTATUS(unread.status) == 0) << unread.status;
  EXPECT_NE(access(plot.c_str(), F_OK), 0);
  setenv("PATH", path.c_str(), 1);
  const std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
