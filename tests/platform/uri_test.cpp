/*
 * Checks which texts uri::parse and uri::hasScheme accept, and how an accepted text is split into
 * its parts.
 */
#include "platform/uri.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

TEST(URITest, SchemeAndGrammar) {
  struct Case {
    const char* text;
    bool readable;
    bool scheme;
  };
  // The empty text and "example.org" are readable as relative references. Among the refused, "%4"
  // lacks its second hex digit, the bracketed address has nine groups where IPv6 allows eight, and
  // a fragment cannot hold a second '#'.
  const Case cases[] = {
      {"https://example.org/a/b?c=d&e#f", true, true},
      {"mailto:someone@example.org", true, true},
      {"urn:isbn:0451450523", true, true},
      {"file:///tmp/x%20y", true, true},
      {"http://[::1]:8080/", true, true},
      {"http://[2001:db8::7]/c=GB?objectClass?one", true, true},
      {"http://user:pw@host:80/p", true, true},
      {"x-app+v1.2:thing", true, true},
      {"//example.org/path", true, false},
      {"relative/path?q", true, false},
      {"", true, false},
      {"example.org", true, false},
      {"1http://x", false, false},
      {"http://exa mple.org", false, false},
      {"http://example.org/%zz", false, false},
      {"http://example.org/%4", false, false},
      {"http://[::1/", false, false},
      {"http://[1:2:3:4:5:6:7:8:9]/", false, false},
      {"http://host:8a/", false, false},
      {"https://пример.рф", false, false},
      {"a:b#c#d", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(uri::parse(c.text).has_value(), c.readable);
    EXPECT_EQ(uri::hasScheme(c.text), c.scheme);
  }
}

TEST(URITest, Parts) {
  // User and port stay inside the authority. The path keeps its leading slash, while '?' and '#'
  // are dropped.
  auto ref = uri::parse("https://user@example.org:443/a/b?q=1#top");
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(ref->scheme, "https");
  EXPECT_EQ(ref->authority, "user@example.org:443");
  EXPECT_EQ(ref->path, "/a/b");
  EXPECT_EQ(ref->query, "q=1");
  EXPECT_EQ(ref->fragment, "top");
  // Without "//" after the colon there is no authority, which is nullopt rather than an empty
  // string.
  auto bare = uri::parse("news:comp.lang");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->authority, std::nullopt);
  EXPECT_EQ(bare->path, "comp.lang");
  EXPECT_EQ(bare->query, std::nullopt);
}

}  // namespace
}  // namespace ovra
