#include <QApplication>
#include <csignal>

#include "window/unit1.h"

int main(int argc, char *argv[]) {
    // A file size limit is a full disk to this program: the write then fails with
    // EFBIG and the user reads "Zu wenig Speicherplatz" instead of the program dying.
    std::signal(SIGXFSZ, SIG_IGN);

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("kunden"));

    TForm1 Form1;
    Form1.show();
    return app.exec();
}
