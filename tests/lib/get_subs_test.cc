// Tests of the data and error-file line readers.
#include "get_subs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "norm_subs.h"
#include "test_util.h"

namespace {

using namespace std::string_literals;
using test_util::FilePtr;
using test_util::stream_with;
using test_util::contents;
using test_util::regex_quoted;
using test_util::reset_warnings;

const std::string data_dir = std::string(TESSALY_TEST_DATA) + "/get_subs";

// Reads one class line of text with nraw values and no normalization.
int class_of(const std::string &text, int nraw, std::vector<float> *inputs = nullptr,
             const int *features = nullptr, int ninputs = 0) {
  FilePtr fp = stream_with(text);
  std::vector<float> buffer(static_cast<size_t>(nraw > 0 ? nraw : 1));
  const int c = get_class_line(fp.get(), "f", buffer.data(), nraw, 0, features, ninputs);
  if (inputs) *inputs = buffer;
  return c;
}

TEST(GetSubs, TokenEndingCodes) {
  FilePtr fp = stream_with("  ab\tc\n\nlast");
  char token[64];
  const std::pair<int, std::string> expected[] = {
      {1, "ab"}, {0, "c"}, {0, ""}, {-1, "last"}, {-1, ""}};
  for (const auto &[code, text] : expected) {
    EXPECT_EQ(get_line_token(fp.get(), token, 64), code);
    EXPECT_EQ(token, text);
  }
}

TEST(GetSubs, OverlongTokenIsSplitAfterLengthMinusOne) {
  FilePtr fp = stream_with(std::string(63, 'a') + "b" + std::string(6, 'c') + "\n");
  char token[64];
  EXPECT_EQ(get_line_token(fp.get(), token, 64), 2);
  EXPECT_EQ(std::string(token), std::string(63, 'a'));
  EXPECT_EQ(get_line_token(fp.get(), token, 64), 0);
  EXPECT_EQ(std::string(token), std::string(6, 'c'));
}

TEST(GetSubs, ClassLineSelectsInputs) {
  const int feature_1[] = {1, 1};
  const int empty[] = {0};
  struct Case {
    const int *features;
    int ninputs;
    std::vector<float> want;
  } cases[] = {
      {nullptr, 0, {0.5f, 1.5f}},
      {nullptr, 1, {0.5f}},
      {empty, 1, {0.5f}},
      {feature_1, 1, {1.5f}},
  };
  for (const Case &c : cases) {
    FilePtr fp = stream_with("2 0.5 1.5\n");
    std::vector<float> input(2, -1.0f);
    EXPECT_EQ(get_class_line(fp.get(), "f", input.data(), 2, 0, c.features, c.ninputs), 2);
    input.resize(c.want.size());
    EXPECT_EQ(input, c.want);
  }
}

TEST(GetSubs, ClassLineEndsAndExtraTokens) {
  for (const char *text : {"2 0.5 1.5 7 8\n", "2 0.5 1.5 7 8"}) {
    FilePtr fp = stream_with(text);
    float in[2];
    EXPECT_EQ(get_class_line(fp.get(), "f", in, 2, 0, nullptr, 0), 2) << text;
    EXPECT_EQ(get_class_line(fp.get(), "f", in, 2, 0, nullptr, 0), -1) << text;
  }
  // A last line whose needed values run into the end of the file is not read.
  FilePtr fp = stream_with("1 0.1 0.2\n2 0.5 1.5");
  float in[2];
  EXPECT_EQ(get_class_line(fp.get(), "f", in, 2, 0, nullptr, 0), 1);
  EXPECT_EQ(get_class_line(fp.get(), "f", in, 2, 0, nullptr, 0), -1);
  EXPECT_EQ(class_of("", 2), -1);
}

TEST(GetSubs, MalformedClassLinesAreFatal) {
  const std::string head = "get_class_line: Error reading from file f\n";
  const std::string long_token(70, '1');
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"2 0.5\n", "Only 1 elements in line, wanted 2"},
      {"2 0.5 \n", "Only 1 elements in line, wanted 2"},
      {"\n", "Only 0 elements in line, wanted 2"},
      {"3\n", "Only 0 elements in line, wanted 2"},
      {"x 1 2\n", "First token (x) was not integer"},
      {"1.5 1 2\n", "First token (1.5) was not integer"},
      {"-1 1 2\n", "First token (-1) is not a valid class"},
      {"-4 1 2\n", "First token (-4) is not a valid class"},
      {"2 1.5x 2\n", "Token 1.5x was not a float"},
      {"2 1 1.5\r\n", "Token 1.5\\r was not a float"},
      {"2 " + long_token + " 3\n", "Token " + std::string(63, '1') + " was not a float"},
      {long_token + " 1 2\n", "First token (" + std::string(63, '1') + ") was not integer"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(class_of(c.text, 2), testing::ExitedWithCode(255),
                regex_quoted(head + c.message + "\n"))
        << c.text;
}

TEST(GetSubs, SizesThatDoNotFitTheDataAreFatal) {
  const int far_feature[] = {1, 2};
  const int short_list[] = {1, 0};
  EXPECT_EXIT(class_of("1 1 2\n", 2, nullptr, far_feature, 1), testing::ExitedWithCode(255),
              regex_quoted("get_class_line: feature 2 is out of range (0,1) of the data's inputs"));
  EXPECT_EXIT(class_of("1 1 2\n", 2, nullptr, short_list, 2), testing::ExitedWithCode(255),
              "get_class_line: the feature list has 1 entries, fewer than the 2 inputs wanted");
  EXPECT_EXIT(class_of("1 1 2\n", 2, nullptr, nullptr, 3), testing::ExitedWithCode(255),
              "get_class_line: 3 inputs wanted, the data has only 2");
  const std::string norm = std::string(TESSALY_TEST_DATA) + "/norm_subs/simple.norm";
  EXPECT_EXIT(
      {
        read_norm_file(norm.c_str());
        FilePtr fp = stream_with("1 1 2 3\n");
        float in[3];
        get_class_line(fp.get(), "f", in, 3, 1, nullptr, 0);
      },
      testing::ExitedWithCode(255),
      "get_class_line: the normalization has 2 inputs, the data has 3");
}

TEST(GetSubs, ClassLineNormalizesBeforeSelecting) {
  const std::string norm = std::string(TESSALY_TEST_DATA) + "/norm_subs/simple.norm";
  ASSERT_EQ(read_norm_file(norm.c_str()), SIMPLE);
  const int feature_1[] = {1, 1};
  FilePtr fp = stream_with("0 3 6\n1 3 6\n");
  float in[2] = {0, 0};
  EXPECT_EQ(get_class_line(fp.get(), "f", in, 2, 1, nullptr, 0), 0);
  EXPECT_FLOAT_EQ(in[0], 1.0f);
  EXPECT_FLOAT_EQ(in[1], 1.0f);
  EXPECT_EQ(get_class_line(fp.get(), "f", in, 2, 1, feature_1, 1), 1);
  EXPECT_FLOAT_EQ(in[0], 1.0f);
  norm_free();
}

TEST(GetSubs, WrittenClassLinesReadBack) {
  FilePtr fp(std::tmpfile(), &std::fclose);
  const float in[3] = {0.5f, -1.25f, 1e-7f};
  write_class_line(fp.get(), "out", in, 3, 3);
  EXPECT_EQ(contents(fp.get()), "3 0.5 -1.25 1e-07\n");
  std::rewind(fp.get());
  float back[3];
  EXPECT_EQ(get_class_line(fp.get(), "out", back, 3, 0, nullptr, 0), 3);
  EXPECT_EQ(std::vector<float>(back, back + 3), std::vector<float>(in, in + 3));
  FilePtr ro(std::fopen((data_dir + "/a.frames").c_str(), "r"), &std::fclose);
  EXPECT_EXIT(write_class_line(ro.get(), "ro.dat", in, 1, 3), testing::ExitedWithCode(255),
              "write_class_line: Error writing to file ro.dat");
}

TEST(GetSubs, LoadClassDataStopsAtEndOfFile) {
  FilePtr fp = stream_with("1 1 2\n0 3 4\n");
  float rows[3][2];
  float *data[3] = {rows[0], rows[1], rows[2]};
  int classes[3] = {9, 9, 9};
  EXPECT_EQ(load_class_data(fp.get(), 3, 2, 2, classes, data, 0, "f", nullptr), 2);
  EXPECT_EQ(std::vector<int>(classes, classes + 3), (std::vector<int>{1, 0, -1}));
  EXPECT_FLOAT_EQ(rows[1][1], 4.0f);
}

TEST(GetSubs, MapLines) {
  FilePtr fp = stream_with("0.1 0.2 1 0\n");
  float in[2], out[2];
  EXPECT_EQ(get_map_line(fp.get(), "m", in, out, 2, 0, 2, 0, nullptr), 0);
  EXPECT_FLOAT_EQ(in[1], 0.2f);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_EQ(get_map_line(fp.get(), "m", in, out, 2, 0, 2, 0, nullptr), -1);

  float rows[2][2], desire_rows[2][2];
  float *data[2] = {rows[0], rows[1]};
  float *desire[2] = {desire_rows[0], desire_rows[1]};
  FilePtr two = stream_with("1 2 3 4\n5 6 7 8\n");
  EXPECT_EQ(load_trial_data(two.get(), 1, 2, 2, 2, 2, nullptr, desire, data, 0, "m", nullptr), 2);
  EXPECT_FLOAT_EQ(desire_rows[1][1], 8.0f);

  const std::string head = "get_map_line: Error reading from file m\n";
  const std::pair<const char *, std::string> bad[] = {
      {"0.1 0.2 1\n", "Only 1 elements in line, wanted 4"},
      {"0.1\n", "Only 1 elements in line, wanted 4"},
      {"\n", "Only 0 elements in line, wanted 4"},
      {"0.1 z 1 0\n", "Token z was not a float"},
      {"0.1 nan 1 0\n", "Input 1 (nan) is not a finite number within the float range"},
      {"0.1 0.2 1 -inf\n", "Output 1 (-inf) is not a finite number within the float range"},
      {"0.1 0.2 1 \n", "Only 1 elements in line, wanted 4"},
  };
  for (const auto &[text, message] : bad)
    EXPECT_EXIT(
        {
          FilePtr f = stream_with(text);
          get_map_line(f.get(), "m", in, out, 2, 0, 2, 0, nullptr);
        },
        testing::ExitedWithCode(255), regex_quoted(head + message + "\n"))
        << text;
}

TEST(GetSubs, FrameLines) {
  FilePtr fp = stream_with("1 2\n3 4 5\n");
  float in[2];
  EXPECT_EQ(get_seq_line(fp.get(), "s", in, 2, 0, nullptr, 0), 0);
  EXPECT_EQ(get_seq_line(fp.get(), "s", in, 2, 0, nullptr, 0), 1);
  EXPECT_FLOAT_EQ(in[1], 4.0f);
  EXPECT_EQ(get_seq_line(fp.get(), "s", in, 2, 0, nullptr, 0), -1);
  EXPECT_EQ(get_seq_line(fp.get(), "s", in, 0, 0, nullptr, 0), -1);
  EXPECT_EXIT(
      {
        FilePtr f = stream_with("1\n");
        get_seq_line(f.get(), "s", in, 2, 0, nullptr, 0);
      },
      testing::ExitedWithCode(255),
      regex_quoted("get_seq_line: Error reading from file s\nOnly 1 elements in line, wanted 2"));
  EXPECT_EXIT(
      {
        FilePtr f = stream_with("1 Infinity\n");
        get_seq_line(f.get(), "s", in, 2, 0, nullptr, 0);
      },
      testing::ExitedWithCode(255),
      regex_quoted("get_seq_line: Error reading from file s\nInput 1 (Infinity) is not a finite "
                   "number within the float range\nin s, line 1\n"));
}

// An error line with its own vectors.
struct ErrLine {
  std::vector<float> in, out, desired;
  ERROR_LINE line{};
  ErrLine(int ninputs, int noutputs)
      : in(static_cast<size_t>(ninputs)),
        out(static_cast<size_t>(noutputs)),
        desired(static_cast<size_t>(noutputs)) {
    line.inputs = in.data();
    line.outputs = out.data();
    line.desired_outputs = desired.data();
    line.ninputs = ninputs;
    line.noutputs = noutputs;
  }
};

TEST(GetSubs, ErrorLinesAtEachLevel) {
  const std::string text = "3 1 2 1 1.2500e-01 1.0000e-01 9.0000e-01 \n";
  ErrLine e(1, 2);
  FilePtr fp = stream_with(text + text);
  EXPECT_EQ(get_err_line(fp.get(), "e", &e.line, 2), 0);
  EXPECT_EQ(e.line.trial, 3);
  EXPECT_EQ(e.line.desired_class, 1);
  EXPECT_EQ(e.line.class_, 2);
  EXPECT_EQ(e.line.err_f, 1);
  EXPECT_FLOAT_EQ(e.line.rmserr, 0.125f);
  EXPECT_EQ(e.out, (std::vector<float>{0.1f, 0.9f}));
  // Level 1 takes the five leading items and skips the rest.
  EXPECT_EQ(get_err_line(fp.get(), "e", &e.line, 1), 0);
  EXPECT_EQ(get_err_line(fp.get(), "e", &e.line, 1), -1);
  EXPECT_EQ(get_err_line(fp.get(), "e", &e.line, 0), 0);
  // At level 3 the inputs are missing.
  EXPECT_EXIT(
      {
        FilePtr f = stream_with(text);
        get_err_line(f.get(), "e", &e.line, 3);
      },
      testing::ExitedWithCode(255),
      "get_err_line: Error reading from file e\nToken  was not a float");

  FilePtr map = stream_with("4 2.5e-01 1 0 7.5e-01 2.5e-01 5 \n");
  EXPECT_EQ(get_map_err_line(map.get(), "m", &e.line, 3), 0);
  EXPECT_EQ(e.line.trial, 4);
  EXPECT_FLOAT_EQ(e.line.rmserr, 0.25f);
  EXPECT_EQ(e.desired, (std::vector<float>{1, 0}));
  EXPECT_EQ(e.out, (std::vector<float>{0.75f, 0.25f}));
  EXPECT_FLOAT_EQ(e.in[0], 5.0f);

  ErrLine s(1, 2);
  s.in[0] = -7;
  FilePtr seq = stream_with("5 0 1 1 2.0e+00 3 4 \n");
  EXPECT_EQ(get_seq_err_line(seq.get(), "q", &s.line, 3), 0);
  EXPECT_EQ(s.out, (std::vector<float>{3, 4}));
  EXPECT_FLOAT_EQ(s.in[0], -7.0f);
}

TEST(GetSubs, MalformedErrorLinesAreFatal) {
  const std::pair<const char *, std::string> cases[] = {
      {"x 1 2 1 0.5\n", "First token not an integer"},
      {"3 x 2 1 0.5\n", "Second token was not integer"},
      {"3 1 x 1 0.5\n", "Third token was not integer"},
      {"3 1 2 x 0.5\n", "Fourth token was not integer"},
      {"3 1 2\n", "Not enough tokens on line"},
      {"\n", "Not enough tokens on line"},
      {"3 1 2 1 bad \n", "Fifth token was not float"},
      {"3 1 2 1 0.5 0.1\n", "Only 1 elements in line, wanted 2"},
  };
  for (const auto &[text, message] : cases) {
    EXPECT_EXIT(
        {
          ErrLine e(0, 2);
          FilePtr f = stream_with(text);
          get_err_line(f.get(), "e", &e.line, 2);
        },
        testing::ExitedWithCode(255),
        regex_quoted("get_err_line: Error reading from file e\n" + message + "\n"))
        << text;
  }
  EXPECT_EXIT(
      {
        ErrLine e(0, 2);
        FilePtr f = stream_with("1 1\n");
        get_map_err_line(f.get(), "m", &e.line, 2);
      },
      testing::ExitedWithCode(255),
      regex_quoted(
          "get_map_err_line: Error reading from file m\nOnly 0 elements in line, wanted 2"));
}

// Values beyond the description's are not used; the first line that has
// them, and only the first of each file, gives a warning with both counts.
TEST(GetSubs, ExtraValuesOnALineWarnOncePerFile) {
  FilePtr fp = stream_with("0 1 2\n1 0.5 1.5 7 8\n2 3 4 5\n");
  float in[2];
  std::vector<int> classes;
  const std::string err = test_util::captured_warnings([&] {
    for (int c; (c = get_class_line(fp.get(), "wine.data", in, 2, 0, nullptr, 0)) != -1;)
      classes.push_back(c);
  });
  EXPECT_EQ(classes, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(in[0], 3.0f);
  EXPECT_EQ(in[1], 4.0f);
  EXPECT_EQ(err,
            "\nWARNING: \n----------------\nwine.data line 2: 5 values, the description declares 2 "
            "inputs and a class; the rest are ignored\n");

  // Blanks after the last value are no value; a mapping line counts its
  // targets among what is declared.
  FilePtr blanks = stream_with("0 1 2 \t \r\n");
  FilePtr map = stream_with("1 2 3\n1 2 3 4\n");
  float target[2];
  const std::string map_err = test_util::captured_warnings([&] {
    EXPECT_EQ(get_class_line(blanks.get(), "blanks.data", in, 2, 0, nullptr, 0), 0);
    while (get_map_line(map.get(), "m.map", in, target, 1, 0, 2, 0, nullptr) != -1) {
    }
  });
  EXPECT_EQ(map_err,
            "\nWARNING: \n----------------\nm.map line 2: 4 values, the description declares 1 "
            "inputs and 2 outputs; the rest are ignored\n");
}

// A malformed line's message ends with the file and the number of the line.
TEST(GetSubs, MalformedLinesNameFileAndLine) {
  const auto class_lines = [](const char *text) {
    FilePtr fp = stream_with(text);
    float in[2];
    while (get_class_line(fp.get(), "d.data", in, 2, 0, nullptr, 0) != -1) {
    }
  };
  EXPECT_EXIT(class_lines("0 1 2\n1 1 2\n2 x 3\n"), testing::ExitedWithCode(255),
              regex_quoted("Token x was not a float\nin d.data, line 3\n"));
  EXPECT_EXIT(class_lines("0 1 2\n\n"), testing::ExitedWithCode(255),
              regex_quoted("Only 0 elements in line, wanted 2\nin d.data, line 2\n"));
  // A last line without its newline.
  EXPECT_EXIT(class_lines("0 1 2\nz 1 2"), testing::ExitedWithCode(255),
              regex_quoted("First token (z) was not integer\nin d.data, line 2\n"));
  EXPECT_EXIT(
      {
        ErrLine e(0, 2);
        FilePtr f = stream_with("1 0 0 0 0.5\n2 0 0 0 0.5\n3 0 1 1 bad\n");
        while (get_err_line(f.get(), "e.err", &e.line, 1) == 0) {
        }
      },
      testing::ExitedWithCode(255),
      regex_quoted("get_err_line: Error reading from file e.err\nFifth token was not float\n"
                   "in e.err, line 3\n"));
}

TEST(GetSubs, ErrorFileLoadsPastItsFirstGrowth) {
  std::string text;
  for (int i = 0; i < 300; i++)
    text += std::to_string(i) + " 0 1 1 5.0e-01 " + std::to_string(i) + " 2 \n";
  FilePtr fp = stream_with(text);
  ERROR_LINE *lines = nullptr;
  ASSERT_EQ(load_error_file_data(fp.get(), "e", &lines, 2, 4, 2), 300);
  EXPECT_EQ(lines[299].trial, 299);
  EXPECT_FLOAT_EQ(lines[299].outputs[0], 299.0f);
  EXPECT_FLOAT_EQ(lines[3].outputs[1], 2.0f);
  EXPECT_EQ(lines[7].ninputs, 4);
  EXPECT_EQ(reallocate_error_lines(lines, 0, 0, 0, 0), nullptr);

  ERROR_LINE *none = lines;
  EXPECT_EQ(load_error_file_data(fp.get(), "e", &none, 0, 4, 2), 0);
  EXPECT_EQ(none, nullptr);
}

TEST(GetSubs, GrowingErrorLinesKeepsEachLinesVectors) {
  ERROR_LINE *lines = reallocate_error_lines(nullptr, 0, 2, 3, 2);
  float *first_inputs = lines[1].inputs;
  lines[1].inputs[2] = 42.0f;
  lines = reallocate_error_lines(lines, 2, 1000, 3, 2);
  EXPECT_EQ(lines[1].inputs, first_inputs);
  EXPECT_FLOAT_EQ(lines[1].inputs[2], 42.0f);
  EXPECT_EQ(lines[999].noutputs, 2);
  lines[999].desired_outputs[1] = 1.0f;
  EXPECT_EQ(lines[999].outputs[1], 0.0f);
  // A new array from an old one releases the old lines with their vectors.
  lines = reallocate_error_lines(lines, 0, 5, 1, 1);
  EXPECT_EQ(lines[4].ninputs, 1);
  reallocate_error_lines(lines, 0, 0, 0, 0);
}

TEST(GetSubs, LabelsToClasses) {
  char n3[] = "3", a[] = "a", b[] = "b", c[] = "c";
  char *labels[] = {n3, a, b, c};
  char n0[] = "0";
  char *no_labels[] = {n0};
  const struct {
    const char *token;
    char **labels;
    int want;
  } cases[] = {
      {"b", labels, 1},  {"2", labels, 2},   {"7", labels, -1},   {"7", no_labels, 7},
      {"7", nullptr, 7}, {"x", nullptr, -1}, {"-2", nullptr, -1}, {"1x", no_labels, -1},
  };
  for (const auto &t : cases) EXPECT_EQ(label2class(t.token, t.labels), t.want) << t.token;
}

TEST(GetSubs, CountingHelpersRewind) {
  FilePtr fp = stream_with("  a\tbb  c \nd e\nlast");
  EXPECT_EQ(get_n_tokens(fp.get()), 3);
  EXPECT_EQ(get_n_lines(fp.get()), 2);
  skip_to_eol(fp.get());
  char token[64];
  EXPECT_EQ(get_line_token(fp.get(), token, 64), 1);
  EXPECT_STREQ(token, "d");
  skip_to_eol(fp.get());
  skip_to_eol(fp.get());
  EXPECT_EQ(std::fgetc(fp.get()), EOF);
}

TEST(GetSubs, ClassCountsForPriors) {
  FilePtr fp = stream_with("1 0.5\n0 1\n1\n1 2 3\n");
  float priors[4] = {2, 9, 9, 9};
  find_class_priors(fp.get(), 10, 3, priors);
  EXPECT_EQ(std::vector<float>(priors, priors + 4), (std::vector<float>{2, 1, 3, 0}));
  EXPECT_EQ(std::ftell(fp.get()), 0);
  // A class beyond the outputs warns and stops the count.
  reset_warnings();
  FilePtr bad = stream_with("0 1\n5 1\n0 1\n");
  testing::internal::CaptureStderr();
  find_seq_priors(bad.get(), 10, 2, priors);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "find_seq_priors: noutputs from defaults file (2) doesn't match data file"),
            std::string::npos);
  EXPECT_EQ(priors[1], 1.0f);
  EXPECT_EQ(priors[2], 0.0f);
}

