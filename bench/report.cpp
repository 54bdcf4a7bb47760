/*
 * Turns the measured columns into a text table, a JSON document and a list of problems, and holds
 * the statistics and ratios behind them. A column maps figure keys to values with a state, and
 * each output walks the same figure definitions and looks the keys up, so a key with no entry
 * still gets a cell. The ratios depend on column order: the first column is the window manager
 * being compared, and later ones are peers or a floor. FailRest belongs after the last value is
 * recorded, since it fills only what is still missing.
 */
#include "report.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "proc.hpp"

namespace bench {

// Results recorded before the failure stay as they are; only figures still in the missing state
// become failed, with `why` as their note. Indexing the map creates the entry when the key was
// never recorded.
void Column::FailRest(const std::vector<FigureDef>& defs, const std::string& why) {
  for (const FigureDef& d : defs) {
    Value& v = values[d.key];
    if (v.state == Value::State::kMissing) v = {Value::State::kFailed, 0, why};
  }
}

// Uses find rather than indexing, so a lookup never adds an entry; null means nothing was recorded
// under the key. The pointer refers into the column's own map.
const Value* Column::Find(const std::string& key) const {
  const auto it = values.find(key);
  return it == values.end() ? nullptr : &it->second;
}

Machine DescribeMachine() {
  Machine m;
  m.cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  // The limit is raised to 1 MiB from the reader's default of 64 KiB. The first "model name" line
  // decides; without one the CPU stays empty and the table prints "unknown CPU".
  if (const auto info = ReadSmallFile("/proc/cpuinfo", 1 << 20)) {
    std::istringstream in(*info);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("model name", 0) != 0) continue;
      const size_t colon = line.find(':');
      if (colon != std::string::npos) m.cpu = line.substr(line.find_first_not_of(" \t", colon + 1));
      break;
    }
  }
  utsname u{};
  if (uname(&u) == 0) m.kernel = std::string(u.sysname) + " " + u.release;
  return m;
}

// Takes a copy, so sorting leaves the caller's samples in order. An even count averages the middle
// two: 4, 1, 3, 2 gives 2.5. No samples give 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest-rank percentile, so the result is always one of the samples, never an interpolation.
// With 10 samples, p = 95 gives rank ceil(9.5) = 10 and index 9, the largest. With 4 samples, p =
// 50 gives the second smallest, where Median would average two.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double rank = std::ceil(std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(v.size()));
  // Rank 0, which p = 0 produces, has no sample before it; subtracting 1 from it as a size_t would
  // wrap around.
  const size_t i = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
  return v[std::min(i, v.size() - 1)];
}

// Divides the first column's value by the smallest successful peer value, so lower is better and
// above 1 means slower than the best peer: 6 against peers at 4 and 8 gives 1.5. The best peer is
// chosen anew for each figure. Peers that failed are passed over.
std::optional<double> Ratio(const std::vector<Column>& cols, const std::string& key) {
  if (cols.size() < 2) return std::nullopt;
  const Value* own = cols[0].Find(key);
  if (!own || own->state != Value::State::kOk) return std::nullopt;
  std::optional<double> best;
  for (size_t i = 1; i < cols.size(); i++) {
    if (cols[i].floor) continue;
    const Value* v = cols[i].Find(key);
    if (v && v->state == Value::State::kOk && (!best || v->v < *best)) best = v->v;
  }
  // A best value of zero gives no ratio, which also keeps the division defined.
  if (!best || *best <= 0) return std::nullopt;
  return own->v / *best;
}

// Only the first floor column counts: if its value is unusable there is no ratio, and later
// columns are not tried.
std::optional<double> FloorRatio(const std::vector<Column>& cols, const std::string& key) {
  if (cols.empty()) return std::nullopt;
  const Value* own = cols[0].Find(key);
  if (!own || own->state != Value::State::kOk) return std::nullopt;
  for (size_t i = 1; i < cols.size(); i++) {
    if (!cols[i].floor) continue;
    const Value* v = cols[i].Find(key);
    if (!v || v->state != Value::State::kOk || v->v <= 0) return std::nullopt;
    return own->v / v->v;
  }
  return std::nullopt;
}

namespace {
bool HasPeer(const std::vector<Column>& cols) {
  for (size_t i = 1; i < cols.size(); i++)
    if (!cols[i].floor) return true;
  return false;
}
bool HasFloor(const std::vector<Column>& cols) {
  for (size_t i = 1; i < cols.size(); i++)
    if (cols[i].floor) return true;
  return false;
}
}  // namespace

