// Tests of registration, fatal errors, warnings, file opening, path joining
// and the handle registry.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "model.h"
#include "path_build.h"
#include "program_run.h"
#include "read_place.h"

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;
using program_run::read_file;
using program_run::write_file;

const std::string kSummaryTail = " non-fatal errors occurred during program execution!\n";

// Registers a program from a list of words (argv must stay alive only for
// the call: the module copies what it keeps).
void register_program(std::vector<std::string> words) {
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  init_nnsubs(static_cast<int>(words.size()), argv.data(), "test");
}

std::string warning_header(const std::string &program) {
  return "\nWARNING: " + program + "\n----------------\n";
}

std::string summary(int count) {
  return "\nWARNING\n-------\n" + std::to_string(count) + kSummaryTail;
}

TEST(Errors, FatalBeforeRegistrationHasNoCommandLineBlock) {
  EXPECT_EXIT(fatal_error("Bad count %d", 3), ExitedWithCode(255),
              Eq("\nERROR: \n----------------\nBad count 3\n"));
}

TEST(Errors, FatalAfterRegistrationFramesProgramAndCommandLine) {
  EXPECT_EXIT(
      {
        register_program({"vanguard", "-train", "-data", "vowel.train"});
        fatal_error("Empty data file %s\n", "vowel.train");
      },
      ExitedWithCode(255),
      Eq("\nERROR: vanguard\n----------------\nEmpty data file vowel.train\n\n"
         "\nCOMMAND LINE WAS:\n------------------\nvanguard -train -data vowel.train\n"));
}

// While a model file is marked as being read, a fatal error, whoever raises
// it, is followed by the file and the line the reading stopped at; after the
// mark ends, nothing is added.
TEST(Errors, FatalWhileAModelFileIsReadNamesFileAndLine) {
  const auto read_two_lines_then_fail = [](bool marked) {
    FILE *fp = std::tmpfile();
    std::fputs("first\nsecond\nthird\n", fp);
    std::rewind(fp);
    char line[16];
    read_place_enter(fp, "m.param");
    for (int i = 0; i < 2; i++) std::fgets(line, sizeof line, fp);
    if (!marked) read_place_leave();
    fatal_error("bad tree sizes: nbins %d", -1);
  };
  EXPECT_EXIT(read_two_lines_then_fail(true), ExitedWithCode(255),
              Eq("\nERROR: \n----------------\nbad tree sizes: nbins -1\nin m.param, line 2\n"));
  EXPECT_EXIT(read_two_lines_then_fail(false), ExitedWithCode(255),
              Eq("\nERROR: \n----------------\nbad tree sizes: nbins -1\n"));
}

TEST(Errors, FatalPrintsPendingRepeatLineFirst) {
  EXPECT_EXIT(
      {
        register_program({"prog"});
        warning("same");
        warning("same");
        warning("same");
        fatal_error("stop");
      },
      ExitedWithCode(255),
      Eq(warning_header("prog") + "same\n" + "\nPrevious warning repeated 2 times\n" +
         "\nERROR: prog\n----------------\nstop\n" +
         "\nCOMMAND LINE WAS:\n------------------\nprog\n"));
}

// No core file from the test: the signal, its default action and the text
// are what is checked.
void no_core_file() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

TEST(Errors, CoredumpErrorRaisesSigbusAfterItsBlock) {
  EXPECT_EXIT(
      {
        no_core_file();
        coredump_error("broken %s", "state");
      },
      KilledBySignal(SIGBUS),
      Eq("\nERROR CORE BEING DUMPED: \n------------------------\nbroken state\n"));
  EXPECT_EXIT(
      {
        no_core_file();
        register_program({"prog", "-x"});
        warning("pending");
        warning("pending");
        coredump_error("broken");
      },
      KilledBySignal(SIGBUS),
      Eq(warning_header("prog") + "pending\n" +
         "\nERROR CORE BEING DUMPED: prog\n------------------------\nbroken\n" +
         "\nCOMMAND LINE WAS:\n------------------\nprog -x\n"));
}

