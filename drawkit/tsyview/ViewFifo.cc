// FIFO plots and FIFO saves handled inside the event loop.
#include "ViewFifo.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ViewFiles.h"
#include "ViewMenu.h"
#include "outfile.h"
#include "xpane.h"

namespace {

// Most bytes moved in one call of an input procedure: a writer or reader
// faster than the viewer must not keep the window from its events.
constexpr size_t kBurst = 1 << 20;

// The reading of one FIFO of the file list.
struct FifoRead {
  int fd = -1;          // open while a read is in progress
  XtInputId id = 0;     // its registration with the event loop
  std::string data;     // what the read in progress has got
  int copy = -1;        // the plot of the last complete read, in memory
  std::string copyPath; // a name that opens the copy
  int lost = 0;         // why the last read could not be kept
};

std::map<int, FifoRead> reads;  // by index in PlotFiles
int waitingFor = -1;            // the FIFO whose plot is to be shown next, -1 when none
int waitingStep = 1;            // the step of the search that waits
std::vector<std::string> waitingTold;  // what that search has said

// What a FIFO's read came to.
enum Outcome {
  FIFO_WAIT,  // the read goes on: the search waits
  FIFO_COPY,  // the copy of a complete read is to be checked and shown
  FIFO_PASS,  // it cannot be read: the search passes over it
};

const char *Name(int i) { return PlotFiles[i]; }

// What the user is told when the plot read from FIFO i could not be kept.
std::string LostText(int i) {
  return std::string("unable to keep plot ") + Name(i) + ": " + std::strerror(reads[i].lost);
}

// The line of the wait on FIFO i.
std::string WaitText(int i) {
  const FifoRead &r = reads[i];
  if (r.data.empty()) return std::string("waiting for a writer on ") + Name(i);
  return std::string("reading ") + Name(i) + ": " + std::to_string(r.data.size() / 1024) +
         " KB so far";
}

void Finish(int i);
void ShowResolved(int i);

// Reads what FIFO i holds now, up to a burst. Returns true at its end (all
// writers gone, or a read error).
bool Drain(int i) {
  FifoRead &r = reads[i];
  char buf[65536];
  for (size_t got = 0; got < kBurst;) {
    const ssize_t n = read(r.fd, buf, sizeof buf);
    if (n > 0) {
      r.data.append(buf, static_cast<size_t>(n));
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return false;
    return true;  // the end, or a fault that ends the plot where it is
  }
  return false;
}

void ReadInput(XtPointer client, int *, XtInputId *) {
  const int i = static_cast<int>(reinterpret_cast<intptr_t>(client));
  if (Drain(i)) {
    Finish(i);
    return;
  }
  if (waitingFor == i) ReportFileMessages(waitingTold, waitingTold.size(), WaitText(i));
}

// The read of FIFO i has ended: what it got becomes the FIFO's copy, shown
// when the search waits for it.
void Finish(int i) {
  FifoRead &r = reads[i];
  if (r.id != 0) XtRemoveInput(r.id);
  r.id = 0;
  close(r.fd);
  r.fd = -1;
  if (r.copy >= 0) close(r.copy);
  r.copy = memfd_create("tsyview-fifo", MFD_CLOEXEC);
  bool kept = r.copy >= 0;
  for (size_t at = 0; kept && at < r.data.size();) {
    const ssize_t n = write(r.copy, r.data.data() + at, r.data.size() - at);
    if (n < 0 && errno == EINTR) continue;
    kept = n > 0;
    if (kept) at += static_cast<size_t>(n);
  }
  r.lost = kept ? 0 : errno;
  r.data.clear();
  r.data.shrink_to_fit();
  if (!kept && r.copy >= 0) close(r.copy);
  if (!kept) r.copy = -1;
  r.copyPath = kept ? "/proc/self/fd/" + std::to_string(r.copy) : "";
  if (waitingFor != i) return;
  waitingFor = -1;
  if (!kept) {
    waitingTold.push_back(LostText(i));
    const std::vector<std::string> told = waitingTold;
    ReportFileMessages(told, told.size() - 1);
    FifoShowFrom(i + waitingStep, waitingStep, told);
    return;
  }
  ShowResolved(i);
}

// Starts reading FIFO i, or finds the read in progress. A FIFO that no
// writer has opened since its last complete read is not read again.
Outcome Start(int i, std::string *message) {
  FifoRead &r = reads[i];
  if (r.fd >= 0) return FIFO_WAIT;
  r.fd = open(Name(i), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (r.fd < 0) {
    *message = std::string("unable to open plot ") + Name(i) + ": " + std::strerror(errno);
    return FIFO_PASS;
  }
  r.data.clear();
  // A read that finds no writer ends at once: with a copy, nothing new has
  // been written since. A writer waiting in its open for a reader counts as
  // one already.
  const bool ended = Drain(i);
  if (ended && r.data.empty() && r.copy >= 0) {
    close(r.fd);
    r.fd = -1;
    return FIFO_COPY;
  }
  if (ended && !r.data.empty()) {
    Finish(i);  // not awaited yet: only kept
    if (r.copy >= 0) return FIFO_COPY;
    *message = LostText(i);
    return FIFO_PASS;
  }
  // Until a writer has come and gone the FIFO does not read as ended.
  r.id = XtAppAddInput(AppContext, r.fd, reinterpret_cast<XtPointer>(XtInputReadMask), ReadInput,
                       reinterpret_cast<XtPointer>(static_cast<intptr_t>(i)));
  return FIFO_WAIT;
}

// Shows the finished copy of FIFO i when it holds a plot, after telling
// messages from said on; what is wrong with the copy joins messages. False,
// with nothing shown, when the copy holds no plot.
bool ShowCopy(int i, std::vector<std::string> *messages, size_t said) {
  std::string problem;
  const FifoRead &r = reads[i];
  const PlotFileState state = CheckPlotFile(r.copyPath.c_str(), Name(i), &problem);
  if (!problem.empty()) messages->push_back(problem);
  if (!PlotFileShowable(state)) return false;
  ReportFileMessages(*messages, said);
  waitingFor = -1;
  ShowPlotFile(i, r.copyPath.c_str());
  return true;
}

// Shows the copy of FIFO i when it holds a plot, else passes over it.
void ShowResolved(int i) {
  std::vector<std::string> told = waitingTold;
  const size_t said = told.size();
  if (ShowCopy(i, &told, said)) return;
  ReportFileMessages(told, said);
  FifoShowFrom(i + waitingStep, waitingStep, told);
}

// The save onto a FIFO in progress.
struct FifoWrite {
  int handle = -1;
  int fd = -1;
  XtInputId id = 0;    // room to write
  XtInputId gone = 0;  // the reader has gone: the event loop tells it as a readable error
  std::string name;
  std::string bytes;
  size_t written = 0;
  bool shown = false;  // the message line shows its progress
};
FifoWrite saving;

std::string WrittenText() {
  return std::to_string(saving.written) + " of " + std::to_string(saving.bytes.size()) +
         " bytes written";
}

// Ends the save in progress: the file is committed when it is complete.
void EndSave(const std::string &why) {
  if (saving.id != 0) XtRemoveInput(saving.id);
  if (saving.gone != 0) XtRemoveInput(saving.gone);
  std::string message;
  if (why.empty()) {
    const int err = outfile_commit(saving.handle);
    if (err != 0) message = "can't write " + saving.name + ": " + std::strerror(err);
  } else {
    outfile_abort(saving.handle);
    message = why;
  }
  const bool shown = saving.shown;
  saving = FifoWrite{};
  if (message.empty()) {
    if (shown) ShowMessageLine(" ");
    return;
  }
  std::fprintf(stderr, "%s: %s\n", ProgName, message.c_str());
  ShowMessageLine(message);
}

// Writes what the reader takes now, up to a burst; a reader that has gone
// gives the broken pipe as an error, not as the signal that would end the
// viewer.
void Pour() {
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  int err = 0;
  for (size_t moved = 0; saving.written < saving.bytes.size() && moved < kBurst;) {
    const size_t left = saving.bytes.size() - saving.written;
    const ssize_t n = write(saving.fd, saving.bytes.data() + saving.written, left);
    if (n > 0) {
      saving.written += static_cast<size_t>(n);
      moved += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) err = errno;
    break;
  }
  if (err == EPIPE) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (err != 0) {
    EndSave("can't write " + saving.name + ": " + std::strerror(err) + " (" + WrittenText() + ")");
  } else if (saving.written == saving.bytes.size()) {
    EndSave("");
  } else {
    ShowMessageLine("writing " + saving.name + ": " + std::to_string(saving.written / 1024) +
                    " KB so far");
    saving.shown = true;
  }
}

void WriteInput(XtPointer, int *, XtInputId *) {
  if (saving.fd >= 0) Pour();
}

}  // namespace

bool FifoIs(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

int FifoPosition() { return waitingFor >= 0 ? waitingFor : CurPlotFile; }

void FifoShowFrom(int from, int step, const std::vector<std::string> &told) {
  std::vector<std::string> messages = told;
  size_t said = told.size();
  for (int i = from;;) {
    const int found = NextShowableFile(PlotFiles, NumPlotFiles, i, step, TempFileName, &messages);
    if (found < 0) break;
    if (!FifoIs(PlotFiles[found])) {
      ReportFileMessages(messages, said);
      waitingFor = -1;
      ShowPlotFile(found, PlotFiles[found]);
      return;
    }
    std::string message;
    const Outcome outcome = Start(found, &message);
    if (outcome == FIFO_WAIT) {
      waitingFor = found;
      waitingStep = step;
      waitingTold = messages;
      std::fprintf(stderr, "%s: %s\n", ProgName, WaitText(found).c_str());
      ReportFileMessages(messages, said, WaitText(found));
      return;
    }
    if (outcome == FIFO_COPY) {
      if (ShowCopy(found, &messages, said)) return;
    } else {
      messages.push_back(message);
    }
    i = found + step;
  }
  // Nothing (more) to show: a wait already begun goes on.
  const bool waiting = waitingFor >= 0;
  ReportFileMessages(messages, said, waiting ? WaitText(waitingFor) : "");
  if (CurPlotFile < 0 && !waiting) {  // nothing shown since the start
    std::fprintf(stderr, "%s: no plot file can be shown\n", ProgName);
    RemoveTempFile();
    std::exit(1);
  }
  XBell(XtDisplay(plotWidget), 100);
}

void FifoSave(int handle, int fd, const char *name, std::string bytes) {
  saving.handle = handle;
  saving.fd = fd;
  saving.name = name;
  saving.bytes = std::move(bytes);
  saving.written = 0;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  Pour();
  if (saving.fd < 0) return;
  saving.id = XtAppAddInput(AppContext, fd, reinterpret_cast<XtPointer>(XtInputWriteMask),
                            WriteInput, nullptr);
  saving.gone = XtAppAddInput(AppContext, fd, reinterpret_cast<XtPointer>(XtInputReadMask),
                              WriteInput, nullptr);
}

void FifoStopSave() {
  if (saving.fd < 0) return;
  EndSave("save onto " + saving.name + " stopped: " + WrittenText());
}
