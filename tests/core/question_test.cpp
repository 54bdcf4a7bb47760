// The yes/no dialog, answered through XTest while the screen's thread waits
// in ORV_Question.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "core/ORV_Desktop.hpp"
#include "core_context.hpp"
#include "support/orvtest.hpp"

namespace {

using orvtest::Ms;

class Question : public coretest::ContextTest {
 protected:
  // Root coordinates of the middle of a button of the dialog.
  std::pair<int, int> Middle(Window w) {
    const auto g = client->RootGeometry(w);
    return {g->x + g->width / 2, g->y + g->height / 2};
  }
};

TEST_F(Question, Layout) {
  const ORV_QuestionState& q = d->question;
  // The test theme: dialog 300x120, yes 60x30, no 50x24, on 1024x768.
  EXPECT_EQ(client->Geometry(q.question_window), (orvtest::Rect{362, 324, 300, 120}));
  EXPECT_EQ(client->Geometry(q.no_window), (orvtest::Rect{10, 86, 50, 24}));
  EXPECT_EQ(client->Geometry(q.yes_window), (orvtest::Rect{230, 80, 60, 30}));
  EXPECT_TRUE(client->IsOverrideRedirect(q.question_window));
  EXPECT_FALSE(client->IsMapped(q.question_window));
}

// Each row acts, then the dialog must still wait (answer 1) or have answered.
TEST_F(Question, Answers) {
  const ORV_QuestionState& q = d->question;
  enum Where { YES, NO, ROOT };
  struct Step {
    enum { CLICK, PRESS, RELEASE_AT } what;
    Where where;
    unsigned button;
  };
  struct Row {
    const char* what;
    bool left_handed;
    std::vector<Step> steps;
    int answer;  // 0 yes, -1 no, 1 still waiting
  } rows[] = {
      {"yes", false, {{Step::CLICK, YES, 1}}, 0},
      {"no", false, {{Step::CLICK, NO, 1}}, -1},
      {"yes released outside", false, {{Step::PRESS, YES, 1}, {Step::RELEASE_AT, ROOT, 1}}, 1},
      {"secondary button", false, {{Step::CLICK, YES, 3}, {Step::CLICK, NO, 2}}, 1},
      {"left-handed primary", true, {{Step::CLICK, YES, 3}}, 0},
      {"left-handed button 1", true, {{Step::CLICK, NO, 1}}, 1},
      {"click elsewhere", false, {{Step::CLICK, ROOT, 1}, {Step::CLICK, ROOT, 3}}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    d->primary_button = r.left_handed ? 3 : 1;
    d->secondary_button = r.left_handed ? 1 : 3;
    auto answer = std::async(std::launch::async,
                             [&] { return ORV_Question(d.get(), "Do you really want to exit ?"); });
    ORV_ASSERT_WAIT(client->IsMapped(q.question_window), 3000);
    client->Sync();
    for (const Step& s : r.steps) {
      const auto [x, y] = s.where == YES ? Middle(q.yes_window)
                          : s.where == NO ? Middle(q.no_window)
                                          : std::pair<int, int>{20, 700};
      client->MovePointer(x, y);
      if (s.what != Step::RELEASE_AT) client->Press(s.button);
      if (s.what != Step::PRESS) client->Release(s.button);
    }
    if (r.answer == 1) {
      EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
      EXPECT_TRUE(client->IsMapped(q.question_window));
      // The dialog still answers afterwards, with the primary button.
      const auto [x, y] = Middle(q.no_window);
      client->ClickAt(x, y, d->primary_button);
      ASSERT_EQ(answer.wait_for(std::chrono::seconds(3)), std::future_status::ready);
      EXPECT_EQ(answer.get(), -1);
    } else {
      ASSERT_EQ(answer.wait_for(std::chrono::seconds(3)), std::future_status::ready);
      EXPECT_EQ(answer.get(), r.answer);
    }
    XSync(d->display, False);
    EXPECT_FALSE(client->IsMapped(q.question_window));
    // Button events that reached the screen meanwhile were taken by the dialog.
    XEvent ev;
    EXPECT_FALSE(XCheckMaskEvent(d->display, ButtonPressMask | ButtonReleaseMask, &ev));
  }
}

}  // namespace