// A sequence of warnings (a null entry stands for exit_nnsubs) and the whole
// text it leaves on stderr.
struct WarningCase {
  const char *name;
  bool registered;
  std::vector<const char *> warnings;
  std::string expected;
};

TEST(Errors, WarningsFoldRepeatsAndSummarize) {
  const std::string header = warning_header("prog");
  const std::vector<WarningCase> cases = {
      {"no warnings, no summary", true, {nullptr}, ""},
      {"three alike then another",
       true,
       {"A", "A", "A", "B", nullptr},
       header + "A\n" + header + "Previous warning repeated 2 times\nB\n" + summary(4)},
      {"two alike then the summary",
       true,
       {"A", "A", nullptr},
       header + "A\n" + "\nPrevious warning repeated 1 times\n" + summary(2)},
      {"alternating texts never fold",
       true,
       {"A", "B", "A", nullptr},
       header + "A\n" + header + "B\n" + header + "A\n" + summary(3)},
      {"unregistered header", false, {"A"}, "\nWARNING: \n----------------\nA\n"},
      {"empty text folds against the empty start", true, {"", nullptr},
       "\nPrevious warning repeated 1 times\n" + summary(1)},
      {"summary resets the state",
       true,
       {"A", nullptr, "A", nullptr},
       header + "A\n" + summary(1) + "\nWARNING: \n----------------\nA\n" + summary(1)},
  };
  for (const WarningCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          if (c.registered) register_program({"prog"});
          for (const char *text : c.warnings) {
            if (text == nullptr)
              exit_nnsubs();
            else
              warning("%s", text);
          }
          std::exit(0);
        },
        ExitedWithCode(0), Eq(c.expected));
  }
}

TEST(Errors, LongWarningIsCutAt511AndFoldsOnTheCutText) {
  const std::string kept(511, 'w');
  EXPECT_EXIT(
      {
        warning("%s", (kept + "tail one").c_str());
        warning("%s", (kept + "tail two").c_str());
        exit_nnsubs();
        std::exit(0);
      },
      ExitedWithCode(0),
      Eq("\nWARNING: \n----------------\n" + kept + "\n" +
         "\nPrevious warning repeated 1 times\n" + summary(2)));
}

TEST(Errors, CommandLineStopsAtFirstArgumentThatWouldPass998Characters) {
  const std::string first(400, 'a'), second(400, 'b'), third(300, 'c');
  register_program({"prog", first, second, third, "short"});
  EXPECT_EQ(std::string(get_command_line()), "prog " + first + " " + second);
  // 998 characters exactly still fit.
  const std::string exact(998 - 5 - 400 - 1, 'd');
  register_program({"prog", first, exact, "x"});
  EXPECT_EQ(std::string(get_command_line()), "prog " + first + " " + exact);
  EXPECT_EQ(std::strlen(get_command_line()), 998u);
  exit_nnsubs();
}

TEST(Errors, OverlongProgramNameIsCutNotOverflowed) {
  const std::string name(1200, 'p');
  register_program({name, "-x"});
  EXPECT_EQ(std::string(get_program_name()), name.substr(0, 99));
  EXPECT_EQ(std::string(get_command_line()), name.substr(0, 998));
  register_program({name.substr(0, 150), "-x"});
  EXPECT_EQ(std::string(get_program_name()), name.substr(0, 99));
  EXPECT_EQ(std::string(get_command_line()), name.substr(0, 150) + " -x");
  exit_nnsubs();
}

// A fresh empty directory for files the tests make; removed at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tessaly_errors_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