struct Labels {
  char n2[2] = "2", ah[3] = "ah", ee[3] = "ee";
  char *list[3] = {n2, ah, ee};
};

TEST(GetSubs, SequenceListLines) {
  Labels labels;
  reset_warnings();
  FilePtr list(std::fopen((data_dir + "/seq.list").c_str(), "r"), &std::fclose);
  DATA_BLOCK block;
  const struct {
    int class_, ninputs, npatterns;
    const char *first_value;
  } want[] = {{0, 2, 5, "0.1"}, {1, 3, 2, "17"}, {0, 2, 5, "0.1"}, {1, 2, 1, "5"}};
  for (const auto &w : want) {
    testing::internal::CaptureStderr();
    FILE *frames = get_seq_file(list.get(), data_dir.c_str(), "seq.list", &block, labels.list);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(block.class_, w.class_);
    EXPECT_EQ(block.ninputs, w.ninputs);
    EXPECT_EQ(block.npatterns, w.npatterns);
    char token[64];
    get_line_token(frames, token, 64);
    EXPECT_STREQ(token, w.first_value);
    std::fclose(frames);
    if (w.npatterns == 5 && &w != &want[0]) {
      EXPECT_NE(err.find("get_seq_file: File " + data_dir +
                         "/seq.list is not long enough (5 lines) for start (3) and duration (9)"),
                std::string::npos)
          << err;
    }
  }
  EXPECT_EQ(get_seq_file(list.get(), data_dir.c_str(), "seq.list", &block, labels.list), nullptr);
  EXPECT_EQ(std::string(block.fname), data_dir + "/short.frames");

  EXPECT_EXIT(
      {
        FilePtr bad(std::fopen((data_dir + "/badlabel.list").c_str(), "r"), &std::fclose);
        get_seq_file(bad.get(), data_dir.c_str(), "badlabel.list", &block, labels.list);
      },
      testing::ExitedWithCode(255),
      regex_quoted("get_seq_file: Error reading from file " + data_dir +
                   "/badlabel.list\nFirst token (xx) is not a class label"));
}

