// Parser and writer speed on a journal-like JSON Lines text, side by side with
// RapidJSON's DOM and nlohmann/json in the same run. Every line is parsed into
// a fresh document, as the journal reader does; writing appends every line of
// the pre-parsed documents to one buffer. Figures are bytes of JSON text per
// second (MB/s); compare the rows of one run, not runs of different machines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "json/json_value.h"
#include "support/json_documents.h"

namespace {

constexpr std::size_t kTargetBytes = 20u << 20;

std::string uuid(std::mt19937_64& rng) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
    out.push_back(kHex[rng() % 16]);
  }
  return out;
}

// About 20 MB of lines shaped like graph journal events: node creations with a
// handful of values, value updates, edges, moves, with a few escapes and some
// non-ASCII text.
struct Journal {
  std::string text;
  std::vector<std::string_view> lines;

  Journal() {
    std::mt19937_64 rng(42);
    static const char* kTitles[] = {"Write the quarterly report", "Call the plumber about the \"leak\"",
                                    "Prüfen: Steuererklärung", "Купить молоко", "Review PR #1234 / main",
                                    "Plan trip\tto Kyoto 京都", "Fix bug in parser\\writer"};
    static const char* kStages[] = {"queue", "active", "waiting", "done"};
    std::vector<std::string> nodes;
    double at = 1718000000.0;
    while (text.size() < kTargetBytes) {
      at += static_cast<double>(rng() % 100000) / 1000.0;
      ovra::JSONObject change;
      const unsigned pick = static_cast<unsigned>(rng() % 10);
      if (pick < 4 || nodes.size() < 2) {
        nodes.push_back(uuid(rng));
        ovra::JSONObject values{{"title", kTitles[rng() % 7]},
                                {"stage", kStages[rng() % 4]},
                                {"_rank", static_cast<double>(rng() % 100000) / 7.0},
                                {"_taskType", "task"},
                                {"estimate", static_cast<double>(rng() % 480)},
                                {"tags", ovra::JSONValue::Array{"home", "urgent"}},
                                {"done", false},
                                {"note", nullptr}};
        change = ovra::JSONObject{{"createNode", ovra::JSONObject{{"id", nodes.back()},
                                                                   {"type", "type:task"},
                                                                   {"values", std::move(values)}}}};
      } else if (pick < 8) {
        ovra::JSONObject patch{{"stage", kStages[rng() % 4]}, {"_startedAt", "2024-06-10T08:15:30.125Z"}};
        change = ovra::JSONObject{{"patchNode", ovra::JSONObject{{"id", nodes[rng() % nodes.size()]},
                                                                  {"patch", std::move(patch)}}}};
      } else {
        change = ovra::JSONObject{
            {"createEdge", ovra::JSONObject{{"id", uuid(rng)},
                                            {"type", "rel:board.tasks.task"},
                                            {"from", nodes[rng() % nodes.size()]},
                                            {"to", nodes[rng() % nodes.size()]},
                                            {"values", ovra::JSONObject{{"_order", static_cast<double>(rng() % 50)}}}}}};
      }
      ovra::JSONValue event(ovra::JSONObject{{"at", at}, {"change", std::move(change)}});
      event.write(text);
      text.push_back('\n');
    }
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      lines.emplace_back(text.data() + start, end - start);
      start = end + 1;
    }
  }
};

const Journal& journal() {
  static const Journal j;
  return j;
}

void setBytes(benchmark::State& state, std::size_t bytesPerIteration) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesPerIteration));
}

// ---- parse ----

void BM_Parse_Ovra(benchmark::State& state) {
  const Journal& j = journal();
  for (auto _ : state) {
    for (const std::string_view line : j.lines) {
      ovra::JSONValue value = ovra::JSONValue::parse(line);
      benchmark::DoNotOptimize(value);
    }
  }
  setBytes(state, j.text.size());
}

template <unsigned Flags>
void BM_Parse_RapidJSON(benchmark::State& state) {
  const Journal& j = journal();
  for (auto _ : state) {
    for (const std::string_view line : j.lines) {
      rapidjson::Document doc;
      doc.Parse<Flags>(line.data(), line.size());
      if (doc.HasParseError()) state.SkipWithError("rapidjson parse error");
      benchmark::DoNotOptimize(doc);
    }
  }
  setBytes(state, j.text.size());
}

void BM_Parse_Nlohmann(benchmark::State& state) {
  const Journal& j = journal();
  for (auto _ : state) {
    for (const std::string_view line : j.lines) {
      nlohmann::json doc = nlohmann::json::parse(line);
      benchmark::DoNotOptimize(doc);
    }
  }
  setBytes(state, j.text.size());
}

