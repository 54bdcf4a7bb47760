// Resource reading over plain resource strings, without a display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "theme/ORV_Resources.hpp"

namespace {

// Feeds resource text to the reader and checks the settings that come out, with no X server
// involved. Most tests go through Read, which starts from a fresh ORV_Settings with one field
// spoiled, applies a first source and then an optional second one, and returns the result. The
// tests with two sources show what a later one may change and what it has to leave alone. The last
// two tests cover changing a single key on live settings and the trimming of text values.
ORV_Settings Read(const char* display_string, const char* screen_string = nullptr) {
  ORV_Settings s;
  s.title_font = "garbage";  // must be reset to the default
  EXPECT_EQ(0, ORV_ReadResourceStrings(&s, display_string, screen_string));
  return s;
}

// Null stands for a source that is absent; the reader still succeeds and fills in every default
// checked here.
TEST(Resources, NoResourcesGivesDefaults) {
  const ORV_Settings s = Read(nullptr, nullptr);
  EXPECT_EQ("9x15bold", s.title_font);
  EXPECT_EQ("./ORV_WinIcons", s.icon_path);
  EXPECT_EQ("ORV_title_selected_M.xpm", s.title_background_pixmap_selected_m);
  EXPECT_EQ("ORV_bar_down_D.xpm", s.bar_background_pixmap_down_d);
  EXPECT_EQ(4, s.nb_screens);
  // The lists are as long as the workspace count. These are fatal assertions because the loop
  // below indexes up to that length.
  ASSERT_EQ(4u, s.workspace_name.size());
  ASSERT_EQ(4u, s.background_pixmap.size());
  for (int n = 0; n < 4; n++) {
    EXPECT_EQ("* Workspace - " + std::to_string(n) + " *", s.workspace_name[n]);
    EXPECT_EQ("./ORV_Background.xpm", s.background_pixmap[n]);
  }
  EXPECT_EQ(-10, s.panel_y);
  EXPECT_EQ(1, s.gl_enable);
  EXPECT_EQ(0, s.fixed_panel);
  EXPECT_EQ(1, s.sound_enable);
  EXPECT_EQ(1, s.raise_window_policy);
  EXPECT_EQ(2, s.select_window_policy);
  EXPECT_EQ("blue", s.tool_tip_font_color);
  EXPECT_EQ("white", s.hint_background_color);
}

// An empty source has to behave like an absent one.
TEST(Resources, EmptyStringsChangeNothing) {
  const ORV_Settings s = Read("", "");
  EXPECT_EQ(4, s.nb_screens);
  EXPECT_EQ("9x15bold", s.title_font);
}

// Each flag is written in one direction only, so two sources cannot turn it
// back to its default.
TEST(Resources, FlagsAcrossSources) {
  // The defaults are FixedPanel 0 and GLEnable 1. In the first row the first source moves both,
  // and the opposite values in the second source change nothing. In the last row "False" leaves
  // FixedPanel at 0, so the later "True" can still set it.
  struct Row {
    const char *first, *second;
    int fixed_panel, gl_enable;
  } rows[] = {
      {"ORV.FixedPanel: True\nORV.GLEnable: False\n",
       "ORV.FixedPanel: False\nORV.GLEnable: True\n", 1, 0},
      {"ORV.GLEnable: True\n", "ORV.GLEnable: False\n", 0, 0},
      {"ORV.FixedPanel: False\n", "ORV.FixedPanel: True\n", 1, 1},
  };
  for (const Row& r : rows) {
    const ORV_Settings s = Read(r.first, r.second);
    EXPECT_EQ(r.fixed_panel, s.fixed_panel) << r.first;
    EXPECT_EQ(r.gl_enable, s.gl_enable) << r.first;
  }
}

// Words are matched by their beginning: "Forcibly" shares "Forc" with "Force" and gives 4, while
// "Forward" shares just three letters and gives 0. Numbers are read up to the first character that
// does not fit, so "12px" is 12 and "px" is 0.
TEST(Resources, ValueConversions) {
  struct Row {
    const char* resources;
    int ORV_Settings::*field;  // null: checks left_handed
    int expected;
  } rows[] = {
      {"ORV.SoundEnable: Force\n", &ORV_Settings::sound_enable, 4},
      {"ORV.SoundEnable: Forcibly\n", &ORV_Settings::sound_enable, 4},
      {"ORV.SoundEnable: Forward\n", &ORV_Settings::sound_enable, 0},
      {"ORV.SoundEnable: True\n", &ORV_Settings::sound_enable, 1},
      {"ORV.SoundEnable: no\n", &ORV_Settings::sound_enable, 0},
      {"ORV.RaiseWindowPolicy: WindowEnter\n", &ORV_Settings::raise_window_policy, 2},
      {"ORV.RaiseWindowPolicy: WindowEnter   \n", &ORV_Settings::raise_window_policy, 2},
      {"ORV.RaiseWindowPolicy: Click\n", &ORV_Settings::raise_window_policy, 1},
      {"ORV.SelectWindowPolicy: BannerClick\n", &ORV_Settings::select_window_policy, 1},
      {"ORV.SelectWindowPolicy: Pointer\n", &ORV_Settings::select_window_policy, 2},
      {"ORV.TitleBase: 12px\n", &ORV_Settings::title_base, 12},
      {"ORV.TitleBase: px\n", &ORV_Settings::title_base, 0},
      {"ORV.Panel.y: -25\n", &ORV_Settings::panel_y, -25},
      {"ORV.Panel.x:   +7 \n", &ORV_Settings::panel_x, 7},
  };
  for (const Row& r : rows) {
    const ORV_Settings s = Read(r.resources);
    EXPECT_EQ(r.expected, s.*r.field) << r.resources;
  }
}

// The first four letters decide and case matters, so "Truely" counts as true while "true" and
// "Tru" do not.
TEST(Resources, LeftHandedNeedsCapitalTrue) {
  EXPECT_EQ(0, Read("ORV.LeftHanded: true\n").left_handed);
  EXPECT_EQ(1, Read("ORV.LeftHanded: Truely\n").left_handed);
  EXPECT_EQ(0, Read("ORV.LeftHanded: Tru\n").left_handed);
}

TEST(Resources, TextsLoseTrailingBlanksAndLineFeeds) {
  // "\\n" reaches the resource parser as a backslash and an n, which it turns into a line feed
  // inside the value; the plain "\n" ends the entry. Trailing blanks and line feeds go, but the
  // blank inside "a b" stays.
  const ORV_Settings s = Read(
      "ORV.TitleFont: fixed   \n"
      "ORV.MenuFont: 7x13\\n\n"
      "ORV.BarFont: a b \\n \n");
  EXPECT_EQ("fixed", s.title_font);
  EXPECT_EQ("7x13", s.menu_font);
  EXPECT_EQ("a b", s.bar_font);
}

TEST(Resources, WildcardsAndClassesMatch) {
  // The asterisk is a loose binding, so it matches TitleFont below any application name.
  EXPECT_EQ("wild", Read("*TitleFont: wild\n").title_font);
  const ORV_Settings s = Read("ORV.Font: byclass\n");
  EXPECT_EQ("byclass", s.menu_font);  // class "Font"
  EXPECT_EQ("9x15", s.hint_font);     // class "String", untouched
}

TEST(Resources, SixWorkspacesWithOneName) {
  // Six is more than the default count of four, so both lists have to grow. A given name is
  // wrapped in "* " and " *", and the others get their numbered default.
  const ORV_Settings s = Read("ORV.NbScreens: 6\nORV.WorkspaceName.0: Home\n");
  ASSERT_EQ(6u, s.workspace_name.size());
  ASSERT_EQ(6u, s.background_pixmap.size());
  EXPECT_EQ("* Home *", s.workspace_name[0]);
  for (int n = 1; n < 6; n++)
    EXPECT_EQ("* Workspace - " + std::to_string(n) + " *", s.workspace_name[n]);
}

TEST(Resources, CountGrowsBetweenPassesKeepingEarlierLabels) {
  // The second source raises the count from 2 to 3. Just the new entry gets a default, and "* Mail
  // *" is neither lost nor wrapped a second time.
  const ORV_Settings s = Read("ORV.NbScreens: 2\nORV.WorkspaceName.1: Mail\n",
                              "ORV.NbScreens: 3\n");
  ASSERT_EQ(3, s.nb_screens);
  ASSERT_EQ(3u, s.workspace_name.size());
  EXPECT_EQ("* Workspace - 0 *", s.workspace_name[0]);
  EXPECT_EQ("* Mail *", s.workspace_name[1]);
  EXPECT_EQ("* Workspace - 2 *", s.workspace_name[2]);
  for (const std::string& b : s.background_pixmap) EXPECT_EQ("./ORV_Background.xpm", b);
}

TEST(Resources, IndexBeyondCountIsIgnored) {
  // With a count of 2 the valid indices are 0 and 1, so a name for 3 must not lengthen the list.
  const ORV_Settings s = Read("ORV.NbScreens: 2\nORV.WorkspaceName.3: Far\n");
  ASSERT_EQ(2u, s.workspace_name.size());
}

TEST(Resources, ShrinkingKeepsLeadingEntries) {
  // The count drops from the default 4 to 1 in the second pass, which cuts the list from its end.
  const ORV_Settings s = Read("ORV.BackgroundPixmap.0: a.xpm\nORV.BackgroundPixmap.1: None\n",
                              "ORV.NbScreens: 1\n");
  ASSERT_EQ(1u, s.background_pixmap.size());
  EXPECT_EQ("a.xpm", s.background_pixmap[0]);
  // The reader keeps "None" as plain text, with its trailing blanks removed; giving it a meaning
  // is left to the code that loads backgrounds.
  EXPECT_EQ("None", Read("ORV.BackgroundPixmap.1: None  \n").background_pixmap[1]);
}

// Zero, negative and non-numeric counts leave the value that held before, which is the default 4
// or the 2 of an earlier source. Too large a count is lowered to the maximum instead. Both lists
// have to follow the count in each case.
TEST(Resources, UnusableCountsAreBounded) {
  struct Row {
    const char *first, *second;
    int count;
  } rows[] = {
      {"ORV.NbScreens: 0\n", nullptr, 4},
      {"ORV.NbScreens: -3\n", nullptr, 4},
      {"ORV.NbScreens: many\n", nullptr, 4},
      {"ORV.NbScreens: 2\n", "ORV.NbScreens: 0\n", 2},
      {"ORV.NbScreens: 100000\n", nullptr, ORV_MAX_WORKSPACES},
  };
  for (const Row& r : rows) {
    const ORV_Settings s = Read(r.first, r.second);
    EXPECT_EQ(r.count, s.nb_screens) << r.first;
    EXPECT_EQ(static_cast<size_t>(r.count), s.workspace_name.size()) << r.first;
    EXPECT_EQ(static_cast<size_t>(r.count), s.background_pixmap.size()) << r.first;
  }
}

TEST(Resources, LongWorkspaceNameIsCut) {
  std::string name(400, 'x');
  // The first byte of the character is the last that would fit and the second falls just outside.
  // Cutting by bytes alone would leave half a character, so the whole character is expected to go,
  // leaving one byte less than the limit.
  name[ORV_WORKSPACE_NAME_MAX - 1] = '\xc3';  // a two-byte character across the cut
  name[ORV_WORKSPACE_NAME_MAX] = '\xa9';
  const ORV_Settings s = Read(("ORV.WorkspaceName.2: " + name + "\n").c_str());
  const std::string& label = s.workspace_name[2];
  EXPECT_LE(label.size(), ORV_WORKSPACE_LABEL_MAX);
  EXPECT_EQ("* " + name.substr(0, ORV_WORKSPACE_NAME_MAX - 1) + " *", label);
}

// A setting changed live holds what the next start reads from the line
// saved for it; a value the start would replace by the default is refused.
TEST(Resources, SetOneKeyAsTheNextStartReadsIt) {
  // Besides values out of range, the table has an unknown key and "ORV.Panel", which is just the
  // beginning of real keys and must not match them.
  struct Row {
    const char* key;
    const char* value;
    bool accepted;
  } rows[] = {
      {"ORV.TransitionSteps", "40", true},   {"ORV.TransitionSteps", "301", false},
      {"ORV.TransitionSteps", "-1", false},  {"ORV.PanelWidth", "80", true},
      {"ORV.PanelWidth", "9", false},        {"ORV.Panel.x", "-32768", true},
      {"ORV.Panel.y", "40000", false},       {"ORV.NbScreens", "0", false},
      {"ORV.NbScreens", "257", false},       {"ORV.LeftHanded", "True", true},
      {"ORV.FixedPanel", "False", true},     {"ORV.BarUnmapped", "True", true},
      {"ORV.GLEnable", "False", true},       {"ORV.SoundEnable", "False", true},
      {"ORV.RaiseWindowPolicy", "WindowEnter", true}, {"ORV.SelectWindowPolicy", "BannerClick", true},
      {"ORV.NoSuchKey", "1", false},         {"ORV.Panel", "1", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " " + r.value);
    // Every flag starts from the other state, so that a setter which only
    // ever sets one way is caught.
    ORV_Settings live = Read("ORV.LeftHanded: False\nORV.FixedPanel: True\nORV.BarUnmapped: False\n"
                             "ORV.GLEnable: True\nORV.SoundEnable: True\n");
    const ORV_Settings before = live;
    EXPECT_EQ(ORV_SetResource(&live, r.key, r.value), r.accepted ? 0 : -1);
    // Builds the line as it would be saved, with a tab after the colon that the resource parser
    // skips, and reads it into fresh settings.
    const ORV_Settings next = Read((std::string(r.key) + ":\t" + r.value + "\n").c_str());
    // After a refusal the live settings have to equal the copy taken before the call.
    const ORV_Settings& want = r.accepted ? next : before;
    EXPECT_EQ(live.transition_steps, want.transition_steps);
    EXPECT_EQ(live.panel_width, want.panel_width);
    EXPECT_EQ(live.panel_x, want.panel_x);
    EXPECT_EQ(live.panel_y, want.panel_y);
    EXPECT_EQ(live.nb_screens, want.nb_screens);
    EXPECT_EQ(live.raise_window_policy, want.raise_window_policy);
    EXPECT_EQ(live.select_window_policy, want.select_window_policy);
    if (r.accepted) {
      // Flags the row names take the saved value; Read() starts from the defaults.
      const std::string k = r.key;
      // Does nothing unless the row names this flag. The other flags were set apart from their
      // defaults above, so comparing them with a fresh read would fail for no reason.
      const auto flag = [&](const char* key, int got, int saved) {
        if (k == key) {
          EXPECT_EQ(got, saved);
        }
      };
      flag("ORV.LeftHanded", live.left_handed, next.left_handed);
      flag("ORV.FixedPanel", live.fixed_panel, next.fixed_panel);
      flag("ORV.BarUnmapped", live.bar_unmapped, next.bar_unmapped);
      flag("ORV.GLEnable", live.gl_enable, next.gl_enable);
      flag("ORV.SoundEnable", live.sound_enable, next.sound_enable);
    }
  }
}

// Covers both forms of the function. Trailing blanks, tabs and line feeds are removed, but a blank
// in first place stays: "   " becomes " ", whereas "\n" becomes empty.
TEST(AllocString, TrimsInPlace) {
  struct Row {
    const char *in, *out;
  } rows[] = {
      {"", ""},           {"abc", "abc"},     {"abc  ", "abc"},  {"abc\n", "abc"},
      {"a \n \n", "a"},   {"   ", " "},       {"\n", ""},        {" \n", " "},
      {"\n\n  ", ""},     {"a\tb\t", "a\tb"}, {" x", " x"},
  };
  for (const Row& r : rows) {
    // The first form shortens the text where it lies, so it needs a writable copy. The inputs are
    // at most a few characters, well within 32 bytes.
    char buffer[32];
    strcpy(buffer, r.in);
    EXPECT_EQ(r.out, ORV_AllocString(buffer)) << '"' << r.in << '"';
    EXPECT_STREQ(r.out, buffer) << '"' << r.in << '"';
    // The string_view form has to give the same result from text it cannot modify.
    EXPECT_EQ(r.out, ORV_AllocString(std::string_view(r.in)));
  }
}

}  // namespace
