// The board operations: check a request, apply one event, return it.
#include "board/board.h"
#include "model/ovra_core_error.h"

namespace ovra {

namespace {
[[noreturn]] void pending() { throw OvraCoreError::storage("not available yet"); }
}  // namespace

JournalEvent Board::add(std::string_view, const Item::Values&, const std::optional<std::string>&,
                        Date) { pending(); }
JournalEvent Board::move(const UUID&, Stage, const std::optional<std::string>&, Date) { pending(); }
std::optional<JournalEvent> Board::place(const UUID&, const std::optional<UUID>&, Date) { pending(); }
std::optional<JournalEvent> Board::toTop(const UUID&, Date) { pending(); }
JournalEvent Board::comment(const UUID&, std::string_view, Date) { pending(); }
JournalEvent Board::keep(const UUID&, Date, Date) { pending(); }
JournalEvent Board::note(std::string_view, Date) { pending(); }
JournalEvent Board::remove(const UUID&, Date) { pending(); }
std::optional<JournalEvent> Board::setLimits(const Limits&, Date) { pending(); }
std::string Board::cleanTitle(std::string_view) { pending(); }
std::optional<JournalEvent> Board::patch(const UUID&, const Patch&, Date) { pending(); }
std::optional<JournalEvent> Board::rename(const UUID&, std::string_view, Date) { pending(); }
std::optional<JournalEvent> Board::describe(const UUID&, std::string_view, Date) { pending(); }
std::optional<JournalEvent> Board::wait(const UUID&, std::string_view, std::optional<Date>, Date,
                                        const TimeZone&) { pending(); }
std::vector<JournalEvent> Board::retype(const UUID&, std::string_view, Date) { pending(); }
std::vector<Board::Backlink> Board::backlinks(const UUID&) const { return {}; }
std::optional<std::vector<Change>> Board::inverse(const Change&) const { return std::nullopt; }
std::optional<std::vector<Change>> Board::inverse(std::span<const JournalEvent>) const {
  return std::nullopt;
}
std::vector<JournalEvent> Board::revert(std::span<const Change>, Date) { return {}; }

}  // namespace ovra