TEST(Files, OpenFailureIsFatalWithFilePurposeAndReason) {
  TempDir dir;
  const std::string missing = dir.path() + "/vowel.train";
  struct OpenCase {
    std::string name;
    const char *mode;
    const char *reason;
  };
  const std::vector<OpenCase> cases = {{missing, "r", "No such file or directory"},
                                       {dir.path(), "r", "Is a directory"},
                                       {dir.path() + "/", "r", "Is a directory"},
                                       {dir.path(), "w", "Is a directory"},
                                       {dir.path(), "a", "Is a directory"},
                                       {dir.path() + "/no/such", "a", "No such file or directory"}};
  for (const OpenCase &c : cases) {
    SCOPED_TRACE(c.name + " mode " + c.mode);
    EXPECT_EXIT(nn_fopen(c.name.c_str(), c.mode, "for reading data"), ExitedWithCode(255),
                Eq("\nERROR: \n----------------\nnn_fopen: Can't open file " + c.name +
                   " for reading data: " + c.reason + ".\n\n"));
  }
}

TEST(Files, OpenAndCloseOfAnOrdinaryFile) {
  TempDir dir;
  const std::string name = dir.path() + "/model";
  FILE *out = nn_fopen(name.c_str(), "w", "for writing model");
  std::fputs("line\n", out);
  nn_fclose(out, name.c_str(), "for writing model");
  FILE *in = nn_fopen(name.c_str(), "r", "for reading model");
  char line[16] = "";
  ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
  EXPECT_STREQ(line, "line\n");
  nn_fclose(in, name.c_str(), "for reading model");
}

TEST(Files, FailedWriteIsReportedAtCloseAsWarning) {
  const std::string expected = std::string("\nWARNING: \n----------------\n") +
                               "nn_fclose: Can't close file /dev/full which was opened for "
                               "writing model.\n\n" +
                               summary(1);
  // A short text fails at the close's flush; a long one already fails while
  // writing, and only the stream's error flag remembers it.
  for (size_t length : {size_t{10}, size_t{100000}}) {
    SCOPED_TRACE(length);
    EXPECT_EXIT(
        {
          FILE *out = nn_fopen("/dev/full", "w", "for writing model");
          const std::string text(length, 'x');
          std::fputs(text.c_str(), out);
          nn_fclose(out, "/dev/full", "for writing model");
          exit_nnsubs();
          std::exit(0);
        },
        ExitedWithCode(0), Eq(expected));
  }
}

// The names in dir other than the given ones (the temporary copies a
// replacement must not leave).
std::vector<std::string> others_in(const std::string &dir, const std::vector<std::string> &known) {
  std::vector<std::string> found;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    bool listed = false;
    for (const std::string &k : known) listed = listed || k == name;
    if (!listed) found.push_back(name);
  }
  return found;
}

