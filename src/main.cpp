/*
 * Passes the process arguments unchanged to run_command_line, whose result becomes the exit code.
 */
#include "engine/cli.h"

int main(int argc, char** argv) { return run_command_line(argc, argv); }
