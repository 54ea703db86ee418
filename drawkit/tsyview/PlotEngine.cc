// Plot-command engine: store, transform, batching and replay.
#include "PlotEngine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plotfile.h"

namespace {

// Window coordinate from a transformed value: truncated toward zero and held
// to the 16-bit range that X coordinates have (a wild space must not wrap).
short ToShort(double v) {
  // The negated test is true for NaN as well as for every value at or below -32768, so NaN maps to
  // 0 and the rest to -32768; values inside the range are truncated, e.g. -3.7 gives -3.
  if (!(v > -32768.0)) return v != v ? 0 : -32768;  // NaN cannot occur; be safe
  if (v >= 32767.0) return 32767;
  return static_cast<short>(static_cast<int>(v));
}

// Arc sizes are unsigned 16-bit on the wire.
int ToSize(double v) {
  // Zero, negative and NaN sizes all give an empty arc of 0; larger values are truncated, e.g. 4.9
  // gives 4.
  if (!(v > 0.0)) return 0;
  if (v >= 65535.0) return 65535;
  return static_cast<int>(v);
}

// Example: 0 becomes 1 and 40000 becomes 32767, so the default space never has a zero span.
int ClampDim(int v) { return v < 1 ? 1 : (v > 32767 ? 32767 : v); }

bool HasString(int command) { return command == 't' || command == 'C' || command == 'F'; }

// The stored record keeps its string as an index into the engine's pool, in
// the 4-byte string-address field (a host pointer does not fit there).
void *StringField(PlotCmd &c) {
  // A record that is neither C nor F is taken as t and uses the label field.
  switch (c.command) {
    case 'C': return &c.args.color.color;
    case 'F': return &c.args.font.font;
    default: return &c.args.label.label;
  }
}
// The pool index is a uint32_t, so it is copied in and out of each 4-byte field whole.
static_assert(sizeof(PlotCmd{}.args.label.label) == 4 && sizeof(PlotCmd{}.args.color.color) == 4 &&
              sizeof(PlotCmd{}.args.font.font) == 4);

uint32_t StringIndex(const PlotCmd &c) {
  uint32_t at;
  // memcpy reads the index without type punning; the const_cast only lets StringField serve both
  // reads and writes, and nothing is written here.
  std::memcpy(&at, StringField(const_cast<PlotCmd &>(c)), sizeof at);
  return at;
}

int StringLength(const PlotCmd &c) {
  switch (c.command) {
    case 'C': return c.args.color.length;
    case 'F': return c.args.font.length;
    default: return c.args.label.length;
  }
}

void SetString(PlotCmd &c, uint32_t at, int length) {
  std::memcpy(StringField(c), &at, sizeof at);
  switch (c.command) {
    case 'C': c.args.color.length = length; break;
    case 'F': c.args.font.length = length; break;
    default: c.args.label.length = length; break;
  }
}

}  // namespace

PlotEngine::PlotEngine(PlotCanvas *canvas, bool batching, int plotWidth, int plotHeight)
    : canvas_(canvas),
      batching_(batching),
      plotWidth_(ClampDim(plotWidth)),
      plotHeight_(ClampDim(plotHeight)) {
  // The batch buffer is reserved once so that ordinary batches never reallocate.
  batch_.reserve(kBatchPoints);
  width_ = plotWidth_;
  height_ = plotHeight_;
  // The default space equals the first window size, so the scale starts at 1 with y flipped. For a
  // 500 by 400 space, (0,0) maps to pixel (0,400) and (500,400) to (500,0).
  SetSpace(plotWidth_, plotHeight_, 0, 0);
}

PlotEngine::~PlotEngine() = default;

void PlotEngine::SetPixels(unsigned long foreground, unsigned long background) {
  foreground_ = foreground;
  background_ = background;
  // The cache holds pixels for names, including failed names stored as the old foreground, so it
  // cannot outlive a pixel change.
  colorCache_.clear();
}

void PlotEngine::Resize(int width, int height) {
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  // Batched points were transformed for the old size and would be drawn in the wrong place.
  DropBatch();
  UpdateCTM();
}

// ---- transform ----------------------------------------------------------

void PlotEngine::SetSpace(int width, int height, int dx, int dy) {
  // A zero span would divide by zero; such a space keeps the old transform.
  if (width == 0 || height == 0) return;
  spaceWidth_ = width;
  spaceHeight_ = height;
  spaceDispX_ = dx;
  spaceDispY_ = dy;
  UpdateCTM();
}

