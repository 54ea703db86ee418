// Tests of the sequence pattern database: windows, folds, priors and counts.
#include "seq_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "allocate.h"
#include "cross.h"
#include "errors.h"
#include "test_util.h"

namespace {

using test_util::reset_warnings;
using test_util::AutoMasks;

// Root of the sequence test data; TESSALY_TEST_DATA is supplied to the build as a string literal.
const std::string data_dir = std::string(TESSALY_TEST_DATA) + "/seq_data";

// seq.list: a.frames (class 0, 5 frames), b.frames (1, 3), c.frames (0, 4),
// d.frames (1, 2); frame k of a file holds (first + k, 100 + first + k),
// first being 0, 10, 20 and 30.
int load(int nwindow_frames = 1, const int *window_frames = nullptr, int nsequences = 10,
         int noutputs = 2, const char *list = "seq.list") {
  // With the defaults every sequence of seq.list (up to 10) is read into windows of one frame, and
  // the returned handle is what every seq_data_* call below takes.
  return seq_data_read(data_dir.c_str(), list, nsequences, 2, 0, noutputs, nullptr, 0, nullptr, 0,
                       nwindow_frames, window_frames);
}

// The windows of the current sequence, each as its first values per frame.
std::vector<std::vector<float>> windows(int dm, int nwindow_frames) {
  // The window array stores two values per frame, so w[2 * j] is the first value of frame j of the
  // window.
  std::vector<std::vector<float>> got;
  // Drains the rest of the current sequence: a null window ends it, and a later call here yields
  // nothing until the next seq_data_get_next_file.
  while (const float *w = seq_data_get_next_frame(dm)) {
    std::vector<float> firsts;
    for (int j = 0; j < nwindow_frames; j++) firsts.push_back(w[2 * j]);
    got.push_back(firsts);
  }
  return got;
}

std::vector<int> sequences(int dm) {
  std::vector<int> got;
  // Consumes the whole epoch; a negative file number marks its end, so call this only after
  // seq_data_epoch_init.
  for (int s; (s = seq_data_get_next_file(dm)) >= 0;) got.push_back(s);
  return got;
}

// Each window starts one frame after the previous one: a.frames' 5 frames give windows starting at
// frames 0, 1 and 2 (5 - 3 + 1 = 3 windows).
TEST(SeqData, ConsecutiveWindowsOverlapByOneFrame) {
  const int dm = load(3);
  seq_data_epoch_init(dm);
  EXPECT_EQ(seq_data_get_next_frame(dm), nullptr);  // no sequence yet
  EXPECT_EQ(seq_data_get_next_file(dm), 0);
  EXPECT_EQ(seq_data_get_class(dm), 0);
  // The first window is read by hand here, so windows() below returns only the remaining two.
  const float *w = seq_data_get_next_frame(dm);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::vector<float>(w, w + 6), (std::vector<float>{0, 100, 1, 101, 2, 102}));
  EXPECT_EQ(windows(dm, 3), (std::vector<std::vector<float>>{{1, 2, 3}, {2, 3, 4}}));
  EXPECT_EQ(seq_data_get_next_file(dm), 1);
  EXPECT_EQ(seq_data_get_file_num(dm), 1);
  EXPECT_EQ(seq_data_get_class(dm), 1);
  EXPECT_EQ(windows(dm, 3), (std::vector<std::vector<float>>{{10, 11, 12}}));
  EXPECT_EQ(seq_data_get_next_file(dm), 2);
  EXPECT_EQ(seq_data_get_next_file(dm), 3);
  EXPECT_EQ(windows(dm, 3).size(), 0u);  // 2 frames: no window of 3
  EXPECT_EQ(seq_data_get_next_file(dm), -1);
  seq_data_exit(dm);
}

TEST(SeqData, SelectedWindowFramesJoinTheirOffsets) {
  // The leading 2 is the count of offsets that follow; offsets 0 and 2 pair frame k with frame k +
  // 2, so a.frames yields 5 - 2 = 3 windows.
  const int frames[] = {2, 0, 2};
  const int dm = load(2, frames);
  seq_data_epoch_init(dm);
  seq_data_get_next_file(dm);
  EXPECT_EQ(windows(dm, 2), (std::vector<std::vector<float>>{{0, 2}, {1, 3}, {2, 4}}));
  seq_data_exit(dm);
}

