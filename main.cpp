/*
 * Hands the command line to programm_ausfuehren, whose result becomes the exit status.
 */
#include "window/programmstart.h"

int main(int argc, char *argv[]) { return programm_ausfuehren(argc, argv); }
