#pragma once
// A network monitor for tests, in place of the system's: the network is there while the file
// `switch_file` does not say "off", and gone while it does (read every 100 ms). Each switch is
// announced as the system's monitor announces a change, then written on stderr as
// "network: on" or "network: off". Call before anything asks for the default monitor.
void install_switched_network(const char* switch_file);