TEST(Files, ReplacementAppearsWholeAndKeepsTheOldFilesMode) {
  TempDir dir;
  const std::string name = dir.path() + "/model";
  write_file(name, "old model\n");
  chmod(name.c_str(), 0600);

  FILE *out = nn_replace_open(name.c_str(), "for write of model file");
  std::fputs("new model\n", out);
  std::fflush(out);
  nn_fwrite_check(out, name.c_str(), "for write of model file");
  // Until the close, the old file is what a reader finds.
  EXPECT_EQ(read_file(name), "old model\n");
  EXPECT_EQ(others_in(dir.path(), {"model"}).size(), 1u);
  nn_replace_close(out, name.c_str(), "for write of model file");
  EXPECT_EQ(read_file(name), "new model\n");
  EXPECT_TRUE(others_in(dir.path(), {"model"}).empty());
  struct stat info;
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A new name gets the mode of a newly created file.
  const std::string fresh = dir.path() + "/fresh";
  out = nn_replace_open(fresh.c_str(), "for write of model file");
  nn_replace_close(out, fresh.c_str(), "for write of model file");
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  // A symbolic link stays a link to the replaced file.
  const std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink("model", link.c_str()), 0);
  out = nn_replace_open(link.c_str(), "for write of model file");
  std::fputs("through the link\n", out);
  nn_replace_close(out, link.c_str(), "for write of model file");
  struct stat link_info;
  ASSERT_EQ(lstat(link.c_str(), &link_info), 0);
  EXPECT_TRUE(S_ISLNK(link_info.st_mode));
  EXPECT_EQ(read_file(name), "through the link\n");
  EXPECT_TRUE(others_in(dir.path(), {"model", "link", "fresh"}).empty());

  // A device is written in place: /dev/null stays a device.
  out = nn_replace_open("/dev/null", "for write of model file");
  std::fputs("nothing\n", out);
  nn_replace_close(out, "/dev/null", "for write of model file");
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(Files, RunStoppedBeforeTheCloseLeavesTheOldFileAndNoCopy) {
  TempDir dir;
  const std::string name = dir.path() + "/model";
  // The old file is itself a replacement, so that the stopped runs are
  // children of a process that has made temporary files before.
  FILE *old = nn_replace_open(name.c_str(), "for write of model file");
  std::fputs("old model\n", old);
  nn_replace_close(old, name.c_str(), "for write of model file");
  // Stopped by a fatal error, by a plain exit and by a termination signal.
  EXPECT_EXIT(
      {
        FILE *out = nn_replace_open(name.c_str(), "for write of model file");
        std::fputs("half a model", out);
        fatal_error("stopped");
      },
      ExitedWithCode(255), Eq("\nERROR: \n----------------\nstopped\n"));
  EXPECT_EXIT(
      {
        FILE *out = nn_replace_open(name.c_str(), "for write of model file");
        std::fputs("half a model", out);
        std::exit(0);
      },
      ExitedWithCode(0), Eq(""));
  EXPECT_EXIT(
      {
        FILE *out = nn_replace_open(name.c_str(), "for write of model file");
        std::fputs("half a model", out);
        std::fflush(out);
        std::raise(SIGTERM);
        std::exit(0);
      },
      KilledBySignal(SIGTERM), Eq(""));
  EXPECT_EQ(read_file(name), "old model\n");
  EXPECT_TRUE(others_in(dir.path(), {"model"}).empty());
}

TEST(Files, FailedWritesAndClosesOfCheckedStreamsAreFatal) {
  const std::string expected = "\nERROR: \n----------------\nnn_fwrite: Can't write file /dev/full "
                               "for write of model file: No space left on device.\n\n";
  // A short text fails at the close's flush; a long one already while
  // writing, where the check finds it.
  EXPECT_EXIT(
      {
        FILE *out = nn_replace_open("/dev/full", "for write of model file");
        std::fputs("short", out);
        nn_replace_close(out, "/dev/full", "for write of model file");
        std::exit(0);
      },
      ExitedWithCode(255), Eq(expected));
  EXPECT_EXIT(
      {
        FILE *out = nn_replace_open("/dev/full", "for write of model file");
        std::fputs(std::string(100000, 'x').c_str(), out);
        nn_fwrite_check(out, "/dev/full", "for write of model file");
        std::exit(0);
      },
      ExitedWithCode(255), Eq(expected));
  EXPECT_EXIT(
      {
        FILE *out = nn_fopen("/dev/full", "a", "for write of model file");
        std::fputs("short", out);
        nn_replace_close(out, "/dev/full", "for write of model file");
        std::exit(0);
      },
      ExitedWithCode(255), Eq(expected));
  // A writer's own check of a file being replaced stops with the reason too,
  // before the writer could report a bare failure.
  EXPECT_EXIT(
      {
        FILE *out = nn_replace_open("/dev/full", "for write of model file");
        std::fputs("short", out);
        if (nn_fwrite_status(out) != 0) std::exit(3);
        std::exit(0);
      },
      ExitedWithCode(255), Eq(expected));
  // Any other stream only reports the failure.
  EXPECT_EXIT(
      {
        FILE *out = std::fopen("/dev/full", "w");
        std::fputs("short", out);
        std::exit(nn_fwrite_status(out) == -1 ? 3 : 0);
      },
      ExitedWithCode(3), Eq(""));
}

