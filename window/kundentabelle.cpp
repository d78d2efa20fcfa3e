#include "window/kundentabelle.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>

#include "window/kundenmodell.h"

namespace {

constexpr int spaltenbreite = 120;
constexpr int zeilenhoehe = 24;
constexpr int textabstand = 2;  // text starts this far in from a cell's left and top edges

// Draws a cell as the item view would, but with its text left-aligned 2 px in from
// the left and top edges and clipped to the cell.
class ZellenDelegat : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (text.isEmpty()) return;
        const bool gewaehlt = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup gruppe = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        painter->save();
        painter->setClipRect(opt.rect);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(gruppe, gewaehlt ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(opt.rect.adjusted(textabstand, textabstand, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        painter->restore();
    }
};

}  // namespace

void tabelle_einrichten(QTableView &tabelle, KundenModell &modell) {
    tabelle.setModel(&modell);
    tabelle.setItemDelegate(new ZellenDelegat(&tabelle));

    QHeaderView *kopf = tabelle.horizontalHeader();
    kopf->setSectionResizeMode(QHeaderView::Fixed);
    kopf->setDefaultSectionSize(spaltenbreite);
    kopf->setSectionsMovable(false);
    kopf->setSectionsClickable(false);  // the header row cannot be selected
    kopf->setHighlightSections(false);
    kopf->setFixedHeight(zeilenhoehe);

    QHeaderView *zeilen = tabelle.verticalHeader();
    zeilen->setVisible(false);  // no fixed column
    zeilen->setSectionResizeMode(QHeaderView::Fixed);
    zeilen->setMinimumSectionSize(1);
    zeilen->setDefaultSectionSize(zeilenhoehe);
    zeilen->setSectionsMovable(false);

    // The view follows a scroll box only when it is released.
    tabelle.verticalScrollBar()->setTracking(false);
    tabelle.horizontalScrollBar()->setTracking(false);

    tabelle.setCurrentIndex(modell.index(0, 0));
}

void tabelle_neu_zeichnen(QTableView &tabelle, KundenModell &modell) {
    const QModelIndex vorher = tabelle.currentIndex();
    modell.neu_zeichnen();
    if (!tabelle.currentIndex().isValid() && modell.rowCount() > 0) {
        const int zeile = vorher.isValid() ? std::min(vorher.row(), modell.rowCount() - 1) : 0;
        tabelle.setCurrentIndex(modell.index(zeile, vorher.isValid() ? vorher.column() : 0));
    }
}
