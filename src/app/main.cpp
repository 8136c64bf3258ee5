#include "app/tamberlo_app.h"

int main(int argc, char** argv) {
    CTamberloApp theApp(argc, argv);
    theApp.InitInstance();
    return 0;
}
