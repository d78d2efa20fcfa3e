#include "window/programmstart.h"

#include <QApplication>

#include "storage/kundendatei.h"
#include "window/uebersetzung.h"
#include "window/unit1.h"

int programm_ausfuehren(int &argc, char **argv) {
    // A file size limit is a full disk to this program: the write then fails with
    // EFBIG and the user reads "Zu wenig Speicherplatz" instead of the program dying.
    kundendatei_vorbereiten();

    QApplication app(argc, argv);
    qt_texte_deutsch();  // without Qt's translation the program still works, in Qt's English
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.kunden"));
    // The window class (WM_CLASS) taskbars match the menu entry by, whatever the
    // program file is called.
    QCoreApplication::setApplicationName(QStringLiteral("kunden"));

    TForm1 Form1;
    Form1.show();
    return app.exec();
}
