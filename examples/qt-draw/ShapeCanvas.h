// ShapeCanvas: paints the shapes of the drawing example from their data (geometry, style,
// text) and marks the selected ones. Plain Qt: it knows nothing of the commands.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class ShapeCanvas : public QWidget {
public:
    explicit ShapeCanvas(QWidget* parent = nullptr);
    // The shapes to paint, each with whether it is selected; a shape without data is skipped.
    void SetShapes(const QList<QJsonObject>& shapes, const QList<bool>& selected);
    QSize sizeHint() const override { return QSize(460, 320); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QJsonObject> m_shapes;
    QList<bool> m_selected;
};
