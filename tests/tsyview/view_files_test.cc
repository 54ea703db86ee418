// Checking plot files before the viewer shows them: what each kind of file
// is found to be, the message the user gets, and the search for the next
// file that can be shown.
#include "ViewFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "unix_socket.h"

namespace {

std::string S(int v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

class ViewFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/view-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string File(const std::string &name, const std::string &bytes) {
    std::string path = dir_ + "/" + name;
    FILE *fp = std::fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
    return path;
  }
  std::string dir_;
};

const std::string kBox = std::string("s") + S(0) + S(0) + S(100) + S(100) + "Cred" + std::string(1, '\0') +
                         "P" + S(3) + "p" + S(0) + S(0) + "p" + S(9) + S(0) + "p" + S(9) + S(9) +
                         "E";

TEST_F(ViewFiles, EachKindOfFileIsToldApart) {
  const struct {
    std::string bytes;
    PlotFileState state;
    std::string message;  // after the file's name
  } cases[] = {
      {kBox, PLOT_FILE_GOOD, ""},
      // A label ended by a newline, as readers accept.
      {kBox + "thello\n", PLOT_FILE_GOOD, ""},
      {kBox + "m" + S(1), PLOT_FILE_DAMAGED,
       " is damaged, shown as far as it goes: plot command read: premature EOF"},
      {kBox + "t" + std::string(1024, 'x') + std::string(1, '\0'), PLOT_FILE_DAMAGED,
       " is damaged, shown as far as it goes: plot command read: string too long"},
      {"", PLOT_FILE_NOT_A_PLOT, " is not a plot file: it holds no plot command"},
      {std::string(4, '\0'), PLOT_FILE_NOT_A_PLOT, " is not a plot file: it holds no plot command"},
      {std::string("m") + S(1), PLOT_FILE_NOT_A_PLOT, " is not a plot file: plot command read: premature EOF"},
      {"0 5.1 3.5 1.4 0.2\n", PLOT_FILE_NOT_A_PLOT, " is not a plot file: it holds only text"},
      // A byte that is no command after good commands: no plot either.
      {kBox + "x", PLOT_FILE_NOT_A_PLOT, " is not a plot file: byte 0x78 is no plot command"},
      // Text that reads as commands: two spaces, then a line cut short.
      {"some notes\nabout plots\n", PLOT_FILE_NOT_A_PLOT, " is not a plot file: it holds only text"},
      {"sabcdefgh", PLOT_FILE_NOT_A_PLOT, " is not a plot file: it holds only text"},
  };
  for (const auto &c : cases) {
    const std::string path = File("f.plot", c.bytes);
    std::string message = "stale";
    EXPECT_EQ(CheckPlotFile(path.c_str(), "f.plot", &message), c.state) << c.message;
    EXPECT_EQ(message, c.message.empty() ? "" : "f.plot" + c.message);
    EXPECT_EQ(PlotFileShowable(c.state), c.state == PLOT_FILE_GOOD || c.state == PLOT_FILE_DAMAGED);
  }
  std::string message;
  EXPECT_EQ(CheckPlotFile((dir_ + "/gone").c_str(), "gone", &message), PLOT_FILE_UNOPENABLE);
  EXPECT_EQ(message, "unable to open plot gone: No such file or directory");
  // A socket is no file to read.
  const std::string sock = dir_ + "/sock";
  const int s = BoundUnixSocket(sock);
  ASSERT_GE(s, 0);
  EXPECT_EQ(CheckPlotFile(sock.c_str(), "sock", &message), PLOT_FILE_UNOPENABLE);
  EXPECT_EQ(message, "unable to open plot sock: No such device or address");
  close(s);
}

// A plot given as a pipe (a shell's process substitution) can be read only
// once: the check must leave it whole for the plot's reader.
TEST_F(ViewFiles, APipeIsLeftUnreadForThePlot) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], kBox.data(), kBox.size()), static_cast<ssize_t>(kBox.size()));
  close(fds[1]);
  const std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
  std::string message = "stale";
  EXPECT_EQ(CheckPlotFile(path.c_str(), "pipe", &message), PLOT_FILE_GOOD);
  EXPECT_EQ(message, "");
  std::string left(kBox.size() + 1, '\0');
  EXPECT_EQ(read(fds[0], left.data(), left.size()), static_cast<ssize_t>(kBox.size()));
  left.resize(kBox.size());
  EXPECT_EQ(left, kBox);
  close(fds[0]);
}

// A named pipe is not even opened: opening it would wait for its writer,
// and closing it again would leave the writer without a reader and the
// plot's reader waiting for a writer that has gone. The check runs in a
// child, so that a check that waits ends with the test.
TEST_F(ViewFiles, ANamedPipeIsNeitherOpenedNorRead) {
  const std::string fifo = dir_ + "/ff";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);
    std::string message = "stale";
    const PlotFileState state = CheckPlotFile(fifo.c_str(), "ff", &message);
    _exit(state == PLOT_FILE_GOOD && message.empty() ? 0 : 1);
  }
  // While the check runs, a writer that does not wait finds a reader only
  // if the check has opened the pipe.
  bool opened = false;
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 250 && (done = waitpid(child, &status, WNOHANG)) == 0; i++) {
    const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) {
      opened = true;
      close(w);
    }
    usleep(20000);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_FALSE(opened);
  ASSERT_EQ(done, child) << "the check waited for a writer";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ViewFiles, NextShowableFilePassesOverTheOthersWithTheirMessages) {
  const std::string good = File("good.plot", kBox), text = File("text.txt", "notes\n"),
                    cut = File("cut.plot", kBox + "m"), gone = dir_ + "/gone.plot";
  char *files[] = {const_cast<char *>(good.c_str()), const_cast<char *>(gone.c_str()),
                   const_cast<char *>(text.c_str()), const_cast<char *>(cut.c_str()),
                   const_cast<char *>(text.c_str()), nullptr};
  std::vector<std::string> said;
  EXPECT_EQ(NextShowableFile(files, 5, 1, 1, nullptr, &said), 3);
  ASSERT_EQ(said.size(), 3u);  // gone, text, and cut (shown, but damaged)
  EXPECT_EQ(said[0], "unable to open plot " + gone + ": No such file or directory");
  EXPECT_EQ(said[1], text + " is not a plot file: it holds only text");
  EXPECT_EQ(said[2].rfind(cut + " is damaged", 0), 0u);
  said.clear();
  EXPECT_EQ(NextShowableFile(files, 5, 2, -1, nullptr, &said), 0);
  EXPECT_EQ(said.size(), 2u);
  said.clear();
  // None after the last good one; the copy of standard input is named so.
  EXPECT_EQ(NextShowableFile(files, 5, 4, 1, text.c_str(), &said), -1);
  EXPECT_EQ(said, std::vector<std::string>{"standard input is not a plot file: it holds only text"});
  said.clear();
  EXPECT_EQ(NextShowableFile(files, 5, 5, 1, nullptr, &said), -1);
  EXPECT_TRUE(said.empty());
}

}  // namespace