// Runs appending to one file at once, each writing its lines in pieces of
// every size: every line of the file is one whole line of one run.
TEST(Files, AppendsOfRunsAtOnceLandInWholeLines) {
  TempDir dir;
  const std::string name = dir.path() + "/app.err";
  constexpr int kRuns = 4;
  constexpr int kLines = 20000;
  std::fflush(nullptr);
  std::vector<pid_t> runs;
  for (int run = 0; run < kRuns; run++) {
    const pid_t pid = fork();
    if (pid == 0) {
      FILE *out = nn_fopen(name.c_str(), "a", "for classification errors");
      for (int i = 0; i < kLines; i++) {
        std::fprintf(out, "%d ", run);
        for (int k = 0; k < i % 7; k++) std::fprintf(out, "%9.4e ", 0.5);
        std::fprintf(out, "%d\n", i % 7);
      }
      nn_replace_close(out, name.c_str(), "for classification errors");
      _exit(0);
    }
    runs.push_back(pid);
  }
  for (pid_t pid : runs) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(read_file(name));
  int lines = 0, broken = 0;
  for (std::string line; std::getline(in, line); lines++) {
    // "<run> " then as many values as the last number says.
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    const bool whole = w.size() >= 2 && w[0].size() == 1 && w[0][0] >= '0' &&
                       w[0][0] < '0' + kRuns && w.back().size() == 1 &&
                       w.size() == static_cast<size_t>(w.back()[0] - '0') + 2;
    if (!whole) broken++;
  }
  EXPECT_EQ(lines, kRuns * kLines);
  EXPECT_EQ(broken, 0);
}

TEST(Files, ReplacementThatCannotBeOpenedNamesTheCause) {
  TempDir dir;
  struct RefusedCase {
    std::string name, cause;
  };
  const RefusedCase cases[] = {
      {dir.path() + "/missing/model",
       "can't create a file in folder " + dir.path() + "/missing: No such file or directory"},
      {dir.path(), "Is a directory"},
      {dir.path() + "/", "Is a directory"},
      {"", "No such file or directory"}};
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(nn_replace_open(c.name.c_str(), "for write of model file"), ExitedWithCode(255),
                Eq("\nERROR: \n----------------\nnn_fopen: Can't open file " + c.name +
                   " for write of model file: " + c.cause + ".\n\n"));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A target that became a directory before the close cannot be replaced; a
// run holding more replacements open than the table has room for is a fault.
TEST(Files, ReplacementThatCannotBePutInPlaceIsFatal) {
  TempDir dir;
  const std::string name = dir.path() + "/model";
  EXPECT_EXIT(
      {
        FILE *out = nn_replace_open(name.c_str(), "for write of model file");
        std::fputs("model\n", out);
        std::filesystem::create_directory(name);
        nn_replace_close(out, name.c_str(), "for write of model file");
        std::exit(0);
      },
      ExitedWithCode(255),
      Eq("\nERROR: \n----------------\nnn_fclose: Can't replace file " + name +
         " for write of model file: Is a directory.\n\n"));
  EXPECT_TRUE(others_in(dir.path(), {"model"}).empty());
  EXPECT_EXIT(
      {
        for (int i = 0; i <= 16; i++)
          nn_replace_open((name + std::to_string(i)).c_str(), "for write of model file");
      },
      ExitedWithCode(255),
      Eq("\nERROR: \n----------------\nnn_replace_open: more than 16 files open for "
         "replacement (" + name + "16)\n"));
  // The replacements already open are removed on the way out.
  EXPECT_TRUE(others_in(dir.path(), {"model"}).empty());
}

// A report lost on standard output ends the run as a failure; a closed
// standard output keeps its number, so no file opened later receives the
// report.
TEST(Errors, LostStandardOutputIsFatalAtTheEnd) {
  const std::string block = "\nERROR: prog\n----------------\nerror writing to standard output: ";
  const std::string command = "\n\nCOMMAND LINE WAS:\n------------------\nprog\n";
  EXPECT_EXIT(
      {
        if (std::freopen("/dev/full", "w", stdout) == nullptr) std::exit(3);
        register_program({"prog"});
        warning("%s", "A");
        warning("%s", "A");
        std::printf("confusion matrix\n");
        exit_nnsubs();
        std::exit(0);
      },
      ExitedWithCode(255),
      Eq(warning_header("prog") + "A\n" + "\nPrevious warning repeated 1 times\n" + block +
         "No space left on device" + command));
  TempDir dir;
  const std::string model = dir.path() + "/model";
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        register_program({"prog"});
        FILE *file = nn_replace_open(model.c_str(), "for write of model file");
        std::fputs("model\n", file);
        nn_replace_close(file, model.c_str(), "for write of model file");
        std::printf("report\n");
        exit_nnsubs();
        std::exit(0);
      },
      ExitedWithCode(255), Eq(block + "Bad file descriptor" + command));
  EXPECT_EQ(read_file(model), "model\n");
}

