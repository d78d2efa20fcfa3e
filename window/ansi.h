// Text crosses into bytes here and only here: what the user types is stored in
// Windows-1252, one byte per character, and decoded again for display.
#pragma once

#include <QString>
#include <string>
#include <string_view>

// The first `hoechstens` characters of `text` in Windows-1252. A character the code
// page lacks becomes its nearest letter or sign as Windows' best fit has it ("Ł" "L",
// "≤" "="), or "?" where there is none; one byte like any other.
std::string nach_ansi(const QString &text, std::size_t hoechstens);

QString von_ansi(std::string_view bytes);
