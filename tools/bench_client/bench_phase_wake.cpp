// The aims run's yardstick of the client's own second: a bare Qt window (bench_bare_window
// --tick) that wakes once a second to set a label's text, alone, for as long as the
// connected phases. What it uses is what this machine charges any program for such a
// second; a sleeping thread's wake-up costs some machines (virtual ones above all) many
// times what it costs others, and the client's shares move with it.
#include <QProcess>
#include <QStringList>

#include <cstdio>

#include "bench_phases.h"

using namespace benchaims;

BENCH_AIMS_PHASE(15, WakePhase, "a bare window woken once a second to set a label's text, no client") {
    QProcess bare;
    bare.start(QStringLiteral(BENCH_BARE_WINDOW),
               {QStringLiteral("--tick"), QString::number(context.seconds)});
    // The client's own loop waits meanwhile: nothing of this process wakes beside the yardstick.
    const bool ended = bare.waitForStarted() && bare.waitForFinished((context.seconds + 60) * 1000);
    const std::string load = LoadAverage();
    int ticks = 0;
    double cpu = 0;
    double wall = 0;
    const QByteArray output = bare.readAllStandardOutput();
    if (!ended ||
        std::sscanf(output.constData(), "bench_bare_window: ticks %d cpu %lf wall %lf", &ticks, &cpu,
                    &wall) != 3 ||
        wall <= 0) {
        bare.kill();
        bare.waitForFinished();
        std::printf("  not measured (bench_bare_window --tick gave no figures)\n");
        std::fflush(stdout);
        return;
    }
    std::printf("  %d s: CPU %.3f %% of one core (%.0f microseconds a second) (%s)\n", ticks,
                100 * cpu / wall, 1e6 * cpu / ticks, load.c_str());
    std::fflush(stdout);
    context.meter->reset();
}
