// Stand-ins for the two whole documents JSON parsers are usually compared on,
// generated with a fixed seed so every run parses the same bytes.
//
// statusPage(): a search result page of 100 social-network statuses, laid out
// two spaces per level (about 600 kB). Each status is an object of about 25
// members holding a user object of about 40; about half also hold the status
// they repost, with its own user. Much of the text is Japanese in raw UTF-8,
// with "\n", "\"", "\/" and "\u" escapes (emoji as escaped surrogate pairs);
// identifiers are 18-digit integers as a script writes them (rounded to a
// double's 17 significant digits) beside their text forms.
//
// eventCatalog(): an event catalogue laid out four spaces per level (about
// 1.7 MB, most of it indentation). Maps keyed by numeric texts (184 events,
// 64 seat categories, names of areas and topics with accented French text),
// then 243 performances, each with arrays of small objects (prices, seat
// categories, areas) holding nearly nothing but integers.
//
// When OVRA_JSON_FILES names a folder holding "twitter.json" and
// "citm_catalog.json", those files are read instead.
#ifndef OVRA_BENCH_SUPPORT_JSON_DOCUMENTS_H_
#define OVRA_BENCH_SUPPORT_JSON_DOCUMENTS_H_

#include <string>

namespace ovra::bench {

const std::string& statusPage();
const std::string& eventCatalog();

}  // namespace ovra::bench

#endif  // OVRA_BENCH_SUPPORT_JSON_DOCUMENTS_H_
