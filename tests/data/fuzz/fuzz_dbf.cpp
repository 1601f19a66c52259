// Fuzz target: a table file from arbitrary bytes, opened as the register and as the bank rules, and
// walked with every field read. Any outcome but a morvane::Error or SilentAbort is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "cadastro/Tables.h"
#include "lib/Errors.h"

namespace {

// Made once per process and removed at its end; never destroyed, so the exit handler can still use it.
const std::string& scratchFolder() {
    static const std::string* folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        auto* path = new std::string(pattern + "/");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchFolder(), ec);
        });
        return path;
    }();
    return *folder;
}

void walkTable(morvane::data::Dataset& table) {
    try {
        table.open();
        int rows = 0;
        for (table.first(); !table.eof() && rows < 2000; table.next(), ++rows)
            for (int i = 0; i < table.fieldCount(); ++i) {
                auto& f = table.field(i);
                (void)f.asString();
                (void)f.asFloat();
                (void)f.asDate();
            }
        (void)table.recordCount();
        (void)table.locate(table.field(0).fieldName(), "001");
    } catch (const morvane::Error&) {
    } catch (const morvane::SilentAbort&) {
    }
    table.close();
}

} // namespace

// Opens the bytes as Cheques.dbf (without index files: an index would be built from the rows) and as
// Bancos.dbf.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = scratchFolder();
    for (const char* name : {"Cheques.dbf", "Bancos.dbf"}) {
        std::filesystem::remove(folder + "Cheques.mdx");
        {
            std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
        auto table = std::string(name) == "Cheques.dbf" ? morvane::cadastro::makeChequesTable()
                                                        : morvane::cadastro::makeBancosTable();
        table->setFilePath(folder);
        walkTable(*table);
        std::filesystem::remove(folder + name);
    }
    return 0;
}
