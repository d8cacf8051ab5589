// The sample workspace's schema: the standard one with a "home" space type
// ("Семья") whose tasks know a place and a budget, and a purchase type.
#include <utility>

#include "demo/demo_data.h"
#include "model/ovra_core_error.h"
#include "zones/schedule_spec.h"

namespace ovra {
namespace {

using Property = RecordSchema::Property;
using Kind = RecordSchema::Kind;

Property placeProperty() {
  Property p;
  p.name = "place";
  p.kind = Kind::choice(RecordSchema::Options(
      {{"home", "Дома", std::nullopt}, {"dacha", "Дача", std::nullopt}, {"shop", "Магазин", std::nullopt}},
      true));
  p.title = "Где";
  return p;
}

// A whole number of roubles, never negative.
Property rublesProperty(const char* name, const char* title) {
  Property p;
  p.name = name;
  p.kind = Kind::integer();
  p.title = title;
  p.minimum = 0;
  return p;
}

Property shopProperty() {
  Property p;
  p.name = "shop";
  p.kind = Kind::text();
  p.title = "Где купить";
  return p;
}

RecordSchema makeHomeTask() {
  RecordSchema schema = WorkspaceSchema::standardTaskSchema();
  auto& props = schema.properties;
  auto at = props.end();
  for (auto it = props.begin(); it != props.end(); ++it) {
    if (it->name == "notes") {
      at = it + 1;
      break;
    }
  }
  props.insert(at, {placeProperty(), rublesProperty("budget", "Бюджет, ₽")});
  return schema;
}

// The standard task properties of these names, in this order, where present.
void copyStandard(std::vector<Property>& into, std::initializer_list<const char*> names) {
  const RecordSchema& standard = WorkspaceSchema::standardTaskSchema();
  for (const char* name : names) {
    if (const Property* p = standard.property(name)) into.push_back(*p);
  }
}

RecordSchema makePurchase() {
  std::vector<Property> props;
  copyStandard(props, {"id", "title", "stage", "notes"});
  props.push_back(rublesProperty("price", "Цена, ₽"));
  props.push_back(shopProperty());
  copyStandard(props, {"project", "createdAt", "startedAt", "finishedAt"});
  return RecordSchema(RecordKind::task, std::nullopt, "Покупка", std::nullopt, std::move(props),
                      WorkspaceSchema::standardTaskSchema().required);
}

WorkspaceSchema makeSchema() {
  WorkspaceSchema schema = WorkspaceSchema::standard();
  RecordSchema family = schema.space.front().schema;
  family.title = "Семья";
  // A refused edit leaves the schema as it was; the sample then lacks it.
  try {
    schema.addType("home", RecordKind::space, std::nullopt, family);
  } catch (const OvraCoreError&) {
  }
  schema.setSchema(DemoData::homeTask(), SchemaPath(RecordKind::task, "task", "home"));
  try {
    schema.addType("purchase", RecordKind::task, "home", DemoData::purchase());
  } catch (const OvraCoreError&) {
  }
  return schema;
}

}  // namespace

const RecordSchema& DemoData::homeTask() {
  static const RecordSchema schema = makeHomeTask();
  return schema;
}

const RecordSchema& DemoData::purchase() {
  static const RecordSchema schema = makePurchase();
  return schema;
}

const WorkspaceSchema& DemoData::schema() {
  static const WorkspaceSchema schema = makeSchema();
  return schema;
}

// One title for the site project, here and in the schedule templates.
static_assert(ScheduleSpec::siteProjectTitle.ends_with(DemoData::siteDomain));

const std::string& DemoData::siteProjectTitle() {
  static const std::string title(ScheduleSpec::siteProjectTitle);
  return title;
}

const std::string& DemoData::siteTaskTitle() {
  static const std::string title = "Обновить сайт " + std::string(siteDomain);
  return title;
}

}  // namespace ovra
