#include <cstdlib>

#include "app/command_line.h"
#include "app/tamberlo_app.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
    // Without TZ, glibc stats /etc/localtime in every mktime and localtime call, which libzip
    // makes once per entry; naming the same file has it read once.
    setenv("TZ", ":/etc/localtime", 0);
    if (const int status = HandleInfoOptions(argc, argv); status >= 0) return status;
    int signo = 0;
    {
        CTamberloApp theApp(argc, argv);
        theApp.InitInstance();
        signo = theApp.TerminatingSignal();
    }
    platform::endBySignal(signo);
    return 0;
}
