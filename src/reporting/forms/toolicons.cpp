/*
 * Paints tool pictures with fixed coordinates on a transparent 48 by 48 pixmap and wraps it in an
 * icon; the folder and close pictures come from the desktop style instead. rep_ToolIcon sets up
 * the painter and draw() picks the shapes. Later shapes cover earlier ones, so the order of calls
 * within a picture matters. The page, triangle, table and funnel helpers leave their own pen and
 * brush behind, so a picture sets its colours again after calling one.
 */
#include "reporting/forms/toolicons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace qnl {

namespace {

// The numbers in draw() and the centre line in triangle() assume this side, so changing it alone
// would clip the pictures or leave them in a corner.
constexpr int kSide = 48;   // drawn large, scaled down by the icon

const QColor kInk(55, 65, 81);
const QColor kPaper(250, 250, 250);
const QColor kAccent(37, 99, 235);

QPen ink(double w = 3) { return QPen(kInk, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void page(QPainter& p, const QRectF& r) {
    p.setPen(ink());
    p.setBrush(kPaper);
    QPainterPath path;
    // The cut corner takes 30% of the width: a page 28 wide starting at (10, 5) has a fold of 8.4,
    // so the slant runs from (29.6, 5) to (38, 13.4).
    const double fold = r.width() * 0.3;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// Points at `tip` from a base at `base`.
void triangle(QPainter& p, double base, double tip) {
    p.setPen(ink(2));
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF() << QPointF(tip, 24) << QPointF(base, 10) << QPointF(base, 38));
}

void table(QPainter& p, const QRectF& r, int cols, int rows, const QColor& head) {
    p.setPen(ink(2.5));
    p.setBrush(kPaper);
    p.drawRect(r);
    const double rh = r.height() / rows, cw = r.width() / cols;
    // The head colour starts 1.5 inside the frame and ends on the first row line, so the outline
    // stays visible. The lines are drawn afterwards to lie on top of it. In a table 40 by 32 with
    // 3 columns and 4 rows, a row is 8 high and a column about 13.3 wide.
    p.fillRect(QRectF(r.left() + 1.5, r.top() + 1.5, r.width() - 3, rh - 1.5), head);
    for (int i = 1; i < rows; ++i) p.drawLine(QPointF(r.left(), r.top() + i * rh), QPointF(r.right(), r.top() + i * rh));
    for (int i = 1; i < cols; ++i) p.drawLine(QPointF(r.left() + i * cw, r.top()), QPointF(r.left() + i * cw, r.bottom()));
}

void funnel(QPainter& p, const QRectF& r) {
    p.setPen(ink(2.5));
    p.setBrush(kAccent);
    QPolygonF f;
    // The sides narrow from the full width to a neck 8 wide at 55% of the height; the neck's left
    // side ends 4 higher than the right, which gives a slanted spout.
    f << r.topLeft() << r.topRight() << QPointF(r.center().x() + 4, r.top() + r.height() * 0.55)
      << QPointF(r.center().x() + 4, r.bottom()) << QPointF(r.center().x() - 4, r.bottom() - 4)
      << QPointF(r.center().x() - 4, r.top() + r.height() * 0.55);
    p.drawPolygon(f);
}

void arrowHead(QPainter& p, QPointF tip, double dx) {
    // Uses the pen already set by the caller. The sign of dx gives the direction: 5 puts both
    // strokes to the left of the tip, so it points right, and -5 does the reverse.
    p.drawLine(tip, tip + QPointF(-dx, -5));
    p.drawLine(tip, tip + QPointF(-dx, 5));
}

void draw(QPainter& p, ToolIcon icon) {
    switch (icon) {
    case ToolIcon::Print:
        p.setPen(ink());
        p.setBrush(kPaper);
        p.drawRect(QRectF(14, 6, 20, 14));
        // The body covers the foot of the upper sheet, and the lower sheet is then drawn over the
        // body, so paper seems to go in and come out.
        p.setBrush(QColor(156, 163, 175));
        p.drawRoundedRect(QRectF(5, 18, 38, 16), 3, 3);
        p.setBrush(kPaper);
        p.drawRect(QRectF(14, 28, 20, 14));
        p.drawLine(QPointF(18, 33), QPointF(30, 33));
        p.drawLine(QPointF(18, 37), QPointF(27, 37));
        break;
    case ToolIcon::PageWidth:
        page(p, QRectF(10, 5, 28, 38));
        p.setPen(QPen(kAccent, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 26), QPointF(44, 26));
        arrowHead(p, QPointF(44, 26), 5);
        arrowHead(p, QPointF(4, 26), -5);
        break;
    case ToolIcon::WholePage:
        page(p, QRectF(12, 5, 24, 38));
        p.setPen(QPen(kAccent, 2.5));
        // page() left the paper brush set; with it this larger frame would be filled and hide the
        // page.
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(6, 2, 36, 44));
        break;
    case ToolIcon::FullView:
        p.setPen(ink(3.5));
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(6, 6, 26, 26));
        p.drawLine(QPointF(29, 29), QPointF(42, 42));
        p.setPen(ink(2.5));
        // The cross is centred on (19, 19), the middle of the lens.
        p.drawLine(QPointF(19, 12), QPointF(19, 26));
        p.drawLine(QPointF(12, 19), QPointF(26, 19));
        break;
    case ToolIcon::First:
        p.setPen(ink(4));
        // The bar comes before the triangle because triangle() switches to a thinner pen.
        p.drawLine(QPointF(12, 10), QPointF(12, 38));
        triangle(p, 36, 16);
        break;
    case ToolIcon::Previous: triangle(p, 32, 14); break;
    case ToolIcon::Next: triangle(p, 16, 34); break;
    case ToolIcon::Last:
        p.setPen(ink(4));
        p.drawLine(QPointF(36, 10), QPointF(36, 38));
        triangle(p, 12, 32);
        break;
    case ToolIcon::Pdf: {
        page(p, QRectF(9, 4, 30, 40));
        p.fillRect(QRectF(4, 22, 34, 14), QColor(220, 38, 38));
        QFont f = p.font();
        // A size in pixels keeps the text within the band 14 high whatever the screen's
        // resolution; a point size would grow with it.
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 22, 34, 14), Qt::AlignCenter, "PDF");
        break;
    }
    case ToolIcon::Mail:
        p.setPen(ink());
        p.setBrush(kPaper);
        p.drawRect(QRectF(5, 11, 38, 26));
        p.drawLine(QPointF(5, 11), QPointF(24, 27));
        p.drawLine(QPointF(43, 11), QPointF(24, 27));
        break;
    case ToolIcon::Message: {
        p.setPen(QPen(QColor(21, 128, 61), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(34, 197, 94));
        QPainterPath b;
        b.addEllipse(QRectF(5, 5, 38, 34));
        QPolygonF tail;
        tail << QPointF(10, 30) << QPointF(5, 44) << QPointF(20, 37);
        b.addPolygon(tail);
        // simplified() joins the bubble and its tail into one outline; otherwise the pen would
        // also draw the edges where they overlap.
        p.drawPath(b.simplified());
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 17), QPointF(33, 17));
        p.drawLine(QPointF(15, 25), QPointF(28, 25));
        break;
    }
    case ToolIcon::Grid: table(p, QRectF(4, 8, 40, 32), 3, 4, QColor(191, 219, 254)); break;
    case ToolIcon::Columns:
        table(p, QRectF(4, 8, 40, 32), 3, 4, QColor(191, 219, 254));
        // The colour is partly transparent, so the row lines of the middle column still show
        // through.
        p.fillRect(QRectF(18, 9.5, 12, 29), QColor(37, 99, 235, 150));
        break;
    case ToolIcon::GroupBox:
        p.setPen(ink(2.5));
        p.setBrush(QColor(191, 219, 254));
        p.drawRect(QRectF(4, 5, 24, 10));
        p.setBrush(kPaper);
        p.drawRect(QRectF(12, 20, 32, 8));
        p.drawRect(QRectF(12, 32, 32, 8));
        p.drawLine(QPointF(8, 15), QPointF(8, 36));
        p.drawLine(QPointF(8, 24), QPointF(12, 24));
        p.drawLine(QPointF(8, 36), QPointF(12, 36));
        break;
    case ToolIcon::FilterRow:
        p.setPen(ink(2.5));
        p.setBrush(QColor(191, 219, 254));
        p.drawRect(QRectF(3, 4, 42, 10));
        p.setBrush(kPaper);
        p.drawRect(QRectF(3, 17, 42, 9));
        p.drawLine(QPointF(24, 4), QPointF(24, 26));
        funnel(p, QRectF(18, 28, 24, 18));
        break;
    case ToolIcon::Excel: {
        table(p, QRectF(12, 6, 32, 36), 2, 4, QColor(187, 247, 208));
        p.fillRect(QRectF(3, 14, 22, 22), QColor(21, 128, 61));
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 19), QPointF(20, 31));
        p.drawLine(QPointF(20, 19), QPointF(8, 31));
        break;
    }
    case ToolIcon::SavedFilters:
        funnel(p, QRectF(3, 5, 28, 36));
        p.setPen(ink(3));
        for (int y : {12, 24, 36}) p.drawLine(QPointF(34, y), QPointF(45, y));
        break;
    // rep_ToolIcon returns before drawing these two; they are listed so that the switch names
    // every value of the enum.
    case ToolIcon::Folder:
    case ToolIcon::Close: break;
    }
}

} // namespace

QIcon rep_ToolIcon(ToolIcon xIcon) {
    // The desktop's own pictures where it has a clear one.
    if (xIcon == ToolIcon::Folder) return QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    if (xIcon == ToolIcon::Close) return QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton);
    QPixmap pm(kSide, kSide);
    // A new pixmap has undefined contents, so it has to be cleared before shapes are painted on
    // it.
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon; a pixmap
        // should not be copied while it is being painted on.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, xIcon);
    }
    return QIcon(pm);
}

} // namespace qnl