void PlotEngine::UpdateCTM() {
  double w = width_, h = height_;
  // Example: a 200 by 100 window on a 1000 by 500 space at (0,0) gives scaleX 0.2, scaleY -0.2,
  // dispX 0, dispY 100, so plot (500,250) lands on pixel (100,50).
  scaleX_ = w / spaceWidth_;
  scaleY_ = -(h / spaceHeight_);
  dispX_ = -spaceDispX_ * w / spaceWidth_;
  // Expanded, y maps to h - (y - spaceDispY_) * h / spaceHeight_, so the space's lower edge falls
  // on row h and y grows upward.
  dispY_ = h + spaceDispY_ * h / spaceHeight_;
}

PlotPoint PlotEngine::TransformPoint(int x, int y) const {
  return PlotPoint{ToShort(x * scaleX_ + dispX_), ToShort(y * scaleY_ + dispY_)};
}

void PlotEngine::Translate(int x, int y, int *px, int *py) const {
  if (px == nullptr || py == nullptr) return;
  // A zero-sized window rejects every pixel here, so the divisions below never divide by a zero
  // scale.
  if (x < 0 || x >= width_ || y < 0 || y >= height_) {
    *px = -1;
    *py = -1;
    return;
  }
  *px = static_cast<int>((x - dispX_) / scaleX_);
  *py = static_cast<int>((y - dispY_) / scaleY_);
}

// ---- store ---------------------------------------------------------------

void PlotEngine::CreateStore() {
  if (hasStore_) return;
  // This reserves block pointers, not records.
  blocks_.reserve(1024);
  lastUsed_ = kBlock;  // counts as full: the first append adds a block
  hasStore_ = true;
}

void PlotEngine::FreeStore() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  pool_.clear();
  pool_.shrink_to_fit();
  lastUsed_ = 0;
  hasStore_ = false;
}

PlotCmd &PlotEngine::NewRecord() {
  CreateStore();
  if (lastUsed_ >= kBlock) {
    // The trailing () value-initialises the block, so unused records have command 0. Blocks never
    // move, so the reference returned stays valid while later records are appended.
    blocks_.emplace_back(new PlotCmd[kBlock]());
    lastUsed_ = 0;
  }
  return blocks_.back()[lastUsed_++];
}

long PlotEngine::Size() const {
  if (blocks_.empty()) return 0;
  // Example: 3 blocks with 5 records in the last gives 2*1024+5 = 2053; a store created with no
  // block yet has size 0.
  return static_cast<long>(blocks_.size() - 1) * kBlock + lastUsed_;
}

const PlotCmd &PlotEngine::At(long i) const { return blocks_[i / kBlock][i % kBlock]; }

uint32_t PlotEngine::StoreString(const char *str, int n) {
  if (n < 0 || str == nullptr) n = 0;
  // The end offset plus its NUL must fit in the 32-bit index that the record keeps.
  if (pool_.size() + static_cast<size_t>(n) + 1 > 0xffffffffu)
    canvas_->Fatal("PlotEngine: string store full");
  uint32_t at = static_cast<uint32_t>(pool_.size());
  // Inserting may reallocate the pool, so pointers from String() last only until the next stored
  // string.
  pool_.insert(pool_.end(), str, str + n);
  pool_.push_back('\0');
  return at;
}

const char *PlotEngine::String(const PlotCmd &cmd) const {
  uint32_t at = StringIndex(cmd);
  // An index beyond the pool yields an empty string instead of reading past the pool's end.
  return at < pool_.size() ? &pool_[at] : "";
}

void PlotEngine::Append(const PlotCmd &cmd, const char *str, int n) {
  PlotCmd &rec = NewRecord();
  // The whole record is copied, and then its string field is overwritten with the pool index,
  // replacing the caller's value.
  rec = cmd;
  if (HasString(rec.command)) {
    if (n < 0 || str == nullptr) n = 0;
    SetString(rec, StoreString(str, n), n);
  }
  // The stored copy is executed, not the caller's, so DoColor's resolved pixel is written into the
  // store and reused on later replays.
  Execute(rec);
}

void PlotEngine::Plot(const PlotCmd &cmd, const char *str, int n) {
  if (cmd.command == 0) {
    Clear();
    return;
  }
  // Set before Append so a later Replay knows that an open polygon may still be arriving.
  fromLink_ = true;
  Append(cmd, str, n);
  canvas_->Flush();
}

