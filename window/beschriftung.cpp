#include "window/beschriftung.h"

#include <QLabel>

void beschriftungen_einpassen(QWidget &bereich) {
    for (QLabel *label : bereich.findChildren<QLabel *>()) {
        QRect platz = label->geometry();
        const int noetig = label->sizeHint().width();
        if (noetig <= platz.width()) continue;
        platz.setWidth(noetig);
        const QWidget *feld = label->buddy();
        if (feld && feld->parentWidget() == label->parentWidget() && label->x() < feld->x() &&
            platz.right() + 1 + beschriftungsabstand > feld->x())
            platz.moveRight(feld->x() - 1 - beschriftungsabstand);
        label->setGeometry(platz);
    }
}
