// Where one caretaker-sim "insert-text" run spends its time, phase by phase,
// for a single-line field of a given size: reading and parsing the scene
// file, the command itself, and writing the scene back; with every
// allocation of 1 MiB or more (each is one copy, or one growth step, of a
// value-sized buffer) listed per phase.
//   usage: insert_text_breakdown BYTES [RUNS]      (one JSON line per size)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "bench_fixtures.h"
#include "cli/run.h"
#include "platform/sim/sim_platform.h"

namespace {

// Allocations of at least this size are recorded.
constexpr std::size_t kLarge = 1 << 20;
bool recording = false;
std::vector<std::size_t> largeAllocations;  // reserved up front: never grows while recording

void* allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (recording && size >= kLarge && largeAllocations.size() < largeAllocations.capacity()) {
    largeAllocations.push_back(size);
  }
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace caretaker;
using Clock = std::chrono::steady_clock;
using platform::sim::json;
using platform::sim::SimPlatform;
using platform::sim::SimState;

struct Phase {
  const char* name;
  std::vector<double> ms;
  std::vector<std::size_t> large;  // of the last run
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

template <typename F>
void timed(Phase& phase, F&& f) {
  largeAllocations.clear();
  recording = true;
  const auto start = Clock::now();
  f();
  const auto stop = Clock::now();
  recording = false;
  phase.ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  phase.large = largeAllocations;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  largeAllocations.reserve(4096);

  const std::size_t bytes = argc > 1 ? std::stoul(argv[1]) : 10'000'000;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
  const std::string scene = bench::singleLineFieldScene(bytes);
  const std::string path = "/tmp/caretaker-breakdown-" + std::to_string(::getpid()) + ".json";
  const std::vector<std::string> arguments{"caretaker-sim", "insert-text", bench::insertPayload()};

  // The phases of SimPlatform::load/save, and the parts they are made of
  // (measured on their own as well, on the same data).
  Phase load{"load", {}, {}}, command{"command", {}, {}}, save{"save", {}, {}};
  Phase read{"load.readFile", {}, {}}, parse{"load.jsonParse", {}, {}}, toJson{"save.toJson", {}, {}},
      dump{"save.dump", {}, {}}, write{"save.writeFile", {}, {}};
  int valueReads = 0;
  std::size_t sceneBytesAfter = 0;
  std::string response;

  for (int r = 0; r < runs; ++r) {
    writeFile(path, scene);
    std::unique_ptr<SimPlatform> platform;
    timed(load, [&] { platform = SimPlatform::load(path); });
    cli::StringSink line;
    timed(command, [&] { cli::run(arguments, [] { return std::string(); }, line, *platform); });
    timed(save, [&] { platform->save(path); });
    valueReads = platform->state().element("subject")->reads["AXValue"];
    response = line.text;

    std::string text;
    timed(read, [&] { text = readFile(path); });
    sceneBytesAfter = text.size();
    json parsed;
    timed(parse, [&] { parsed = json::parse(text); });
    json document;
    timed(toJson, [&] { document = platform->state().toJson(); });
    std::string dumped;
    timed(dump, [&] { dumped = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; });
    timed(write, [&] { writeFile(path + ".copy", dumped); });
    std::remove((path + ".copy").c_str());
  }
  std::remove(path.c_str());

  const bool success = response.find("\"success\":true") != std::string::npos;
  std::printf("{\"valueBytes\":%zu,\"runs\":%d,\"success\":%s,\"axValueReads\":%d,\"sceneBytesAfter\":%zu,\"phases\":[",
              bytes, runs, success ? "true" : "false", valueReads, sceneBytesAfter);
  bool firstPhase = true;
  for (const Phase* p : {&load, &command, &save, &read, &parse, &toJson, &dump, &write}) {
    std::printf("%s{\"name\":\"%s\",\"medianMs\":%.3f,\"largeAllocationsMiB\":[", firstPhase ? "" : ",", p->name,
                median(p->ms));
    for (std::size_t i = 0; i < p->large.size(); ++i) {
      std::printf("%s%.1f", i ? "," : "", static_cast<double>(p->large[i]) / (1 << 20));
    }
    std::printf("]}");
    firstPhase = false;
  }
  std::printf("]}\n");
  return success ? 0 : 1;
}
