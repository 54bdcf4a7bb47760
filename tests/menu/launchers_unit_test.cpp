// The files of the launchers and the session, read without a display:
// ".info" files, the dock file, the application icons file, the session
// file and the words it holds, and the check before a switch.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/orvtest.hpp"

#include "menu/ORV_AppIcons.hpp"
#include "menu/ORV_Command.hpp"
#include "menu/ORV_Dock.hpp"
#include "menu/ORV_LaunchIcon.hpp"
#include "wm/ORV_Session.hpp"

namespace {

// ---- launch icon files

std::optional<ORV_LaunchIconInfo> Info(const std::string& text) {
  // The cast is only needed because fmemopen takes a writable buffer; mode "r" never writes to it.
  // A stream that can't be opened and a parse that fails both become nullopt, so the empty-file
  // row passes whether or not the C library opens a buffer of size zero.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (!f) return std::nullopt;
  ORV_LaunchIconInfo info;
  // "icons" is the directory put in front of relative image paths, and 1024 by 768 is the screen
  // negative coordinates count back from: an x of -64 becomes 1024 - 64 = 960.
  const bool ok = ORV_ReadLaunchIconInfo(f, "icons", 1024, 768, &info);
  fclose(f);
  if (!ok) return std::nullopt;
  return info;
}

// The expected y of 768 - 32768 shows the order of the steps: the number read is first held to
// -32768, then the screen height is added, giving -32000. In the long-line row the 600 letters
// fill the first two lines as 511 and 89, which pushes "c" into the place of the position, so the
// file is refused.
TEST(LaunchIconInfo, FiveLines) {
  using I = ORV_LaunchIconInfo;
  struct Row {
    const char* what;
    std::string text;
    // nullopt means the whole file is refused; no partly filled info comes back.
    std::optional<I> info;
  } rows[] = {
      {"a plain file", "Terminal\nup.xpm\ndown.xpm\nxterm -ls\n10 20\n",
       I{"Terminal", "icons/up.xpm", "icons/down.xpm", "xterm -ls", 10, 20}},
      {"negative x counts from the right edge", "T\nu\nd\nc\n-64 0\n", I{"T", "icons/u", "icons/d", "c", 960, 0}},
      {"negative y counts from the bottom edge", "T\nu\nd\nc\n0 -40\n", I{"T", "icons/u", "icons/d", "c", 0, 728}},
      {"absolute image paths stay", "T\n/abs/u.xpm\n/abs/d.xpm\nc\n1 2\n", I{"T", "/abs/u.xpm", "/abs/d.xpm", "c", 1, 2}},
      {"the last line needs no newline", "T\nu\nd\nc\n3 4", I{"T", "icons/u", "icons/d", "c", 3, 4}},
      {"more lines are ignored", "T\nu\nd\nc\n3 4\nmore\n", I{"T", "icons/u", "icons/d", "c", 3, 4}},
      {"coordinates are held to what X can place", "T\nu\nd\nc\n99999999999 -99999999999\n",
       I{"T", "icons/u", "icons/d", "c", 32767, 768 - 32768}},
      {"four lines", "T\nu\nd\nc\n", std::nullopt},
      {"no position", "T\nu\nd\nc\nsomewhere\n", std::nullopt},
      {"half a position", "T\nu\nd\nc\n12\n", std::nullopt},
      {"an empty file", "", std::nullopt},
      // 511 characters are one line: the rest of a longer one is the next.
      {"a long first line", std::string(600, 'n') + "\nu\nd\nc\n1 2\n", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(Info(r.text), r.info) << r.what;
}

// The text is cut at the first newline, not just at a final one, so "a\nb\n" leaves "a".
TEST(LaunchIconInfo, RemoveFeed) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {{"abc\n", "abc"}, {"abc", "abc"}, {"a\nb\n", "a"}, {"\n", ""}, {"", ""}};
  for (const Row& r : rows) {
    // A copy is needed because the cut is made in place and a literal can't be written to. The
    // string object keeps its old size, so the check compares up to the terminator.
    std::string s = r.in;
    ORV_RemoveFeed(s.data());
    EXPECT_STREQ(s.c_str(), r.out) << r.in;
  }
}

// ---- dock and application icon files

TEST(DockFile, FirstMatchingLineAndFarEdges) {
  // Lines are tried from the top, and their order matters: "C clock" stands before "E xclock", so
  // the instance "xclock" gets 10 and 768 - 20 = 748, not 1 and 1. The malformed line and the
  // unknown kind are passed over without ending the search, as "big" on the last line is still
  // found.
  const std::string file =
      "E xbiff -64 168\n"
      "C clock 10 -20\n"
      "E xclock 1 1\n"
      "bad line\n"
      "X odd 5 5\n"
      "E big 99999999 0\n";
  struct Row {
    // The pattern has to lie within the instance name, not the other way round: "clo" is part of
    // "clock" but matches nothing.
    std::string instance;
    bool docked;
    int x, y;
  } rows[] = {
      {"xbiff", true, 960, 168},       // E: exact
      {"xbiff2", false, 0, 0},         // E is not "contains"
      {"myclock", true, 10, 748},      // C: contains; negative y from the bottom
      {"xclock", true, 10, 748},       // the first matching line wins
      {"clo", false, 0, 0},
      {"odd", false, 0, 0},            // unknown kind
      {"big", true, 32767, 0},         // bounded
      {"", false, 0, 0},
  };
  for (const Row& r : rows) {
    int x = 0, y = 0;
    EXPECT_EQ(ORV_DockPosition(file, r.instance, 1024, 768, &x, &y), r.docked) << r.instance;
    // The position is compared only for a match; without one, the caller has to go by the return
    // value.
    if (r.docked) {
      EXPECT_EQ(x, r.x) << r.instance;
      EXPECT_EQ(y, r.y) << r.instance;
    }
  }
  // Left unset on purpose, as both calls below must return false and neither value is read.
  int x, y;
  EXPECT_FALSE(ORV_DockPosition("", "xbiff", 1024, 768, &x, &y));
  EXPECT_FALSE(ORV_DockPosition("E xbiff\n", "xbiff", 1024, 768, &x, &y));  // no position
}

// The image path comes back just as the file has it, with no directory added. A matching line that
// names no image gives nullopt, the same as no match.
TEST(AppIconsFile, FirstMatchingTitle) {
  const std::string file =
      "C Calculator ORV_AppIcons/calculator.xpm\n"
      "C xedit ORV_AppIcons/editor.xpm\n"
      "E xload ORV_AppIcons/load.xpm\n"
      "E two\n";
  struct Row {
    std::string title;
    std::optional<std::string> image;
  } rows[] = {
      {"Calculator", "ORV_AppIcons/calculator.xpm"},
      {"My Calculator 2", "ORV_AppIcons/calculator.xpm"},
      {"xedit: notes.txt", "ORV_AppIcons/editor.xpm"},
      {"xload", "ORV_AppIcons/load.xpm"},
      {"xload on host", std::nullopt},  // E is exact
      {"two", std::nullopt},            // a line without an image
      {"", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_AppIconFile(file, r.title), r.image) << r.title;
}

// ---- session file

TEST(SessionWords, PlainWordsStayAndOthersAreQuoted) {
  // A word stays bare only if it is made wholly of characters the shell takes literally; otherwise
  // it is wrapped in single quotes. A single quote can't stand inside those, so "it's" closes
  // them, adds an escaped quote and opens them again. An empty word becomes two quotes, as it
  // would otherwise vanish from the command.
  struct Row {
    std::string word, saved;
  } rows[] = {
      {"xterm", "xterm"},
      {"-geometry", "-geometry"},
      {"80x24+0-0", "80x24+0-0"},
      {"/usr/bin/x_y.z", "/usr/bin/x_y.z"},
      {"a=b,c:d@e%f", "a=b,c:d@e%f"},
      {"two words", "'two words'"},
      {"", "''"},
      {"it's", "'it'\\''s'"},
      {"$(reboot)", "'$(reboot)'"},
      {"`id`", "'`id`'"},
      {"a;b", "'a;b'"},
      {"a|b&c>d<e", "'a|b&c>d<e'"},
      {"~", "'~'"},
      {"*.c", "'*.c'"},
      {"#x", "'#x'"},
      {"tab\there", "'tab\there'"},
      {"\\n", "'\\n'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_SessionWord(r.word), r.saved) << r.word;
}

// In the command's place the shell would take these for an assignment or a
// reserved word and run something else; later words mean only themselves.
TEST(SessionWords, TheCommandNameIsNeverAnAssignmentNorAReservedWord) {
  struct Row {
    std::vector<std::string> words;
    std::string saved;
  } rows[] = {
      {{"xterm", "-e", "top"}, "xterm -e top"},
      {{"LD_PRELOAD=/tmp/x.so", "xterm"}, "'LD_PRELOAD=/tmp/x.so' xterm"},
      {{"if", "true"}, "'if' true"},
      {{"done"}, "'done'"},
      {{"iffy"}, "iffy"},
      {{"echo", "if", "A=b"}, "echo if A=b"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ORV_SessionCommand(r.words), r.saved);
    // A saved line is the workspace, a space, the command, then a space and a newline.
    EXPECT_EQ(ORV_SessionLine(2, r.words), "2 " + r.saved + " \n");
  }
  // Run, the saved assignment is the program the shell looks for.
  FILE* p = popen(("sh -c " + ORV_SessionWord(ORV_SessionCommand({"ORV_X=1", "echo", "ran"})) +
                   " 2>&1").c_str(),
                  "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  // Had the shell taken the first word as an assignment, echo would have run and printed "ran".
  // The shell's complaint, sent into the pipe by 2>&1, must name the word instead.
  EXPECT_EQ(out.find("ran"), std::string::npos) << out;
  EXPECT_NE(out.find("ORV_X=1"), std::string::npos) << out;
}

// The shell reads a saved command back into exactly the words it came from.
TEST(SessionWords, TheShellRestoresEachWord) {
  // printf reuses its format for each further argument, so every word comes out followed by a bar
  // and the empty one shows up as two bars in a row.
  const std::vector<std::string> words = {
      "printf", "%s|", "two words", "", "it's", "$(echo no)", "`echo no`", "a;b", "\\", "\"q\"", "*", "~", "#"};
  const std::string command = ORV_SessionCommand(words);
  // Two shells read this: the one popen starts and the inner sh. The command is quoted once more
  // as a single word, so that the outer shell hands it on unchanged.
  FILE* p = popen(("sh -c " + ORV_SessionWord(command)).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  std::string expected;
  // Starts at 2 to pass over printf and its format, which are not printed.
  for (size_t i = 2; i < words.size(); i++) expected += words[i] + "|";
  EXPECT_EQ(out, expected) << command;
}

// An empty result means the command can't be saved. A negative workspace is written as 0, so the
// writer never puts a sign in that field, which the reader would refuse.
TEST(SessionFile, Lines) {
  struct Row {
    long workspace;
    std::vector<std::string> words;
    std::string line;
  } rows[] = {
      {2, {"xterm", "-ls"}, "2 xterm -ls \n"},
      {0, {"xclock"}, "0 xclock \n"},
      {1, {"xterm", "-title", "a b"}, "1 xterm -title 'a b' \n"},
      {-5, {"x"}, "0 x \n"},
      {3, {}, ""},                                 // no command
      {3, {"echo", "a\n0 touch /tmp/x"}, ""},      // a newline would start a line of its own
      {3, {std::string(1100, 'a')}, ""},           // longer than a line is read
      {3, {std::string(1017, 'a')}, "3 " + std::string(1017, 'a') + " \n"},  // 1021 characters: fits
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_SessionLine(r.workspace, r.words), r.line) << r.line;
}

// Entries come back last line first, while the skipped line numbers rise from the top of the file.
// The longest line taken is 2 + 1020 characters and a newline, 1023 in all; the overlong row has
// 1028.
TEST(SessionFile, ReadHeadFirst) {
  using E = ORV_SessionEntry;
  using L = std::vector<size_t>;
  struct Row {
    const char* what;
    std::string text;
    std::vector<E> entries;
    L skipped;  // line numbers, from 1
  } rows[] = {
      {"the saved form", "0 xterm -ls \n2 xclock \n", {E{"xclock", 2}, E{"xterm -ls", 0}}, {}},
      {"two identical commands", "1 x \n1 x \n", {E{"x", 1}, E{"x", 1}}, {}},
      {"an empty workspace field", " xterm\n", {E{"xterm", 0}}, {}},
      {"a line without a space", "xterm\n3 ok\n", {E{"ok", 3}}, {1}},
      {"a line of only a workspace", "4 \n4  \n", {}, {1, 2}},
      {"an empty line", "\n1 a\n", {E{"a", 1}}, {1}},
      {"trailing spaces and the newline go", "1 a b   \n", {E{"a b", 1}}, {}},
      {"the last line needs no newline", "1 a", {E{"a", 1}}, {}},
      // Only lines the window manager writes run: anything else in the
      // workspace field marks a file that is not a saved session.
      {"not a number", "x a\n-3 b\n+1 c\n1x d\n", {}, {1, 2, 3, 4}},
      {"random bytes", std::string("\x8f\x01 rm -rf x\n\xff\xfe;\n", 16), {}, {1, 2}},
      {"quoted words stay as the shell will read them", "0 xterm -title 'a b' \n", {E{"xterm -title 'a b'", 0}}, {}},
      // A line longer than a read would be two, the second a command of
      // its own: it is dropped whole.
      {"an overlong line", "0 " + std::string(1010, 'a') + " 0 touch pwned \n1 ok\n", {E{"ok", 1}}, {1}},
      {"the longest line read", "0 " + std::string(1020, 'a') + "\n", {E{std::string(1020, 'a'), 0}}, {}},
  };
  for (const Row& r : rows) {
    L skipped;
    EXPECT_EQ(ORV_ParseSession(r.text, &skipped), r.entries) << r.what;
    EXPECT_EQ(skipped, r.skipped) << r.what;
  }

  // The surplus is dropped without failing. The 5000 lines must stay above ORV_SESSION_MAX_ENTRIES
  // for this to test the limit.
  std::string many;
  for (int i = 0; i < 5000; i++) many += "0 x" + std::to_string(i) + "\n";
  EXPECT_EQ(ORV_ParseSession(many).size(), ORV_SESSION_MAX_ENTRIES);
}

// Ties the writer to the reader: a change to the quoting, the line form or the length limit on one
// side alone fails here. What returns is the quoted command, not the separate words.
TEST(SessionFile, SavedLinesReadBackAsTheirCommand) {
  const std::vector<std::vector<std::string>> commands = {
      {"xterm", "-ls"}, {"a b", "c"}, {"it's", ""}, {std::string(900, 'x'), "y z"}};
  for (const auto& words : commands) {
    const std::string line = ORV_SessionLine(7, words);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(ORV_ParseSession(line), (std::vector<ORV_SessionEntry>{{ORV_SessionCommand(words), 7}}))
        << line;
  }
}

TEST(SessionFile, CommandWordsAndTrimming) {
  using V = std::vector<std::string>;
  // The lengths are given because a string built from a plain literal would end at the first NUL.
  // Each NUL ends a word and the last may be missing; two in a row hold an empty word.
  EXPECT_EQ(ORV_CommandWords(std::string("xterm\0-ls\0", 10)), (V{"xterm", "-ls"}));
  EXPECT_EQ(ORV_CommandWords(std::string("xterm\0-ls", 9)), (V{"xterm", "-ls"}));
  EXPECT_EQ(ORV_CommandWords(std::string("a\0\0b\0", 5)), (V{"a", "", "b"}));
  EXPECT_EQ(ORV_CommandWords(""), V{});

  // Spaces and newlines go from the end in any mix, but a tab stays. Both overloads must agree:
  // one cuts a character buffer in place, the other shortens the string itself.
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {{"abc  ", "abc"}, {"abc \n \n", "abc"}, {"   ", ""}, {"a b", "a b"}, {"", ""}, {"x\t", "x\t"}};
  for (const Row& r : rows) {
    std::string s = r.in;
    ORV_RemoveEndSpaces(s.data());
    EXPECT_STREQ(s.c_str(), r.out) << r.in;
    std::string t = r.in;
    ORV_RemoveEndSpaces(&t);
    EXPECT_EQ(t, r.out) << r.in;
  }
  EXPECT_EQ(ORV_SessionPath("/home/u", ":0.0", true), "/home/u/.Orvanesession-:0.0");
  EXPECT_EQ(ORV_SessionPath("/home/u", "", false), "/home/u/.Orvanesession");
}

// ---- switching

TEST(SwitchProgram, FoundWhereTheShellWouldFindIt) {
  orvtest::Home home;
  ASSERT_TRUE(home.Write("bin/otherwm", "#!/bin/sh\n"));
  ASSERT_EQ(chmod(home.File("bin/otherwm").c_str(), 0755), 0);
  ASSERT_TRUE(home.Write("bin/notexec", "x"));
  // Makes "adir" a directory on the path. Directories usually carry execute permission too, so a
  // check of that permission alone would take it for a program.
  ASSERT_TRUE(home.Write("bin/adir/.keep", ""));
  // The missing directory comes first, so the search has to carry on past it.
  const std::string path = "/nowhere:" + home.File("bin");
  struct Row {
    std::string command;
    bool found;
  } rows[] = {
      {"otherwm", true},
      {"otherwm --flag", true},
      {"exec otherwm -x", true},
      {"LANG=C otherwm", true},
      {"exec FOO=1 otherwm", true},
      {home.File("bin/otherwm"), true},
      {"missingwm", false},
      {"exec missingwm", false},
      {"notexec", false},
      {"adir", false},
      {home.File("bin/missing"), false},
      {"", false},
      {"   ", false},
      {"exec", false},     // the shell would end at once
      {"A=1 B=2", false},
      {"\"quoted\" wm", true},  // the shell's business: not judged
      {"$WM", true},
      {"missingwm || otherwm", true},   // an operator: the shell's business
  };
  // True means no reason to refuse the switch, not proof that a program exists. Leading
  // assignments and exec are passed over to reach the program's name, and a name with a slash is
  // checked directly rather than along the path.
  for (const Row& r : rows) EXPECT_EQ(ORV_SwitchProgramFound(r.command, path.c_str()), r.found) << r.command;
}

}  // namespace
