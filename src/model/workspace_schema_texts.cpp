#include "model/workspace_schema_texts.h"

namespace ovra::workspace_schema_texts {

// The standard workspace schema.
const std::string_view standard = R"ovra({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "title": "workspace",
  "description": "Схема workspace Ovra — базовый набор. Типы записей по видам в $defs: person, group, space; у типа пространства в своих $defs — task, board, project. Каждый тип — схема в рамках record; документ целиком проверяется мета-схемой workspace.meta.json.",
  "$defs": {
    "person": {
      "$defs": {
        "person": {
          "type": "object",
          "properties": {
            "id": {
              "type": "string",
              "format": "uuid",
              "readOnly": true
            },
            "title": {
              "type": "string",
              "title": "Имя",
              "minLength": 1
            },
            "email": {
              "type": "string",
              "title": "Почта",
              "format": "email"
            },
            "phone": {
              "type": "string",
              "title": "Телефон"
            },
            "groups": {
              "type": "array",
              "title": "Группы",
              "items": {
                "type": "string",
                "format": "group"
              },
              "uniqueItems": true
            },
            "notes": {
              "type": "string",
              "contentMediaType": "text/markdown"
            },
            "createdAt": {
              "type": "string",
              "format": "date-time",
              "readOnly": true
            }
          },
          "required": ["id", "title"],
          "additionalProperties": false
        }
      }
    },
    "group": {
      "$defs": {
        "group": {
          "type": "object",
          "properties": {
            "id": {
              "type": "string",
              "format": "uuid",
              "readOnly": true
            },
            "title": {
              "type": "string",
              "minLength": 1
            },
            "notes": {
              "type": "string",
              "contentMediaType": "text/markdown"
            },
            "createdAt": {
              "type": "string",
              "format": "date-time",
              "readOnly": true
            }
          },
          "required": ["id", "title"],
          "additionalProperties": false
        }
      }
    },
    "space": {
      "$defs": {
        "space": {
          "type": "object",
          "properties": {
            "id": {
              "type": "string",
              "readOnly": true
            },
            "title": {
              "type": "string",
              "minLength": 1
            },
            "notes": {
              "type": "string",
              "contentMediaType": "text/markdown"
            }
          },
          "required": ["id", "title"],
          "additionalProperties": false,
          "$defs": {
            "task": {
              "$defs": {
                "task": {
                  "type": "object",
                  "properties": {
                    "id": {
                      "type": "string",
                      "format": "uuid",
                      "readOnly": true
                    },
                    "title": {
                      "type": "string",
                      "minLength": 1
                    },
                    "stage": {
                      "type": "string",
                      "oneOf": [
                        {
                          "const": "queue"
                        },
                        {
                          "const": "active"
                        },
                        {
                          "const": "waiting"
                        },
                        {
                          "const": "done"
                        }
                      ],
                      "default": "queue"
                    },
                    "notes": {
                      "type": "string",
                      "contentMediaType": "text/markdown"
                    },
                    "project": {
                      "type": "string",
                      "title": "Проект",
                      "format": "project"
                    },
                    "assignee": {
                      "type": "string",
                      "title": "Исполнитель",
                      "format": "person"
                    },
                    "waitingFor": {
                      "type": "string"
                    },
                    "checkAt": {
                      "type": "string",
                      "format": "date-time"
                    },
                    "related": {
                      "type": "array",
                      "title": "Связанные задачи",
                      "items": {
                        "type": "string",
                        "format": "uuid"
                      },
                      "uniqueItems": true
                    },
                    "createdAt": {
                      "type": "string",
                      "format": "date-time",
                      "readOnly": true
                    },
                    "startedAt": {
                      "type": "string",
                      "format": "date-time",
                      "readOnly": true
                    },
                    "finishedAt": {
                      "type": "string",
                      "format": "date-time",
                      "readOnly": true
                    }
                  },
                  "required": ["id", "title", "stage"],
                  "additionalProperties": false
                }
              }
            },
            "board": {
              "$defs": {
                "board": {
                  "type": "object",
                  "properties": {
                    "id": {
                      "type": "string",
                      "readOnly": true
                    },
                    "title": {
                      "type": "string",
                      "minLength": 1
                    },
                    "project": {
                      "type": "string",
                      "title": "Проект",
                      "format": "project"
                    },
                    "notes": {
                      "type": "string",
                      "contentMediaType": "text/markdown"
                    }
                  },
                  "required": ["id", "title"],
                  "additionalProperties": false
                }
              }
            },
            "project": {
              "$defs": {
                "project": {
                  "type": "object",
                  "properties": {
                    "id": {
                      "type": "string",
                      "format": "uuid",
                      "readOnly": true
                    },
                    "title": {
                      "type": "string",
                      "minLength": 1
                    },
                    "status": {
                      "type": "string",
                      "title": "Статус",
                      "oneOf": [
                        {
                          "const": "active",
                          "title": "Идёт"
                        },
                        {
                          "const": "paused",
                          "title": "На паузе"
                        },
                        {
                          "const": "done",
                          "title": "Завершён"
                        }
                      ],
                      "default": "active"
                    },
                    "owner": {
                      "type": "string",
                      "title": "Ответственный",
                      "format": "person"
                    },
                    "dueAt": {
                      "type": "string",
                      "title": "Срок",
                      "format": "date"
                    },
                    "notes": {
                      "type": "string",
                      "contentMediaType": "text/markdown"
                    },
                    "createdAt": {
                      "type": "string",
                      "format": "date-time",
                      "readOnly": true
                    }
                  },
                  "required": ["id", "title", "status"],
                  "additionalProperties": false
                }
              }
            }
          }
        }
      }
    }
  }
}
)ovra";