TEST(SeqData, WindowArgumentsMustAgree) {
  const int two[] = {2, 0, 2};
  // Each bad argument set is fatal, so each one runs in its own death-test child process.
  EXPECT_EXIT(load(3, two), testing::ExitedWithCode(255),
              "seq_data_read: nwindow_frames \\(3\\) is not the window_frames count \\(2\\)");
  const int before[] = {2, -1, 0};
  EXPECT_EXIT(load(2, before), testing::ExitedWithCode(255),
              "window_frames selects frames outside of window.");
  EXPECT_EXIT(load(0), testing::ExitedWithCode(255),
              "seq_data_read: nwindow_frames \\(0\\) must be at least 1");
}

TEST(SeqData, ReadingReportsFramesAndRefusesBadClasses) {
  testing::internal::CaptureStdout();
  int dm = seq_data_read(data_dir.c_str(), "seq.list", 10, 2, 0, 2, nullptr, 0, nullptr, 2, 1,
                         nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  // The average is integer: 14 frames over 4 sequences prints 3, not 3.5.
  EXPECT_EQ(out, "\nReading " + data_dir + "/seq.list\nRead 14 frames from 4 sequences -- avg 3 "
                 "frames/sequence\n");
  EXPECT_EQ(seq_data_get_nfiles(dm), 4);
  EXPECT_EQ(seq_data_get_nframes(dm), 14);
  EXPECT_EQ(seq_data_get_nfiles_class(dm, 1), 2);
  seq_data_exit(dm);
  // No sequence: the average is 0, not a division by zero.
  testing::internal::CaptureStdout();
  dm = seq_data_read(data_dir.c_str(), "seq.list", 0, 2, 0, 2, nullptr, 0, nullptr, 2, 1, nullptr);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Read 0 frames from 0 sequences -- avg 0 frames/sequence\n"),
            std::string::npos);
  seq_data_exit(dm);
  // badclass.list names class 2 while only two outputs (classes 0 and 1) exist.
  EXPECT_EXIT(load(1, nullptr, 10, 2, "badclass.list"), testing::ExitedWithCode(255),
              "seq_data_read: class of pattern \\(2\\) is out of range \\(0,2\\)");
}

TEST(SeqData, FoldCountsAreThoseOfTheFoldsSequences) {
  const int dm = load();
  AutoMasks masks(2);
  // The mask arrays are passed one element in, as seq_data_cv_init takes them.
  seq_data_cv_init(dm, 2, 0, nullptr, 2, masks.train + 1, masks.test + 1, 0);
  // Classes 0, 1, 0, 1 dealt over 2 splits: sequences 0 and 1 in split 0.
  EXPECT_EQ(seq_data_start_cv_fold(dm, 0, 0), 2);
  // Split 0 holds a.frames and b.frames: 5 + 3 = 8 frames, and one sequence of class 0.
  EXPECT_EQ(seq_data_get_nframes(dm), 8);
  EXPECT_EQ(seq_data_get_nfiles_class(dm, 0), 1);
  seq_data_epoch_init(dm);
  EXPECT_EQ(sequences(dm), (std::vector<int>{0, 1}));
  seq_data_end_cv_fold(dm);
  EXPECT_EQ(seq_data_start_cv_fold(dm, 0, 1), 2);
  EXPECT_EQ(seq_data_get_nfiles(dm), 2);
  // c.frames and d.frames: 4 + 2 = 6 frames.
  EXPECT_EQ(seq_data_get_nframes(dm), 6);
  seq_data_epoch_init(dm);
  EXPECT_EQ(sequences(dm), (std::vector<int>{2, 3}));
  seq_data_exit(dm);
}

TEST(SeqData, PriorsThatCannotBeNormalisedAreFatal) {
  const float negative[] = {2, -1};
  const float zero[] = {0, 0};
  EXPECT_EXIT(seq_data_priors_init(load(), negative, 4), testing::ExitedWithCode(255),
              "seq_data_priors_init: prior -1 is negative");
  EXPECT_EXIT(seq_data_priors_init(load(), zero, 4), testing::ExitedWithCode(255),
              "seq_data_priors_init: the priors sum to 0, not more than 0");
}

