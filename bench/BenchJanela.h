#pragma once
// The main of a benchmark that opens widgets: offscreen unless a display is asked for, and the
// window's size and place kept in a folder of this run, never in the user's settings.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>

namespace morvane::bench {

// `fecha` closes what the benchmarks left open while the application still lives: widgets kept in a
// static die after it, and crash the run at its exit.
inline int runWindowBenchmarks(int argc, char** argv, const std::function<void()>& fecha = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (fecha) fecha();
    benchmark::Shutdown();
    return 0;
}

} // namespace morvane::bench
