#include "desktop/status_parts.h"

#include <QFrame>
#include <QLabel>
#include <algorithm>

#include "desktop/dialog_helpers.h"
#include "frontend/messages.h"

namespace korvex {

StatusParts::StatusParts(QWidget* parent) : QWidget(parent) {
    QFont smaller = font();
    if (smaller.pointSizeF() > 0) smaller.setPointSizeF(smaller.pointSizeF() * 0.9);
    setFont(smaller);
    for (QLabel*& label : labels) {
        label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setMinimumSize(0, 0);
    }
}

void StatusParts::setText(int part, const QString& text, const QString& toolTip) {
    const bool relayout = part == 3 && text != labels[part]->text();
    labels[part]->setText(text);
    labels[part]->setToolTip(toolTip);
    if (relayout) layoutParts();
}

QString StatusParts::text(int part) const {
    return labels[part]->text();
}

QSize StatusParts::sizeHint() const {
    return {edge(rightEdges.size() - 1) + edge(0), labels[0]->sizeHint().height()};
}

QSize StatusParts::minimumSizeHint() const {
    return {0, labels[0]->sizeHint().height()};
}

// The first status section grows when the font is too wide for the longest machine text; the
// others follow it.
int StatusParts::edge(size_t part) const {
    int widest = fontMetrics().horizontalAdvance(QStringLiteral("VG5000 v1.1  48K  40000kHz"));
    for (const Language language : {Language::french, Language::english}) // or our monitor's name
        widest =
            std::max(widest, fontMetrics().horizontalAdvance(
                                 toQString(messageText(message::monitorName, language)) + "  48K  40000kHz"));
    const int needed = widest + 10;
    return rightEdges[part] + std::max(0, needed - rightEdges[0]);
}

void StatusParts::resizeEvent(QResizeEvent*) {
    layoutParts();
}

void StatusParts::layoutParts() {
    std::array<int, 3> rights{};
    for (size_t part = 0; part < rights.size(); ++part) rights[part] = std::min(edge(part), width());
    // The last part's text (the firmware that runs) stays whole in a narrow window: the tape and
    // SD parts, seldom full, give up what it lacks.
    const int lastNeeded = labels[3]->sizeHint().width();
    if (const int lacking = lastNeeded - (width() - rights[2]); lacking > 0) {
        rights[2] = std::max(rights[0], rights[2] - lacking);
        rights[1] = std::min(rights[1], (rights[0] + rights[2]) / 2);
    }
    int left = 0;
    for (size_t part = 0; part < labels.size(); ++part) {
        const int right = part < rights.size() ? rights[part] : width();
        labels[part]->setGeometry(left, 0, std::max(0, right - left), height());
        left = right;
    }
}

} // namespace korvex
