/*
 * Hands the tracking demo's program record to the shared runner.
 */
#include "tracking/tracking.h"

int main() { run_program(tracking::program); }
