#pragma once

#include <QApplication>
#include <memory>

// The program: owns the toolkit's application object and runs the main window modally.
class CTamberloApp {
public:
    CTamberloApp(int& argc, char** argv);
    ~CTamberloApp();

    // Runs the whole program; returns when the window has closed. Always false: there is no
    // message loop after the window.
    bool InitInstance();

private:
    std::unique_ptr<QApplication> m_app;
};
