// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What libavformat, libavcodec and libswscale log (and libx264, which logs through libavcodec)
// goes into the program's event log instead of straight to stderr: warnings and errors, each cause
// (the library's message, whatever numbers it holds) once, and again at most once an hour with
// the count of its repeats. Information lines (x264's banner and statistics for every file) are
// only shown when the category's info level is switched on (QT_LOGGING_RULES).

#include <QLoggingCategory>

#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcLibav)

namespace avicap {

// Installs the route; the first call does, later ones do nothing. Safe on any thread.
void routeLibavLog();

// A secret (a camera's password) that no line of the route may show: it, and any URL's
// password, become "***" or are left out. Safe on any thread; kept for the program's life.
void hideInLibavLog(const std::string& secret);

} // namespace avicap
