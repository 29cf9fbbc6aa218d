#pragma once
// A thumbnail as the tool fetches one, for tests, benchmarks and demonstrations: a gradient in
// two colours with a light play symbol, not one flat colour, so that it compresses and scales
// like a real picture. Different seeds give different colours.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>

namespace vantelo {

inline QImage SamplePicture(int seed, QSize size = QSize(320, 180))
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(seed * 53 % 360, 150, 230));
    g.setColorAt(1, QColor::fromHsv(seed * 97 % 360, 200, 90));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    const int w = size.width(), h = size.height();
    p.drawPolygon(
        QPolygon({QPoint(w * 27 / 64, h * 11 / 36), QPoint(w * 39 / 64, h / 2), QPoint(w * 27 / 64, h * 25 / 36)}));
    return image;
}

} // namespace vantelo
