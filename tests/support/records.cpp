// The records' reader: each line is a row, dispatched by its key to the parser of its kind;
// then what one row cannot say alone (how many of a kind, an integer item's instance, a bench
// row naming an instance, a race's partner) is checked over the record and over all records.
// Every fault is kept with its file and line; a record with one is left out whole.
#include "records.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace records {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A field with its escapes turned into bytes; false on an escape that names none.
bool unescape(const std::string& field, std::string& bytes) {
  bytes.clear();
  for (std::size_t at = 0; at < field.size(); ++at) {
    if (field[at] != '\\') {
      bytes += field[at];
      continue;
    }
    if (++at == field.size()) return false;
    std::string one;
    switch (field[at]) {
      case 'n':
        one = "\n";
        break;
      case 'r':
        one = "\r";
        break;
      case 't':
        one = "\t";
        break;
      case '\\':
        one = "\\";
        break;
      case '.':
        break;
      case 'x': {
        int high = at + 2 < field.size() ? hex_digit(field[at + 1]) : -1;
        int low = high >= 0 ? hex_digit(field[at + 2]) : -1;
        if (low < 0) return false;
        one = std::string(1, static_cast<char>(high * 16 + low));
        at += 2;
        break;
      }
      default:
        return false;
    }
    std::size_t times = 1;
    if (!one.empty() && at + 1 < field.size() && field[at + 1] == '{') {
      std::size_t close = field.find('}', at);
      std::string count = close == std::string::npos ? "" : field.substr(at + 2, close - at - 2);
      if (count.empty() || count.size() > 6 || count.find_first_not_of("0123456789") != std::string::npos) return false;
      times = std::stoul(count);
      at = close;
    }
    for (std::size_t k = 0; k < times; ++k) bytes += one;
  }
  return true;
}

std::vector<std::string> split_fields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t bar; (bar = text.find(" | ", start)) != std::string::npos; start = bar + 3)
    fields.push_back(text.substr(start, bar - start));
  fields.push_back(text.substr(start));
  return fields;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A whole decimal integer, sign allowed, that fits.
