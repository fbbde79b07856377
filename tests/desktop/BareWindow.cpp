// A bare Qt Widgets window: the floor the client's steady cost is measured against on the same desktop, and
// "another program" that can take the focus from the client. Its title is the first argument. It shows its
// title in a label, as about every Widgets window shows some text: a window that draws nothing would leave
// the text stack (fontconfig, freetype, harfbuzz, a font) out of the floor. With a second argument
// "animated" it also repaints a 64-pixel square 30 times a second, the least an animation at that rate costs,
// its pixels sent as the client sends them (no shared memory, whose completion events wake it three times a
// frame).
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class Square : public QWidget {
public:
    Square() {
        setFixedSize(64, 64);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_frame;
            repaint();
        });
        m_timer.start(1000 / 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromHsv(m_frame * 7 % 360, 160, 220));
    }

private:
    QTimer m_timer;
    int m_frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool animated = argc > 2 && qstrcmp(argv[2], "animated") == 0;
    if (animated) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    QApplication app(argc, argv);
    QWidget window;
    const QString title = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bare window");
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(title), 0, Qt::AlignCenter);
    if (animated) {
        layout->addWidget(new Square, 0, Qt::AlignCenter);
    }
    window.resize(320, 200);
    window.show();
    return QApplication::exec();
}
