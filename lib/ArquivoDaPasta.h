#pragma once
// Whether a file a command is told to write is one of the data folder's own files, however its name
// is spelled: relative or absolute, through "..", a symbolic link or another hard link. Writing an
// export or a slip over the register would lose it.
#include <string>
#include <vector>

namespace morvane {

// The name in `nomes` of the file of folder `pasta` that `saida` is, or would become; empty when none.
// An existing `saida` is compared by device and inode with each existing file of the folder; a new
// one by its folder (resolved) and its name, in any case (a share may not tell cases apart).
std::string ArquivoDaPastaNomeado(const std::string& saida, const std::string& pasta,
                                  const std::vector<std::string>& nomes);

} // namespace morvane
