/*
 * Answers Qt's requests for accessible interfaces by class name; a null answer leaves the object
 * to Qt's other factories.
 */
#include "window/zugang.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>

#include "window/unit1.h"

namespace {

QAccessibleInterface *zugang_fuer(const QString &klasse, QObject *objekt) {
    if (!objekt || !objekt->isWidgetType()) return nullptr;
    auto *widget = static_cast<QWidget *>(objekt);
    if (klasse == QLatin1String("TForm1")) return new QAccessibleWidget(widget, QAccessible::Window);
    // Other widgets can be a QFrame too, so the object name decides.
    if (klasse == QLatin1String("QFrame") && objekt->objectName() == QLatin1String("Pneu"))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    return nullptr;
}

}  // namespace

void zugang_einrichten() {
    // The initialiser runs on the first call only, so further windows install nothing.
    static const bool eingerichtet = [] {
        QAccessible::installFactory(zugang_fuer);
        return true;
    }();
    (void)eingerichtet;
}
