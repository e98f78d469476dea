// A harmless stand-in for a downloaded updater on Windows: notes in its working folder (or in
// the file VELMARO_PROBE_LOG names) that it ran, with its arguments. Linked statically so that
// it runs from any folder.
#include <cstdlib>
#include <fstream>

int main(int argc, char **argv)
{
    const char *target = std::getenv("VELMARO_PROBE_LOG");
    std::ofstream log(target && *target ? target : "velmaroupdate.log", std::ios::app);
    log << "Test-Updater gestartet\n";
    for (int i = 1; i < argc; ++i)
        log << argv[i] << '\n';
    return 0;
}
