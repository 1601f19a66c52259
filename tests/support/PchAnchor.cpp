// The shared precompiled headers of the test suites need a target to be built with; it compiles
// nothing of its own.
