// The base markup document: the record types and relations of a new
// workspace, as one type graph document. Stored graphs are compared with it
// value by value, so key order and every text matter: edit with care, and
// add an upgrade entry for anything that older graphs must receive.
#include "model/markup.h"

namespace ovra {

namespace {

// Everything between the raw-string delimiters is data: a C++ comment placed inside would become
// part of the JSON, which has no comment syntax. Each schema sets additionalProperties to false,
// so a new field must be listed under the properties of its type. A relation's key does not
// identify it alone: "tasks" runs from board to both task and event, and "budget" from zone to
// three types, so key, from and to count together. The event type also has the role "task" and
// repeats task's stage constants and default, so a change to the stages has to be made in both.
constexpr std::string_view kBaseMarkup = R"json(
{
  "types": [
    {
      "key": "workspace",
      "title": "Workspace",
      "description": "Корень: всё остальное лежит в нём.",
      "roles": ["workspace"],
      "schema": {
        "type": "object",
        "properties": {
          "title": {"type": "string", "minLength": 1}
        },
        "additionalProperties": false
      }
    },
    {
      "key": "space",
      "title": "Space",
      "description": "Сфера жизни или работы: свои доски и проекты.",
      "roles": ["space"],
      "schema": {
        "type": "object",
        "properties": {
          "id": {"type": "string", "readOnly": true},
          "title": {"type": "string", "minLength": 1},
          "color": {"type": "string", "title": "Цвет", "format": "color"},
          "notes": {"type": "string", "contentMediaType": "text/markdown"}
        },
        "required": ["id", "title"],
        "additionalProperties": false
      }
    },
    {
      "key": "board",
      "title": "Board",
      "description": "Поток задач с лимитом незавершённого.",
      "roles": ["board"],
      "schema": {
        "type": "object",
        "properties": {
          "id": {"type": "string", "readOnly": true},
          "title": {"type": "string", "minLength": 1},
          "color": {"type": "string", "title": "Цвет", "format": "color"},
          "notes": {"type": "string", "contentMediaType": "text/markdown"}
        },
        "required": ["id", "title"],
        "additionalProperties": false
      }
    },
    {
      "key": "task",
      "title": "Task",
      "description": "Задача: её поток — история поля stage.",
      "roles": ["task"],
      "schema": {
        "type": "object",
        "properties": {
          "id": {"type": "string", "format": "uuid", "readOnly": true},
          "title": {"type": "string", "minLength": 1},
          "color": {"type": "string", "title": "Цвет", "format": "color"},
          "stage": {"type": "string", "oneOf": [{"const": "queue"}, {"const": "active"}, {"const": "waiting"}, {"const": "done"}], "default": "queue"},
          "notes": {"type": "string", "contentMediaType": "text/markdown"},
          "waitingFor": {"type": "string"},
          "checkAt": {"type": "string", "format": "date-time"},
          "createdAt": {"type": "string", "format": "date-time", "readOnly": true},
          "startedAt": {"type": "string", "format": "date-time", "readOnly": true},
          "finishedAt": {"type": "string", "format": "date-time", "readOnly": true}
        },
        "required": ["id", "title", "stage"],
        "additionalProperties": false
      }
    },
    {
      "key": "project",
      "title": "Project",
      "description": "Результат, к которому ведут задачи.",
      "roles": ["project"],
      "schema": {
        "type": "object",
        "properties": {
          "id": {"type": "string", "format": "uuid", "readOnly": true},
          "title": {"type": "string", "minLength": 1},
          "color": {"type": "string", "title": "Цвет", "format": "color"},
          "status": {"type": "string", "title": "Статус", "oneOf": [{"const": "active", "title": "Идёт"}, {"const": "paused", "title": "На паузе"}, {"const": "done", "title": "Завершён"}], "default": "active"},
          "dueAt": {"type": "string", "title": "Срок", "format": "date"},
          "notes": {"type": "string", "contentMediaType": "text/markdown"},
          "createdAt": {"type": "string", "format": "date-time", "readOnly": true}
        },
        "required": ["id", "title", "status"],
        "additionalProperties": false
      }
    },
    {
      "key": "person",
      "title": "Person",
      "roles": ["person"],
      "schema": {
        "type": "object",
        "properties": {
          "id": {"type": "string", "format": "uuid", "readOnly": true},
          "title": {"type": "string", "title": "Имя", "minLength": 1},
          "color": {"type": "string", "title": "Цвет", "format": "color"},
          "email": {"type": "string", "title": "Почта", "format": "email"},
          "phone": {"type": "string", "title": "Телефон"},
          "notes": {"type": "string", "contentMediaType": "text/markdown"},
          "createdAt": {"type": "string", "format": "date-time", "readOnly": true}
        },
        "required": ["id", "title"],
        "additionalProperties": false
      }
    },
    {
      "key": "group",
      "title": "Group",
      "roles": ["group"],
      "schema": {
        "type": "object",
        "properties": {
          "id": {"type": "string", "format": "uuid", "readOnly": true},
          "title": {"type": "string", "minLength": 1},
          "color": {"type": "string", "title": "Цвет", "format": "color"},
          "notes": {"type": "string", "contentMediaType": "text/markdown"},
          "createdAt": {"type": "string", "format": "date-time", "readOnly": true}
        },
        "required": ["id", "title"],
        "additionalProperties": false
      }
    },
    {
      "key": "location",
      "title": "Location",
      "description": "Где: адрес, место встречи, контекст задачи («дома», «в офисе»).",
      "roles": ["location"],
      "schema": {
        "type": "object",
        "properties": {
          "id": {"type": "string", "format": "uuid", "readOnly": true},
          "title": {"type": "string", "minLength": 1},
          "color": {"type": "string", "title": "Цвет", "format": "color"},
          "address": {"type": "string", "title": "Адрес"},
          "latitude": {"type": "number", "title": "Широта", "minimum": -90, "maximum": 90},
          "longitude": {"type": "number", "title": "Долгота", "minimum": -180, "maximum": 180},
          "notes": {"type": "string", "contentMediaType": "text/markdown"},
          "createdAt": {"type": "string", "format": "date-time", "readOnly": true}
        },
        "required": ["id", "title"],
        "additionalProperties": false
      }
    },
    {
      "key": "event",
      "title": "Event",
      "description": "Задача со временем: встреча, визит, звонок. Идёт по тому же потоку, что и задача, и стоит в календаре.",
      "roles": ["task", "event"],
      "schema": {
        "type": "object",
        "properties": {
          "id": {"type": "string", "format": "uuid", "readOnly": true},
          "title": {"type": "string", "minLength": 1},
          "color": {"type": "string", "title": "Цвет", "format": "color"},
          "stage": {"type": "string", "oneOf": [{"const": "queue"}, {"const": "active"}, {"const": "waiting"}, {"const": "done"}], "default": "queue"},
          "startAt": {"type": "string", "title": "Начало", "format": "date-time"},
          "endAt": {"type": "string", "title": "Конец", "format": "date-time"},
          "place": {"type": "string", "title": "Где"},
          "notes": {"type": "string", "contentMediaType": "text/markdown"},
          "waitingFor": {"type": "string"},
          "checkAt": {"type": "string", "format": "date-time"},
          "createdAt": {"type": "string", "format": "date-time", "readOnly": true},
          "startedAt": {"type": "string", "format": "date-time", "readOnly": true},
          "finishedAt": {"type": "string", "format": "date-time", "readOnly": true}
        },
        "required": ["id", "title", "stage"],
        "additionalProperties": false
      }
    },
    {
      "key": "comment",
      "title": "Comment",
      "description": "Запись к задаче: что сделано, с кем договорились.",
      "roles": ["comment"],
      "schema": {
        "type": "object",
        "properties": {
          "text": {"type": "string", "minLength": 1}
        },
        "required": ["text"],
        "additionalProperties": false
      }
    },
    {
      "key": "note",
      "title": "Day Note",
      "description": "Запись дня на доске: итог, мысль, что мешало.",
      "roles": ["note"],
      "schema": {
        "type": "object",
        "properties": {
          "text": {"type": "string", "minLength": 1}
        },
        "required": ["text"],
        "additionalProperties": false
      }
    },
    {
      "key": "audio",
      "title": "Audio Recording",
      "description": "Аудиозапись — запись голоса, вложение любой записи (задачи, человека, проекта, группы, локации, дня). Системный тип: узлы заводит и ведёт Ovra, файл лежит рядом с журналом (blobs/).",
      "roles": ["audio"],
      "schema": {
        "type": "object",
        "properties": {
          "blob": {"type": "object", "title": "Файл", "format": "blob", "readOnly": true},
          "duration": {"type": "number", "title": "Длительность", "minimum": 0},
          "recordedAt": {"type": "string", "title": "Записано", "format": "date-time"},
          "transcript": {"type": "string", "title": "Текст", "contentMediaType": "text/plain"},
          "timing": {"type": "object", "title": "Время слов", "format": "blob", "readOnly": true},
          "transcriptState": {"type": "string", "title": "Расшифровка", "enum": ["none", "pending", "running", "done", "edited", "failed"], "default": "none"},
          "transcriptLanguage": {"type": "string", "title": "Язык"},
          "transcriptEngine": {"type": "string", "title": "Движок"},
          "transcriptModel": {"type": "string", "title": "Модель"},
          "transcriptError": {"type": "string", "title": "Причина отказа"}
        },
        "required": ["blob"],
        "additionalProperties": false
      }
    },
    {
      "key": "schedule",
      "title": "Schedule",
      "description": "Расписание: когда действует (даты, дни недели, каждые N недель, кроме дат) и какие окна в нём есть. Может замещать другие расписания на свои дни: отпуск отключает будни.",
      "roles": ["schedule"],
      "schema": {
        "type": "object",
        "properties": {
          "id": {"type": "string", "format": "uuid", "readOnly": true},
          "title": {"type": "string", "minLength": 1},
          "color": {"type": "string", "title": "Цвет", "format": "color"},
          "from": {"type": "string", "title": "С даты", "format": "date"},
          "until": {"type": "string", "title": "По дату", "format": "date"},
          "weekdays": {"type": "array", "title": "Дни недели", "items": {"type": "string", "oneOf": [{"const": "mon", "title": "Пн"}, {"const": "tue", "title": "Вт"}, {"const": "wed", "title": "Ср"}, {"const": "thu", "title": "Чт"}, {"const": "fri", "title": "Пт"}, {"const": "sat", "title": "Сб"}, {"const": "sun", "title": "Вс"}]}, "uniqueItems": true},
          "everyWeeks": {"type": "integer", "title": "Каждые N недель", "minimum": 1, "maximum": 52},
          "anchor": {"type": "string", "title": "Недели от", "format": "date"},
          "except": {"type": "array", "title": "Кроме дат", "items": {"type": "string"}, "uniqueItems": true},
          "notes": {"type": "string", "contentMediaType": "text/markdown"},
          "createdAt": {"type": "string", "format": "date-time", "readOnly": true}
        },
        "required": ["id", "title"],
        "additionalProperties": false
      }
    },
    {
      "key": "zone",
      "title": "Time Window",
      "description": "Окно расписания: время (может переходить через полночь), в пределах которого живут задачи. Не задача: границы, а не дело. Условие повторения необязательно — без него как у расписания, с ним — уже.",
      "roles": ["zone"],
      "schema": {
        "type": "object",
        "properties": {
          "id": {"type": "string", "format": "uuid", "readOnly": true},
          "title": {"type": "string", "minLength": 1},
          "color": {"type": "string", "title": "Цвет", "format": "color"},
          "start": {"type": "string", "title": "Начало", "format": "time", "default": "09:00"},
          "end": {"type": "string", "title": "Конец", "format": "time", "default": "10:00"},
          "weekdays": {"type": "array", "title": "Дни недели", "items": {"type": "string", "oneOf": [{"const": "mon", "title": "Пн"}, {"const": "tue", "title": "Вт"}, {"const": "wed", "title": "Ср"}, {"const": "thu", "title": "Чт"}, {"const": "fri", "title": "Пт"}, {"const": "sat", "title": "Сб"}, {"const": "sun", "title": "Вс"}]}, "uniqueItems": true},
          "everyWeeks": {"type": "integer", "title": "Каждые N недель", "minimum": 1, "maximum": 52},
          "anchor": {"type": "string", "title": "Недели от", "format": "date"},
          "from": {"type": "string", "title": "С даты", "format": "date"},
          "until": {"type": "string", "title": "По дату", "format": "date"},
          "except": {"type": "array", "title": "Кроме дат", "items": {"type": "string"}, "uniqueItems": true},
          "notes": {"type": "string", "contentMediaType": "text/markdown"},
          "createdAt": {"type": "string", "format": "date-time", "readOnly": true}
        },
        "required": ["id", "title", "start", "end"],
        "additionalProperties": false
      }
    }
  ],
  "relations": [
    {"key": "spaces", "from": "workspace", "to": "space", "title": "Spaces", "inverseTitle": "Workspace", "many": true, "contains": true},
    {"key": "people", "from": "workspace", "to": "person", "title": "People", "inverseTitle": "Workspace", "many": true, "contains": true},
    {"key": "groups", "from": "workspace", "to": "group", "title": "Groups", "inverseTitle": "Workspace", "many": true, "contains": true},
    {"key": "boards", "from": "space", "to": "board", "title": "Boards", "inverseTitle": "Space", "many": true, "contains": true},
    {"key": "projects", "from": "space", "to": "project", "title": "Projects", "inverseTitle": "Space", "many": true, "contains": true},
    {"key": "tasks", "from": "board", "to": "task", "title": "Tasks", "inverseTitle": "Boards", "many": true, "contains": true},
    {"key": "notes", "from": "board", "to": "note", "title": "Day Notes", "inverseTitle": "Board", "many": true, "contains": true},
    {"key": "comments", "from": "task", "to": "comment", "title": "Comments", "inverseTitle": "Task", "many": true, "contains": true},
    {"key": "project", "from": "task", "to": "project", "title": "Project", "inverseTitle": "Tasks"},
    {"key": "assignee", "from": "task", "to": "person", "title": "Assignee", "inverseTitle": "Tasks"},
    {"key": "related", "from": "task", "to": "task", "title": "Related Tasks", "inverseTitle": "Related From", "many": true},
    {"key": "groups", "from": "person", "to": "group", "title": "Groups", "inverseTitle": "Members", "many": true},
    {"key": "project", "from": "board", "to": "project", "title": "Project", "inverseTitle": "Boards"},
    {"key": "owner", "from": "project", "to": "person", "title": "Owner", "inverseTitle": "Projects"},
    {"key": "tasks", "from": "board", "to": "event", "title": "Tasks", "inverseTitle": "Boards", "many": true, "contains": true},
    {"key": "comments", "from": "event", "to": "comment", "title": "Comments", "inverseTitle": "Task", "many": true, "contains": true},
    {"key": "assignee", "from": "event", "to": "person", "title": "Assignee", "inverseTitle": "Tasks"},
    {"key": "people", "from": "event", "to": "person", "title": "People", "inverseTitle": "Events", "many": true},
    {"key": "project", "from": "event", "to": "project", "title": "Project", "inverseTitle": "Events"},
    {"key": "locations", "from": "workspace", "to": "location", "title": "Locations", "inverseTitle": "Workspace", "many": true, "contains": true},
    {"key": "location", "from": "task", "to": "location", "title": "Location", "inverseTitle": "Tasks"},
    {"key": "location", "from": "event", "to": "location", "title": "Location", "inverseTitle": "Events"},
    {"key": "location", "from": "person", "to": "location", "title": "Location", "inverseTitle": "People"},
    {"key": "location", "from": "project", "to": "location", "title": "Location", "inverseTitle": "Projects"},
    {"key": "audio", "from": "*", "to": "audio", "title": "Audio Recordings", "inverseTitle": "Attached To", "many": true},
    {"key": "waitsFor", "from": "*", "to": "*", "title": "Waits For", "inverseTitle": "Blocks", "many": true},
    {"key": "schedules", "from": "space", "to": "schedule", "title": "Schedules", "inverseTitle": "Space", "many": true, "contains": true},
    {"key": "zones", "from": "schedule", "to": "zone", "title": "Time Windows", "inverseTitle": "Schedule", "many": true, "contains": true},
    {"key": "replaces", "from": "schedule", "to": "schedule", "title": "Replaces", "inverseTitle": "Replaced By", "many": true},
    {"key": "budget", "from": "zone", "to": "project", "title": "Budget", "inverseTitle": "Budget Windows", "many": true},
    {"key": "budget", "from": "zone", "to": "space", "title": "Budget", "inverseTitle": "Budget Windows", "many": true},
    {"key": "budget", "from": "zone", "to": "board", "title": "Budget", "inverseTitle": "Budget Windows", "many": true},
    {"key": "zone", "from": "*", "to": "zone", "title": "Time Window", "inverseTitle": "Window Tasks"}
  ]
}
)json";

}  // namespace

// The view refers to a literal with static storage, so it stays valid for the whole run, and
// nothing is copied, parsed or freed here. The text begins and ends with a line feed, because a
// raw string keeps the breaks next to its delimiters; JSON allows that white space. Relations that
// are not "many" or "contains" leave the member out instead of storing false. JSONObject equality
// compares members one by one in order, so spelling out "many": false would make the parsed
// relation unequal to one without it.
std::string_view Markup::baseText() { return kBaseMarkup; }

}  // namespace ovra
