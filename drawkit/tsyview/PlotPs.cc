// PostScript drawing target: window pixels to points, y flipped.
#include "PlotPs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

// The databases read so far, by path: a process that makes many pages
// reads each file once. An entry without a database is a file that could
// not be read, with the reason.
struct LoadedDb {
  std::unique_ptr<ColorDb> db;
  int err = 0;
};
std::map<std::string, LoadedDb> &LoadedDbs() {
  static std::map<std::string, LoadedDb> loaded;
  return loaded;
}

const LoadedDb &LoadDb(const std::string &path) {
  auto [it, fresh] = LoadedDbs().try_emplace(path);
  if (fresh) {
    auto db = std::make_unique<ColorDb>();
    if (db->Load(path.c_str()))
      it->second.db = std::move(db);
    else
      it->second.err = errno;
  }
  return it->second;
}

// Labels are Latin-1 text: the prolog re-encodes Courier with the ISO
// Latin-1 vector, and bytes outside printable ASCII go out as octal escapes.

// Where the window goes on the page: a letter page's printable area (half
// an inch in from every edge), filled as far as the window's shape allows,
// turned a quarter when that makes it larger, and centred.
struct PagePlacement {
  bool landscape;    // window x runs up the page, window y to its right
  double scale;      // points per window pixel
  double x0, y0;     // page point of the window's top left corner
  int box[4];        // bounding box: left, bottom, right, top
};

constexpr double kPageWidth = 612, kPageHeight = 792, kMargin = 36;

PagePlacement Placement() {
  constexpr double w = PlotPsCanvas::kPsWidth, h = PlotPsCanvas::kPsHeight;
  constexpr double room_w = kPageWidth - 2 * kMargin, room_h = kPageHeight - 2 * kMargin;
  const double upright = std::min(room_w / w, room_h / h);
  const double turned = std::min(room_w / h, room_h / w);
  PagePlacement p{};
  p.landscape = turned > upright;
  p.scale = p.landscape ? turned : upright;
  const double across = (p.landscape ? h : w) * p.scale;  // along the page's width
  const double up = (p.landscape ? w : h) * p.scale;      // along its height
  const double left = kMargin + (room_w - across) / 2, bottom = kMargin + (room_h - up) / 2;
  p.x0 = left;
  p.y0 = p.landscape ? bottom : bottom + up;
  p.box[0] = static_cast<int>(std::floor(left));
  p.box[1] = static_cast<int>(std::floor(bottom));
  p.box[2] = static_cast<int>(std::ceil(left + across));
  p.box[3] = static_cast<int>(std::ceil(bottom + up));
  return p;
}

}  // namespace

PlotPsCanvas::PlotPsCanvas(FILE *out, const char *prog, std::vector<std::string> colorDbPaths)
    : out_(out), prog_(prog), colorDbPaths_(std::move(colorDbPaths)) {}

void PlotPsCanvas::Begin() {
  const PagePlacement page = Placement();
  std::fprintf(out_,
               "%%!PS-Adobe-3.0\n"
               "%%%%Creator: %s\n"
               "%%%%Pages: (atend)\n"
               "%%%%BoundingBox: %d %d %d %d\n"
               "%%%%Orientation: %s\n"
               "%%%%EndComments\n"
               "%%%%BeginProlog\n"
               "/M {moveto} bind def /L {lineto} bind def /S {stroke} bind def\n"
               "/F {eofill} bind def /RGB {setrgbcolor} bind def\n"
               "/P {newpath 0.5 sub exch 0.5 sub exch moveto 1 0 rlineto 0 1 rlineto -1 0 rlineto"
               " closepath fill} bind def\n"
               "/T {gsave M 1 -1 scale show grestore} bind def\n"
               "/E {/sm matrix currentmatrix def newpath translate scale 0 0 1 0 360 arc"
               " sm setmatrix S} bind def\n"
               "/Courier findfont dup length dict begin\n"
               " {1 index /FID ne {def} {pop pop} ifelse} forall\n"
               " /Encoding ISOLatin1Encoding def currentdict\n"
               "end /Courier-ISOLatin1 exch definefont pop\n"
               "%%%%EndProlog\n",
               prog_.c_str(), page.box[0], page.box[1], page.box[2], page.box[3],
               page.landscape ? "Landscape" : "Portrait");
}

void PlotPsCanvas::Mark() {
  if (pageOpen_) return;
  pages_++;
  pageOpen_ = true;
  // Window pixels (y down) to points: a matrix that turns a quarter or
  // flips y, so labels are drawn flipped back (T).
  const PagePlacement page = Placement();
  const double k = page.scale;
  std::fprintf(out_, "%%%%Page: %d %d\ngsave\n", pages_, pages_);
  if (page.landscape)
    std::fprintf(out_, "[0 %.6f %.6f 0 %.6f %.6f] concat\n", k, k, page.x0, page.y0);
  else
    std::fprintf(out_, "%.6f %.6f translate %.6f %.6f scale\n", page.x0, page.y0, k, -k);
  std::fputs("0.5 setlinewidth 1 setlinejoin /Courier-ISOLatin1 findfont 10 scalefont setfont\n",
             out_);
  SetColor(color_);
}

