// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A command's text split into words the way a POSIX shell splits them (blanks between words,
// 'single' and "double" quotes, backslashes), with nothing expanded or run: $(...), ~, * and ;
// are plain characters of their word. QProcess::splitCommand knows double quotes only, so
// "sh -c 'a b' _" would not come out as the shell's three words.

#include <QStringList>

#include <optional>
#include <string>

// The words of text; the reason when a quote is not closed or no word names a program.
std::optional<std::string> SplitCommandWords(const std::string& text, QStringList& words);
