// Parser and writer speed on a journal-like JSON Lines text, side by side with
// RapidJSON's DOM and nlohmann/json in the same run. Every line is parsed into
// a fresh document, as the journal reader does; writing appends every line of
// the pre-parsed documents to one buffer. Figures are bytes of JSON text per
// second (MB/s); compare the rows of one run, not runs of different machines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "graph/json_value.h"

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
//
// The two documents parsers are usually compared on: a page of social-network
// statuses (objects of about 25 members, each with a user object of about 40,
// much text in UTF-8) and an event catalogue (maps of 17 to 184 numeric keys,
// arrays of small objects, mostly integers). When OVRA_JSON_FILES names a
// folder holding "twitter.json" and "citm_catalog.json", those files are read
// instead of the generated stand-ins.

std::string jsonFile(const char* name) {
  const char* folder = std::getenv("OVRA_JSON_FILES");
  if (folder == nullptr) return {};
  std::ifstream in(std::string(folder) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string jsonText(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

// "," before every element but the first.
std::string comma(int index) { return index > 0 ? "," : ""; }

// An array of one element.
std::string listOf(std::string_view element) {
  std::string out = "[";
  out += element;
  out += ']';
  return out;
}

// Members written in order; `value` texts are JSON already.
std::string object(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ",";
    out += jsonText(key) + ":" + value;
  }
  return out + "}";
}

std::string user(std::mt19937_64& rng, std::uint64_t id) {
  static const char* kNames[] = {"\u307e\u308a\u3093", "Aki \u2606 \u30a2\u30ad", "\u3086\u3046\u304d",
                                 "Sora", "\u304b\u306a\u305f\\ud83c\\udf38"};
  const std::string n = std::to_string(id);
  std::vector<std::pair<std::string, std::string>> m = {
      {"id", n}, {"id_str", jsonText(n)}, {"name", jsonText(kNames[rng() % 5])},
      {"screen_name", jsonText("user_" + n.substr(0, 6))}, {"location", jsonText("\u6771\u4eac")},
      {"description", jsonText("\u597d\u304d\u306a\u3082\u306e\u306f\u97f3\u697d\u3068\u5199\u771f\u3067\u3059\u3002"
                             " Follow me! http://example.com/" + n)},
      {"url", "null"},
      {"entities", object({{"description", object({{"urls", "[]"}})}})},
      {"protected", "false"}, {"followers_count", std::to_string(rng() % 5000)},
      {"friends_count", std::to_string(rng() % 3000)}, {"listed_count", std::to_string(rng() % 50)},
      {"created_at", jsonText("Sun Jul 29 13:57:25 +0000 2012")}, {"favourites_count", std::to_string(rng() % 900)},
      {"utc_offset", "null"}, {"time_zone", "null"}, {"geo_enabled", "false"}, {"verified", "false"},
      {"statuses_count", std::to_string(rng() % 20000)}, {"lang", jsonText("ja")},
      {"contributors_enabled", "false"}, {"is_translator", "false"}, {"is_translation_enabled", "false"},
      {"profile_background_color", jsonText("C0DEED")},
      {"profile_background_image_url", jsonText("http:\\/\\/abs.example.com\\/images\\/themes\\/theme1\\/bg.png")},
      {"profile_background_tile", "false"},
      {"profile_image_url", jsonText("http:\\/\\/pbs.example.com\\/profile_images\\/" + n + "\\/a_normal.jpeg")},
      {"profile_link_color", jsonText("0084B4")}, {"profile_sidebar_border_color", jsonText("C0DEED")},
      {"profile_sidebar_fill_color", jsonText("DDEEF6")}, {"profile_text_color", jsonText("333333")},
      {"profile_use_background_image", "true"}, {"default_profile", "true"}, {"default_profile_image", "false"},
      {"following", "false"}, {"follow_request_sent", "false"}, {"notifications", "false"}};
  return object(m);
}

std::string status(std::mt19937_64& rng) {
  const std::uint64_t id = 505874924095815681ULL + rng() % 1000000;
  const std::string n = std::to_string(id);
  std::vector<std::pair<std::string, std::string>> m = {
      {"metadata", object({{"result_type", jsonText("recent")}, {"iso_language_code", jsonText("ja")}})},
      {"created_at", jsonText("Sun Aug 31 00:29:15 +0000 2014")}, {"id", n}, {"id_str", jsonText(n)},
      {"text", jsonText("@aym0566x \\n\\n\u540d\u524d:\u524d\u7530\u3042\u3086\u307f\\n\u7b2c\u4e00\u5370\u8c61:"
                      "\u306a\u3093\u304b\u6016\u3063\uff01\\n\u4eca\u306e\u5370\u8c61:\u3068\u308a\u3042"
                      "\u3048\u305a\u30ad\u30e2\u3044\u3002\u565b\u307f\u5408\u308f\u306a\u3044")},
      {"source", jsonText("<a href=\\\"http:\\/\\/twitter.com\\/download\\/iphone\\\" rel=\\\"nofollow\\\">Twitter for iPhone<\\/a>")},
      {"truncated", "false"}, {"in_reply_to_status_id", "null"}, {"in_reply_to_status_id_str", "null"},
      {"in_reply_to_user_id", std::to_string(rng() % 1000000000)}, {"in_reply_to_user_id_str", jsonText("866260188")},
      {"in_reply_to_screen_name", jsonText("aym0566x")}, {"user", user(rng, rng() % 3000000000ULL)},
      {"geo", "null"}, {"coordinates", "null"}, {"place", "null"}, {"contributors", "null"},
      {"retweet_count", std::to_string(rng() % 100)}, {"favorite_count", std::to_string(rng() % 100)},
      {"entities", object({{"hashtags", "[]"}, {"symbols", "[]"}, {"urls", "[]"},
                           {"user_mentions", listOf(object({{"screen_name", jsonText("aym0566x")},
                                                           {"name", jsonText("\u524d\u7530\u3042\u3086\u307f")},
                                                           {"id", "866260188"}, {"id_str", jsonText("866260188")},
                                                           {"indices", "[0,9]"}}))}})},
      {"favorited", "false"}, {"retweeted", "false"}, {"lang", jsonText("ja")}};
  return object(m);
}

const std::string& statuses() {
  static const std::string text = [] {
    if (std::string file = jsonFile("twitter.json"); !file.empty()) return file;
    std::mt19937_64 rng(7);
    std::string list = "[";
    for (int i = 0; i < 100; ++i) list += comma(i) + status(rng);
    list += "]";
    return object({{"statuses", list}, {"search_metadata", object({{"completed_in", "0.087"},
                                                                   {"max_id", "505874924095815681"},
                                                                   {"count", "100"}})}});
  }();
  return text;
}

// A map of `count` numeric keys from `first`, each value made by `value`.
template <typename Value>
std::string numericMap(std::mt19937_64& rng, std::size_t count, std::uint64_t first, Value value) {
  std::vector<std::pair<std::string, std::string>> m;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string id = std::to_string(first + i * 3 + rng() % 3);
    m.emplace_back(id, value(id));
  }
  return object(m);
}

const std::string& catalog() {
  static const std::string text = [] {
    if (std::string file = jsonFile("citm_catalog.json"); !file.empty()) return file;
    std::mt19937_64 rng(11);
    const auto name = [](const std::string& id) { return jsonText("Category " + id); };
    const auto event = [&](const std::string& id) {
      return object({{"description", "null"}, {"id", id}, {"logo", jsonText("/images/UE0AAAAACEKo6QAAAAZDSVRN")},
                     {"name", jsonText("30th Anniversary Tour")}, {"subTopicIds", "[337184284,337184263,337184298]"},
                     {"subjectCode", "null"}, {"subtitle", "null"}, {"topicIds", "[324846099,107888604]"}});
    };
    std::string performances = "[";
    for (int i = 0; i < 243; ++i) {
      std::string prices = "[", categories = "[";
      for (int p = 0; p < 3; ++p) {
        const std::string seat = std::to_string(338937295 + p * 9);
        prices += comma(p) + object({{"amount", std::to_string(90250 - p * 24000)},
                                           {"audienceSubCategoryId", "337100890"}, {"seatCategoryId", seat}});
        std::string areas = "[";
        for (int a = 0; a < 8; ++a) {
          areas += comma(a) + object({{"areaId", std::to_string(205705993 + a * 2)}, {"blockIds", "[]"}});
        }
        categories += comma(p) + object({{"areas", areas + "]"}, {"seatCategoryId", seat}});
      }
      performances += comma(i) +
                      object({{"eventId", std::to_string(138586341 + rng() % 1000)},
                              {"id", std::to_string(339887544 + i)}, {"logo", "null"}, {"name", "null"},
                              {"prices", prices + "]"}, {"seatCategories", categories + "]"},
                              {"seatMapImage", "null"}, {"start", std::to_string(1372701600000ULL + i * 86400000ULL)},
                              {"venueCode", jsonText("PLEYEL_PLEYEL")}});
    }
    return object({{"areaNames", numericMap(rng, 17, 205705993, name)},
                   {"audienceSubCategoryNames", object({{"337100890", jsonText("Abonné")}})},
                   {"blockNames", "{}"},
                   {"events", numericMap(rng, 184, 138586341, event)},
                   {"performances", performances + "]"},
                   {"seatCategoryNames", numericMap(rng, 64, 338937235, name)},
                   {"subTopicNames", numericMap(rng, 19, 337184262, name)},
                   {"subjectNames", "{}"},
                   {"topicNames", numericMap(rng, 4, 107888604, name)},
                   {"topicSubTopics", numericMap(rng, 4, 107888604, [](const std::string&) {
                      return std::string("[337184283,337184263,337184298]");
                    })},
                   {"venueNames", object({{"PLEYEL_PLEYEL", jsonText("Salle Pleyel")}})}});
  }();
  return text;
}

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
