// BlobError: the one error type of the blob store. Seven cases, in order:
//   invalidHash(text)            a text that is not a valid hash (unchanged)
//   invalidReference(text)       a reference that fails a check (problem text)
//   notFound(hash)               no stored file holds this hash
//   corrupt(expected, actual)    a stored file no longer hashes to its name
//   storage(text)                a file-system failure (message built on site)
//   journal(GraphError)          reading the workspace journal failed
//   cancelled                    the operation was cancelled
// Equality is structural. description() is the generic rendering of the value
// (case name, payload in parentheses, texts quoted with \" and \\ escaped),
// used where a caller needs a text.
#ifndef OVRA_BLOB_BLOB_ERROR_H_
#define OVRA_BLOB_BLOB_ERROR_H_

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "blob/blob_hash.h"
#include "graph/graph_error.h"

namespace ovra {

class BlobError : public std::exception {
 public:
  struct InvalidHash {
    std::string text;
    friend bool operator==(const InvalidHash&, const InvalidHash&) = default;
  };
  struct InvalidReference {
    std::string text;
    friend bool operator==(const InvalidReference&, const InvalidReference&) = default;
  };
  struct NotFound {
    BlobHash hash;
    friend bool operator==(const NotFound&, const NotFound&) = default;
  };
  struct Corrupt {
    BlobHash expected;
    BlobHash actual;
    friend bool operator==(const Corrupt&, const Corrupt&) = default;
  };
  struct Storage {
    std::string text;
    friend bool operator==(const Storage&, const Storage&) = default;
  };
  struct Journal {
    GraphError error;
    friend bool operator==(const Journal&, const Journal&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };

  using Case =
      std::variant<InvalidHash, InvalidReference, NotFound, Corrupt, Storage, Journal, Cancelled>;
  enum class Kind { invalidHash, invalidReference, notFound, corrupt, storage, journal, cancelled };

  explicit BlobError(Case c);

  static BlobError invalidHash(std::string text) { return BlobError(InvalidHash{std::move(text)}); }
  static BlobError invalidReference(std::string text) {
    return BlobError(InvalidReference{std::move(text)});
  }
  static BlobError notFound(BlobHash hash) { return BlobError(NotFound{std::move(hash)}); }
  static BlobError corrupt(BlobHash expected, BlobHash actual) {
    return BlobError(Corrupt{std::move(expected), std::move(actual)});
  }
  static BlobError storage(std::string text) { return BlobError(Storage{std::move(text)}); }
  // storage with "<path>: <system error text>".
  static BlobError storageAt(const std::string& path, int error);
  static BlobError journal(GraphError error) { return BlobError(Journal{std::move(error)}); }
  static BlobError cancelled() { return BlobError(Cancelled{}); }

  const Case& value() const { return case_; }
  Kind kind() const { return static_cast<Kind>(case_.index()); }
  template <typename T>
  const T* as() const {
    return std::get_if<T>(&case_);
  }

  // The generic rendering, e.g. invalidReference("type: пустой"),
  // corrupt(expected: <hash>, actual: <hash>), cancelled.
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const BlobError& a, const BlobError& b) { return a.case_ == b.case_; }

 private:
  Case case_;
  std::string description_;
};

}  // namespace ovra

#endif  // OVRA_BLOB_BLOB_ERROR_H_