bool integer(const std::string& text, long long& value) {
  std::size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
  if (text.size() == digits || text.size() > 20 || text.find_first_not_of("0123456789", digits) != std::string::npos)
    return false;
  try {
    value = std::stoll(text);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// A ratio or size: digits, then a point and digits; one too large for a double is no ratio.
bool ratio(const std::string& text, double& value) {
  std::size_t point = text.find('.');
  std::string whole = text.substr(0, point), part = point == std::string::npos ? "1" : text.substr(point + 1);
  if (whole.empty() || part.empty() || (whole + part).find_first_not_of("0123456789") != std::string::npos)
    return false;
  try {
    value = std::stod(text);
  } catch (const std::out_of_range&) {
    return false;
  }
  return true;
}

// One integers row and its integer rows, joined once the whole record is read.
struct Pending {
  std::string where;
  Integers row;
};

// The rows of one record, read into `record`; each fault into `faults`.
class RecordReader {
 public:
  RecordReader(Record& record, const std::string& path, std::vector<std::string>& faults)
      : r_(record), path_(path), faults_(faults) {}

  void line(int number, const std::string& line) {
    if (line.empty() || line[0] == '#') return;
    where_ = path_ + ":" + std::to_string(number) + ": ";
    std::size_t colon = line.find(": ");
    if (colon == std::string::npos) return fault("no 'key: ' at the start");
    const std::string key = line.substr(0, colon), rest = line.substr(colon + 2);
    ++count_[key];
    if (key.rfind("bench-", 0) == 0) return bench(key, words_of(rest));
    auto known = kSuiteRows.find(key);
    if (known == kSuiteRows.end()) return fault("no suite knows the key '" + key + "'");
    std::vector<std::string> fields = split_fields(rest);
    const auto [least, most] = known->second;
    if (fields.size() < least || fields.size() > most)
      return fault("'" + key + "' takes " + std::to_string(least) +
                   (most > least ? " to " + std::to_string(most) : "") + " fields, found " +
                   std::to_string(fields.size()));
    for (std::string& field : fields) {
      std::string bytes;
      if (!unescape(field, bytes)) return fault("an escape that names no byte");
      field = bytes;
    }
    suite(key, fields);
  }

  // What the record as a whole must hold; true when it has no fault.
  bool finish() {
    where_ = path_ + ": ";
    for (const char* key : {"about", "instance", "wide", "answer-pattern", "bench-yardstick", "bench-runs"})
      if (count_[key] != 1) fault("holds " + std::to_string(count_[key]) + " '" + key + "' rows, expected 1");
    if (count_["endless-answered"] + count_["endless-rejected"] != 1)
      fault("holds " + std::to_string(count_["endless-answered"] + count_["endless-rejected"]) +
            " 'endless-answered' and 'endless-rejected' rows, expected 1");
    for (const char* key : {"mutant-seed", "integers", "split-read"})
      if (count_[key] == 0) fault("holds no '" + std::string(key) + "' row, expected one or more");
    if (count_["range-answer"] + count_["range-rejected"] == 0)
      fault("holds no 'range-answer' or 'range-rejected' row, expected one or more");
    for (Pending& p : pending_) {
      where_ = p.where;
      if (p.row.integers.empty()) fault("integers " + p.row.label + ": no 'integer' row of this label");
      for (std::size_t at : p.row.integers.empty() ? std::vector<std::size_t>{} : p.row.tried)
        if (at >= p.row.integers.size())
          fault("integers " + p.row.label + ": tries integer " + std::to_string(at) + " of " +
                std::to_string(p.row.integers.size()));
      r_.integers.push_back(p.row);
    }
    check_bench();
    return faults_.size() == faults_before_;
  }

 private:
  void fault(const std::string& what) { faults_.push_back(where_ + what); }

  void suite(const std::string& key, const std::vector<std::string>& f) {
    if (key == "about") r_.about = f[0];
    if (key == "instance") r_.instance = {f[0], f[1]};
    if (key == "wide") r_.wide = {f[0], f[1]};
    if (key == "endless-answered" || key == "endless-rejected") {
      if (f[1].size() != 1) return fault("'" + key + "' repeats one byte, found '" + f[1] + "'");
      r_.endless = {f[0], f[1][0], key == "endless-rejected" ? f[2] : ""};
    }
    if (key == "mutant-seed") r_.mutant_seeds.push_back(f[0]);
    if (key == "answer-pattern") r_.answer_pattern = f[0];
    if (key == "integers") integers(f);
    if (key == "integer") integer_items(f);
    if (key == "range-answer") r_.range_answers.push_back({f[0], f[1]});
    if (key == "range-rejected") r_.range_rejected.push_back({f[0], f[1], f.size() > 2 ? f[2] : f[1]});
    if (key == "split-read") r_.split_reads.push_back({f[0], std::vector<std::string>(f.begin() + 1, f.end())});
    if (key == "race-with") r_.race_with.push_back(f[0]);
  }

  void integers(const std::vector<std::string>& f) {
    Pending p{where_, {f[0], f[1], f[2], f[3], {}, {}}};
    for (const std::string& word : words_of(f[4])) {
      long long at = 0;
      if (!integer(word, at) || at < 0) return fault("integers " + f[0] + ": '" + word + "' is no place of an integer");
      p.row.tried.push_back(static_cast<std::size_t>(at));
    }
    pending_.push_back(p);
  }

  void integer_items(const std::vector<std::string>& f) {
    Pending* row = nullptr;
    for (Pending& p : pending_)
      if (p.row.label == f[0]) row = &p;
    if (!row) return fault("integer: no 'integers' row before it labelled '" + f[0] + "'");
    long long lowest = 0, highest = 0;
    if (!integer(f[2], lowest) || !integer(f[3], highest) || lowest > highest)
      return fault("integer " + f[1] + ": the range '" + f[2] + "' to '" + f[3] + "' is not one");
    const std::vector<std::string> tokens = words_of(f[4]);
    if (tokens.empty()) return fault("integer " + f[1] + ": no values");
    int number = 0;
    for (const std::string& token : tokens) {
      std::string item = f[1];
      if (std::size_t hash = item.find('#'); hash != std::string::npos) item.replace(hash, 1, std::to_string(++number));
      row->row.integers.push_back({item, token, lowest, highest});
    }
  }

  void bench(const std::string& key, const std::vector<std::string>& w) {
    auto takes = [&](std::size_t n) {
      if (w.size() == n) return true;
      fault("'" + key + "' takes " + std::to_string(n) + " words, found " + std::to_string(w.size()));
      return false;
    };
    Bench& b = r_.bench;
    double x = 0, y = 0;
    long long n = 0;
    if (key == "bench-yardstick") {
      if (!takes(1)) return;
      if (w[0] != "floor" && w[0] != "empty") return fault("bench-yardstick '" + w[0] + "', expected floor or empty");
      b.yardstick = w[0] == "floor" ? Yardstick::floor : Yardstick::empty;
    } else if (key == "bench-runs") {
      if (!takes(1)) return;
      if (!integer(w[0], n) || n < 1 || n > 1000) return fault("bench-runs '" + w[0] + "', expected 1 to 1000");
      b.runs = static_cast<int>(n);
    } else if (key == "bench-instance") {
      if (w.size() < 2) return fault("bench-instance takes a name, a generator, its numbers and targets");
      BenchInstance i{w[0], w[1], {}, std::nullopt, std::nullopt};
      std::size_t at = 2;
      for (; at < w.size() && integer(w[at], n); ++at) i.numbers.push_back(n);
      targets_.push_back({where_, std::vector<std::string>(w.begin() + at, w.end())});
      b.instances.push_back(i);
    } else if (key == "bench-per-element") {
      if (!takes(4)) return;
      if (!ratio(w[2], x) || !ratio(w[3], y))
        return fault("bench-per-element: '" + w[2] + " " + w[3] + "' are no ratios");
      b.per_element.push_back({w[0], w[1], x, y});
      names_.push_back({where_, {w[0], w[1]}});
    } else if (key == "bench-like") {
      if (!takes(4)) return;
      if (!ratio(w[2], x) || !ratio(w[3], y)) return fault("bench-like: '" + w[2] + " " + w[3] + "' are no ratios");
      b.like.push_back({w[0], w[1], x, y});
      names_.push_back({where_, {w[0], w[1]}});
    } else if (key == "bench-again") {
      if (!takes(1)) return;
      b.again.push_back(w[0]);
      names_.push_back({where_, {w[0]}});
    } else if (key == "bench-fifo") {
      if (!takes(3)) return;
      if (!integer(w[0], n) || n < 1 || w[1].find_first_not_of("01") != std::string::npos || !ratio(w[2], x))
        return fault("bench-fifo '" + w[0] + " " + w[1] + " " + w[2] + "', expected n, binary digits and MiB");
      b.fifo.push_back({n, w[1], x});
    } else {
      fault("the bench knows no key '" + key + "'");
    }
  }

  // A bench-instance's targets are '-' alone or pairs of a yardstick of the record (the
  // raw-read floor beside the strict one) and a ratio: a row of other words would be timed
  // without its target. The other bench rows name this record's instances.
  void check_bench() {
    Bench& b = r_.bench;
    const std::string yard = b.yardstick == Yardstick::floor ? "floor" : "empty";
    const std::string allowed = b.yardstick == Yardstick::floor ? "floor or raw" : "empty";
    for (std::size_t k = 0; k < targets_.size(); ++k) {
      const auto& [where, words] = targets_[k];
      where_ = where;
      std::string said;
      for (const std::string& word : words) said += (said.empty() ? "" : " ") + word;
      bool fine = !words.empty() && words.size() % 2 == 0;
      for (std::size_t at = 0; fine && at < words.size(); at += 2) {
        double most = 0;
        fine = ratio(words[at + 1], most) && (words[at] == yard || (words[at] == "raw" && yard == "floor"));
        (words[at] == "raw" ? b.instances[k].most_to_raw : b.instances[k].most_to_yardstick) = most;
      }
      if (said != "-" && !fine)
        fault("bench-instance " + b.instances[k].name + ": targets '" + said + "', expected - or pairs of " + allowed +
              " and a ratio");
    }
    std::set<std::string> known;
    for (const BenchInstance& i : b.instances) known.insert(i.name);
    for (const auto& [where, names] : names_) {
      where_ = where;
      for (const std::string& name : names)
        if (!known.count(name)) fault("'" + name + "' is no bench-instance of this record");
    }
  }

  // The suites' keys with the least and most number of fields of each.
  static inline const std::map<std::string, std::pair<std::size_t, std::size_t>> kSuiteRows = {
      {"about", {1, 1}},
      {"instance", {2, 2}},
      {"wide", {2, 2}},
      {"endless-answered", {2, 2}},
      {"endless-rejected", {3, 3}},
      {"mutant-seed", {1, 1}},
      {"answer-pattern", {1, 1}},
      {"integers", {5, 5}},
      {"integer", {5, 5}},
      {"range-answer", {2, 2}},
      {"range-rejected", {2, 3}},
      {"split-read", {2, 100}},
      {"race-with", {1, 1}},
  };

  Record& r_;
  std::string path_, where_;
  std::vector<std::string>& faults_;
  std::size_t faults_before_ = faults_.size();
  std::map<std::string, int> count_;
  std::vector<Pending> pending_;
  std::vector<std::pair<std::string, std::vector<std::string>>> targets_, names_;
};

std::string path_of(const std::string& program) { return "records/" + program + ".txt"; }

// What only all records together say: a race's partner is listed and answers the same
// instance, every program races in some pair, and an instance of one name is made alike in
// every record. A record with a fault of its own, named already, still counts in the races, so
// that one fault is not named again through its partners. Adds the programs at fault to `bad`.
void check_across(const std::vector<Program>& programs, const std::vector<Record>& read, std::set<std::string>& bad,
                  std::vector<std::string>& faults) {
  std::set<std::string> raced, failed;
  std::map<std::string, std::pair<std::string, std::string>> made;  // instance: recipe, program
  auto whole = [&](const std::string& program) { return !bad.count(program); };
  for (const Record& r : read) {
    for (const std::string& with : r.race_with) {
      auto other = std::find_if(read.begin(), read.end(), [&](const Record& o) { return o.program == with; });
      const bool listed =
          std::any_of(programs.begin(), programs.end(), [&](const Program& p) { return p.name == with; });
      if (!listed ||
          (whole(r.program) && other != read.end() && whole(with) && other->instance.input != r.instance.input)) {
        faults.push_back(path_of(r.program) + ": race-with " + with +
                         (listed ? ": its instance is another" : ": no such program"));
        failed.insert(r.program);
        continue;
      }
      raced.insert(r.program);
      raced.insert(with);
    }
    if (!whole(r.program)) continue;
    for (const BenchInstance& i : r.bench.instances) {
      std::string recipe = i.generator;
      for (long long n : i.numbers) recipe += " " + std::to_string(n);
      auto [at, fresh] = made.insert({i.name, {recipe, r.program}});
      if (!fresh && at->second.first != recipe) {
        faults.push_back(path_of(r.program) + ": bench-instance " + i.name + " is made as '" + recipe + "', in " +
                         path_of(at->second.second) + " as '" + at->second.first + "'");
        failed.insert(r.program);
      }
    }
  }
  for (const Record& r : read)
    if (!raced.count(r.program) && !failed.count(r.program) && whole(r.program)) {
      faults.push_back(path_of(r.program) + ": races with no program (a race-with row here or naming it elsewhere)");
      failed.insert(r.program);
    }
  bad.insert(failed.begin(), failed.end());
}

}  // namespace

Read read(const std::vector<Program>& programs, const std::map<std::string, std::string>& texts) {
  Read result{programs, {}, {}};
  std::vector<Record> all;
  std::set<std::string> bad;
  for (const Program& p : programs) {
    auto text = texts.find(p.name);
    if (text == texts.end()) {
      result.faults.push_back(p.name + " has no record (" + path_of(p.name) + ")");
      continue;
    }
    Record record;
    record.program = p.name;
    record.task = p.task;
    RecordReader reader(record, path_of(p.name), result.faults);
    std::istringstream lines(text->second);
    int number = 0;
    for (std::string line; std::getline(lines, line);) reader.line(++number, line);
    if (!reader.finish()) bad.insert(p.name);
    all.push_back(record);
  }
  check_across(programs, all, bad, result.faults);
  for (Record& r : all)
    if (!bad.count(r.program)) result.records.push_back(std::move(r));
  return result;
}

Read read_tree(const std::string& top) {
  std::vector<Program> programs;
  std::vector<std::string> faults;
  std::ifstream list(top + "/programs.txt");
  if (!list) faults.push_back("cannot read " + top + "/programs.txt");
  int number = 0;
  for (std::string line; std::getline(list, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> words = words_of(line);
    if (words.size() < 2) {
      faults.push_back("programs.txt:" + std::to_string(number) + ": no program and task word");
      continue;
    }
    programs.push_back({words[0], words[1]});
  }
  std::map<std::string, std::string> texts;
  for (const Program& p : programs) {
    std::ifstream file(top + "/" + path_of(p.name), std::ios::binary);
    if (!file) continue;
    std::ostringstream text;
    text << file.rdbuf();
    texts[p.name] = text.str();
  }
  Read result = read(programs, texts);
  result.faults.insert(result.faults.begin(), faults.begin(), faults.end());
  return result;
}

#ifndef SOURCE_DIR
#error "SOURCE_DIR must name the source tree, which holds programs.txt and records/"
#endif

const Read& tree() {
  static const Read read_once = read_tree(SOURCE_DIR);
  return read_once;
}

}  // namespace records
