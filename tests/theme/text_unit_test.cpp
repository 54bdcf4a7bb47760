// The texts clients give, as Orvane keeps and cuts them (UTF-8), and the
// font set pattern made from a core font's name. No display.
#include <gtest/gtest.h>

#include <string>

#include "theme/ORV_Draw.hpp"

namespace {

using namespace std::string_literals;

TEST(ClientText, CleanUtf8) {
  struct Row {
    const char* what;
    std::string in, out;
  } rows[] = {
      {"ASCII stays", "xterm", "xterm"},
      {"valid UTF-8 stays", "façade — 日本語", "façade — 日本語"},
      {"four-byte characters stay", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"the first string only", "one\0two"s, "one"},
      {"controls become blanks", "a\tb\nc\x7f" "d", "a b c d"},
      {"C1 controls too", "a\xc2\x85" "b", "a b"},
      {"a stray continuation byte", "a\x80" "b", "a?b"},
      {"a lead byte without its end", "ab\xe6\x97", "ab??"},
      {"Latin-1 bytes are no UTF-8", "fa\xe7" "ade", "fa?ade"},
      {"an overlong slash", "\xc0\xaf", "??"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "???"},
      {"a surrogate", "\xed\xa0\x80", "???"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
      {"bytes that are never UTF-8", "\xfe\xff", "??"},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_CleanUtf8(r.in), r.out) << r.what;
}

TEST(ClientText, Latin1AndBack) {
  EXPECT_EQ(ORV_Latin1ToUtf8("fa\xe7" "ade \xc9t\xe9"), "façade Été");
  EXPECT_EQ(ORV_Latin1ToUtf8("a\nb\x85" "c\0d"s), "a b c");
  EXPECT_EQ(ORV_Utf8ToLatin1("façade Été"), "fa\xe7" "ade \xc9t\xe9");
  // A resource's value: UTF-8 when it is, else Latin-1.
  EXPECT_EQ(ORV_AsUtf8("* Büro *"), "* Büro *");
  EXPECT_EQ(ORV_AsUtf8("* B\xfcro *"), "* Büro *");
  EXPECT_EQ(ORV_AsUtf8("a\tb"), "a b");
  EXPECT_EQ(ORV_Utf8ToLatin1("a — 日本"), "a ? ??");
  EXPECT_EQ(ORV_Utf8ToLatin1("a\xff" "b"), "a?b");
}

TEST(ClientText, PrefixNeverCutsACharacter) {
  struct Row {
    std::string text;
    size_t chars, bytes;
  } rows[] = {
      {"abc", 2, 2},
      {"abc", 10, 3},
      {"日本語", 2, 6},
      {"aé日\xf0\x9f\x98\x80" "b", 4, 10},
      {"a\x80\x80" "b", 3, 3},  // a stray byte counts as one
      {"日本語", 0, 0},
      {"", 5, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_Utf8Prefix(r.text, r.chars), r.bytes) << r.text << " " << r.chars;
  EXPECT_TRUE(ORV_IsAscii("plain text"));
  EXPECT_FALSE(ORV_IsAscii("é"));
}

TEST(ClientText, FontSetPattern) {
  EXPECT_EQ(ORV_FontSetPattern("-adobe-helvetica-bold-r-normal--12-120-75-75-p-70-iso8859-1"),
            "-adobe-helvetica-bold-r-normal--12-120-75-75-p-70-*-*,"
            "-*-*-medium-r-normal--*-120-*-*-*-*-*-*,*");
  // A pattern without a point size looks for any size in other scripts.
  EXPECT_EQ(ORV_FontSetPattern("-misc-fixed-medium-r-normal--13-*-75-75-c-70-iso10646-1"),
            "-misc-fixed-medium-r-normal--13-*-75-75-c-70-*-*,-*-*-medium-r-normal--*-*-*-*-*-*-*-*,*");
  for (const char* not_xlfd : {"fixed", "9x15bold", "", "-a-b-c", "-a-b-c-d-e-f-g-h-i-j-k-l-m-n-o"})
    EXPECT_EQ(ORV_FontSetPattern(not_xlfd), "") << not_xlfd;
}

}  // namespace
