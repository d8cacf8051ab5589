// The generated stand-ins of json_documents.h. Documents are built as compact
// text from small pieces (keys in the order the originals use), then laid out
// with one member or element per line, as a script's pretty printer does.
#include "support/json_documents.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovra::bench {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Returns an empty string both when the variable is unset and when the file can't be opened; the
// callers take empty as the sign to generate the document.
std::string fileOrEmpty(const char* name) {
  const char* folder = std::getenv("OVRA_JSON_FILES");
  if (folder == nullptr) return {};
  std::ifstream in(std::string(folder) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  // For a file that did not open this inserts nothing, so the result stays empty without a
  // separate check.
  bytes << in.rdbuf();
  return bytes.str();
}

// `body` is JSON string content, escapes already written.
std::string text(std::string_view body) {
  std::string out;
  out.reserve(body.size() + 2);
  out += '"';
  out += body;
  out += '"';
  return out;
}

// Keys and values go in as they are: keys with escapes already written, values as finished JSON
// text. Members keep their order and repeated keys are not merged.
std::string object(const Members& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    // Anything beyond the opening brace means a member came before, so the comma goes before every
    // member but the first.
    if (out.size() > 1) out += ",";
    out += text(key) + ":" + value;
  }
  return out + "}";
}

// Elements must be finished, non-empty JSON text. An empty list gives "[]", which laidOut keeps on
// one line.
std::string array(const std::vector<std::string>& elements) {
  std::string out = "[";
  for (const std::string& element : elements) {
    if (out.size() > 1) out += ",";
    out += element;
  }
  return out + "]";
}

std::string number(std::uint64_t n) { return std::to_string(n); }

// An integer as a script prints the double nearest to it: its shortest
// round-trip digits, padded with zeros (505874924095815681 is written
// 505874924095815700).
std::string scriptInteger(std::uint64_t n) {
  char buf[40];
  // Without a precision, to_chars writes the fewest digits that read back as the same double:
  // 5.058749240958157e+17 for the example above.
  const char* end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(n), std::chars_format::scientific).ptr;
  const std::string_view s(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e = s.find('e');
  std::string digits(s.substr(0, 1));
  // Skips the point at index 1. A single-digit mantissa such as 5e+17 has its 'e' at index 1 and
  // no further digits to add.
  if (e > 2) digits += s.substr(2, e - 2);
  digits.resize(static_cast<std::size_t>(std::atoi(s.data() + e + 1)) + 1, '0');
  return digits;
}

// Compact JSON text laid out `indent` spaces per level: one member or element
// per line, ": " after keys, empty containers kept as "{}" and "[]".
std::string laidOut(std::string_view compact, int indent) {
  std::string out;
  // Only a guess at the room indentation takes; the string still grows if the result is longer.
  out.reserve(compact.size() * 3);
  std::size_t depth = 0;
  // Reads `depth` at the moment of the call, so a bracket must change the depth before calling it.
  const auto newLine = [&] {
    out += '\n';
    out.append(depth * static_cast<std::size_t>(indent), ' ');
  };
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (c == '"') {
      // Strings are copied whole, so the colons, commas and braces inside them are not taken for
      // structure. A backslash skips two characters, which keeps an escaped quote from ending the
      // string. The closing quote must exist.
      std::size_t j = i + 1;
      while (compact[j] != '"') j += compact[j] == '\\' ? 2 : 1;
      out.append(compact.substr(i, j + 1 - i));
      // Leaves i on the closing quote; the loop's own step then moves past it.
      i = j;
    } else if ((c == '{' && compact[i + 1] == '}') || (c == '[' && compact[i + 1] == ']')) {
      // Copies both brackets and moves i onto the second, so the closing branch never sees it and
      // the depth stays balanced. This case has to be tested before the general opening one.
      out.append(compact.substr(i++, 2));
    } else if (c == '{' || c == '[') {
      out += c;
      ++depth;
      newLine();
    } else if (c == '}' || c == ']') {
      // The depth drops before the line break so that the closing bracket lines up with the line
      // that opened it: with indent 2, [1] becomes "[", "  1", "]" on three lines.
      --depth;
      newLine();
      out += c;
    } else if (c == ',') {
      out += c;
      newLine();
    } else if (c == ':') {
      out += ": ";
    } else {
      out += c;
    }
  }
  return out;
}