bool PlotPsCanvas::End() {
  if (pageOpen_) std::fputs("grestore showpage\n", out_);
  pageOpen_ = false;
  std::fprintf(out_, "%%%%Trailer\n%%%%Pages: %d\n%%%%EOF\n", pages_);
  return std::fflush(out_) == 0 && !std::ferror(out_);
}

void PlotPsCanvas::ClearWindow() {
  // An erase after drawing starts a new sheet; before drawing it changes nothing.
  if (pageOpen_) std::fputs("grestore showpage\n", out_);
  pageOpen_ = false;
}

void PlotPsCanvas::SetColor(unsigned long pixel) {
  color_ = pixel & 0xffffff;
  if (!pageOpen_) return;
  std::fprintf(out_, "%.4f %.4f %.4f RGB\n", ((color_ >> 16) & 0xff) / 255.0,
               ((color_ >> 8) & 0xff) / 255.0, (color_ & 0xff) / 255.0);
}

void PlotPsCanvas::DrawLine(int x0, int y0, int x1, int y1) {
  Mark();
  std::fprintf(out_, "%d %d M %d %d L S\n", x0, y0, x1, y1);
}

void PlotPsCanvas::DrawPoint(int x, int y) {
  Mark();
  std::fprintf(out_, "%d %d P\n", x, y);
}

void PlotPsCanvas::Path(const PlotPoint *pts, int n) {
  std::fprintf(out_, "newpath %d %d M\n", pts[0].x, pts[0].y);
  for (int i = 1; i < n; i++) std::fprintf(out_, "%d %d L\n", pts[i].x, pts[i].y);
}

void PlotPsCanvas::DrawLines(const PlotPoint *pts, int n) {
  if (n < 1) return;
  Mark();
  Path(pts, n);
  std::fputs("S\n", out_);
}

void PlotPsCanvas::DrawPoints(const PlotPoint *pts, int n) {
  for (int i = 0; i < n; i++) DrawPoint(pts[i].x, pts[i].y);
}

void PlotPsCanvas::FillPolygon(const PlotPoint *pts, int n) {
  if (n < 1) return;
  Mark();
  Path(pts, n);
  std::fputs("closepath F\n", out_);
}

void PlotPsCanvas::DrawArc(int x, int y, int width, int height, int, int) {
  Mark();
  std::fprintf(out_, "%.1f %.1f %.1f %.1f E\n", width / 2.0, height / 2.0, x + width / 2.0,
               y + height / 2.0);
}

void PlotPsCanvas::DrawString(int x, int y, const char *text, int n, bool opaque) {
  Mark();
  if (opaque) {  // the background box under the glyphs
    std::fprintf(out_, "gsave 1 1 1 RGB %d %d M %d 0 rlineto 0 -10 rlineto %d 0 rlineto"
                       " closepath fill grestore\n",
                 x, y + 2, TextWidth(text, n), -TextWidth(text, n));
  }
  std::fputc('(', out_);
  for (int i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '(' || c == ')' || c == '\\')
      std::fprintf(out_, "\\%c", c);
    else if (c < 32 || c > 126)
      std::fprintf(out_, "\\%03o", c);
    else
      std::fputc(c, out_);
  }
  std::fprintf(out_, ") %d %d T\n", x, y);
}

int PlotPsCanvas::TextWidth(const char *, int n) { return 6 * n; }  // Courier 10: 6 per glyph

bool PlotPsCanvas::AllocColor(const char *name, unsigned long *pixel) {
  if (!colorDbTried_) {
    colorDbTried_ = true;
    int err = ENOENT;
    for (const std::string &path : colorDbPaths_) {
      const LoadedDb &loaded = LoadDb(path);
      if (loaded.db != nullptr) {
        colorDb_ = loaded.db.get();
        break;
      }
      err = loaded.err;
    }
    if (colorDb_ == nullptr) {
      std::string paths;
      for (const std::string &path : colorDbPaths_) paths += (paths.empty() ? "" : " or ") + path;
      Warning(("can't read the X colour database " + paths + ": " + std::strerror(err) +
               "; colours are drawn in black")
                  .c_str());
    }
  }
  if (colorDb_ == nullptr) return false;
  if (colorDb_->Lookup(name, pixel)) return true;
  if (unknownColors_.insert(ColorDb::Key(name)).second)
    Warning(("unknown colour \"" + std::string(name) + "\", drawn in black").c_str());
  return false;
}

void PlotPsCanvas::Warning(const char *msg) { std::fprintf(stderr, "%s: %s\n", prog_.c_str(), msg); }

void PlotPsCanvas::Fatal(const char *msg) {
  std::fprintf(stderr, "%s: %s\n", prog_.c_str(), msg);
  std::exit(1);
}