// The workspace meta-schema. It names the record meta-schema by the
// identifier that document declares.
const std::string_view meta = R"ovra({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "$id": "https://ovra.app/schema/workspace.meta.json",
  "title": "workspace (meta)",
  "description": "Мета-схема схемы workspace Ovra. Схема workspace — обычная JSON Schema: в $defs по видам лежат типы записей. Вид — объект с $defs: ключ — id типа, значение — тип в рамках record. У workspace виды person, group, space; у типа пространства (он же тип записи пространства) в своих $defs — виды task, board, project.",
  "type": "object",
  "required": ["$defs"],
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
    "$defs": {
      "type": "object",
      "required": ["person", "group", "space"],
      "additionalProperties": false,
      "properties": {
        "person": {
          "$ref": "#/$defs/recordKind"
        },
        "group": {
          "$ref": "#/$defs/recordKind"
        },
        "space": {
          "$ref": "#/$defs/spaceKind"
        }
      }
    }
  },
  "$defs": {
    "typeID": {
      "pattern": "^[a-z][A-Za-z0-9]*$"
    },
    "recordKind": {
      "type": "object",
      "required": ["$defs"],
      "additionalProperties": false,
      "properties": {
        "title": {
          "type": "string"
        },
        "description": {
          "type": "string"
        },
        "$defs": {
          "type": "object",
          "minProperties": 1,
          "propertyNames": {
            "$ref": "#/$defs/typeID"
          },
          "additionalProperties": {
            "$ref": "https://ovra.app/schema/record.schema.json"
          }
        }
      }
    },
    "spaceKind": {
      "type": "object",
      "required": ["$defs"],
      "additionalProperties": false,
      "properties": {
        "title": {
          "type": "string"
        },
        "description": {
          "type": "string"
        },
        "$defs": {
          "type": "object",
          "minProperties": 1,
          "propertyNames": {
            "$ref": "#/$defs/typeID"
          },
          "additionalProperties": {
            "$ref": "#/$defs/spaceType"
          }
        }
      }
    },
    "spaceType": {
      "type": "object",
      "required": ["type", "properties", "$defs"],
      "additionalProperties": false,
      "properties": {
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
          "$ref": "https://ovra.app/schema/record.schema.json#/properties/properties"
        },
        "required": {
          "$ref": "https://ovra.app/schema/record.schema.json#/properties/required"
        },
        "additionalProperties": {
          "const": false
        },
        "$defs": {
          "type": "object",
          "required": ["task", "board", "project"],
          "additionalProperties": false,
          "properties": {
            "task": {
              "$ref": "#/$defs/recordKind"
            },
            "board": {
              "$ref": "#/$defs/recordKind"
            },
            "project": {
              "$ref": "#/$defs/recordKind"
            }
          }
        }
      }
    }
  }
}
)ovra";

}  // namespace ovra::workspace_schema_texts
