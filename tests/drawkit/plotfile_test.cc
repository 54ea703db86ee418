// Tests of the plot-file stream: encoding, reading back, read errors, write
// errors and the decoder tool.
#include "plotfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plotcmd_text.h"
#include "standin.h"

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;
using Lines = std::vector<std::string>;

// Both files come from the test data directory. sample.txt holds the expected output of plotdecode
// for sample.plot, line for line.
const std::string kSample = std::string(DRAWKIT_TEST_DATA) + "/sample.plot";
const std::string kSampleText = std::string(DRAWKIT_TEST_DATA) + "/sample.txt";

struct Command {
  PlotCmd pc;
  std::string text;
};

// Stream over a copy of bytes (which may hold NUL bytes).
FILE *open_bytes(const std::string &bytes) {
  // A temporary file lets bytes that include NUL be read back through the same FILE interface the
  // reader uses.
  FILE *fp = tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), fp);
  std::rewind(fp);
  return fp;
}

std::vector<Command> read_all(FILE *fp) {
  std::vector<Command> out;
  Command c;
  char *text;
  // Reading stops when ReadPlotCommand returns 0. The string it returns is freed here after being
  // copied, and a null string is kept as empty.
  while (ReadPlotCommand(fp, &c.pc, &text) != 0) {
    c.text = text ? text : "";
    std::free(text);
    out.push_back(c);
  }
  return out;
}

Lines decode(const std::string &bytes) {
  FILE *fp = open_bytes(bytes);
  Lines lines;
  for (const Command &c : read_all(fp)) lines.push_back(FormatPlotCmd(c.pc, c.text, false));
  std::fclose(fp);
  return lines;
}

// Writes commands to memory; the result of each write goes to results.
std::string write_all(const std::vector<Command> &commands, int extended, std::vector<int> *results = nullptr) {
  char *buf = nullptr;
  size_t size = 0;
  // Writing to an in-memory stream lets the encoded bytes be compared exactly. FinishPlotDump must
  // succeed before the buffer is read.
  FILE *fp = open_memstream(&buf, &size);
  for (const Command &c : commands) {
    const int r = WritePlotCommand(fp, &c.pc, c.text.c_str(), extended);
    if (results) results->push_back(r);
  }
  EXPECT_EQ(FinishPlotDump(fp), 0);
  std::fclose(fp);
  std::string out(buf, size);
  std::free(buf);
  return out;
}

