// The records' reader in process: this tree's records read whole into their types, and copies
// of them with one fault planted, each reported, naming its file (and line), with the program
// left out: no suite's table can lose a program without a fault to say so.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records.h"

namespace {

// Every listed program has a record, and every row of it is one that a suite or the bench reads.
TEST(Records, EveryProgramHasOneWithoutFaults) {
  for (const std::string& fault : records::tree().faults) ADD_FAILURE() << fault;
  EXPECT_EQ(records::tree().records.size(), records::tree().programs.size());
  EXPECT_EQ(records::tree().programs.size(), 6u);
}

const records::Record& of(const std::string& program) {
  for (const records::Record& r : records::tree().records)
    if (r.program == program) return r;
  throw std::runtime_error("no record of " + program);
}

// A few rows of each kind as their types hold them: escapes turned into bytes, a message for a
// 32-bit address space where a row gives one (else the same), items numbered, bench numbers
// apart from their targets.
TEST(Records, RowsReadIntoTheirTypes) {
  const records::Record& dt = of("distinct_totals");
  EXPECT_EQ(dt.task, "subsequences");
  EXPECT_EQ(dt.instance.input, "3\n1 2 1\n");
  EXPECT_EQ(dt.endless.head, "3 1 2 ");
  EXPECT_EQ(dt.endless.byte, '7');
  EXPECT_EQ(dt.split_reads[0].reads,
            (std::vector<std::string>{std::string(64, ' ') + "3 1", std::string(15, ' ') + "12", "34 1\n"}));
  ASSERT_EQ(dt.range_rejected.size(), 1u);
  EXPECT_NE(dt.range_rejected[0].message_32_bit, dt.range_rejected[0].message);
  EXPECT_EQ(of("window_chains").range_rejected[0].message_32_bit, of("window_chains").range_rejected[0].message);
  EXPECT_EQ(of("window_chains").endless.message, "");
  const records::Integers& small = dt.integers[0];
  EXPECT_EQ(small.head, "");
  ASSERT_EQ(small.integers.size(), 41u);
  EXPECT_EQ(small.integers[1].item, "element 1 (counting from 1)");
  EXPECT_EQ(small.integers[40].item, "element 40 (counting from 1)");
  EXPECT_EQ(small.integers[0].highest, 2147483647);
  EXPECT_EQ(small.tried, (std::vector<std::size_t>{0, 1, 17, 40}));
  EXPECT_EQ(dt.bench.yardstick, records::Yardstick::floor);
  EXPECT_EQ(dt.bench.instances[0].numbers, (std::vector<long long>{1000000, -2147483648LL, 2147483647}));
  EXPECT_EQ(dt.bench.instances[0].most_to_yardstick, 1.5);
  EXPECT_EQ(dt.bench.instances[0].most_to_raw, 8);
  EXPECT_FALSE(dt.bench.instances[4].most_to_yardstick.has_value());
  const records::Record& step = of("step_search");
  EXPECT_EQ(step.bench.yardstick, records::Yardstick::empty);
  EXPECT_EQ(step.bench.runs, 10);
  EXPECT_EQ(step.bench.instances[0].most_to_yardstick, 1.15);
  EXPECT_FALSE(step.bench.instances[0].most_to_raw.has_value());
  EXPECT_EQ(of("window_chains").bench.fifo[0].n, 1000000000);
}

std::string text_of(const std::string& program) {
  std::ifstream file(std::string(SOURCE_DIR) + "/records/" + program + ".txt", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The text without its lines that start with `start`.
std::string without(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(start, 0) != 0) kept += line + "\n";
  return kept;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no '" + from + "' to replace");
  return text.replace(at, from.size(), to);
}

struct Plant {
  std::string program;  // whose record is changed, and left out
  std::function<std::string(const std::string&)> change;
  // The faults, in order: the first starts so after "records/<program>.txt", the others hold
  // these words; the programs they name are left out.
  std::vector<std::string> faults;
};

// What each suite's table needs of every program, and the bench of its rows, missing or
// spoilt in one record: one fault each (two where the record's partner in a race is left
// without one), and the other records read whole.
TEST(Records, APlantedFaultIsReportedAndItsProgramLeftOut) {
  const std::string kStair = "bench-instance: stair-plain numbers 0 0 10 6 3 2";
  const std::vector<Plant> plants = {
      {"window_chains", [](auto t) { return without(t, "instance:"); }, {": holds 0 'instance' rows, expected 1"}},
      {"step_direct", [](auto t) { return t + "wide: 1 2 3 4 5 6\\n | -1\\n\n"; }, {": holds 2 'wide' rows"}},
      {"distinct_totals",
       [](auto t) { return without(t, "endless-rejected:"); },
       {": holds 0 'endless-answered' and 'endless-rejected' rows, expected 1"}},
      {"cycle_timed",
       [](auto t) { return replaced(t, "| a |", "| ab |"); },
       {":8: 'endless-rejected' repeats one byte"}},
      {"step_search", [](auto t) { return without(t, "mutant-seed:"); }, {": holds no 'mutant-seed' row"}},
      {"cycle_bounded", [](auto t) { return t + "answer-pattern: .*\n"; }, {": holds 2 'answer-pattern' rows"}},
      {"step_direct",
       [](auto t) { return without(without(t, "integers:"), "integer:"); },
       {": holds no 'integers' row"}},
      {"window_chains",
       [](auto t) { return without(t, "integer:"); },
       {":15: integers window_chains: no 'integer' row of this label"}},
      {"distinct_totals",
       [](auto t) { return replaced(t, "0 1 17 40", "0 1 17 41"); },
       {":15: integers distinct_totals_small: tries integer 41 of 41"}},
      {"step_search",
       [](auto t) { return t + "integer: step_serch | x1 | 0 | 1 | 0\n"; },
       {":34: integer: no 'integers'"}},
      {"step_direct", [](auto t) { return without(t, "range-answer:"); }, {": holds no 'range-answer' or"}},
      {"cycle_timed", [](auto t) { return without(t, "split-read:"); }, {": holds no 'split-read' row"}},
      {"window_chains", [](auto t) { return without(t, "race-with:"); }, {": races with no program"}},
      {"cycle_timed",
       [](auto t) { return replaced(t, "race-with: cycle_bounded", "race-with: step_direct"); },
       {": race-with step_direct: its instance is another", "races with no program"}},
      {"step_search", [](auto t) { return t + "wobble: 1\n"; }, {":34: no suite knows the key 'wobble'"}},
      {"step_search", [](auto t) { return t + "instance 0 0 1 0 1 0\n"; }, {":34: no 'key: ' at the start"}},
      {"step_search", [](auto t) { return replaced(t, "\\x20{64}", "\\xg0"); }, {":24: an escape that names no byte"}},
      {"step_search", [](auto t) { return t + "race-with: a | b\n"; }, {":34: 'race-with' takes 1 fields, found 2"}},
      {"step_direct", [](auto t) { return without(t, "about:"); }, {": holds 0 'about' rows"}},
      // The bench's rows.
      {"cycle_bounded", [](auto t) { return without(t, "bench-yardstick:"); }, {": holds 0 'bench-yardstick' rows"}},
      {"cycle_bounded",
       [](auto t) { return replaced(t, "bench-runs: 3", "bench-runs: 0"); },
       {":24: bench-runs '0', expected 1 to 1000"}},
      {"step_direct",
       [&](auto t) { return replaced(t, kStair + " empty 1.15", kStair + " emtpy 1.15"); },
       {":30: bench-instance stair-plain: targets 'emtpy 1.15', expected - or pairs of empty and a ratio"}},
      {"step_direct",
       [&](auto t) { return replaced(t, kStair + " empty 1.15", kStair); },
       {":30: bench-instance stair-plain: targets '', expected"}},
      {"step_direct",
       [&](auto t) { return replaced(t, kStair + " empty 1.15", kStair + " empty 1.15 raw 2"); },
       {":30: bench-instance stair-plain: targets 'empty 1.15 raw 2'"}},
      {"window_chains",
       [](auto t) { return replaced(t, "floor 1.2 raw 3", "floor 1.2 raw x"); },
       {":26: bench-instance binary-random: targets 'floor 1.2 raw x', expected - or pairs of floor or raw"}},
      {"window_chains",
       [](auto t) { return replaced(t, "bench-again: binary-random", "bench-again: binary-rnadom"); },
       {":27: 'binary-rnadom' is no bench-instance of this record"}},
      {"window_chains", [](auto t) { return t + "bench-fifo: 10 012 8\n"; }, {":29: bench-fifo '10 012 8'"}},
      // A ratio too large for a double is a fault, not an exception out of the reader.
      {"window_chains",
       [](auto t) { return replaced(t, "floor 1.2 raw 3", "floor 1.2 raw " + std::string(400, '9')); },
       {":26: bench-instance binary-random: targets 'floor 1.2 raw 9"}},
      {"distinct_totals", [](auto t) { return t + "bench-sideways: 1\n"; }, {":46: the bench knows no key"}},
      {"step_search",
       [&](auto t) { return replaced(t, kStair, kStair + " 7"); },
       {": bench-instance stair-plain is made as 'numbers 0 0 10 6 3 2 7', in records/step_direct.txt as"}},
  };
  for (const Plant& p : plants) {
    std::map<std::string, std::string> texts;
    for (const records::Program& listed : records::tree().programs) texts[listed.name] = text_of(listed.name);
    texts[p.program] = p.change(texts[p.program]);
    const records::Read read = records::read(records::tree().programs, texts);
    std::string found;
    for (const std::string& fault : read.faults) found += "\n  " + fault;
    ASSERT_EQ(read.faults.size(), p.faults.size()) << p.program << ": " << p.faults[0] << "; found" << found;
    const std::string path = "records/" + p.program + ".txt";
    EXPECT_EQ(read.faults[0].rfind(path + p.faults[0], 0), 0u) << read.faults[0];
    for (std::size_t k = 1; k < p.faults.size(); ++k)
      EXPECT_NE(read.faults[k].find(p.faults[k]), std::string::npos) << read.faults[k];
    std::set<std::string> named;
    for (const std::string& fault : read.faults) named.insert(fault.substr(0, fault.find(".txt")));
    EXPECT_EQ(read.records.size(), 6 - named.size()) << p.faults[0];
    for (const records::Record& r : read.records) EXPECT_NE(r.program, p.program) << p.faults[0];
  }
}

// A program without a record is named; its partner in a race keeps its own.
TEST(Records, AMissingRecordIsReported) {
  std::map<std::string, std::string> texts;
  for (const records::Program& listed : records::tree().programs)
    if (listed.name != "step_search") texts[listed.name] = text_of(listed.name);
  const records::Read read = records::read(records::tree().programs, texts);
  ASSERT_EQ(read.faults.size(), 1u) << (read.faults.empty() ? "none" : read.faults[0]);
  EXPECT_EQ(read.faults[0], "step_search has no record (records/step_search.txt)");
  EXPECT_EQ(read.records.size(), 5u);
}

}  // namespace