// ---- wide objects ----
// 100k members in one object against the same 100k members (same keys, same
// values) spread over 10k objects of 10, each parsed as one document: the
// duplicate-key test must keep a wide object's cost per member near a small
// one's (the bar is within 2x).

constexpr std::size_t kWideMembers = 100000;
constexpr std::size_t kSmallMembers = 10;

// Appends member k: distinct keys in no particular order, a number value.
void appendMember(std::string& out, std::size_t k) {
  out += "\"key";
  out += std::to_string(k * 7919 % 1000003);
  out += "\":";
  out += std::to_string(k);
}

const std::string& wideObject() {
  static const std::string text = [] {
    std::string out = "{";
    for (std::size_t k = 0; k < kWideMembers; ++k) {
      if (k) out += ",";
      appendMember(out, k);
    }
    out += "}";
    return out;
  }();
  return text;
}

const std::string& smallObjects() {
  static const std::string text = [] {
    std::string out = "[";
    for (std::size_t k = 0; k < kWideMembers; ++k) {
      out += k % kSmallMembers == 0 ? (k ? "},{" : "{") : ",";
      appendMember(out, k);
    }
    out += "}]";
    return out;
  }();
  return text;
}

// ---- whole documents of the usual benchmark shapes ----
// (support/json_documents.h: a page of statuses, an event catalogue)

const std::string& statuses() { return ovra::bench::statusPage(); }
const std::string& catalog() { return ovra::bench::eventCatalog(); }

// Parses one whole document.
void BM_ParseDocument(benchmark::State& state, const std::string& (*document)()) {
  const std::string& text = document();
  for (auto _ : state) {
    ovra::JSONValue value = ovra::JSONValue::parse(text);
    benchmark::DoNotOptimize(value);
  }
  setBytes(state, text.size());
}

// The same with RapidJSON's DOM (full precision, as our numbers are).
void BM_ParseDocumentRapidJSON(benchmark::State& state, const std::string& (*document)()) {
  const std::string& text = document();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    if (doc.HasParseError()) state.SkipWithError("RapidJSON refused the document");
    benchmark::DoNotOptimize(doc);
  }
  setBytes(state, text.size());
}

// ---- write ----

void BM_Write_Ovra(benchmark::State& state) {
  const Journal& j = journal();
  std::vector<ovra::JSONValue> docs;
  for (const std::string_view line : j.lines) docs.push_back(ovra::JSONValue::parse(line));
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const ovra::JSONValue& doc : docs) {
      doc.write(out);
      out.push_back('\n');
    }
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, out.size());
}

void BM_Write_RapidJSON(benchmark::State& state) {
  const Journal& j = journal();
  std::vector<rapidjson::Document> docs(j.lines.size());
  for (std::size_t i = 0; i < j.lines.size(); ++i)
    docs[i].Parse<rapidjson::kParseFullPrecisionFlag>(j.lines[i].data(), j.lines[i].size());
  rapidjson::StringBuffer buffer;
  std::size_t bytes = 0;
  for (auto _ : state) {
    buffer.Clear();
    for (const rapidjson::Document& doc : docs) {
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      doc.Accept(writer);
      buffer.Put('\n');
    }
    bytes = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  setBytes(state, bytes);
}

void BM_Write_Nlohmann(benchmark::State& state) {
  const Journal& j = journal();
  std::vector<nlohmann::json> docs;
  for (const std::string_view line : j.lines) docs.push_back(nlohmann::json::parse(line));
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const nlohmann::json& doc : docs) {
      out += doc.dump();
      out.push_back('\n');
    }
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, out.size());
}

BENCHMARK(BM_Parse_Ovra)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Parse_RapidJSON, rapidjson::kParseDefaultFlags)->Name("BM_Parse_RapidJSON")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Parse_RapidJSON, rapidjson::kParseFullPrecisionFlag)
    ->Name("BM_Parse_RapidJSON_FullPrecision")
    ->Unit(benchmark::kMillisecond);
// The like-for-like peer: RapidJSON also checking UTF-8 and converting numbers
// exactly, as ours always does (ours also repairs ill-formed UTF-8 rather than
// refusing it, and refuses duplicate keys).
BENCHMARK_TEMPLATE(BM_Parse_RapidJSON, rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag)
    ->Name("BM_Parse_RapidJSON_ValidatingFullPrecision")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseDocument, Statuses, statuses)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseDocumentRapidJSON, Statuses, statuses)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseDocument, Catalog, catalog)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseDocumentRapidJSON, Catalog, catalog)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseDocument, OneObjectOf100kMembers, wideObject)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseDocument, 10kObjectsOf10Members, smallObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Ovra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Nlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