Lines split_lines(const std::string &text) {
  Lines lines;
  size_t start = 0;
  // Only lines ended by a newline are kept, so any text after the last newline is dropped.
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

TEST(PlotFile, EncodesShortsLowByteFirstAndNulTerminatedStrings) {
  std::vector<Command> commands(4);
  commands[0].pc.command = 'm';
  commands[0].pc.args.move.x0 = 258;
  commands[0].pc.args.move.y0 = -2;
  commands[1].pc.command = 't';
  commands[1].text = "hi";
  commands[2].pc.command = 'f';
  commands[2].pc.args.line_mode.mode = 4;
  commands[3].pc.command = 'P';
  commands[3].pc.args.poly.count = 5;
  // The command is 25 bytes. m 258 -2 gives m, then 02 01 and fe ff, low byte first, 5 bytes. t
  // "hi" NUL adds 4. Line mode 4 is written as the word "shortdashed" plus NUL, 13 more. P 5 adds
  // 3.
  EXPECT_EQ(write_all(commands, 1), std::string("m\x02\x01\xfe\xff" "t" "hi\0" "fshortdashed\0" "P\x05\0", 25));
}

// A string reaches the file as a reader takes it back: a label from the
// link may hold a newline, which would end it early and turn its rest into
// commands; a longer string than a reader takes is cut.
TEST(PlotFile, StringsAreWrittenSoThatTheyReadBackWhole) {
  std::vector<Command> commands(3);
  commands[0].pc.command = 't';
  commands[0].text = "two\nlines";
  commands[1].pc.command = 't';
  commands[1].text = std::string(PLOT_STRING_MAX + 5, 'x');
  commands[2].pc.command = 'e';
  FILE *fp = open_bytes(write_all(commands, 1));
  const std::vector<Command> back = read_all(fp);
  std::fclose(fp);
  ASSERT_EQ(back.size(), 3u);
  // The newline is written as a blank, so the reader takes the label whole instead of ending it at
  // the newline.
  EXPECT_EQ(back[0].text, "two lines");
  EXPECT_EQ(back[1].text, std::string(PLOT_STRING_MAX, 'x'));
  EXPECT_EQ(back[2].pc.command, 'e');
}

TEST(PlotFile, SampleReadsBackIntoTheSameBytes) {
  const std::string bytes = ReadFile(kSample);
  ASSERT_FALSE(bytes.empty());
  FILE *fp = open_bytes(bytes);
  const std::vector<Command> commands = read_all(fp);
  std::fclose(fp);
  std::vector<int> results;
  // Reading the sample and writing it back in the extended form gives the same bytes, and each
  // write returns 1.
  EXPECT_EQ(write_all(commands, 1, &results), bytes);
  EXPECT_EQ(results, std::vector<int>(commands.size(), 1));

  // The standard set leaves out colour, fill mode and the polygon frame; the
  // vertices stay as plain points.
  Lines standard;
  for (const std::string &line : split_lines(ReadFile(kSampleText)))
    if (line[0] != 'C' && line[0] != 'G' && line[0] != 'P' && line[0] != 'E') standard.push_back(line);
  // With extended set to 0, the same commands decode to the sample's text without its C, G, P and
  // E lines.
  EXPECT_EQ(decode(write_all(commands, 0)), standard);
}

TEST(PlotFile, ReaderEdgeCases) {
  struct Case {
    const char *name;
    std::string bytes;
    Lines lines;
  };
  const std::string s1023(1023, 'z');
  const Case cases[] = {
      {"empty file", "", {}},
      {"signed coordinates", std::string("p\xff\x7f\x00\x80", 5), {"p 32767 -32768"}},
      {"newline ends a string", std::string("thello\nm\x01\x00\x02\x00", 12), {"t 5 \"hello\"", "m 1 2"}},
      {"longest string", "t" + s1023 + '\0', {"t 1023 \"" + s1023 + "\""}},
      {"font is read", std::string("Ffixed\0", 7), {"F 5 \"fixed\""}},
      {"capital line mode", std::string("fSOLID\0GOpaque\0", 15), {"f 2", "G 2"}},
      {"unknown words give 0", std::string("fdashed\0Gclear\0", 15), {"f 0", "G 0"}},
      {"unknown byte is skipped alone", std::string("\x90x\x01m\x01\x00\x01\x00", 8),
       {"? -112", "? 120", "? 1", "m 1 1"}},
      {"zero byte ends the plot", std::string("e\0e", 3), {"e"}},
  };
  // A zero byte where a command is expected ends reading, so the second e is never seen.
  for (const Case &c : cases) EXPECT_EQ(decode(c.bytes), c.lines) << c.name;
}

TEST(PlotFile, ReadFailuresAreFatal) {
  struct Case {
    const char *name;
    std::string bytes;
    const char *message;
  };
  const Case cases[] = {
      {"operand cut", std::string("l\x01\x00", 3), "plot command read: premature EOF"},
      {"half a short", std::string("m\x01\x00\x02", 4), "plot command read: premature EOF"},
      {"string without end", "tabc", "plot command read: premature EOF"},
      {"1024 bytes and end", "t" + std::string(1024, 'z') + '\0', "plot command read: string too long"},
      {"1024 bytes and EOF", "t" + std::string(1024, 'z'), "plot command read: premature EOF"},
  };
  // Each failure exits with status 1 and "Error: " before the message. A string of 1024 bytes with
  // its NUL is too long. Without the NUL, end of file comes first.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          FILE *fp = open_bytes(c.bytes);
          read_all(fp);
        },
        ExitedWithCode(1), Eq(std::string("Error: ") + c.message + "\n"));
  }
  // A stream that cannot be read at all.
  EXPECT_EXIT(GetCommand(std::fopen("/dev/null", "w")), ExitedWithCode(1),
              Eq("Error: plot read command: I/O Error\n"));
}

TEST(PlotFile, ReadErrorsGoToTheInstalledHandler) {
  // An installed handler takes the message in place of the default "Error: " report and may exit
  // with its own status.
  SetPlotReadErrorHandler([](const char *message) {
    std::fprintf(stderr, "viewer: %s\n", message);
    std::exit(3);
  });
  EXPECT_EXIT(GetShort(open_bytes("")), ExitedWithCode(3), Eq("viewer: plot command read: premature EOF\n"));
  // A handler that returns still ends the program.
  SetPlotReadErrorHandler([](const char *) {});
  // When the handler returns, the program still exits with status 1 and prints nothing itself.
  EXPECT_EXIT(GetShort(open_bytes("")), ExitedWithCode(1), Eq(""));
  SetPlotReadErrorHandler(nullptr);
}

