// Plot command record, command codes and keyword tables shared by the
// graphics client library and the viewer.
#ifndef TESSALY_PLOTI_H
#define TESSALY_PLOTI_H

#include <cstddef>
#include <cstdint>

// Command codes that are not drawing letters. The drawing commands use the
// plot-file letters: 'm' move, 'n' cont, 'p' point, 'l' line, 't' label,
// 'a' arc, 'c' circle, 'e' erase, 'f' line mode, 's' space, 'C' colour,
// 'F' font, 'G' fill mode, 'P' polygon start and PLOT_POLY_END.
enum {
  PLOT_END = 0,           // clear the plot
  PLOT_CLOSE = 1,         // close the link; also the viewer's echo
  PLOT_CLOSE_EXIT = 2,    // close the link and make the viewer exit
  PLOT_POINTER_WAIT = 3,  // pointer at the next click
  PLOT_POINTER_READ = 4,  // pointer now
  PLOT_TITLE = 5,         // window title; a string chunk follows
  PLOT_POLY_END = 'E',    // fill the polygon collected since 'P'
};

// Longest string that travels after a 't', 'C', 'F' or PLOT_TITLE record:
// the chunk is one unsigned length byte and that many bytes, no terminator.
constexpr int PLOT_CHUNK_MAX = 254;

// Value of the colour record's pixel field meaning "no pixel allocated yet".
constexpr uint32_t PLOT_PIXEL_UNSET = 0xFFFFFFFFu;

// Argument records; every coordinate is a signed 16-bit plot unit.
struct PlotCmdMove { int16_t x0, y0; };
struct PlotCmdCont { int16_t x0, y0; };
struct PlotCmdPoint { int16_t x0, y0; };
struct PlotCmdLine { int16_t x0, y0, x1, y1; };
// The string of a label, colour or font never travels inside the record: a
// host pointer does not fit in 4 bytes. The address slot is always 0 on the
// link; the string follows the record as a chunk. The viewer keeps the string
// beside its stored record and puts its own string-pool index in the slot.
struct PlotCmdLabel {
  uint32_t label;  // string address slot: 0 on the link, the viewer's pool index in its store
  int32_t length;  // bytes of the string
};
struct PlotCmdArc { int16_t center_x, center_y, start_x, start_y, end_x, end_y; };
struct PlotCmdCircle { int16_t center_x, center_y, radius; };
struct PlotCmdErase { char dummy; };
struct PlotCmdLineMode { int32_t mode; };  // LineModeKeyTab value 1..5
struct PlotCmdSpace { int16_t x0, y0, x1, y1; };  // lower-left, upper-right corner
struct PlotCmdColor {
  uint32_t color;  // string address slot, as PlotCmdLabel::label
  int32_t length;  // bytes of the colour name
  uint32_t pixel;  // PLOT_PIXEL_UNSET until the viewer allocates one
};
struct PlotCmdFont {
  uint32_t font;   // string address slot, as PlotCmdLabel::label
  int32_t length;  // bytes of the font name
};
struct PlotCmdFillMode { int32_t mode; };  // 1 transparent, 2 opaque
struct PlotCmdPoly { int16_t count; };     // vertex records that follow
struct PlotCmdTimestamp { int32_t timestamp; };  // wall-clock seconds of a pointer request
struct PlotCmdPointer {
  int16_t x, y;       // plot coordinates, -1 -1 outside the plot
  int16_t buttons;    // button number of a click, 0 for a pointer read
  int16_t modifiers;  // low 16 bits of the modifier and button state mask
  int32_t timestamp;  // timestamp of the request answered
};

// The 16-byte link record, written and read whole in the host's byte order
// (both ends always run on one host). Argument bytes a command does not use
// carry no meaning.
typedef struct _PlotCmdRec {
  signed char command;  // command code or drawing letter
  char pad[3];          // always 0
  union {
    PlotCmdMove move;
    PlotCmdCont cont;
    PlotCmdPoint point;
    PlotCmdLine line;
    PlotCmdLabel label;
    PlotCmdArc arc;
    PlotCmdCircle circle;
    PlotCmdErase erase;
    PlotCmdLineMode line_mode;
    PlotCmdSpace space;
    PlotCmdColor color;
    PlotCmdFont font;
    PlotCmdFillMode fill_mode;
    PlotCmdPoly poly;
    PlotCmdTimestamp timestamp;
    PlotCmdPointer pointer;
  } args;
} PlotCmd;

