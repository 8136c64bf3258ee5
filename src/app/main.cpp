#include "app/tamberlo_app.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
    int signo = 0;
    {
        CTamberloApp theApp(argc, argv);
        theApp.InitInstance();
        signo = theApp.TerminatingSignal();
    }
    platform::endBySignal(signo);
    return 0;
}
