// What the window does its own way on each platform, defined in window/linux/ and
// window/windows/ (systemeigen.cpp), which the build picks.
#pragma once

#include <QRect>
#include <QString>
#include <optional>
#include <string>

class QWidget;

// The file name `name` as the file layer takes it (storage/kundendatei.h).
std::string dateipfad(const QString &name);

// Whether the open and save dialogs are the system's own rather than Qt's.
extern const bool eigener_dialog_des_systems;

// What the system's own file dialog answered: the chosen name (empty when it was
// cancelled or gave none) and where on the screen it lay when it was confirmed (empty
// when it was cancelled).
struct Systemdialog {
    QString name;
    QRect flaeche;
};

// Shows the system's own open (`speichern` false) or save dialog over the window of
// `eltern`, offering `vorschlag` (a name, or empty: the working folder), and waits
// until it is closed. None where the system has no dialog of its own for this window
// (Linux; a Qt platform without the system's windows, as the tests' offscreen one):
// Qt's dialog is then shown.
std::optional<Systemdialog> dialog_des_systems(QWidget &eltern, bool speichern, const QString &vorschlag);
