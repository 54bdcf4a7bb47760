// The status panel: its drawing at exact positions, plain and timed messages,
// and errors shown on it.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "../core/core_context.hpp"
#include "core/ORV_Error.hpp"
#include "notify/ORV_Status.hpp"
#include "support/orvtest.hpp"

namespace {

using orvtest::Ms;

TEST(StatusLayout, PositionsForAFontOf11And2) {
  const ORV_StatusLayout l = ORV_StatusLayoutFor(11, 2, 200, 60);
  EXPECT_EQ(ORV_StatusHeight(13), 55);
  EXPECT_EQ(l.version_x, 100);
  EXPECT_EQ(l.version_y, 16);
  EXPECT_EQ(l.sep_white_y, 20);
  EXPECT_EQ(l.sep_black_y, 21);
  EXPECT_EQ(l.sep_white_x1, 90);
  EXPECT_EQ(l.sep_white_x2, 310);
  EXPECT_EQ(l.sep_black_x1, 91);
  EXPECT_EQ(l.sep_black_x2, 311);
  EXPECT_EQ(l.message_x, 170);
  EXPECT_EQ(l.message_y, 48);
  // Wider than the panel: starts left of it and is cut on both sides.
  EXPECT_EQ(ORV_StatusLayoutFor(11, 2, 200, 500).message_x, -50);
}

class StatusPanel : public ::testing::Test {
 protected:
  void SetUp() override { Start(true); }
  void Start(bool threads) {
    server = std::make_unique<orvtest::Server>();
    ASSERT_TRUE(server->Ok());
    client = std::make_unique<orvtest::Client>(server->DisplayName());
    orvtest::LoadResources(client->dpy(), std::string(coretest::kQuietResources) +
                                              "ORV.StatusFontColor: #ff0000\n");
    home = std::make_unique<orvtest::Home>();
    setenv("HOME", home->Path().c_str(), 1);
    d = coretest::InitContext(server->DisplayName(), home->File("theme"), threads);
    ASSERT_TRUE(d);
    ORV_UnmapStatusMessage(d.get());
    client->Sync();
  }
  bool Shown() { return client->IsMapped(d->status.status_window); }
  // The message on show, read under the lock the time-out thread writes it with.
  std::optional<std::string> Text() {
    std::lock_guard<std::mutex> lock(d->status.lock);
    return d->status.status_text;
  }

