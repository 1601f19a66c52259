// Whether an output names one of the data folder's files, whatever its spelling.
#include "lib/ArquivoDaPasta.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tests/support/TempFolder.h"

using namespace morvane;

TEST(ArquivoDaPasta, TheSameFileOrTheSameNameInTheSameFolderHoweverSpelled) {
    data::testing::TempFolder base;
    const std::string pasta = base.file("dados"), outra = base.file("outra");
    std::filesystem::create_directories(pasta + "/sub");
    std::filesystem::create_directory(outra);
    std::ofstream(pasta + "/Cheques.dbf") << "registro";
    ASSERT_EQ(::symlink(pasta.c_str(), (outra + "/atalho").c_str()), 0);
    ASSERT_EQ(::symlink((pasta + "/Cheques.dbf").c_str(), (outra + "/ligado.pdf").c_str()), 0);
    ASSERT_EQ(::link((pasta + "/Cheques.dbf").c_str(), (outra + "/duro.pdf").c_str()), 0);
    std::ofstream(outra + "/Cheques.dbf") << "outro";
    const std::vector<std::string> nomes{"Cheques.dbf", "MORVANE.INI"};
    const std::pair<std::string, std::string> casos[] = {
        {pasta + "/Cheques.dbf", "Cheques.dbf"},
        {pasta + "/sub/../Cheques.dbf", "Cheques.dbf"},
        {outra + "/atalho/Cheques.dbf", "Cheques.dbf"},
        {outra + "/ligado.pdf", "Cheques.dbf"},
        {outra + "/duro.pdf", "Cheques.dbf"},
        {pasta + "/MORVANE.INI", "MORVANE.INI"}, // not there yet: by its name
        {pasta + "/morvane.ini", "MORVANE.INI"}, // a share may not tell cases apart
        {outra + "/atalho/sub/../morvane.ini", "MORVANE.INI"},
        {outra + "/Cheques.dbf", ""}, // another folder's file of the same name
        {pasta + "/sub/Cheques.dbf", ""},
        {pasta + "/Cheques.pdf", ""},
        {pasta + "/", ""},
        {base.file("nada/Cheques.dbf"), ""},
    };
    for (const auto& [saida, esperado] : casos)
        EXPECT_EQ(ArquivoDaPastaNomeado(saida, pasta, nomes), esperado) << saida;

    // Relative to the working folder, as typed inside the data folder.
    const auto antes = std::filesystem::current_path();
    std::filesystem::current_path(pasta);
    EXPECT_EQ(ArquivoDaPastaNomeado("./Cheques.dbf", ".", nomes), "Cheques.dbf");
    EXPECT_EQ(ArquivoDaPastaNomeado("Cheques.dbf", pasta, nomes), "Cheques.dbf");
    EXPECT_EQ(ArquivoDaPastaNomeado("sub/../MORVANE.INI", "./", nomes), "MORVANE.INI");
    EXPECT_EQ(ArquivoDaPastaNomeado("sub/MORVANE.INI", ".", nomes), "");
    std::filesystem::current_path(antes);
}
