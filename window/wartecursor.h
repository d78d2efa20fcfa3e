#pragma once

#include <QGuiApplication>

// The wait cursor for as long as a long command runs; it comes back also when the
// command fails.
class Wartecursor {
public:
    Wartecursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Wartecursor() { QGuiApplication::restoreOverrideCursor(); }
    Wartecursor(const Wartecursor &) = delete;
    Wartecursor &operator=(const Wartecursor &) = delete;
};
