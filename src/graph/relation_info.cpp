/*
 * Turns an edge's named values into typed fields once, at construction, and gives the result a
 * hash and an equality that cover the same fields.
 */
#include "graph/relation_info.h"

#include "graph/catalog_read.h"
#include "json/hashing.h"
#include "platform/text.h"

namespace ovra {

// A missing key falls back to the edge's id and a missing title to the key, so key must be
// declared before title in the class.
RelationInfo::RelationInfo(const Edge& edge)
    : id(edge.id),
      key(catalog_read::text(edge.values, "key").value_or(edge.id.rawValue())),
      title(catalog_read::text(edge.values, "title").value_or(key)),
      inverseTitle(catalog_read::text(edge.values, "inverseTitle")),
      from(edge.from),
      to(edge.to),
      many(catalog_read::flag(edge.values, "many")),
      contains(catalog_read::flag(edge.values, "contains")),
      schema(catalog_read::any(edge.values, "schema")),
      roles(catalog_read::roles(edge.values)),
      order(catalog_read::order(edge.values)) {}

bool RelationInfo::has(std::string_view role) const { return catalog_read::holds(roles, role); }

std::size_t RelationInfo::hash() const {
  std::size_t seed = id.hash();
  hashing::combine(seed, hashing::ofText(key));
  hashing::combine(seed, hashing::ofText(title));
  hashing::combine(seed, hashing::ofOptionalText(inverseTitle));
  hashing::combine(seed, from.hash());
  hashing::combine(seed, to.hash());
  // Packs both flags into one number from 0 to 3; many alone gives 2.
  hashing::combine(seed, (many ? 2u : 0u) | (contains ? 1u : 0u));
  // Adding 1 keeps a schema that hashes to 0 apart from no schema.
  hashing::combine(seed, schema ? schema->hash() + 1 : 0);
  hashing::combine(seed, hashing::ofTexts(roles));
  hashing::combine(seed, hashing::ofOptionalDate(order));
  return seed;
}

// Canonically equal texts count as equal here, so hash() must give them the same value.
bool operator==(const RelationInfo& a, const RelationInfo& b) {
  return a.id == b.id && text::canonicallyEqual(a.key, b.key) &&
         text::canonicallyEqual(a.title, b.title) &&
         catalog_read::equal(a.inverseTitle, b.inverseTitle) && a.from == b.from &&
         a.to == b.to && a.many == b.many && a.contains == b.contains && a.schema == b.schema &&
         catalog_read::equal(a.roles, b.roles) && a.order == b.order;
}

}  // namespace ovra
