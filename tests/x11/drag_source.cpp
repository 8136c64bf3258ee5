// A drag source as a file manager is one: it offers a file for copy, move and link and
// proposes the move, then prints what the drop target answered ("copy", "move", "link" or
// "ignore") and ends. Run on a real X server; the drag starts at the first press of a button.
// While the drag moves, each answer a target gives to the pointer's position goes to standard
// error as it comes, one a line, so the hand can wait for the target's answer before it lets go:
// a button released before it is a drop that nobody accepted, however fast the target is.
//   drag_source FILE
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

const char* nameOf(Qt::DropAction action) {
    switch (action) {
        case Qt::CopyAction:
            return "copy";
        case Qt::MoveAction:
            return "move";
        case Qt::LinkAction:
            return "link";
        default:
            return "ignore";
    }
}

class Source : public QWidget {
  public:
    explicit Source(QString file) : m_file(std::move(file)) {
        setWindowTitle(QStringLiteral("drag source"));
        resize(160, 160);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* offered = new QMimeData;
        offered->setUrls({QUrl::fromLocalFile(m_file)});
        QDrag drag(this);
        drag.setMimeData(offered);
        connect(&drag, &QDrag::actionChanged, [](Qt::DropAction action) {
            std::fprintf(stderr, "%s\n", nameOf(action));
            std::fflush(stderr);
        });
        const Qt::DropAction got =
            drag.exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
        std::printf("%s\n", nameOf(got));
        std::fflush(stdout);
        QApplication::quit();
    }

  private:
    QString m_file;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: drag_source FILE\n", stderr);
        return 2;
    }
    Source source(QString::fromLocal8Bit(argv[1]));
    source.move(0, 0);
    source.show();
    return app.exec();
}
