// The menu definition without a display: tokens, the reading of the file,
// binding of second references, the pop-up animation steps, and files made
// to hurt (long lines, huge menus, menus that contain themselves).
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "menu/ORV_Menu.hpp"

namespace {

// A tree in one line: a type letter, ":label", "=command", "@icon", and
// for a submenu its entries in braces ("?" when it has no definition).
std::string Describe(const ORV_MenuItem& e) {
  static const char* const kLetters[] = {"M", "I", "B", "E", "W", "R", "S"};
  std::string s = e.type >= 0 && e.type <= 6 ? kLetters[e.type] : "?";
  if (!e.label.empty()) s += ":" + e.label;
  if (!e.command.empty()) s += "=" + e.command;
  if (!e.icon_file.empty()) s += "@" + e.icon_file;
  if (e.type == ORV_ITEM_MENU) {
    if (!e.defined) return s + "?";
    s += "{";
    for (size_t i = 0; i < e.items.size(); i++) s += (i ? " " : "") + Describe(e.items[i]);
    s += "}";
  }
  return s;
}

struct Read {
  ORV_MenuItem root;
  std::vector<std::string> log;
};

Read ReadAndBind(const std::string& text) {
  Read r;
  const ORV_MenuLog log = [&](const std::string& m) { r.log.push_back(m); };
  ORV_ReadMenuText(text, &r.root, log);
  ORV_BindMenus(&r.root, &r.root, log);
  return r;
}

int Nesting(const ORV_MenuItem& menu) {
  int deepest = 0;
  for (const ORV_MenuItem& e : menu.items)
    if (e.type == ORV_ITEM_MENU) deepest = std::max(deepest, 1 + Nesting(e));
  return deepest;
}

TEST(MenuParse, TokensAsTheFileMeansThem) {
  struct Row {
    const char* line;
    int start;
    int result;
    const char* token;  // null: output left alone
  } rows[] = {
      {"Item \"a b\" c", 0, 4, "Item"},
      {"Item \"a b\" c", 4, 10, "a b"},     // a quoted token keeps its blanks
      {"Item \"a b\" c", 10, 12, "c"},
      {"Item \"a b\" c", 12, -1, nullptr},  // the end of the line
      {" \t word\tnext", 0, 7, "word"},     // blanks and tabs skipped
      {"\"\" x", 0, 2, ""},                 // two quotes: an empty token
      {"\"open", 0, -1, nullptr},           // not closed: no token
      {"\"open\nnext\"", 0, -1, nullptr},   // nor across the newline
      {"a\"b c\"", 0, 3, "a\"b"},           // a quote inside a word is a character
      {"\"x\"y", 0, 3, "x"},
      {"\"x\"y", 3, 4, "y"},
      {"word\n", 0, 4, "word"},
      {"   \n", 0, -1, nullptr},
      {"", 0, -1, nullptr},
      {"x", -1, -1, nullptr},               // after a failure nothing more
      {"\"a\\\"b\"", 0, 4, "a\\"},         // no escapes: a backslash is a character
  };
  for (const Row& r : rows) {
    std::string out = "unchanged";
    EXPECT_EQ(ORV_Parse(r.line, '"', r.start, &out), r.result) << r.line << " @" << r.start;
    EXPECT_EQ(out, r.token ? r.token : "unchanged") << r.line << " @" << r.start;
  }
}

TEST(MenuRead, FilesGiveTheirTrees) {
  const std::string root = "Menu \"T\"\n";
  struct Row {
    const char* what;
    std::string text;
    std::string tree;
    std::vector<std::string> log;
  } rows[] = {
      {"empty file", "", "M{}", {}},
      {"no root line", "Item a b\nEnd\n", "M{}", {}},
      {"the default shape",
       "# comment\nMenu \"Orvane\"\nItem \"Terminal\" \"xterm -ls\" terminal.xpm\nMenu \"X utilities\" u.xpm\n"
       "Bar separator.xpm\nRead\nSess s.xpm\nExit exit.xpm\nEnd\nMenu \"X utilities\"\nItem Clock xclock\nEnd\n",
       "M:Orvane{I:Terminal=xterm -ls@terminal.xpm M:X utilities@u.xpm{I:Clock=xclock} B@separator.xpm "
       "R:Reread Menu S:Save Session@s.xpm E:Exit Orvane@exit.xpm}",
       {}},
      {"leading blanks before a keyword", root + " Item a b\n\tExit\nItem c d\nEnd\n", "M:T{I:c=d}", {}},
      {"unquoted words end at a blank", root + "Item Big label cmd\nEnd\n", "M:T{I:Big=label@cmd}", {}},
      {"an open quote ends the tokens", root + "Item \"a\" \"b c\nItem \"x y\nEnd\n", "M:T{I:a I}", {}},
      {"a missing label or command is empty", root + "Item\nSwic \"other\"\nEnd\n", "M:T{I W:other}", {}},
      {"the last line without a newline is not read", root + "Item a b\nItem c d", "M:T{I:a=b}", {}},
      {"a longer word counts as its keyword", root + "Items a b\nBarrier\nExiting\nEnd\n",
       "M:T{I:a=b B E:Exit Orvane}", {}},
      {"a separator may have an image", root + "Bar\nBar line.xpm\nBar \"\"\nEnd\n", "M:T{B B@line.xpm B}", {}},
      {"a switch entry", root + "Swic \"Other WM\" \"exec other\" o.xpm\nEnd\n",
       "M:T{W:Other WM=exec other@o.xpm}", {}},
      {"two submenus named alike: blocks define them depth first",
       root + "Menu A\nMenu B\nEnd\nMenu A\nMenu X\nEnd\nMenu B\nMenu X\nEnd\nMenu X\nItem one 1\nEnd\n"
              "Menu X\nItem two 2\nEnd\n",
       "M:T{M:A{M:X{I:one=1}} M:B{M:X{I:two=2}}}", {}},
      {"a block for a submenu of a submenu comes after its parent's",
       root + "Menu A\nEnd\nMenu Z\nItem z z\nEnd\nMenu A\nMenu Z\nEnd\n", "M:T{M:A{M:Z?}}",
       {"Unknown menu reference : Z", "Unreferenced menu : Z\n"}},
      {"an unknown block is skipped up to the next Menu line",
       root + "Menu A\nEnd\nMenu Nope\nItem n n\nEnd\nItem lost x\nMenu A\nItem a a\nEnd\n", "M:T{M:A{I:a=a}}",
       {"Unknown menu reference : Nope"}},
      {"a second reference gets the entries of the defined one",
       root + "Menu X\nItem i i\nMenu X\nEnd\nMenu X\nItem in x\nEnd\n", "M:T{M:X{I:in=x} I:i=i M:X{I:in=x}}", {}},
      {"an entry without any definition", root + "Menu Y y.xpm\nEnd\n", "M:T{M:Y@y.xpm?}",
       {"Unreferenced menu : Y\n"}},
      {"a missing End makes the next Menu line an entry",
       root + "Item a b\nMenu S\nItem c d\nEnd\nMenu S\nItem e f\nEnd\n", "M:T{I:a=b M:S{I:e=f} I:c=d}", {}},
      {"the third token of a Menu line is ignored", "Menu \"T\" extra\nMenu S\nEnd\nMenu S more\nExit\nEnd\n",
       "M:T{M:S{E:Exit Orvane}}", {}},
      {"a second root line is a definition block", root + "End\nMenu \"T\"\n", "M:T{}",
       {"Unknown menu reference : T"}},
      {"comments anywhere", root + "#Item a b\nItem c d\n# End\nEnd\n", "M:T{I:c=d}", {}},
      // 511 characters are one read, and the rest of the line another.
      {"a long line is read as several", root + "#" + std::string(510, 'x') + "Item cut here\nEnd\n",
       "M:T{I:cut=here}", {}},
      {"exactly 511 characters then the newline", root + "Item a " + std::string(504, 'b') + "\nEnd\n",
       "M:T{I:a=" + std::string(504, 'b') + "}", {}},
  };
  for (const Row& r : rows) {
    const Read got = ReadAndBind(r.text);
    EXPECT_EQ(Describe(got.root), r.tree) << r.what;
    EXPECT_EQ(got.log, r.log) << r.what;
  }
}

TEST(MenuRead, SearchLooksDepthFirstAndNotIntoTheOtherValue) {
  Read r = ReadAndBind("Menu T\nMenu A\nMenu B\nEnd\nMenu A\nMenu B\nEnd\n");
  // T{A{B?} B?}: the first undefined B, depth first, is inside A.
  ORV_MenuItem* first = ORV_SearchMenu(&r.root, "B", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, &r.root.items[0].items[0]);
  // A is defined: searching for an undefined A does not look inside it.
  EXPECT_EQ(ORV_SearchMenu(&r.root, "A", 0), nullptr);
  EXPECT_EQ(ORV_SearchMenu(&r.root, "A", 1), &r.root.items[0]);
  EXPECT_EQ(ORV_SearchMenu(&r.root, "none", 0), nullptr);
}

// ---- hostile files: bounded work, no unbounded recursion

TEST(MenuHostile, BoundedWhateverTheFile) {
  std::string thousands = "Menu T\n";
  for (int i = 0; i < 30000; i++) thousands += "Item \"entry " + std::to_string(i) + "\" cmd\n";
  thousands += "End\n";

  std::string deep = "Menu T\nMenu D1\nEnd\n";
  for (int i = 1; i <= 200; i++)
    deep += "Menu D" + std::to_string(i) + "\nMenu D" + std::to_string(i + 1) + "\nItem x x\nEnd\n";

  // Every level refers twice to the next: copies would double 40 times.
  std::string doubling = "Menu T\nMenu L0\nEnd\n";
  for (int i = 0; i < 40; i++)
    doubling += "Menu L" + std::to_string(i) + "\nMenu L" + std::to_string(i + 1) + "\nMenu L" +
                std::to_string(i + 1) + "\nItem x x\nEnd\n";

  // Each second reference pulls in a menu that holds many entries.
  std::string wide = "Menu T\n";
  for (int i = 0; i < 500; i++) wide += "Menu W\n";
  wide += "End\nMenu W\n";
  for (int i = 0; i < 200; i++) wide += "Item w w\n";
  wide += "End\n";

  struct Row {
    const char* what;
    std::string text;
    std::vector<std::string> expect_log;  // substrings, each in some line
  } rows[] = {
      {"a menu of thousands of entries", thousands, {"Menu too large"}},
      {"a line of a megabyte", "Menu T\n" + std::string(1 << 20, 'x') + "\nItem a b\nEnd\n", {}},
      {"a megabyte of quotes", "Menu T\nItem " + std::string(1 << 20, '"') + "\nEnd\n", {}},
      {"a menu that contains itself", "Menu T\nMenu A\nEnd\nMenu A\nItem a a\nMenu A\nEnd\n", {"Recursive menu : A"}},
      {"two menus that contain each other", "Menu T\nMenu A\nEnd\nMenu A\nMenu B\nEnd\nMenu B\nMenu A\nEnd\n",
       {"Recursive menu : A"}},
      {"a self reference with an empty name", "Menu T\nMenu\nEnd\nMenu\nMenu\nEnd\n", {"Recursive menu : "}},
      {"blocks nested hundreds deep", deep, {"Unknown menu reference : D33"}},
      {"references that double at every level", doubling, {"Menu too large"}},
      {"many references to a large menu", wide, {"Menu too large : W"}},
  };
  for (const Row& r : rows) {
    const auto start = std::chrono::steady_clock::now();
    const Read got = ReadAndBind(r.text);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LE(ORV_CountMenuItems(got.root), ORV_MENU_MAX_ITEMS) << r.what;
    EXPECT_LE(Nesting(got.root), ORV_MENU_MAX_DEPTH + 1) << r.what;
    EXPECT_LT(took, std::chrono::seconds(10)) << r.what;
    for (const std::string& want : r.expect_log) {
      bool seen = false;
      for (const std::string& line : got.log) seen = seen || line.find(want) != std::string::npos;
      EXPECT_TRUE(seen) << r.what << ": no log line with '" << want << "'";
    }
    // A tree that is too large is logged once, not once per entry.
    EXPECT_LE(got.log.size(), 1000u) << r.what;
  }
}

TEST(MenuHostile, TheSelfReferenceStaysUndefinedAndTheRestIsKept) {
  const Read got = ReadAndBind("Menu T\nMenu A\nEnd\nMenu A\nItem a a\nMenu A\nEnd\n");
  EXPECT_EQ(Describe(got.root), "M:T{M:A{I:a=a M:A?}}");
}

TEST(MenuHostile, RandomFilesOfMenuWords) {
  // Files made of the grammar's own pieces reach the states a byte fuzzer
  // takes long to find; the libFuzzer target covers bytes.
  const char* const pieces[] = {"Menu ", "Item ", "End", "Bar ", "Exit", "Read", "Sess", "Swic ",
                                "\"", "A", "B", " ", "\t", "\n", "#", "x.xpm", "\"A\"", "\0"};
  std::mt19937 rng(1234);
  for (int file = 0; file < 3000; file++) {
    std::string text;
    const int n = static_cast<int>(rng() % 200);
    for (int i = 0; i < n; i++) {
      const char* p = pieces[rng() % std::size(pieces)];
      text += *p ? std::string(p) : std::string(1, '\0');
    }
    const Read got = ReadAndBind(text);
    ASSERT_LE(ORV_CountMenuItems(got.root), ORV_MENU_MAX_ITEMS) << text;
    ASSERT_LE(Nesting(got.root), ORV_MENU_MAX_DEPTH + 1) << text;
  }
}

// ---- the pop-up's sizes

TEST(MenuAnimation, ASquareMenuOf300) {
  const std::vector<ORV_MenuSize> unfold = ORV_UnfoldSteps(300, 300);
  ASSERT_EQ(unfold.size(), 28u);
  for (size_t i = 0; i < unfold.size(); i++) {
    const int h = 2 + 11 * static_cast<int>(i);
    EXPECT_EQ(unfold[i], (ORV_MenuSize{h, h})) << i;
  }
  EXPECT_EQ(unfold.back().h, 299);
  const std::vector<ORV_MenuSize> fold = ORV_FoldSteps(300, 300);
  ASSERT_EQ(fold.size(), 28u);
  for (size_t i = 0; i < fold.size(); i++) EXPECT_EQ(fold[i].h, 300 - 11 * static_cast<int>(i)) << i;
  EXPECT_EQ(fold.back().h, 3);
}

TEST(MenuAnimation, StepsOfOtherShapes) {
  struct Row {
    int w, h;
    std::vector<ORV_MenuSize> unfold, fold;
  } rows[] = {
      // Twice as wide: the unfold's step is taken from the height, the fold's from the width.
      {60, 30, {{2, 1}, {6, 3}, {10, 5}, {14, 7}, {18, 9}, {22, 11}, {26, 13}, {30, 15}, {34, 17},
                {38, 19}, {42, 21}, {46, 23}, {50, 25}, {54, 27}, {58, 29}},
       {{60, 30}, {54, 27}, {48, 24}, {42, 21}, {36, 18}, {30, 15}, {24, 12}, {18, 9}, {12, 6}, {6, 3}}},
      {1, 1, {}, {}},
      {0, 10, {}, {}},
      // Narrow and tall: the width never falls below one pixel, and the fold
      // stops once the width would.
      {2, 40, {{1, 21}, {1, 23}, {1, 25}, {1, 27}, {1, 29}, {1, 31}, {1, 33}, {1, 35}, {1, 37}, {1, 39}},
       {{2, 40}, {1, 39}, {1, 38}, {1, 37}, {1, 36}, {1, 35}, {1, 34}, {1, 33}, {1, 32}, {1, 31}, {1, 30},
        {1, 29}, {1, 28}, {1, 27}, {1, 26}, {1, 25}, {1, 24}, {1, 23}, {1, 22}, {1, 21}}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ORV_UnfoldSteps(r.w, r.h), r.unfold) << r.w << "x" << r.h;
    EXPECT_EQ(ORV_FoldSteps(r.w, r.h), r.fold) << r.w << "x" << r.h;
  }
}

TEST(MenuPlacement, ClampedToTheScreen) {
  struct Row {
    int x, y, w, h;
    int ex, ey;
  } rows[] = {
      {100, 100, 200, 300, 100, 100},
      {900, 100, 200, 300, 824, 100},   // the right edge
      {100, 600, 200, 300, 100, 468},   // the bottom edge
      {1023, 767, 200, 300, 824, 468},  // both
      {824, 468, 200, 300, 824, 468},   // exactly fits
      {500, 10, 2000, 3000, 0, 0},      // larger than the screen: its top-left shows
  };
  for (const Row& r : rows) {
    int x = r.x, y = r.y;
    ORV_ClampMenu(&x, &y, r.w, r.h, 1024, 768);
    EXPECT_EQ(x, r.ex) << r.x << "," << r.y;
    EXPECT_EQ(y, r.ey) << r.x << "," << r.y;
  }
}

}  // namespace
