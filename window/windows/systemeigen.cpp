#include "window/systemeigen.h"

// UTF-8, which the file layer turns into the wide name the system takes: the ANSI code
// page that QFile::encodeName gives here cannot hold every name.
std::string dateipfad(const QString &name) { return name.toUtf8().toStdString(); }

// Windows users know Explorer's open and save dialogs, with their texts in the
// system's language.
const bool eigener_dialog_des_systems = true;
