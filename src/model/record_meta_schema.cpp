// The record meta-schema: the JSON Schema 2020-12 document that describes the
// subset of JSON Schema a record type may use. Written unchanged as
// "record.schema.json" beside the workspace schema; the workspace meta-schema
// refers to it by its "$id".
#include "model/record_schema.h"

namespace ovra {

// The keyword lists in this text have to stay in step with the tables of RecordSchema: the root's
// properties match rootKeywords(), "property" matches propertyKeywords(), "item" matches
// itemKeywords(), the option object matches optionKeywords(), and the "type" enum matches types().
// Its reference formats are the ones record_kind::format gives, so "uuid" stands for a task and
// "task" is not listed. The text is looser than the record contract:
// {"type":"object","properties":{}} satisfies it, while contractProblems() reports a missing
// "title" and, for a task, a missing "stage" as well.
const std::string& RecordSchema::recordText() {
  // The raw literal opens with a line feed after its delimiter; the document
  // starts after it and ends with its own last line feed.
  static const std::string kText = std::string(R"ovra(
{
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "$id": "https://ovra.app/schema/record.schema.json",
  "title": "record",
  "description": "Мета-схема типа записи Ovra: чистое подмножество JSON Schema 2020-12. Тип записи — плоский объект со свойствами простых типов; только стандартные ключевые слова, без расширений (x-*), ссылок и условий. Строка формата color — цвет для интерфейса: имя из палитры (blue, indigo, purple, pink, red, orange, yellow, green, mint, teal, brown, gray) или #RRGGBB. Строка формата uuid — связь с другой задачей; формат с именем вида (person, group, space, board, project) — ссылка на запись этого вида по её id; список таких строк — несколько связей. Объект бывает только формата blob — ссылка на файл рядом с журналом: {hash — sha256 64 hex-символами, type — MIME, size — байты}; его заполняет Ovra (звук). Неизвестный format по JSON Schema — аннотация: любая схема, прошедшая record, — обычная JSON Schema. Внутри схемы workspace у типа нет своего $schema.",
  "type": "object",
  "required": ["type", "properties"],
  "additionalProperties": false,
  "properties": {
    "$schema": {
      "const": "https://json-schema.org/draft/2020-12/schema"
    },
    "$id": {
      "type": "string",
      "format": "uri"
    },
    "title": {
      "type": "string"
    },
    "description": {
      "type": "string"
    },
    "type": {
      "const": "object"
    },
    "properties": {
      "type": "object",
      "propertyNames": {
        "pattern": "^[a-z][A-Za-z0-9]*$"
      },
      "additionalProperties": {
        "$ref": "#/$defs/property"
      }
    },
    "required": {
      "type": "array",
      "items": {
        "type": "string"
      },
      "uniqueItems": true
    },
    "additionalProperties": {
      "const": false
    }
  },
  "$defs": {
    "property": {
      "type": "object",
      "required": ["type"],
      "additionalProperties": false,
      "properties": {
        "type": {
          "enum": ["string", "number", "integer", "boolean", "array", "object"]
        },
        "title": {
          "type": "string"
        },
        "description": {
          "type": "string"
        },
        "default": true,
        "readOnly": {
          "type": "boolean"
        },
        "format": {
          "enum": ["date", "date-time", "time", "uri", "email", "color", "uuid", "person", "group", "space", "board", "project", "blob"]
        },
        "contentMediaType": {
          "enum": ["text/plain", "text/markdown"]
        },
        "minLength": {
          "type": "integer",
          "minimum": 0
        },
        "maxLength": {
          "type": "integer",
          "minimum": 0
        },
        "minimum": {
          "type": "number"
        },
        "maximum": {
          "type": "number"
        },
        "enum": {
          "$ref": "#/$defs/values"
        },
        "oneOf": {
          "$ref": "#/$defs/options"
        },
        "items": {
          "$ref": "#/$defs/item"
        },
        "uniqueItems": {
          "type": "boolean"
        }
      }
    },
    "item": {
      "type": "object",
      "required": ["type"],
      "additionalProperties": false,
      "properties": {
        "type": {
          "const": "string"
        },
        "format": {
          "enum": ["uuid", "person", "group", "space", "board", "project"]
        },
        "enum": {
          "$ref": "#/$defs/values"
        },
        "oneOf": {
          "$ref": "#/$defs/options"
        }
      }
    },
    "values": {
      "type": "array",
      "items": {
        "type": "string"
      },
      "minItems": 1,
      "uniqueItems": true
    },
    "options": {
      "type": "array",
      "minItems": 1,
      "items": {
        "type": "object",
        "required": ["const"],
        "additionalProperties": false,
        "properties": {
          "const": {
            "type": "string"
          },
          "title": {
            "type": "string"
          },
          "description": {
            "type": "string"
          }
        }
      }
    }
  }
}
)ovra").substr(1);
  // The string is initialized once, even when several threads make the first call, and every call
  // returns that same object. substr(1) drops the first character whatever it is: if "{" followed
  // the opening delimiter directly, the document would lose its brace. Quotes and backslashes
  // inside the raw literal need no escaping, since it ends only at a closing parenthesis followed
  // by ovra and a quote. The description holds Cyrillic letters, so the source and execution
  // character sets both have to be UTF-8 for the result to be valid UTF-8 JSON.
  return kText;
}

}  // namespace ovra