TEST(PlotFile, UnknownModeStopsTheDumpAsAFailure) {
  struct Case {
    int command, mode;
    const char *message;
  };
  const Case cases[] = {
      {'f', 0, "PlotWidget: DumpPlotFile: unknown line mode (0)\n"},
      {'f', 6, "PlotWidget: DumpPlotFile: unknown line mode (6)\n"},
      {'G', 0, "PlotWidget: DumpPlotFile: unknown fill mode (0)\n"},
  };
  // For line mode 0 or 6, or fill mode 0, no word is written. The write returns -1, names the mode
  // on standard error, and leaves the dump empty.
  for (const Case &c : cases) {
    Command cmd = {};
    cmd.pc.command = static_cast<signed char>(c.command);
    cmd.pc.args.line_mode.mode = c.mode;
    std::vector<int> results;
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_all({cmd}, 1, &results), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(results, std::vector<int>{-1});
  }
}

TEST(PlotFile, WriteErrorsAreReportedNotTakenForSuccess) {
  Command cmd = {};
  cmd.pc.command = 'm';
  // Unbuffered, the first byte fails; buffered, the loss shows at the flush.
  FILE *fp = std::fopen("/dev/full", "w");
  ASSERT_NE(fp, nullptr);
  std::setvbuf(fp, nullptr, _IONBF, 0);
  testing::internal::CaptureStderr();
  // With the stream unbuffered, the first byte to /dev/full fails, so the write itself returns -1.
  EXPECT_EQ(WritePlotCommand(fp, &cmd.pc, nullptr, 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PlotWidget: PutChar: Write Error: No space left on device\n");
  std::fclose(fp);

  fp = std::fopen("/dev/full", "w");
  // Buffered, the byte is accepted and the write returns 1. The failure shows only when
  // FinishPlotDump flushes, which then returns -1.
  EXPECT_EQ(WritePlotCommand(fp, &cmd.pc, nullptr, 1), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(FinishPlotDump(fp), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PlotWidget: DumpPlotFile: Write Error: No space left on device\n");
  std::fclose(fp);
}

TEST(PlotFile, KeywordLookups) {
  // The capitalised "Transparent" matches entry 0, as "SOLID" and "Opaque" matched in the reader
  // cases. A prefix or a longer word does not match, and a null word gives null.
  EXPECT_EQ(FindKeywordEntry("Transparent", FillModeKeyTab), &FillModeKeyTab[0]);
  EXPECT_EQ(FindKeywordEntry("soli", LineModeKeyTab), nullptr);
  EXPECT_EQ(FindKeywordEntry("solidx", LineModeKeyTab), nullptr);
  EXPECT_EQ(FindKeywordEntry(nullptr, LineModeKeyTab), nullptr);
  // The name returned is allocated, and the caller frees it. Mode 0 has no name, so null comes
  // back.
  char *name = FindKeywordName(LineModeKeyTab, 3);
  EXPECT_STREQ(name, "longdashed");
  std::free(name);
  EXPECT_EQ(FindKeywordName(FillModeKeyTab, 0), nullptr);
}

TEST(PlotDecode, PrintsSampleAsTextLines) {
  const RunResult r = RunProgram({DRAWKIT_PLOTDECODE, kSample});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ReadFile(kSampleText));
  EXPECT_EQ(r.err, "");
}

TEST(PlotDecode, TruncatedFileGivesTheReadError) {
  char path[] = "/tmp/drawkit_truncXXXXXX";
  const int fd = mkstemp(path);
  const std::string bytes = ReadFile(kSample);
  // Cut inside the operands of the arc (the sixth command).
  ASSERT_EQ(write(fd, bytes.data(), 40), 40);
  close(fd);
  const RunResult r = RunProgram({DRAWKIT_PLOTDECODE, path});
  unlink(path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "s 0 0 1023 780\nm 10 20\nn -5 300\np 32767 -32768\nl 1 2 3 4\n");
  EXPECT_EQ(r.err, "Error: plot command read: premature EOF\n");
}

}  // namespace