TEST(GetSubs, NegativeStartUsesTheWholeFile) {
  reset_warnings();
  FilePtr list = stream_with("0 a.frames -2 3\n");
  DATA_BLOCK block;
  testing::internal::CaptureStderr();
  FILE *frames = get_seq_file(list.get(), data_dir.c_str(), "neg.list", &block, nullptr);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("is not long enough (5 lines) for start (-2)"),
      std::string::npos);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(block.npatterns, 5);
  std::fclose(frames);
}

TEST(GetSubs, LoadSequenceFiles) {
  Labels labels;
  DATA_BLOCK *blocks = nullptr;
  reset_warnings();
  testing::internal::CaptureStderr();
  const int n =
      load_seq_files(data_dir.c_str(), "seq.list", &blocks, labels.list, 0, nullptr, 0, 0, 10);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(n, 4);
  EXPECT_NE(err.find("load_seq_files: Too many inputs in " + data_dir +
                     "/b.frames.\nFile has 3 inputs.  Only needed 2"),
            std::string::npos)
      << err;
  const int starts[] = {0, 5, 7, 12};
  for (int i = 0; i < n; i++) EXPECT_EQ(blocks[i].start, starts[i]);
  EXPECT_FLOAT_EQ(blocks[1].data_matrix[1][1], 28.0f);
  EXPECT_FLOAT_EQ(blocks[0].data_matrix[4][0], 4.1f);
  for (int i = 0; i < n; i++) deallocate_matrix(blocks[i].data_matrix);
  deallocate_structvector(blocks);

  EXPECT_EQ(load_seq_files(data_dir.c_str(), "seq.list", &blocks, labels.list, 0, nullptr, 0, 0, 0),
            0);
  deallocate_structvector(blocks);
  EXPECT_EXIT(
      load_seq_files(data_dir.c_str(), "seq.list", &blocks, labels.list, 0, nullptr, 0, 3, 10),
      testing::ExitedWithCode(255),
      regex_quoted("load_seq_files: Not enough inputs in " + data_dir +
                   "/a.frames.\nFile has 2 inputs.  Needs 3"));
}