TEST(SeqData, PriorsSamplingCountsAndEpochs) {
  // Resetting the warning state before and after keeps warnings from other tests from changing
  // what the priors code prints here.
  reset_warnings();
  const int dm = load();
  const float priors[] = {1, 3};
  seq_data_priors_init(dm, priors, 6);
  EXPECT_EQ(seq_data_get_nfiles(dm), 6);
  EXPECT_EQ(seq_data_get_nframes(dm), 14);  // 14 x (6 / 4)
  EXPECT_EQ(seq_data_get_nfiles_class(dm, 1), 4);  // (int)(6 x 0.75)
  // A fixed seed makes the prior-weighted draws of the epoch repeatable.
  srandom(1);
  seq_data_epoch_init(dm);
  // An epoch hands out nfiles sequences whatever priors_npatterns says.
  EXPECT_EQ(sequences(dm).size(), 4u);
  AutoMasks masks(2);
  seq_data_cv_init(dm, 2, 0, nullptr, 2, masks.train + 1, masks.test + 1, 0);
  seq_data_start_cv_fold(dm, 1, 1);
  EXPECT_EQ(seq_data_get_nfiles(dm), 3);   // 6 - 6 / 2
  EXPECT_EQ(seq_data_get_nframes(dm), 7);  // 14 x 1 / 2
  seq_data_epoch_init(dm);
  // Sampling by priors within a fold draws only the fold's sequences, whose numbers are 0 or 1
  // here.
  for (int s : sequences(dm)) EXPECT_TRUE(s == 0 || s == 1) << s;
  seq_data_end_cv_fold(dm);
  seq_data_exit(dm);
  reset_warnings();
}

// The sequences of a class: the last class has its count, counted or drawn
// by its prior; a class number past it (or below 0) has none.
TEST(SeqData, SequencesOfTheLastClassAndPastIt) {
  const float priors[] = {1, 3};
  const struct {
    const char *what;
    bool priors;
    int count_of[4];  // classes -1, 0, 1 (the last) and 2
  } cases[] = {
      {"counted", false, {0, 2, 2, 0}},
      {"drawn by the priors", true, {0, 1, 4, 0}},  // (int)(6 x 0.25), (int)(6 x 0.75)
  };
  reset_warnings();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const int dm = load();
    if (c.priors) seq_data_priors_init(dm, priors, 6);
    // cls + 1 maps classes -1 to 2 onto indices 0 to 3 of count_of.
    for (int cls = -1; cls <= 2; cls++)
      EXPECT_EQ(seq_data_get_nfiles_class(dm, cls), c.count_of[cls + 1]) << "class " << cls;
    seq_data_exit(dm);
  }
  reset_warnings();
}

TEST(SeqData, SamplingWithoutUsableClassesEndsTheEpoch) {
  reset_warnings();
  // Three outputs give a class 2 that no sequence of seq.list belongs to.
  const int dm = load(1, nullptr, 10, 3);
  const float only_missing_class[] = {0, 0, 1};
  // The priors call warns about the empty class; stderr is captured only to keep that warning out
  // of the test log.
  testing::internal::CaptureStderr();
  seq_data_priors_init(dm, only_missing_class, 5);
  testing::internal::GetCapturedStderr();
  seq_data_epoch_init(dm);
  // With all prior weight on a class without sequences, the epoch ends at once instead of looping
  // in search of one.
  EXPECT_EQ(seq_data_get_next_file(dm), -1);
  seq_data_exit(dm);
  reset_warnings();
}

TEST(SeqData, RandomOrderShufflesTrainingEpochs) {
  const int dm = load();
  seq_data_random_init(dm);
  // Fixed seed: with six epochs of four sequences, at least one shuffled order comes out unsorted.
  srandom(5);
  bool reordered = false;
  for (int e = 0; e < 6; e++) {
    seq_data_epoch_init(dm);
    std::vector<int> order = sequences(dm);
    reordered = reordered || !std::is_sorted(order.begin(), order.end());
    std::sort(order.begin(), order.end());
    // Whatever the order, each epoch hands out every sequence exactly once.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  }
  EXPECT_TRUE(reordered);
  seq_data_exit(dm);
}

}  // namespace
