// The merge-patch operations of JSONObject that the graph uses to change the
// values of an element and to undo such a change.
#include "json/json_value.h"

namespace ovra {

JSONObject JSONObject::patched(const JSONObject& patch) const {
  JSONObject result(*this);
  result.applyPatch(patch);
  return result;
}

void JSONObject::applyPatch(const JSONObject& patch) {
  for (const Entry& e : patch) {
    if (e.value.isNull()) {
      remove(e.key);
    } else {
      set(e.key, e.value);
    }
  }
}

JSONObject JSONObject::inverse(const JSONObject& patch) const {
  JSONObject result;
  for (const Entry& e : patch) {
    const JSONValue* current = get(e.key);
    result.set(e.key, current != nullptr ? *current : JSONValue::null());
  }
  return result;
}

JSONObject JSONObject::userFields() const {
  JSONObject result;
  for (const Entry& e : *this) {
    if (!e.key.empty() && e.key.front() == '_') continue;
    result.set(e.key, e.value);
  }
  return result;
}

}  // namespace ovra
