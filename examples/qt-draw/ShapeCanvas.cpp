// ShapeCanvas: the drawing example's shapes, scaled into the widget.
#include "ShapeCanvas.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Paints shapes straight from their JSON data. SetShapes stores the shapes and their marks and
// requests a repaint; paintEvent then goes through the shapes twice, first to unite their boxes
// and derive the scale, then to draw them in list order, so later shapes cover earlier ones. Both
// passes take the box from here, where a missing or non-numeric value counts as 0.
QRectF GeometryOf(const QJsonObject& shape)
{
    const QJsonObject geometry = shape.value(QStringLiteral("Geometry")).toObject();
    return QRectF(geometry.value(QStringLiteral("X")).toDouble(), geometry.value(QStringLiteral("Y")).toDouble(),
                  geometry.value(QStringLiteral("Width")).toDouble(), geometry.value(QStringLiteral("Height")).toDouble());
}

}  // namespace

ShapeCanvas::ShapeCanvas(QWidget* parent) : QWidget(parent)
{
    // Qt fills the widget with the palette's Window colour before paintEvent, which therefore does
    // no clearing itself.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

void ShapeCanvas::SetShapes(const QList<QJsonObject>& shapes, const QList<bool>& selected)
{
    m_shapes = shapes;
    m_selected = selected;
    update();
}

void ShapeCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF bounds;
    for (const QJsonObject& shape : m_shapes) bounds = bounds.united(GeometryOf(shape));
    if (bounds.isEmpty()) return;
    // The drawing from its origin to its farthest corner, scaled to fit (at most twice its
    // size) and centred.
    const double scale = std::min({(width() - 40) / bounds.right(), (height() - 40) / bounds.bottom(), 2.0});
    // The 40 taken off each dimension leaves at least 20 pixels on every side. In a 460 x 320
    // widget, a drawing reaching to (800, 400) gets min(0.525, 0.7, 2.0) = 0.525 and is moved by
    // (20, 55). Translating before scaling keeps that offset in widget pixels.
    painter.translate((width() - bounds.right() * scale) / 2, (height() - bounds.bottom() * scale) / 2);
    painter.scale(scale, scale);
    for (qsizetype i = 0; i < m_shapes.size(); ++i) {
        const QJsonObject& shape = m_shapes[i];
        const QRectF box = GeometryOf(shape);
        if (box.isEmpty()) continue;
        const QJsonObject style = shape.value(QStringLiteral("Style")).toObject();
        const QString type = shape.value(QStringLiteral("Shape")).toObject().value(QStringLiteral("Type")).toString();
        // The width is in drawing units and scales with the shape. The minimum of 1 also avoids
        // width 0, which Qt draws as a one-pixel line at any scale.
        painter.setPen(QPen(QColor(style.value(QStringLiteral("Stroke")).toString(QStringLiteral("#1a1a1a"))),
                            std::max(1.0, style.value(QStringLiteral("LineWidth")).toDouble(1))));
        painter.setBrush(QColor(style.value(QStringLiteral("Fill")).toString(QStringLiteral("#dddddd"))));
        if (type == QLatin1String("Ellipse")) {
            painter.drawEllipse(box);
        } else if (type == QLatin1String("Text")) {
            const QJsonObject text = shape.value(QStringLiteral("Text")).toObject();
            QFont font = painter.font();
            font.setPixelSize(text.value(QStringLiteral("Size")).toInt(14));
            font.setBold(text.value(QStringLiteral("Weight")).toString() == QLatin1String("bold"));
            painter.setFont(font);
            // Text ignores Stroke and Fill and is drawn in black.
            painter.setPen(Qt::black);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text.value(QStringLiteral("Content")).toString());
        } else if (type == QLatin1String("Polygon")) {
            // A polygon is drawn as a triangle: a box from (0, 0) to (100, 60) gives the corners
            // (50, 0), (100, 60) and (0, 60).
            QPainterPath path;
            path.moveTo(box.center().x(), box.top());
            path.lineTo(box.bottomRight());
            path.lineTo(box.bottomLeft());
            path.closeSubpath();
            painter.drawPath(path);
        } else {
            // Unknown and missing types are drawn as rectangles too.
            painter.drawRect(box);
        }
        // The size test lets the marks be fewer than the shapes; those beyond the end count as
        // unselected.
        if (i < m_selected.size() && m_selected[i]) {
            painter.setPen(QPen(QColor(0x1e, 0x90, 0xff), 1.5, Qt::DashLine));
            // The shape's own brush is still set and would fill the frame over the shape.
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box.adjusted(-4, -4, 4, 4));
        }
    }
}