static_assert(sizeof(PlotCmd) == 16, "PlotCmd must be 16 bytes");
static_assert(offsetof(PlotCmd, command) == 0 && offsetof(PlotCmd, pad) == 1 &&
              offsetof(PlotCmd, args) == 4);
static_assert(offsetof(PlotCmd, args.move.x0) == 4 && offsetof(PlotCmd, args.move.y0) == 6);
static_assert(offsetof(PlotCmd, args.cont.x0) == 4 && offsetof(PlotCmd, args.cont.y0) == 6);
static_assert(offsetof(PlotCmd, args.point.x0) == 4 && offsetof(PlotCmd, args.point.y0) == 6);
static_assert(offsetof(PlotCmd, args.line.x0) == 4 && offsetof(PlotCmd, args.line.y0) == 6 &&
              offsetof(PlotCmd, args.line.x1) == 8 && offsetof(PlotCmd, args.line.y1) == 10);
static_assert(offsetof(PlotCmd, args.label.label) == 4 && sizeof(PlotCmdLabel::label) == 4 &&
              offsetof(PlotCmd, args.label.length) == 8);
static_assert(offsetof(PlotCmd, args.arc.center_x) == 4 && offsetof(PlotCmd, args.arc.center_y) == 6 &&
              offsetof(PlotCmd, args.arc.start_x) == 8 && offsetof(PlotCmd, args.arc.start_y) == 10 &&
              offsetof(PlotCmd, args.arc.end_x) == 12 && offsetof(PlotCmd, args.arc.end_y) == 14);
static_assert(offsetof(PlotCmd, args.circle.center_x) == 4 &&
              offsetof(PlotCmd, args.circle.center_y) == 6 && offsetof(PlotCmd, args.circle.radius) == 8);
static_assert(offsetof(PlotCmd, args.erase.dummy) == 4);
static_assert(offsetof(PlotCmd, args.line_mode.mode) == 4 && sizeof(PlotCmdLineMode::mode) == 4);
static_assert(offsetof(PlotCmd, args.space.x0) == 4 && offsetof(PlotCmd, args.space.y0) == 6 &&
              offsetof(PlotCmd, args.space.x1) == 8 && offsetof(PlotCmd, args.space.y1) == 10);
static_assert(offsetof(PlotCmd, args.color.color) == 4 && sizeof(PlotCmdColor::color) == 4 &&
              offsetof(PlotCmd, args.color.length) == 8 && offsetof(PlotCmd, args.color.pixel) == 12);
static_assert(offsetof(PlotCmd, args.font.font) == 4 && sizeof(PlotCmdFont::font) == 4 &&
              offsetof(PlotCmd, args.font.length) == 8);
static_assert(offsetof(PlotCmd, args.fill_mode.mode) == 4 && sizeof(PlotCmdFillMode::mode) == 4);
static_assert(offsetof(PlotCmd, args.poly.count) == 4 && sizeof(PlotCmdPoly::count) == 2);
static_assert(offsetof(PlotCmd, args.timestamp.timestamp) == 4 &&
              sizeof(PlotCmdTimestamp::timestamp) == 4);
static_assert(offsetof(PlotCmd, args.pointer.x) == 4 && offsetof(PlotCmd, args.pointer.y) == 6 &&
              offsetof(PlotCmd, args.pointer.buttons) == 8 &&
              offsetof(PlotCmd, args.pointer.modifiers) == 10 &&
              offsetof(PlotCmd, args.pointer.timestamp) == 12);

// One keyword of a keyword table; a table ends with a null keyword and value 0.
typedef struct _keyent {
  const char *keyword;  // lower-case word, null in the terminating entry
  int value;            // non-zero value of the word
} KeyTabEnt;
typedef const KeyTabEnt *KeyTab;

// Line-mode words; the value is the mode of a line-mode record.
inline constexpr KeyTabEnt LineModeKeyTab[] = {
    {"dotted", 1}, {"solid", 2}, {"longdashed", 3}, {"shortdashed", 4}, {"dotdashed", 5}, {nullptr, 0},
};

// Fill-mode words: how labels are drawn.
inline constexpr KeyTabEnt FillModeKeyTab[] = {
    {"transparent", 1}, {"opaque", 2}, {nullptr, 0},
};

#endif
