#pragma once
// A wait's bound, in milliseconds, taken from an environment variable when it is set (the tests
// shorten the waits so).
namespace morvane {

// The variable `nome` as a whole number of milliseconds from 0 to a day; `padrao` when it is unset
// or anything else.
int MilissegundosDoAmbiente(const char* nome, int padrao);

} // namespace morvane
