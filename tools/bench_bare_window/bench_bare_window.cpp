// A bare Qt Widgets main window of the client's size (978 x 648): the client benchmark starts it beside
// the client and compares the time to the first painted frame and the peak memory. It starts with the
// client's own platform settings (RasterOnlyPlatform: no OpenGL integration on X), so that the
// comparison is of the client's work alone. Once the window has painted its first frame it writes a
// notice to standard output and ends.
//
// With --tick SECONDS it stays that long instead, setting a label's text once a second, and then
// writes the CPU the process used from its first tick to its last and the wall time between them:
// what the machine charges a bare window for waking once a second to paint a changed text, the
// yardstick of the client's own second.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "RasterOnlyPlatform.h"
#include "ShownNotice.h"

namespace {

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    int tickSeconds = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--tick") == 0) {
            tickSeconds = std::atoi(argv[i + 1]);
        }
    }
    RasterOnlyPlatform platformSettings;
    QApplication application(argc, argv);
    platformSettings.applicationMade();
    QMainWindow window;
    window.resize(978, 648);
    if (tickSeconds <= 0) {
        ShownNotice notice(&window, "bench_bare_window: main window shown\n");
        window.show();
        return application.exec();
    }

    // A small label of a fixed size that fills its own background: a new text repaints it
    // alone and lays nothing out, as the client's connection time does.
    auto* body = new QWidget;
    window.setCentralWidget(body);
    auto* label = new QLabel(QStringLiteral("0"), body);
    label->setGeometry(24, 24, 160, 32);
    label->setFixedSize(label->size());
    label->setAutoFillBackground(true);
    window.show();
    QTimer timer;
    timer.setInterval(1000);
    int ticks = 0;
    double cpuAtFirst = 0;
    double wallAtFirst = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        label->setText(QString::number(ticks));
        if (ticks == 1) {
            cpuAtFirst = Seconds(CLOCK_PROCESS_CPUTIME_ID);
            wallAtFirst = Seconds(CLOCK_MONOTONIC);
        } else if (ticks > tickSeconds) {
            std::printf("bench_bare_window: ticks %d cpu %.9f wall %.9f\n", ticks - 1,
                        Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuAtFirst,
                        Seconds(CLOCK_MONOTONIC) - wallAtFirst);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    });
    timer.start();
    return application.exec();
}
