/*
 * Fits the designed outer frame into the screen's free area before placing the window.
 */
#include "window/fensterlage.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QRect fensterlage(QRect entworfen, const QRect &frei) {
    if (frei.isEmpty() || frei.contains(entworfen)) return entworfen;
    // Shrunk first, so that std::clamp's upper bound is never below its lower.
    entworfen.setSize(entworfen.size().boundedTo(frei.size()));
    // right() is the last pixel inside, hence the + 1: with 0 to 1919 free, width 800 starts at
    // 1120 at most.
    entworfen.moveTo(std::clamp(entworfen.left(), frei.left(), frei.right() + 1 - entworfen.width()),
                     std::clamp(entworfen.top(), frei.top(), frei.bottom() + 1 - entworfen.height()));
    return entworfen;
}

void fenster_platzieren(QWidget &fenster, const QRect &entworfen, QSize rahmen) {
    QScreen *bildschirm = QGuiApplication::screenAt(entworfen.topLeft());
    if (!bildschirm) bildschirm = QGuiApplication::primaryScreen();
    const QRect aussen = bildschirm ? fensterlage(entworfen, bildschirm->availableGeometry()) : entworfen;
    fenster.move(aussen.topLeft());
    fenster.resize(aussen.size() - rahmen);
}
