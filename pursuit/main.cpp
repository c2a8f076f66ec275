/*
 * Entry point that hands the pursuit program record to run_program.
 */
#include "pursuit/pursuit.h"

int main() { run_program(pursuit::program); }