// Taking the array by reference lets the compiler supply N, so a list can gain or lose entries
// without other edits. Uses exactly one draw.
template <typename T, std::size_t N>
const T& pick(std::mt19937_64& rng, const T (&choices)[N]) {
  return choices[rng() % N];
}

// ---- the status page ----

const char* const kTexts[] = {
    "@aym0566x \\n\\n名前:前田あゆみ\\n第一印象:なんか怖っ！\\nいまの印象:とりあえずキモい。噛み合わない\\n好きなところ:"
    "ぶすでキモいとこ😋✨✨\\n思い出:んーーー、ありすぎ😊❤️\\nLINE交換できる？:あぁ……ごめん✋\\nトプ画をみて:"
    "照れますがな😘✨\\n一言:お前は一生もんのダチ💖",
    "RT @KATANA77: えっそれは・・・！\\\\(◎o◎)／！ http:\\/\\/t.co\\/Z9LgNjYDeI",
    "【金一地区太鼓台】川関と小山の見分けがつかない \\ud83d\\ude0a\\ud83d\\ude0a",
    "RT @fightcensorship: 李克強總理的臉綠了！在前日南京青奧會閉幕式，觀眾席上一名貪玩韓國少年運動員，"
    "竟斗膽用激光筆射向中國總理李克強的臉。http:\\/\\/t.co\\/HLX9mHcQwe",
    "@longhairxMIURA 朝一ライカス辛目だよw \\u2026 \\\"ok\\\"",
    "Sunny afternoon at the lake \\u2600\\ufe0f #summer #weekend http:\\/\\/t.co\\/4bJXTTGWyt",
    "RT @shiawaseomamori: 一に止まると書いて、正しいという意味だなんて、この年になるまで知りませんでした。"
    " 人は生きていると、前へ前へという気持ちばかり急いて、どんどん大切なものを置き去りにしていくもの。",
};

const char* const kNames[] = {"前田あゆみ", "サッカー部", "Aki ☆ アキ", "ゆうき", "かなた\\ud83c\\udf38",
                              "Mikhail \\\"Misha\\\" Petrov", "Sora"};

// The empty entry is deliberate input too: it yields a description of "".
const char* const kDescriptions[] = {
    "24 \\/ XXX \\/ @andprotector \\/ @lifefocus0545 potato design works",
    "RTしてTLに濁流を起こすからフォローしない方が良いよ 言ってることもつまらないし 詳細→http:\\/\\/t.co\\/ANSFlYXERJ",
    "⁽⁽٩( ᐖ )۶⁾⁾ 好きなものは音楽と写真です。",
    "", "Photographer. Coffee, trains and long walks \\u2014 views my own."};

const char* const kSources[] = {
    "<a href=\\\"http:\\/\\/twitter.com\\/download\\/iphone\\\" rel=\\\"nofollow\\\">Twitter for iPhone<\\/a>",
    "<a href=\\\"http:\\/\\/twitter.com\\/download\\/android\\\" rel=\\\"nofollow\\\">Twitter for Android<\\/a>",
    "web"};

// One code runs through all three addresses, so they agree with each other. The first index is 0
// to 59 and the second 60 to 139, so the range is never empty or reversed.
std::string urlEntity(std::mt19937_64& rng) {
  const std::string code = std::to_string(rng() % 100000000);
  return object({{"url", text("http:\\/\\/t.co\\/" + code)},
                 {"expanded_url", text("http:\\/\\/example.com\\/articles\\/" + code)},
                 {"display_url", text("example.com\\/articles\\/" + code.substr(0, 4) + "\\u2026")},
                 {"indices", array({number(rng() % 60), number(60 + rng() % 80)})}});
}

