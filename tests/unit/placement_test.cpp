#include "host/placement.hpp"
#include "host/window_geometry.hpp"

#include <gtest/gtest.h>

namespace ordavin::host {
namespace {

TEST(Placement, ScalesTheMainWindowSizesByTheMonitorScale) {
  struct Row {
    double scale;
    std::uint32_t width, height, min_width, min_height;
  };
  // 1280 x 860 with a minimum of 420 x 600 logical pixels.
  const Row rows[] = {
      {1.0, 1280, 860, 420, 600},
      {1.25, 1600, 1075, 525, 750},
      {1.5, 1920, 1290, 630, 900},
      {1.75, 2240, 1505, 735, 1050},
      {2.0, 2560, 1720, 840, 1200},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(to_physical(1280, row.scale), row.width) << row.scale;
    EXPECT_EQ(to_physical(860, row.scale), row.height) << row.scale;
    EXPECT_EQ(to_physical(420, row.scale), row.min_width) << row.scale;
    EXPECT_EQ(to_physical(600, row.scale), row.min_height) << row.scale;
  }
  EXPECT_EQ(to_physical(101, 1.5), 152u);  // 151.5 rounds up
}

TEST(Placement, FitsTheWindowWithItsFrameIntoTheWorkArea) {
  struct Row {
    PixelSize wanted, minimum, frame, room, inner;
  };
  const Row rows[] = {
      {{1296, 899}, {420, 600}, {16, 39}, {1920, 1040}, {1296, 899}},  // fits: unchanged
      {{1280, 860}, {420, 600}, {16, 39}, {1366, 728}, {1280, 689}},   // too tall
      {{1920, 1290}, {630, 900}, {24, 56}, {1920, 1032}, {1896, 976}},  // 150 % on 1920 x 1080
      // 200 % on 1920 x 1080: the minimum (1200 high) does not fit and is capped with the size.
      {{2560, 1720}, {840, 1200}, {0, 0}, {1920, 1080}, {1920, 1080}},
      {{2560, 1720}, {840, 1200}, {16, 39}, {1920, 1040}, {1904, 1001}},
      {{1280, 860}, {420, 600}, {16, 39}, {0, 0}, {1280, 860}},  // no work area known
      // A window that came onto a smaller monitor: its present size shrinks to fit, never grows.
      {{1000, 700}, {420, 600}, {0, 0}, {1366, 741}, {1000, 700}},
      {{1900, 1040}, {840, 1200}, {0, 0}, {1366, 741}, {1366, 741}},
      // Smaller than the minimum (a size the window manager gave): raised to it.
      {{300, 300}, {420, 600}, {0, 0}, {1920, 1080}, {420, 600}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(fitted_inner(row.wanted, row.minimum, row.frame, row.room), row.inner)
        << row.room.width << "x" << row.room.height;
  }
}

TEST(Placement, TheMinimumIsCappedWhereItDoesNotFitTheWorkArea) {
  struct Row {
    PixelSize minimum, frame, room, reachable;
  };
  const Row rows[] = {
      {{420, 600}, {16, 39}, {1920, 1040}, {420, 600}},  // fits: unchanged
      {{840, 1200}, {0, 0}, {1920, 1080}, {840, 1080}},  // 200 % on 1920 x 1080: capped in height only
      {{840, 1200}, {16, 39}, {1920, 1040}, {840, 1001}},  // with the frame counted
      {{840, 1200}, {0, 0}, {800, 500}, {800, 500}},      // both ways
      {{420, 600}, {0, 0}, {0, 0}, {420, 600}},           // no work area known
      {{420, 600}, {16, 39}, {10, 20}, {1, 1}},           // a frame larger than the area: one pixel
      {{0, 0}, {16, 39}, {1920, 1040}, {0, 0}},           // no minimum
  };
  for (const auto& row : rows) {
    EXPECT_EQ(reachable_minimum(row.minimum, row.frame, row.room), row.reachable)
        << row.minimum.width << "x" << row.minimum.height << " in " << row.room.width << "x" << row.room.height;
  }
}

TEST(Placement, CentresInTheWorkAreaAndKeepsTheTitleBarReachable) {
  const PixelRect work{0, 0, 1920, 1040};  // a 1080-line screen less a 40-pixel task bar
  EXPECT_EQ(centred_in(work, 1296, 899), (PixelRect{312, 70, 1296, 899}));
  // A second monitor to the left of the primary one, with its own origin.
  EXPECT_EQ(centred_in(PixelRect{-1280, 100, 1280, 984}, 640, 480), (PixelRect{-960, 352, 640, 480}));
  // Larger than the area: pinned to its top left corner rather than pushed off screen.
  EXPECT_EQ(centred_in(PixelRect{0, 0, 1366, 728}, 1296, 899), (PixelRect{35, 0, 1296, 899}));
  EXPECT_EQ(centred_in(PixelRect{10, 20, 800, 600}, 900, 700), (PixelRect{10, 20, 900, 700}));
}

}  // namespace
}  // namespace ordavin::host