TEST(PathBuild, JoinsWithOneSlash) {
  struct JoinCase {
    const char *dir, *file, *expected;
  };
  const JoinCase cases[] = {{"", "x.dat", "x.dat"},
                            {"data", "x.dat", "data/x.dat"},
                            {"data/", "x.dat", "data/x.dat"},
                            {"/", "x.dat", "/x.dat"},
                            {"data", "", "data/"},
                            // A name from the root is taken as given: "./"
                            // in front would make it relative.
                            {"./", "/tmp/m.param", "/tmp/m.param"},
                            {"data", "/x.dat", "/x.dat"}};
  for (const JoinCase &c : cases) {
    EXPECT_STREQ(path_build(c.dir, c.file), c.expected) << c.dir;
    char *created = path_create(c.dir, c.file);
    EXPECT_STREQ(created, c.expected) << c.dir;
    nn_free(created, "for creating a path");
  }
}

TEST(PathBuild, ReturnsOneBufferThatTheNextCallOverwrites) {
  char *first = path_build("data", "a.dat");
  char *second = path_build("exp", "b.mod");
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "exp/b.mod");
  // Either argument may be the buffer itself.
  EXPECT_STREQ(path_build(path_build("a", "b"), "c"), "a/b/c");
  EXPECT_STREQ(path_build("x", path_build("a", "b")), "x/a/b");
}

TEST(PathBuild, JoinOf255CharactersIsAccepted) {
  const std::string dir(200, 'd'), file(54, 'f');  // 200 + "/" + 54
  EXPECT_EQ(std::string(path_build(dir.c_str(), file.c_str())), dir + "/" + file);
}

TEST(PathBuild, TooLongJoinWarnsAndGivesEmptyPath) {
  struct LongCase {
    std::string dir, file;
  };
  const std::vector<LongCase> cases = {
      {std::string(200, 'd'), std::string(55, 'f')},   // 256 with the slash
      {std::string(200, 'd') + "/", std::string(56, 'f')},
      {std::string(300, 'd'), "x.dat"},                 // the directory alone is too long
  };
  for (const LongCase &c : cases) {
    SCOPED_TRACE(c.dir.size());
    EXPECT_EXIT(
        {
          const char *path = path_build(c.dir.c_str(), c.file.c_str());
          std::fprintf(stderr, "[%s]", path);
          std::exit(0);
        },
        ExitedWithCode(0),
        Eq("\nWARNING: \n----------------\npath_build: combined length of strings " + c.dir +
           " and " + c.file + " are > 255, path_build aborted.\n[]"));
  }
}