// `hasURL` must be the value the caller used for the user's own "url" member, so that the entity
// is present exactly when that member is not null.
std::string userEntities(std::mt19937_64& rng, bool hasURL) {
  Members m;
  if (hasURL) m.emplace_back("url", object({{"urls", array({urlEntity(rng)})}}));
  m.emplace_back("description", object({{"urls", rng() % 4 == 0 ? array({urlEntity(rng)}) : "[]"}}));
  return object(m);
}

std::string user(std::mt19937_64& rng) {
  // One number serves as id, id_str, part of the screen name and part of the image addresses,
  // which keeps a user consistent within itself.
  const std::string n = number(rng() % 3000000000ULL);
  const bool hasURL = rng() % 3 == 0;
  // Must begin with "http": the https member is made by cutting those four characters and putting
  // "https" in front.
  const std::string images = "http:\\/\\/pbs.twimg.example\\/profile_images\\/" + n;
  // Has no scheme because it is used after both http and https.
  const std::string backgrounds = "abs.twimg.example\\/images\\/themes\\/theme" + number(rng() % 20) + "\\/bg.png";
  // A braced list is evaluated left to right, so the random draws happen in the written order.
  // Moving a member that draws changes the values that follow it.
  Members m = {{"id", n},
               {"id_str", text(n)},
               {"name", text(pick(rng, kNames))},
               {"screen_name", text("user_" + n.substr(0, 6))},
               {"location", text(rng() % 2 ? "東京 \\u2192 大阪" : "")},
               {"description", text(pick(rng, kDescriptions))},
               {"url", hasURL ? text("http:\\/\\/t.co\\/" + n.substr(0, 8)) : "null"},
               {"entities", userEntities(rng, hasURL)},
               {"protected", "false"},
               {"followers_count", number(rng() % 5000)},
               {"friends_count", number(rng() % 3000)},
               {"listed_count", number(rng() % 50)},
               {"created_at", text("Sun Jul 29 13:57:25 +0000 2012")},
               {"favourites_count", number(rng() % 900)},
               {"utc_offset", rng() % 2 ? "null" : "32400"},
               {"time_zone", rng() % 2 ? "null" : text("Tokyo")},
               {"geo_enabled", rng() % 2 ? "true" : "false"},
               {"verified", "false"},
               {"statuses_count", number(rng() % 20000)},
               {"lang", text("ja")},
               {"contributors_enabled", "false"},
               {"is_translator", "false"},
               {"is_translation_enabled", "false"},
               {"profile_background_color", text("C0DEED")},
               {"profile_background_image_url", text("http:\\/\\/" + backgrounds)},
               {"profile_background_image_url_https", text("https:\\/\\/" + backgrounds)},
               {"profile_background_tile", "false"},
               {"profile_image_url", text(images + "\\/a_normal.jpeg")},
               {"profile_image_url_https", text("https" + images.substr(4) + "\\/a_normal.jpeg")}};
  // The banner is present for about half of the users and sits between fixed members, which is why
  // the remaining ones wait in `tail` until it has been decided.
  if (rng() % 2) m.emplace_back("profile_banner_url", text("https:\\/\\/pbs.twimg.example\\/profile_banners\\/" + n));
  const Members tail = {{"profile_link_color", text("0084B4")},
                        {"profile_sidebar_border_color", text("C0DEED")},
                        {"profile_sidebar_fill_color", text("DDEEF6")},
                        {"profile_text_color", text("333333")},
                        {"profile_use_background_image", "true"},
                        {"default_profile", "true"},
                        {"default_profile_image", "false"},
                        {"following", "false"},
                        {"follow_request_sent", "false"},
                        {"notifications", "false"}};
  m.insert(m.end(), tail.begin(), tail.end());
  return object(m);
}

