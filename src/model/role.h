// Role: the role names by which the domain finds record types. A type
// declares in its "roles" value what it is to the domain; every domain query
// looks types up through these names, never by type identifier. A type may
// carry several roles (the base "event" type carries "task" and "event").
#ifndef OVRA_MODEL_ROLE_H_
#define OVRA_MODEL_ROLE_H_

#include <array>
#include <string_view>

namespace ovra::Role {

inline constexpr std::string_view workspace = "workspace";
inline constexpr std::string_view space = "space";
inline constexpr std::string_view board = "board";
inline constexpr std::string_view task = "task";
inline constexpr std::string_view project = "project";
inline constexpr std::string_view person = "person";
inline constexpr std::string_view group = "group";
inline constexpr std::string_view comment = "comment";
inline constexpr std::string_view note = "note";
inline constexpr std::string_view event = "event";
inline constexpr std::string_view location = "location";
inline constexpr std::string_view audio = "audio";
inline constexpr std::string_view schedule = "schedule";
inline constexpr std::string_view zone = "zone";

// Twelve role names in this order; "schedule" and "zone" are not among them.
inline constexpr std::array<std::string_view, 12> all = {
    workspace, space, board, task, project, person, group, location, event, comment, note, audio};

}  // namespace ovra::Role

#endif  // OVRA_MODEL_ROLE_H_
