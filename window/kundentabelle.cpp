#include "window/kundentabelle.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QRect>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "window/kundenmodell.h"

namespace {

constexpr int spaltenbreite = 120;
constexpr int textabstand = 2;  // text starts this far in from a cell's left and top edges

// A cell's text as the grid writes it: left-aligned, 2 px in from the left and top
// edges, one line, clipped to the cell.
void zellentext(QPainter &painter, const QRect &zelle, const QFont &schrift, const QColor &farbe, const QString &text) {
    if (text.isEmpty()) return;
    painter.save();
    painter.setClipRect(zelle);
    painter.setFont(schrift);
    painter.setPen(farbe);
    painter.drawText(zelle.adjusted(textabstand, textabstand, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     text);
    painter.restore();
}

// `anteil` (0 to 1) of colour `a`, the rest of `b`.
QColor mischen(const QColor &a, const QColor &b, double anteil) {
    const auto kanal = [anteil](int x, int y) { return qRound(x * anteil + y * (1 - anteil)); };
    return {kanal(a.red(), b.red()), kanal(a.green(), b.green()), kanal(a.blue(), b.blue())};
}

// The grid's focus frame: a dotted line on the cell's outermost pixels, every other
// pixel set. Filled pixel by pixel rather than drawn with a dotted pen, whose line is
// centred on the edge and spreads into the next cell at scale factors above 1.
void fokusrahmen(QPainter &painter, const QRect &zelle, const QColor &farbe) {
    const int links = zelle.left(), rechts = zelle.right(), oben = zelle.top(), unten = zelle.bottom();
    for (int x = links; x <= rechts; x += 2) {
        painter.fillRect(QRect(x, oben, 1, 1), farbe);
        painter.fillRect(QRect(x, unten, 1, 1), farbe);
    }
    for (int y = oben + 2; y < unten; y += 2) {
        painter.fillRect(QRect(links, y, 1, 1), farbe);
        painter.fillRect(QRect(rechts, y, 1, 1), farbe);
    }
}

// Draws a data cell as the item view would (background, selection), with the
// grid's own placing of the text. The current cell of the focused table carries the
// grid's focus frame; while the focus is elsewhere the selection is drawn in a paler
// highlight, so that the keyboard's place is seen at a glance. (The styles give the
// inactive highlight the active one's colour, so it is made here.)
class ZellenDelegat : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget *widget = opt.widget;
        const bool gewaehlt = opt.state & QStyle::State_Selected;
        const bool fokus = widget && widget->hasFocus();
        const bool rahmen = fokus && (opt.state & QStyle::State_HasFocus);
        opt.state &= ~QStyle::State_HasFocus;  // the style's own frame is a faint line of the highlight's colour
        if (gewaehlt && !fokus) {
            opt.palette.setColor(QPalette::Highlight, mischen(opt.palette.color(QPalette::Highlight),
                                                              opt.palette.color(QPalette::Base), 0.4));
            opt.palette.setColor(QPalette::HighlightedText, opt.palette.color(QPalette::Text));
        }
        QStyle *style = widget ? widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QPalette::ColorGroup gruppe = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const QColor schrift = opt.palette.color(gruppe, gewaehlt ? QPalette::HighlightedText : QPalette::Text);
        zellentext(*painter, opt.rect, opt.font, schrift, text);
        if (rahmen) fokusrahmen(*painter, opt.rect, schrift);
    }
};

// The header row drawn as a fixed row of the grid: flat, in the button-face colour,
// with the grid's lines and its text placed as in the data cells. The style's header
// (a gradient, the text centred in its height) would set it apart from the grid.
class Kopfzeile : public QHeaderView {
public:
    explicit Kopfzeile(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override {
        if (!rect.isValid()) return;
        QStyleOptionViewItem option;
        option.initFrom(parentWidget() ? parentWidget() : this);
        const QColor linie = QColor::fromRgba(
            static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, parentWidget())));
        // The lines fill the last pixel column and row of the cell, as the grid's own
        // do; a line drawn with a pen would be centred on the edge and reach into the
        // cell at scale factors above 1.
        painter->fillRect(rect, palette().color(QPalette::Button));
        painter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), linie);
        painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), linie);
        const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        zellentext(*painter, rect.adjusted(0, 0, -1, -1), font(), palette().color(QPalette::ButtonText), text);
    }
};

}  // namespace

