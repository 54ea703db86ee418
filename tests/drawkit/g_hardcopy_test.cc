// Tests of the hardcopy recorder: saves, save names, copying, failures, the
// print hook and the terminal-stop save.
#include "g_hardcopy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "drawtest.h"
#include "g_gvt.h"
#include "standin.h"
#include "xdrawkit.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::Eq;
using ::testing::ExitedWithCode;

// Printed to standard error ahead of each fatal message; the fatal tests expect the error output
// to be exactly this followed by the message.
const char kFrame[] = "\nERROR: \n----------------\n";
// Printed on standard output when a stop signal arrives while recording; the answer is read from
// standard input.
const char kPrompt[] = "\nCreate File (f), real Suspend (*)?, ";

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Lines with the trailer of a save appended.
Lines with_trailer(Lines lines) {
  lines.insert(lines.end(), kTrailer.begin(), kTrailer.end());
  return lines;
}

// Builds an expected save from the previous one plus the newly drawn lines.
Lines operator+(Lines a, const Lines &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RecorderTest : public RecordingTest {};

TEST_F(RecorderTest, EverySaveHoldsAllThatWasRecordedBefore) {
  uvmove(1, 2);
  const Lines first = with_trailer({"s 0 0 1023 780", "m 1 2"});
  EXPECT_EQ(Saved(), first);
  uvcont(3, 4);
  // The second save repeats the first whole, its trailer included, before the new line, so saving
  // never empties the recording.
  EXPECT_EQ(Saved(), with_trailer(first + Lines{"n 3 4"}));
}

// A second ghardcopy(1) starts over in a new temporary file whose opening space line follows the
// scale set just before it.
TEST_F(RecorderTest, FreshRecordingStartsWithTheCurrentViewportInANewFile) {
  const std::string old_temp = hc_tempname();
  uvmove(1, 2);
  gscale(0.5f, 0.5f, 0.5f, 0.5f);
  ghardcopy(1);
  EXPECT_NE(hc_tempname(), old_temp);
  EXPECT_FALSE(exists(old_temp)) << "the earlier recording can no longer be reached";
  EXPECT_EQ(Saved(), with_trailer({"s -1022 -780 1024 780"}));
}

TEST_F(RecorderTest, TemporaryFileLivesInATemporaryDirectoryUntilRecordingStops) {
  const std::string temp = hc_tempname();
  // One of three temporary directories, then dkhcopy and a six-character suffix.
  EXPECT_THAT(temp, ContainsRegex("^(/usr/tmp|/var/tmp|/tmp)/dkhcopy[A-Za-z0-9]{6}$"));
  struct stat st;
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  // No group or other permission bits may be set.
  EXPECT_EQ(st.st_mode & 077, 0u) << "only the owner may read the drawing";
  uvmove(1, 2);
  gexit(0);
  EXPECT_FALSE(exists(temp));
  // After gexit the name is empty and the hardcopy flag is off.
  EXPECT_STREQ(hc_tempname(), "");
  EXPECT_EQ(GG_.hardcopy, 0);
  // Without a save nothing is left in the working directory either.
  Lines left;
  for (const char *name : {"frame1.plot", "saved1.plot"})
    if (exists(dir_ + "/" + name)) left.push_back(name);
  EXPECT_EQ(left, Lines{});
}

TEST_F(RecorderTest, RecordingLongerThanTheBufferIsComplete) {
  Lines expected = {"s 0 0 1023 780"};
  // Enough moves that the recorder has to write its buffer out before the save; every one must
  // still appear, in order.
  for (int i = 0; i < 2000; i++) {
    uvmove(i, -i);
    expected.push_back("m " + std::to_string(i) + " " + std::to_string(-i));
  }
  EXPECT_EQ(Saved(), with_trailer(expected));
}

TEST_F(RecorderTest, TargetNamesAreTakenLiterally) {
  // Names with blanks, quotes, a leading dash, command substitution, separators and a wildcard
  // must each become a file of exactly that name.
  const char *const names[] = {"with blank.plot", "quote'in\"name", "-rf", "$(touch pwned)", "semi;colon&", "*"};
  uvmove(1, 2);
  for (const char *name : names) {
    // With a second argument of 1 gsave reports the file it created; with 0 it prints nothing.
    testing::internal::CaptureStdout();
    EXPECT_STREQ(gsave(name, 1), name);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Created file ") + name + "\n");
    const Lines saved = DecodePlotFile(dir_ + "/" + name);
    ASSERT_GE(saved.size(), 2u) << name;
    EXPECT_EQ(saved[1], "m 1 2") << name;
  }
  // No pwned file shows the substitution in one of the names was never run by a shell.
  EXPECT_FALSE(exists(dir_ + "/pwned"));
}

TEST(Recorder, FailedCopyIsFatalAndLeavesNothingBehind) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  // The failure is fatal and exits with 255, so it runs in a child; the child prints the temporary
  // name so the parent can check that it is gone.
  const ChildResult r = RunInChild([dir] {
    if (chdir(dir.c_str()) != 0) std::exit(2);
    ginit("no graphics");
    ghardcopy(1);
    std::printf("%s", hc_tempname());
    uvmove(1, 2);
    // No folder named missing exists in the directory, so the copy cannot be created.
    gsave("missing/x.plot", 1);
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kFrame) +
                       "gsave: can't copy to file missing/x.plot: can't create a file in folder "
                       "missing: No such file or directory\n");
  EXPECT_FALSE(exists(r.out)) << "the recording is removed";
  // Neither the recording nor a partial target is left in the directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  RemoveTree(dir);
}

