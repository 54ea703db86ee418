// Test fixture around the stand-in viewer: puts it first on PATH, gives it a
// log file and reads back what it logged.
#ifndef TESSALY_STANDIN_H
#define TESSALY_STANDIN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Misbehaviour and pointer answers of the next stand-in (see tsyview_standin.cc).
  static void SetMode(const char *mode);
  static void SetReplies(const char *replies);

  // The logged lines; the socket path argument shows as "arg <link>".
  std::vector<std::string> Log();
  // Socket path the stand-in was given; waits up to 5 s for it to be logged.
  std::string LinkPath();

  std::string dir_;
  std::string log_path_;
};

// Output and exit status of a program run to its end.
struct RunResult {
  int status;  // exit status, or -1 when it did not exit normally
  std::string out, err;
};
RunResult RunProgram(const std::vector<std::string> &argv);

// Whole contents of a file ("" when it cannot be read).
std::string ReadFile(const std::string &path);

#endif
