// The ellipse helpers the driver offers its plug-ins, drawn in "no graphics"
// mode and read back from the saved recording.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "errors.h"
#include "plot_bound.h"
#include "plot_scan.h"
#include "xdrawkit.h"

namespace {

// The segments drawn by draw, recorded and saved in a scratch directory.
std::vector<PlotSegment> drawn(void (*draw)()) {
  char tmpl[] = "/tmp/plot_ellipseXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/e.plot";
  ginit("no graphics");
  ghardcopy(1);
  draw();
  gsave(path.c_str(), 0);
  gexit(0);
  std::vector<PlotSegment> segments = ScanPlotFile(path).segments;
  std::remove(path.c_str());
  rmdir(dir.c_str());
  return segments;
}

std::string point(int u, int v) { return std::to_string(u) + " " + std::to_string(v); }

TEST(PlotEllipse, HundredSegmentsTruncatedTowardZero) {
  const std::vector<PlotSegment> s = drawn([] { draw_ellipse(2.0f, 500, 400, 100, 60); });
  ASSERT_EQ(s.size(), 100u);
  // Radii 50 and 30 about (500, 400). The angle step is a little above
  // 2 pi / 100: the quarter point's cosine and the half point's sine are
  // just below 0, so those coordinates are truncated down.
  EXPECT_EQ(point(s[0].u1, s[0].v1), "550 400");
  EXPECT_EQ(point(s[24].u2, s[24].v2), "499 430");
  EXPECT_EQ(point(s[49].u2, s[49].v2), "450 399");
  EXPECT_EQ(point(s[99].u2, s[99].v2), "550 400");
  // Scale 0 draws nothing.
  EXPECT_TRUE(drawn([] { draw_ellipse(0.0f, 500, 400, 100, 60); }).empty());
}

TEST(PlotEllipse, TurnedEllipseMultipliesByTheScale) {
  const std::vector<PlotSegment> flat =
      drawn([] { draw_angle_ellipse(2.0f, 500, 400, 50, 30, 0.0f); });
  const std::vector<PlotSegment> plain = drawn([] { draw_ellipse(0.5f, 500, 400, 50, 30); });
  ASSERT_EQ(flat.size(), 100u);
  for (size_t i = 0; i < flat.size(); i++)
    EXPECT_EQ(point(flat[i].u2, flat[i].v2), point(plain[i].u2, plain[i].v2));
  // A quarter turn puts the long axis upright: (u, v) = (a ct + b st, -a st + b ct).
  const std::vector<PlotSegment> up =
      drawn([] { draw_angle_ellipse(1.0f, 500, 400, 50, 30, 1.5707964f); });
  EXPECT_EQ(point(up[0].u1, up[0].v1), "500 350");
}

TEST(PlotEllipse, RotationOfACovarianceMatrix) {
  const struct {
    float a, b, c;
    float x, y, theta;
    const char *warning;
  } cases[] = {
      {2.0f, 1.0f, 0.0f, 0.70710677f, 1.0f, 0.0f, ""},
      {1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 0.0f, ""},
      {1.0f, 2.0f, 0.0f, 0.70710677f, 1.0f, 0.0f, ""},
      // Turned: axes 2 +- sqrt 2, theta = atan2(c, l1 - a) = 3 pi / 8.
      {3.0f, 1.0f, 1.0f, 0.5411961f, 1.3065630f, 1.1780972f, ""},
      {1.0f, 1.0f, 2.0f, 0.57735026f, 1.0f, 0.7853982f,
       "negative axis length produced by get_ellipse_rotation"},
      {1.0f, 1.0f, 1.0f, 0.70710677f, 1.0f, 0.7853982f,
       "0 axis length produced by get_ellipse_rotation"},
  };
  for (const auto &c : cases) {
    float x = 0, y = 0, theta = 0;
    testing::internal::CaptureStderr();
    get_ellipse_rotation(c.a, c.b, c.c, &x, &y, &theta);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(x, c.x) << c.a << " " << c.b << " " << c.c;
    EXPECT_FLOAT_EQ(y, c.y) << c.a << " " << c.b << " " << c.c;
    EXPECT_NEAR(theta, c.theta, 1e-6f) << c.a << " " << c.b << " " << c.c;
    if (*c.warning == '\0')
      EXPECT_EQ(err, "");
    else
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
  }
}

}  // namespace
