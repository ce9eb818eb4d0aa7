// The programs of programs.txt and their records (records/<program>.txt, records/README.md),
// read once into one struct per row kind, for the black-box suites and the bench alike. A
// record is taken whole or not at all: each bad, missing or surplus row is one fault naming
// its file and line, so that no table built from the records can lose a program unseen.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace records {

struct Program {
  std::string name, task;
};

// An input and what the program answers to it.
struct Answered {
  std::string input, answer;
};

// `head`, then `byte` again and again: rejected with `message`, or answered as the record's
// instance when the message is empty.
struct Endless {
  std::string head;
  char byte = 0;
  std::string message;
};

// One integer token of an instance and the item it stands for, with the item's range.
struct Integer {
  std::string item, token;
  std::int64_t lowest = 0, highest = 0;
};

// An instance as head, its integer tokens joined by single spaces, and tail; `tried` are the
// places (from 0) of the integers that are replaced by bad ones.
struct Integers {
  std::string label, head, tail, answer;
  std::vector<Integer> integers;
  std::vector<std::size_t> tried;
};

struct RangeRejected {
  std::string input, message;
  std::string message_32_bit;  // the message under a 32-bit address space
};

// The answer, then each read of a FIFO in turn.
struct SplitRead {
  std::string answer;
  std::vector<std::string> reads;
};

enum class Yardstick { floor, empty };

// A bench instance: its generator and numbers (bench/instances.cpp), and its targets, the most
// ratio of CPU time to the record's yardstick and, beside the floor, to the raw-read floor.
struct BenchInstance {
  std::string name, generator;
  std::vector<long long> numbers;
  std::optional<double> most_to_yardstick, most_to_raw;
};

struct PerElement {
  std::string large, small;
  double most_ratio = 0, bytes_per_element = 0;
};

struct Like {
  std::string instance, random;
  double most_cpu = 0, most_memory = 0;
};

struct Fifo {
  long long n = 0;
  std::string pattern;
  double most_mib = 0;
};

struct Bench {
  Yardstick yardstick = Yardstick::floor;
  int runs = 1;
  std::vector<BenchInstance> instances;
  std::vector<PerElement> per_element;
  std::vector<Like> like;
  std::vector<std::string> again;
  std::vector<Fifo> fifo;
};

struct Record {
  std::string program, task, about;
  Answered instance, wide;
  Endless endless;
  std::vector<std::string> mutant_seeds;
  std::string answer_pattern;
  std::vector<Integers> integers;
  std::vector<Answered> range_answers;
  std::vector<RangeRejected> range_rejected;
  std::vector<SplitRead> split_reads;
  std::vector<std::string> race_with;
  Bench bench;
};

struct Read {
  std::vector<Program> programs;
  std::vector<Record> records;  // of the programs whose record has no fault, in the list's order
  std::vector<std::string> faults;
};

// The list and records in `texts` (a program's record text by program name; a program
// missing there has no record), each named records/<program>.txt in the faults.
Read read(const std::vector<Program>& programs, const std::map<std::string, std::string>& texts);

// programs.txt and records/ of the tree at `top`.
Read read_tree(const std::string& top);

// This source tree's, read once.
const Read& tree();

}  // namespace records