// Draws its own id, so a mention need not match any user on the page.
std::string mention(std::mt19937_64& rng) {
  const std::string n = number(rng() % 3000000000ULL);
  return object({{"screen_name", text("user_" + n.substr(0, 6))},
                 {"name", text(pick(rng, kNames))},
                 {"id", n},
                 {"id_str", text(n)},
                 {"indices", array({number(rng() % 10), number(10 + rng() % 10)})}});
}

std::string statusEntities(std::mt19937_64& rng) {
  std::vector<std::string> hashtags, urls, mentions;
  // The count, 0 to 2, is drawn once in the initialiser and then counted down; drawing in the
  // condition would change both the lengths and the sequence.
  for (std::uint64_t k = rng() % 3; k > 0; --k) {
    hashtags.push_back(object({{"text", text(rng() % 2 ? "夏" : "weekend")},
                               {"indices", array({number(rng() % 50), number(50 + rng() % 50)})}}));
  }
  for (std::uint64_t k = rng() % 2; k > 0; --k) urls.push_back(urlEntity(rng));
  for (std::uint64_t k = rng() % 3; k > 0; --k) mentions.push_back(mention(rng));
  Members m = {{"hashtags", array(hashtags)}, {"symbols", "[]"}, {"urls", array(urls)},
               {"user_mentions", array(mentions)}};
  // About one status in six carries a picture; the others have no "media" key at all, not an empty
  // list.
  if (rng() % 6 == 0) {
    // Ids this large exceed 2^53, so a double can't hold each of them exactly. That is why "id"
    // goes through scriptInteger while "id_str" keeps every digit.
    const std::uint64_t id = 505800000000000000ULL + rng() % 100000000000ULL;
    const std::string size = object({{"w", "600"}, {"h", "450"}, {"resize", text("fit")}});
    m.emplace_back("media", array({object({{"id", scriptInteger(id)},
                                           {"id_str", text(number(id))},
                                           {"indices", array({"52", "74"})},
                                           {"media_url", text("http:\\/\\/pbs.twimg.example\\/media\\/BwU6g.jpg")},
                                           {"url", text("http:\\/\\/t.co\\/Z9LgNjYDeI")},
                                           {"type", text("photo")},
                                           {"sizes", object({{"medium", size}, {"small", size}, {"large", size}})}})}));
  }
  return object(m);
}

// `mayRepost` bounds the recursion: the page passes true and a nested status gets false, so a
// repost never contains another.
std::string status(std::mt19937_64& rng, bool mayRepost) {
  const std::uint64_t id = 505874924095815681ULL + rng() % 1000000000ULL;
  // One flag governs all five in_reply_to members, so they are either all set or all null.
  const bool reply = rng() % 3 == 0;
  // Drawn even when the status is no reply, so the number of draws here doesn't depend on `reply`.
  const std::string replyUser = number(rng() % 3000000000ULL);
  Members m = {{"metadata", object({{"result_type", text("recent")}, {"iso_language_code", text("ja")}})},
               {"created_at", text("Sun Aug 31 00:29:15 +0000 2014")},
               {"id", scriptInteger(id)},
               {"id_str", text(number(id))},
               {"text", text(pick(rng, kTexts))},
               {"source", text(pick(rng, kSources))},
               {"truncated", "false"},
               {"in_reply_to_status_id", reply ? scriptInteger(id - 1000) : "null"},
               {"in_reply_to_status_id_str", reply ? text(number(id - 1000)) : "null"},
               {"in_reply_to_user_id", reply ? replyUser : "null"},
               {"in_reply_to_user_id_str", reply ? text(replyUser) : "null"},
               {"in_reply_to_screen_name", reply ? text("aym0566x") : "null"},
               {"user", user(rng)},
               {"geo", "null"},
               {"coordinates", "null"},
               {"place", "null"},
               {"contributors", "null"}};
  // Three statuses in five, on average, embed a complete second one with its own user, which adds
  // much to the page's size.
  if (mayRepost && rng() % 5 < 3) m.emplace_back("retweeted_status", status(rng, false));
  m.emplace_back("retweet_count", number(rng() % 100));
  m.emplace_back("favorite_count", number(rng() % 100));
  m.emplace_back("entities", statusEntities(rng));
  m.emplace_back("favorited", "false");
  m.emplace_back("retweeted", "false");
  if (rng() % 4 == 0) m.emplace_back("possibly_sensitive", "false");
  m.emplace_back("lang", text("ja"));
  return object(m);
}

