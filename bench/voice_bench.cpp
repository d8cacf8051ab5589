// Voice titles, dictation inserted at a caret and the word-timing document
// read back, on texts from 64 KiB to 4 MiB (the argument, in bytes). Each
// figure is set beside one plain pass over the same bytes (BM_OnePassCopy:
// the text copied and its line feeds counted), the least any of them can do
// when its result holds the whole text; bytes_per_second makes the sizes
// comparable. The word-timing document is read once with many timed words
// and once with one large object of members the reader does not know.
//
// The texts mix Latin and Cyrillic words so that the character rules meet
// non-ASCII text. A long transcript is one sentence without an end (the
// title rule must find out that it is one); a long field is dictated into in
// its middle; a long dictation goes into an inline field, its lines joined.
#include <benchmark/benchmark.h>

#include <string>

#include "notes/audio_timing.h"
#include "notes/voice_insert.h"
#include "notes/voice_title.h"

namespace ovra {
namespace {

constexpr const char* kWords[] = {"word ", "слово ", "timing ", "запись ", "and ", "ещё "};

// About `bytes` bytes of words, a line feed every `line` words (0: none).
std::string words(std::size_t bytes, std::size_t line = 0) {
  std::string out;
  out.reserve(bytes + 16);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    out += kWords[i % 6];
    if (line != 0 && i % line == line - 1) out.back() = '\n';
  }
  return out;
}

void setBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_OnePassCopy(benchmark::State& state) {
  const std::string text = words(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string copy = text;
    std::size_t lines = 0;
    for (const char c : copy) lines += c == '\n';
    benchmark::DoNotOptimize(copy);
    benchmark::DoNotOptimize(lines);
  }
  setBytes(state, text.size());
}

void BM_VoiceTitleOneLongSentence(benchmark::State& state) {
  const std::string text = words(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(VoiceTitle::make(text));
  setBytes(state, text.size());
}

void BM_VoiceTitleShortFirstSentence(benchmark::State& state) {
  const std::string text = "Call the bank. " + words(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(VoiceTitle::make(text));
  setBytes(state, text.size());
}

void BM_VoiceInsertIntoLongField(benchmark::State& state) {
  const std::string field = words(static_cast<std::size_t>(state.range(0)), 12);
  // A caret in the middle, as UTF-16 units (each word's characters are one
  // unit each; counting the words' scalars is enough here).
  std::size_t caret = 0;
  for (std::size_t i = 0; i < field.size() / 2; ++i) caret += (field[i] & 0xC0) != 0x80;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VoiceInsert::make("And bread.", field, caret, VoiceInsert::Style::multiline));
  }
  setBytes(state, field.size());
}

void BM_VoiceInsertLongDictation(benchmark::State& state) {
  const std::string dictation = words(static_cast<std::size_t>(state.range(0)), 12);
  for (auto _ : state) {
    benchmark::DoNotOptimize(VoiceInsert::make(dictation, "Buy milk", 8, VoiceInsert::Style::inlineField));
  }
  setBytes(state, dictation.size());
}

// A document of about `bytes` bytes: segments of twelve timed words each.
std::string timingDocument(std::size_t bytes) {
  std::vector<AudioTiming::Segment> segments;
  std::size_t size = 0;
  double at = 0;
  while (size < bytes) {
    std::vector<AudioTiming::Word> list;
    std::string text;
    for (std::size_t i = 0; i < 12; ++i, at += 0.25) {
      const std::string word = kWords[(segments.size() + i) % 6];
      list.emplace_back(at, at + 0.2, word.substr(0, word.size() - 1), 0.9);
      text += word;
    }
    size += 2 * text.size() + 12 * 60 + 80;
    segments.emplace_back(at - 3, at, text, false, std::move(list));
  }
  return AudioTiming(std::string(64, 'a'), "engine", "model", "ru", at, std::move(segments)).encoded();
}

void BM_TimingDecode(benchmark::State& state) {
  const std::string document = timingDocument(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(AudioTiming::decode(document));
  setBytes(state, document.size());
}

// A document of about `bytes` bytes with a member the reader does not know:
// an object of many small members, which it passes over.
std::string timingDocumentWithUnknownKeys(std::size_t bytes) {
  std::string document = R"({"audio":")" + std::string(64, 'a') +
                         R"(","engine":"e","format":"ovra.audio-timing","segments":[],"version":1,"extra":{)";
  for (std::size_t i = 0; document.size() < bytes; ++i) {
    if (i != 0) document += ',';
    document += "\"key" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return document + "}}";
}

void BM_TimingDecodeUnknownKeys(benchmark::State& state) {
  const std::string document = timingDocumentWithUnknownKeys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(AudioTiming::decode(document));
  setBytes(state, document.size());
}

constexpr std::int64_t kSmall = 1 << 16;
constexpr std::int64_t kLarge = 1 << 22;

BENCHMARK(BM_OnePassCopy)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoiceTitleOneLongSentence)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoiceTitleShortFirstSentence)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoiceInsertIntoLongField)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoiceInsertLongDictation)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimingDecode)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimingDecodeUnknownKeys)->Range(kSmall, kLarge)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovra
BENCHMARK_MAIN();
