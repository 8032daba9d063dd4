// Cold start to first frame: starts the client (which quits after its first frame when
// KOVRA_EXIT_AFTER_FIRST_FRAME is set) and times the whole run. Needs a display (run under Xvfb).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

void BM_ColdStartToFirstFrame(benchmark::State& state) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KOVRA_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KOVRA_API_URL"), QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (auto _ : state) {
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(KOVRA_CLIENT_PATH), {});
        if (!client.waitForFinished(30000) || client.exitCode() != 0) {
            state.SkipWithError("the client did not reach its first frame");
            break;
        }
    }
}
BENCHMARK(BM_ColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
