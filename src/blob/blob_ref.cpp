/*
 * Builds blob references from parts or from JSON and writes them back. Both JSON readers rest on
 * one inspection that names the first problem: one reader turns it into an error, the other into
 * an absent result. Only a value that passed goes on to be converted.
 */
#include "blob/blob_ref.h"

#include <cmath>

#include "blob/blob_error.h"
#include "platform/text.h"

namespace ovra {

BlobRef::BlobRef(BlobHash hash, std::string type, std::int64_t size)
    : hash_(std::move(hash)), type_(std::move(type)), size_(size) {
  // Tests the member, since the parameter has already been moved from.
  if (text::trimWhitespace(type_).empty()) throw BlobError::invalidReference("type: пустой");
  if (size_ < 0 || size_ > kMaxSize) {
    throw BlobError::invalidReference("size: " + std::to_string(size_) + " — вне 0…2^53");
  }
}

// Looks at the shape of all three members before the content of hash and type, so {"hash": "xyz",
// "type": " ", "size": -1} reports kBadSize, not kBadHash. The order decides which error callers
// see.
BlobRef::Problem BlobRef::inspect(const JSONValue& value) {
  const JSONObject* object = value.object();
  if (object == nullptr) return Problem::kNotObject;
  const JSONValue* hash = object->get("hash");
  if (hash == nullptr || hash->string() == nullptr) return Problem::kNoHash;
  const JSONValue* type = object->get("type");
  if (type == nullptr || type->string() == nullptr) return Problem::kNoType;
  const JSONValue* size = object->get("size");
  // A missing size and one that is no number both end up absent here and share one problem.
  std::optional<double> number = size != nullptr ? size->number() : std::nullopt;
  // Range-checked before the conversion: only a whole number in 0 ... 2^53
  // ever becomes an integer.
  if (!number || !std::isfinite(*number) || *number != std::round(*number) || *number < 0 ||
      *number > static_cast<double>(kMaxSize)) {
    return Problem::kBadSize;
  }
  if (!BlobHash::isValid(*hash->string())) return Problem::kBadHash;
  if (text::trimWhitespace(*type->string()).empty()) return Problem::kBlankType;
  return Problem::kNone;
}

BlobRef BlobRef::fromJSON(const JSONValue& value) {
  switch (inspect(value)) {
    case Problem::kNotObject: throw BlobError::invalidReference("не объект");
    case Problem::kNoHash: throw BlobError::invalidReference("hash: нет строки");
    case Problem::kNoType: throw BlobError::invalidReference("type: нет строки");
    case Problem::kBadSize: throw BlobError::invalidReference("size: не целое от нуля");
    // The unguarded dereferences hold because kBadHash is returned only after the hash was found
    // to be a string.
    case Problem::kBadHash: throw BlobError::invalidHash(*value.object()->get("hash")->string());
    case Problem::kBlankType: throw BlobError::invalidReference("type: пустой");
    case Problem::kNone: break;
  }
  return fromInspected(value);
}

std::optional<BlobRef> BlobRef::readJSON(const JSONValue& value) {
  if (inspect(value) != Problem::kNone) return std::nullopt;
  return fromInspected(value);
}

// The reference in `value`, which `inspect` found sound: read without a
// second round of checks.
BlobRef BlobRef::fromInspected(const JSONValue& value) {
  // Call only after inspect returned kNone: each pointer and the number are dereferenced
  // unchecked.
  const JSONObject& object = *value.object();
  return BlobRef(Checked{}, BlobHash(*object.get("hash")->string()), *object.get("type")->string(),
                 static_cast<std::int64_t>(*object.get("size")->number()));
}

JSONValue BlobRef::json() const {
  JSONObject object;
  object.set("hash", JSONValue(hash_.rawValue()));
  object.set("type", JSONValue(type_));
  // Exact, because a double holds every whole number up to 2^53; a larger limit would let sizes
  // change on a round trip.
  object.set("size", JSONValue(static_cast<double>(size_)));
  return JSONValue(std::move(object));
}

}  // namespace ovra
