// options_write_helper PREFIX COUNT: writes the options PREFIX0 .. PREFIX<COUNT-1> to the
// options file of VELMARO_DATA_DIR, one WriteOption each, as another running program would.
// It starts once a line arrives on stdin, so that two helpers begin at the same moment.

#include "config/options.h"
#include "util/velmaroerror.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: options_write_helper PREFIX COUNT\n", stderr);
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    char go[8];
    if (!std::fgets(go, sizeof(go), stdin))
        return 3;
    try {
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            const QString key = prefix + n;
            WriteOption(key, QString(u"wert-"_qs + key));
        }
    } catch (const VelmaroError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
