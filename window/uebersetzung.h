// Qt's own texts (the buttons of message boxes, the file dialogs) in German, so that
// nothing in the program speaks English whatever the system's language.
#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

// Where Qt's German translation is looked for, in this order: the copy built into
// the program (when the build found one), then the folder of Qt's installed
// translations.
QStringList qt_uebersetzung_orte();

// Loads qtbase_de.qm from the first of `orte` that has it, installs it in the running
// application and makes German the default locale, so numbers and dates in the
// dialogs read German too. Returns the installed translator (owned by the
// application; deleting it uninstalls it), or nullptr when no place had the file:
// then Qt's texts stay English and everything else works as before.
QTranslator *qt_texte_deutsch(const QStringList &orte = qt_uebersetzung_orte());
