// Dialog units: a quarter of the font's average character width across, an eighth of its height
// down. Dialogs laid out by fixed positions keep their arrangement at any font size this way.
#pragma once

#include <QFontMetricsF>
#include <QRect>
#include <QSize>
#include <QString>
#include <cmath>

namespace korvex {

class DialogUnits {
  public:
    explicit DialogUnits(const QFontMetricsF& metrics)
        : across(metrics.horizontalAdvance(
                     QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                 52.0 / 4.0),
          down(metrics.height() / 8.0) {}

    int x(int units) const { return static_cast<int>(std::lround(units * across)); }
    int y(int units) const { return static_cast<int>(std::lround(units * down)); }
    // Edges are rounded, not sizes, so neighbours that touch in units touch in pixels.
    QRect rect(int left, int top, int width, int height) const {
        return QRect(QPoint(x(left), y(top)), QPoint(x(left + width) - 1, y(top + height) - 1));
    }
    QSize size(int width, int height) const { return {x(width), y(height)}; }

  private:
    double across;
    double down;
};

} // namespace korvex