TEST(PathBuild, PathCreateHasNoLengthLimit) {
  const std::string dir(300, 'd');
  char *path = path_create(dir.c_str(), "x.dat");
  EXPECT_EQ(std::string(path), dir + "/x.dat");
  nn_free(path, "for creating a path");
  path = path_create("", "x.dat");
  EXPECT_STREQ(path, "x.dat");
  nn_free(path, "for creating a path");
}

struct Record {
  int a;
  double b[4];
};

// Frees every record of a registry built by a test, and its blocks.
void free_registry(MODEL_REGISTRY *r) {
  for (int i = 0; i < r->length; i++) nn_free(r->list[i], "for model structure");
  deallocate_pvector(reinterpret_cast<void **>(r->list));
  deallocate_ivector(r->freed);
}

TEST(Model, HandlesGrowByTenAndReuseTheLowestFreeSlot) {
  MODEL_REGISTRY registry{};
  EXPECT_EQ(model_get_number(&registry, sizeof(Record)), 0);
  EXPECT_EQ(registry.length, 10);
  for (int i = 1; i < 10; i++) EXPECT_EQ(model_get_number(&registry, sizeof(Record)), i);
  EXPECT_EQ(registry.length, 10);
  EXPECT_EQ(model_get_number(&registry, sizeof(Record)), 10);
  EXPECT_EQ(registry.length, 20);
  for (int i = 11; i < 20; i++) EXPECT_EQ(registry.list[i], nullptr);

  // Records come zeroed.
  const Record *record = reinterpret_cast<Record *>(registry.list[10]);
  EXPECT_EQ(record->a, 0);
  EXPECT_EQ(record->b[3], 0.0);

  nn_free(registry.list[3], "for model structure");
  model_free_number(&registry, 3);
  EXPECT_EQ(registry.list[3], nullptr);
  EXPECT_EQ(model_get_number(&registry, sizeof(Record)), 3);
  EXPECT_EQ(model_get_number(&registry, sizeof(Record)), 11);

  // Several emptied slots come back lowest first, whatever order they were
  // emptied in, before any slot that never held a record.
  for (int handle : {7, 2, 9, 5}) {
    nn_free(registry.list[handle], "for model structure");
    model_free_number(&registry, handle);
  }
  for (int want : {2, 5, 7, 9, 12}) EXPECT_EQ(model_get_number(&registry, sizeof(Record)), want);
  // A module that allocates its own records takes a slot alone.
  const int slot = model_take_slot(&registry);
  EXPECT_EQ(slot, 13);
  EXPECT_EQ(registry.list[slot], nullptr);
  registry.list[slot] = static_cast<char *>(nn_malloc(sizeof(Record), "for model structure"));
  free_registry(&registry);
}

// A module with one record per class fills a registry of tens of thousands
// of records: each new handle costs the same however many are held, and a
// handle emptied among them comes back at once.
TEST(Model, HandlesCostTheSameHoweverManyAreHeld) {
  constexpr int kRecords = 200000;
  MODEL_REGISTRY registry{};
  const std::clock_t start = std::clock();
  for (int i = 0; i < kRecords; i++) ASSERT_EQ(model_get_number(&registry, sizeof(Record)), i);
  for (int round = 0; round < kRecords; round++) {
    const int handle = (round * 7919) % kRecords;
    nn_free(registry.list[handle], "for model structure");
    model_free_number(&registry, handle);
    ASSERT_EQ(model_get_number(&registry, sizeof(Record)), handle);
  }
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  // A scan from slot 0 for each handle takes tens of seconds here.
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(registry.length, kRecords);
  free_registry(&registry);
}

TEST(ModelDeathTest, NegativeRecordSizeIsAnAllocationFailure) {
  MODEL_REGISTRY registry{};
  EXPECT_EXIT(model_get_number(&registry, -1), ExitedWithCode(255),
              "nn_malloc: Can't allocate -1 bytes for model structure");
}

}  // namespace