KundenTabelle::KundenTabelle(QWidget *parent) : QTableView(parent) {
    setHorizontalHeader(new Kopfzeile(this));
    setItemDelegate(new ZellenDelegat(this));

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);  // Tab leaves the table
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A grid scrolls by whole columns and rows, so that the leftmost column and the
    // top row are always shown whole; the view follows a scroll box only when it is
    // released.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    horizontalScrollBar()->setTracking(false);
    verticalScrollBar()->setTracking(false);

    QHeaderView *kopf = horizontalHeader();
    kopf->setSectionResizeMode(QHeaderView::Fixed);
    kopf->setMinimumSectionSize(1);
    kopf->setDefaultSectionSize(spaltenbreite);
    kopf->setStretchLastSection(false);
    kopf->setSectionsMovable(false);
    kopf->setSectionsClickable(false);  // the header row cannot be selected
    kopf->setHighlightSections(false);
    kopf->setFixedHeight(KundenModell::zeilenhoehe);

    QHeaderView *zeilen = verticalHeader();
    zeilen->setVisible(false);  // no fixed column
    zeilen->setSectionResizeMode(QHeaderView::Fixed);
    zeilen->setMinimumSectionSize(1);
    zeilen->setDefaultSectionSize(KundenModell::zeilenhoehe);
    zeilen->setSectionsMovable(false);
}

