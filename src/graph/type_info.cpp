/*
 * Reads a type node into a plain record, and compares and hashes such records. Reading goes
 * through the shared catalog helpers, which also serve the two static readers that need no record.
 */
#include "graph/type_info.h"

#include "graph/catalog_read.h"
#include "json/hashing.h"
#include "platform/text.h"

namespace ovra {

// The title falls back to the member `key`, so `key` must stay declared before `title`: members
// are initialised in declaration order.
TypeInfo::TypeInfo(const Node& node)
    : id(node.id),
      key(catalog_read::text(node.values, "key").value_or(node.id.rawValue())),
      title(catalog_read::text(node.values, "title").value_or(key)),
      description(catalog_read::text(node.values, "description")),
      schema(catalog_read::any(node.values, "schema")),
      roles(catalog_read::roles(node.values)),
      order(catalog_read::order(node.values)) {}

bool TypeInfo::has(std::string_view role) const { return catalog_read::holds(roles, role); }

std::string_view TypeInfo::keyOf(const Node& node) { return catalog_read::key(node.values, node.id.rawValue()); }

bool TypeInfo::has(const Node& node, std::string_view role) {
  return catalog_read::holdsRole(node.values, role);
}

// Covers the same fields as operator==; a field added to one belongs in the other.
std::size_t TypeInfo::hash() const {
  std::size_t seed = id.hash();
  hashing::combine(seed, hashing::ofText(key));
  hashing::combine(seed, hashing::ofText(title));
  hashing::combine(seed, hashing::ofOptionalText(description));
  // The added 1 keeps a present schema whose hash is 0 apart from an absent one.
  hashing::combine(seed, schema ? schema->hash() + 1 : 0);
  hashing::combine(seed, hashing::ofTexts(roles));
  hashing::combine(seed, hashing::ofOptionalDate(order));
  return seed;
}

bool operator==(const TypeInfo& a, const TypeInfo& b) {
  return a.id == b.id && text::canonicallyEqual(a.key, b.key) &&
         text::canonicallyEqual(a.title, b.title) &&
         catalog_read::equal(a.description, b.description) && a.schema == b.schema &&
         catalog_read::equal(a.roles, b.roles) && a.order == b.order;
}

}  // namespace ovra
