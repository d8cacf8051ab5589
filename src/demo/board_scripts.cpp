// The five sample board histories. The step tables are the sample's content:
// each call below is one row, in the order the rows are added.
#include <string>
#include <utility>

#include "demo/demo_data.h"
#include "demo/script.h"

namespace ovra {
namespace {

// Writes the histories of five sample boards as journal events. Each DemoData method makes a
// Script for the given moment, task types and time zone, plays one fixed list of steps into it and
// returns its events, so no board's script depends on another's. Steps name a task by its title,
// and the constants here keep that text the same across calls. Values that point at records go
// through reference(), which leaves a step out while its record is absent. Graph passes find some
// of these tasks by exact title, so a change here alone makes them skip that task.
const std::string kEnglish = "Английский: 2 урока в неделю";
const std::string kVerbs = "Выучить 50 неправильных глаголов";
const std::string kAnalyses = "Сдать анализы";
const std::string kRunning = "Бегать 3 раза в неделю";
const std::string kResults = "Получить результаты анализов";
const std::string kOculist = "Записаться к окулисту";
const std::string kTap = "Починить кран на кухне";
const std::string kMixer = "Купить смеситель";
const std::string kBalcony = "Разобрать балкон";
const std::string kBike = "Продать старый велосипед";
const std::string kVacation = "Выбрать отпуск на зиму";
const std::string kReport = "Подготовить отчёт за квартал";
const std::string kMail = "Разобрать почту после отпуска";
const std::string kAccountant = "Позвонить бухгалтеру";
const std::string kDesign = "Согласовать дизайн с Ниви";
const std::string kHosting = "Перенести сайт на новый хостинг";
const std::string kPlan = "Подготовить план на октябрь";
const std::string kLoso = "Написать Лосо про встречу";
const std::string kDeduction = "Подать на налоговый вычет";

// The task types of the standard schema's first space type.
const TypeSet& standardTypes() { return WorkspaceSchema::standard().space.front().task; }

// A reference value step, added only when the record exists.
void reference(Script& script, const std::string& title, const char* key,
               const std::optional<std::string>& record, double daysAgo) {
  // An absent record drops only this value. Without refs.english, for example, the English task is
  // still created, moved and commented on, but gets no project.
  if (record) script.set(title, {{key, JSONValue(*record)}}, daysAgo);
}

}  // namespace

// Steps on one task are called in the order of its life, with ages that never grow: the English
// task is created at 7, moved and given its project at 5, and commented on at 2. Keep both orders
// when adding a step.
std::vector<JournalEvent> DemoData::personal(Date now, const Refs& refs, const Calendar& calendar) {
  Script s(now, 2, standardTypes(), calendar.timeZone());
  s.finished("Дочитать «Цель» Vodidor", 26, 6);
  s.finished("Записаться на курс английского", 18, 0.5);
  s.finished("Разобрать гардероб", 11, 1.2);
  s.finished("Настроить новый телефон", 3, 0.4);
  // The ticked first lesson agrees with the comment added at age 2, which says that lesson is
  // done. Change the two texts together.
  s.create(kEnglish, 7, "- [x] урок 1\n- [ ] урок 2\n- [ ] эссе к пятнице");
  s.move(kEnglish, Stage::active, 5);
  reference(s, kEnglish, "project", refs.english, 5);
  s.comment(kEnglish, "Сдал первый урок, эссе тяжело", 2);
  s.create("Обновить резюме", 40, "");
  s.create("Разобрать фото с отпуска", 20, "");
  // The two literals join into one Markdown link with nothing between them. The address itself
  // ends in a balanced pair of parentheses, so the last closing one belongs to the link and must
  // stay.
  s.create("Прочитать статью про Kanban", 6,
           "[Kanban: успешное эволюционное изменение]"
           "(https://ru.wikipedia.org/wiki/Канбан_(разработка))");
  s.create(kVerbs, 3, "");
  reference(s, kVerbs, "project", refs.english, 3);
  s.note("Неделя получилась ровной: по одному делу за раз.", 1);
  return s.events();
}

std::vector<JournalEvent> DemoData::healthBoard(Date now, const Refs& refs,
                                                const Calendar& calendar) {
  Script s(now, 2, standardTypes(), calendar.timeZone());
  s.finished("Записаться к стоматологу", 16, 0.5);
  s.finished("Вылечить зуб", 12, 4);
  s.finished(kAnalyses, 6, 0.3);
  // Dated 6, the start given to the finished task, and not its end at about 6 - 0.3 = 5.7, so the
  // project is set as work begins.
  reference(s, kAnalyses, "project", refs.checkup, 6);
  s.create(kRunning, 11, "");
  s.move(kRunning, Stage::active, 9);
  s.waiting(kResults, 5, 5, "ответа из клиники", -1);
  reference(s, kResults, "project", refs.checkup, 5);
  reference(s, kResults, "assignee", refs.doctor, 5);
  s.create(kOculist, 8, "");
  reference(s, kOculist, "project", refs.checkup, 8);
  s.create("Купить витамин D", 2, "");
  s.create("Выпить витамины", 15, "");
  return s.events();
}

std::vector<JournalEvent> DemoData::homeBoard(Date now, const Refs& refs, const Calendar& calendar) {
  // The "home" space type supplies the task types here, because the standard ones have neither the
  // "purchase" type nor the "place" and "budget" values that the steps below set.
  Script s(now, 2, schema().spaceType("home").task, calendar.timeZone());
  s.finished("Вызвать мастера по стиралке", 20, 3);
  s.finished("Купить подарок маме", 14, 1.5);
  s.finished("Заменить лампы в коридоре", 9, 0.3);
  s.finished("Собрать детям рюкзаки к школе", 4, 0.5);
  s.create(kTap, 5, "");
  s.move(kTap, Stage::active, 3);
  s.set(kTap, {{"place", JSONValue("home")}, {"budget", JSONValue(3000)}}, 3);
  reference(s, kTap, "project", refs.kitchen, 3);
  // The one create call in these scripts that names a task type. The price and shop set next go
  // with that type, while the other tasks here carry place or budget.
  s.create(kMixer, 2.5, "", "purchase");
  s.set(kMixer, {{"price", JSONValue(4500)}, {"shop", JSONValue("Строймаркет")}}, 2.5);
  reference(s, kMixer, "project", refs.kitchen, 2.5);
  s.create(kBalcony, 25, "");
  s.set(kBalcony, {{"place", JSONValue("home")}}, 25);
  s.create(kBike, 10, "");
  s.set(kBike, {{"place", JSONValue("dacha")}}, 10);
  s.create(kVacation, 1, "");
  s.set(kVacation, {{"budget", JSONValue(150000)}}, 1);
  return s.events();
}

namespace {

// The work board's finished tasks: title, start, days in progress.
struct Finished {
  const char* title;
  // Counted in days back from now. It must not be smaller than the days in progress, or the finish
  // would lie in the future: 5 and 0.4 put the finish about 4.6 days ago.
  double start;
  double days;
};
// The order of the rows is the order of the calls in main(), and it is not strictly by start: the
// row at 6.5 comes before the one at 7.5.
constexpr Finished kWorkDone[] = {
    {"Настроить бэкап NAS", 34, 1.5},
    {"Обновить сертификаты", 32.5, 0.4},
    {"Разобрать счета за август", 31, 2.2},
    {"Созвон с подрядчиком", 30, 0.2},
    {"Написать ТЗ на форму заявки", 28.5, 3.1},
    {"Починить сборку CI", 27, 0.8},
    {"Перенести почту на новый домен", 25, 4.5},
    {"Обновить README", 24, 0.3},
    {"Подготовить презентацию", 21.5, 2.6},
    {"Купить билеты на конференцию", 20, 0.5},
    {"Разобрать задачи в трекере", 18.5, 1.1},
    {"Проверить договор аренды", 17, 2.9},
    {"Настроить мониторинг диска", 15, 1.4},
    {"Ответить на письма клиентов", 13.5, 0.6},
    {"Сделать отчёт по расходам", 12, 3.4},
    {"Обновить macOS на imac", 10, 0.7},
    {"Записать видео для курса", 8.5, 2},
    {"Созвон по бюджету", 6.5, 0.3},
    {"Переписать раздел «Цены»", 7.5, 1.8},
    {"Оплатить налог", 5, 0.4},
};

}  // namespace

std::vector<JournalEvent> DemoData::main(Date now, const Refs& refs, const Calendar& calendar) {
  // Taken from DemoData and not written out, because the timeline pass finds this task through the
  // same function, for its plan dates and for a dependency.
  const std::string& site = siteTaskTitle();
  Script s(now, 3, standardTypes(), calendar.timeZone());
  for (const Finished& row : kWorkDone) s.finished(row.title, row.start, row.days);
  // Fractions of a day place these two close to now: 0.24 - 0.12 = 0.12 of a day is a finish just
  // under three hours ago, and 0.1 - 0.06 = 0.04 is one just under an hour ago.
  s.finished("Отправить акт сверки", 0.24, 0.12);
  s.finished("Разобрать входящие", 0.1, 0.06);
  s.create(kReport, 10.3,
           "- [x] выручка\n- [ ] расходы\n- [ ] прогноз на IV квартал\n\n"
           "Таблица — в Drive, лист «Q3».");
  s.move(kReport, Stage::active, 8.3);
  s.comment(kReport, "Выручку свёл, жду расходы от Ниви", 5);
  s.comment(kReport, "Ниви обещала расходы к пятнице", 1.5);
  s.create(site, 6.2, "Главная и раздел «Проекты». Макет: [Figma](https://www.figma.com)");
  s.move(site, Stage::active, 4.2);
  s.comment(site, "Главную сверстал, остались «Проекты»", 1);
  s.create(kMail, 2.25, "");
  // The only move in these scripts that carries a text, the reason for taking the task up.
  s.move(kMail, Stage::active, 0.25, "накопилось, мешает работать");
  s.waiting(kAccountant, 6.5, 6, "ответа по НДС", 0.5);
  s.waiting(kDesign, 9.5, 9, "правок от Ниви", -2);
  s.released("Пост про WIP-лимиты", 9, 7);
  // This title has no constant because one step uses it, yet the timeline pass looks it up too, as
  // the colour pass does with the released post above.
  s.create("Заказать картриджи HP 305", 12, "");
  s.create(kPlan, 2, "- [ ] цели месяца\n- [ ] что переносим\n- [ ] что выкидываем");
  s.create(kLoso, 0.1, "");
  s.create(kHosting, 3, "");
  s.top(kHosting, 1);
  s.link(kReport, kAccountant, 4);
  // The plan task is created at 2, so a link at 1.9 comes just after both of its ends exist. The
  // link above keeps the same rule: 4 is later than the creations at 10.3 and 6.5.
  s.link(kPlan, kReport, 1.9);
  reference(s, site, "project", refs.site, 4);
  reference(s, kDesign, "project", refs.site, 9);
  reference(s, kHosting, "project", refs.site, 3);
  reference(s, kDesign, "assignee", refs.nivi, 9);
  reference(s, kReport, "project", refs.report, 8);
  reference(s, kAccountant, "project", refs.report, 6.4);
  reference(s, kAccountant, "assignee", refs.accountant, 6.4);
  reference(s, kLoso, "assignee", refs.loso, 0.1);
  s.note("Много переключался между задачами. Завтра — сначала отчёт.", 2);
  s.note("Хороший день: закрыл два хвоста, почта под контролем.", 1);
  return s.events();
}

// The accountant's record is the same one the work board assigns, so one person has tasks on two
// boards. Both references carry age 7, that of the move to active.
std::vector<JournalEvent> DemoData::moneyBoard(Date now, const Refs& refs,
                                               const Calendar& calendar) {
  Script s(now, 2, standardTypes(), calendar.timeZone());
  s.finished("Оплатить коммуналку за август", 29, 0.2);
  s.finished("Перевести накопления на вклад", 21, 0.5);
  s.finished("Отменить лишние подписки", 13, 1.5);
  s.finished("Оплатить коммуналку за сентябрь", 2, 0.2);
  s.create(kDeduction, 9,
           "- [x] справка 2-НДФЛ\n- [ ] договор на лечение\n- [ ] декларация 3-НДФЛ");
  s.move(kDeduction, Stage::active, 7);
  reference(s, kDeduction, "project", refs.deduction, 7);
  reference(s, kDeduction, "assignee", refs.accountant, 7);
  s.create("Составить бюджет на октябрь", 1, "");
  s.create("Сравнить страховки для машины", 15, "");
  s.note("Расходы в сентябре — в плане, подушка пополнена.", 1.5);
  return s.events();
}

}  // namespace ovra