// Counts are printed whole and without their unit. Other values keep fewer decimals as they grow:
// 9.5 ms becomes "9.50 ms", 250 becomes "250.0 ms", and 12345 ms switches to seconds as "12.3 s".
std::string FormatNumber(double v, const std::string& unit) {
  char buf[64];
  if (unit == "ticks" || unit == "switches") {
    snprintf(buf, sizeof buf, "%.0f", v);
  } else if (unit == "ms" && v >= 10000) {
    snprintf(buf, sizeof buf, "%.1f s", v / 1000);
  } else {
    const int digits = v < 10 ? 2 : v < 1000 ? 1 : 0;
    snprintf(buf, sizeof buf, "%.*f %s", digits, v, unit.c_str());
  }
  return buf;
}

namespace {
// A figure that was never recorded reads "failed", just like one that did fail; Problems tells the
// two apart.
std::string Cell(const Column& c, const FigureDef& d) {
  if (!c.installed) return "not installed";
  const Value* v = c.Find(d.key);
  if (!v || v->state == Value::State::kMissing || v->state == Value::State::kFailed) return "failed";
  if (v->state == Value::State::kNA) return "n/a";
  return FormatNumber(v->v, d.unit);
}
}  // namespace

std::string FormatTable(const std::vector<FigureDef>& defs, const std::vector<Column>& cols,
                        const Machine& m, const std::string& title) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> head = {"figure"};
  for (const Column& c : cols) head.push_back(c.wm);
  // Either flag being true implies at least two columns, so cols[0] is safe to read for the
  // headings below. The same flags decide the ratio cells, which keeps every row as long as the
  // heading.
  const bool peers = HasPeer(cols), floor = HasFloor(cols);
  if (peers) head.push_back(cols[0].wm + " / fastest peer");
  if (floor) head.push_back(cols[0].wm + " / floor");
  rows.push_back(head);
  for (const FigureDef& d : defs) {
    std::vector<std::string> r = {d.label};
    for (const Column& c : cols) r.push_back(Cell(c, d));
    auto ratio = [&](std::optional<double> q) {
      char buf[32] = "-";
      if (q) snprintf(buf, sizeof buf, "%.2fx", *q);
      r.push_back(buf);
    };
    if (peers) ratio(Ratio(cols, d.key));
    if (floor) ratio(FloorRatio(cols, d.key));
    rows.push_back(r);
  }
  // Each width is the longest cell in its column, heading included, so the padding subtractions
  // below cannot go under zero.
  std::vector<size_t> width(head.size(), 0);
  for (const auto& r : rows)
    for (size_t i = 0; i < r.size(); i++) width[i] = std::max(width[i], r[i].size());

  std::ostringstream out;
  out << title << "\n";
  out << "machine: " << (m.cpu.empty() ? "unknown CPU" : m.cpu) << ", " << m.cores << " cores, " << m.kernel
      << "\n\n";
  for (size_t ri = 0; ri < rows.size(); ri++) {
    out << "|";
    for (size_t i = 0; i < rows[ri].size(); i++) {
      const std::string& s = rows[ri][i];
      // Figures read left-aligned, numbers right-aligned.
      if (i == 0) out << " " << s << std::string(width[i] - s.size(), ' ') << " |";
      else out << " " << std::string(width[i] - s.size(), ' ') << s << " |";
    }
    out << "\n";
    if (ri == 0) {
      out << "|";
      // The colons mark the alignment in Markdown. Each one takes the place of a dash, so a
      // segment is width + 2 characters, the same as a cell with its two spaces.
      for (size_t i = 0; i < width.size(); i++) out << (i == 0 ? ":" : "") << std::string(width[i] + 1, '-') << (i == 0 ? "|" : ":|");
      out << "\n";
    }
  }
  std::vector<std::string> notes;
  for (const Column& c : cols)
    if (!c.error.empty()) notes.push_back(c.wm + ": " + c.error);
  // One line per figure that some column could not measure, grouped by reason.
  for (const FigureDef& d : defs) {
    // A vector rather than a map, so reasons appear in the order the columns raise them. Two
    // columns sharing a reason give "label: n/a; A, B: reason".
    std::vector<std::pair<std::string, std::string>> why;  // reason, columns
    for (const Column& c : cols) {
      const Value* v = c.Find(d.key);
      if (!c.installed || !v || v->state != Value::State::kNA) continue;
      auto it = std::find_if(why.begin(), why.end(), [&](const auto& p) { return p.first == v->note; });
      if (it == why.end()) why.push_back({v->note, c.wm});
      else it->second += ", " + c.wm;
    }
    if (why.empty()) continue;
    std::string line = d.label + ": n/a";
    for (const auto& [reason, who] : why) line += "; " + who + ": " + reason;
    notes.push_back(line);
  }
  if (!notes.empty()) out << "\n";
  for (const std::string& n : notes) out << n << "\n";
  return out.str();
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // The byte must be unsigned: as a negative char, a UTF-8 byte from 0x80 up would fall below 0x20
  // and be escaped instead of copied through.
  for (const unsigned char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\u%04x", ch);
          out += buf;
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  return out + "\"";
}