std::string makeStatusPage() {
  // The fixed seed, together with an engine whose output the C++ standard defines, makes the page
  // the same on every run, so timings can be compared.
  std::mt19937_64 rng(7);
  std::vector<std::string> statuses;
  // Keep the 100 in step with "count" and the count in "next_results" below.
  for (int i = 0; i < 100; ++i) statuses.push_back(status(rng, true));
  // Already percent-encoded, so it can stand in an address and in a JSON string without further
  // escaping.
  const std::string query = "%E4%B8%80";
  const std::string page = object(
      {{"statuses", array(statuses)},
       {"search_metadata", object({{"completed_in", "0.087"},
                                   {"max_id", scriptInteger(505874924095815681ULL)},
                                   {"max_id_str", text("505874924095815681")},
                                   {"next_results", text("?max_id=505874847260352512&q=" + query + "&count=100")},
                                   {"query", text(query)},
                                   {"refresh_url", text("?since_id=505874924095815681&q=" + query)},
                                   {"count", "100"},
                                   {"since_id", "0"},
                                   {"since_id_str", text("0")}})}});
  return laidOut(page, 2);
}

// ---- the event catalogue ----

const char* const kAreaNames[] = {"Arrière-scène central", "1er balcon central", "2ème balcon bergerie cour",
                                  "Balcon côté jardin", "Parterre", "Loge", "Corbeille"};
const char* const kCategoryNames[] = {"1ère catégorie", "2ème catégorie", "3ème catégorie", "Catégorie unique",
                                      "Zone physique secrète"};
// Also supplies the topic and subtopic names.
const char* const kEventNames[] = {"30th Anniversary Tour", "Berliner Philharmoniker", "Orchestre de Paris",
                                   "Quatuor Ébène", "Récital de piano", "Concert de Noël"};

// A map of `count` numeric keys rising from `first`, each value made by `value`.
template <typename Value>
std::string numericMap(std::mt19937_64& rng, std::size_t count, std::uint64_t first, Value value) {
  Members m;
  std::uint64_t id = first;
  for (std::size_t i = 0; i < count; ++i) {
    // The step is 1 to 4, so keys rise strictly and can't repeat, and `first` itself is never a
    // key: from 10, steps of 1 and 4 give 11 and 15.
    id += 1 + rng() % 4;
    m.emplace_back(number(id), value(id));
  }
  return object(m);
}

// Gives 1 to `most` ids between `first` and `first` + 99, so `most` must not be zero. An id may
// occur twice, and need not be a key of the matching name map.
std::string ids(std::mt19937_64& rng, std::uint64_t most, std::uint64_t first) {
  std::vector<std::string> out;
  for (std::uint64_t k = 1 + rng() % most; k > 0; --k) out.push_back(number(first + rng() % 100));
  return array(out);
}

// `id` comes from numericMap, so the event's "id" always equals the key it is stored under.
std::string event(std::mt19937_64& rng, std::uint64_t id) {
  return object({{"description", "null"},
                 {"id", number(id)},
                 {"logo", rng() % 2 ? text("/images/UE0AAAAACEKo6QAAAAZDSVRN") : "null"},
                 {"name", text(pick(rng, kEventNames))},
                 {"subTopicIds", ids(rng, 4, 337184262)},
                 {"subjectCode", "null"},
                 {"subtitle", "null"},
                 {"topicIds", ids(rng, 2, 107888604)}});
}

