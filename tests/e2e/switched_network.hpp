#pragma once
// A network monitor for tests, in place of the system's: the network is there until the process
// gets SIGUSR1, gone after it, and back after SIGUSR2. Each switch is announced as the system's
// monitor announces a change. Call before anything asks for the default monitor.
void install_switched_network();
