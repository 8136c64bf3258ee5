#include "platform/message_box.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/app_identity.h"

namespace platform {
namespace {
QPointer<QWidget> g_mainWindow;
ErrorBoxHandler g_handler;
}  // namespace

void setMainWindow(QWidget* window) { g_mainWindow = window; }
QWidget* mainWindow() { return g_mainWindow.data(); }
void setErrorBoxHandler(ErrorBoxHandler handler) { g_handler = std::move(handler); }

void errorBox(const std::string& text) {
    if (g_handler) {
        g_handler(text);
        return;
    }
    // Texts carry Windows line ends in their stored form; a label shows "\r" as a glyph.
    QString shown = QString::fromStdString(text);
    shown.remove(QLatin1Char('\r'));
    // The caption is the name the window shows, not the executable's lower-case file name.
    QMessageBox::critical(g_mainWindow.data(), QString::fromUtf8(kDisplayName), shown);
}

}  // namespace platform