std::string performance(std::mt19937_64& rng, std::uint64_t index) {
  std::vector<std::string> prices, categories;
  for (std::uint64_t p = 0, count = 1 + rng() % 4; p < count; ++p) {
    // Shared by the price and the category made in this round, so every price has a category to
    // refer to. Two rounds may still draw the same seat category.
    const std::string seat = number(338937235 + rng() % 200);
    // Amounts go in steps of 250 from 9000 to 9000 + 250 * 399 = 108750.
    prices.push_back(object({{"amount", number(9000 + 250 * (rng() % 400))},
                             {"audienceSubCategoryId", "337100890"},
                             {"seatCategoryId", seat}}));
    std::vector<std::string> areas;
    // Between 3 and 29 areas per category; these small objects make up much of the catalogue.
    for (std::uint64_t a = 0, n = 3 + rng() % 27; a < n; ++a) {
      areas.push_back(object({{"areaId", number(205705993 + rng() % 100)}, {"blockIds", "[]"}}));
    }
    categories.push_back(object({{"areas", array(areas)}, {"seatCategoryId", seat}}));
  }
  // The id follows the index and is therefore unique, and starts lie 86400000 ms, one day, apart.
  // The event id is drawn freely and may name no entry of "events".
  return object({{"eventId", number(138586341 + rng() % 1000)},
                 {"id", number(339887544 + index)},
                 {"logo", rng() % 3 ? "null" : text("/images/UE0AAAAACEKo6QAAAAZDSVRN")},
                 {"name", "null"},
                 {"prices", array(prices)},
                 {"seatCategories", array(categories)},
                 {"seatMapImage", "null"},
                 {"start", number(1372701600000ULL + index * 86400000ULL)},
                 {"venueCode", text("PLEYEL_PLEYEL")}});
}

std::string makeEventCatalog() {
  std::mt19937_64 rng(11);
  // Makes a value function for numericMap that ignores the id and picks a name. The inner lambda
  // copies `names` and `count`, which end with the outer call, but shares `rng` so that the draws
  // continue one sequence.
  const auto named = [&](const char* const* names, std::size_t count) {
    return [&rng, names, count](std::uint64_t) { return text(names[rng() % count]); };
  };
  std::vector<std::string> performances;
  // Built before the maps below, so the performances take the first draws although their key comes
  // later in the text.
  for (std::uint64_t i = 0; i < 243; ++i) performances.push_back(performance(rng, i));
  const std::string catalog = object(
      {{"areaNames", numericMap(rng, 17, 205705993, named(kAreaNames, std::size(kAreaNames)))},
       {"audienceSubCategoryNames", object({{"337100890", text("Abonné")}})},
       {"blockNames", "{}"},
       {"events", numericMap(rng, 184, 138586341, [&](std::uint64_t id) { return event(rng, id); })},
       {"performances", array(performances)},
       {"seatCategoryNames", numericMap(rng, 64, 338937235, named(kCategoryNames, std::size(kCategoryNames)))},
       {"subTopicNames", numericMap(rng, 19, 337184262, named(kEventNames, std::size(kEventNames)))},
       {"subjectNames", "{}"},
       {"topicNames", numericMap(rng, 4, 107888604, named(kEventNames, std::size(kEventNames)))},
       {"topicSubTopics", numericMap(rng, 4, 107888604, [&](std::uint64_t) { return ids(rng, 6, 337184262); })},
       {"venueNames", object({{"PLEYEL_PLEYEL", text("Salle Pleyel")}})}});
  return laidOut(catalog, 4);
}

}  // namespace

// The document is read or built once, on the first call; later calls return the same string. A
// benchmark should call this before its timed loop to keep that work out of the figures.
const std::string& statusPage() {
  static const std::string page = [] {
    std::string file = fileOrEmpty("twitter.json");
    // A non-empty file is used byte for byte, without being checked or laid out again.
    return file.empty() ? makeStatusPage() : file;
  }();
  return page;
}

// Works as statusPage does, with a string of its own that lasts until the program ends, so
// references to it stay valid during a run.
const std::string& eventCatalog() {
  static const std::string catalog = [] {
    std::string file = fileOrEmpty("citm_catalog.json");
    return file.empty() ? makeEventCatalog() : file;
  }();
  return catalog;
}

}  // namespace ovra::bench
