// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest Qt 6 animation: a window that repaints one antialiased QPainter path, turning, 60 times a second.
// bench/dance-cost.sh runs it beside Dorvo's open panel as the floor of what 60 frames a second cost.
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

namespace {

class TurningPath : public QWidget {
public:
    TurningPath() {
        resize(144, 144);
        setWindowTitle(QStringLiteral("Minimal animation"));
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ += 2;
            update();
        });
        timer_.start(1000 / 60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(angle_);
        QPainterPath path;
        path.moveTo(-50, -20);
        path.quadTo(0, -60, 50, -20);
        path.lineTo(30, 40);
        path.quadTo(0, 55, -30, 40);
        path.closeSubpath();
        painter.fillPath(path, QColor(227, 173, 31));
    }

private:
    QTimer timer_;
    double angle_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TurningPath window;
    window.show();
    return QApplication::exec();
}
