#include "app/command_line.h"
#include "app/tamberlo_app.h"

int main(int argc, char** argv) {
    if (const int status = HandleInfoOptions(argc, argv); status >= 0) return status;
    CTamberloApp theApp(argc, argv);
    theApp.InitInstance();
    return 0;
}