TEST(GetSubs, FrameCountsForPriors) {
  Labels labels;
  reset_warnings();
  FilePtr list(std::fopen((data_dir + "/seq.list").c_str(), "r"), &std::fclose);
  float priors[3] = {2, 9, 9};
  testing::internal::CaptureStderr();
  EXPECT_EQ(find_frame_priors(list.get(), 10, 2, priors, data_dir.c_str(), "seq.list", labels.list),
            13);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(priors[1], 10.0f);
  EXPECT_EQ(priors[2], 3.0f);
}

// The bits of the float strtof reads from the whole of text, or nothing
// when it does not read all of it.
std::optional<uint32_t> strtof_bits(const std::string &text) {
  char *end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (text.empty() || *end != '\0') return std::nullopt;
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Values are read as strtof reads the whole token: every spelling it takes
// gives its bits (subnormals, overflow, hexadecimal, infinities, NaN
// payloads, halfway cases, long digit strings), and every other is refused.
TEST(GetSubs, ValueSpellingsReadAsStrtofReadsTheToken) {
  const std::string taken[] = {
      "+1", "-.5", "5.", "007.50", "1E+2", "1e-40", "-1e-50", "-3.4028235e38",
      "1.1754943e-38", "16777217", "0x1p3", "-0X1.8P1", std::string(38, '3'),
      "0." + std::string(61, '5'),
  };
  for (const std::string &token : taken) {
    std::vector<float> in;
    EXPECT_EQ(class_of("0 " + token + " 1\n", 2, &in), 0) << token;
    uint32_t bits;
    std::memcpy(&bits, &in[0], sizeof bits);
    EXPECT_EQ(std::optional<uint32_t>(bits), strtof_bits(token)) << token;
  }
  // Read as numbers, and no finite floats: no pattern holds them.
  const std::string not_finite[] = {"1e39", "-3.4028236e38", std::string(60, '3'), "INF",
                                    "-infinity", "nan", "-nan", "nan(12)", "0x1p200"};
  for (const std::string &token : not_finite) {
    ASSERT_TRUE(strtof_bits(token)) << token;
    EXPECT_EXIT(class_of("0 " + token + " 1\n", 2), testing::ExitedWithCode(255),
                regex_quoted("get_class_line: Error reading from file f\nInput 0 (" + token +
                             ") is not a finite number within the float range\nin f, line 1\n"))
        << token;
  }
  const std::string refused[] = {"1e", ".", "-", "0x", "1e5x", "1,5", "--1", "1.5.", "infx"};
  for (const std::string &token : refused) {
    ASSERT_FALSE(strtof_bits(token)) << token;
    EXPECT_EXIT(class_of("0 " + token + " 1\n", 2), testing::ExitedWithCode(255),
                regex_quoted("get_class_line: Error reading from file f\nToken " + token +
                             " was not a float\n"))
        << token;
  }
}

// Integers are read as strtol reads the whole token, within int.
TEST(GetSubs, IntegerSpellingsReadAsStrtolReadsTheToken) {
  const std::pair<const char *, int> taken[] = {{"+3", 3}, {"-0", 0}, {"007", 7}, {"2147483647", 2147483647}};
  for (const auto &[token, want] : taken) {
    ErrLine e(0, 0);
    FilePtr fp = stream_with(std::string(token) + " 1 2 0 5.0e-01 \n");
    EXPECT_EQ(get_err_line(fp.get(), "e", &e.line, 1), 0) << token;
    EXPECT_EQ(e.line.trial, want) << token;
    EXPECT_EQ(class_of(std::string(token) + " 1\n", 1), want) << token;
  }
  for (const char *token : {"2147483648", "-2147483649", "99999999999999999999", "3.0", "0x3", "3e0"}) {
    EXPECT_EXIT(
        {
          ErrLine e(0, 0);
          FilePtr f = stream_with(std::string(token) + " 1 2 0 5.0e-01 \n");
          get_err_line(f.get(), "e", &e.line, 1);
        },
        testing::ExitedWithCode(255),
        regex_quoted("get_err_line: Error reading from file e\nFirst token not an integer\n"))
        << token;
    EXPECT_EXIT(class_of(std::string(token) + " 1\n", 1), testing::ExitedWithCode(255),
                regex_quoted("get_class_line: Error reading from file f\nFirst token (" +
                             std::string(token) + ") was not integer\n"))
        << token;
  }
}

// Bytes below the blank other than blank, tab and newline belong to a token;
// a NUL byte ends the token's text, as it ended the C string the token was
// read into, and a token of 64 characters or more is cut at 63.
TEST(GetSubs, TokensHoldingControlBytesAndTheLengthLimit) {
  std::vector<float> in;
  EXPECT_EQ(class_of("2 1.5\0junk 2.5\n"s, 2, &in), 2);
  EXPECT_EQ(in, (std::vector<float>{1.5f, 2.5f}));
  EXPECT_EQ(class_of("2\0x 1 2\n"s, 2, &in), 2);
  // A class token whose text is empty counts as no class: class 0.
  EXPECT_EQ(class_of("\0" "5 1 2\n"s, 2, &in), 0);
  EXPECT_EQ(in, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(class_of("2 \v1 \f2\n", 2, &in), 2);
  EXPECT_EQ(in, (std::vector<float>{1.0f, 2.0f}));
  const std::string head = "get_class_line: Error reading from file f\n";
  const std::string digits63 = "0." + std::string(61, '7');
  EXPECT_EQ(class_of("1 " + digits63 + " 2\n", 2, &in), 1);
  EXPECT_EQ(in[0], std::strtof(digits63.c_str(), nullptr));
  const struct {
    std::string text, message;
  } bad[] = {
      {"2 \0 1\n"s, "Token  was not a float"},
      {"2 \r 1\n", "Token \\r was not a float"},
      {"2 \r\n", "Token \\r was not a float"},
      {"2 1 " + digits63 + "7\n", "Token " + digits63 + " was not a float"},
      {"\0\n"s, "Only 0 elements in line, wanted 2"},
  };
  for (const auto &c : bad)
    EXPECT_EXIT(class_of(c.text, 2), testing::ExitedWithCode(255),
                regex_quoted(head + c.message + "\n"))
        << c.text;
}

// Every reader takes its whole line, whatever it holds beyond what it
// needs, and nothing more: the next character is the next line's first. A
// reader that reads nothing leaves the stream alone.
TEST(GetSubs, ReadersLeaveTheStreamAtTheNextLine) {
  ErrLine e(1, 2);
  float in[2], out[2];
  const struct {
    const char *what;
    std::string text;
    std::function<int(FILE *)> read;
    int result;
    int next;  // the next character of the stream
  } cases[] = {
      {"class line", "1 2 3 extra\tend\nX",
       [&](FILE *f) { return get_class_line(f, "f", in, 2, 0, nullptr, 0); }, 1, 'X'},
      {"class line of a class alone", "4\nX",
       [&](FILE *f) { return get_class_line(f, "f", in, 0, 0, nullptr, 0); }, 4, 'X'},
      {"map line", "1 2 3 4 5\nX",
       [&](FILE *f) { return get_map_line(f, "m", in, out, 2, 0, 2, 0, nullptr); }, 0, 'X'},
      {"map line of nothing", "1 2\nX",
       [&](FILE *f) { return get_map_line(f, "m", in, out, 0, 0, 0, 0, nullptr); }, 0, 'X'},
      {"frame line", "1 2 3\nX",
       [&](FILE *f) { return get_seq_line(f, "s", in, 2, 0, nullptr, 0); }, 1, 'X'},
      {"frame line of no inputs", "1 2 3\nX",
       [&](FILE *f) { return get_seq_line(f, "s", in, 0, 0, nullptr, 0); }, -1, '1'},
      {"error line, level 1", "3 1 2 1 0.5 0.1 0.9\nX",
       [&](FILE *f) { return get_err_line(f, "e", &e.line, 1); }, 0, 'X'},
      {"error line, level 0", "3 1 2 1 0.5\nX",
       [&](FILE *f) { return get_err_line(f, "e", &e.line, 0); }, 0, '3'},
      {"last line without newline", "1 2 3 4",
       [&](FILE *f) { return get_class_line(f, "f", in, 2, 0, nullptr, 0); }, 1, EOF},
      {"short last line", "1 2",
       [&](FILE *f) { return get_class_line(f, "f", in, 2, 0, nullptr, 0); }, -1, EOF},
  };
  for (const auto &c : cases) {
    FilePtr fp = stream_with(c.text);
    EXPECT_EQ(c.read(fp.get()), c.result) << c.what;
    EXPECT_EQ(std::fgetc(fp.get()), c.next) << c.what;
  }
  // A line of megabytes (its memory is given back afterwards) is read like
  // any other, and so are the lines after it.
  std::string text = "1 2 3";
  for (int i = 0; i < 400000; i++) text += " 7.25";
  text += "\n2 5 6\n";
  FilePtr fp = stream_with(text);
  EXPECT_EQ(get_class_line(fp.get(), "f", in, 2, 0, nullptr, 0), 1);
  EXPECT_EQ(get_class_line(fp.get(), "f", in, 2, 0, nullptr, 0), 2);
  EXPECT_EQ(std::vector<float>(in, in + 2), (std::vector<float>{5.0f, 6.0f}));
  EXPECT_EQ(get_class_line(fp.get(), "f", in, 2, 0, nullptr, 0), -1);
}

}  // namespace

namespace {

// One reader of the module run on a line of text: what it returns and, for
// the data lines, the values it read.
struct ReadLine {
  const char *name;
  std::function<int(FILE *, std::vector<float> *)> read;
};

const ReadLine class_reader = {"get_class_line", [](FILE *fp, std::vector<float> *v) {
                                 v->assign(2, -1.0f);
                                 return get_class_line(fp, "f", v->data(), 2, 0, nullptr, 0);
                               }};
const ReadLine map_reader = {"get_map_line", [](FILE *fp, std::vector<float> *v) {
                               v->assign(3, -1.0f);
                               return get_map_line(fp, "f", v->data(), v->data() + 2, 2, 0, 1, 0,
                                                   nullptr);
                             }};
const ReadLine frame_reader = {"get_seq_line", [](FILE *fp, std::vector<float> *v) {
                                 v->assign(2, -1.0f);
                                 return get_seq_line(fp, "f", v->data(), 2, 0, nullptr, 0);
                               }};
// Error lines at level 2 with two outputs; the values are trial, desired
// class, class, error flag, cost and the outputs.
template <int (*Get)(FILE *, const char *, ERROR_LINE *, int)>
int read_error(FILE *fp, std::vector<float> *v) {
  ErrLine e(0, 2);
  const int r = Get(fp, "f", &e.line, 2);
  *v = {static_cast<float>(e.line.trial), static_cast<float>(e.line.desired_class),
        static_cast<float>(e.line.class_), static_cast<float>(e.line.err_f), e.line.rmserr,
        e.out[0], e.out[1]};
  return r;
}
const ReadLine error_reader = {"get_err_line", read_error<get_err_line>};
const ReadLine seq_error_reader = {"get_seq_err_line", read_error<get_seq_err_line>};

}  // namespace

// A line may start with blanks and tabs before its first token, in every
// reader; the line reads as it does without them.
TEST(GetSubs, LinesStartingWithTabsOrBlanksKeepTheirTokens) {
  const struct {
    const ReadLine &reader;
    std::string line;
    int result;
    std::vector<float> values;
  } cases[] = {
      {class_reader, "2 0.5 1.5\n", 2, {0.5f, 1.5f}},
      {map_reader, "0.5 1.5 1\n", 0, {0.5f, 1.5f, 1}},
      {frame_reader, "0.5 1.5\n", 0, {0.5f, 1.5f}},
      {error_reader, "3 1 0 1 2.5e-01 1.0e-01 9.0e-01\n", 0, {3, 1, 0, 1, 0.25f, 0.1f, 0.9f}},
      {seq_error_reader, "3 1 0 1 2.5e-01 1.0e-01 9.0e-01\n", 0, {3, 1, 0, 1, 0.25f, 0.1f, 0.9f}},
  };
  for (const auto &c : cases) {
    for (const std::string lead : {"", "\t", "  ", " \t\t ", "\t "}) {
      SCOPED_TRACE(std::string(c.reader.name) + " after [" + lead + "]");
      // The line after it must still start where it should.
      FilePtr fp = stream_with(lead + c.line + lead + c.line);
      for (int k = 0; k < 2; k++) {
        std::vector<float> values;
        EXPECT_EQ(c.reader.read(fp.get(), &values), c.result);
        EXPECT_EQ(values, c.values);
      }
    }
  }
  // The sequence list and the token counter skip them as well.
  Labels labels;
  FilePtr list = stream_with("\t ee\ta.frames\n");
  DATA_BLOCK block;
  FILE *frames = get_seq_file(list.get(), data_dir.c_str(), "tab.list", &block, labels.list);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(block.class_, 1);
  EXPECT_EQ(block.fname, data_dir + "/a.frames");
  std::fclose(frames);
  FilePtr counted = stream_with("\t \t0.5\t1.5 \t\n");
  EXPECT_EQ(get_n_tokens(counted.get()), 2);
}

// Every token of a line holds up to 63 characters: one of exactly 63 is
// read, also when it is a sign and 62 digits, and one of 64 is refused with
// the reader's own message. Tokens of the sequence list hold up to 127.
TEST(GetSubs, TokensOfTheLongestLengthAreReadAndOneMoreIsRefused) {
  const auto digits = [](char sign, size_t length, const std::string &last) {
    std::string t(1, sign);
    t += std::string(length - 1 - last.size(), '0') + last;
    return t;
  };
  const std::string plus63 = digits('+', 63, "15"), minus63 = digits('-', 63, "15");
  const std::string plus64 = digits('+', 64, "15"), minus64 = digits('-', 64, "15");
  const std::string class63 = digits('+', 63, "2"), class64 = digits('+', 64, "2");
  const std::string cost63 = digits('+', 63, "5e-1"), cost64 = digits('+', 64, "5e-1");
  const std::string point63 = "0.25" + std::string(59, '0');  // the fast path's kind
  const std::string point64 = point63 + "0";
  const struct {
    const ReadLine &reader;
    std::string line;
    int result;
    std::vector<float> values;
  } taken[] = {
      {class_reader, class63 + " " + plus63 + " " + minus63 + "\n", 2, {15, -15}},
      {class_reader, "0 " + point63 + " " + plus63 + "\n", 0, {0.25f, 15}},
      {map_reader, minus63 + " " + plus63 + " " + point63 + "\n", 0, {-15, 15, 0.25f}},
      {frame_reader, plus63 + " " + minus63 + "\n", 0, {15, -15}},
      {error_reader, class63 + " " + class63 + " 0 " + class63 + " " + cost63 + " " + plus63 +
                         " " + minus63 + "\n",
       0, {2, 2, 0, 2, 0.5f, 15, -15}},
  };
  for (const auto &c : taken) {
    SCOPED_TRACE(std::string(c.reader.name) + ": " + c.line);
    FilePtr fp = stream_with(c.line);
    std::vector<float> values;
    EXPECT_EQ(c.reader.read(fp.get(), &values), c.result);
    EXPECT_EQ(values, c.values);
  }
  // A refused token is shown as its first 63 characters.
  const auto head = [](const char *who) {
    return std::string(who) + ": Error reading from file f\n";
  };
  const struct {
    const ReadLine &reader;
    std::string line;
    std::string message;
  } refused[] = {
      {class_reader, class64 + " 1 2\n",
       "First token (" + class64.substr(0, 63) + ") was not integer"},
      {class_reader, "1 " + plus64 + " 2\n", "Token " + plus64.substr(0, 63) + " was not a float"},
      {class_reader, "1 2 " + minus64 + "\n", "Token " + minus64.substr(0, 63) + " was not a float"},
      {class_reader, "1 " + point64 + " 2\n", "Token " + point64.substr(0, 63) + " was not a float"},
      {map_reader, "1 2 " + plus64 + "\n", "Token " + plus64.substr(0, 63) + " was not a float"},
      {frame_reader, minus64 + " 2\n", "Token " + minus64.substr(0, 63) + " was not a float"},
      {error_reader, class64 + " 1 0 1 0.5 0.1 0.9\n", "First token not an integer"},
      {error_reader, "3 1 0 " + class64 + " 0.5 0.1 0.9\n", "Fourth token was not integer"},
      {error_reader, "3 1 0 1 " + cost64 + " 0.1 0.9\n", "Fifth token was not float"},
      {error_reader, "3 1 0 1 0.5 0.1 " + plus64 + "\n",
       "Token " + plus64.substr(0, 63) + " was not a float"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.line);
    EXPECT_EXIT(
        {
          FilePtr fp = stream_with(c.line);
          std::vector<float> values;
          c.reader.read(fp.get(), &values);
        },
        testing::ExitedWithCode(255), regex_quoted(head(c.reader.name) + c.message + "\n"));
  }

  // The sequence list: a label of 127 characters is read, one of 128 is not.
  DATA_BLOCK block;
  const std::string label127 = std::string(126, '0') + "1";
  FilePtr list = stream_with(label127 + " a.frames\n");
  FILE *frames = get_seq_file(list.get(), data_dir.c_str(), "long.list", &block, nullptr);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(block.class_, 1);
  std::fclose(frames);
  const std::string list_head = "get_seq_file: Error reading from file " + data_dir + "/long.list\n";
  const std::pair<std::string, std::string> bad_lists[] = {
      {label127 + "1 a.frames\n", "First token (" + label127 + ") is not a class label"},
      {"1 " + std::string(128, 'f') + "\n",
       "Second token (" + std::string(127, 'f') + ") is too long for a file name"},
  };
  for (const auto &[text, message] : bad_lists)
    EXPECT_EXIT(
        {
          FilePtr fp = stream_with(text);
          get_seq_file(fp.get(), data_dir.c_str(), "long.list", &block, nullptr);
        },
        testing::ExitedWithCode(255), regex_quoted(list_head + message + "\n"))
        << text;
}

// Lines whose length lies at each size the line buffer grows through (it
// starts at 128 bytes and doubles, newline and terminator included) and at
// the stream's own buffer of 4096 bytes, one short of it and one past it,
// read in one file one after the other: a byte written past the buffer
// shows in the sanitizer tree.
TEST(GetSubs, LinesAtTheLineBuffersEdgesReadWhole) {
  std::vector<size_t> lengths;  // newline included
  for (size_t edge : {126u, 127u, 128u, 254u, 255u, 256u, 4095u, 4096u, 8192u})
    for (size_t d = 0; d < 3; d++) lengths.push_back(edge - 1 + d);
  std::string text;
  for (size_t i = 0; i < lengths.size(); i++) {
    // Blanks lead the tokens, so that the line ends at its own length.
    const std::string tokens = std::to_string(i % 3) + " " + std::to_string(i) + " -2.5\n";
    text += std::string(lengths[i] - tokens.size(), ' ') + tokens;
  }
  FilePtr fp = stream_with(text);
  for (size_t i = 0; i < lengths.size(); i++) {
    SCOPED_TRACE(lengths[i]);
    float in[2] = {0, 0};
    ASSERT_EQ(get_class_line(fp.get(), "f", in, 2, 0, nullptr, 0), static_cast<int>(i % 3));
    EXPECT_EQ(in[0], static_cast<float>(i));
    EXPECT_EQ(in[1], -2.5f);
  }
  float in[2];
  EXPECT_EQ(get_class_line(fp.get(), "f", in, 2, 0, nullptr, 0), -1);

  // The error-line reader shares the line buffer; its lines at the same
  // edges end with the outputs and a blank, as the writer leaves them.
  text.clear();
  for (size_t i = 0; i < lengths.size(); i++) {
    const std::string tail = std::to_string(i) + " 0 1 1 5.0e-01 2.5e-01 7.5e-01 \n";
    text += std::string(lengths[i] - tail.size(), '\t') + tail;
  }
  FilePtr errors = stream_with(text);
  ERROR_LINE *lines = nullptr;
  ASSERT_EQ(load_error_file_data(errors.get(), "e", &lines, 2, 0, 2),
            static_cast<int>(lengths.size()));
  for (size_t i = 0; i < lengths.size(); i++) {
    EXPECT_EQ(lines[i].trial, static_cast<int>(i));
    EXPECT_EQ(lines[i].outputs[1], 0.75f);
  }
  reallocate_error_lines(lines, 0, 0, 0, 0);

  // The line counter reads 64 kB at a time: files whose last newline is the
  // last byte of a read, the first of the next, or one short of it.
  for (size_t size : {65535u, 65536u, 65537u, 131072u}) {
    std::string text_of_size(size, 'x');
    for (size_t at = 99; at < size; at += 100) text_of_size[at] = '\n';
    text_of_size.back() = '\n';
    FilePtr counted = stream_with(text_of_size);
    EXPECT_EQ(get_n_lines(counted.get()),
              std::count(text_of_size.begin(), text_of_size.end(), '\n'))
        << size;
    EXPECT_EQ(std::ftell(counted.get()), 0) << size;
  }
}
