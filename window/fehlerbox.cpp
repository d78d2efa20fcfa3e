#include "window/fehlerbox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <new>
#include <stdexcept>
#include <utility>

#include "window/anwendungstitel.h"

QString meldung_mit_punkt(const QString &meldung) {
    if (!meldung.isEmpty() && meldung.back() > QLatin1Char('.')) return meldung + QLatin1Char('.');
    return meldung;
}

QString meldung_der_ausnahme(std::exception_ptr ausnahme) {
    try {
        std::rethrow_exception(std::move(ausnahme));
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Zu wenig Arbeitsspeicher");
    } catch (const std::length_error &) {
        // a container asked to grow beyond what can be addressed: memory, to the user
        return QStringLiteral("Zu wenig Arbeitsspeicher");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

void fehler_zeigen(QWidget *eltern, const QString &meldung) noexcept {
    try {
        QMessageBox box(QMessageBox::Critical, anwendungstitel(QCoreApplication::applicationFilePath()),
                        meldung_mit_punkt(meldung), QMessageBox::Ok, eltern);
        box.exec();
    } catch (...) {
        // Out of memory even for the box: the command has ended all the same.
    }
}