  std::unique_ptr<orvtest::Server> server;
  std::unique_ptr<orvtest::Client> client;
  std::unique_ptr<orvtest::Home> home;
  coretest::Context d;
};

// "fixed" on the test server has ascent 11 and descent 2: the panel is 400 by
// 55, and the text and separator rows are where the layout puts them.
TEST_F(StatusPanel, DrawsAtItsPositions) {
  ASSERT_EQ(d->status.status_font_info->ascent, 11);
  ASSERT_EQ(d->status.status_font_info->descent, 2);
  const Window w = d->status.status_window;
  EXPECT_EQ(client->Geometry(w), (orvtest::Rect{100, 100, 400, 55}));
  ORV_StatusMessage(d.get(), "Reading button pixmaps...   \n");
  EXPECT_EQ(Text(), "Reading button pixmaps...");
  ORV_ASSERT_WAIT(Shown(), 2000);
  client->Sync();
  const auto img = orvtest::Capture(client->dpy(), w);
  ASSERT_TRUE(img);
  const int vw = XTextWidth(d->status.status_font_info, ORV_VERSION_TEXT, sizeof ORV_VERSION_TEXT - 1);
  const int vx = (400 - vw) / 2;
  // Red text only in the rows of the two text lines.
  for (int y = 2; y < 53; y++) {
    int red = 0;
    for (int x = 2; x < 398; x++) red += img->At(x, y) == 0xff0000;
    const bool version_rows = y >= 16 - 11 && y < 16 + 2;
    const bool message_rows = y >= 48 - 11 && y < 48 + 2;
    if (!version_rows && !message_rows) {
      EXPECT_EQ(red, 0) << "row " << y;
    }
  }
  int version_red = 0, message_red = 0;
  for (int x = 0; x < 400; x++)
    for (int y = 5; y < 18; y++) version_red += img->At(x, y) == 0xff0000;
  for (int x = 0; x < 400; x++)
    for (int y = 37; y < 50; y++) message_red += img->At(x, y) == 0xff0000;
  EXPECT_GT(version_red, 50);
  EXPECT_GT(message_red, 50);
  EXPECT_EQ(img->At(300, 30), 0xf0f0f0u);  // the theme's background
  // The engraving: white from x - 10 to x + w + 10 on row 20, black one to the
  // right on row 21.
  for (int x = vx - 10; x <= vx + vw + 10; x++) EXPECT_EQ(img->At(x, 20), 0xffffffu) << x;
  for (int x = vx - 9; x <= vx + vw + 11; x++) EXPECT_EQ(img->At(x, 21), 0x000000u) << x;
  EXPECT_NE(img->At(vx - 10, 21), 0x000000u);
}

TEST_F(StatusPanel, TimedAndPlainMessages) {
  using clock = std::chrono::steady_clock;
  // A timed message disappears between n - 1 and n seconds later.
  auto start = clock::now();
  ORV_StatusMessageTimed(d.get(), "two seconds", 2);
  ORV_ASSERT_WAIT(Shown(), 1000);
  ORV_ASSERT_WAIT(!Shown(), 2500);
  double took = std::chrono::duration<double>(clock::now() - start).count();
  EXPECT_GT(took, 0.9);
  EXPECT_FALSE(Text().has_value());

  // A newer timed message replaces the pending timeout at once.
  ORV_StatusMessageTimed(d.get(), "first", 1);
  start = clock::now();
  ORV_StatusMessageTimed(d.get(), "second", 3);
  ORV_ASSERT_WAIT(!Shown(), 3500);
  took = std::chrono::duration<double>(clock::now() - start).count();
  EXPECT_GT(took, 1.9);

  // A plain message after a timed one ends the timeout: the panel stays.
  ORV_StatusMessageTimed(d.get(), "timed", 1);
  ORV_StatusMessage(d.get(), "plain");
  EXPECT_FALSE(orvtest::WaitFor([&] { return !Shown(); }, Ms(2200)));
  EXPECT_EQ(Text(), "plain");

  // A redraw of a hidden panel maps nothing: it has no text any more.
  ORV_UnmapStatusMessage(d.get());
  ORV_DrawStatus(d.get(), nullptr);
  XSync(d->display, False);
  EXPECT_FALSE(Shown());
}

// An error logged with a context appears on its status line for 2 seconds.
TEST_F(StatusPanel, ErrorsShowForTwoSeconds) {
  ORV_Error(d.get(), "Something failed\n");
  EXPECT_EQ(Text(), "Something failed");
  ORV_ASSERT_WAIT(Shown(), 1000);
  ORV_ASSERT_WAIT(!Shown(), 2500);
  const auto log = home->ErrorLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(log[0].find(" : ") + 3), "Something failed");
}

// Without thread support no timed message is shown at all.
TEST(StatusNoThreads, TimedMessagesDoNothing) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  orvtest::Client client(server.DisplayName());
  orvtest::LoadResources(client.dpy(), coretest::kQuietResources);
  orvtest::Home home;
  setenv("HOME", home.Path().c_str(), 1);
  auto d = coretest::InitContext(server.DisplayName(), home.File("theme"), false);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->status.thread.joinable());
  // Start-up's plain messages left the panel up; a timed one changes nothing.
  ASSERT_TRUE(d->status.status_text.has_value());
  const std::string before = *d->status.status_text;
  ORV_StatusMessageTimed(d.get(), "timed", 1);
  EXPECT_EQ(d->status.status_text, before);
  XSync(d->display, False);
  EXPECT_TRUE(client.IsMapped(d->status.status_window));
}

}  // namespace
