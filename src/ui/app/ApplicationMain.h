#pragma once

// The program once it knows it is the instance that runs: the store, the toolkit, the
// windows. Built as a module of its own, which the executable loads only then, so that a
// second launch that just hands over never loads the toolkit's libraries.
extern "C" int quorvel_application_main(int argc, char** argv);
