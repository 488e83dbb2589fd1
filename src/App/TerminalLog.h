#pragma once

#include <QString>
#include <QtGlobal>

namespace Vorazar::TerminalLog {

// Our categories ("<bundle identifier>.<Category>") are enabled at every level, so the system
// log gets the full record. The terminal shows their warnings and errors, and the lower levels
// only where Qt's logging rules turn them on: `rules` (QT_LOGGING_RULES in the application, whose
// rules Qt also applies after these) on top of "info and debug off". Qt's own categories keep
// their rules. Call once, before the categories are used; uninstall() puts Qt's filter back.
void install(const QString &rules);
void uninstall();

// Whether a message of `category` at `type` goes on to the terminal.
bool shows(const char *category, QtMsgType type);

} // namespace Vorazar::TerminalLog
