#include "game/visit_log.h"

#include <cstdio>

#include "door/cp437.h"

namespace game {

namespace {

std::string TimeStamp(const door::LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// The record is one line a field: a name that holds a line end (no drop
// file gives one) is cut there.
std::string OneLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace

void BeginVisitLog(Visit& v) {
  gamefiles::VisitFacts facts;
  facts.start = facts.seen = TimeStamp(v.door.clock().Now());
  facts.line = v.door.LocalMode() ? "local" : "port " + OneLine(v.door.Message(33));
  facts.vertical = v.Vertical;
  facts.horizontal = v.Horizontal;
  facts.player = OneLine(v.door.CallerName());
  facts.playerJson = door::Cp437Json(facts.player);
  // The log is the sysop's: a visit that cannot keep its record plays on.
  if (!v.presence.Begin(facts).ok()) return;
  v.door.OnExit([&v] {
    const std::string& ending = v.door.Ending();
    v.presence.End(TimeStamp(v.door.clock().Now()), ending.empty() ? "ended" : ending);
  });
}

void NoteWhereabouts(Visit& v) { v.presence.Seen(v.Vertical, v.Horizontal, TimeStamp(v.door.clock().Now())); }

}  // namespace game