TEST_F(RecorderTest, ExistingTargetIsReplacedWhole) {
  const std::string path = dir_ + "/old.plot";
  // The old content is longer than the save, so an exact decode shows the file was replaced rather
  // than written over with its tail left.
  std::ofstream(path) << std::string(10000, 'x');
  chmod(path.c_str(), 0600);
  uvmove(1, 2);
  gsave(path.c_str(), 0);
  EXPECT_EQ(DecodePlotFile(path), with_trailer({"s 0 0 1023 780", "m 1 2"}));
  // The old file's mode is kept, and no copy is left.
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A symbolic link stays a link to the replaced file.
  const std::string link = dir_ + "/link.plot";
  ASSERT_EQ(symlink("old.plot", link.c_str()), 0);
  uvcont(3, 4);
  gsave(link.c_str(), 0);
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The link's target now holds the second save, which contains the first save and its trailer,
  // then the draw and a new trailer.
  EXPECT_EQ(DecodePlotFile(path),
            with_trailer(with_trailer({"s 0 0 1023 780", "m 1 2"}) + Lines{"n 3 4"}));
  unlink(link.c_str());
  // Once the link is gone only old.plot may remain; any other copy would start with another
  // letter.
  for (const auto &entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string()[0], 'o') << entry.path();
}

TEST(Recorder, FrameNamesSkipEveryExistingFileAndKeepCounting) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/frame1.plot") << "kept";
  std::ofstream(dir + "/frame2.plot") << "kept";
  // With mode 0 the file cannot be read, yet it must still be skipped.
  chmod((dir + "/frame2.plot").c_str(), 0);  // there, even if it cannot be read
  const ChildResult r = RunInChild([dir] {
    if (chdir(dir.c_str()) != 0) std::exit(2);
    ginit("no graphics");
    ghardcopy(1);
    uvmove(1, 2);
    gsave(nullptr, 1);
    // frame3 is removed again, yet the next name is frame4: the count goes on instead of reusing
    // the freed number.
    unlink("frame3.plot");
    std::printf("%s\n", gsave(nullptr, 0));
    gexit(0);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Created file frame3.plot\nframe4.plot\n");
  EXPECT_EQ(ReadFile(dir + "/frame1.plot"), "kept");
  chmod((dir + "/frame2.plot").c_str(), 0600);
  EXPECT_EQ(ReadFile(dir + "/frame2.plot"), "kept");
  // Two trailers, because the first save's trailer stays in the recording.
  EXPECT_EQ(DecodePlotFile(dir + "/frame4.plot"), with_trailer(with_trailer({"s 0 0 1023 780", "m 1 2"})));
  RemoveTree(dir);
}

TEST(Recorder, SaveWithoutRecordingIsFatal) {
  // Recording was never switched on, so the save exits in the death-test child.
  EXPECT_EXIT((ginit("no graphics"), gsave("x.plot", 1)), ExitedWithCode(255),
              Eq(std::string(kFrame) + "gsave: can't write hardcopy file if hardcopy flag isn't on\n"));
}

TEST(Recorder, FailedBufferWriteMakesTheNextSaveFatal) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const ChildResult r = RunInChild([dir] {
    ginit("no graphics");
    ghardcopy(1);
    std::printf("%s", hc_tempname());
    // Files may not grow beyond 5000 bytes: the second buffer write fails.
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {5000, 5000};
    setrlimit(RLIMIT_FSIZE, &limit);
    for (int i = 0; i < 3000; i++) uvmove(i, i);
    gsave((dir + "/x.plot").c_str(), 1);
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, std::string(kFrame) + "gsave: can't write to file " + r.out + "\n");
  EXPECT_FALSE(exists(r.out)) << "the recording is removed";
  // A recording cut short by the failed write is not copied to the target.
  EXPECT_FALSE(exists(dir + "/x.plot")) << "a cut recording is never saved";
  RemoveTree(dir);
}

// The print hook and the stop-signal save run a stand-in dkimprnt.
class PrintHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    log_ = dir_ + "/dkimprnt.log";
  }
  void TearDown() override { RemoveTree(dir_); }

  // Runs body in a child that works in the temporary directory with recording
  // on after drawing a move, and finds the stand-in on path.
  ChildResult Run(const std::function<void()> &body, const std::string &path, const std::string &input = "") {
    // Copied into locals so the lambda captures the strings themselves instead of the fixture.
    const std::string dir = dir_, log = log_;
    return RunInChild(
        [=] {
          setenv("PATH", path.c_str(), 1);
          setenv("DKIMPRNT_STANDIN_LOG", log.c_str(), 1);
          if (chdir(dir.c_str()) != 0) std::exit(2);
          ginit("no graphics");
          ghardcopy(1);
          uvmove(1, 2);
          body();
        },
        input);
  }
  static std::string StandinPath() {
    const char *path = std::getenv("PATH");
    return std::string(DRAWKIT_TEST_BIN) + ":" + (path ? path : "/usr/bin:/bin");
  }

  std::string dir_, log_;
};

