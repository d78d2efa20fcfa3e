/*
 * Tries the given folders in order and keeps the first translator that both loads and installs;
 * German becomes the default locale beforehand, whatever the outcome.
 */
#include "window/uebersetzung.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QStringList qt_uebersetzung_orte() {
    return {QStringLiteral(":/uebersetzung"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QTranslator *qt_texte_deutsch(const QStringList &orte) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto *uebersetzer = new QTranslator(QCoreApplication::instance());
    for (const QString &ort : orte) {
        if (ort.isEmpty()) continue;  // an empty folder would mean the current one
        if (uebersetzer->load(QStringLiteral("qtbase_de"), ort) && QCoreApplication::installTranslator(uebersetzer))
            return uebersetzer;
    }
    // As a child of the application it would otherwise stay allocated until the program ends.
    delete uebersetzer;
    return nullptr;
}