void KundenTabelle::liste_zeigen(const KundenListe &liste) {
    modell_ = new KundenModell(liste, this);
    setModel(modell_);
    setCurrentIndex(modell_->index(0, 0));
    if (!hasFocus()) {
        gemerkt_setzen(0, 0);
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
}

void KundenTabelle::gemerkt_setzen(int zeile, int spalte) {
    gemerkte_zeile_ = zeile;
    gemerkte_spalte_ = spalte;
}

QModelIndex KundenTabelle::aktuelle_zelle() const {
    if (currentIndex().isValid() || !modell_) return currentIndex();
    return modell_->index(gemerkte_zeile_, gemerkte_spalte_);
}

void KundenTabelle::neu_zeichnen() {
    int zeile = gemerkte_zeile_, spalte = gemerkte_spalte_;
    if (currentIndex().isValid()) {
        zeile = currentIndex().row();
        spalte = currentIndex().column();
    }
    // The commands ask before the list grows; a list grown by other hands (a test,
    // the benchmark) is checked here, before the view takes its rows.
    if (modell_->liste().anzahl() > static_cast<std::size_t>(modell_->rowCount()))
        speicher_fuer_zeilen_pruefen(modell_->liste().anzahl());
    // A reset of the model forgets the current cell and the selection; both are kept as
    // rows and columns (the selection's own indexes die with the reset) and put back,
    // without scrolling: the rows they lie in are all still there.
    const bool aktuell = currentIndex().isValid();
    std::vector<QRect> auswahl;
    for (const QItemSelectionRange &teil : selectionModel()->selection())
        auswahl.emplace_back(QPoint(teil.left(), teil.top()), QPoint(teil.right(), teil.bottom()));
    if (modell_->zeilenzahl_angleichen()) {
        const bool vorher = hasAutoScroll();
        setAutoScroll(false);
        if (aktuell) selectionModel()->setCurrentIndex(modell_->index(zeile, spalte), QItemSelectionModel::NoUpdate);
        QItemSelection wieder;
        for (const QRect &teil : auswahl)
            wieder.select(modell_->index(teil.top(), teil.left()), modell_->index(teil.bottom(), teil.right()));
        if (!wieder.isEmpty()) selectionModel()->select(wieder, QItemSelectionModel::Select);
        setAutoScroll(vorher);
    }
    if (currentIndex().isValid()) return;
    if (zeile < 0) zeile = spalte = 0;
    zeile = std::min(zeile, modell_->rowCount() - 1);
    if (hasFocus()) {
        if (zeile >= 0) setCurrentIndex(modell_->index(zeile, spalte));
    } else {
        gemerkt_setzen(zeile < 0 ? -1 : zeile, spalte);
    }
}

void KundenTabelle::speicher_fuer_zeilen_pruefen(std::size_t zeilen) {
    // While the row header grows, its old array and the new, larger one are held at
    // once: three times the figure a row covers that. Asking for
    // the block and giving it back at once costs no memory in use: a block this size
    // is only mapped, not touched.
    constexpr std::size_t mit_wachstum = 3 * bytes_je_zeile;
    void *volatile probe = std::malloc(zeilen * mit_wachstum);  // volatile: the call must not be elided
    if (!probe) throw std::bad_alloc();
    std::free(probe);
}

void KundenTabelle::keyboardSearch(const QString &) {
    // The table is a display: letters do nothing here, as in a grid. The item view
    // would jump to the next cell that starts with the letter typed.
}

void KundenTabelle::focusInEvent(QFocusEvent *event) {
    const QModelIndex gemerkt = aktuelle_zelle();
    if (!currentIndex().isValid() && gemerkt.isValid()) {
        // A click gives the focus before the press is mapped to a cell: the view must
        // not scroll back to the kept cell then, or the press lands on whatever cell
        // that brings under the pointer. Reached by the keyboard, the view shows it.
        const bool vorher = hasAutoScroll();
        if (event->reason() == Qt::MouseFocusReason) setAutoScroll(false);
        selectionModel()->setCurrentIndex(gemerkt, QItemSelectionModel::NoUpdate);
        setAutoScroll(vorher);
    }
    gemerkt_setzen(-1, -1);
    QTableView::focusInEvent(event);
    // The cell has just been announced as focused, but Qt announces the table as a
    // whole once this handler is done, and a screen reader reads the last one: the
    // cell is announced again when the focus has settled.
    QMetaObject::invokeMethod(this, &KundenTabelle::zelle_als_fokus_melden, Qt::QueuedConnection);
}

void KundenTabelle::zelle_als_fokus_melden() {
    if (!hasFocus() || !currentIndex().isValid() || !QAccessible::isActive()) return;
    QAccessibleInterface *tabelle = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface *zellen = tabelle ? tabelle->tableInterface() : nullptr;
    QAccessibleInterface *zelle = zellen ? zellen->cellAt(currentIndex().row(), currentIndex().column()) : nullptr;
    if (!zelle) return;
    QAccessibleEvent ereignis(this, QAccessible::Focus);
    ereignis.setChild(tabelle->indexOfChild(zelle));
    QAccessible::updateAccessibility(&ereignis);
}

void KundenTabelle::focusOutEvent(QFocusEvent *event) {
    // The current cell is the keyboard's place in the table, and an assistive reader
    // takes the current cell for the focused object. While another control has the
    // focus, the cell is kept here and given back when the focus returns, so that
    // only one object at a time claims the focus.
    QTableView::focusOutEvent(event);
    if (currentIndex().isValid() && selectionModel()) {
        gemerkt_setzen(currentIndex().row(), currentIndex().column());
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
}

void KundenTabelle::ganze_spalten_und_zeilen() {
    // Scrolled to its end, the item view shows the last column (row) at the far edge
    // and cuts the first one on screen; a grid shows the first one whole and leaves
    // room after the last. So the scroll bar's value is always the first column
    // (row) shown.
    bool verschoben = false;
    for (auto [kopf, balken] :
         {std::pair{horizontalHeader(), horizontalScrollBar()}, std::pair{verticalHeader(), verticalScrollBar()}}) {
        if (balken->value() < kopf->count() &&
            kopf->sectionPosition(kopf->logicalIndex(balken->value())) != kopf->offset()) {
            kopf->setOffsetToSectionPosition(balken->value());
            verschoben = true;
        }
    }
    if (verschoben) viewport()->update();
}

void KundenTabelle::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    ganze_spalten_und_zeilen();
}

void KundenTabelle::updateGeometries() {
    QTableView::updateGeometries();
    ganze_spalten_und_zeilen();
}