TEST_F(PrintHookTest, PrintSavesAFrameAndHandsItsNameToDkimprnt) {
  const ChildResult r = Run([] { gimagen(1), gimagen(0), gexit(0); }, StandinPath());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Plotting file frame1.plot on the Imagen . . . .[printed] . . . done!\n[printed]");
  EXPECT_EQ(ReadFile(log_), "arg dkimprnt\narg frame1.plot\nsize 31\narg dkimprnt\narg frame2.plot\nsize 48\n");
}

TEST_F(PrintHookTest, MissingDkimprntIsFatal) {
  // The search path names a directory that does not exist, so the shell cannot find dkimprnt; the
  // progress text already printed stays.
  const ChildResult r = Run([] { gimagen(1); }, dir_ + "/nowhere");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Plotting file frame1.plot on the Imagen . . . .");
  EXPECT_EQ(r.err, std::string(kFrame) + "gimagen: couldn't issue shell command:\ndkimprnt frame1.plot\n");
}

TEST_F(PrintHookTest, StopAnsweredFSavesAFrameAndTheProgramGoesOn) {
  const ChildResult r = Run(
      [] {
        uvcont(3, 4);
        // The stop is answered with a line starting with f: a frame is saved and the program goes
        // on instead of stopping.
        raise(SIGTSTP);
        uvcont(5, 6);
        gsave("end.plot", 0);
        gexit(0);
      },
      StandinPath(), "f and the rest of the line\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kPrompt) + "Created file frame1.plot\nDONE\n");
  const Lines frame = with_trailer({"s 0 0 1023 780", "m 1 2", "n 3 4"});
  EXPECT_EQ(DecodePlotFile(dir_ + "/frame1.plot"), frame);
  // The draw after the stop is recorded too, so recording continued.
  EXPECT_EQ(DecodePlotFile(dir_ + "/end.plot"), with_trailer(frame + Lines{"n 5 6"}));
}

TEST_F(PrintHookTest, StopAnsweredIPrintsAFrame) {
  const ChildResult r = Run([] { raise(SIGTSTP), gexit(0); }, StandinPath(), "I\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kPrompt) + "Plotting file frame1.plot on the Imagen . . . .[printed] . . . done!\n");
  EXPECT_EQ(ReadFile(log_), "arg dkimprnt\narg frame1.plot\nsize 31\n");
}

// Waits for the child to stop; false when it exited or timed out instead.
bool wait_stopped(pid_t pid) {
  // About 1000 polls 5 ms apart, roughly five seconds.
  for (int i = 0; i < 1000; i++) {
    int status;
    const pid_t r = waitpid(pid, &status, WUNTRACED | WNOHANG);
    // An exit or a kill reported here counts as not stopped.
    if (r == pid) return WIFSTOPPED(status);
    if (r < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(StopSignal, OtherAnswersAndEndOfInputStopForRealAndLaterStopsDoNotAsk) {
  struct Case {
    const char *name;
    bool recording;
    const char *input;
    std::string out;
  };
  // End of input, a star and an empty line each get the prompt and then stop for real; without
  // recording there is no prompt at all.
  const Case cases[] = {
      {"end of input", true, "", kPrompt},
      {"star", true, "*\n", kPrompt},
      {"empty line", true, "\n", kPrompt},
      {"not recording", false, "f\n", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int stops = 0;
    const bool recording = c.recording;
    const ChildResult r = RunInChild(
        [recording] {
          ginit("no graphics");
          if (recording) ghardcopy(1);
          // Two stops, but the expected output holds a single prompt: the second stop does not
          // ask.
          raise(SIGTSTP);
          raise(SIGTSTP);
          gexit(0);
        },
        c.input,
        [&stops](pid_t pid) {
          // Each real stop is counted and the child continued, up to two.
          while (stops < 2 && wait_stopped(pid)) {
            stops++;
            kill(pid, SIGCONT);
          }
        });
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(StopSignal, StopsDuringDrawingNeverSplitACommand) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const int kFrames = 15;
  const std::string last = dir + "/frame" + std::to_string(kFrames) + ".plot";
  std::string answers;
  // One f answer for each of many stops, so every stop saves a frame.
  for (int i = 0; i < 1000; i++) answers += "f\n";
  const ChildResult r = RunInChild(
      [dir, last] {
        if (chdir(dir.c_str()) != 0) std::exit(2);
        ginit("no graphics");
        ghardcopy(1);
        // Written once ghardcopy has returned, telling the parent it may start sending stops.
        std::ofstream("ready").put('\n');
        for (int i = 1;; i++) {
          uvmove(i % 1000, 1);
          uvcont(i % 1000, 2);
          gcolor("red");
          // The last frame's existence is checked only every 64 rounds.
          if (i % 64 == 0 && access(last.c_str(), F_OK) == 0) break;
        }
        gexit(0);
      },
      answers,
      [dir, last](pid_t pid) {
        // Stops before the handler is in place would be real ones.
        const std::string ready = dir + "/ready";
        for (int i = 0; i < 2000 && access(ready.c_str(), F_OK) != 0; i++)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A stop every 2 ms until the fifteenth frame exists or 2000 have been sent.
        for (int i = 0; i < 2000 && access(last.c_str(), F_OK) != 0; i++) {
          kill(pid, SIGTSTP);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      });
  EXPECT_EQ(r.status, 0) << r.err;
  // Every frame decodes whole: the opening space, then move, draw and colour
  // in turn, with only whole trailers between them.
  for (int n = 1; n <= kFrames; n++) {
    const std::string path = dir + "/frame" + std::to_string(n) + ".plot";
    // Each frame is decoded by the separate decoder program, so a damaged file shows up as a
    // failing exit status.
    const RunResult decoded = RunProgram({DRAWKIT_PLOTDECODE, path});
    ASSERT_EQ(decoded.status, 0) << path << ": " << decoded.err;
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = decoded.out.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(decoded.out.substr(start, nl - start));
    ASSERT_GE(lines.size(), 4u) << path;
    EXPECT_EQ(lines[0], "s 0 0 1023 780") << path;
    const char *const cycle[] = {"m ", "n ", "C 3 -1 \"red\""};
    int next = 0;
    for (size_t i = 1; i < lines.size(); i++) {
      // Trailers inside a frame come from earlier saves and are skipped whole.
      if (i + 2 < lines.size() && lines[i] == "m 0 0" && lines[i + 1] == "m 0 0" && lines[i + 2] == "f 2") {
        i += 2;
        continue;
      }
      // Every other line must continue the move, draw, colour cycle; a command split by a stop
      // would break it.
      ASSERT_EQ(lines[i].rfind(cycle[next], 0), 0u) << path << " line " << i << ": " << lines[i];
      next = (next + 1) % 3;
    }
    // Each frame must end with a whole trailer.
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()), kTrailer) << path;
  }
  RemoveTree(dir);
}

}  // namespace
