// The client list's relinking: after every change the list reads the same
// from the top down and from the bottom up, and its ends are its ends.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ORV_Display.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Window.hpp"

namespace {

struct Op {
  char what;  // i insert on top, r remove, t to the top, b to the bottom
  char name;
};

struct Row {
  const char* label;
  std::vector<Op> ops;
  std::string top_down;
} const kRows[] = {
    {"inserted on top", {{'i', 'a'}, {'i', 'b'}, {'i', 'c'}}, "cba"},
    {"bottom to the top", {{'i', 'a'}, {'i', 'b'}, {'i', 'c'}, {'t', 'a'}}, "acb"},
    {"middle to the top", {{'i', 'a'}, {'i', 'b'}, {'i', 'c'}, {'t', 'b'}}, "bca"},
    {"top to the top", {{'i', 'a'}, {'i', 'b'}, {'t', 'b'}}, "ba"},
    {"top to the bottom", {{'i', 'a'}, {'i', 'b'}, {'i', 'c'}, {'b', 'c'}}, "bac"},
    {"middle to the bottom", {{'i', 'a'}, {'i', 'b'}, {'i', 'c'}, {'b', 'b'}}, "cab"},
    {"bottom to the bottom", {{'i', 'a'}, {'i', 'b'}, {'b', 'a'}}, "ba"},
    {"middle removed", {{'i', 'a'}, {'i', 'b'}, {'i', 'c'}, {'r', 'b'}}, "ca"},
    {"top removed", {{'i', 'a'}, {'i', 'b'}, {'r', 'b'}}, "a"},
    {"bottom removed", {{'i', 'a'}, {'i', 'b'}, {'r', 'a'}}, "b"},
    {"the only one removed", {{'i', 'a'}, {'r', 'a'}}, ""},
    {"the only one moved", {{'i', 'a'}, {'t', 'a'}, {'b', 'a'}}, "a"},
    {"emptied and filled again", {{'i', 'a'}, {'r', 'a'}, {'i', 'b'}, {'i', 'a'}}, "ab"},
    {"moved after a removal",
     {{'i', 'a'}, {'i', 'b'}, {'i', 'c'}, {'r', 'c'}, {'b', 'b'}, {'t', 'b'}},
     "ba"},
};

TEST(ClientList, EveryRelinkKeepsBothDirectionsInStep) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.label);
    ORV_Display d;  // no threads: nothing to stop, no server needed
    d.threads_enabled = 0;
    std::map<char, std::unique_ptr<ORV_Window>> records;
    for (const Op& op : row.ops) {
      auto& r = records[op.name];
      switch (op.what) {
        case 'i':
          r = std::make_unique<ORV_Window>();
          r->window = static_cast<Window>(op.name);
          ORV_ListInsertTop(&d, r.get());
          break;
        case 'r': ORV_ListRemove(&d, r.get()); break;
        case 't': ORV_ListMoveTop(&d, r.get()); break;
        case 'b': ORV_ListMoveBottom(&d, r.get()); break;
      }
    }
    std::string down, up;
    for (ORV_Window* w = d.top_window; w && down.size() <= records.size(); w = w->below)
      down += static_cast<char>(w->window);
    for (ORV_Window* w = d.bottom_window; w && up.size() <= records.size(); w = w->above)
      up.insert(up.begin(), static_cast<char>(w->window));
    EXPECT_EQ(down, row.top_down);
    EXPECT_EQ(up, row.top_down);
    if (d.top_window) {
      EXPECT_EQ(d.top_window->above, nullptr);
    }
    if (d.bottom_window) {
      EXPECT_EQ(d.bottom_window->below, nullptr);
    }
    EXPECT_EQ(d.top_window == nullptr, d.bottom_window == nullptr);
    d.top_window = d.bottom_window = nullptr;  // the records are the map's
  }
}

}  // namespace
