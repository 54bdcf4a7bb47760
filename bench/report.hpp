// The figures of a run, per window manager, and how they are shown.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct FigureDef {
  std::string key;    // JSON name
  std::string label;  // table row
  std::string unit;   // "ms", "MB", "ticks", "switches"
  bool zero_ok = false;  // a count that may honestly be 0 (idle ticks); times never are
};

struct Value {
  enum class State { kMissing, kOk, kFailed, kNA };
  State state = State::kMissing;
  double v = 0;
  std::string note;  // why failed or n/a
};

// One window manager's column.
struct Column {
  std::string wm;
  // The floor: what the server spends on Orvane's window layout alone. It is
  // shown beside the peers but is not one (never the fastest peer).
  bool floor = false;
  bool installed = true;
  std::string error;  // the first failure, naming the figure; empty when none
  std::map<std::string, Value> values;

  void Set(const std::string& key, double v) { values[key] = {Value::State::kOk, v, ""}; }
  void SetNA(const std::string& key, const std::string& why) { values[key] = {Value::State::kNA, 0, why}; }
  // Marks every figure not measured yet as failed.
  void FailRest(const std::vector<FigureDef>& defs, const std::string& why);
  const Value* Find(const std::string& key) const;
};

struct Machine {
  std::string cpu, kernel;
  int cores = 0;
};
Machine DescribeMachine();

// Median (mean of the middle two for an even count) and nearest-rank
// percentile; 0 for an empty list.
double Median(std::vector<double> v);
double Percentile(std::vector<double> v, double p);

// The first column's value over the smallest ok value of the peers; nullopt
// when either side is missing or the smallest is 0.
std::optional<double> Ratio(const std::vector<Column>& cols, const std::string& key);
// The first column's value over the floor column's; nullopt likewise.
std::optional<double> FloorRatio(const std::vector<Column>& cols, const std::string& key);

std::string FormatNumber(double v, const std::string& unit);
std::string FormatTable(const std::vector<FigureDef>& defs, const std::vector<Column>& cols,
                        const Machine& m, const std::string& title);
std::string ToJson(const std::vector<FigureDef>& defs, const std::vector<Column>& cols,
                   const Machine& m, const std::string& mode);
std::string JsonString(const std::string& s);

// Figures that were not measured properly, one line each: failed, missing,
// not finite, negative, or 0 where 0 cannot be. n/a is not a problem.
std::vector<std::string> Problems(const std::vector<FigureDef>& defs, const std::vector<Column>& cols);

}  // namespace bench