void PlotEngine::Clear() {
  FreeStore();
  fillMode_ = 1;
  overlayMode_ = false;
  DropBatch();
  ResetColor();
  canvas_->ClearWindow();
  canvas_->Flush();
}

void PlotEngine::ResetColor() { canvas_->SetColor(foreground_); }

void PlotEngine::ResetDrawingState() {
  ResetColor();
  fillMode_ = 1;
  DropBatch();
}

void PlotEngine::Replay() {
  // Every pass starts from the creation state so that colours and fill mode
  // do not depend on where the previous pass ended.
  ResetDrawingState();
  long n = Size();
  for (long i = 0; i < n; i++) {
    // Non-const access is needed because Execute may write a resolved colour pixel back into the
    // record.
    PlotCmd &rec = blocks_[i / kBlock][i % kBlock];
    // A record with command 0 ends the pass, as it does in Dump.
    if (rec.command == 0) break;
    Execute(rec);
  }
  // A polygon from the link may still be arriving (a redraw in the middle of
  // it): keep collecting it. At the end of a file it is complete.
  if (batchState_ != 5 || !fromLink_) FlushAll();
  canvas_->Flush();
}

// ---- batching ------------------------------------------------------------

void PlotEngine::DropBatch() {
  batchState_ = 0;
  batch_.clear();
  // A capacity above 4096 points can only come from a polygon; it is released and shrunk back to
  // the normal reserve.
  if (batch_.capacity() > 16 * kBatchPoints) {  // a huge polygon's buffer
    batch_.shrink_to_fit();
    batch_.reserve(kBatchPoints);
  }
}

void PlotEngine::FlushPending() {
  // State 0 has nothing to draw, and state 5 is a polygon whose vertices may not all have arrived.
  if (batchState_ != 0 && batchState_ != 5) FlushBatch();
  canvas_->Flush();
}

void PlotEngine::FlushAll() {
  if (batchState_ != 0) FlushBatch();
}

void PlotEngine::FlushBatch() {
  // Fatal never returns, so neither check falls through.
  if (!batching_) canvas_->Fatal("FlushBatch: batching disabled!!");
  if (batchState_ == 0) canvas_->Fatal("FlushBatch: flushing before batched!!");
  int n = static_cast<int>(batch_.size());
  if (n > 0) {
    switch (batchState_) {
      // A lines batch starts with one l or n and continues only with n records, each of whose
      // pairs begins at the previous end, so the points form one connected polyline.
      case 1: canvas_->DrawLines(batch_.data(), n); break;
      case 2: canvas_->DrawPoints(batch_.data(), n); break;
      case 5: canvas_->FillPolygon(batch_.data(), n); break;
      // State 3 collects nothing, so an arc batch draws nothing when flushed.
      default: break;  // arcs are never collected
    }
  }
  batchState_ = 0;
  batch_.clear();
}

void PlotEngine::BatchCmd(const PlotCmd &cmd) {
  switch (cmd.command) {
    case 'l':
    case 'n': {
      // The batch is flushed before a pair would pass 256 points; the state test keeps FlushBatch
      // from failing on an empty, unstarted batch. Continuity survives the split because a is
      // taken from current_.
      if (batch_.size() + 2 > static_cast<size_t>(kBatchPoints) && batchState_ != 0) FlushBatch();
      PlotPoint a, b;
      if (cmd.command == 'n') {
        a = current_;
        b = TransformPoint(cmd.args.cont.x0, cmd.args.cont.y0);
      } else {
        a = TransformPoint(cmd.args.line.x0, cmd.args.line.y0);
        b = TransformPoint(cmd.args.line.x1, cmd.args.line.y1);
      }
      batch_.push_back(a);
      batch_.push_back(b);
      current_ = b;
      batchState_ = 1;
      break;
    }
    case 'p': {
      // Polygon vertices are collected whole; only points split into batches.
      if (batchState_ != 5 && batch_.size() + 1 > static_cast<size_t>(kBatchPoints) &&
          batchState_ != 0)
        FlushBatch();
      PlotPoint p = TransformPoint(cmd.args.point.x0, cmd.args.point.y0);
      batch_.push_back(p);
      current_ = p;
      // Points that arrive while a polygon is open become its vertices and leave state 5
      // unchanged.
      if (batchState_ != 5) batchState_ = 2;
      break;
    }
    case 'a':
      batchState_ = 3;
      break;
    default:
      break;
  }
}

