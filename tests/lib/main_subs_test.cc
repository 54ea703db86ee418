// Tests of fixing the cross-validation arguments and reading a splits file.
#include "main_subs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "nnargs.h"

namespace {

const std::string data_dir = std::string(TESSALY_TEST_DATA) + "/main_subs";

// The caller's arrays of a training program's main.
struct CvArgs {
  int cv = 0, nfolds = -1, nsplits = -1;
  int splits[256] = {};
  char zero[2] = "0";
  char *train[256] = {};
  char *test[256] = {};
  bool automatic = false;
  CvArgs() { train[0] = test[0] = zero; }
  CvArgs(const CvArgs &) = delete;
  CvArgs &operator=(const CvArgs &) = delete;
  // The lists belong to the caller: automatic masks and the count texts.
  ~CvArgs() {
    for (char **list : {train, test}) {
      if (automatic)
        for (int i = 1; i <= std::atoi(list[0]); i++) nn_free(list[i], "masks");
      if (list[0] != zero) nn_free(list[0], "count");
    }
  }
  int fix(int cross_valid, int from_file, const std::string &file = "") {
    automatic = !from_file;
    cv = cross_valid;
    return fix_cross_valid_args(&cv, &nfolds, &nsplits, splits, train, test, from_file,
                                file.c_str());
  }
};

TEST(MainSubs, AutomaticFoldsUpTo255) {
  CvArgs a;
  EXPECT_EQ(a.fix(255, 0), 0);
  EXPECT_EQ(a.nfolds, 255);
  EXPECT_EQ(a.nsplits, 255);
  EXPECT_STREQ(a.train[0], "255");
  EXPECT_EQ(std::string(a.test[255]), std::string(254, '0') + "1");
  CvArgs b;
  EXPECT_EXIT(b.fix(256, 0), testing::ExitedWithCode(255),
              "too many cross valid folds\\(256\\). Maximum 255 folds");
  CvArgs c;
  EXPECT_EQ(c.fix(-3, 0), 0);
  EXPECT_EQ(c.cv, 0);
  EXPECT_EQ(c.nfolds, 0);
  EXPECT_STREQ(c.train[0], "0");
}

TEST(MainSubs, SplitsFileMasksOutliveTheLineBuffer) {
  CvArgs a;
  EXPECT_EQ(a.fix(5, 1, data_dir + "/two.cv"), 1);
  EXPECT_EQ(a.cv, 2);
  EXPECT_EQ(a.nfolds, 2);
  EXPECT_EQ(a.nsplits, 2);
  EXPECT_EQ(std::vector<int>(a.splits, a.splits + 5), (std::vector<int>{4, 0, 49, 50, 99}));
  // Another description line overwrites the parser's line buffer.
  FILE *fp = std::fopen((data_dir + "/scribble.txt").c_str(), "r");
  char *words[NNARGS_MAX_WORDS];
  EXPECT_GT(fill_argv(words, fp, "scribble.txt"), 1);
  std::fclose(fp);
  EXPECT_STREQ(a.train[1], "10");
  EXPECT_STREQ(a.train[2], "01");
  EXPECT_STREQ(a.test[1], "01");
  EXPECT_STREQ(a.test[2], "10");

  CvArgs b;
  EXPECT_EQ(b.fix(0, 1, data_dir + "/three.cv"), 1);
  EXPECT_EQ(b.nfolds, 3);
  EXPECT_EQ(b.nsplits, 3);
  EXPECT_STREQ(b.test[3], "001");
}

TEST(MainSubs, MissingSplitsFileTurnsCrossValidationOff) {
  testing::internal::CaptureStderr();
  exit_nnsubs();
  testing::internal::GetCapturedStderr();
  CvArgs a;
  const std::string path = data_dir + "/absent.cv";
  testing::internal::CaptureStderr();
  EXPECT_EQ(a.fix(4, 1, path), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cross_valid_file " + path + " not found"),
            std::string::npos);
  EXPECT_EQ(a.cv, 0);
  EXPECT_EQ(a.nfolds, 0);
}

TEST(MainSubs, BadSplitsFileIsFatal) {
  CvArgs a;
  EXPECT_EXIT(a.fix(0, 1, data_dir + "/badpair.cv"), testing::ExitedWithCode(255),
              "cross_valid_check_args: bad pair in cv_splits: 5:3");
}

}  // namespace
