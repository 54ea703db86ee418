// Tests of feature lists, windows of frames and their blocks.
#include "feature_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "test_util.h"

namespace {

using test_util::written;
using test_util::stream_of;
using test_util::captured_warnings;

// Turns a counted list, whose first element is the entry count n followed by n entries, into a
// vector of n+1 ints so whole lists compare at once; for example {2, 7, 1} gives three elements. A
// null list gives an empty vector.
std::vector<int> counted(const int *list) {
  return list == nullptr ? std::vector<int>{} : std::vector<int>(list, list + list[0] + 1);
}

// The cases show the expected rules. A list longer than ninputs has its count cut to ninputs (5
// entries, ninputs 3 gives {3, 0, 1, 2}). A list longer than nraw is cut to nraw ({3, 1, 0, 1}
// with nraw 2 gives {2, 1, 0}). Any other ninputs yields the list's own count. Without a list,
// ninputs between 1 and nraw is kept and any other value gives nraw.
TEST(FeatureList, FixFeaturesReconcilesListAndCounts) {
  struct Case {
    int nraw, ninputs;
    std::vector<int> list;  // counted; empty: no list
    int result;
    std::vector<int> after;
  };
  const Case cases[] = {
      {10, 3, {5, 0, 1, 2, 3, 4}, 3, {3, 0, 1, 2}},
      {10, 0, {2, 7, 1}, 2, {2, 7, 1}},
      {10, 8, {2, 7, 1}, 2, {2, 7, 1}},
      {10, -4, {2, 7, 1}, 2, {2, 7, 1}},  // negative counts as "all of the list"
      {2, 0, {3, 1, 0, 1}, 2, {2, 1, 0}},
      {5, 0, {}, 5, {}},
      {5, 7, {}, 5, {}},
      {5, 3, {}, 3, {}},
      {5, -1, {}, 5, {}},
      {5, 0, {0}, 5, {0}},
  };
  for (const Case &c : cases) {
    // A copy, since fix_features may rewrite the count in place and the rewritten list is compared
    // afterwards.
    std::vector<int> list = c.list;
    // An empty case vector stands for "no list" and is passed as null.
    const int got = fix_features(c.nraw, c.ninputs, list.empty() ? nullptr : list.data());
    EXPECT_EQ(got, c.result) << c.nraw << " " << c.ninputs;
    if (!list.empty()) {
      EXPECT_EQ(counted(list.data()), c.after) << c.nraw << " " << c.ninputs;
    }
  }
  // Entry 7 is outside [0, nraw-1] for nraw 4, so the call exits with status 255. The brackets are
  // escaped because EXPECT_EXIT matches the message as a regular expression.
  int outside[] = {2, 1, 7};
  EXPECT_EXIT(fix_features(4, 0, outside), testing::ExitedWithCode(255),
              "entry in feature list out of range \\[0,4-1\\]");
  // A negative entry is rejected the same way as one past nraw.
  int negative[] = {1, -1};
  EXPECT_EXIT(fix_features(4, 0, negative), testing::ExitedWithCode(255), "out of range");
}

TEST(FeatureList, FeatureBlockRoundTrips) {
  const int features[] = {2, 3, 1};
  const std::string text =
      written([&](FILE *fp) { return feature_write_paramfile(fp, features, 5, 2); });
  // The first block holds the sizes and the second the list as a vector of count+1 indexed lines,
  // so the list {2, 3, 1} is written as "features 3".
  EXPECT_EQ(text,
            "<BEGIN_PARAM>\nnraw           5\nninputs        2\n<END_PARAM>\n"
            "<BEGIN_PARAM>\n{BEGIN_VECTOR\nfeatures 3\n0    2\n1    3\n2    1\nEND_VECTOR}\n"
            "<END_PARAM>\n");
  FILE *fp = stream_of(text);
  int *list = nullptr;
  int nraw = 0, ninputs = 0;
  // The reader allocates the list, and the test frees it with deallocate_ivector.
  EXPECT_EQ(feature_read_paramfile(fp, &list, &nraw, &ninputs), 0);
  std::fclose(fp);
  EXPECT_EQ(nraw, 5);
  EXPECT_EQ(ninputs, 2);
  EXPECT_EQ(counted(list), (std::vector<int>{2, 3, 1}));
  deallocate_ivector(list);
}

TEST(FeatureList, EmptyListIsWrittenWithZerosNotReadPast) {
  // The parser's empty list holds one element; the block still has
  // ninputs+1 entries.
  int *empty = allocate_ivector(1);
  const std::string text =
      written([&](FILE *fp) { return feature_write_paramfile(fp, empty, 4, 4); });
  deallocate_ivector(empty);
  EXPECT_NE(text.find("features 5\n0    0\n1    0\n...\n4    0\n"), std::string::npos) << text;
  FILE *fp = stream_of(text);
  int *list = nullptr;
  int nraw = 0, ninputs = 0;
  EXPECT_EQ(feature_read_paramfile(fp, &list, &nraw, &ninputs), 0);
  std::fclose(fp);
  // The list read back has count 0.
  EXPECT_EQ(list[0], 0);
  deallocate_ivector(list);
}

TEST(FeatureList, ReadersRefuseListsThatDisagree) {
  struct Case {
    const char *what;
    std::string text;
    int code;
  };
  // Builds a sizes block and a list block whose vector length is ninputs+1, matching what the
  // writer emits.
  auto feature_file = [](int nraw, int ninputs, const std::string &entries) {
    return "<BEGIN_PARAM>\nnraw " + std::to_string(nraw) + "\nninputs " + std::to_string(ninputs) +
           "\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nfeatures " +
           std::to_string(ninputs + 1) + "\n" + entries + "END_VECTOR}\n<END_PARAM>\n";
  };
  // Out-of-range sizes, counts or entries give FEATURE_BAD_SIZES, while a missing list block or
  // empty input gives -1.
  const Case cases[] = {
      // As many inputs as a description may declare, and one more.
      {"nraw above the limit", feature_file(1000001, 1, "0 1\n1 3\n"), FEATURE_BAD_SIZES},
      {"ninputs above the limit", feature_file(1000000, 1000001, "0 1\n1 3\n"),
       FEATURE_BAD_SIZES},
      {"count above ninputs", feature_file(5, 1, "0 2\n1 3\n"), FEATURE_BAD_SIZES},
      {"negative count", feature_file(5, 1, "0 -1\n1 3\n"), FEATURE_BAD_SIZES},
      {"entry past nraw", feature_file(5, 2, "0 2\n1 3\n2 5\n"), FEATURE_BAD_SIZES},
      {"negative entry", feature_file(5, 2, "0 1\n1 -3\n"), FEATURE_BAD_SIZES},
      {"negative ninputs", "<BEGIN_PARAM>\nninputs -2\n<END_PARAM>\n", FEATURE_BAD_SIZES},
      {"no list block", "<BEGIN_PARAM>\nnraw 4\nninputs 2\n<END_PARAM>\n", -1},
      {"nothing", "", -1},
  };
  for (const Case &c : cases) {
    FILE *fp = stream_of(c.text);
    // Seeds the output pointer with a non-null value, so the null check below shows the reader
    // clears it on every failure.
    int *list = reinterpret_cast<int *>(&fp);
    int nraw = 0, ninputs = 0;
    EXPECT_EQ(feature_read_paramfile(fp, &list, &nraw, &ninputs), c.code) << c.what;
    EXPECT_EQ(list, nullptr) << c.what;
    std::fclose(fp);
  }
  // At the limit the list is read.
  FILE *most = stream_of(feature_file(1000000, 1000000, "0 1\n1 999999\n"));
  int *list = nullptr;
  int nraw = 0, ninputs = 0;
  EXPECT_EQ(feature_read_paramfile(most, &list, &nraw, &ninputs), 0);
  EXPECT_EQ(counted(list), (std::vector<int>{1, 999999}));
  EXPECT_EQ(nraw, 1000000);
  EXPECT_EQ(ninputs, 1000000);
  deallocate_ivector(list);
  std::fclose(most);
  // Builds the window form of the two blocks, with a vector of n+1 entries.
  auto window_file = [](int n, const std::string &entries) {
    return "<BEGIN_PARAM>\nnwindow_frames " + std::to_string(n) +
           "\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nwindow_frames " + std::to_string(n + 1) +
           "\n" + entries + "END_VECTOR}\n<END_PARAM>\n";
  };
  // These are the same kinds of rejection for window lists: a count above nwindow_frames, a
  // negative frame offset or size, and empty input.
  const Case window_cases[] = {
      {"count above nwindow_frames", window_file(1, "0 2\n1 0\n"), FEATURE_BAD_SIZES},
      {"negative offset", window_file(2, "0 2\n1 0\n2 -1\n"), FEATURE_BAD_SIZES},
      {"negative size", "<BEGIN_PARAM>\nnwindow_frames -1\n<END_PARAM>\n", FEATURE_BAD_SIZES},
      {"nothing", "", -1},
  };
  for (const Case &c : window_cases) {
    FILE *fp = stream_of(c.text);
    int *list = reinterpret_cast<int *>(&fp);
    int n = 0;
    EXPECT_EQ(window_read_paramfile(fp, &n, &list), c.code) << c.what;
    EXPECT_EQ(list, nullptr) << c.what;
    std::fclose(fp);
  }
}

TEST(FeatureList, WindowBlockRoundTrips) {
  // Count 2 followed by frame offsets 0 and 2.
  const int frames[] = {2, 0, 2};
  const std::string text = written([&](FILE *fp) { return window_write_paramfile(fp, frames, 2); });
  FILE *fp = stream_of(text);
  int *list = nullptr;
  int n = 0;
  EXPECT_EQ(window_read_paramfile(fp, &n, &list), 0);
  std::fclose(fp);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(counted(list), (std::vector<int>{2, 0, 2}));
  deallocate_ivector(list);
  // Consecutive frames: no offsets, the count 0 and zeros.
  EXPECT_NE(written([](FILE *out) { return window_write_paramfile(out, nullptr, 3); })
                .find("window_frames 4\n0    0\n1    0\n...\n3    0\n"),
            std::string::npos);
}

// When a list is given, the result is its count; otherwise it is the width. A width below 1
// becomes 1. A width past the highest selected frame is shortened to that frame+1 (width 5 with
// frames {0, 2} becomes 3). A list without frame 0 only warns.
TEST(FeatureList, FixWindowsChecksFramesAgainstTheWidth) {
  struct Case {
    int width;
    std::vector<int> frames;  // counted; empty: none
    int result, width_after;
    const char *warning;  // expected on stderr, "" for none
  };
  const Case cases[] = {
      {0, {}, 1, 1, "fix_windows: window_width must be >= 1.  Setting it to 1"},
      {4, {}, 4, 4, ""},
      {3, {2, 0, 2}, 2, 3, ""},
      {5, {2, 0, 2}, 2, 3,
       "fix_windows: The highest selected frame is 2.\nShortening window_width to 3 to match "
       "window_frames selections."},
      {3, {2, 1, 2}, 2, 3, "fix_windows: Frame 0 should be selected in each window."},
  };
  for (const Case &c : cases) {
    int width = c.width;
    const int *frames = c.frames.empty() ? nullptr : c.frames.data();
    int got = 0;
    // captured_warnings returns what the lambda wrote to stderr. The lambda stores the result
    // through a reference, since it returns nothing.
    const std::string err = captured_warnings([&] { got = fix_windows(&width, frames); });
    EXPECT_EQ(got, c.result) << c.width;
    EXPECT_EQ(width, c.width_after) << c.width;
    // An empty expected warning means stderr must stay empty.
    if (c.warning[0] == '\0') {
      EXPECT_EQ(err, "") << c.width;
    } else {
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    }
  }
  // Frame 3 is outside [0, 2] for width 3. Frame -1 below is outside as well, and both exit with
  // status 255.
  int width = 3;
  const int past[] = {2, 0, 3};
  EXPECT_EXIT(fix_windows(&width, past), testing::ExitedWithCode(255),
              "fix_windows: window_frames selects frames outside of window.  Window_width = 3");
  const int before[] = {2, -1, 0};
  EXPECT_EXIT(fix_windows(&width, before), testing::ExitedWithCode(255),
              "window_frames selects frames outside of window.");

  // With a list, a width of 5 gives the list's count 2, but a width of 0 gives 1. Without a list,
  // the width itself is returned.
  const int listed[] = {2, 0, 4};
  EXPECT_EQ(count_nwindow_frames(0, listed), 1);
  EXPECT_EQ(count_nwindow_frames(5, listed), 2);
  EXPECT_EQ(count_nwindow_frames(5, nullptr), 5);
}

}  // namespace
