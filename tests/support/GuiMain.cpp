// main() of the widget test suites: widgets need an application object before any test runs.
#include <QApplication>
#include <gtest/gtest.h>

#include "tests/support/ConfiguracoesDeTeste.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const ConfiguracoesDeTeste configuracoes;
    return RUN_ALL_TESTS();
}
