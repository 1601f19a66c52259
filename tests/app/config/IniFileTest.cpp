// The profile file keeps everything it does not write, byte for byte.
#include "app/config/IniFile.h"

#include "tests/support/QtTempFolder.h"

#include <gtest/gtest.h>

using morvane::IniFile;

namespace {

TEST(IniFile, ReadsSectionsAndKeysWithoutRegardToCase) {
    TempFolder t;
    t.put("p.ini", "NOSECTION=9\n"
                   "[Config]\n"
                   "; PORTA=7\n"
                   "#PORTA=8\n"
                   "  Porta =  2  \n"
                   "porta=5\n"
                   "Nome=\"Com Aspas\"\n"
                   "Vazio=\n"
                   "[config]\n"
                   "Extra=1\n"
                   "[OUTRA]\r\n"
                   "PORTA=6\r\n");
    const IniFile ini(t.file("p.ini"));
    EXPECT_EQ(ini.readString("CONFIG", "PORTA", "x"), "2"); // first line of the first section wins
    EXPECT_EQ(ini.readString("CONFIG", "NOME"), "Com Aspas");
    EXPECT_EQ(ini.readString("CONFIG", "VAZIO", "x"), "");
    EXPECT_EQ(ini.readString("CONFIG", "EXTRA", "x"), "x");
    EXPECT_EQ(ini.readString("CONFIG", "NOSECTION", "x"), "x");
    EXPECT_EQ(ini.readString("outra", "porta"), "6");
    EXPECT_EQ(ini.readString("NADA", "PORTA", "d"), "d");
    EXPECT_EQ(ini.keys("CONFIG"), QStringList({"Porta", "Nome", "Vazio"}));
}

TEST(IniFile, MissingFileIsEmptyUntilSaved) {
    TempFolder t;
    IniFile ini(t.file("novo.ini"));
    EXPECT_EQ(ini.readString("CONFIG", "PORTA", "0"), "0");
    ini.writeString("CONFIG", "PORTA", "3");
    EXPECT_TRUE(t.names().isEmpty());
    ini.save();
    EXPECT_EQ(t.get("novo.ini"), "[CONFIG]\nPORTA=3\n");
    EXPECT_EQ(t.names(), QStringList({"novo.ini"})); // no temporary file left behind
}

TEST(IniFile, WritingChangesOnlyTheLinesItWrites) {
    TempFolder t;
    t.put("p.ini", "\xEF\xBB\xBF; comment at the top\r\n"
                   "[config]\r\n"
                   "PORTA=1\r\n"
                   "OUTRA = x\r\n"
                   "\r\n"
                   "; describes the ports\r\n"
                   "[PORTAS]\r\n"
                   "COM1=/dev/ttyUSB0\r\n"
                   "trailing line without end");
    IniFile ini(t.file("p.ini"));
    ini.writeString("CONFIG", "porta", "4"); // replaced where it stands
    ini.writeString("CONFIG", "NOVA", "5");  // after the section's last key, before the blank
    ini.writeString("PORTAS", "COM2", "/dev/ttyS9");
    ini.writeString("FIM", "A", "1");
    ini.save();
    EXPECT_EQ(t.get("p.ini"), "\xEF\xBB\xBF; comment at the top\r\n"
                              "[config]\r\n"
                              "porta=4\r\n"
                              "OUTRA = x\r\n"
                              "NOVA=5\r\n"
                              "\r\n"
                              "; describes the ports\r\n"
                              "[PORTAS]\r\n"
                              "COM1=/dev/ttyUSB0\r\n"
                              "COM2=/dev/ttyS9\r\n"
                              "trailing line without end\r\n"
                              "\r\n"
                              "[FIM]\r\n"
                              "A=1\r\n");
}

TEST(IniFile, DeleteKeyRemovesEveryLineOfItInItsSectionOnly) {
    TempFolder t;
    t.put("p.ini", "[A]\nK=1\nk = 2\nL=3\n[B]\nK=4\n");
    IniFile ini(t.file("p.ini"));
    ini.deleteKey("a", "K");
    ini.deleteKey("NONE", "K");
    ini.save();
    EXPECT_EQ(t.get("p.ini"), "[A]\nL=3\n[B]\nK=4\n");
}

TEST(IniFile, ResolvePrefersTheExactNameThenAnotherCase) {
    TempFolder t;
    EXPECT_EQ(IniFile::resolve(t.path(), "MORVANE.INI"), t.file("MORVANE.INI"));
    t.put("morvane.INI", "");
    t.put("Morvane.ini", "");
    EXPECT_EQ(IniFile::resolve(t.path(), "MORVANE.INI"), t.file("Morvane.ini")); // first in name order
    t.put("MORVANE.INI", "");
    EXPECT_EQ(IniFile::resolve(t.path(), "MORVANE.INI"), t.file("MORVANE.INI"));
}

} // namespace
