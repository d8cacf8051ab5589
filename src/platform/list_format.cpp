/*
 * Converts the UTF-8 items to ICU strings, has a list formatter built for the chosen locale join
 * them, and converts the phrase back. If ICU reports an error while building the formatter or
 * joining, the plain English joiner takes over.
 */
#include "platform/list_format.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace ovra {
namespace {

std::string englishList(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Two items get " and " without a comma; with three, i = 1 adds ", " and i = 2, the last, adds
    // ", and ".
    if (i > 0) out += items.size() == 2 ? " and " : (i + 1 == items.size() ? ", and " : ", ");
    out += items[i];
  }
  return out;
}

}  // namespace

std::string formatList(const std::vector<std::string>& items,
                       const std::optional<std::string>& locale) {
  if (items.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale where = locale ? icu::Locale(locale->c_str()) : icu::Locale::getDefault();
  std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(
      where, ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
  if (U_FAILURE(status) || !formatter) return englishList(items);
  std::vector<icu::UnicodeString> texts;
  texts.reserve(items.size());
  for (const std::string& item : items) texts.push_back(icu::UnicodeString::fromUTF8(item));
  icu::UnicodeString joined;
  // The status is still a success here, which matters because ICU calls do nothing when handed a
  // failed one.
  formatter->format(texts.data(), static_cast<int32_t>(texts.size()), joined, status);
  if (U_FAILURE(status)) return englishList(items);
  std::string out;
  joined.toUTF8String(out);
  return out;
}

}  // namespace ovra
