// Integer resources are held to ranges that what they feed can take: an
// extreme value is logged and gives the default.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "support/orvtest.hpp"
#include "theme/ORV_Resources.hpp"

namespace {

// The messages of the error log, without the stamp; the log is emptied.
std::vector<std::string> TakeLog(const orvtest::Home& home) {
  std::vector<std::string> out;
  for (const std::string& line : home.ErrorLog()) out.push_back(line.substr(line.find(" : ") + 3));
  unlink(home.File(".Orvane-errors").c_str());
  return out;
}

TEST(ResourceBounds, HostileIntegersGiveTheDefault) {
  orvtest::Home home;
  setenv("HOME", home.Path().c_str(), 1);
  const std::vector<std::string> extremes = {"-2147483648", "2147483647", "-99999999999999",
                                             "99999999999999"};
  struct Row {
    const char* key;
    int ORV_Settings::*field;
    int low, high;                     // what the readers can take
    std::vector<std::string> hostile;  // besides the extremes
  } rows[] = {
      {"ORV.TitleBase", &ORV_Settings::title_base, 0, 4096, {"-1", "4097", "100000"}},
      {"ORV.SpaceBeforeTitle", &ORV_Settings::space_before_title, 0, 4096, {"-5", "4097"}},
      {"ORV.SpaceAfterTitle", &ORV_Settings::space_after_title, 0, 4096, {"-5", "65536"}},
      {"ORV.TransitionSteps", &ORV_Settings::transition_steps, 0, 300, {"-1", "301", "100000"}},
      {"ORV.Panel.x", &ORV_Settings::panel_x, -32768, 32767, {"-32769", "32768"}},
      {"ORV.Panel.y", &ORV_Settings::panel_y, -32768, 32767, {"-40000", "40000"}},
      {"ORV.MinColorForApplications", &ORV_Settings::min_color_for_applications, 0, 65535,
       {"-1", "65536"}},
      {"ORV.PanelWidth", &ORV_Settings::panel_width, 10, 255, {"9", "0", "-50", "256"}},
  };
  const ORV_Settings defaults;
  for (const Row& r : rows) {
    std::vector<std::string> values = extremes;
    values.insert(values.end(), r.hostile.begin(), r.hostile.end());
    for (const std::string& value : values) {
      SCOPED_TRACE(std::string(r.key) + ": " + value);
      ORV_Settings s;
      ASSERT_EQ(0, ORV_ReadResourceStrings(&s, (std::string(r.key) + ": " + value + "\n").c_str(),
                                           nullptr));
      EXPECT_EQ(s.*r.field, defaults.*r.field);
      const std::vector<std::string> log = TakeLog(home);
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].rfind(std::string(r.key) + " : " + value + " out of range ", 0), 0u) << log[0];
    }
    // The bounds themselves are values like any other, without a message.
    for (int edge : {r.low, r.high}) {
      ORV_Settings s;
      ORV_ReadResourceStrings(&s, (std::string(r.key) + ": " + std::to_string(edge) + "\n").c_str(),
                              nullptr);
      EXPECT_EQ(s.*r.field, edge) << r.key;
    }
    EXPECT_TRUE(TakeLog(home).empty());
  }

  // Every integer key of the table is one of the rows, so a new key cannot
  // come without its range; the workspace count keeps its own rule.
  for (const ORV_IntegerKey& k : ORV_IntegerKeys()) {
    SCOPED_TRACE(k.name);
    if (std::string(k.name) == "ORV.NbScreens") {
      for (const std::string& value : extremes) {
        ORV_Settings s;
        ORV_ReadResourceStrings(&s, ("ORV.NbScreens: " + value + "\n").c_str(), nullptr);
        EXPECT_GE(s.nb_screens, 1);
        EXPECT_LE(s.nb_screens, ORV_MAX_WORKSPACES);
      }
      continue;
    }
    const Row* row = std::find_if(std::begin(rows), std::end(rows),
                                  [&](const Row& r) { return std::string(r.key) == k.name; });
    ASSERT_NE(row, std::end(rows)) << "an integer key without hostile values";
    EXPECT_EQ(row->field, k.field);
    EXPECT_EQ(row->low, k.min);
    EXPECT_EQ(row->high, k.max);
  }
}

TEST(ResourceBounds, DecimalValuesSaturate) {
  struct Row {
    const char* text;
    int value;
  } rows[] = {
      {"99999999999999", INT_MAX}, {"-99999999999999", INT_MIN}, {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},    {"-2147483649", INT_MIN},     {"  +12px", 12},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_ResourceInt(r.text), r.value) << r.text;
}

}  // namespace
