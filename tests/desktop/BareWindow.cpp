// A bare Qt Widgets window: the floor the client's steady cost is measured against on the same desktop, and
// "another program" that can take the focus from the client. Its title is the first argument. It shows its
// title in a label, as about every Widgets window shows some text: a window that draws nothing would leave
// the text stack (fontconfig, freetype, harfbuzz, a font) out of the floor. With --text-field it is the
// program a person types in: a text field holding the keyboard, whose whole text it prints at each change.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    const QString title = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bare window");
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(title), 0, Qt::AlignCenter);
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
