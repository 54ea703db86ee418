// Plot file stream reading and writing.
#include "plotfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "PlotLink.h"

namespace {

// Prints "Error: <message>" on standard error and ends the program with status 1.
void default_read_error(const char *message) {
  std::fprintf(stderr, "Error: %s\n", message);
  std::exit(1);
}

// Called on every read failure. SetPlotReadErrorHandler replaces it, and a null handler puts this
// default back.
PlotReadErrorHandler read_error_handler = default_read_error;

// A replacement handler may return; the exit after it means a reader never gets back a value from
// a failed read.
[[noreturn]] void read_fail(const char *message) {
  read_error_handler(message);
  std::exit(1);
}

// By this point the command byte was read, so a clean end of file here is reported as "premature
// EOF" rather than as the normal end of input.
const char *operand_error(FILE *fp) {
  return std::ferror(fp) ? "plot command read: I/O error" : "plot command read: premature EOF";
}

// Reads one plot file's operands, keeping the first failure instead of
// ending the program: after one, every read gives 0 and reads nothing.
struct Reading {
  FILE *fp;
  const char *error = nullptr;

  // EOF at a command boundary gives 0 and sets no error unless the stream has one. Bytes 128..255
  // come back negative through the signed char cast, e.g. 0xC8 gives -56.
  int command() {
    const int c = std::getc(fp);
    if (c == EOF) {
      if (std::ferror(fp)) error = "plot read command: I/O Error";
      return 0;
    }
    return static_cast<signed char>(c);
  }
  // Operands are little-endian signed 16-bit values: bytes 0x34 0x12 give 4660, and 0xFF 0xFF give
  // -1. The high byte is not read when the low one is already EOF.
  int16_t getshort() {
    if (error) return 0;
    const int lo = std::getc(fp);
    const int hi = lo == EOF ? EOF : std::getc(fp);
    if (hi == EOF) {
      error = operand_error(fp);
      return 0;
    }
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
  }
  // A heap copy of the string (release with free), null after a failure.
  char *getstring(int *length) {
    if (length) *length = 0;
    if (error) return nullptr;
    char buf[PLOT_STRING_MAX + 1];
    int n = 0;
    for (;;) {
      const int c = std::getc(fp);
      if (c == EOF) {
        error = operand_error(fp);
        return nullptr;
      }
      // The length test comes before the terminator test. So strings of up to PLOT_STRING_MAX
      // characters pass, and after a (PLOT_STRING_MAX+1)-th character the next byte fails whatever
      // it is. A newline ends a string just like a NUL.
      if (n == PLOT_STRING_MAX + 1) {
        error = "plot command read: string too long";
        return nullptr;
      }
      if (c == '\0' || c == '\n') break;
      buf[n++] = static_cast<char>(c);
    }
    // n + 1 bytes are allocated even when n is 0, so an empty string gives a heap "" and not a
    // null.
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr) {
      error = "plot command read: out of memory";
      return nullptr;
    }
    std::memcpy(copy, buf, n);
    copy[n] = '\0';
    if (length) *length = n;
    return copy;
  }
};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive in ASCII only: the viewer may run under a locale whose
// case mapping differs.
bool equal_ignoring_case(const char *word, const char *keyword) {
  // Only word is lowered, so each table keyword is compared exactly as it is spelled in the table.
  for (; *word && *keyword; word++, keyword++)
    if (ascii_lower(*word) != *keyword) return false;
  // Both strings must end together, so a prefix such as "sol" does not match "solid".
  return *word == '\0' && *keyword == '\0';
}

// The table ends at an entry with a null keyword. The first entry with the value wins, and the
// result is null when no entry has it.
const char *keyword_name(KeyTab table, int value) {
  for (; table->keyword; table++)
    if (table->value == value) return table->keyword;
  return nullptr;
}

// Writes the fields of one command, remembering the first failure: once a
// write has failed, nothing more is written.
struct Writer {
  FILE *fp;
  const char *reason = nullptr;  // first failing writer's message
  int err = 0;                   // its errno

  // Only the first failure is kept. Its errno is captured at that moment, because later calls
  // could change errno.
  void fail(const char *why) {
    if (!reason) {
      reason = why;
      err = errno;
    }
  }
  void byte(int c) {
    if (!reason && PutChar(fp, c) < 0) fail("PlotWidget: PutChar: Write Error");
  }
  // Each value goes out as two bytes, low byte first, through PutShort.
  void shorts(std::initializer_list<int> values) {
    for (int v : values)
      if (!reason && PutShort(fp, v) < 0) fail("PlotWidget: PutShort: Write Error");
  }
  void string(const char *text) {
    if (!reason && PutString(fp, text) < 0) fail("PlotWidget: PutString: Write Error");
  }
};

}  // namespace

