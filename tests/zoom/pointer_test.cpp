// The clock cursor: its pictures, composed without a display, and its
// thread on a context in this program: once a second, stopped at once and
// started again; the plain left pointer without thread support.
#include <gtest/gtest.h>

#include <X11/cursorfont.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>

#include "../core/core_context.hpp"
#include "support/orvtest.hpp"
#include "zoom/ORV_Pointer.hpp"
#include "zoom/cursor_image.hpp"

namespace {

using orvtest::Ms;

bool Bit(const ORV_ClockGlyph& g, bool mask, int x, int y) {
  return ORV_BitmapBit(mask ? g.mask : g.source, g.width, x, y);
}

std::string Rows(const ORV_ClockGlyph& g) {
  std::string s;
  for (int y = 0; y < g.height; y++) {
    for (int x = 0; x < g.width; x++) s += Bit(g, false, x, y) ? '#' : Bit(g, true, x, y) ? '-' : '.';
    s += '\n';
  }
  return s;
}

TEST(ClockGlyphs, DrawnToBeRead) {
  const ORV_ClockGlyph& arrow = ORV_ClockArrow();
  EXPECT_EQ(arrow.width, 16);
  EXPECT_EQ(arrow.height, 16);
  EXPECT_TRUE(Bit(arrow, false, ORV_CLOCK_HOT_X, ORV_CLOCK_HOT_Y)) << "the tip is the hot spot\n" << Rows(arrow);
  std::set<std::string> seen;
  for (int n = 0; n <= 10; n++) {
    const ORV_ClockGlyph& g = n < 10 ? ORV_ClockDigit(n) : ORV_ClockColon();
    SCOPED_TRACE(n < 10 ? "digit " + std::to_string(n) : std::string("colon"));
    ASSERT_EQ(g.width, 9);
    ASSERT_EQ(g.height, 12);
    EXPECT_TRUE(seen.insert(Rows(g)).second) << "drawn twice\n" << Rows(g);
    // The mask is the strokes widened by one pixel all round, so each
    // stroke is inside the picture's edge.
    for (int y = 0; y < 12; y++)
      for (int x = 0; x < 9; x++) {
        bool near = false;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            const int nx = x + dx, ny = y + dy;
            near = near || (nx >= 0 && ny >= 0 && nx < 9 && ny < 12 && Bit(g, false, nx, ny));
          }
        EXPECT_EQ(Bit(g, true, x, y), near) << x << "," << y << "\n" << Rows(g);
        if (x == 0 || y == 0 || x == 8 || y == 11) {
          EXPECT_FALSE(Bit(g, false, x, y)) << Rows(g);
        }
      }
  }
  // Every source pixel of the arrow is inside its mask.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      if (Bit(arrow, false, x, y)) {
        EXPECT_TRUE(Bit(arrow, true, x, y)) << x << "," << y;
      }
}

TEST(ClockPicture, TheTimeBesideTheArrow) {
  struct Row {
    int hour, minute;
    bool colon;
    int digits[4];
  } rows[] = {
      {9, 5, true, {0, 9, 0, 5}},
      {9, 5, false, {0, 9, 0, 5}},
      {23, 59, true, {2, 3, 5, 9}},
      {0, 0, false, {0, 0, 0, 0}},
      {12, 47, true, {1, 2, 4, 7}},
  };
  struct Slot {
    int x, y;
  };
  const Slot digit_at[4] = {{16, 16}, {26, 16}, {44, 16}, {54, 16}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.hour << ":" << r.minute << (r.colon ? " with" : " without")
                                      << " the colon");
    const ORV_ClockPicture p = ORV_ComposeClock(r.hour, r.minute, r.colon);
    // What each pixel should be: the piece that covers it, or nothing.
    for (int y = 0; y < ORV_CLOCK_HEIGHT; y++)
      for (int x = 0; x < ORV_CLOCK_WIDTH; x++) {
        const ORV_ClockGlyph* g = nullptr;
        int gx = 0, gy = 0;
        if (x < 16 && y < 16) g = &ORV_ClockArrow(), gx = x, gy = y;
        for (int k = 0; k < 4; k++)
          if (x >= digit_at[k].x && x < digit_at[k].x + 9 && y >= 16)
            g = &ORV_ClockDigit(r.digits[k]), gx = x - digit_at[k].x, gy = y - 16;
        if (r.colon && x >= 35 && x < 44 && y >= 16) g = &ORV_ClockColon(), gx = x - 35, gy = y - 16;
        for (bool mask : {false, true}) {
          const bool want = g && Bit(*g, mask, gx, gy);
          ASSERT_EQ(ORV_BitmapBit((mask ? p.mask : p.source).data(), ORV_CLOCK_WIDTH, x, y), want)
              << (mask ? "mask" : "source") << " at " << x << "," << y;
        }
      }
  }
}