// ---- execution -----------------------------------------------------------

void PlotEngine::Execute(PlotCmd &cmd) {
  int c = cmd.command;
  if (batchState_ != 0) {
    // Only these pairs continue the open batch; l never continues a lines batch, so each l starts
    // a new polyline.
    if ((c == 'n' && batchState_ == 1) || (c == 'p' && (batchState_ == 2 || batchState_ == 5)) ||
        (c == 'a' && batchState_ == 3)) {
      BatchCmd(cmd);
      return;
    }
    // Any other command draws the open batch first. For example P, p, p, p, m fills the triangle
    // when the m arrives.
    FlushBatch();
  }
  if (batching_) {
    if (c == 'P') {
      // P opens an empty polygon; a second P closes and fills the first one before the new one
      // starts.
      batchState_ = 5;
      return;
    }
    if (c == 'a' || c == 'l' || c == 'n' || c == 'p') {
      BatchCmd(cmd);
      return;
    }
  }
  // Without batching every command is drawn here, so P only warns.
  Direct(cmd);
}

void PlotEngine::Direct(PlotCmd &cmd) {
  switch (cmd.command) {
    case 'm':
      current_ = TransformPoint(cmd.args.move.x0, cmd.args.move.y0);
      break;
    case 'n': {
      PlotPoint p = TransformPoint(cmd.args.cont.x0, cmd.args.cont.y0);
      canvas_->DrawLine(current_.x, current_.y, p.x, p.y);
      current_ = p;
      break;
    }
    case 'p': {
      PlotPoint p = TransformPoint(cmd.args.point.x0, cmd.args.point.y0);
      canvas_->DrawPoint(p.x, p.y);
      current_ = p;
      break;
    }
    case 'l': {
      PlotPoint a = TransformPoint(cmd.args.line.x0, cmd.args.line.y0);
      PlotPoint b = TransformPoint(cmd.args.line.x1, cmd.args.line.y1);
      canvas_->DrawLine(a.x, a.y, b.x, b.y);
      current_ = b;
      break;
    }
    case 'c': {
      const auto &c = cmd.args.circle;
      // scaleY_ is negative, so its magnitude is used for the radius. Example: radius 10 at centre
      // (500,250) with the example transform gives a bounding box at (98,48) of size 4 by 4.
      double rx = c.radius * scaleX_, ry = c.radius * std::fabs(scaleY_);
      double ux = c.center_x * scaleX_ + dispX_, uy = c.center_y * scaleY_ + dispY_;
      int x = ToShort(ux - rx), y = ToShort(uy - ry);
      int w = ToSize(2 * rx), h = ToSize(2 * ry);
      // X arc angles are in 64ths of a degree, so 360*64 draws the full circle.
      canvas_->DrawArc(x, y, w, h, 0, 360 * 64);
      // The current point goes to the circle's right end at its middle height: (102,50) in the
      // example.
      current_ = PlotPoint{ToShort(static_cast<double>(x) + w), ToShort(static_cast<double>(y) + h / 2)};
      break;
    }
    case 'e':
      // In overlay mode, erase commands of the overlaid file leave the existing drawing alone.
      if (!overlayMode_) {
        canvas_->ClearWindow();
        ResetColor();
      }
      break;
    case 's': {
      const auto &s = cmd.args.space;
      // Example: space 0 0 1000 500 gives SetSpace(1000, 500, 0, 0); a zero span is ignored by
      // SetSpace.
      SetSpace(static_cast<int>(s.x1) - s.x0, static_cast<int>(s.y1) - s.y0, s.x0, s.y0);
      break;
    }
    case 't':
      DrawLabel(cmd);
      break;
    case 'C':
      DoColor(cmd);
      break;
    case 'G':
      fillMode_ = cmd.args.fill_mode.mode;
      break;
    case 'P':
      canvas_->Warning("PlotCommand: polygons supported in batch mode only!");
      break;
    default:  // a, f, F, E and unknown bytes draw nothing
      break;
  }
}

