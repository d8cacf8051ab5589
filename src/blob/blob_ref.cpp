#include "blob/blob_ref.h"

#include <cmath>

#include "blob/blob_error.h"
#include "platform/text.h"

namespace ovra {

BlobRef::BlobRef(BlobHash hash, std::string type, std::int64_t size)
    : hash_(std::move(hash)), type_(std::move(type)), size_(size) {
  if (text::trimWhitespace(type_).empty()) throw BlobError::invalidReference("type: пустой");
  if (size_ < 0 || size_ > kMaxSize) {
    throw BlobError::invalidReference("size: " + std::to_string(size_) + " — вне 0…2^53");
  }
}

BlobRef BlobRef::fromJSON(const JSONValue& value) {
  const JSONObject* object = value.object();
  if (object == nullptr) throw BlobError::invalidReference("не объект");
  const JSONValue* hash = object->get("hash");
  if (hash == nullptr || hash->string() == nullptr) {
    throw BlobError::invalidReference("hash: нет строки");
  }
  const JSONValue* type = object->get("type");
  if (type == nullptr || type->string() == nullptr) {
    throw BlobError::invalidReference("type: нет строки");
  }
  const JSONValue* size = object->get("size");
  std::optional<double> number = size != nullptr ? size->number() : std::nullopt;
  // Range-checked before the conversion: only a whole number in 0 ... 2^53
  // ever becomes an integer.
  if (!number || !std::isfinite(*number) || *number != std::round(*number) || *number < 0 ||
      *number > static_cast<double>(kMaxSize)) {
    throw BlobError::invalidReference("size: не целое от нуля");
  }
  BlobHash checked(*hash->string());
  return BlobRef(std::move(checked), *type->string(), static_cast<std::int64_t>(*number));
}

JSONValue BlobRef::json() const {
  JSONObject object;
  object.set("hash", JSONValue(hash_.rawValue()));
  object.set("type", JSONValue(type_));
  object.set("size", JSONValue(static_cast<double>(size_)));
  return JSONValue(std::move(object));
}

}  // namespace ovra