// A cursor as rows of '#' black, '-' white, '.' clear, '?' other.
std::string Dump(const cursortest::Shot& s) {
  std::string o = std::to_string(s.width) + "x" + std::to_string(s.height) + ", hot spot " +
                  std::to_string(s.xhot) + "," + std::to_string(s.yhot) + "\n";
  for (int y = 0; y < s.height; y++) {
    for (int x = 0; x < s.width; x++) {
      unsigned long p = s.argb[y * s.width + x];
      o += p == 0 ? '.' : p == 0xff000000ul ? '#' : p == 0xfffffffful ? '-' : '?';
    }
    o += "\n";
  }
  return o;
}

// The thread on a context of this program; the pointer rests on the root.
class Clock : public coretest::ContextTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(coretest::ContextTest::SetUp());
    client->MovePointer(600, 500);
  }
  unsigned long Pictures() {
    std::lock_guard<std::mutex> hold(d->pointer.lock);
    return d->pointer.pictures;
  }
  std::optional<cursortest::Shot> Cursor() { return cursortest::Now(client->dpy()); }
};

TEST_F(Clock, ANewPictureEachSecondUntilStopped) {
  ASSERT_EQ(ORV_PointerInit(d.get()), 0);
  ORV_ASSERT_WAIT(Pictures() >= 1, 5000);
  std::optional<cursortest::Shot> first;
  ORV_ASSERT_WAIT((first = Cursor()) && first->width == ORV_CLOCK_WIDTH, 5000);
  bool first_colon = false, next_colon = false;
  EXPECT_TRUE(cursortest::ShowsTheTime(*first, &first_colon)) << Dump(*first);
  // The next picture comes with the next second; the colon blinks.
  std::optional<cursortest::Shot> next;
  ORV_ASSERT_WAIT((next = Cursor()) && next->serial != first->serial, 2500);
  EXPECT_TRUE(cursortest::ShowsTheTime(*next, &next_colon)) << Dump(*next);
  EXPECT_NE(first_colon, next_colon);

  // A stop wakes the thread at once, and the last picture stays.
  const auto start = std::chrono::steady_clock::now();
  ORV_TerminatePointerThread(d.get());
  EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(500));
  EXPECT_FALSE(d->pointer.pointer_thread.joinable());
  const unsigned long pictures = Pictures();
  XSync(d->display, False);
  const auto stopped = Cursor();
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(cursortest::ShowsTheTime(*stopped)) << "the root keeps the clock";
  EXPECT_FALSE(orvtest::WaitFor([&] { return Cursor()->serial != stopped->serial; }, Ms(1500)));
  EXPECT_EQ(Pictures(), pictures);

  // Started again (a switch that failed), it runs as before.
  ASSERT_EQ(ORV_PointerInit(d.get()), 0);
  ORV_EXPECT_WAIT(Pictures() > pictures + 1, 3000);
}

TEST(ClockNoThreads, TheRootHasThePlainLeftPointer) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  orvtest::Client client(server.DisplayName());
  orvtest::LoadResources(client.dpy(), coretest::kQuietResources);
  orvtest::Home home;
  setenv("HOME", home.Path().c_str(), 1);
  coretest::Context d = coretest::InitContext(server.DisplayName(), home.File("theme"), false);
  ASSERT_TRUE(d);
  // The left pointer as this client makes it, on a window of its own.
  const Window w = client.CreateWindow({.x = 0, .y = 600, .width = 100, .height = 100,
                                        .override_redirect = true, .name = "reference"});
  const Cursor left = XCreateFontCursor(client.dpy(), XC_left_ptr);
  XDefineCursor(client.dpy(), w, left);
  client.MovePointer(50, 650);
  const auto reference = cursortest::Now(client.dpy());
  ASSERT_TRUE(reference);

  client.MovePointer(600, 300);
  ASSERT_EQ(ORV_PointerInit(d.get()), 0);
  XSync(d->display, False);
  const auto root = cursortest::Now(client.dpy());
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->SamePicture(*reference));
  EXPECT_FALSE(d->pointer.pointer_thread.joinable());
  // It stays: no clock comes.
  EXPECT_FALSE(orvtest::WaitFor([&] { return cursortest::Now(client.dpy())->serial != root->serial; }, Ms(1500)));
  // Again after a failed switch: the same cursor, not a new one each time.
  const Cursor before = d->pointer.pointer_cursor;
  ORV_PointerInit(d.get());
  EXPECT_EQ(d->pointer.pointer_cursor, before);
}

}  // namespace