// A null handler restores default_read_error, so read_fail always has something to call.
void SetPlotReadErrorHandler(PlotReadErrorHandler handler) {
  read_error_handler = handler ? handler : default_read_error;
}

// Each public reader uses a fresh Reading, so any failure goes straight to read_fail instead of
// carrying over.
int GetCommand(FILE *fp) {
  Reading r{fp};
  const int c = r.command();
  if (r.error) read_fail(r.error);
  return c;
}

int GetShort(FILE *fp) {
  Reading r{fp};
  const int v = r.getshort();
  if (r.error) read_fail(r.error);
  return v;
}

char *GetString(FILE *fp, int *length) {
  Reading r{fp};
  char *s = r.getstring(length);
  if (r.error) read_fail(r.error);
  return s;
}

const KeyTabEnt *FindKeywordEntry(const char *word, KeyTab table) {
  if (word == nullptr) return nullptr;
  for (; table->keyword; table++)
    if (equal_ignoring_case(word, table->keyword)) return table;
  return nullptr;
}

char *FindKeywordName(KeyTab table, int value) { return newstr(keyword_name(table, value)); }

// All outputs are cleared first, and the first failure is returned through *error instead of
// ending the program. Command 0 means end of input; an unknown byte reads no operands and leaves
// args zeroed.
int TryReadPlotCommand(FILE *fp, PlotCmd *pc, char **text, const char **error) {
  *pc = PlotCmd{};
  if (text) *text = nullptr;
  *error = nullptr;
  Reading r{fp};
  const int command = r.command();
  pc->command = static_cast<signed char>(command);
  switch (command) {
    case 'm':
    case 'n':
    case 'p':
      pc->args.move.x0 = r.getshort();
      pc->args.move.y0 = r.getshort();
      break;
    case 'l':
    case 's':
      pc->args.line.x0 = r.getshort();
      pc->args.line.y0 = r.getshort();
      pc->args.line.x1 = r.getshort();
      pc->args.line.y1 = r.getshort();
      break;
    case 'a':
      pc->args.arc.center_x = r.getshort();
      pc->args.arc.center_y = r.getshort();
      pc->args.arc.start_x = r.getshort();
      pc->args.arc.start_y = r.getshort();
      pc->args.arc.end_x = r.getshort();
      pc->args.arc.end_y = r.getshort();
      break;
    case 'c':
      pc->args.circle.center_x = r.getshort();
      pc->args.circle.center_y = r.getshort();
      pc->args.circle.radius = r.getshort();
      break;
    case 'P':
      // Trusted as read: never used to size anything.
      pc->args.poly.count = r.getshort();
      break;
    case 't':
    case 'C':
    case 'F': {
      int length = 0;
      char *s = r.getstring(&length);
      pc->args.label.length = length;
      if (command == 'C') pc->args.color.pixel = PLOT_PIXEL_UNSET;
      // The text goes to the caller only when the whole read succeeded; otherwise it is freed
      // here. The caller therefore frees *text only when it is non-null.
      if (text && !r.error)
        *text = s;
      else
        std::free(s);
      break;
    }
    case 'f':
    case 'G': {
      char *word = r.getstring(nullptr);
      // FindKeywordEntry gives null for a null or unknown word, and such a word becomes mode 0.
      const KeyTabEnt *entry = FindKeywordEntry(word, command == 'f' ? LineModeKeyTab : FillModeKeyTab);
      pc->args.line_mode.mode = entry ? entry->value : 0;
      std::free(word);
      break;
    }
    default:
      break;
  }
  *error = r.error;
  return command;
}

int ReadPlotCommand(FILE *fp, PlotCmd *pc, char **text) {
  const char *error = nullptr;
  const int command = TryReadPlotCommand(fp, pc, text, &error);
  if (error) read_fail(error);
  return command;
}

// Values of zero and below are excluded, so end of input and high bytes read as negative never
// count as commands. strchr would otherwise match the terminator for 0.
bool IsPlotCommand(int c) { return c > 0 && std::strchr("mnplacefstCFGPE", c) != nullptr; }

