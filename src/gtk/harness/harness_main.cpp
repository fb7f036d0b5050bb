/*
 * Runs harness_main with a default HarnessSetup, its result becoming the exit status.
 */
#include "gtk/harness/harness.hpp"

int main(int argc, char** argv) { return ordavin::gtk::harness_main(argc, argv); }
