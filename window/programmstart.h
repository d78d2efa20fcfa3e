// The program's start, all of it: what the process needs before its window exists,
// then the application with its window until the user ends it.
#pragma once

// Runs the program with main's arguments and returns its exit status. argc is taken
// by reference, as QApplication keeps it for the program's life.
int programm_ausfuehren(int &argc, char **argv);