const char *ReadPlotCommandOrFault(FILE *fp, PlotCmd *pc, char **text, int *command) {
  const char *error = nullptr;
  *command = TryReadPlotCommand(fp, pc, text, &error);
  // End of input and read errors pass through unchanged. Only a byte outside the command set gets
  // a message, kept in a static buffer that the next call overwrites. For example, -56 is masked
  // back to "byte 0xc8 is no plot command".
  if (error != nullptr || *command == 0 || IsPlotCommand(*command)) return error;
  static char why[64];
  std::snprintf(why, sizeof why, "byte 0x%02x is no plot command", *command & 0xff);
  return why;
}

int PutChar(FILE *fp, int c) { return std::putc(c, fp) == EOF ? -1 : 0; }

// Mirror of getshort: -1 is written as 0xFF 0xFF.
int PutShort(FILE *fp, int v) {
  if (PutChar(fp, v & 0xFF) < 0) return -1;
  return PutChar(fp, (v >> 8) & 0xFF);
}

// A null text writes just the NUL. Text is cut at PLOT_STRING_MAX characters, which getstring
// accepts.
int PutString(FILE *fp, const char *text) {
  // A newline would end the string for a reader and turn the rest of it
  // into commands: it is written as a blank, as the hardcopy recorder does.
  for (int i = 0; text != nullptr && text[i] != '\0' && i < PLOT_STRING_MAX; i++)
    if (PutChar(fp, text[i] == '\n' ? ' ' : text[i]) < 0) return -1;
  return PutChar(fp, '\0');
}

// Returns 1 once the command is written. It returns 0 when the command is skipped: unknown
// commands, and 'G', 'C', 'P' and the polygon end when extended is 0. It returns -1 after a
// message on standard error, for an unknown mode or a failed write.
int WritePlotCommand(FILE *fp, const PlotCmd *pc, const char *text, int extended) {
  Writer w{fp};
  const auto &a = pc->args;
  switch (pc->command) {
    case 'm':
    case 'n':
    case 'p':
      w.byte(pc->command);
      w.shorts({a.move.x0, a.move.y0});
      break;
    case 'l':
    case 's':
      w.byte(pc->command);
      w.shorts({a.line.x0, a.line.y0, a.line.x1, a.line.y1});
      break;
    case 'a':
      w.byte(pc->command);
      w.shorts({a.arc.center_x, a.arc.center_y, a.arc.start_x, a.arc.start_y, a.arc.end_x, a.arc.end_y});
      break;
    case 'c':
      w.byte(pc->command);
      w.shorts({a.circle.center_x, a.circle.center_y, a.circle.radius});
      break;
    case 'e':
      w.byte(pc->command);
      break;
    case 't':
      w.byte(pc->command);
      w.string(text);
      break;
    case 'f':
    case 'G': {
      // 'f' is always written, while 'G' needs extended.
      if (pc->command == 'G' && !extended) return 0;
      const bool line = pc->command == 'f';
      const char *word = keyword_name(line ? LineModeKeyTab : FillModeKeyTab, a.line_mode.mode);
      if (word == nullptr) {
        if (line)
          std::fprintf(stderr, "PlotWidget: DumpPlotFile: unknown line mode (%d)\n", a.line_mode.mode);
        else
          std::fprintf(stderr, "PlotWidget: DumpPlotFile: unknown fill mode (%d)\n", a.fill_mode.mode);
        return -1;
      }
      w.byte(pc->command);
      w.string(word);
      break;
    }
    case 'C':
      if (!extended) return 0;
      w.byte(pc->command);
      w.string(text);
      break;
    case 'P':
      if (!extended) return 0;
      w.byte(pc->command);
      w.shorts({a.poly.count});
      break;
    case PLOT_POLY_END:
      if (!extended) return 0;
      w.byte(pc->command);
      break;
    default:
      return 0;
  }
  if (w.reason) {
    // err is the errno saved at the first failure, not the current one.
    std::fprintf(stderr, "%s: %s\n", w.reason, std::strerror(w.err));
    return -1;
  }
  return 1;
}

// Buffered puts may fail only when flushed; ferror also catches a put that failed earlier.
int FinishPlotDump(FILE *fp) {
  if (std::fflush(fp) != 0 || std::ferror(fp)) {
    std::fprintf(stderr, "PlotWidget: DumpPlotFile: Write Error: %s\n", std::strerror(errno));
    return -1;
  }
  return 0;
}
