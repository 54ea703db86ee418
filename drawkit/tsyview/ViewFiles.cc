// Checking plot files before the viewer shows them.
#include "ViewFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "plotfile.h"

namespace {

// Whether every byte from fp's position to its end is printable ASCII, a
// blank, a tab or a line end; fp is back at its position after.
bool HoldsOnlyText(FILE *fp) {
  const long start = std::ftell(fp);
  bool text = true;
  for (int c; text && (c = std::getc(fp)) != EOF;)
    text = (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r';
  std::clearerr(fp);
  if (start < 0 || std::fseek(fp, start, SEEK_SET) != 0) return false;
  return text;
}

}  // namespace

PlotFileState CheckPlotFile(const char *path, const char *name, std::string *message) {
  message->clear();
  // A pipe can be read only once: reading it through here would leave
  // nothing to show, so it is left to the plot's own reader, which stops at
  // a fault without ending the viewer. It is not even opened here: opening
  // a named pipe waits for its writer, and closing it again would leave the
  // writer without a reader (it dies of the broken pipe) and the plot's
  // reader waiting for a writer that never comes. A socket cannot be opened
  // at all: it is told as any file that cannot be opened.
  struct stat st;
  if (stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) return PLOT_FILE_GOOD;
  FILE *fp = std::fopen(path, "rb");
  if (fp == nullptr) {
    *message = std::string("unable to open plot ") + name + ": " + std::strerror(errno);
    return PLOT_FILE_UNOPENABLE;
  }
  // A byte that is no command where a command starts makes it no plot
  // file, wherever it is (as for the converter); a plot that ends inside a
  // command is a plot up to there. Text that happens to read as commands is
  // no plot either: plot files hold binary coordinates and NUL-ended strings.
  long commands = 0;
  std::string fault;
  bool foreign = false;
  const bool text = HoldsOnlyText(fp);
  for (;;) {
    PlotCmd cmd;
    int command = 0;
    if (const char *error = ReadPlotCommandOrFault(fp, &cmd, nullptr, &command)) {
      fault = error;
      foreign = command != 0 && !IsPlotCommand(command);
      break;
    }
    if (command == 0) break;
    commands++;
  }
  std::fclose(fp);
  if (commands == 0 || foreign || text) {
    const bool nothing = commands == 0 && fault.empty();
    *message = std::string(name) + " is not a plot file: " +
               (nothing ? "it holds no plot command" : text ? "it holds only text" : fault);
    return PLOT_FILE_NOT_A_PLOT;
  }
  if (fault.empty()) return PLOT_FILE_GOOD;
  *message = std::string(name) + " is damaged, shown as far as it goes: " + fault;
  return PLOT_FILE_DAMAGED;
}

int NextShowableFile(char *const *files, int nfiles, int from, int step, const char *stdinCopy,
                     std::vector<std::string> *messages) {
  for (int i = from; i >= 0 && i < nfiles && step != 0; i += step) {
    const bool piped = stdinCopy != nullptr && std::strcmp(files[i], stdinCopy) == 0;
    std::string message;
    const PlotFileState state = CheckPlotFile(files[i], piped ? "standard input" : files[i], &message);
    if (!message.empty()) messages->push_back(message);
    if (PlotFileShowable(state)) return i;
  }
  return -1;
}
