#include "window/systemeigen.h"

#include <QFile>

// The system's own encoding of names, as every other program on the machine writes them.
std::string dateipfad(const QString &name) { return QFile::encodeName(name).toStdString(); }

// Qt's own dialog, in German whatever the desktop, with the same look on every desktop.
const bool eigener_dialog_des_systems = false;

std::optional<Systemdialog> dialog_des_systems(QWidget &, bool, const QString &) { return std::nullopt; }