namespace {
std::string JsonNumber(double v) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(v)) return "null";
  char buf[64];
  snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}
}  // namespace

// A figure's value is a number when measured and otherwise a string such as "failed" or "n/a", so
// readers must check the type. Absent ratios are null. A column with an error has status "failed"
// even if some of its figures hold numbers.
std::string ToJson(const std::vector<FigureDef>& defs, const std::vector<Column>& cols, const Machine& m,
                   const std::string& mode) {
  std::ostringstream out;
  out << "{\n  \"mode\": " << JsonString(mode) << ",\n";
  out << "  \"machine\": {\"cpu\": " << JsonString(m.cpu) << ", \"cores\": " << m.cores
      << ", \"kernel\": " << JsonString(m.kernel) << "},\n";
  out << "  \"window_managers\": [";
  for (size_t i = 0; i < cols.size(); i++) {
    const Column& c = cols[i];
    out << (i ? ", " : "") << "{\"name\": " << JsonString(c.wm) << ", \"floor\": " << (c.floor ? "true" : "false")
        << ", \"status\": " << JsonString(!c.installed ? "not installed" : c.error.empty() ? "ok" : "failed");
    if (!c.error.empty()) out << ", \"error\": " << JsonString(c.error);
    out << "}";
  }
  out << "],\n  \"figures\": [\n";
  for (size_t fi = 0; fi < defs.size(); fi++) {
    const FigureDef& d = defs[fi];
    out << "    {\"key\": " << JsonString(d.key) << ", \"label\": " << JsonString(d.label)
        << ", \"unit\": " << JsonString(d.unit) << ", \"values\": {";
    for (size_t i = 0; i < cols.size(); i++) {
      const Value* v = cols[i].Find(d.key);
      out << (i ? ", " : "") << JsonString(cols[i].wm) << ": ";
      if (!cols[i].installed) out << "\"not installed\"";
      else if (!v || v->state == Value::State::kMissing || v->state == Value::State::kFailed) out << "\"failed\"";
      else if (v->state == Value::State::kNA) out << "\"n/a\"";
      else out << JsonNumber(v->v);
    }
    out << "}";
    const auto q = Ratio(cols, d.key);
    const auto f = FloorRatio(cols, d.key);
    out << ", \"ratio_to_fastest_peer\": " << (q ? JsonNumber(*q) : "null")
        << ", \"ratio_to_floor\": " << (f ? JsonNumber(*f) : "null") << "}"
        << (fi + 1 < defs.size() ? "," : "") << "\n";
  }
  out << "  ]\n}\n";
  return out.str();
}

// An empty result means every installed column measured its figures plausibly. Columns not
// installed and figures marked n/a are not problems.
std::vector<std::string> Problems(const std::vector<FigureDef>& defs, const std::vector<Column>& cols) {
  std::vector<std::string> out;
  for (const Column& c : cols) {
    if (!c.installed) continue;
    if (!c.error.empty()) {
      out.push_back(c.wm + ": " + c.error);  // what follows it was never reached
      continue;
    }
    for (const FigureDef& d : defs) {
      const Value* v = c.Find(d.key);
      std::string what;
      if (!v || v->state == Value::State::kMissing) what = "not measured";
      else if (v->state == Value::State::kFailed) what = "failed: " + v->note;
      else if (v->state == Value::State::kOk) {
        // The finite test comes first because NaN compares false with both checks after it and
        // would slip through them.
        if (!std::isfinite(v->v)) what = "not finite";
        else if (v->v < 0) what = "negative";
        else if (v->v == 0 && !d.zero_ok) what = "zero";
      }
      if (!what.empty()) out.push_back(c.wm + ", " + d.label + ": " + what);
    }
  }
  return out;
}

}  // namespace bench
