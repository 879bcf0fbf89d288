// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/CommandWords.h"

// Walks the text once, gathering a word until an unquoted blank ends it, so quoted and bare pieces
// that touch join: a'b c'd is the one word "ab cd". The caller's list is assigned after the last
// check and stays as it was on failure.
std::optional<std::string> SplitCommandWords(const std::string& text, QStringList& words)
{
    QStringList result;
    std::string word;
    bool inWord = false; // '' makes an empty word
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                result.append(QString::fromStdString(word));
            word.clear();
            inWord = false;
            continue;
        }
        // Set before the character is looked at, so that a quote pair holding nothing still counts
        // as a word.
        inWord = true;
        if (c == '\\') {
            if (++i < text.size() && text[i] != '\n')
                word += text[i];
        } else if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string::npos)
                return "\"" + text + "\" has a ' that is not closed";
            word += text.substr(i + 1, end - i - 1);
            // The loop's own ++i then steps past the closing quote.
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= text.size())
                    return "\"" + text + "\" has a \" that is not closed";
                if (text[i] == '"')
                    break;
                // Within double quotes a backslash keeps only these, as the shell's does.
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::string("$`\"\\\n").find(text[i + 1]) != std::string::npos) {
                    // A backslash before a newline drops both, joining the two lines.
                    if (text[++i] != '\n')
                        word += text[i];
                } else {
                    word += text[i];
                }
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        result.append(QString::fromStdString(word));
    // An empty first word, as in '' x, could not be started either.
    if (result.isEmpty() || result.front().isEmpty())
        return "\"" + text + "\" names no program to run";
    words = result;
    return std::nullopt;
}
