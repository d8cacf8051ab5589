// Keyed coding of blob hashes and references through the standard coder.
// Kept apart from the value types so that hashing alone never pulls the
// coder in.
#include "blob/blob_hash.h"
#include "blob/blob_ref.h"
#include "json/json_coder.h"

namespace ovra {

BlobHash BlobHash::decode(const CodingReader& reader) { return BlobHash(reader.string()); }

BlobRef BlobRef::decode(const CodingReader& reader) {
  BlobHash hash = BlobHash::decode(reader.required("hash"));
  std::string type = reader.requiredString("type");
  std::int64_t size = reader.requiredInteger("size");
  return BlobRef(std::move(hash), std::move(type), size);
}

}  // namespace ovra
