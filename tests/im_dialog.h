// Answering a modal dialog in a test while the command that opened it waits.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

// Runs `zeigen`, which opens a modal dialog, and hands the dialog to `ansehen` once it
// is up. A dialog that `ansehen` leaves open is rejected afterwards; one that does
// not come up within ten seconds fails the test.
inline void im_dialog(const std::function<void()> &zeigen, const std::function<void(QDialog &)> &ansehen) {
    bool gesehen = false;
    QTimer wecker;
    const QDeadlineTimer frist(10000);
    QObject::connect(&wecker, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (frist.hasExpired()) wecker.stop();
            return;
        }
        wecker.stop();
        gesehen = true;
        ansehen(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    wecker.start(5);
    zeigen();
    QVERIFY2(gesehen, "no dialog came up");
}
