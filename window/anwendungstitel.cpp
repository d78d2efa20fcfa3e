/*
 * Works on the path's text alone; a file name that starts with "." gives an empty title.
 */
#include "window/anwendungstitel.h"

#include <QFileInfo>

QString anwendungstitel(const QString &programmdatei) {
    QString name = QFileInfo(programmdatei).fileName();
    const qsizetype punkt = name.indexOf(QLatin1Char('.'));
    if (punkt >= 0) name.truncate(punkt);
    return name.left(1) + name.mid(1).toLower();
}
