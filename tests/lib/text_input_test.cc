// Tests of the text-input helpers: the longest line every line reader of the
// library takes, and the kept copies of inputs that cannot be read twice or
// that the run wrote itself.
#include "text_input.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "files.h"
#include "get_subs.h"
#include "nnargs.h"
#include "param_util.h"
#include "test_util.h"

namespace {

using namespace std::string_literals;

const std::string too_long = "Line longer than 67108864 bytes";

// Every line of fp, one after the other, as the readers take them.
std::string lines_of(FILE *fp) {
  std::string all;
  char *buffer = nullptr;
  size_t capacity = 0;
  ssize_t n;
  while ((n = text_input_getline(fp, &buffer, &capacity, "t", "f")) > 0) {
    all.append(buffer, static_cast<size_t>(n));
    all += '|';
  }
  std::free(buffer);
  return all;
}

TEST(TextInput, LinesComeWholeWithTheirNewlines) {
  // Lines longer than the stream's buffer, NUL bytes inside a line, and a
  // last line without a newline.
  const std::string wide(200000, 'w');
  const std::string text = "a b\n\n" + wide + "\nx\0y\nlast"s;
  FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(lines_of(fp), "a b\n|\n|" + wide + "\n|x\0y\n|last|"s);
  std::fclose(fp);
}

TEST(TextInputDeathTest, ALineBeyondTheLimitIsFatal) {
  // Exactly the limit, with or without its newline, is still a line.
  std::string text(TEXT_INPUT_MAX_LINE, 'x');
  text += '\n';
  {
    FILE *fp = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(fp, nullptr);
    char *buffer = nullptr;
    size_t capacity = 0;
    EXPECT_EQ(text_input_getline(fp, &buffer, &capacity, "t", "f"),
              static_cast<ssize_t>(TEXT_INPUT_MAX_LINE + 1));
    std::free(buffer);
    std::fclose(fp);
  }
  text.back() = 'x';
  EXPECT_EXIT(
      {
        FILE *fp = fmemopen(text.data(), text.size(), "r");
        char *buffer = nullptr;
        size_t capacity = 0;
        text_input_getline(fp, &buffer, &capacity, "reader", "big.txt");
      },
      testing::ExitedWithCode(255),
      "reader: Error reading from file big.txt\n" + too_long + "\nin big.txt, line 1\n");
}

// Each line reader of the library fed a stream of endless zero bytes stops
// at the limit, naming the file.
TEST(TextInputDeathTest, EveryLineReaderStopsOnAStreamWithoutLineEnds) {
  struct Case {
    const char *reader;
    std::function<void(FILE *)> read;
    std::string message;
  } cases[] = {
      {"class line",
       [](FILE *fp) {
         float in[2];
         get_class_line(fp, "/dev/zero", in, 2, 0, nullptr, 0);
       },
       "get_class_line: Error reading from file /dev/zero\n" + too_long},
      {"error line",
       [](FILE *fp) {
         float v[4];
         ERROR_LINE e{};
         e.inputs = e.outputs = e.desired_outputs = v;
         get_err_line(fp, "/dev/zero", &e, 1);
       },
       "get_err_line: Error reading from file /dev/zero\n" + too_long},
      {"parameter block",
       [](FILE *fp) {
         PARAM none[1] = {};
         param_getblk(fp, none, 0);
       },
       "param_get: Error reading from file /dev/zero\n" + too_long},
      {"description line",
       [](FILE *fp) {
         ARG none[1] = {};
         nnargs_from_file(fp, "/dev/zero", none, 0);
       },
       "nnargs_from_file: more than 67108864 bytes on a line of /dev/zero"},
      {"data file opened for counting",
       [](FILE *) { text_input_open("/dev/zero", "for checking file length"); },
       "text_input_open: Error reading from file /dev/zero\n" + too_long},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reader);
    EXPECT_EXIT(
        {
          FILE *fp = std::fopen("/dev/zero", "r");
          c.read(fp);
        },
        testing::ExitedWithCode(255), test_util::regex_quoted(c.message));
  }
}

class TextInputFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "text_input.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string read_all(const std::string &path) {
    FILE *fp = text_input_open(path.c_str(), "for the test");
    const std::string text = test_util::contents(fp);
    nn_fclose(fp, path.c_str(), "for the test");
    return text;
  }

  std::string dir;
};

TEST_F(TextInputFiles, AFifoIsReadOnceAndEveryOpenSeesItsLines) {
  const std::string fifo = dir + "/feed";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    alarm(30);  // a reader that never comes does not keep the writer
    FILE *fp = std::fopen(fifo.c_str(), "w");
    std::fputs("0 1 2\n1 3 4\n", fp);
    _exit(std::fclose(fp) == 0 ? 0 : 1);
  }
  FILE *fp = text_input_open(fifo.c_str(), "for the test");
  EXPECT_EQ(get_n_lines(fp), 2);
  nn_fclose(fp, fifo.c_str(), "for the test");
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(status, 0);
  // The writer has gone: a second open of the FIFO itself would wait forever.
  EXPECT_EQ(read_all(fifo), "0 1 2\n1 3 4\n");
}

TEST_F(TextInputFiles, AKeptCopyIsReadInsteadOfTheFile) {
  const std::string path = dir + "/centres";
  std::ofstream(path) << "another run's file\n";
  EXPECT_EQ(read_all(path), "another run's file\n");
  const std::string own = "this run's centres\n";
  text_input_keep(path.c_str(), own.data(), own.size());
  EXPECT_EQ(read_all(path), own);
  text_input_keep(path.c_str(), "", 0);
  EXPECT_EQ(read_all(path), "");
}

TEST_F(TextInputFiles, AnEndlessStreamIsReadOnlyAsFarAsItsReadersGo) {
  // The writer numbers its lines and goes on until the reader has gone.
  const std::string fifo = dir + "/endless";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    alarm(30);
    FILE *fp = std::fopen(fifo.c_str(), "w");
    for (long i = 0; fp != nullptr && std::fprintf(fp, "%ld 0.5\n", i) > 0; i++) {
    }
    _exit(0);
  }
  // A count with a limit stops there; every later open starts again at the
  // first line, and a reader that goes on past what is kept gets the lines
  // that follow in the stream.
  FILE *fp = text_input_open(fifo.c_str(), "for the test");
  EXPECT_EQ(text_input_count_lines(fp, 3), 3);
  TextInputLine line;
  for (const char *expected : {"0 0.5\n", "1 0.5\n"}) {
    line.read(fp, "t", "f");
    EXPECT_STREQ(line.text(), expected);
  }
  nn_fclose(fp, fifo.c_str(), "for the test");
  fp = text_input_open(fifo.c_str(), "for the test");
  for (int i = 0; i < 5; i++) {
    line.read(fp, "t", "f");
    EXPECT_EQ(line.text(), std::to_string(i) + " 0.5\n");
  }
  EXPECT_EQ(text_input_count_lines(fp, 7), 7);
  nn_fclose(fp, fifo.c_str(), "for the test");
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
}

TEST_F(TextInputFiles, CountingStopsAtItsLimit) {
  const std::string path = dir + "/ten";
  std::string ten;
  for (int i = 0; i < 10; i++) ten += std::to_string(i) + " 1 2\n";
  const struct {
    const char *text_name;
    std::string text;
    int most;
    int count;
  } cases[] = {
      {"ten lines", ten, 4, 4},   {"ten lines", ten, 10, 10},
      {"ten lines", ten, 50, 10}, {"ten lines", ten, 0, 10},
      {"ten lines", ten, -1, 10}, {"last line open", ten + "10 1 2", 50, 10},
      {"empty", "", 3, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.text_name) + ", at most " + std::to_string(c.most));
    std::ofstream(path) << c.text;
    FILE *fp = text_input_open(path.c_str(), "for the test");
    EXPECT_EQ(text_input_count_lines(fp, c.most), c.count);
    // Rewound: the first line comes next.
    EXPECT_EQ(std::ftell(fp), 0L);
    nn_fclose(fp, path.c_str(), "for the test");
  }
}

}  // namespace