void PlotEngine::DrawLabel(const PlotCmd &cmd) {
  const char *text = String(cmd);
  int length = cmd.args.label.length;
  if (length < 0) length = 0;
  int x = current_.x, y = current_.y;
  int back = 0;
  while (back < length && text[back] == '\b') back++;
  x -= back * quadWidth_;
  const char *draw = text + back;
  int n = length - back;
  // Mode 1 draws plain text and mode 2 draws it on a background box; other modes draw nothing but
  // still advance the current point.
  if (fillMode_ == 1 || fillMode_ == 2) canvas_->DrawString(x, y, draw, n, fillMode_ == 2);
  int w = n > 0 ? canvas_->TextWidth(draw, n) : 0;
  // Only x advances, by the width of the drawn text; the baseline stays.
  current_ = PlotPoint{ToShort(static_cast<double>(x) + w), current_.y};
}

void PlotEngine::DoColor(PlotCmd &cmd) {
  uint32_t pixel = cmd.args.color.pixel;
  // An unset pixel means the name has not been resolved; the pixel is written into the stored
  // record so that later replays skip the lookup.
  if (pixel == PLOT_PIXEL_UNSET) {
    const char *name = String(cmd);
    unsigned long p;
    if (std::strcmp(name, "foreground") == 0) {
      p = foreground_;
    } else if (std::strcmp(name, "background") == 0) {
      p = background_;
    } else {
      auto it = colorCache_.find(name);
      if (it != colorCache_.end()) {
        p = it->second;
      } else {
        // An unknown name falls back to the foreground and is cached too, so the server is asked
        // about it only once.
        if (!canvas_->AllocColor(name, &p)) p = foreground_;
        colorCache_.emplace(name, p);
      }
    }
    pixel = static_cast<uint32_t>(p);
    cmd.args.color.pixel = pixel;
  }
  canvas_->SetColor(pixel);
}

// ---- plot files --------------------------------------------------------------

void PlotEngine::ReadFile(FILE *fp, void (*check)(int command)) {
  CreateStore();
  for (;;) {
    PlotCmd cmd;
    char *text = nullptr;
    // A zero return ends the file. The string is allocated by the reader and freed once Append has
    // copied it into the pool.
    if (ReadPlotCommand(fp, &cmd, &text) == 0) break;
    if (check != nullptr) check(cmd.command);
    Append(cmd, text, HasString(cmd.command) ? StringLength(cmd) : 0);
    std::free(text);
  }
  // At the end of a file an open batch, even a polygon, is as complete as
  // it will ever be.
  FlushAll();
}

const char *PlotEngine::ReadFileUntilFault(FILE *fp) {
  CreateStore();
  readFault_.clear();
  for (;;) {
    PlotCmd cmd;
    char *text = nullptr;
    int command = 0;
    if (const char *fault = ReadPlotCommandOrFault(fp, &cmd, &text, &command)) {
      readFault_ = fault;
      break;
    }
    // Command 0 without a fault is a clean end of the file.
    if (command == 0) break;
    Append(cmd, text, HasString(cmd.command) ? StringLength(cmd) : 0);
    std::free(text);
  }
  FlushAll();
  // The fault is held in a member so the returned pointer outlives the loop.
  return readFault_.empty() ? nullptr : readFault_.c_str();
}

int PlotEngine::Dump(FILE *fp, int extended) {
  dumpError_.clear();
  long size = Size();
  for (long i = 0; i < size; i++) {
    const PlotCmd &c = At(i);
    if (c.command == 0) {
      dumpError_ = "PlotWidget: DumpPlotFile: Premature End of Plot";
      std::fprintf(stderr, "%s\n", dumpError_.c_str());
      return -1;
    }
    if (WritePlotCommand(fp, &c, HasString(c.command) ? String(c) : nullptr, extended) < 0) {
      // errno is saved at once, before the string building below can change it.
      int err = errno;
      // The writer has printed the reason; keep it for the save dialog.
      if (c.command == 'f' || c.command == 'G')
        dumpError_ = std::string("PlotWidget: DumpPlotFile: unknown ") +
                     (c.command == 'f' ? "line mode (" + std::to_string(c.args.line_mode.mode)
                                       : "fill mode (" + std::to_string(c.args.fill_mode.mode)) +
                     ")";
      else
        dumpError_ = std::string("Write Error: ") + std::strerror(err);
      return -1;
    }
  }
  // A failure while finishing the dump is also reported through dumpError_.
  if (FinishPlotDump(fp) < 0) {
    dumpError_ = std::string("PlotWidget: DumpPlotFile: Write Error: ") + std::strerror(errno);
    return -1;
  }
  return 0;
}
