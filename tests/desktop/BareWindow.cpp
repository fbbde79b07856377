// A bare Qt Widgets window: the floor the client's steady cost is measured against on the same desktop, and
// "another program" that can take the focus from the client. Its title is the first argument. It shows its
// title in a label, as about every Widgets window shows some text: a window that draws nothing would leave
// the text stack (fontconfig, freetype, harfbuzz, a font) out of the floor. With "--frame-ms N" after the
// title it also repaints a 64x64 square every N milliseconds through update(), in another colour each time:
// the floor of a shown frame. With --text-field it is the program a person types in: a text field holding
// the keyboard, whose whole text it prints at each change.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

class Square : public QWidget {
public:
    Square() { setFixedSize(64, 64); }
    void step() {
        ++m_frame;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), m_frame % 2 == 0 ? Qt::darkBlue : Qt::darkCyan);
    }

private:
    int m_frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int frameMs = argc > 3 && QByteArray(argv[2]) == "--frame-ms" ? QByteArray(argv[3]).toInt() : 0;
    if (frameMs > 0) {
        qputenv("QT_XCB_NO_MITSHM", "1"); // its frames reach the X server as the client's do: copied
    }
    QApplication app(argc, argv);
    QWidget window;
    const QString title = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bare window");
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(title), 0, Qt::AlignCenter);
    QTimer frames;
    if (frameMs > 0) {
        auto* square = new Square;
        layout->addWidget(square, 0, Qt::AlignCenter);
        frames.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frames, &QTimer::timeout, square, &Square::step);
        frames.start(frameMs);
    }
    if (QApplication::arguments().contains(QStringLiteral("--text-field"))) {
        auto* field = new QLineEdit;
        layout->addWidget(field);
        field->setFocus();
        QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) {
            std::printf("typed: %s\n", qPrintable(text));
            std::fflush(stdout);
        });
    }
    window.resize(320, 200);
    window.show();
    return QApplication::exec();
}
