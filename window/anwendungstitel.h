// The application's title, which the window's icon text and the error box's caption
// show.
#pragma once

#include <QString>

// The title from the program file: the name without its folder, cut before its first
// ".", every character after the first in lower case ("/usr/bin/KUNDEN.EXE" gives
// "Kunden").
QString anwendungstitel(const QString &programmdatei);
