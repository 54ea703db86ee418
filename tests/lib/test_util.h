// Helpers shared by the library tests: text in and out of temporary streams,
// file contents, regex quoting, warning capture and cross-validation masks.
#ifndef TESSALY_TESTS_LIB_TEST_UTIL_H
#define TESSALY_TESTS_LIB_TEST_UTIL_H

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "allocate.h"
#include "cross.h"
#include "errors.h"

namespace test_util {

// A FILE * closed when it goes out of scope.
using FilePtr = std::unique_ptr<FILE, int (*)(FILE *)>;

// A temporary stream holding text, positioned at its start; the caller
// closes it. Null when no temporary file can be made.
inline FILE *stream_of(const std::string &text) {
  FILE *fp = std::tmpfile();
  if (fp == nullptr) return nullptr;
  std::fwrite(text.data(), 1, text.size(), fp);
  std::rewind(fp);
  return fp;
}

// A stream that cannot seek (a pipe) holding text, then its end; text must
// fit the pipe's buffer. The caller closes it. Null when no pipe can be made.
inline FILE *pipe_of(const std::string &text) {
  int ends[2];
  if (pipe(ends) != 0) return nullptr;
  const bool whole =
      write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(ends[1]);
  if (!whole) {
    close(ends[0]);
    return nullptr;
  }
  return fdopen(ends[0], "r");
}

// The same, closed by its owner.
inline FilePtr stream_with(const std::string &text) { return FilePtr(stream_of(text), &std::fclose); }

// Everything in fp, read from its start.
inline std::string contents(FILE *fp) {
  std::rewind(fp);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  return text;
}

// The text a print call puts into a stream.
template <typename Print>
std::string printed(Print print) {
  FilePtr fp(std::tmpfile(), &std::fclose);
  print(fp.get());
  return contents(fp.get());
}

// The text a writer call puts into a stream; the writer must return
// expected_result.
template <typename Write>
std::string written(Write write, int expected_result = 0) {
  FilePtr fp(std::tmpfile(), &std::fclose);
  EXPECT_EQ(write(fp.get()), expected_result);
  return contents(fp.get());
}

// text with the first from replaced by to; a from that text lacks fails
// the test and leaves text as it is.
inline std::string replaced(std::string text, const std::string &from, const std::string &to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The whole text of the file at path ("" when it cannot be read).
inline std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// text with the regular-expression metacharacters escaped, for the death
// tests' message patterns.
inline std::string regex_quoted(const std::string &text) {
  std::string re;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re;
}

// Forgets earlier warnings so that a repeated text is printed again.
inline void reset_warnings() {
  testing::internal::CaptureStderr();
  exit_nnsubs();
  testing::internal::GetCapturedStderr();
}

// What f prints on stderr, with the warning memory cleared before and after.
inline std::string captured_warnings(const std::function<void()> &f) {
  reset_warnings();
  testing::internal::CaptureStderr();
  f();
  std::string text = testing::internal::GetCapturedStderr();
  reset_warnings();
  return text;
}

// Automatic masks for nfolds folds, 0-based as the databases take them;
// freed with the object.
struct AutoMasks {
  char *train[256] = {};
  char *test[256] = {};
  int nfolds;
  explicit AutoMasks(int n) : nfolds(n) { build_cross_valid_masks(nfolds, train, test); }
  AutoMasks(const AutoMasks &) = delete;
  AutoMasks &operator=(const AutoMasks &) = delete;
  ~AutoMasks() {
    for (int i = 0; i <= nfolds; i++) {
      nn_free(train[i], "mask");
      nn_free(test[i], "mask");
    }
  }
};

}  // namespace test_util

#endif  // TESSALY_TESTS_LIB_TEST_UTIL_H
